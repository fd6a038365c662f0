// The return-channel card with a stand-in for the web engine: typed and
// dropped links, refusals, the "Anzeigen" button, the picture it chooses for
// link or none with and without the simulator, and "Entfernen".

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "base/L10n.h"
#include "base/Settings.h"
#include "media/DemoStreamView.h"
#include "media/ReturnChannelCard.h"
#include "support/MixerFixture.h"

namespace {

using testsupport::MixerFixture;
using testsupport::waitUntil;

const QString kRefusal = QStringLiteral("Das ist kein Web-Link (http/https).");

class ReturnChannelCardTest : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        L10n::set(Lang::de);
        ReturnChannelCard::setWebFactory({[this](QWidget* parent) -> QWidget* {
                                              ++made;
                                              return new QWidget(parent);
                                          },
                                          [this](QWidget* view, const ReturnLink::Source& s) {
                                              if (memo.needsLoad(view, s)) loaded.append(s.key());
                                          }});
        m = &makeMixer();
    }
    void TearDown() override {
        ReturnChannelCard::setWebFactory({});
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }

    std::unique_ptr<ReturnChannelCard> card() {
        auto c = std::make_unique<ReturnChannelCard>(m);
        c->resize(600, 500);
        c->show();
        return c;
    }
    static void type(ReturnChannelCard& c, const QString& text) {
        c.field()->setFocus();
        c.field()->clear();
        QTest::keyClicks(c.field(), text);
    }
    // Drags `mime` over the card and drops it; returns whether the drag was taken.
    static bool drop(ReturnChannelCard& c, QMimeData* mime, bool* targetedWhileOver = nullptr) {
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&c, &enter);
        if (targetedWhileOver) *targetedWhileOver = c.targeted();
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&c, &dropped);
        return dropped.isAccepted();
    }
    static QString stored() { return Settings::shared().text("returnURL"); }

    MixerFace* m = nullptr;
    ReturnLoadMemo memo;
    QStringList loaded;
    int made = 0;
};

TEST_F(ReturnChannelCardTest, TypedLinksAreStoredTrimmedOrRefused) {
    auto c = card();
    EXPECT_EQ(c->picture(), ReturnPicture::dropZone);
    EXPECT_TRUE(c->problemLabel()->isHidden());

    type(*c, "  https://youtu.be/abc123");
    QTest::keyClick(c->field(), Qt::Key_Return);
    EXPECT_EQ(stored(), "https://youtu.be/abc123");
    EXPECT_TRUE(c->field()->text().isEmpty());
    EXPECT_EQ(c->picture(), ReturnPicture::web);
    ASSERT_NE(c->webView(), nullptr);
    EXPECT_FALSE(c->webView()->isHidden());
    EXPECT_EQ(c->linkText()->text(), "https://youtu.be/abc123");
    EXPECT_EQ(loaded.size(), 1);

    // A text that is no web link: the problem in orange, the link kept, the field emptied.
    type(*c, "kein Link");
    c->showButton()->click();
    EXPECT_EQ(stored(), "https://youtu.be/abc123");
    EXPECT_TRUE(c->field()->text().isEmpty());
    ASSERT_TRUE(c->problem().has_value());
    EXPECT_EQ(*c->problem(), kRefusal);
    EXPECT_FALSE(c->problemLabel()->isHidden());
    EXPECT_EQ(c->problemLabel()->text(), kRefusal);
    EXPECT_EQ(c->picture(), ReturnPicture::web);

    // The next valid link clears it; the web view stays and loads the new source once.
    QWidget* view = c->webView();
    type(*c, "https://vimeo.com/76979871");
    c->showButton()->click();
    EXPECT_EQ(stored(), "https://vimeo.com/76979871");
    EXPECT_FALSE(c->problem().has_value());
    EXPECT_TRUE(c->problemLabel()->isHidden());
    EXPECT_EQ(c->webView(), view);
    EXPECT_EQ(loaded.size(), 2);

    // The same link again reaches the view without a reload.
    c->set("https://vimeo.com/76979871\n");
    EXPECT_EQ(loaded.size(), 2);
    EXPECT_EQ(made, 1);
}

TEST_F(ReturnChannelCardTest, ShowButtonNeedsMoreThanBlanks) {
    auto c = card();
    struct Row {
        const char* text;
        bool enabled;
    };
    const Row rows[] = {{"", false}, {"   ", false}, {" \t ", false}, {"x", true}, {"  https://a.b  ", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        c->field()->setText(QString::fromUtf8(r.text));
        EXPECT_EQ(c->showButton()->isEnabled(), r.enabled);
    }
    // Return in a blank field does nothing, not even a refusal.
    c->field()->setText("   ");
    QTest::keyClick(c->field(), Qt::Key_Return);
    EXPECT_FALSE(c->problem().has_value());
}

TEST_F(ReturnChannelCardTest, DropsTakeTheFirstItemAndRefuseFiles) {
    auto c = card();
    bool targeted = false;

    // Several links: the first is used; the zone shows the drag while it is over the card.
    auto* links = new QMimeData;
    links->setUrls({QUrl("https://youtu.be/first"), QUrl("https://youtu.be/second")});
    links->setText("https://youtu.be/text");
    EXPECT_TRUE(drop(*c, links, &targeted));
    EXPECT_TRUE(targeted);
    EXPECT_FALSE(c->targeted());
    EXPECT_EQ(stored(), "https://youtu.be/first");

    // A file is refused and the link stays.
    auto* file = new QMimeData;
    file->setUrls({QUrl::fromLocalFile("/tmp/clip.mp4")});
    EXPECT_TRUE(drop(*c, file));
    EXPECT_EQ(stored(), "https://youtu.be/first");
    ASSERT_TRUE(c->problem().has_value());
    EXPECT_EQ(*c->problem(), kRefusal);

    // A text with a line break after the link.
    auto* text = new QMimeData;
    text->setText("https://vimeo.com/event/4242\n");
    EXPECT_TRUE(drop(*c, text));
    EXPECT_EQ(stored(), "https://vimeo.com/event/4242");
    EXPECT_FALSE(c->problem().has_value());

    // Neither a link nor a text: not taken, nothing changes.
    auto* other = new QMimeData;
    other->setData("application/octet-stream", "xx");
    EXPECT_FALSE(drop(*c, other, &targeted));
    EXPECT_FALSE(targeted);
    EXPECT_EQ(stored(), "https://vimeo.com/event/4242");
    for (QMimeData* d : {links, file, text, other}) delete d;
}

TEST_F(ReturnChannelCardTest, PictureFollowsLinkAndSimulator) {
    auto c = card();
    struct Step {
        const char* what;
        std::function<void()> act;
        ReturnPicture picture;
    };
    const Step steps[] = {
        {"no link, no simulator", [] {}, ReturnPicture::dropZone},
        {"simulator", [&] { m->connectSimulator(); }, ReturnPicture::demo},
        {"link with the simulator", [&] { c->set("http://127.0.0.1:9/live"); }, ReturnPicture::web},
        {"removed with the simulator", [&] { c->removeButton()->click(); }, ReturnPicture::demo},
        {"link again", [&] { c->set("http://127.0.0.1:9/live"); }, ReturnPicture::web},
        {"simulator left", [&] { m->disconnect(); }, ReturnPicture::web},
        {"removed", [&] { c->removeButton()->click(); }, ReturnPicture::dropZone},
        {"a stored text that is no link", [] { Settings::shared().setText("returnURL", "irgendwas"); },
         ReturnPicture::dropZone},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        ASSERT_TRUE(waitUntil([&] { return c->picture() == s.picture; }));
        EXPECT_EQ(c->webView() != nullptr, s.picture == ReturnPicture::web);
        EXPECT_EQ(c->demo()->isVisible(), s.picture == ReturnPicture::demo);
        EXPECT_EQ(c->demo()->animating(), s.picture == ReturnPicture::demo);
        EXPECT_EQ(c->dropZone()->isVisible(), s.picture == ReturnPicture::dropZone);
    }
    // A link shown again after the demo gets a view of its own, which loads it.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(loaded.size(), 2);
}

TEST_F(ReturnChannelCardTest, RemovingKeepsTheProblemAndHiddenDemoStops) {
    auto c = card();
    c->set("https://youtu.be/x");
    c->set("nonsense");
    ASSERT_TRUE(c->problem().has_value());
    c->removeButton()->click();
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(c->picture(), ReturnPicture::dropZone);
    EXPECT_FALSE(c->problemLabel()->isHidden());

    m->connectSimulator();
    ASSERT_TRUE(waitUntil([&] { return c->picture() == ReturnPicture::demo; }));
    EXPECT_TRUE(c->demo()->animating());
    c->hide();
    EXPECT_FALSE(c->demo()->animating());
    c->show();
    EXPECT_TRUE(c->demo()->animating());
}

}  // namespace
