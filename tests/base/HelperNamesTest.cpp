// The files of a folder are compiled a few at a time in one unit, where their
// anonymous namespaces are one: two files' helpers of one name would overload
// each other silently (or clash as the groups change). Every helper a file
// defines at the top of its anonymous namespace carries a name no other file
// of its folder uses for one.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// Function names a file defines at the top level of its anonymous namespace.
QSet<QString> anonymousHelpers(const QString& path) {
    static const QRegularExpression open(QStringLiteral("^namespace\\s*\\{"));
    static const QRegularExpression close(QStringLiteral("^\\}\\s*//\\s*namespace"));
    static const QRegularExpression definition(QStringLiteral(
        "^(?:static\\s+|inline\\s+|constexpr\\s+)*[A-Za-z_][\\w:<>,\\s*&]*?[\\s*&]([a-z_]\\w*)\\s*\\([^;]*$"));
    QSet<QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    int depth = 0;  // anonymous namespaces open at column 0
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine());
        if (open.match(line).hasMatch()) {
            ++depth;
        } else if (close.match(line).hasMatch()) {
            if (depth > 0) --depth;
        } else if (depth > 0) {
            const auto m = definition.match(line);
            if (m.hasMatch() && !line.startsWith(QLatin1String("return"))) out.insert(m.captured(1));
        }
    }
    return out;
}

}  // namespace

TEST(HelperNames, UniqueWithinTheirFolder) {
    QStringList clashes;
    int files = 0;
    for (const char* tree : {"src", "tests"}) {
        const QString root = QStringLiteral(TAVINOR_SOURCE_DIR "/") + QLatin1String(tree);
        QHash<QString, QHash<QString, QString>> byFolder;  // folder -> helper -> first file
        QDirIterator it(root, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            const QString rel = QDir(root).relativeFilePath(path);
            const QString folder = rel.section(u'/', 0, -2);
            for (const QString& name : anonymousHelpers(path)) {
                // qHash overloads go with their file's own key types (found by argument lookup).
                if (name == QLatin1String("qHash")) continue;
                auto& seen = byFolder[folder];
                if (seen.contains(name) && seen.value(name) != rel)
                    clashes << QStringLiteral("%1/%2: %3 (also in %4)").arg(QLatin1String(tree), rel, name, seen.value(name));
                else
                    seen.insert(name, rel);
            }
        }
    }
    ASSERT_GT(files, 100) << "the source tree was not found";
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join(u'\n').toStdString();
}
