// Includes run one way: the base folder uses no one, the connection layer only
// the base, the widget kit and the simulator only what lies below them, and
// nothing but the application's entry point includes the shell. Subsystems
// stand side by side: a subsystem folder includes no sibling, except the pages
// that put several subsystems on one screen, each naming what it composes.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Rule {
    const char* folder;   // a folder of src/, or one file for a composing page
    QStringList allowed;  // folders it may include from, besides its own
};

// Folders of src/ and what each may include. A folder not listed may include
// anything but the shell.
const Rule kRules[] = {
    {"base", {}},
    {"connection", {"base"}},
    {"widgets", {"base", "connection"}},
    {"simulator", {"base", "connection"}},
    {"switcher", {"base", "connection", "widgets"}},
    {"pages", {"base", "connection", "widgets"}},
    {"multisource", {"base", "connection", "widgets"}},
    {"ptz", {"base", "connection", "widgets"}},
    {"show", {"base", "connection", "widgets"}},
    {"media", {"base", "connection", "widgets"}},
    {"timers", {"base", "connection", "widgets"}},
    {"webremote", {"base", "connection", "widgets"}},
};

// The composing pages: the only files where subsystems meet, and the
// subsystems each of them composes.
const Rule kComposers[] = {
    // the Master page: the PTZ section's store and the return channel card
    {"switcher/SwitcherView.cpp", {"ptz", "media"}},
    // the Master page's PTZ section: the camera controls over the PTZ store
    {"switcher/PTZQuickBlock.h", {"ptz"}},
    {"switcher/PTZQuickBlock.cpp", {"ptz"}},
    // the Master page's bus keys: the MultiSource presets beside the sources
    {"switcher/BusGrid.cpp", {"multisource"}},
    // the Compose page: the MultiSource canvas and presets beside the colours
    {"pages/ComposePage.cpp", {"multisource"}},
    // inputs and outputs: the network inputs card
    {"pages/IOPage.cpp", {"media"}},
    // record and stream: the stream platform card
    {"pages/OutputPage.cpp", {"media"}},
};

struct Include {
    QString file;  // relative to src/
    int line;
    QString target;
};

QList<Include> projectIncludes() {
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));
    const QString root = QStringLiteral(TAVINOR_SOURCE_DIR "/src");
    QList<Include> out;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString rel = QDir(root).relativeFilePath(path);
        int n = 0;
        while (!f.atEnd()) {
            ++n;
            const auto m = re.match(QString::fromUtf8(f.readLine()));
            if (m.hasMatch() && m.captured(1).contains(u'/')) out.append({rel, n, m.captured(1)});
        }
    }
    return out;
}

QString folderOf(const QString& path) { return path.section(u'/', 0, 0); }

}  // namespace

TEST(IncludeRules, RunOneWay) {
    const QList<Include> includes = projectIncludes();
    ASSERT_GT(includes.size(), 100) << "the source tree was not found";
    QStringList wrong;
    for (const Include& inc : includes) {
        const QString from = folderOf(inc.file);
        const QString to = folderOf(inc.target);
        if (from == to) continue;
        bool ok = true;
        if (to == QLatin1String("shell")) ok = inc.file == QLatin1String("main.cpp");
        for (const Rule& r : kRules)
            if (from == QLatin1String(r.folder)) ok = ok && r.allowed.contains(to);
        for (const Rule& c : kComposers)
            if (inc.file == QLatin1String(c.folder) && c.allowed.contains(to)) ok = true;
        if (!ok) wrong << QStringLiteral("%1:%2 includes %3").arg(inc.file).arg(inc.line).arg(inc.target);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
}

// Views, cards and stores reach the Mixer through its face (MixerFace.h), and
// what makes a mixer through MixerDeps.h; only the Mixer's own files include
// the Mixer's own header, so a change there recompiles little.
TEST(IncludeRules, OnlyWhatMakesTheMixerIncludesItsHeader) {
    const QStringList makers{
        QStringLiteral("connection/Mixer.cpp"),
        QStringLiteral("connection/MixerReadout.cpp"),
        QStringLiteral("connection/MixerNames.cpp"),
    };
    QStringList wrong;
    for (const Include& inc : projectIncludes())
        if (inc.target == QLatin1String("connection/Mixer.h") && !makers.contains(inc.file))
            wrong << QStringLiteral("%1:%2").arg(inc.file).arg(inc.line);
    EXPECT_TRUE(wrong.isEmpty()) << "include connection/MixerFace.h instead: " << wrong.join(u'\n').toStdString();
}
