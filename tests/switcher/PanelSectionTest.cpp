// One section frame on its own: the header's parts as the operator meets them
// (collapse button, width menu, grip), what each calls back, the drag's text
// and preview, and the drop target's answers to synthetic drag events.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include "base/L10n.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "switcher/PanelDrag.h"
#include "switcher/Sections.h"

using testsupport::waitUntil;

namespace {

struct Calls {
    QList<bool> collapsed;
    QList<double> weights;
    QList<bool> isolated;
    int resets = 0;
    QList<std::tuple<QString, QString, DropZone>> applied;
};

class SectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::set(Lang::de);
        PanelSection::Callbacks cb;
        cb.setCollapsed = [this](bool on) { calls.collapsed << on; };
        cb.setWeight = [this](double w) { calls.weights << w; };
        cb.isolate = [this](bool below) { calls.isolated << below; };
        cb.resetAll = [this] { ++calls.resets; };
        cb.apply = [this](const QString& d, const QString& t, DropZone z) { calls.applied.append({d, t, z}); };
        summary = new QLabel("In 4");
        content = new QWidget;
        content->setFixedHeight(200);
        section = std::make_unique<PanelSection>("pvw", "Preview", &drag, cb, summary, content);
        section->resize(600, 300);
        section->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(section.get()));
    }
    void TearDown() override {
        section.reset();
        L10n::set(Lang::en);
    }
    QStringList texts(QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            out << (a->isSeparator() && a->text().isEmpty() ? QStringLiteral("—") : a->text());
        return out;
    }
    bool sendDrag(QEvent::Type type, QPointF at) {
        QMimeData mime;
        mime.setText("panelsec|x");
        if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(section.get(), &e);
            return e.isAccepted();
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent e(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(section.get(), &e);
            return e.isAccepted();
        }
        QDropEvent e(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(section.get(), &e);
        return e.isAccepted();
    }

    bool down = true;
    PanelDrag drag{PanelDrag::Deps{[this] { return down; }, 300}};
    Calls calls;
    QLabel* summary = nullptr;
    QWidget* content = nullptr;
    std::unique_ptr<PanelSection> section;
};

TEST_F(SectionTest, HeaderPartsAndTheirTexts) {
    EXPECT_EQ(section->findChild<QLabel*>()->text(), "PREVIEW");
    EXPECT_EQ(section->collapseButton()->toolTip(), "Zuklappen");
    EXPECT_EQ(section->widthButton()->toolTip(), "Breite und Zeile dieses Bereichs");
    EXPECT_EQ(section->grip()->toolTip(), "Ziehen: neben, über oder unter einen anderen Bereich setzen");
    EXPECT_EQ(section->grip()->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(section->grip()->size(), QSize(30, 22));
    EXPECT_FALSE(summary->isVisible());
    EXPECT_TRUE(content->isVisible());

    QTest::mouseClick(section->collapseButton(), Qt::LeftButton);
    ASSERT_EQ(calls.collapsed, QList<bool>{true});
    // The host writes the state back; the frame follows it.
    section->setCollapsed(true);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(section->collapseButton()->toolTip(), "Aufklappen");
    EXPECT_TRUE(waitUntil([&] { return section->chevronAngle() == 0; }, 1000));
    EXPECT_LT(section->sizeHint().height(), 100);
}

// The header's small controls are whole targets of 24 x 24 points or more:
// the "…" width menu and the collapse button (chevron and title), while the
// symbols keep their size. A press at the edge of the grown area still acts.
TEST_F(SectionTest, HeaderTargetsAreAtLeast24Points) {
    QApplication::processEvents();
    QToolButton* width = section->widthButton();
    EXPECT_GE(width->width(), 24);
    EXPECT_GE(width->height(), 24);
    EXPECT_EQ(width->iconSize(), QSize(14, 14));
    QAbstractButton* fold = section->collapseButton();
    EXPECT_GE(fold->width(), 24);
    EXPECT_GE(fold->height(), 24);
    // Its top row, above the chevron and the title, folds too.
    QTest::mouseClick(fold, Qt::LeftButton, {}, QPoint(4, 0));
    EXPECT_EQ(calls.collapsed, QList<bool>{true});
    // And both stay inside the header, above the content.
    for (QWidget* w : {static_cast<QWidget*>(width), static_cast<QWidget*>(fold)})
        EXPECT_LE(w->mapTo(section.get(), QPoint(0, w->height())).y(), content->mapTo(section.get(), QPoint(0, 0)).y());
}

TEST_F(SectionTest, WidthMenuMarksTheWeightAndCallsBack) {
    struct Row {
        double weight;
        QString checked;  // none: empty
    };
    for (const Row& r : {Row{1.0, "Normal"}, Row{3.0, "Extra breit"}, Row{0.8, ""}, Row{3.2, ""}}) {
        section->setWeight(r.weight);
        std::unique_ptr<QMenu> menu(section->makeWidthMenu());
        QStringList checked;
        for (QAction* a : menu->actions())
            if (a->isChecked()) checked << a->text();
        EXPECT_EQ(checked, r.checked.isEmpty() ? QStringList{} : QStringList{r.checked}) << r.weight;
    }
    std::unique_ptr<QMenu> menu(section->makeWidthMenu());
    EXPECT_EQ(texts(menu.get()), (QStringList{"Breite", "Schmal", "Normal", "Breit", "Sehr breit", "Extra breit", "—",
                                              "In eigene Zeile darüber setzen", "In eigene Zeile darunter setzen", "—",
                                              "Anordnung aller Bereiche zurücksetzen"}));
    for (QAction* a : menu->actions()) {
        if (a->text() == "Breit" || a->text() == "Schmal" || a->text().startsWith("In eigene") ||
            a->text().startsWith("Anordnung"))
            a->trigger();
    }
    EXPECT_EQ(calls.weights, (QList<double>{0.5, 1.5}));
    EXPECT_EQ(calls.isolated, (QList<bool>{false, true}));
    EXPECT_EQ(calls.resets, 1);
}

// Every width reads differently from the others and from the menu's title in
// every language (in Russian and French two widths once read alike, in
// Spanish a width and the title).
TEST_F(SectionTest, WidthMenuNamesEveryEntryOnceInEveryLanguage) {
    for (const Lang lang : LangInfo::all()) {
        L10n::set(lang);
        std::unique_ptr<QMenu> menu(section->makeWidthMenu());
        EXPECT_EQ(layoutcheck::menuTexts(menu.get()).size(), 9) << LangInfo::code(lang).toStdString();
        EXPECT_EQ(layoutcheck::menuTwins(menu.get()), QStringList{}) << LangInfo::code(lang).toStdString();
    }
}

TEST_F(SectionTest, DragTextAndPreview) {
    EXPECT_EQ(section->payload(), "panelsec|pvw");
    const QPixmap pill = section->dragPreview();
    ASSERT_FALSE(pill.isNull());
    // Blue in the middle of the left padding.
    const QColor c = pill.toImage().pixelColor(int(6 * pill.devicePixelRatio()), pill.height() / 2);
    EXPECT_GT(c.blue(), c.red() + 60);
}

TEST_F(SectionTest, DropTargetTakesOnlyAnotherSectionsPanelDrag) {
    const QSizeF s = section->size();
    // No panel drag: plain text is refused.
    EXPECT_FALSE(sendDrag(QEvent::DragEnter, QPointF(300, 150)));
    // Its own drag: refused, no capsule.
    drag.begin("pvw");
    EXPECT_FALSE(sendDrag(QEvent::DragEnter, QPointF(300, 150)));
    EXPECT_FALSE(sendDrag(QEvent::DragMove, QPointF(300, 150)));
    EXPECT_FALSE(sendDrag(QEvent::Drop, QPointF(300, 150)));
    EXPECT_FALSE(drag.hover());
    // Another's: zones by the band and the half, one apply, then the end.
    drag.begin("trans");
    EXPECT_TRUE(sendDrag(QEvent::DragEnter, QPointF(10, s.height() / 2)));
    EXPECT_EQ(drag.hover()->zone, DropZone::Left);
    EXPECT_TRUE(sendDrag(QEvent::DragMove, QPointF(s.width() / 2, s.height() / 2)));
    EXPECT_EQ(drag.hover()->zone, DropZone::Right);
    EXPECT_TRUE(sendDrag(QEvent::DragMove, QPointF(10, 20)));
    EXPECT_EQ(drag.hover()->zone, DropZone::Above);
    EXPECT_TRUE(sendDrag(QEvent::Drop, QPointF(10, s.height() - 5)));
    ASSERT_EQ(calls.applied.size(), 1);
    EXPECT_EQ(calls.applied[0], std::make_tuple(QString("trans"), QString("pvw"), DropZone::Below));
    EXPECT_FALSE(drag.dragging());
}

}  // namespace
