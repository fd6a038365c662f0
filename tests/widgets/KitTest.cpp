// The widget kit's painted controls: the buttons answer the pointer, the pressed
// state and the keyboard focus with one shared look (and a disabled button
// none of them), the capsule takes clicks only when asked, and the spinner
// turns only while shown. Every state is also written to a sheet for a look by
// eye: <build>/screenshots/kit-<appearance>.png

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "base/L10n.h"
#include "support/TestSupport.h"
#include "widgets/Buttons.h"
#include "widgets/Capsule.h"
#include "widgets/Spinner.h"
#include "widgets/Theme.h"

namespace {

enum class State { normal, hover, down, focus, disabled, disabledHover, active };
const State kStates[] = {State::normal,   State::hover,         State::down,  State::focus,
                         State::disabled, State::disabledHover, State::active};

// One kit button in a host of the appearance, put into a state and grabbed.
class Stage {
public:
    Stage(Appearance a, QAbstractButton* button, QSize size) : button_(button) {
        host_.setPalette(Theme::palette(a));
        host_.setAutoFillBackground(true);
        auto* column = new QVBoxLayout(&host_);
        column->setContentsMargins(6, 6, 6, 6);
        button->setParent(&host_);
        button->setFixedSize(size);
        column->addWidget(button);
        host_.show();
        QApplication::setActiveWindow(&host_);
        testsupport::spin(10);  // the window settles
    }

    QImage shoot(State s) {
        QTest::mouseMove(&host_, QPoint(1, 1));  // the pointer off the button
        button_->setEnabled(s != State::disabled && s != State::disabledHover);
        button_->setDown(s == State::down);
        if (auto* row = qobject_cast<RowButton*>(button_)) row->setActive(s == State::active);
        host_.setAttribute(Qt::WA_KeyboardFocusChange, s == State::focus);
        if (s == State::focus)
            button_->setFocus(Qt::TabFocusReason);
        else
            host_.setFocus();
        if (s == State::hover || s == State::disabledHover) QTest::mouseMove(button_, button_->rect().center());
        testsupport::spin(10);  // the state's look settles
        return host_.grab().toImage();
    }

private:
    QWidget host_;
    QAbstractButton* button_;
};

struct Item {
    const char* name;
    std::function<QAbstractButton*()> make;
    QSize size;
    bool activates = false;
};

QList<Item> items() {
    return {
        {"symbol plain", [] { return new SymbolButton("sidebar.left", SymbolButton::Look::plain); }, QSize(26, 24)},
        {"symbol bordered", [] { return new SymbolButton("arrow.clockwise", SymbolButton::Look::bordered); },
         QSize(30, 24)},
        {"row", [] { return new RowButton("gearshape", "Setup"); }, QSize(194, 37), true},
        {"row with detail",
         [] {
             RowButton::Metrics m;
             m.padding = 8;
             m.padTopBottom = 7;
             m.symbolSize = 16;
             return new RowButton("video.fill", "DuRaziza Studio", "192.168.1.80", m, RowButton::SymbolTint::text);
         },
         QSize(360, 30)},
        {"prominent", [] { return new ProminentButton("Debug-Bericht senden"); }, QSize(160, 28)},
    };
}

QString screenshotDir() {
    const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
    QDir().mkpath(d);
    return d;
}

TEST(Kit, ButtonsShowPointerPressAndFocusAndADisabledOneNone) {
    Theme::install();
    for (Appearance a : {Appearance::dark, Appearance::light}) {
        const char* look = a == Appearance::dark ? "dark" : "light";
        QList<QList<QImage>> sheet;
        for (const Item& item : items()) {
            Stage stage(a, item.make(), item.size);
            stage.shoot(State::hover);  // the pointer's first visit to a new window
            QList<QImage> row;
            for (State s : kStates) row << stage.shoot(s);
            const QImage& normal = row[0];
            EXPECT_NE(row[1], normal) << look << " " << item.name << ": no change under the pointer";
            EXPECT_NE(row[2], normal) << look << " " << item.name << ": no change when pressed";
            EXPECT_NE(row[3], normal) << look << " " << item.name << ": no focus ring";
            EXPECT_NE(row[4], normal) << look << " " << item.name << ": not drawn disabled";
            EXPECT_EQ(row[5], row[4]) << look << " " << item.name << ": a disabled button answers the pointer";
            if (item.activates) {
                EXPECT_NE(row[6], normal) << look << " " << item.name << ": no active look";
            }
            sheet << row;
        }

        // The sheet: one line per control, one column per state.
        int width = 0, height = 0;
        for (const auto& row : sheet) {
            int w = 0, h = 0;
            for (const QImage& img : row) {
                w += img.width() + 4;
                h = std::max(h, img.height());
            }
            width = std::max(width, w);
            height += h + 4;
        }
        QImage out(width, height, QImage::Format_ARGB32);
        out.fill(Qt::black);
        QPainter p(&out);
        int y = 0;
        for (const auto& row : sheet) {
            int x = 0, h = 0;
            for (const QImage& img : row) {
                p.drawImage(x, y, img);
                x += img.width() + 4;
                h = std::max(h, img.height());
            }
            y += h + 4;
        }
        p.end();
        EXPECT_TRUE(out.save(screenshotDir() + QStringLiteral("/kit-%1.png").arg(look)));
    }
}

TEST(Kit, ACapsuleTakesClicksOnlyWhenAsked) {
    StatusTag tag("REC");
    tag.show();
    QSignalSpy clicked(&tag, &Capsule::clicked);
    QTest::mouseClick(&tag, Qt::LeftButton, {}, tag.rect().center());
    EXPECT_EQ(clicked.size(), 0);
    tag.setClickable(true);
    QTest::mouseClick(&tag, Qt::LeftButton, {}, tag.rect().center());
    EXPECT_EQ(clicked.size(), 1);
    // The tag keeps its natural size: 7 points left and right of its text to
    // the whole pixel the text reaches into, 3 above and below.
    const QFontMetrics fm(tag.font());
    const QFontMetricsF fmf(tag.font());
    EXPECT_EQ(tag.sizeHint(), QSize(int(std::ceil(fmf.horizontalAdvance("REC"))) + 14, fm.height() + 6));
    tag.setText("SIMULATOR");
    EXPECT_EQ(tag.sizeHint().width(), int(std::ceil(fmf.horizontalAdvance("SIMULATOR"))) + 14);
}

TEST(Kit, TheSpinnerTurnsOnlyWhileShown) {
    Spinner spinner(14);
    EXPECT_EQ(spinner.size(), QSize(14, 14));
    EXPECT_FALSE(spinner.isTurning());
    spinner.show();
    EXPECT_TRUE(spinner.isTurning());
    const QImage first = spinner.grab().toImage();
    EXPECT_TRUE(testsupport::waitUntil([&] { return spinner.grab().toImage() != first; }, 2000));
    spinner.hide();
    EXPECT_FALSE(spinner.isTurning());
}

}  // namespace
