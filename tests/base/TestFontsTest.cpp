// The fonts a test sees are the ones the build machine is set up with
// (DejaVu and Noto CJK), whatever else the machine or its user adds: the test
// main pins them before the application exists. A machine whose fixed font is
// another one would otherwise measure every row and text differently.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace {

TEST(TestFonts, OnlyDejaVuAndNotoCJKAndDejaVuAsTheFixedFont) {
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    // Besides the generic names the font database always lists.
    const QStringList generic{QStringLiteral("Monospace"), QStringLiteral("Sans Serif"), QStringLiteral("Serif")};
    for (const QString& family : families)
        EXPECT_TRUE(generic.contains(family) || family.startsWith(u"DejaVu") ||
                    (family.startsWith(u"Noto") && family.contains(u"CJK")))
            << family.toStdString();
    EXPECT_EQ(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(),
              QStringLiteral("DejaVu Sans Mono"));
}

}  // namespace
