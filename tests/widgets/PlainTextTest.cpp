// Texts from peers through the helpers that make Qt show them as written:
// tooltips (which Qt reads as rich text when they look like markup) and menu
// entries (which read "&" as a shortcut mark).

#include <gtest/gtest.h>

#include "support/ShownText.h"
#include "widgets/PlainText.h"

using testsupport::shownMenuText;
using testsupport::shownToolTip;

namespace {

const char* const kPeerTexts[] = {
    "<h1 style='color:red'>Stop</h1>",
    "<img src='/etc/hostname'>",
    "<b>bold</b> & <i>italic</i>",
    "<qt>wrapped</qt>",
    "  <p>two\nlines</p>  with  spaces",
    "a &amp; b &lt;c&gt;",
    "R&D",
    "&&",
    "&",
    "x <",
    "Bühne – <u>links</u>",
    "plain words",
    "",
};

}  // namespace

TEST(PlainTextHelpers, PeerTextsAreShownAsWritten) {
    for (const char* raw : kPeerTexts) {
        const QString text = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        const QString tip = PlainText::toolTip(text);
        EXPECT_EQ(shownToolTip(tip), text);
        EXPECT_EQ(shownMenuText(PlainText::menuText(text)), text);
        // A text Qt would not take for markup keeps its form.
        if (!Qt::mightBeRichText(text)) {
            EXPECT_EQ(tip, text);
        }
    }
}
