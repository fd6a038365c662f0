// What the Mixer keeps of a switcher that sends keys nobody asked for: the
// catalog's own keys at every index a real switcher uses always, other keys
// up to a cap, and nothing further; a dropped key costs no publish and is
// logged once per id. Then a stand-in switcher pushing distinct keys at full
// speed over a real link: the link stays up and the state holds.

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>

#include "base/Settings.h"
#include "connection/Catalog.h"
#include "connection/DebugLog.h"
#include "connection/Link.h"
#include "connection/LinkPort.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/ParamIds.h"
#include "connection/StateBound.h"
#include "support/FakeSwitcher.h"
#include "support/MixerProbe.h"
#include "support/RecordingLinkMixer.h"
#include "support/RecordingMixer.h"
#include "support/TestSupport.h"

using testsupport::waitUntil;

namespace {

const QString kFloodPus = QStringLiteral("pus");

Cmd floodPushOf(const QString& id, std::optional<qint64> index, const JV& value) {
    QList<JV> v;
    if (index) v.append(JV(double(*index)));
    v.append(value);
    return Cmd(id, kFloodPus, v);
}

// Ids the mixer never stores, whatever their key.
bool floodNotStored(const QString& id) {
    return id.contains(QLatin1String("meter"), Qt::CaseInsensitive) || id == QLatin1String("error") ||
           id == QLatin1String("parse_error") || id == QLatin1String("message");
}

// Every index a real switcher uses for an id of the catalog: none for an
// unindexed one.
QList<std::optional<qint64>> floodRealIndices(const QString& id) {
    QList<qint64> sources;
    for (qint64 n = 0; n <= 25099; ++n)
        if (StateBound::sourceId(n)) sources.append(n);
    auto range = [](qint64 to) {
        QList<std::optional<qint64>> out;
        for (qint64 n = 0; n <= to; ++n) out.append(n);
        return out;
    };
    const auto scope = Catalog::scopeOf().constFind(id);
    if (scope == Catalog::scopeOf().cend()) {
        if (!Catalog::pushIndexed().contains(id)) return {std::nullopt};
        QList<std::optional<qint64>> out = range(99);
        for (qint64 n : sources)
            if (n > 99) out.append(n);
        return out;
    }
    switch (*scope) {
        case Scope::key:
        case Scope::window:
            return range(7);
        case Scope::dsk:
        case Scope::player:
            return range(3);
        case Scope::color:
        case Scope::media:
            return range(1);
        case Scope::stream:
            return range(2);
        default: {
            QList<std::optional<qint64>> out;
            for (qint64 n : sources) out.append(n);
            return out;
        }
    }
}

class MixerBound : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().clear();
        ASSERT_TRUE(logDir.isValid());
        DebugLog::shared().resetForTesting(logDir.path());
    }
    void TearDown() override {
        mixer.reset();
        Settings::shared().clear();
    }
    MixerFace& make(int cap) {
        MixerDeps deps;
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        deps.maxExtraKeys = cap;
        mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps), true);
        return *mixer;
    }
    // The debug log's lines about dropped ids.
    QStringList dropLines() {
        DebugLog::shared().flush();
        QStringList out;
        for (const QString& path : {DebugLog::shared().old(), DebugLog::shared().file()}) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
                if (line.contains(QLatin1String("[mixer] Fremde Kennung verworfen")) ||
                    line.contains(QLatin1String("[mixer] Weitere fremde Kennungen")))
                    out.append(line.mid(line.indexOf(QLatin1String("[mixer]"))));
        }
        return out;
    }

    QTemporaryDir logDir;
    std::unique_ptr<MixerFace> mixer;
    testsupport::RecordingLink* link = nullptr;
};

}  // namespace

// Every id of the catalog at every index a real switcher uses is stored, and
// none of them takes a place of the extras; other keys take the few places
// there are, the rest is dropped without a publish, and each dropped id is
// logged once (the first ones only). A new connection frees the places.
TEST_F(MixerBound, OwnKeysAlwaysStayExtrasAreCappedAndDropsCostNoPublish) {
    MixerFace& m = make(3);
    QList<Cmd> own;
    for (const QString* id : Id::all) {
        if (floodNotStored(*id)) continue;
        for (const auto& index : floodRealIndices(*id)) own.append(floodPushOf(*id, index, JV(1)));
    }
    for (const char* id : {"auxTypeRange", "inputExternalPortTypeRange", "recordAlarm"}) {
        const QString name = QString::fromLatin1(id);
        if (std::none_of(std::begin(Id::all), std::end(Id::all), [&](const QString* a) { return *a == name; }))
            own.append(floodPushOf(name, std::nullopt, JV(1)));
    }
    link->deliver(own);
    EXPECT_EQ(m.state().size(), own.size());
    EXPECT_EQ(MixerProbe::extraKeys(m).held(), 0);
    EXPECT_EQ(MixerProbe::extraKeys(m).dropped(), 0);

    // Beyond a scope, beyond the indices of a pushed id, and ids nobody knows.
    const QList<Cmd> foreign{floodPushOf(Id::keyEnable, 8, JV(1)), floodPushOf(Id::audioMixerFader, 777777, JV(1)),
                             floodPushOf(Id::ptzInfo, -1, JV(1)), floodPushOf("noSuchId", std::nullopt, JV(1)),
                             floodPushOf("noSuchId2", std::nullopt, JV(1))};
    const MixerFace::State before = m.state();
    QSignalSpy published(&m, &MixerFace::stateChanged);
    link->deliver(foreign);
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(m.state().size(), before.size() + 3);
    for (const char* k : {"keyEnable#8", "audioMixerFader#777777", "ptzInfo#-1"})
        EXPECT_TRUE(m.state().contains(k)) << k;
    EXPECT_FALSE(m.state().contains("noSuchId"));
    EXPECT_EQ(MixerProbe::extraKeys(m).held(), 3);
    EXPECT_EQ(MixerProbe::extraKeys(m).dropped(), 2);

    // A flood of new keys: nothing stored, nothing published, each counted.
    QList<Cmd> flood;
    for (int n = 0; n < 1000; ++n) flood.append(floodPushOf(QStringLiteral("flood%1").arg(n), std::nullopt, JV(n)));
    for (int n = 0; n < 100; ++n) flood.append(floodPushOf(Id::pipSize, 1000 + n, JV(n)));
    link->deliver(flood);
    link->deliver({floodPushOf(Id::pipSize, 5000, JV(1))});
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(MixerProbe::extraKeys(m).dropped(), 2 + 1100 + 1);
    // Values of keys held change as ever, extras included.
    link->deliver({floodPushOf(Id::keyEnable, 8, JV(0)), floodPushOf(Id::pgmIndex, std::nullopt, JV(7))});
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(m.val(Id::keyEnable, 8), QList<JV>{JV(0)});
    EXPECT_EQ(m.state().size(), before.size() + 3);

    // One line per id, "pipSize" once for its 101 drops, at most the first
    // `loggedIds` ids and a line that says the rest only counts.
    const QStringList lines = dropLines();
    ASSERT_EQ(lines.size(), StateBound::loggedIds + 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], "[mixer] Fremde Kennung verworfen (3 fremde Schlüssel gehalten): noSuchId");
    EXPECT_EQ(lines[1], "[mixer] Fremde Kennung verworfen (3 fremde Schlüssel gehalten): noSuchId2");
    EXPECT_EQ(lines[2], "[mixer] Fremde Kennung verworfen (3 fremde Schlüssel gehalten): flood0");
    EXPECT_EQ(lines.last(), "[mixer] Weitere fremde Kennungen werden nur noch gezählt.");

    // A new connection empties the state and frees the places.
    m.connect("10.0.0.9");
    link->report(LinkState::connected(QStringLiteral("sw")));
    link->deliver({floodPushOf("noSuchId", std::nullopt, JV(1))});
    EXPECT_EQ(m.val("noSuchId"), QList<JV>{JV(1)});
    EXPECT_EQ(MixerProbe::extraKeys(m).held(), 1);
}

namespace {

// A switcher that answers every read: counts and values 2, indexed reads 7.
QByteArray floodAnswerEveryRead(const Cmd& c) {
    if (c.type != QLatin1String("get")) return {};
    QList<JV> v = c.value;
    v.append(JV(c.value.isEmpty() ? 2 : 7));
    return FakeSwitcher::frame(Cmd(c.id, kFloodPus, v));
}

}  // namespace

// A stand-in switcher pushes distinct keys as fast as the link takes them:
// ids nobody knows and a known id at indices no switcher uses. The link stays
// up on its first connection, the state is what it was plus the capped
// extras, and a value pushed after the flood still arrives.
TEST_F(MixerBound, DistinctKeysAtFullSpeedKeepTheStateAndTheLink) {
    FakeSwitcher fake;
    fake.setReply(floodAnswerEveryRead);
    MixerDeps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    deps.timing.pollMs = 3600000;
    deps.maxExtraKeys = 50;
    mixer = makeMixer(std::move(deps));
    MixerFace& m = *mixer;
    m.connect(fake.address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    const MixerFace::State before = m.state();
    ASSERT_GT(before.size(), 100);
    ASSERT_EQ(MixerProbe::extraKeys(m).held(), 0);

    fake.flood([](qint64 n) {
        QByteArray bytes;
        for (qint64 i = n * 64; i < (n + 1) * 64; ++i) {
            Wire::packInto(Cmd(QStringLiteral("flood") + QString::number(i), kFloodPus, {JV(double(i))}), bytes);
            Wire::packInto(Cmd(Id::pipSize, kFloodPus, {JV(double(1000 + i)), JV(1)}), bytes);
        }
        return bytes;
    });
    // Well into the flood: many times the cap dropped.
    const bool flooded = waitUntil([&] { return MixerProbe::extraKeys(m).dropped() > 20000; }, 30000);
    // The operator's cut still reaches the switcher while it floods.
    const auto programReads = [&] {
        const QList<Cmd> got = fake.cmds();
        return std::count_if(got.cbegin(), got.cend(),
                             [](const Cmd& c) { return c.id == Id::pgmIndex && c.type == Verb::get; });
    };
    const auto readsBefore = programReads();
    m.cut();
    const bool cutSent = waitUntil(
        [&] {
            const QList<Cmd> got = fake.cmds();
            return std::any_of(got.cbegin(), got.cend(), [](const Cmd& c) { return c.id == Command::cutTransition; });
        },
        15000);
    // The cut's two follow-up reads of the program are answered (with 2) before
    // the value below is pushed: a later answer would overwrite it.
    const bool refreshed = waitUntil([&] { return programReads() >= readsBefore + 2; }, 15000);
    fake.stopFlood();
    fake.sendCmds({Cmd(Id::pgmIndex, kFloodPus, {JV(9)})});
    ASSERT_TRUE(flooded) << MixerProbe::extraKeys(m).dropped();
    EXPECT_TRUE(cutSent);
    EXPECT_TRUE(refreshed);
    ASSERT_TRUE(waitUntil([&] { return m.val(Id::pgmIndex) == QList<JV>{JV(9)}; }, 30000));

    EXPECT_EQ(m.link().kind(), LinkState::Kind::connected);
    EXPECT_EQ(fake.acceptedCount(), 1);
    EXPECT_EQ(MixerProbe::extraKeys(m).held(), 50);
    EXPECT_EQ(m.state().size(), before.size() + 50);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == Id::pgmIndex) continue;
        EXPECT_EQ(m.state().value(it.key()), it.value()) << it.key().toStdString();
    }
}

// A stand-in switcher sends values without end, with bounds shortened: a
// value past the size bound is dropped (the key keeps what it had, the id is
// logged once); values within it are kept until the characters they hold
// beyond a small allowance each reach the cap, and a value that shrinks
// makes room again; a source list that names new sources on every push gets
// only the first of them read. The link stays up and the operator's cut
// reaches the switcher.
TEST_F(MixerBound, ValuesWithoutEndAndEverNewSourcesStayBounded) {
    FakeSwitcher fake;
    fake.setReply(floodAnswerEveryRead);
    MixerDeps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    deps.timing.pollMs = 3600000;
    deps.maxValueChars = 2000;
    deps.maxExcessChars = 20500;
    deps.maxNewIndices = 16;
    mixer = makeMixer(std::move(deps));
    MixerFace& m = *mixer;
    m.connect(fake.address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    int mark = 100;
    // Pushes `cmds`, then a mark behind them: once it is in, they are too.
    auto push = [&](const QList<Cmd>& cmds) {
        ++mark;
        fake.sendCmds(cmds + QList<Cmd>{Cmd(Id::pgmIndex, kFloodPus, {JV(mark)})});
        return waitUntil([&] { return m.val(Id::pgmIndex) == QList<JV>{JV(mark)}; }, 15000);
    };
    const ValueBudget& budget = MixerProbe::valueBudget(m);

    // Past the size bound: dropped, whatever the key.
    const QString tooLong(3000, u'x');
    QList<Cmd> large;
    for (int k = 0; k < 4; ++k) large.append(floodPushOf(Id::pipSize, k, JV(tooLong)));
    large.append(floodPushOf(Id::deviceName, std::nullopt, JV(tooLong)));
    fake.clearRecords();
    ASSERT_TRUE(push(large));
    EXPECT_EQ(budget.dropped(), 5);
    EXPECT_EQ(m.val(Id::pipSize, 0), QList<JV>{JV(7)});
    EXPECT_EQ(m.val(Id::deviceName), QList<JV>{JV(2)});
    // The protocol log shows such a value cut short.
    for (const auto& line : m.log().lines()) EXPECT_LT(line.text().size(), 500);

    // A source list naming 64 new sources on every push: the first 16 are read.
    for (int round = 0; round < 10; ++round) {
        QStringList ids;
        for (int i = 0; i < 64; ++i) ids.append(QString::number(100000 + round * 64 + i));
        ASSERT_TRUE(push({Cmd(Id::audioMixerInputSourceList, kFloodPus, {JV(ids.join(u','))})}));
    }
    EXPECT_EQ(MixerProbe::droppedIndices(m), 10 * 64 - 16);

    // Within it: 40 values of 1,256 characters (1,000 beyond the allowance
    // each) for a cap of 20,500 (191 of them held by the list above): the
    // first 20 are kept.
    const QString long1256(1256, u'y');
    QList<QString> keys;
    QList<Cmd> within;
    for (const Param& p : Catalog::allParams()) {
        if (p.scope != Scope::audio) continue;
        for (int source : {1, 2, 3, 4, 5, 6, 7, 8}) {
            if (within.size() == 40) break;
            within.append(floodPushOf(p.id, source, JV(long1256)));
            keys.append(p.id + u'#' + QString::number(source));
        }
    }
    ASSERT_EQ(within.size(), 40);
    ASSERT_TRUE(push(within));
    auto keptLong = [&] {
        int n = 0;
        for (const QString& k : keys) n += m.state().value(k) == QList<JV>{JV(long1256)} ? 1 : 0;
        return n;
    };
    EXPECT_EQ(keptLong(), 20);
    EXPECT_EQ(budget.dropped(), 5 + 20);
    EXPECT_LE(budget.excess(), 20500);
    // A kept one shrinks: a dropped one fits now.
    ASSERT_TRUE(push({floodPushOf(within[0].id, within[0].value[0].asInt(), JV(1)),
                      floodPushOf(within[39].id, within[39].value[0].asInt(), JV(long1256))}));
    EXPECT_EQ(m.state().value(keys[39]), QList<JV>{JV(long1256)});
    EXPECT_EQ(keptLong(), 20);

    m.cut();
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<Cmd> got = fake.cmds();
            return std::any_of(got.cbegin(), got.cend(), [](const Cmd& c) { return c.id == Command::cutTransition; });
        },
        15000));
    QSet<qint64> read;
    for (const Cmd& c : fake.cmds())
        if (c.type == Verb::get && !c.value.isEmpty() && c.value[0].asInt().value_or(0) >= 100000)
            read.insert(*c.value[0].asInt());
    EXPECT_EQ(read.size(), 16);
    EXPECT_EQ(m.link().kind(), LinkState::Kind::connected);
    EXPECT_EQ(fake.acceptedCount(), 1);

    // Each id's drop is logged once.
    DebugLog::shared().flush();
    QString text;
    for (const QString& path : {DebugLog::shared().old(), DebugLog::shared().file()}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    // (The index counts as one character.)
    EXPECT_EQ(text.count("[mixer] Wert verworfen (3001 Zeichen, Grenze 2000): pipSize"), 1);
    EXPECT_EQ(text.count("[mixer] Neue Indizes werden nicht mehr gelesen (Grenze 16): audioMixerInputSourceList"), 1);
}

// A stand-in switcher pushes ids of thousands of characters, each new, as
// fast as the link takes them (limits shortened): the extras hold as many
// as their characters allow, the receive path keeps nothing of the rest,
// the protocol log and the debug log show each cut short, and each dropped
// id is logged once.
TEST_F(MixerBound, LongDistinctIdsAreHeldWithinTheirCharacters) {
    FakeSwitcher fake;
    fake.setReply(floodAnswerEveryRead);
    MixerDeps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    deps.timing.pollMs = 3600000;
    deps.maxExtraKeys = 50;
    deps.maxExtraKeyChars = 20000;
    mixer = makeMixer(std::move(deps));
    MixerFace& m = *mixer;
    m.connect(fake.address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    const qint64 cachedBefore = MixerProbe::cachedIdChars(m);
    const auto longId = [](qint64 n) { return QString(5000, u'L') + QString::number(n); };

    fake.flood([&](qint64 n) {
        QByteArray bytes;
        for (qint64 i = n * 4; i < (n + 1) * 4; ++i) Wire::packInto(Cmd(longId(i), kFloodPus, {JV(double(i))}), bytes);
        return bytes;
    });
    const bool flooded = waitUntil([&] { return MixerProbe::extraKeys(m).dropped() > 3000; }, 60000);
    fake.stopFlood();
    fake.sendCmds({Cmd(Id::pgmIndex, kFloodPus, {JV(9)})});
    ASSERT_TRUE(flooded) << MixerProbe::extraKeys(m).dropped();
    ASSERT_TRUE(waitUntil([&] { return m.val(Id::pgmIndex) == QList<JV>{JV(9)}; }, 30000));

    // Three keys of 5,000-odd characters fit 20,000; nothing else is kept.
    EXPECT_EQ(MixerProbe::extraKeys(m).held(), 3);
    EXPECT_LE(MixerProbe::extraKeys(m).heldChars(), 20000);
    EXPECT_LT(MixerProbe::cachedIdChars(m) - cachedBefore, 1000);
    for (const auto& line : m.log().lines()) EXPECT_LT(line.text().size(), 200) << line.text().left(100).toStdString();
    EXPECT_EQ(m.link().kind(), LinkState::Kind::connected);
    EXPECT_EQ(fake.acceptedCount(), 1);

    // The first dropped id is logged once, cut short; at most the first
    // `loggedIds` ids are.
    const QStringList lines = dropLines();
    ASSERT_EQ(lines.size(), StateBound::loggedIds + 1);
    EXPECT_EQ(lines[0], "[mixer] Fremde Kennung verworfen (50 fremde Schlüssel gehalten): " +
                            QString(StateBound::keptIdChars, u'L') + QStringLiteral("…"));
    for (const QString& line : lines) EXPECT_LT(line.size(), 200);
}

namespace {

// A push of the output list naming `count` sources from `first` on, as numbers.
Cmd floodOutputs(qint64 first, int count) {
    QList<JV> ids;
    for (qint64 i = first; i < first + count; ++i) ids.append(JV(double(i)));
    return Cmd(Id::outSourceList, kFloodPus, ids);
}

}  // namespace

// A stand-in switcher pushes its output list naming 64 new sources each
// time (limits shortened): the first sources it names are read, then the
// list keeps what it had while it names further ones (nothing is published
// for them), also when it names again the ones it named past the allowance;
// a list of sources read already still changes. A new connection starts
// with the whole allowance again, and what the last one counted counts no
// more.
TEST_F(MixerBound, AListThatKeepsNamingNewSourcesKeepsWhatItHadForTheConnection) {
    FakeSwitcher fake;
    fake.setReply(floodAnswerEveryRead);
    MixerDeps deps;
    deps.link = std::make_unique<DuRazizaLinkPort>();
    deps.timing.pollMs = 3600000;
    deps.maxNewIndices = 100;
    mixer = makeMixer(std::move(deps));
    MixerFace& m = *mixer;
    m.connect(fake.address());
    ASSERT_TRUE(waitUntil([&] { return m.synced(); }, 15000));
    int mark = 100;
    auto push = [&](const QList<Cmd>& cmds) {
        ++mark;
        fake.sendCmds(cmds + QList<Cmd>{Cmd(Id::pgmIndex, kFloodPus, {JV(mark)})});
        return waitUntil([&] { return m.val(Id::pgmIndex) == QList<JV>{JV(mark)}; }, 15000);
    };
    int published = 0;
    QObject::connect(&m, &MixerFace::stateChanged, &m, [&] {
        if (m.changedKeys().contains(Id::outSourceList)) ++published;
    });
    auto sourceReads = [&](qint64 source) {
        const QList<Cmd> got = fake.cmds();
        return std::count_if(got.cbegin(), got.cend(), [source](const Cmd& c) {
            return c.id == Id::outSource && c.type == Verb::get && c.value == QList<JV>{JV(double(source))};
        });
    };

    // 64 + 36 of the first two pushes are read; the rest keep the list.
    for (int round = 0; round < 10; ++round) ASSERT_TRUE(push({floodOutputs(100000 + round * 64, 64)}));
    EXPECT_EQ(published, 2);
    EXPECT_EQ(m.val(Id::outSourceList), floodOutputs(100064, 64).value);
    EXPECT_EQ(MixerProbe::droppedIndices(m), 28 + 8 * 64);
    EXPECT_EQ(MixerProbe::chargedIndices(m), 100);
    // The 28 the second push named past the allowance were not read, and
    // naming them again neither reads them nor changes the list.
    ASSERT_TRUE(push({floodOutputs(100100, 28)}));
    EXPECT_EQ(published, 2);
    EXPECT_EQ(MixerProbe::droppedIndices(m), 28 + 8 * 64 + 28);
    EXPECT_EQ(MixerProbe::chargedIndices(m), 100);
    // Sources read already: the list changes.
    ASSERT_TRUE(push({floodOutputs(100000, 10)}));
    EXPECT_EQ(published, 3);
    EXPECT_EQ(m.val(Id::outSourceList), floodOutputs(100000, 10).value);
    const qint64 droppedFirst = MixerProbe::droppedIndices(m);

    // Connecting again (the state starts empty): the allowance is whole again.
    m.connect(fake.address());
    ASSERT_TRUE(waitUntil([&] { return fake.acceptedCount() == 2 && m.synced(); }, 15000));
    ASSERT_EQ(m.val(Id::outSourceList), QList<JV>{JV(2)});
    EXPECT_EQ(MixerProbe::chargedIndices(m), 0);
    // Sources the first connection named, read and dropped alike, are read
    // against the new allowance (those dropped then for the first time).
    ASSERT_TRUE(push({floodOutputs(100064, 64)}));
    EXPECT_EQ(m.val(Id::outSourceList), floodOutputs(100064, 64).value);
    EXPECT_TRUE(waitUntil(
        [&] {
            for (qint64 s = 100064; s < 100128; ++s)
                if (sourceReads(s) != (s < 100100 ? 2 : 1)) return false;
            return true;
        },
        15000));
    ASSERT_TRUE(push({floodOutputs(100000 + 10 * 64, 64)}));
    EXPECT_EQ(m.val(Id::outSourceList), floodOutputs(100000 + 10 * 64, 64).value);
    EXPECT_EQ(MixerProbe::chargedIndices(m), 100);
    EXPECT_EQ(MixerProbe::droppedIndices(m), droppedFirst + 28);
    ASSERT_TRUE(push({floodOutputs(100000 + 11 * 64, 64)}));
    EXPECT_EQ(m.val(Id::outSourceList), floodOutputs(100000 + 10 * 64, 64).value);
    EXPECT_EQ(MixerProbe::droppedIndices(m), droppedFirst + 28 + 64);

    QSet<qint64> read;
    for (const Cmd& c : fake.cmds())
        if (c.type == Verb::get && !c.value.isEmpty() && c.value[0].asInt().value_or(0) >= 100000)
            read.insert(*c.value[0].asInt());
    EXPECT_EQ(read.size(), 100 + 28 + 36);
    DebugLog::shared().flush();
    QString text;
    for (const QString& path : {DebugLog::shared().old(), DebugLog::shared().file()}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    EXPECT_EQ(text.count("[mixer] Neue Indizes werden nicht mehr gelesen (Grenze 100): outSourceList"), 1);
}
