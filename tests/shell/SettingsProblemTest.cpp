// A settings problem (settings cannot be saved) told while the operator
// works: a tag in the top bar's free room and a line on the Setup page's
// title line. Over every page, size, language and appearance no control of
// the window moves when it comes or goes; and with real X input (an X
// server of the test's own, xdotool's pointer) a press aimed before it comes
// or goes lands on the control aimed at.
// Pictures for a look by eye: <build>/screenshots/settings-problem-*.png

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/ParamIds.h"
#include "shell/PageRegistry.h"
#include "shell/RootView.h"
#include "shell/RootViewFixture.h"
#include "shell/TopBar.h"
#include "support/ChildTest.h"
#include "support/LayoutCheck.h"
#include "support/TapLink.h"
#include "support/TestSupport.h"
#include "switcher/BusGrid.h"
#include "switcher/SwitcherView.h"
#include "switcher/TransitionSection.h"
#include "widgets/Capsule.h"
#include "widgets/PanelButton.h"
#include "widgets/PlainText.h"

using testsupport::spin;
using testsupport::waitUntil;

namespace settingsproblem {

// Whether `w` takes the operator's clicks or keys: a button, a slider, a list,
// a field or a box, or any widget that takes the focus.
bool isControl(const QWidget* w) {
    return w->focusPolicy() != Qt::NoFocus || w->inherits("QAbstractButton") || w->inherits("QAbstractSlider") ||
           w->inherits("QComboBox") || w->inherits("QLineEdit") || w->inherits("QAbstractSpinBox") ||
           w->inherits("QTabBar");
}

// The visible, enabled controls of the window (top bar, page list and page)
// and their rectangles in the root's coordinates, clipped to what shows of
// them.
QList<QPair<const QWidget*, QRect>> controlsShown(const RootView& root) {
    QList<QPair<const QWidget*, QRect>> out;
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || !w->isEnabled() || !isControl(w)) continue;
        QRect r(w->mapTo(&root, QPoint()), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != &root; p = p->parentWidget())
            r &= QRect(p->mapTo(&root, QPoint()), p->size());
        if (!r.isEmpty()) out.append({w, r});
    }
    return out;
}

// The controls of the window once two looks a moment apart agree (a page
// may still be filling in what the switcher reported).
QList<QPair<const QWidget*, QRect>> settledControls(const RootView& root) {
    QList<QPair<const QWidget*, QRect>> last;
    waitUntil(
        [&] {
            layoutcheck::settle();
            const auto now = controlsShown(root);
            const bool same = now == last && !now.isEmpty();
            last = now;
            if (!same) spin(20);  // the next look: "settled" means unchanged over a moment
            return same;
        },
        10000);
    return last;
}

// The controls that moved, changed their size, came or went between two looks.
QStringList movedControls(const RootView& root, const QList<QPair<const QWidget*, QRect>>& before,
                          const QList<QPair<const QWidget*, QRect>>& after) {
    QStringList out;
    auto rectText = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    for (const auto& [w, r] : before) {
        const auto it = std::find_if(after.cbegin(), after.cend(), [&](const auto& p) { return p.first == w; });
        if (it == after.cend())
            out << layoutcheck::describe(w, &root) + QStringLiteral(" went");
        else if (it->second != r)
            out << layoutcheck::describe(w, &root) + QStringLiteral(": ") + rectText(r) + QStringLiteral(" → ") +
                       rectText(it->second);
    }
    for (const auto& [w, r] : after)
        if (std::none_of(before.cbegin(), before.cend(), [&](const auto& p) { return p.first == w; }))
            out << layoutcheck::describe(w, &root) + QStringLiteral(" came");
    return out;
}

// The contrast of a capsule's text against its fill, measured on the text's
// own pixels: only the straight middle of the capsule counts (its rounded
// ends show what lies behind them), where the commonest colour is the fill
// and the glyphs' inner pixels are the text's colour.
double inkContrast(const QImage& picture) {
    const int round = picture.height() / 2 + 1;
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = round; x < picture.width() - round; ++x) ++counts[picture.pixel(x, y)];
    QRgb fill = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(fill)) fill = it.key();
    double most = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        most = std::max(most, Theme::contrast(QColor(it.key()), QColor(fill)));
    return most;
}

struct ProblemCase {
    QSize size;
    Lang lang;
    QString appearance;
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
    *os << c.size.width() << "x" << c.size.height() << " " << LangInfo::code(c.lang).toStdString() << " "
        << c.appearance.toStdString();
}

}  // namespace settingsproblem

using namespace settingsproblem;

// A settings problem told over every page, in the smallest window and a
// larger one, in every language and appearance: no enabled control of the
// window (top bar and page list included) moves or changes its size when it
// comes or when it goes; its tag in the top bar stands in room no group of
// the bar uses, its text reads at 4.5:1 at least, whole or elided to its
// room with the whole note in its tooltip; the Setup page says it on the
// title's line.
class SettingsProblemOnEveryPage : public RootViewTest, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(SettingsProblemOnEveryPage, MovesNoControlAndReadsWholeOrWithItsTooltip) {
    const ProblemCase& c = GetParam();
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    for (int i = 0; i < 3; ++i) show.add();
    L10n::set(c.lang);
    Settings::shared().setText(QStringLiteral("appearance"), c.appearance);
    // The longest note there is: the one of the quit.
    const QString note = L10n::tr("Die letzten Änderungen werden beim Beenden nicht gespeichert.") + u' ' +
                         Settings::problemText(SettingsProblem::locked);
    QList<std::optional<Pane>> panes{std::nullopt};
    for (Pane p : PaneInfo::allCases()) panes.append(p);
    RootView& root = makeRoot(m, PaneInfo::rawValue(Pane::audio), c.size.width());
    root.resize(c.size);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    for (const std::optional<Pane>& pane : panes) {
        QString name = pane ? PaneInfo::rawValue(*pane) : QStringLiteral("Master");
        SCOPED_TRACE(name.toStdString());
        root.setSection(pane);
        const auto before = settledControls(root);
        ASSERT_FALSE(before.isEmpty());

        root.showSettingsNote(note);
        layoutcheck::settle();
        const QStringList cameMoved = movedControls(root, before, controlsShown(root));
        EXPECT_TRUE(cameMoved.isEmpty()) << cameMoved.size() << " moved, first: " << cameMoved.value(0).toStdString();
        Capsule* tag = root.settingsTag();
        ASSERT_TRUE(tag);
        ASSERT_TRUE(tag->isVisible());
        // In free room of the bar: clear of its three groups.
        TopBar* bar = root.topBar();
        for (QWidget* group : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (group == tag || !group->isVisible()) continue;
            EXPECT_FALSE(group->geometry().intersects(tag->geometry()))
                << layoutcheck::describe(group, &root).toStdString();
        }
        EXPECT_TRUE(bar->rect().contains(tag->geometry()));
        // Whole, or elided to what shows with the whole note in its tooltip.
        const QString shown = tag->shownText();
        EXPECT_TRUE(shown == tag->text() || (shown.endsWith(QChar(0x2026)) && shown.size() >= 4)) << shown.toStdString();
        EXPECT_EQ(tag->text(), L10n::tr("Einstellungen nicht gespeichert"));
        EXPECT_LE(tag->widthFor(shown), tag->width());
        EXPECT_EQ(tag->toolTip(), PlainText::toolTip(note));
        EXPECT_GE(inkContrast(tag->grab().toImage()), 4.5);
        if (c.lang == Lang::de && c.appearance == QLatin1String("dark") && !pane) {
            // The measure tells a text that does not read: the tag drawn with
            // white text on its fill over the bar (about 2:1), and with its own ink.
            auto drawn = [&](const QColor& ink) {
                QImage picture(tag->size(), QImage::Format_RGB32);
                picture.fill(QColor(30, 30, 30));  // the bar behind the rounded ends
                QPainter p(&picture);
                p.setRenderHint(QPainter::Antialiasing);
                const QRectF r(picture.rect());
                p.setPen(Qt::NoPen);
                p.setBrush(Capsule::fillOf(Capsule::Tone::warning, Appearance::dark));
                p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                p.setFont(tag->font());
                p.setPen(ink);
                p.drawText(r, Qt::AlignCenter, tag->shownText());
                return picture;
            };
            EXPECT_LT(inkContrast(drawn(Qt::white)), 3.0);
            EXPECT_GE(inkContrast(drawn(Capsule::inkOf(Capsule::Tone::warning, Appearance::dark))), 4.5);
        }
        if (pane == Pane::setup) {
            auto* setup = qobject_cast<SetupPage*>(root.page());
            ASSERT_TRUE(setup);
            SettingsProblemLine* line = setup->problemLine();
            ASSERT_TRUE(line->isVisible());
            EXPECT_EQ(line->text(), note);
            EXPECT_EQ(line->toolTip(), PlainText::toolTip(note));
            const QRect lineRect(line->mapTo(&root, QPoint()), line->size());
            for (const auto& [w, r] : controlsShown(root)) {
                if (w->isAncestorOf(line)) continue;  // the page's scroll area
                EXPECT_FALSE(r.intersects(lineRect)) << layoutcheck::describe(w, &root).toStdString();
            }
        }
        layoutcheck::savePicture(root.grab(), layoutcheck::shotDir() +
                                                  QStringLiteral("/settings-problem-%1-%2-%3-%4.png")
                                                      .arg(name.replace(u'/', u'-'))
                                                      .arg(c.size.width())
                                                      .arg(LangInfo::code(c.lang), c.appearance));

        root.showSettingsNote(QString());
        layoutcheck::settle();
        EXPECT_FALSE(tag->isVisible());
        const QStringList goneMoved = movedControls(root, before, controlsShown(root));
        EXPECT_TRUE(goneMoved.isEmpty()) << goneMoved.size() << " moved, first: " << goneMoved.value(0).toStdString();
    }
    Settings::shared().remove(QStringLiteral("appearance"));
}

INSTANTIATE_TEST_SUITE_P(
    Looks, SettingsProblemOnEveryPage, ::testing::ValuesIn([] {
        std::vector<ProblemCase> out;
        for (QSize size : {QSize(1000, 620), QSize(1400, 900)})
            for (Lang lang : layoutcheck::languages())
                for (const QString& appearance : layoutcheck::appearances()) out.push_back({size, lang, appearance});
        return out;
    }()),
    [](const ::testing::TestParamInfo<ProblemCase>& info) {
        return "w" + std::to_string(info.param.size.width()) + "_" + LangInfo::code(info.param.lang).toStdString() +
               "_" + info.param.appearance.toStdString();
    });


// The Setup page's note line, opened before the problem comes and after it,
// in every language at 1000, 1400 and 1920 points: whole wherever its room
// holds it (it always does from 1400 on), else elided to its room with the
// whole note in its tooltip; never wider than its room.
// While the app quits with the problem shown, another problem (locked, then
// the disk full) keeps the quit's note and its tag; the problem's end ends it.
TEST_F(RootViewTest, AProblemThatChangesWhileQuittingKeepsTheQuitNote) {
    MixerFace& m = makeMixer();
    RootView& root = makeRoot(m, std::nullopt, 1000);
    const QString quitNote = L10n::tr("Die letzten Änderungen werden beim Beenden nicht gespeichert.") + u' ' +
                             Settings::problemText(SettingsProblem::locked);
    root.showSettingsNote(quitNote, true);
    ASSERT_EQ(root.settingsTag()->text(), L10n::tr("Letzte Änderungen gehen verloren"));
    root.showSettingsNote(Settings::problemText(SettingsProblem::full));
    EXPECT_EQ(root.settingsNote(), quitNote);
    EXPECT_EQ(root.settingsTag()->text(), L10n::tr("Letzte Änderungen gehen verloren"));
    root.showSettingsNote(QString());
    EXPECT_TRUE(root.settingsNote().isEmpty());
    EXPECT_FALSE(root.settingsTag()->isVisibleTo(&root));
}

TEST_F(RootViewTest, SettingsProblemOnSetupIsWholeWhereItFits) {
    MixerFace& m = makeMixer();
    m.connect(address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    const QString setupName = PaneInfo::rawValue(Pane::setup);
    for (Lang lang : LangInfo::all()) {
        L10n::set(lang);
        const QString note = Settings::problemText(SettingsProblem::locked);
        RootView& root = makeRoot(m, std::nullopt, 1000);
        for (const int width : {1000, 1400, 1920})
            for (const bool before : {true, false}) {
                SCOPED_TRACE(LangInfo::code(lang).toStdString() + " " + std::to_string(width) +
                             (before ? " opened before" : " opened after"));
                root.showSettingsNote(QString());
                root.setSection(std::nullopt);
                root.resize(width, 900);
                layoutcheck::settle();
                if (before) {
                    root.setSection(Pane::setup);
                    layoutcheck::settle();
                    root.showSettingsNote(note);
                } else {
                    root.showSettingsNote(note);
                    root.setSection(Pane::setup);
                }
                layoutcheck::settle();
                auto* setup = qobject_cast<SetupPage*>(root.page());
                ASSERT_TRUE(setup);
                SettingsProblemLine* line = setup->problemLine();
                ASSERT_TRUE(line->isVisible());
                auto* label = line->findChild<QLabel*>();
                ASSERT_TRUE(label);
                auto widthOf = [&](const QString& t) { return PlainText::labelWidth(*label, t); };
                const QPoint labelAt = label->mapTo(line, QPoint());
                const int room = line->width() - labelAt.x();
                const bool fits = widthOf(note) <= room;
                if (width >= 1400) {
                    EXPECT_TRUE(fits) << "room " << room << " for " << widthOf(note);
                }
                if (fits) {
                    EXPECT_EQ(line->shownText(), note) << "room " << room;
                } else {
                    EXPECT_TRUE(line->shownText().endsWith(QChar(0x2026))) << line->shownText().toStdString();
                }
                EXPECT_LE(widthOf(line->shownText()), room);
                EXPECT_EQ(line->toolTip(), PlainText::toolTip(note));
            }
    }
}

// ---------------------------------------------------------------- real input

namespace settingsproblem {

const char* const kRealInputRole = "TAVINOR_REAL_INPUT_CHILD";

// A press aimed at a point of a control, and the command it sends.
struct Aim {
    const char* what;
    std::function<PanelButton*(SwitcherView*)> key;
    std::function<QPoint(const QRect&)> at;  // in the key's rectangle
    QString sends;
};

// Runs only as a child under an X server of its own (xvfb-run), below.
class RealInputChild : public RootViewTest {
public:
    void TestBody() override;
};
[[maybe_unused]] const bool realInputRegistered =
    ChildTest::wanted(kRealInputRole) &&
    ::testing::RegisterTest("RealInputChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> RootViewTest* { return new RealInputChild; });

// The commands (not the reads) sent since the batch `mark`, each as its id
// and values.
QStringList commandsSince(const testsupport::TapLink& tap, qsizetype mark) {
    QStringList out;
    for (qsizetype i = mark; i < tap.batches.size(); ++i)
        for (const Cmd& c : tap.batches[i]) {
            if (c.type == Verb::get) continue;
            QString text = c.id;
            for (const JV& v : c.value) text += u' ' + v.description();
            out << text;
        }
    return out;
}

// The pointer moved to `global` and a click of its first button, through the
// X server as a person's mouse gives it, while this process's events run.
bool clickThroughX(const QPoint& global) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"mousemove", QString::number(global.x()),
                                              QString::number(global.y()), "click", "1"});
    if (!xdotool.waitForStarted(10'000)) return false;
    return waitUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 30'000) &&
           xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

void RealInputChild::TestBody() {
    testsupport::TapLink* tap = nullptr;
    MixerFace& m = tappedMixer(&tap);
    ASSERT_TRUE(m.synced());
    RootView& root = makeRoot(m, std::nullopt, 1000);
    root.resize(1000, 620);
    root.move(0, 0);
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    auto* view = qobject_cast<SwitcherView*>(root.page());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->programGrid()->keyButton("s2") != nullptr; }, 5000));
    auto* trans = view->findChild<TransitionBlock*>();
    ASSERT_TRUE(trans);
    const QString note = Settings::problemText(SettingsProblem::locked);

    // FTB whole in the smallest window while the problem shows.
    root.showSettingsNote(note);
    layoutcheck::settle();
    PanelButton* ftb = trans->ftbKey();
    QRect ftbShown;
    for (const auto& [w, r] : settledControls(root))
        if (w == ftb) ftbShown = r;
    std::printf("FTBWHOLE %d\n", int(ftbShown.size() == ftb->size()));
    root.showSettingsNote(QString());
    layoutcheck::settle();

    const Aim aims[] = {
        {"the top of FTB", [&](SwitcherView*) { return trans->ftbKey(); },
         [](const QRect& r) { return QPoint(r.center().x(), r.top() + 3); }, Command::ftb},
        {"the lower half of a PROGRAM key", [](SwitcherView* v) { return v->programGrid()->keyButton("s2"); },
         [](const QRect& r) { return QPoint(r.center().x(), r.top() + r.height() * 3 / 4); }, Id::pgmIndex + " 2"},
        {"the lower part of CUT", [&](SwitcherView*) { return trans->cutKey(); },
         [](const QRect& r) { return QPoint(r.center().x(), r.bottom() - 3); }, Command::cutTransition},
    };
    for (const Aim& aim : aims) {
        int landed = 0;
        QStringList missed;
        for (int round = 0; round < 10; ++round) {
            const bool comes = round % 2 == 0;  // else it goes
            root.showSettingsNote(comes ? QString() : note);
            if (aim.sends.startsWith(Id::pgmIndex)) m.set(Id::pgmIndex, std::nullopt, {JV(1)});
            layoutcheck::settle();
            PanelButton* key = aim.key(view);
            const QPoint global = key->mapToGlobal(aim.at(key->rect()));
            // The operator aims; the problem comes (or goes); the press lands.
            root.showSettingsNote(comes ? note : QString());
            layoutcheck::settle();
            const qsizetype mark = tap->batches.size();
            ASSERT_TRUE(clickThroughX(global)) << aim.what;
            // What the click sent: a command, not a read.
            QStringList sent;
            waitUntil(
                [&] {
                    sent = commandsSince(*tap, mark);
                    return !sent.isEmpty();
                },
                5000);
            spin(100);  // a fixed look on purpose: no second command may follow the first
            sent = commandsSince(*tap, mark);
            if (sent == QStringList{aim.sends})
                ++landed;
            else
                missed << QStringLiteral("%1 %2: %3")
                              .arg(round)
                              .arg(comes ? "comes" : "goes", sent.isEmpty() ? "nothing" : sent.join(u','));
        }
        std::printf("AIM %s: %d of 10%s\n", aim.what, landed,
                    missed.isEmpty() ? "" : qPrintable(" (" + missed.join(QStringLiteral("; ")) + ")"));
        std::fflush(stdout);
    }
    root.showSettingsNote(QString());
}

}  // namespace settingsproblem

// A press aimed at FTB, at the lower half of a PROGRAM key and at the lower
// part of CUT while the problem is about to come (or to go) lands on the
// control aimed at, 10 of 10 each: real X input in the smallest window, in a
// child process on an X server of its own.
TEST(SettingsProblemRealInput, APressAimedBeforeTheProblemComesOrGoesLandsWhereAimed) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is missing (scripts/install-deps installs them)";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRealInputRole), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DISPLAY"));
    for (const char* v : {"TAVINOR_PANE", "TAVINOR_SIM", "TAVINOR_MSDEMO", "TAVINOR_SELFTEST", "TAVINOR_PTZSEARCH"})
        env.remove(QString::fromLatin1(v));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A session of its own: a failed run takes its X server down with it.
    // Its display is looked for from 160 on, away from other tests' servers
    // starting at the same moment.
    child.start(QStringLiteral("setsid"), {xvfb, "-a", "-n", "160", "-s", "-screen 0 1280x800x24 -nolisten tcp",
                                           QCoreApplication::applicationFilePath(), "--gtest_filter=RealInputChild.Run"});
    ASSERT_TRUE(child.waitForStarted(10'000));
    ASSERT_TRUE(child.waitForFinished(240'000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    auto printed = [&](const QString& start) {
        const auto m = QRegularExpression(QStringLiteral("(?m)^") + QRegularExpression::escape(start) + "(.*)$")
                           .match(out);
        return m.hasMatch() ? m.captured(1).trimmed() : QStringLiteral("(not printed)");
    };
    EXPECT_EQ(printed("FTBWHOLE "), "1") << out.toStdString();
    for (const char* what : {"the top of FTB", "the lower half of a PROGRAM key", "the lower part of CUT"})
        EXPECT_EQ(printed(QStringLiteral("AIM %1:").arg(QLatin1String(what))), "10 of 10") << out.toStdString();
}
