// The id constants and the catalog name the same ids: a constant that is no
// catalog id, or a catalog id without a constant, fails here.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "connection/Catalog.h"
#include "connection/ParamIds.h"

namespace {

// Collects into a set, so an id that several catalog lists name counts once and the comparison
// below is about names only.
QSet<QString> catalogIds() {
    QSet<QString> out;
    for (const Param& p : Catalog::allParams()) {
        out.insert(p.id);
        // A kind can name a list id as well. The empty case must be skipped, or the empty string
        // would be reported as an id without a constant.
        if (!p.kind.list().isEmpty()) out.insert(p.kind.list());
    }
    for (const QString& id : Catalog::first()) out.insert(id);
    for (const QString& id : Catalog::globals()) out.insert(id);
    for (const auto& [id, scope] : Catalog::extraIndexed()) out.insert(id);
    for (const QString& id : Catalog::pushIndexed()) out.insert(id);
    for (const QString& id : Catalog::onDemand()) out.insert(id);
    return out;
}

}  // namespace

TEST(ParamIdConstants, MatchTheCatalogBothWays) {
    const QSet<QString> catalog = catalogIds();
    QSet<QString> constants;
    QStringList unknown;
    for (const QString* id : Id::all) {
        constants.insert(*id);
        if (!catalog.contains(*id)) unknown << *id;
    }
    EXPECT_TRUE(unknown.isEmpty()) << "constants without a catalog id: " << unknown.join(", ").toStdString();
    QStringList missing;
    for (const QString& id : catalog)
        if (!constants.contains(id)) missing << id;
    // A QSet has no fixed iteration order, so sorting keeps the failure message the same from run
    // to run.
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << "catalog ids without a constant: " << missing.join(", ").toStdString();
    // The set swallows duplicates, so it ends up smaller than the array when two constants hold
    // the same text.
    EXPECT_EQ(constants.size(), qsizetype(std::size(Id::all))) << "an id is declared twice";
}

TEST(ParamIdConstants, SpellTheirIds) {
    EXPECT_EQ(Id::pgmIndex, "pgmIndex");
    EXPECT_EQ(Id::multiSourceWindowXPosition, "multiSourceWindowXPosition");
    EXPECT_EQ(Id::lumaMaskEnable, "lumaMaskEnable");
}
