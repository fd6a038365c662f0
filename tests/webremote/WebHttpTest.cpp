// The web remote's request reading and answer writing, without sockets: where
// a head ends, which target a head names, how a target is taken apart, the
// answer's exact bytes and the key comparison.

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "webremote/WebHttp.h"

TEST(WebHttp, HeadEndsAtTheFirstBlankLine) {
    EXPECT_EQ(WebHttp::headEnd("GET / HTTP/1.1\r\n\r\nrest"), 18);
    EXPECT_EQ(WebHttp::headEnd("\r\n\r\n"), 4);
    EXPECT_EQ(WebHttp::headEnd("GET / HTTP/1.1\r\n\n\r\n"), -1);
    EXPECT_EQ(WebHttp::headEnd("a\r\n\r\nb\r\n\r\n"), 5);
    // A search from three bytes before the newest ones finds a marker split across reads.
    EXPECT_EQ(WebHttp::headEnd("GET /\r\n\r\n", 7 - 3), 9);
    EXPECT_EQ(WebHttp::headEnd("GET /\r\n\r\n", 6), -1);
    EXPECT_EQ(WebHttp::headEnd("abc", -3), -1);
}

TEST(WebHttp, TargetIsTheSecondPieceOfTheFirstLine) {
    struct Case {
        QByteArray head;
        QString target;
    };
    const Case cases[] = {
        {"GET /state?k=abc HTTP/1.1\r\nHost: x", "/state?k=abc"},
        {"GET", "/"},
        {"", "/"},
        {"\r\n\r\nGET /x HTTP/1.1", "/x"},  // empty lines are left out
        {"FOO    /a   HTTP/1.1", "/a"},     // runs of spaces count as one
        {"  GET /b", "/b"},
        {"GET /c", "/c"},
        {"GET\t/d HTTP/1.1", "HTTP/1.1"},  // only spaces separate
        {"GET /\xff\xfe HTTP/1.1", QString::fromUtf8("/\xef\xbf\xbd\xef\xbf\xbd")},
    };
    for (const Case& c : cases) EXPECT_EQ(WebHttp::requestTarget(c.head), c.target) << c.head.constData();
}

TEST(WebHttp, TargetsAreParsedLikeAUrlPathAndQuery) {
    struct Case {
        const char* target;
        bool valid;
        const char* path;
        QList<std::pair<QString, QString>> query;  // expected entries (others absent)
    };
    const Case cases[] = {
        {"/", true, "/", {}},
        {"/state?k=abc", true, "/state", {{"k", "abc"}}},
        {"/state?k=abc&k=def", true, "/state", {{"k", "abc"}}},
        {"/state?k", true, "/state", {{"k", ""}}},
        {"/state?k=a+b", true, "/state", {{"k", "a+b"}}},
        {"/state?k=a%20b&x=%C3%BC", true, "/state", {{"k", "a b"}, {"x", QString::fromUtf8("ü")}}},
        {"/st%61te?%6b=1", true, "/state", {{"k", "1"}}},
        {"/state?k=abc#frag", true, "/state", {{"k", "abc"}}},
        {"/state#?k=abc", true, "/state", {}},
        {"http://host/state?k=1", true, "http://host/state", {{"k", "1"}}},
        {"/set?bus=pgm&src=3", true, "/set", {{"bus", "pgm"}, {"src", "3"}}},
        {"/a?b=c=d", true, "/a", {{"b", "c=d"}}},
        {"/%zz", false, "", {}},
        {"/?k=%4", false, "", {}},
        {"/?k=%", false, "", {}},
        {"/?k=%ff", false, "", {}},  // not UTF-8
        {"/a b", false, "", {}},
        {"/<x>", false, "", {}},
        {"/?k=\"", false, "", {}},
        {"/#%zz", false, "", {}},
        {"/\xc3\xbc", false, "", {}},  // unescaped non-ASCII
    };
    for (const Case& c : cases) {
        const auto t = WebHttp::parseTarget(QString::fromUtf8(c.target));
        ASSERT_EQ(t.has_value(), c.valid) << c.target;
        if (!t) continue;
        EXPECT_EQ(t->path, QString::fromUtf8(c.path)) << c.target;
        EXPECT_EQ(t->query.size(), c.query.size()) << c.target;
        for (const auto& [name, value] : c.query) EXPECT_EQ(t->query.value(name), value) << c.target;
    }
}

TEST(WebHttp, AnswerHasItsFiveHeadLines) {
    EXPECT_EQ(WebHttp::response(200, "application/json", "{}"),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 2\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n{}");
    EXPECT_EQ(WebHttp::response(503, "text/plain", ""),
              "HTTP/1.1 503 Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
    // The length counts bytes, not characters.
    EXPECT_TRUE(WebHttp::response(403, "text/plain", "ü").contains("Content-Length: 2\r\n"));
    EXPECT_STREQ(WebHttp::reason(404), "Not Found");
    EXPECT_STREQ(WebHttp::reason(403), "Forbidden");
    EXPECT_STREQ(WebHttp::reason(418), "OK");
}

TEST(WebHttp, KeyComparison) {
    EXPECT_TRUE(WebHttp::sameKey("abcdefghjk", "abcdefghjk"));
    EXPECT_FALSE(WebHttp::sameKey("abcdefghjx", "abcdefghjk"));
    EXPECT_FALSE(WebHttp::sameKey("xbcdefghjk", "abcdefghjk"));
    EXPECT_FALSE(WebHttp::sameKey("abcdefghj", "abcdefghjk"));
    EXPECT_FALSE(WebHttp::sameKey("abcdefghjkk", "abcdefghjk"));
    EXPECT_FALSE(WebHttp::sameKey("", "abcdefghjk"));
    // No key known yet: nothing matches, not even the empty text.
    EXPECT_FALSE(WebHttp::sameKey("", ""));
    EXPECT_FALSE(WebHttp::sameKey("a", ""));
}
