// Resolving return-channel links: which links become an embedded YouTube or
// Vimeo player, which are shown as plain pages and which are no link; the
// picture the card chooses; and the loader's memory of what a view shows.

#include <gtest/gtest.h>

#include "media/ReturnLink.h"

namespace {

using ReturnLink::Source;

const char* const kHead = "<html><body style='margin:0;background:#000'><iframe src='";
const char* const kTail =
    "' style='position:fixed;inset:0;width:100%;height:100%;border:0' allow='autoplay; fullscreen; "
    "picture-in-picture' allowfullscreen></iframe></body></html>";

QString page(const QString& player) { return QString::fromUtf8(kHead) + player + QString::fromUtf8(kTail); }

struct Expect {
    enum { none, yt, vimeoPlayer, vimeoEvent, plain } what;
    const char* arg = "";  // the id, the number, or the page's address
};

Source expected(const Expect& e) {
    const QString a = QString::fromUtf8(e.arg);
    switch (e.what) {
        case Expect::yt:
            return Source::htmlPage(page("https://www.youtube.com/embed/" + a + "?autoplay=1&mute=1&playsinline=1"),
                                    QUrl("https://www.youtube.com"));
        case Expect::vimeoPlayer:
            return Source::htmlPage(page("https://player.vimeo.com/video/" + a + "?autoplay=1&muted=1"),
                                    QUrl("https://vimeo.com"));
        case Expect::vimeoEvent:
            return Source::htmlPage(page("https://vimeo.com/event/" + a + "/embed"), QUrl("https://vimeo.com"));
        default:
            return Source::page(QUrl(a));
    }
}

TEST(ReturnLinkTest, ResolvesLinksByService) {
    struct Row {
        const char* link;
        Expect expect;
    };
    const Row rows[] = {
        // YouTube short links: the first path part is the id.
        {"https://youtu.be/dQw4w9WgXcQ", {Expect::yt, "dQw4w9WgXcQ"}},
        {"https://youtu.be/dQw4w9WgXcQ?t=42", {Expect::yt, "dQw4w9WgXcQ"}},
        {"https://youtu.be/", {Expect::plain, "https://youtu.be/"}},
        // Watch links: the query item "v", also empty, and it beats "/live".
        {"https://www.youtube.com/watch?v=abc-DEF_123", {Expect::yt, "abc-DEF_123"}},
        {"https://www.youtube.com/watch?feature=x&v=first&v=second", {Expect::yt, "first"}},
        {"https://www.youtube.com/live/fromPath?v=fromQuery", {Expect::yt, "fromQuery"}},
        {"https://www.youtube.com/watch?v=", {Expect::yt, ""}},
        {"https://www.youtube.com/watch?v", {Expect::plain, "https://www.youtube.com/watch?v"}},
        // "live", "embed", "shorts" followed by the id; a channel's "live" alone is a page.
        {"https://www.youtube.com/live/L1ve", {Expect::yt, "L1ve"}},
        {"https://m.youtube.com/embed/Emb3d", {Expect::yt, "Emb3d"}},
        {"https://youtube.de/shorts/Sh0rt", {Expect::yt, "Sh0rt"}},
        {"https://www.youtube.com/@kanal/live", {Expect::plain, "https://www.youtube.com/@kanal/live"}},
        // Only letters, digits, "-" and "_" of an id are kept.
        {"https://www.youtube.com/watch?v=ab%27%22%3Ccd%20e", {Expect::yt, "abcde"}},
        {"https://youtu.be/%C3%A4bc", {Expect::yt, "äbc"}},
        // Upper-case scheme and host, blanks and line breaks around the link.
        {"HTTPS://WWW.YOUTUBE.COM/watch?v=UpPer", {Expect::yt, "UpPer"}},
        {"  \n https://youtu.be/Spaced\r\n\t ", {Expect::yt, "Spaced"}},
        // Vimeo events, players by the last numeric part, else a page.
        {"https://vimeo.com/event/4242", {Expect::vimeoEvent, "4242"}},
        {"https://vimeo.com/event/abcXYZ/embed", {Expect::vimeoEvent, "abcXYZ"}},
        {"https://vimeo.com/123456789", {Expect::vimeoPlayer, "123456789"}},
        {"https://vimeo.com/channels/staff/111/222", {Expect::vimeoPlayer, "222"}},
        {"https://vimeo.com/111/about", {Expect::vimeoPlayer, "111"}},
        {"https://player.vimeo.com/video/-77", {Expect::vimeoPlayer, "-77"}},
        {"https://vimeo.com/99999999999999999999", {Expect::plain, "https://vimeo.com/99999999999999999999"}},
        {"https://vimeo.com/event", {Expect::plain, "https://vimeo.com/event"}},
        {"https://vimeo.com/about", {Expect::plain, "https://vimeo.com/about"}},
        // Everything else with http(s) and a host is a page.
        {"http://127.0.0.1:8080/stream.html", {Expect::plain, "http://127.0.0.1:8080/stream.html"}},
        {"https://example.org/live?v=notyoutube", {Expect::plain, "https://example.org/live?v=notyoutube"}},
        // No link at all.
        {"ftp://example.org/file", {Expect::none}},
        {"www.youtube.com/watch?v=x", {Expect::none}},
        {"http://", {Expect::none}},
        {"http:///path/only", {Expect::none}},
        {"https://exa mple.org/", {Expect::none}},
        {"file:///home/user/clip.mp4", {Expect::none}},
        {"", {Expect::none}},
        {"  \n ", {Expect::none}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.link);
        const auto got = ReturnLink::source(QString::fromUtf8(r.link));
        if (r.expect.what == Expect::none) {
            EXPECT_FALSE(got.has_value());
            continue;
        }
        ASSERT_TRUE(got.has_value());
        const Source want = expected(r.expect);
        EXPECT_EQ(int(got->kind), int(want.kind));
        EXPECT_EQ(got->html, want.html);
        EXPECT_EQ(got->url, want.url) << got->url.toString().toStdString();
    }
}

// A Vimeo event id arrives percent-decoded; whatever it holds must stay inside
// the frame's address, so the page keeps only the template's own quotes.
TEST(ReturnLinkTest, EventIdCannotLeaveTheFrameAddress) {
    const QString template_ = page(QString());
    const char* links[] = {
        "https://vimeo.com/event/x'%20onload='alert(document.domain)",
        "https://vimeo.com/event/%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E",
        "https://vimeo.com/event/a%2F..%2F..%2Fother",
    };
    for (const char* link : links) {
        SCOPED_TRACE(link);
        const auto s = ReturnLink::source(QString::fromUtf8(link));
        ASSERT_TRUE(s.has_value());
        ASSERT_EQ(s->kind, Source::Kind::html);
        EXPECT_EQ(s->html.count(u'\''), template_.count(u'\''));
        EXPECT_EQ(s->html.count(u'"'), template_.count(u'"'));
        EXPECT_EQ(s->html.count(u'<'), template_.count(u'<'));
        EXPECT_FALSE(s->html.contains(QLatin1String("onload='")));
        EXPECT_TRUE(s->html.startsWith(QString::fromUtf8(kHead) + "https://vimeo.com/event/"));
        EXPECT_TRUE(s->html.endsWith(QStringLiteral("/embed") + QString::fromUtf8(kTail)));
        // The id is one path segment: no slash between the prefix and "/embed".
        const QString address = s->html.mid(int(strlen(kHead))).section(u'\'', 0, 0);
        EXPECT_EQ(address.count(u'/'), QStringLiteral("https://vimeo.com/event/x/embed").count(u'/'));
    }
}

TEST(ReturnLinkTest, KeysTellSourcesApart) {
    const Source a = *ReturnLink::source("https://youtu.be/one");
    const Source b = *ReturnLink::source("https://youtu.be/two");
    const Source p = *ReturnLink::source("http://127.0.0.1/one");
    EXPECT_EQ(a.key(), ReturnLink::source(" https://youtu.be/one\n")->key());
    EXPECT_NE(a.key(), b.key());
    EXPECT_NE(a.key(), p.key());
    EXPECT_NE(Source::page(QUrl("https://www.youtube.com")).key(),
              Source::htmlPage(QString(), QUrl("https://www.youtube.com")).key());
}

TEST(ReturnLinkTest, PictureFollowsLinkThenSimulator) {
    struct Row {
        const char* link;
        bool simulated;
        ReturnPicture want;
    };
    const Row rows[] = {
        {"https://youtu.be/x", false, ReturnPicture::web},
        {"https://youtu.be/x", true, ReturnPicture::web},
        {"", false, ReturnPicture::dropZone},
        {"", true, ReturnPicture::demo},
        // A stored text that resolves to nothing counts as no link.
        {"kein link", false, ReturnPicture::dropZone},
        {"ftp://x.org", true, ReturnPicture::demo},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.link) + (r.simulated ? " sim" : ""));
        EXPECT_EQ(returnPicture(QString::fromUtf8(r.link), r.simulated), r.want);
    }
}

TEST(ReturnLinkTest, MemoLoadsEachViewOncePerSource) {
    ReturnLoadMemo memo;
    int viewA = 0, viewB = 0;
    const Source one = *ReturnLink::source("https://youtu.be/one");
    const Source two = *ReturnLink::source("https://vimeo.com/5");
    EXPECT_TRUE(memo.needsLoad(&viewA, one));
    EXPECT_FALSE(memo.needsLoad(&viewA, one));
    EXPECT_FALSE(memo.needsLoad(&viewA, *ReturnLink::source("https://youtu.be/one")));
    EXPECT_TRUE(memo.needsLoad(&viewB, one));  // another view has its own entry
    EXPECT_TRUE(memo.needsLoad(&viewA, two));
    EXPECT_TRUE(memo.needsLoad(&viewA, one));
    memo.forget(&viewA);
    EXPECT_TRUE(memo.needsLoad(&viewA, one));
    EXPECT_EQ(memo.size(), 2);
}

}  // namespace
