// The simulated switcher's rules on their own: commands in, replies and pushes
// out, no sockets. The socket tests (SimulatorTest) cover the same rules
// through the wire; these look at what is awkward to see from there.
#include <gtest/gtest.h>

#include <ostream>

#include "connection/Catalog.h"
#include "simulator/SimulatorRules.h"
#include "support/CmdPrint.h"
#include "support/Verbs.h"

namespace {

constexpr double kNow = 700000000.0;

// Reads that together show the whole state a client can see.
QList<Cmd> probes() {
    QList<Cmd> out;
    for (const char* id : {"pgmIndex", "pvwIndex", "ftbStatus", "recordStatus", "recordDuration", "transitionStyle",
                           "deviceName", "inputList", "macroInfos", "newGlobal", "multiViewLayout", "recordFree"})
        out << Cmd(id, kGet);
    for (int n = 0; n < 4; ++n)
        for (const char* id :
             {"pipSize", "keyType", "playFileName", "playStatus", "liveStreamOutputStatus", "ndiSource", "newIndexed"})
            out << Cmd(id, kGet, {JV(n)});
    return out;
}

// Everything the probes answer, in order.
QList<Cmd> snapshot(SimulatorRules& rules, double now = kNow) {
    QList<Cmd> out;
    for (const Cmd& p : probes()) out += rules.answer(p, now).mine;
    return out;
}

SimulatorRules demo() {
    SimulatorRules r;
    r.reset();
    return r;
}

}  // namespace

TEST(SimulatorRules, RepliesGoToTheAskerPushesToEveryoneOtherTypesNowhere) {
    SimulatorRules rules = demo();
    const auto read = rules.answer(Cmd("pgmIndex", kGet), kNow);
    EXPECT_EQ(read.mine, QList<Cmd>{Cmd("pgmIndex", kGet, {JV(1)})});
    EXPECT_TRUE(read.everyone.isEmpty());

    const auto write = rules.answer(Cmd("pipSize", kSet, {JV(3), JV(60)}), kNow);
    EXPECT_TRUE(write.mine.isEmpty());
    EXPECT_EQ(write.everyone, QList<Cmd>{Cmd("pipSize", kPus, {JV(3), JV(60)})});

    const QList<Cmd> before = snapshot(rules);
    for (const QString& type : {QStringLiteral("pus"), QStringLiteral("GET"), QStringLiteral("Set"), QString()}) {
        SCOPED_TRACE(type.toStdString());
        const auto a = rules.answer(Cmd("pgmIndex", type, {JV(7)}), kNow);
        EXPECT_TRUE(a.mine.isEmpty());
        EXPECT_TRUE(a.everyone.isEmpty());
    }
    EXPECT_EQ(snapshot(rules), before);
}

// Before the first reset only the two macros exist; every read answers 0.
TEST(SimulatorRules, BeforeTheFirstResetOnlyTheMacrosExist) {
    SimulatorRules rules;
    EXPECT_EQ(rules.answer(Cmd("pgmIndex", kGet), kNow).mine, QList<Cmd>{Cmd("pgmIndex", kGet, {JV(0)})});
    EXPECT_EQ(rules.answer(Cmd("keyType", kGet, {JV(2)}), kNow).mine, QList<Cmd>{Cmd("keyType", kGet, {JV(2), JV(0)})});
    EXPECT_EQ(rules.answer(Cmd("macroInfos", kGet), kNow).mine.size(), 2);
    // A cut swaps two missing buses: both pushed empty, and both now exist.
    EXPECT_EQ(rules.answer(Cmd("cutTransition", kSet), kNow).everyone,
              (QList<Cmd>{Cmd("pgmIndex", kPus), Cmd("pvwIndex", kPus)}));
    EXPECT_EQ(rules.answer(Cmd("pgmIndex", kGet), kNow).mine, QList<Cmd>{Cmd("pgmIndex", kGet)});
}

// A set whose condition is not met answers nothing and changes nothing.
TEST(SimulatorRules, SetsMissingTheirConditionChangeNothing) {
    SimulatorRules rules = demo();
    const QList<Cmd> before = snapshot(rules);
    const QList<Cmd> sets = {
        Cmd("live", kSet),
        Cmd("macroRecordStart", kSet, {JV(7)}),
        Cmd("macroRecordStart", kSet, {JV("x"), JV("kein Index")}),
        Cmd("macroRecordStart", kSet, {JV(), JV("null")}),
        Cmd("removeMacro", kSet),
        Cmd("removeMacro", kSet, {JV("zwei")}),
        Cmd("removeMacro", kSet, {JV(99)}),
        Cmd("playOpen", kSet, {JV(1)}),
        Cmd("playPause", kSet, {JV(0)}),
        Cmd("unknownThing", kSet),
    };
    for (const Cmd& c : sets) {
        SCOPED_TRACE(c.text().toStdString());
        const auto a = rules.answer(c, kNow);
        EXPECT_TRUE(a.mine.isEmpty());
        EXPECT_TRUE(a.everyone.isEmpty());
    }
    EXPECT_EQ(snapshot(rules), before);
}

// Whatever clients wrote, a reset gives exactly the state of a fresh start,
// and the recording clock stops.
TEST(SimulatorRules, ResetRestoresTheDemoStateAndStopsTheRecording) {
    SimulatorRules fresh = demo();
    SimulatorRules used = demo();
    const QList<Cmd> writes = {
        Cmd("cutTransition", kSet),
        Cmd("ftb", kSet),
        Cmd("recordStart", kSet),
        Cmd("transitionStyle", kSet, {JV("Wipe")}),
        Cmd("newGlobal", kSet, {JV(7)}),
        Cmd("multiViewLayout", kSet),
        Cmd("pipSize", kSet, {JV(2), JV(45)}),
        Cmd("newIndexed", kSet, {JV(1), JV("a"), JV("b")}),
        Cmd("playOpen", kSet, {JV(0), JV("intro.mp4")}),
        Cmd("playPause", kSet, {JV(1), JV(true)}),
        Cmd("liveStreamOutputEnable", kSet, {JV(0), JV(1)}),
        Cmd("live", kSet, {JV(1)}),
        Cmd("ndiInputSearch", kSet),
        Cmd("macroRecordStart", kSet, {JV(5), JV("Neu")}),
        Cmd("removeMacro", kSet, {JV(0)}),
    };
    for (const Cmd& w : writes) used.answer(w, kNow);
    ASSERT_NE(snapshot(used, kNow + 30), snapshot(fresh, kNow + 30));
    EXPECT_EQ(used.answer(Cmd("recordDuration", kGet), kNow + 30).mine,
              QList<Cmd>{Cmd("recordDuration", kGet, {JV(30)})});

    used.reset();
    EXPECT_EQ(snapshot(used, kNow + 30), snapshot(fresh, kNow + 30));
}

// Every push names the state key it reports, so that a newer push can stand
// in for an unsent older one of the same key and never for another key's.
TEST(SimulatorRules, EveryPushNamesTheKeyItReports) {
    SimulatorRules rules = demo();
    // A global set with one value first: the streams' status stays per stream.
    rules.answer(Cmd("liveStreamOutputStatus", kSet, {JV(1)}), kNow);
    struct Case {
        Cmd set;
        QStringList keys;
    };
    const QList<Case> cases{
        {Cmd("pipSize", kSet, {JV(3), JV(60)}), {"pipSize#3"}},
        {Cmd("pgmIndex", kSet, {JV(4)}), {"pgmIndex"}},
        {Cmd("newGlobal", kSet, {JV("a")}), {"newGlobal"}},
        {Cmd("cutTransition", kSet), {"pgmIndex", "pvwIndex"}},
        {Cmd("ftb", kSet), {"ftbStatus"}},
        {Cmd("recordStart", kSet), {"recordStatus"}},
        {Cmd("live", kSet, {JV(1)}),
         {"liveStreamOutputStatus#0", "liveStreamOutputStatus#1", "liveStreamOutputStatus#2"}},
        {Cmd("playPause", kSet, {JV(2), JV(1)}), {"playStatus#2"}},
        {Cmd("ndiInputSearch", kSet), {"ndiSource#0", "ndiSource#1"}},
        {Cmd("pgmIndex", kGet), {}},
    };
    for (const auto& c : cases) {
        const auto a = rules.answer(c.set, kNow);
        EXPECT_EQ(a.keys, c.keys) << c.set.text().toStdString();
        EXPECT_EQ(a.keys.size(), a.everyone.size()) << c.set.text().toStdString();
    }
}
namespace {

// A newcomer's first screen is the simulator: a text or a choice row never
// starts with the bare 0 that an unknown id answers with. Streams and players
// are read at every index the pages show.
TEST(SimulatorRules, TextsAndChoicesStartAsTextsOfTheirKind) {
    SimulatorRules rules = demo();
    for (const Param& p : Catalog::allParams()) {
        const Kind::Case k = p.kind.which();
        if (k != Kind::Case::text && k != Kind::Case::names && k != Kind::Case::deviceNames) continue;
        QList<int> indices;
        if (p.scope == Scope::stream)
            indices = {0, 1, 2};
        else if (p.scope == Scope::player)
            indices = {0, 1};
        else if (p.scope == Scope::global)
            indices = {-1};
        else
            continue;  // keys, windows and the like carry no text rows
        for (int i : indices) {
            const QList<Cmd> reply = rules.answer(i < 0 ? Cmd(p.id, kGet) : Cmd(p.id, kGet, {JV(i)}), kNow).mine;
            ASSERT_EQ(reply.size(), 1) << p.id.toStdString();
            const QList<JV>& v = reply.first().value;
            ASSERT_EQ(v.size(), i < 0 ? 1 : 2) << p.id.toStdString() << " " << i;
            const JV& value = v.last();
            EXPECT_TRUE(value.isStr()) << p.id.toStdString() << " " << i << " " << value.description().toStdString();
            if (k == Kind::Case::names && !value.str().isEmpty()) {
                EXPECT_TRUE(p.kind.options().contains(value.str())) << p.id.toStdString();
            }
        }
    }
}

// Nor does a number row start outside its range (a key's size of 0 % where
// 7 % is the least). Keys, downstream keys, MultiSource windows, streams and players are read at
// every index the simulator has.
TEST(SimulatorRules, NumbersStartWithinTheirRange) {
    SimulatorRules rules = demo();
    for (const Param& p : Catalog::allParams()) {
        const Kind::Number* range = p.kind.get<Kind::Number>();
        if (!range) continue;
        QList<int> indices;
        if (p.scope == Scope::key)
            indices = {0, 1, 2, 3};
        else if (p.scope == Scope::dsk)
            indices = {0, 1};
        else if (p.scope == Scope::window)
            indices = {0, 1, 2, 3};
        else if (p.scope == Scope::stream)
            indices = {0, 1, 2};
        else if (p.scope == Scope::player)
            indices = {0, 1};
        else if (p.scope == Scope::global)
            indices = {-1};
        else
            continue;
        for (int i : indices) {
            const QList<Cmd> reply = rules.answer(i < 0 ? Cmd(p.id, kGet) : Cmd(p.id, kGet, {JV(i)}), kNow).mine;
            ASSERT_EQ(reply.size(), 1) << p.id.toStdString();
            const QList<JV>& v = reply.first().value;
            ASSERT_FALSE(v.isEmpty()) << p.id.toStdString();
            const std::optional<double> value = v.last().asDouble();
            ASSERT_TRUE(value.has_value()) << p.id.toStdString() << " " << i;
            EXPECT_GE(*value, range->min) << p.id.toStdString() << " " << i;
            EXPECT_LE(*value, range->max) << p.id.toStdString() << " " << i;
        }
    }
}

}  // namespace

// A write whose value passes the size bound, or whose large values together
// would pass the sum all values may hold, is dropped unanswered and the key
// keeps its value; a value that shrinks gives its room back.
TEST(SimulatorRules, ValuesAreBoundedInSizeAndInTheirSum) {
    SimulatorRules rules(StateBound::defaultMaxExtras, ValueBudget(1000, 2000, QStringLiteral("simulator")));
    rules.reset();
    auto text = [&](int index) {
        const QList<Cmd> mine = rules.answer(Cmd("liveStreamOutputServiceName", kGet, {JV(index)}), kNow).mine;
        return mine.isEmpty() ? QString() : mine.first().value.value(1).asString();
    };
    auto set = [&](int index, qsizetype chars) {
        return rules.answer(Cmd("liveStreamOutputServiceName", kSet, {JV(index), JV(QString(chars, u'n'))}), kNow).everyone.size();
    };
    const QString before = text(0);
    EXPECT_EQ(set(0, 1000), 0) << "past the size bound (with its index: 1001 characters)";
    EXPECT_EQ(text(0), before);
    EXPECT_EQ(rules.values().dropped(), 1);

    EXPECT_EQ(set(0, 990), 1);  // 734 beyond the allowance
    EXPECT_EQ(set(1, 990), 1);  // 1468
    EXPECT_EQ(set(2, 990), 0) << "the sum would pass 2000";
    EXPECT_EQ(rules.values().dropped(), 2);
    EXPECT_EQ(set(0, 10), 1);  // gives its room back
    EXPECT_EQ(set(2, 990), 1);
    EXPECT_EQ(text(2).size(), 990);
}
