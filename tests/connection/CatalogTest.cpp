/*
 * Checks the parameter catalog and the operator's name table against expectations written out by
 * hand, so a deliberate change to an id, title, order or count has to be repeated here. The group
 * tables are checked first, then the tables joined from them (the flat parameter list, the map
 * from id to scope, the indexed ids), and then the read-out lists that must fit both. The later
 * tests cover secrets and source names. Language and name table are shared by the whole process,
 * so the tests that change them use a fixture that puts them back.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <atomic>
#include <thread>
#include <vector>

#include "base/L10n.h"
#include "connection/Catalog.h"
#include "connection/NameBook.h"

namespace {

// Keeps order and duplicates, so comparing the result with a literal list checks the sequence as
// well as the membership.
QStringList idsOf(const QList<Param>& params) {
    QStringList out;
    for (const Param& p : params) out << p.id;
    return out;
}

QStringList idsOf(const ParamGroup& group) { return idsOf(group.params); }

// Restores the interface language and an empty name table after each test.
class CatalogLang : public ::testing::Test {
protected:
    // The table is emptied before the test as well as after it, so that a name left by other code
    // cannot hide a default name the test expects.
    void SetUp() override {
        saved_ = L10n::current();
        NameBook::replace({});
    }
    // GoogleTest also calls this after a failed ASSERT in the test body, so an aborted test does
    // not pass its language on to the next one.
    void TearDown() override {
        L10n::set(saved_);
        NameBook::replace({});
    }
    Lang saved_ = Lang::en;
};

}  // namespace

// Runs first: several threads touch the lazily built tables at the same time.
TEST(CatalogInit, ConcurrentFirstUseBuildsEachTableOnce) {
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own slot t, so the vectors
    // need no lock and are never reallocated under a writer. The addresses are kept as void
    // pointers because the three tables may differ in type.
    std::vector<const void*> scopeTables(8), pushTables(8), paramTables(8);
    std::vector<qsizetype> sizes(8);
    // Holds the threads at a common start line. Without it the first thread could finish building
    // the tables before the last one is even created, and no first use would overlap.
    std::atomic<bool> go{false};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because all threads are joined before these locals go away.
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            scopeTables[t] = &Catalog::scopeOf();
            pushTables[t] = &Catalog::pushIndexed();
            paramTables[t] = &Catalog::allParams();
            // Read straight after the first access, so a thread that got a half-filled table would
            // show up with a different size.
            sizes[t] = Catalog::scopeOf().size();
            (void)Catalog::defaultNameRaw(5);
            (void)Catalog::isSecret(QStringLiteral("liveStreamOutputKey"));
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    // Thread 0 is the reference. Equal addresses mean that all threads were handed the same
    // object, not equal copies.
    for (int t = 1; t < 8; ++t) {
        EXPECT_EQ(scopeTables[t], scopeTables[0]);
        EXPECT_EQ(pushTables[t], pushTables[0]);
        EXPECT_EQ(paramTables[t], paramTables[0]);
        EXPECT_EQ(sizes[t], sizes[0]);
    }
}

// ---------------------------------------------------------------- Scope

TEST(Scope, RawValuesRoundTripAndRejectOthers) {
    // The count is fixed by hand, so a scope added to the enum list makes this fail until the
    // expectations here are looked at again.
    ASSERT_EQ(ScopeInfo::all().size(), 12);
    QSet<QString> raws;
    for (Scope s : ScopeInfo::all()) {
        const QString r = ScopeInfo::raw(s);
        raws.insert(r);
        // Must be fatal, since the next line dereferences the optional.
        ASSERT_TRUE(ScopeInfo::fromRaw(r).has_value()) << r.toStdString();
        EXPECT_EQ(*ScopeInfo::fromRaw(r), s);
    }
    // Two scopes sharing one text would collapse in the set and leave fewer than 12 entries.
    EXPECT_EQ(raws.size(), 12);
    EXPECT_EQ(ScopeInfo::raw(Scope::output), "output");
    // Near misses on purpose: wrong case, a plural, a trailing space. The text has to match
    // exactly, with no trimming and no case folding.
    for (const char* bad : {"", "Global", "KEY", "keys", "window ", "none"})
        EXPECT_FALSE(ScopeInfo::fromRaw(QString::fromUtf8(bad)).has_value()) << bad;
}

// ---------------------------------------------------------------- Kind

TEST(Kind, ReadersFollowTheCase) {
    const Kind src = Kind::source("lumaFillSourceList");
    EXPECT_EQ(src.which(), Kind::Case::source);
    EXPECT_EQ(src.list(), "lumaFillSourceList");
    // Readers that do not belong to the current case answer with an empty list or a null pointer,
    // so callers may ask without checking the case first.
    EXPECT_TRUE(src.options().isEmpty());
    EXPECT_EQ(src.get<Kind::Number>(), nullptr);

    const Kind idx = Kind::index({"Aus", "An"});
    EXPECT_EQ(idx.options(), QStringList({"Aus", "An"}));
    EXPECT_TRUE(idx.list().isEmpty());
    // index and names carry the same payload type but are different cases.
    EXPECT_NE(idx, Kind::names({"Aus", "An"}));
    EXPECT_NE(Kind::source("x"), Kind::sourceScoped("x"));

    EXPECT_TRUE(Kind::text(true).isSecure());
    EXPECT_FALSE(Kind::text().isSecure());
    EXPECT_FALSE(Kind::toggle().isSecure());
    // A default-constructed kind is a toggle, not some invalid state.
    EXPECT_EQ(Kind(), Kind::toggle());
}

// ---------------------------------------------------------------- groups

TEST(CatalogGroups, ShapeOfEveryGroupTable) {
    // One row per table with its titles in order. The groups are held by reference, so the row
    // looks at the catalog's own table.
    struct Row {
        const char* name;
        const QList<ParamGroup>& groups;
        QStringList titles;
        std::optional<Scope> scope;  // the one scope of all parameters, if any
    };
    const std::vector<Row> rows{
        {"luma", Catalog::luma(), {"Quellen", "Key", "Maske", "Größe & Position"}, Scope::key},
        {"chroma", Catalog::chroma(), {"Quelle", "Farbe", "Maske", "Größe & Position"}, Scope::key},
        {"pattern", Catalog::pattern(), {"Quelle", "Muster", "Maske", "Größe & Position"}, Scope::key},
        {"pip", Catalog::pip(), {"Quelle", "Größe & Position", "Rahmen", "Maske"}, Scope::key},
        {"dsk", Catalog::dsk(), {"Quellen", "Key", "Maske", "Größe & Position"}, Scope::dsk},
        {"transition", Catalog::transition(), {"Mix", "Dip", "Wipe", "Fade to Black"}, Scope::global},
        {"colorBack", Catalog::colorBack(), {"Farbe"}, Scope::color},
        {"multiSourceWindow", Catalog::multiSourceWindow(), {"Fenster", "Beschnitt", "Rahmen"}, Scope::window},
        {"multiSourceBackground", Catalog::multiSourceBackground(), {"Hintergrund"}, Scope::global},
    };
    for (const Row& r : rows) {
        // Adds the table name to every failure in this round; the messages further in name the
        // parameter at most.
        SCOPED_TRACE(r.name);
        QStringList titles;
        // Starts empty for each table, so this finds duplicates within one table only. Duplicates
        // across tables are caught by the test of allParams().
        QSet<QString> ids;
        for (const ParamGroup& g : r.groups) {
            titles << g.title;
            EXPECT_FALSE(g.params.isEmpty());
            for (const Param& p : g.params) {
                EXPECT_FALSE(ids.contains(p.id)) << "duplicate " << p.id.toStdString();
                ids.insert(p.id);
                EXPECT_FALSE(p.label.isEmpty());
                if (r.scope) {
                    EXPECT_EQ(p.scope, *r.scope) << p.id.toStdString();
                }
                if (auto n = p.kind.get<Kind::Number>()) {
                    // The range must not be empty and the step must move forwards. The ftbRate
                    // range of 0 to 8 in steps of 0.5, for example, passes both checks.
                    EXPECT_LT(n->min, n->max) << p.id.toStdString();
                    EXPECT_GT(n->step, 0) << p.id.toStdString();
                }
            }
        }
        // Compared as a whole after the loop, so a missing, extra or moved group fails as well as
        // a renamed one.
        EXPECT_EQ(titles, r.titles);
    }
}

// The layers page takes the first parameter of the first group as a key's fill.
TEST(CatalogGroups, KeyTablesStartWithTheirFillSource) {
    // Pointers, so that building the rows does not copy the tables.
    const std::vector<std::pair<const QList<ParamGroup>*, QString>> rows{
        {&Catalog::luma(), "lumaFillSource"},       {&Catalog::chroma(), "chromaFillSource"},
        {&Catalog::pattern(), "patternFillSource"}, {&Catalog::pip(), "pipFillSource"},
        {&Catalog::dsk(), "dskFillSource"},
    };
    for (const auto& [groups, fill] : rows) {
        const Param& p = groups->first().params.first();
        EXPECT_EQ(p.id, fill);
        EXPECT_EQ(p.label, "Fill");
        // The list id is derived from the parameter id: lumaFillSource reads its choices from
        // lumaFillSourceList.
        EXPECT_EQ(p.kind, Kind::source(fill + "List"));
    }
}

// Looks at the mask group through luma and at the size group through dsk. Ids must carry the
// prefix of their table, and the dsk group must also carry the dsk scope rather than the key scope
// of the other layers. The groups are picked by position, so reordering a table breaks the lookups
// here.
TEST(CatalogGroups, SharedBuildersUsePrefixAndScope) {
    const ParamGroup& lumaMask = Catalog::luma()[2];
    EXPECT_EQ(idsOf(lumaMask),
              QStringList({"lumaMaskEnable", "lumaMaskHStart", "lumaMaskHEnd", "lumaMaskVStart", "lumaMaskVEnd"}));
    // Position 0 is the enable toggle, so position 1 is lumaMaskHStart, the first of the four
    // edges.
    EXPECT_EQ(lumaMask.params[1].kind, Kind::number(0, 100, 1, "%"));
    const ParamGroup& dskSize = Catalog::dsk()[3];
    EXPECT_EQ(idsOf(dskSize), QStringList({"dskResize", "dskSize", "dskXPosition", "dskYPosition"}));
    for (const Param& p : dskSize.params) EXPECT_EQ(p.scope, Scope::dsk);
    // Position 1 is dskSize, which starts at 7 percent and not at 0; position 3 is dskYPosition,
    // which has no unit and moves in tenths.
    EXPECT_EQ(dskSize.params[1].kind, Kind::number(7, 100, 1, "%"));
    EXPECT_EQ(dskSize.params[3].kind, Kind::number(-9, 9, 0.1));

    // pip has its own size group without the Resize toggle, and the mask last.
    EXPECT_EQ(idsOf(Catalog::pip()[1]), QStringList({"pipSize", "pipXPosition", "pipYPosition"}));
    EXPECT_EQ(Catalog::pip()[3].params.first().id, "pipMaskEnable");
}

// The title "Maske" occurs in five tables, so a title alone cannot tell groups apart. The identity
// appends the id of the first parameter: "Maske" and "lumaMaskEnable" give "MaskelumaMaskEnable".
// Changing the first parameter of a group therefore changes its identity.
TEST(CatalogGroups, IdentityKeepsEqualTitlesApart) {
    EXPECT_EQ(Catalog::luma()[2].identity(), "MaskelumaMaskEnable");
    EXPECT_EQ(Catalog::dsk()[2].identity(), "MaskedskMaskEnable");
    // A group without parameters has no first id to append, so the bare title remains.
    EXPECT_EQ((ParamGroup{"Leer", {}}).identity(), "Leer");
    QSet<QString> identities;
    int groups = 0;
    for (const auto& table : Catalog::allGroups())
        for (const ParamGroup& g : table) {
            identities.insert(g.identity());
            ++groups;
        }
    // The set drops repeats while the counter does not, so the two differ as soon as two groups
    // share an identity.
    EXPECT_EQ(identities.size(), groups);
}

// Case is ignored but spaces are not: "CHROMA" finds the chroma table, while "Chroma " with a
// trailing space is unknown and ends at luma, as do the empty text and "Wipe".
TEST(CatalogGroups, KeyGroupsIgnoreCaseAndFallBackToLuma) {
    const std::vector<std::pair<const char*, const QList<ParamGroup>*>> rows{
        {"Chroma", &Catalog::chroma()},   {"CHROMA", &Catalog::chroma()}, {"chroma", &Catalog::chroma()},
        {"Pattern", &Catalog::pattern()}, {"PIP", &Catalog::pip()},       {"pip", &Catalog::pip()},
        {"Luma", &Catalog::luma()},       {"", &Catalog::luma()},         {"Chroma ", &Catalog::luma()},
        {"Wipe", &Catalog::luma()},
    };
    // Compares addresses, so the catalog's own table has to come back and not an equal copy.
    for (const auto& [text, table] : rows) EXPECT_EQ(&Catalog::keyGroups(text), table) << text;
    for (const QString& t : Catalog::keyTypes()) EXPECT_NE(Catalog::keyGroups(t).first().title, "") << t.toStdString();
    EXPECT_EQ(Catalog::keyTypes(), QStringList({"Luma", "Chroma", "Pattern", "PIP"}));
}

TEST(CatalogGroups, NotesOfTheTables) {
    // ftbRate starts at 0 (not 0.5) and steps by 0.5.
    const Param& ftb = Catalog::transition()[3].params[0];
    EXPECT_EQ(ftb.id, "ftbRate");
    EXPECT_EQ(ftb.kind, Kind::number(0, 8, 0.5, "s"));
    // The two quality lists run in opposite directions.
    EXPECT_EQ(Catalog::record()[1].kind.options().first(), "Hoch");
    EXPECT_EQ(Catalog::g("liveStreamOutputBitrate").kind.options().first(), "Niedrig");
    EXPECT_EQ(Catalog::g("liveStreamOutputBitrate").kind.options().last(), "Benutzerdefiniert");
    // The stream key is the one secure text.
    EXPECT_EQ(Catalog::stream().last().id, "liveStreamOutputKey");
    EXPECT_TRUE(Catalog::stream().last().kind.isSecure());
}

TEST(CatalogGroups, GeneralLookupAndFallback) {
    const Param style = Catalog::g("transitionStyle");
    EXPECT_EQ(style.label, "Übergang");
    EXPECT_EQ(style.kind, Kind::names({"Mix", "Dip", "Wipe"}));
    const Param other = Catalog::g("keyOnAir");
    EXPECT_EQ(other, (Param{"keyOnAir", "keyOnAir", Scope::global, Kind::toggle()}));
    // The order counts beyond this list: allParams() is expected to continue with outFormat right
    // after outSource and to end with transitionStyle.
    EXPECT_EQ(idsOf(Catalog::general()),
              QStringList({"outFormat", "multiViewLayout", "liveStreamOutputBitrate", "audioMixerSwitchType",
                           "autoSwitchingEnable", "previewTransition", "transitionStyle"}));
}

// ---------------------------------------------------------------- joined tables

TEST(CatalogJoined, AllParamsHoldsEveryParameterOnceInOrder) {
    const auto& all = Catalog::allParams();
    // The total over all tables. It changes with every parameter added or removed, together with
    // the scope counts in the next test if the parameter is indexed.
    EXPECT_EQ(all.size(), 135);
    QSet<QString> ids;
    for (const Param& p : all) {
        EXPECT_FALSE(ids.contains(p.id)) << "duplicate " << p.id.toStdString();
        ids.insert(p.id);
    }
    EXPECT_EQ(all.first().id, "lumaFillSource");
    EXPECT_EQ(all.last().id, "transitionStyle");

    // The two parameters that live only here, at their places in the order.
    const QStringList order = idsOf(all);
    // indexOf() gives -1 for a missing id, so the two asserts below stop the test before that
    // value is used as a position.
    const auto iso = order.indexOf("recordISOChannel");
    const auto out = order.indexOf("outSource");
    ASSERT_GE(iso, 0);
    ASSERT_GE(out, 0);
    EXPECT_EQ(order[iso - 1], "recordBitrate");
    EXPECT_EQ(order[iso + 1], "playbackMode");
    EXPECT_EQ(order[out - 1], "playbackCutLogic");
    EXPECT_EQ(order[out + 1], "outFormat");
    EXPECT_EQ(all[iso], (Param{"recordISOChannel", "ISO", Scope::iso, Kind::toggle()}));
    EXPECT_EQ(all[out], (Param{"outSource", "Bild", Scope::output, Kind::sourceScoped("outSourceRange")}));
    // Neither parameter belongs to a group table, so code that walks allGroups() does not meet
    // them; only the flat list carries them.
    for (const auto& table : Catalog::allGroups())
        for (const ParamGroup& g : table)
            for (const Param& p : g.params) EXPECT_TRUE(p.id != "recordISOChannel" && p.id != "outSource");
}

// The map joins the non-global parameters with the ids of extraIndexed(). Global parameters are
// left out, so a missing entry is how a reader learns that an id has no index.
TEST(CatalogJoined, ScopeOfCoversEveryIndexedParameter) {
    const auto& scopeOf = Catalog::scopeOf();
    EXPECT_EQ(scopeOf.size(), 121);
    for (const Param& p : Catalog::allParams()) {
        if (p.scope == Scope::global) {
            EXPECT_FALSE(scopeOf.contains(p.id)) << p.id.toStdString();
        } else {
            // Global serves as the fallback because this branch handles only other scopes; a
            // missing id then shows up as a mismatch instead of passing by chance.
            EXPECT_EQ(scopeOf.value(p.id, Scope::global), p.scope) << p.id.toStdString();
        }
    }
    for (const auto& [id, scope] : Catalog::extraIndexed())
        EXPECT_EQ(scopeOf.value(id, Scope::global), scope) << id.toStdString();

    // The counts add up to the 121 entries expected above, and all twelve scopes are listed. An id
    // that moves from one scope to another keeps the total but breaks two rows here.
    const std::vector<std::pair<Scope, int>> perScope{
        {Scope::key, 60},   {Scope::dsk, 18}, {Scope::window, 13}, {Scope::audio, 9},
        {Scope::stream, 5}, {Scope::mic, 4},  {Scope::player, 4},  {Scope::color, 3},
        {Scope::output, 3}, {Scope::iso, 1},  {Scope::media, 1},   {Scope::global, 0},
    };
    for (const auto& [scope, count] : perScope) {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise, so n ends as the number of ids in
        // this scope.
        for (Scope s : scopeOf) n += s == scope;
        EXPECT_EQ(n, count) << ScopeInfo::raw(scope).toStdString();
    }
    // The list that outSource reads its choices from, so it has to share the output scope of that
    // parameter.
    EXPECT_EQ(scopeOf.value("outSourceRange", Scope::global), Scope::output);
    EXPECT_EQ(scopeOf.value("mediaPlayer", Scope::global), Scope::media);
}

// Ids read with an index by the pages must be recognised as indexed on
// receive, else their values land under the bare id and never reach a view.
TEST(CatalogJoined, PushIndexedHoldsEveryIndexedIdOutsideTheCatalog) {
    const QStringList readOutTable{
        "macroInfos", "macroInfo",           "macroRunIndex", "macroRecordIndex", "still",
        "browser",    "audioMixerHeadphone", "playPause",     "playProgress",     "playFileName",
        "playList",   "playGroups",          "ptzInfo",       "ptzPreset"};
    const QStringList mended{
        "auxType",
        "ndiSource",  // network inputs, read per AUX id / slot
        "rtmpPullInputUrl",
        "rtmpPullInputKey",
        "srtListenerInputPort",  // network inputs, written per AUX id
        "srtCallerInputIpAddress",
        "srtCallerInputPort",
        "srtCallerInputStreamId",
        "inputExternalPortType",  // virtual cameras, per input
        "hdmiScalingSize",
        "hdmiScalingXPosition",
        "hdmiScalingYPosition",
        "hdmiScalingEdit",  // per crop
    };
    // The two collections must not overlap: these ids are found in pushIndexed() and are absent
    // from the scope map, yet isIndexed() has to accept them.
    for (const QString& id : readOutTable + mended) {
        EXPECT_TRUE(Catalog::pushIndexed().contains(id)) << id.toStdString();
        EXPECT_TRUE(Catalog::isIndexed(id)) << id.toStdString();
        EXPECT_FALSE(Catalog::scopeOf().contains(id)) << id.toStdString();
    }
    // With each id already found above, equal sizes (14 + 13 = 27) leave no room for an id that is
    // not listed here. A new entry has to be added to one of the two lists.
    EXPECT_EQ(Catalog::pushIndexed().size(), readOutTable.size() + mended.size());

    // Their list parameters and every other plain id stay unindexed.
    for (const char* plain : {"auxTypeRange", "inputExternalPortTypeRange", "ndiInputSearch", "pgmIndex",
                              "audioMixerOutSourceRange", "recordFree", "transitionStyle"})
        EXPECT_FALSE(Catalog::isIndexed(QString::fromUtf8(plain))) << plain;
    // This id is not in pushIndexed(), so it shows that isIndexed() covers more than that set.
    EXPECT_TRUE(Catalog::isIndexed("multiSourceWindowSize"));
}

// ---------------------------------------------------------------- read-out lists

TEST(CatalogReadOut, ListsInOrder) {
    const QStringList& first = Catalog::first();
    const QStringList& globals = Catalog::globals();
    EXPECT_EQ(first.size(), 14);
    EXPECT_EQ(globals.size(), 27);
    EXPECT_EQ(first.first(), "deviceName");
    // Pins a place in the middle of the list; an id inserted or dropped before keyCount shifts it.
    EXPECT_EQ(first.indexOf("keyCount"), 6);
    EXPECT_EQ(first.last(), "audioMixerOutSourceList");
    EXPECT_EQ(globals.mid(0, 4), QStringList({"pgmIndex", "pvwIndex", "transitionStatus", "ftbStatus"}));
    EXPECT_EQ(globals.last(), "liveStreamOutputProfile");
    // Turning a list into a set removes repeats, so a smaller set means that an id would be in the
    // list twice.
    EXPECT_EQ(QSet<QString>(first.begin(), first.end()).size(), first.size());
    EXPECT_EQ(QSet<QString>(globals.begin(), globals.end()).size(), globals.size());

    const auto& extra = Catalog::extraIndexed();
    ASSERT_EQ(extra.size(), 11);
    // The pairs are ordered, and both the id and its scope are compared.
    EXPECT_EQ(extra.first(), std::make_pair(QString("keyEnable"), Scope::key));
    EXPECT_EQ(extra.last(), std::make_pair(QString("audioMixerOutSource"), Scope::output));
}

// Ids asked without index must not be indexed on receive (their answers would
// be dropped), and every list parameter a source or device-name editor reads
// must be asked for by the read-out.
TEST(CatalogReadOut, ListsFitTheEditors) {
    for (const QString& id : Catalog::first() + Catalog::globals())
        EXPECT_FALSE(Catalog::scopeOf().contains(id)) << id.toStdString();

    // Collects the ids of the additional indexed entries, since a scoped source has to find its
    // list among them and not among the globals.
    QSet<QString> indexedLists;
    for (const auto& [id, scope] : Catalog::extraIndexed()) indexedLists.insert(id);
    for (const Param& p : Catalog::allParams()) {
        switch (p.kind.which()) {
            case Kind::Case::source:
            case Kind::Case::deviceNames:
                // Both kinds read a list that has no index, so it must be one of the globals;
                // otherwise the editor would have no choices to offer.
                EXPECT_TRUE(Catalog::globals().contains(p.kind.list()))
                    << p.id.toStdString() << " reads " << p.kind.list().toStdString();
                break;
            case Kind::Case::sourceScoped:
                EXPECT_TRUE(indexedLists.contains(p.kind.list())) << p.id.toStdString();
                // Parameter and list must share a scope, because one index serves both: outSource
                // and outSourceRange are both indexed by output.
                EXPECT_EQ(Catalog::scopeOf().value(p.kind.list()), p.scope) << p.id.toStdString();
                break;
            default:
                break;
        }
    }
}

// ---------------------------------------------------------------- secrets

TEST(CatalogSecrets, SecureTextsAndStreamKeysAreSecret) {
    // Equality checks both directions: a secure text has to be secret, and a parameter that is not
    // secure must not be reported as secret.
    for (const Param& p : Catalog::allParams())
        EXPECT_EQ(Catalog::isSecret(p.id), p.kind.isSecure()) << p.id.toStdString();
    EXPECT_TRUE(Catalog::isSecret("liveStreamOutputKey"));
    // One of the ids from the push-only lists, so it is named on its own and not left to the loop
    // over the parameters.
    EXPECT_TRUE(Catalog::isSecret("rtmpPullInputKey"));
    // The empty id and the upper-case spelling show that ids are matched exactly.
    for (const char* open : {"liveStreamOutputUrl", "srtCallerInputStreamId", "pgmIndex", "", "LIVESTREAMOUTPUTKEY"})
        EXPECT_FALSE(Catalog::isSecret(QString::fromUtf8(open))) << open;
}

// ---------------------------------------------------------------- source names

TEST_F(CatalogLang, DefaultNamesAtEveryRangeEdgeInGerman) {
    // The fallback name depends on the language, so it is fixed before comparing with the German
    // texts below.
    L10n::set(Lang::de);
    // The rows take the first and last id of a range and its neighbours outside. The number shown
    // is the distance from the base of the range: 1301 becomes "Mic 1" and 1399 "Mic 99", while
    // 1300 and 1400 fall back to "Quelle" with the full id. After the two players the count runs
    // on, so 4003 is "AUX 3" and not "AUX 1". USB and stream outputs carry no number. The last row
    // is the smallest 64-bit value, written as a subtraction because its magnitude does not fit a
    // signed literal.
    const std::vector<std::pair<qint64, const char*>> rows{
        {0, "Black"},
        {-1, "Quelle -1"},
        {1, "In 1"},
        {99, "In 99"},
        {100, "Quelle 100"},
        {999, "Quelle 999"},
        {1000, "Bars"},
        {1001, "Quelle 1001"},
        {1300, "Quelle 1300"},
        {1301, "Mic 1"},
        {1399, "Mic 99"},
        {1400, "Quelle 1400"},
        {2000, "Quelle 2000"},
        {2001, "Color 1"},
        {2002, "Color 2"},
        {2003, "Quelle 2003"},
        {2300, "Quelle 2300"},
        {2301, "Kopfhörer"},
        {2302, "Quelle 2302"},
        {3010, "GFX 1"},
        {3011, "GFX 1 Key"},
        {3015, "Quelle 3015"},
        {3020, "GFX 2"},
        {3021, "GFX 2 Key"},
        {3022, "Quelle 3022"},
        {4000, "Quelle 4000"},
        {4001, "Player 1"},
        {4002, "Player 2"},
        {4003, "AUX 3"},
        {4004, "AUX 4"},
        {4099, "AUX 99"},
        {4100, "Quelle 4100"},
        {5000, "Quelle 5000"},
        {5001, "MultiSource"},
        {5002, "Quelle 5002"},
        {9001, "Multiview"},
        {10010, "PGM"},
        {10011, "PVW"},
        {10012, "Quelle 10012"},
        {20000, "Quelle 20000"},
        {20001, "SDI Out 1"},
        {20099, "SDI Out 99"},
        {20100, "Quelle 20100"},
        {21000, "Quelle 21000"},
        {21001, "HDMI Out 1"},
        {21099, "HDMI Out 99"},
        {21100, "Quelle 21100"},
        {22000, "Quelle 22000"},
        {22001, "USB Out"},
        {22005, "USB Out"},
        {22099, "USB Out"},
        {22100, "Quelle 22100"},
        {25000, "Quelle 25000"},
        {25001, "Stream"},
        {25002, "Stream"},
        {25099, "Stream"},
        {25100, "Quelle 25100"},
        {Q_INT64_C(9999999999), "Quelle 9999999999"},
        {Q_INT64_C(-9223372036854775807) - 1, "Quelle -9223372036854775808"},
    };
    for (const auto& [id, name] : rows) EXPECT_EQ(Catalog::defaultNameRaw(id), QString::fromUtf8(name)) << id;
}

TEST_F(CatalogLang, FallbackNameIsTranslatedRangeNamesAreNot) {
    for (Lang lang : LangInfo::all()) {
        // In German the fallback text equals the source text, so the check for a difference
        // further down would fail.
        if (lang == Lang::de) continue;
        L10n::set(lang);
        SCOPED_TRACE(LangInfo::code(lang).toStdString());
        // The text is looked up with its placeholder and the number filled in afterwards, so one
        // translation serves all ids. 7777 lies in none of the named ranges.
        const QString expected = L10n::tr(lang, "Quelle {0}").replace("{0}", "7777");
        EXPECT_EQ(Catalog::defaultNameRaw(7777), expected);
        // Fails for a language that has no translation of the fallback, since the German text
        // would come back unchanged.
        EXPECT_NE(Catalog::defaultNameRaw(7777), "Quelle 7777");
        EXPECT_TRUE(Catalog::defaultNameRaw(7777).contains("7777"));
        // The ranged names stay raw; display passes them through tr.
        EXPECT_EQ(Catalog::defaultNameRaw(5), "In 5");
        EXPECT_EQ(Catalog::defaultNameRaw(2301), "Kopfhörer");
    }
}

TEST_F(CatalogLang, DisplayNamePrefersTheOperatorsName) {
    L10n::set(Lang::de);
    // name() reports only what the table holds and stays empty otherwise; displayName() is the one
    // that falls back to the default.
    EXPECT_FALSE(NameBook::name(1).has_value());
    EXPECT_EQ(NameBook::displayName(1), "In 1");
    EXPECT_EQ(NameBook::displayName(2301), "Kopfhörer");

    // 7777 has no default beyond the numbered fallback, which shows that an entry wins for such
    // ids as well.
    NameBook::replace({{1, "Kamera links"}, {1000, "Farbe"}, {7777, "Zuspieler"}});
    EXPECT_EQ(NameBook::name(1), QString("Kamera links"));
    EXPECT_EQ(NameBook::displayName(1), "Kamera links");
    EXPECT_EQ(NameBook::displayName(7777), "Zuspieler");
    EXPECT_EQ(NameBook::displayName(2), "In 2");

    // The operator's name is shown as typed, never translated.
    L10n::set(Lang::en);
    // "Farbe" is also a group title in the catalog, which makes it a good probe: a name passed
    // through the translation by mistake could come back changed.
    EXPECT_EQ(NameBook::displayName(1000), "Farbe");

    // Once the table is replaced without the id, the default comes back.
    NameBook::replace({{2, "Pult"}});
    EXPECT_FALSE(NameBook::name(1).has_value());
    // The language is still English here, so the expected default goes through the translation
    // too.
    EXPECT_EQ(NameBook::displayName(1), L10n::tr("In 1"));
    EXPECT_EQ(NameBook::displayName(2), "Pult");
}

TEST_F(CatalogLang, DisplayNameTranslatesTheDefault) {
    // Mixes fixed names, numbered names and the plain fallback, so that each way of forming a
    // default is displayed in each language.
    const std::vector<qint64> ids{0, 1000, 2301, 3010, 5001, 9001, 10010, 10011, 22001, 25001, 4003, 7777};
    for (Lang lang : LangInfo::all()) {
        L10n::set(lang);
        for (qint64 id : ids)
            EXPECT_EQ(NameBook::displayName(id), L10n::tr(lang, Catalog::defaultNameRaw(id)))
                << LangInfo::code(lang).toStdString() << " " << id;
    }
    // The loop compares two results that both use the translation, so it would also pass if
    // nothing were translated at all. The fixed texts for German and English rule that out.
    L10n::set(Lang::de);
    EXPECT_EQ(NameBook::displayName(2301), "Kopfhörer");
    L10n::set(Lang::en);
    EXPECT_NE(NameBook::displayName(2301), "Kopfhörer");  // "Kopfhörer" has a translation
    EXPECT_NE(NameBook::displayName(7777), "Quelle 7777");
}

TEST_F(CatalogLang, NamesSnapshotIsUnaffectedByLaterReplace) {
    NameBook::replace({{1, "A"}, {2, "B"}});
    // Held by value, so the replace that follows must leave both its size and its texts as they
    // were.
    const NameBook::Table snap = NameBook::names();
    NameBook::replace({{3, "C"}});
    EXPECT_EQ(snap.size(), 2);
    EXPECT_EQ(snap.value(1), "A");
    EXPECT_EQ(NameBook::names(), (NameBook::Table{{3, "C"}}));
}

// A writer swaps whole tables while readers look up names and snapshots: a
// reader sees one whole table or the other, never a mix or a torn string.
TEST_F(CatalogLang, ConcurrentReadersAndWriter) {
    // The tables differ in the names for 1 and 2, and only b has an id 3. The presence of 3
    // therefore tells a reader which table it holds, and the other two names must fit that table.
    const NameBook::Table a{{1, "Alpha"}, {2, "Zwei-A"}};
    const NameBook::Table b{{1, "Beta"}, {2, "Zwei-B"}, {3, "Drei"}};
    NameBook::replace(a);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            // Relaxed order is enough because the flag only ends the loop; no other data is handed
            // over through it.
            while (!stop.load(std::memory_order_relaxed)) {
                const QString n1 = NameBook::displayName(1);
                if (n1 != "Alpha" && n1 != "Beta") ++bad;
                // The values are compared within one snapshot only. n1 and n3 come from separate
                // calls, between which the writer may have swapped the table, so they are checked
                // on their own.
                const NameBook::Table snap = NameBook::names();
                const bool isB = snap.contains(3);
                if (snap.value(1) != (isB ? "Beta" : "Alpha") || snap.value(2) != (isB ? "Zwei-B" : "Zwei-A")) ++bad;
                const auto n3 = NameBook::name(3);
                // A missing name is a valid answer, since table a has no id 3; only a different
                // text counts as bad.
                if (n3 && *n3 != "Drei") ++bad;
                (void)NameBook::displayName(4);  // default name path, concurrently
                // Counts complete rounds; the wait after the writer loop relies on it.
                ++reads;
            }
        });
    }
    // Even rounds install b and odd ones a. The table starts as a, so every replace, including the
    // first, really changes the content.
    for (int i = 0; i < 3000; ++i) NameBook::replace(i % 2 ? a : b);
    // Let the readers run a little even on a loaded machine.
    while (reads.load() < 2000) std::this_thread::yield();
    stop = true;
    // The readers use the counters of this test by reference, so they have to end before bad is
    // judged and the locals disappear.
    for (auto& th : readers) th.join();
    EXPECT_EQ(bad.load(), 0);
}
