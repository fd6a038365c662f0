// The layout check the screenshot tests rely on: it finds each kind of fault
// it is meant to find (cut label, wrapped label too short, cut button,
// elided placeholder, a control outside its parent, overlapping neighbours,
// a target smaller than 24 × 24,
// a view without scroll bar whose content runs past it, a page that scrolls
// sideways, a German text left in another language, a list that names an
// entry twice) and nothing on a tree without faults or in what is meant to
// stack. Sizes are derived from the widgets' own font metrics. The cases are
// built in German unless they say otherwise.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <functional>

#include "base/L10n.h"
#include "support/LayoutCheck.h"
#include "widgets/Page.h"
#include "widgets/Segments.h"

namespace {

// Runs a table of small widget trees through layoutcheck::check and compares the findings it
// returns as strings. Each case's build function fills a fresh host, which is then sized, shown
// and given one round of events so that layouts have run before the check looks at it. A case
// expects either no finding or exactly one, so every tree is built to avoid side findings, such as
// a control below the minimum target. A second test hands a widget factory to layoutcheck::shoot
// and looks at how one fault seen in several renderings is merged. The language is global state,
// so it is set before each build and put back to English at the end.
constexpr const char* kLayoutText = "Übergang in Vorschau";

// Measures with the font the widget really has, so the sizes below hold whichever font the
// platform supplies.
int textAdvance(const QWidget& w, const QString& text) { return w.fontMetrics().horizontalAdvance(text); }

// The host passed to build is not yet sized or shown, and German is already set, so a build may
// switch the language for its own case.
struct LayoutFaultCase {
    const char* name;
    std::function<void(QWidget&)> build;
    const char* found;  // a part of the one finding; null: no finding
};

TEST(LayoutCheck, FindsEachKindOfFaultAndNothingElse) {
    const LayoutFaultCase cases[] = {
        {"a label that fits",
         [](QWidget& h) {
             auto* l = new QLabel(kLayoutText, &h);
             l->setGeometry(0, 0, textAdvance(*l, kLayoutText) + 2, l->fontMetrics().height() + 2);
         },
         nullptr},
        {"a label narrower than its text",
         [](QWidget& h) {
             auto* l = new QLabel(kLayoutText, &h);
             // Eight pixels short in width, with the height left sufficient, so the width alone
             // causes the finding.
             l->setGeometry(0, 0, textAdvance(*l, kLayoutText) - 8, l->fontMetrics().height() + 2);
         },
         "QLabel \"Übergang in Vorschau\" (0,0"},
        {"a wrapped label whose second line is cut",
         [](QWidget& h) {
             auto* l = new QLabel(kLayoutText, &h);
             l->setWordWrap(true);
             // The width holds the first two words plus 4 pixels, which forces the break before
             // "Vorschau". The height is that of one line plus 2, so the second line has no room.
             l->setGeometry(0, 0, textAdvance(*l, QStringLiteral("Übergang in")) + 4, l->fontMetrics().height() + 2);
         },
         "(word-wrapped)"},
        {"a wrapped label with room for both lines",
         [](QWidget& h) {
             auto* l = new QLabel(kLayoutText, &h);
             l->setWordWrap(true);
             // Same width as the case before, so the text wraps alike. Only the height differs,
             // now two line spacings.
             l->setGeometry(0, 0, textAdvance(*l, QStringLiteral("Übergang in")) + 4,
                            2 * l->fontMetrics().lineSpacing() + 2);
         },
         nullptr},
        {"a push button narrower than its text",
         [](QWidget& h) {
             auto* b = new QPushButton(kLayoutText, &h);
             // The bare text advance leaves nothing for the button's frame and padding. A height
             // of 30 stays above the 24 a target needs, which keeps the finding single.
             b->setGeometry(0, 0, textAdvance(*b, kLayoutText), 30);
         },
         "QPushButton \"Übergang in Vorschau\""},
        {"a push button at its size hint",
         [](QWidget& h) {
             auto* b = new QPushButton(kLayoutText, &h);
             b->setGeometry(0, 0, b->sizeHint().width(), 30);
         },
         nullptr},
        {"a check box whose text is cut",
         [](QWidget& h) {
             auto* b = new QCheckBox(kLayoutText, &h);
             // The indicator takes part of the width, so the text no longer fits. The height is
             // raised to the minimum target where the size hint is lower, or a second finding
             // would break the count of one.
             b->setGeometry(0, 0, textAdvance(*b, kLayoutText),
                            std::max(layoutcheck::minimumTarget, b->sizeHint().height()));
         },
         "QCheckBox"},
        {"a segment narrower than its text",
         [](QWidget& h) {
             auto* b = new SegmentButton(kLayoutText, &h);
             b->setGeometry(0, 0, textAdvance(*b, kLayoutText), b->sizeHint().height());
         },
         "SegmentButton"},
        {"an elided placeholder",
         [](QWidget& h) {
             auto* e = new QLineEdit(&h);
             e->setPlaceholderText(kLayoutText);
             e->setGeometry(0, 0, textAdvance(*e, kLayoutText) / 2, e->sizeHint().height());
         },
         "QLineEdit \"Übergang in Vorschau\""},
        {"a symbol button smaller than a target",
         [](QWidget& h) {
             // Without a text there is nothing to be cut, which leaves the size, below 24 in both
             // directions, as the one fault.
             auto* b = new QPushButton(&h);
             b->setGeometry(0, 0, 22, 18);
         },
         "is a target of 22×18"},
        {"a control past its parent's edge",
         [](QWidget& h) {
             auto* card = new QWidget(&h);
             card->setGeometry(0, 0, 200, 100);
             auto* b = new QPushButton(QStringLiteral("OK"), card);
             // Centres the button on x = 190 of a card 200 wide. With a hint of 80 it runs from
             // 150 to 230, 30 pixels past the card but still inside the 400 wide host.
             b->setGeometry(190 - b->sizeHint().width() / 2, 10, b->sizeHint().width(), 30);
         },
         "lies outside its parent QWidget[QPushButton] (0,0 200×100)"},
        {"two neighbours of a layout on top of each other",
         [](QWidget& h) {
             auto* row = new QHBoxLayout(&h);
             auto* a = new QLabel(QStringLiteral("A"));
             auto* b = new QLabel(QStringLiteral("B"));
             row->addWidget(a);
             row->addWidget(b);
             // The stretch takes the spare width, so the labels are not widened to share the row.
             row->addStretch(1);
             // Placed over each other after the layout ran (below), as a
             // faulty layout would.
             h.setProperty("overlap", true);
         },
         "overlaps QLabel \"B\""},
        {"pages of a stacked layout and widgets placed by hand",
         [](QWidget& h) {
             auto* stack = new QStackedLayout(&h);
             // StackAll keeps all pages visible on the same rectangle, so they do overlap, but on
             // purpose. The badge below overlaps them too and belongs to no layout.
             stack->setStackingMode(QStackedLayout::StackAll);
             stack->addWidget(new QLabel(QStringLiteral("one")));
             stack->addWidget(new QLabel(QStringLiteral("two")));
             auto* badge = new QLabel(QStringLiteral("3"), &h);
             badge->setGeometry(QRect(QPoint(0, 0), badge->sizeHint()));
         },
         nullptr},
        {"two widgets one grid cell holds",
         [](QWidget& h) {
             auto* grid = new QGridLayout(&h);
             grid->addWidget(new QLabel(QStringLiteral("under")), 0, 0);
             // Sharing a cell is how a grid puts one widget over another, so this overlap must not
             // be reported.
             grid->addWidget(new QLabel(QStringLiteral("over")), 0, 0);
         },
         nullptr},
        {"content past a view that shows no scroll bar",
         [](QWidget& h) {
             auto* area = new QScrollArea(&h);
             area->setFrameShape(QFrame::NoFrame);
             area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             // A resizable content widget is fitted to the view but not below its minimum size, so
             // twelve buttons in a row still run past 300 pixels.
             area->setWidgetResizable(true);
             auto* content = new QWidget;
             auto* row = new QHBoxLayout(content);
             for (int i = 0; i < 12; ++i) {
                 auto* b = new QPushButton(QStringLiteral("Taste %1").arg(i + 1));
                 b->setMinimumHeight(30);
                 row->addWidget(b);
             }
             area->setWidget(content);
             // The view is as high as the content wants to be, so the overflow is sideways alone.
             area->setGeometry(0, 0, 300, content->sizeHint().height());
         },
         "shows no scroll bar: its content is"},
        {"a page that scrolls sideways",
         [](QWidget& h) {
             auto* page = new Page(&h);
             auto* wide = new QLabel(kLayoutText);
             wide->setMinimumWidth(600);
             page->addWidget(wide);
             page->setGeometry(0, 0, 300, 200);
         },
         "wider than its view"},
        {"a German text the tables translate, shown in English",
         [](QWidget& h) {
             L10n::set(Lang::en);
             (new QPushButton(QStringLiteral("Link kopieren"), &h))->setMinimumHeight(30);
         },
         "shows the German text \"Link kopieren\" in en, where it reads \"Copy link\""},
        {"the same text through the tables",
         [](QWidget& h) {
             // The switch has to come before tr(), which picks the text at the moment of the call.
             L10n::set(Lang::en);
             (new QPushButton(L10n::tr("Link kopieren"), &h))->setMinimumHeight(30);
         },
         nullptr},
        {"a German item in a combo box's list",
         [](QWidget& h) {
             L10n::set(Lang::ru);
             auto* c = new QComboBox(&h);
             // The first entry becomes the current one and is translated. The finding therefore
             // has to come from the list itself, not from the text the closed box shows.
             c->addItems({L10n::tr("Schmal"), QStringLiteral("Breit")});
             c->setMinimumSize(200, 30);
         },
         "shows the German text in its list \"Breit\" in ru"},
        {"a combo box that lists an entry twice",
         [](QWidget& h) {
             auto* c = new QComboBox(&h);
             c->addItems({QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Eins")});
             c->setMinimumSize(200, 30);
         },
         "lists \"Eins\" twice"},
        {"a page that scrolls down",
         [](QWidget& h) {
             auto* page = new Page(&h);
             // Thirty labels are far higher than 200 pixels, but scrolling down is what a page is
             // for.
             for (int i = 0; i < 30; ++i) page->addWidget(new QLabel(kLayoutText));
             page->setGeometry(0, 0, 300, 200);
         },
         nullptr},
    };
    for (const LayoutFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case because some builds leave another language behind.
        L10n::set(Lang::de);
        QWidget host;
        c.build(host);
        host.resize(400, 300);
        host.show();
        // Lets the pending layout and show events run; before that, widgets in layouts do not have
        // their final places.
        QApplication::processEvents();
        if (host.property("overlap").toBool()) {
            // Two neighbours placed over each other after the layout ran.
            const QList<QLabel*> labels = host.findChildren<QLabel*>();
            // The layout adopted the labels in the order they were added, so labels[1] is B.
            // Moving it before the events ran would be undone by the layout.
            labels[1]->setGeometry(labels[0]->geometry().translated(2, 0));
        }
        const QStringList found = layoutcheck::check(&host);
        if (!c.found) {
            EXPECT_TRUE(layoutcheck::clean(found));
        } else {
            // Has to be an ASSERT, since first() below must not run on an empty list.
            ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
            EXPECT_TRUE(found.first().contains(QString::fromUtf8(c.found))) << found.first().toStdString();
        }
    }
    L10n::set(Lang::en);
}

// The findings name where they were seen, once per finding.
TEST(LayoutCheck, ShootNamesTheLanguagesAndAppearancesOfEachFinding) {
    layoutcheck::Shot shot;
    shot.name = QStringLiteral("layoutcheck-self");
    shot.size = QSize(120, 40);
    // Two languages in two appearances make four renderings, all with the same cut button. They
    // must come back as one finding with a joined prefix, not as four.
    shot.langs = {Lang::de, Lang::zh};
    shot.make = [] {
        auto* w = new QWidget;
        auto* b = new QPushButton(QStringLiteral("Eine viel zu lange Aufschrift"), w);
        // Too narrow for the text, but high and wide enough as a target, so each rendering has one
        // fault.
        b->setGeometry(0, 0, 60, 30);
        return w;
    };
    const QStringList found = layoutcheck::shoot(shot);
    ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
    EXPECT_TRUE(found.first().startsWith(QStringLiteral("[de dark, de light, zh dark, zh light] QPushButton")))
        << found.first().toStdString();
    L10n::set(Lang::en);
}

}  // namespace
