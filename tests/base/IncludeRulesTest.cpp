// Includes run one way: the base folder uses no one, the connection layer only
// the base, the widget kit only the base, the simulator only what lies below
// it, and nothing but the application's entry point includes the shell.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

struct Rule {
    const char* folder;
    QStringList allowed;  // folders it may include from, besides its own
};

// Folders of src/ and what each may include. A folder not listed may include
// anything but the shell.
const Rule kRules[] = {
    {"base", {}},
    {"connection", {"base"}},
    {"widgets", {"base"}},
    {"simulator", {"base", "connection"}},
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
        if (!ok) wrong << QStringLiteral("%1:%2 includes %3").arg(inc.file).arg(inc.line).arg(inc.target);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
}
