// The camera records of the PTZ store: reading and re-saving "ptzCameras",
// the push flag, numbering with assign, and the push of numbered cameras into
// the switcher's PTZ menu through a Mixer on a recording link.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>

#include "base/L10n.h"
#include "base/Settings.h"
#include "connection/LinkPort.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "ptz/PTZStore.h"
#include "support/DebugLogFiles.h"
#include "support/RecordingTransport.h"
#include "support/TestSupport.h"

namespace {

// Drives the PTZ store from the outside. A test plants bytes in the shared Settings, builds a
// store that reads them, calls it, and then compares its cameras, signals and note with what
// Settings hold afterwards. Settings are one object for the whole process, so the fixtures clear
// them before and after each test, and planting has to come before the store is built. The push
// tests add a Mixer over a link that records commands, so what would go to the switcher can be
// compared entry by entry.
const QString kCameras = QStringLiteral("ptzCameras");

// Each call builds a store that reads Settings as they are at that moment, so a second call within
// a test stands for the next start of the app.
std::unique_ptr<PTZStore> makeStore() { return std::make_unique<PTZStore>(std::make_unique<RecordingTransport>()); }

// A missing setting, broken JSON and a JSON object all come out as an empty array here, so an
// empty result alone does not prove that "[]" was stored.
QJsonArray storedArray() { return QJsonDocument::fromJson(Settings::shared().data(kCameras)).array(); }

QString backupFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

// entryList gives bare file names, which is why callers put backupFolder() and a slash in front
// before they open or remove one. A folder that does not exist yet gives an empty list.
QStringList backups() {
    return QDir(backupFolder()).entryList({QStringLiteral("ptzCameras-unreadable-*.json")}, QDir::Files);
}

class PTZStoreTest : public ::testing::Test {
protected:
    // Backups are files and outlive Settings::clear(), so those of earlier tests are removed here.
    // Otherwise the checks for no backup or exactly one would count them.
    void SetUp() override {
        Settings::shared().clear();
        for (const QString& f : backups()) QFile::remove(backupFolder() + u'/' + f);
    }
    void TearDown() override { Settings::shared().clear(); }
};

// ---- "ptzCameras" as stored ------------------------------------------------------

struct StoredRow {
    const char* what;
    // An absent setting and an empty one are different cases, hence the optional: with none, the
    // loop below does not call setData at all.
    std::optional<QByteArray> stored;  // none: no setting
    QList<PTZCamera> expect;           // ids compared only where the row fixes one
    bool keepsBytes;                   // the stored bytes stay as they were
};

// The id is not set here. Tests that compare whole cameras have to copy the id from the store
// first.
PTZCamera rec(const QString& name, const QString& ip, CameraProto proto, qint64 port, qint64 slot) {
    PTZCamera c;
    c.name = name;
    c.ip = ip;
    c.proto = proto;
    c.port = port;
    c.slot = slot;
    return c;
}

TEST_F(PTZStoreTest, StoredCamerasAreReadFieldByField) {
    const QString id = QStringLiteral("5F0C1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B");
    const QString camera = L10n::tr("Kamera");
    // Fields fall back one by one. A missing or non-numeric port becomes the transport's own, 5678
    // for tcp and 1259 for udp, and a name of the wrong type becomes the translated default.
    // Fractions differ by field: port 52381.5 is cut to 52381, while slot 1.5 becomes 0, no
    // number. An element that is not an object is not skipped but voids the whole list, so the
    // valid camera beside the 5 is not read either.
    const QList<StoredRow> rows = {
        {"no setting", std::nullopt, {}, true},
        {"a full record",
         QStringLiteral(R"([{"id":"%1","name":"Bühne","ip":"10.0.0.9","proto":"sony","port":5000,"slot":2}])")
             .arg(id)
             .toUtf8(),
         {rec("Bühne", "10.0.0.9", CameraProto::sony, 5000, 2)},
         false},
        {"keys in any order, a lower-case id",
         QStringLiteral(R"([{"slot":1,"port":1259,"proto":"udp","ip":"a","name":"n","id":"%1"}])")
             .arg(id.toLower())
             .toUtf8(),
         {rec("n", "a", CameraProto::udp, 1259, 1)},
         false},
        {"only an address and tcp",
         R"([{"ip":"10.0.0.3","proto":"tcp"}])",
         {rec(camera, "10.0.0.3", CameraProto::tcp, 5678, 0)},
         false},
        {"an unknown transport and no port",
         R"([{"ip":"10.0.0.4","proto":"UDP"}])",
         {rec(camera, "10.0.0.4", CameraProto::udp, 1259, 0)},
         false},
        {"fields of the wrong type",
         R"([{"name":7,"ip":null,"proto":3,"port":"52381","slot":"2","id":12}])",
         {rec(camera, "", CameraProto::udp, 1259, 0)},
         false},
        {"a fractional port and slot",
         R"([{"ip":"h","proto":"sony","port":52381.5,"slot":1.5}])",
         {rec(camera, "h", CameraProto::sony, 52381, 0)},
         false},
        {"a whole number written with a fraction",
         R"([{"ip":"h","port":4000.0,"slot":3.0}])",
         {rec(camera, "h", CameraProto::udp, 4000, 3)},
         false},
        {"an empty array", "[]", {}, false},
        {"one element a number", R"([{"ip":"10.0.0.1"},5])", {}, true},
        {"not an array", R"({"ip":"10.0.0.1"})", {}, true},
        {"not JSON", "garbage", {}, true},
    };
    for (const StoredRow& r : rows) {
        SCOPED_TRACE(r.what);
        // The previous row's store may have re-saved its list, so without this the rows would
        // depend on their order.
        Settings::shared().clear();
        if (r.stored) Settings::shared().setData(kCameras, *r.stored);
        auto store = makeStore();
        // Fatal, because the loop below indexes cameras() by the expected size.
        ASSERT_EQ(store->cameras().size(), r.expect.size());
        for (qsizetype i = 0; i < r.expect.size(); ++i) {
            PTZCamera want = r.expect[i];
            // Ids made by the store cannot be known in advance, so the id is taken over and the
            // comparison covers the other fields. The fixed id is checked after the loop.
            want.id = store->cameras()[i].id;
            EXPECT_EQ(store->cameras()[i], want);
        }
        // Loading selects the first camera, and an empty list leaves nothing selected.
        EXPECT_EQ(store->selected(), r.expect.isEmpty() ? std::nullopt : std::optional(store->cameras()[0].id));
        if (r.keepsBytes) {
            // For the row without a setting this checks that loading does not create one.
            EXPECT_EQ(Settings::shared().contains(kCameras), r.stored.has_value());
            if (r.stored) {
                EXPECT_EQ(Settings::shared().data(kCameras), *r.stored);
            }
        } else {
            // Re-saved at once, every field filled in, the id upper-case.
            const QJsonArray saved = storedArray();
            ASSERT_EQ(saved.size(), r.expect.size());
            for (qsizetype i = 0; i < saved.size(); ++i) {
                const QJsonObject o = saved[i].toObject();
                // QJsonObject::keys() is sorted, so the expected list is alphabetical whatever
                // order was stored. Equality also shows that no further key was written.
                EXPECT_EQ(o.keys(), (QStringList{"id", "ip", "name", "port", "proto", "slot"}));
                EXPECT_EQ(o["id"].toString(), PTZCamera::idText(store->cameras()[i].id));
                EXPECT_EQ(o["id"].toString(), o["id"].toString().toUpper());
                // 32 hex digits and four hyphens, so the id is stored without braces.
                EXPECT_EQ(o["id"].toString().size(), 36);
                EXPECT_EQ(PTZCamera::fromJson(o), store->cameras()[i]);
            }
        }
    }
    // The row with a fixed id kept it.
    Settings::shared().setData(kCameras, QStringLiteral(R"([{"id":"%1"}])").arg(id.toLower()).toUtf8());
    // The id was stored in lower case and is compared with the upper-case text, so this shows both
    // that the id is kept and that idText writes capitals.
    EXPECT_EQ(PTZCamera::idText(makeStore()->cameras()[0].id), id);
}

// ---- A stored list of absurd length ------------------------------------------------

class PTZStoreAbsurdList : public testsupport::DebugLogFolder {
protected:
    void SetUp() override {
        DebugLogFolder::SetUp();
        Settings::shared().clear();
    }
    void TearDown() override {
        Settings::shared().clear();
        DebugLogFolder::TearDown();
    }
    // n cameras whose names hold what could mislead a cut between elements.
    static QByteArray stored(int n) {
        // The names carry brackets, braces, a comma and a quote inside a string, and "extra" nests
        // an array and an object, so counting brackets without regard to strings would cut in the
        // wrong place. The index is spread over two address bytes to keep addresses distinct:
        // camera 300 gets 10.1.44.1.
        QJsonArray a;
        for (int i = 0; i < n; ++i)
            a.append(QJsonObject{{"name", QStringLiteral("c%1 ],{\"[}").arg(i)},
                                 {"ip", QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256)},
                                 {"proto", "udp"},
                                 {"port", 1259},
                                 {"slot", 0},
                                 {"extra", QJsonArray{1, QJsonObject{{"k", "]"}}}}});
        return QJsonDocument(a).toJson(QJsonDocument::Indented);  // blanks between elements too
    }
    // The lines add up over a test, so callers compare the count before and after a step rather
    // than the total.
    QStringList ptzLines() {
        QStringList out;
        for (const QString& l : written())
            if (l.startsWith("[ptz]")) out << l;
        return out;
    }
};

TEST_F(PTZStoreAbsurdList, OnlyTheFirstCamerasAreTakenAndTheStoredTextStays) {
    const int max = PTZStore::kMaxStoredCameras;
    struct Case {
        int stored, taken;
        bool kept;  // stored bytes untouched, one log line
    };
    // The limit itself still counts as a normal list, which is re-saved at once. One camera more
    // is the smallest list that gets cut, and twice the limit shows that the size of the excess
    // makes no difference.
    for (const Case& c : {Case{max, max, false}, Case{max + 1, max, true}, Case{2 * max, max, true}}) {
        SCOPED_TRACE(c.stored);
        const qsizetype linesBefore = ptzLines().size();
        const QByteArray raw = stored(c.stored);
        Settings::shared().setData(kCameras, raw);
        auto store = makeStore();
        ASSERT_EQ(store->cameras().size(), c.taken);
        EXPECT_EQ(store->cameras().first().name, "c0 ],{\"[}");
        // With the first name above, this pins the cut to the front of the list: the last camera
        // taken has index taken - 1.
        EXPECT_EQ(store->cameras().last().name, QStringLiteral("c%1 ],{\"[}").arg(c.taken - 1));
        EXPECT_EQ(store->cameras().last().ip,
                  QStringLiteral("10.%1.%2.1").arg((c.taken - 1) / 256).arg((c.taken - 1) % 256));
        EXPECT_EQ(store->selected(), store->cameras().first().id);
        // An uncut list is rewritten on load with the store's own keys, so the planted text with
        // its "extra" fields cannot survive. A cut list must still be there byte for byte, since
        // the store holds just a part of it.
        EXPECT_EQ(Settings::shared().data(kCameras) == raw, c.kept);
        EXPECT_EQ(ptzLines().size() - linesBefore, c.kept ? 1 : 0) << ptzLines().join('\n').toStdString();
    }
}

// The cameras past the cut are gone with the first save: the whole stored
// text is kept first, as an unreadable one is. A list nested deeper than
// cameras ever are is not read at all.
TEST_F(PTZStoreAbsurdList, TheWholeStoredListIsKeptBeforeTheFirstSaveReplacesIt) {
    // Two ways to lose data at a save: a list three cameras over the limit, of which the store
    // holds the front part, and an array 100,001 levels deep, of which it holds nothing.
    for (const QByteArray& raw :
         {stored(PTZStore::kMaxStoredCameras + 3), "[" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "]"}) {
        SCOPED_TRACE(raw.size());
        // This fixture's SetUp does not remove backups, and the first pass leaves one behind, so
        // each pass starts by deleting them.
        for (const QString& f : backups()) QFile::remove(backupFolder() + u'/' + f);
        Settings::shared().setData(kCameras, raw);
        auto store = makeStore();
        EXPECT_TRUE(backups().isEmpty());  // nothing happens until a save
        // assign saves the list, which makes it the first step that would overwrite the planted
        // text.
        store->assign(1, "New", "10.0.0.2", CameraProto::udp, 1259);
        ASSERT_EQ(backups().size(), 1);
        QFile f(backupFolder() + u'/' + backups().first());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The backup has to hold the raw bytes, including the cameras past the cut, and not a list
        // written anew from what was read.
        EXPECT_EQ(f.readAll(), raw);
        store->save();  // once only
        EXPECT_EQ(backups().size(), 1);
    }
}

TEST_F(PTZStoreTest, AnIdMadeAtStartIsTheSameAtTheNextStart) {
    Settings::shared().setData(kCameras, R"([{"ip":"10.0.0.1"},{"ip":"10.0.0.2"}])");
    const QList<PTZCamera> first = makeStore()->cameras();
    // The second store finds the ids that the first one saved while loading. Were they not saved
    // at once, each start would make new ones and the lists would differ.
    const QList<PTZCamera> second = makeStore()->cameras();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first, second);
    EXPECT_NE(first[0].id, first[1].id);
}

// One bad element makes the list unreadable although "Keep me" is a valid camera, so the backup is
// the one place where that camera survives the next save.
TEST_F(PTZStoreTest, UndecodableCamerasAreBackedUpBeforeTheSaveThatReplacesThem) {
    const QByteArray bad = R"([{"ip":"10.0.0.1","name":"Keep me"},5])";
    Settings::shared().setData(kCameras, bad);
    auto store = makeStore();
    EXPECT_TRUE(store->cameras().isEmpty());
    EXPECT_TRUE(backups().isEmpty());  // nothing happens until a save
    EXPECT_EQ(Settings::shared().data(kCameras), bad);

    store->assign(1, "New", "10.0.0.2", CameraProto::udp, 1259);
    ASSERT_EQ(backups().size(), 1);
    QFile f(backupFolder() + u'/' + backups().first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bad);
    // The new list does not merge anything from the unreadable one: the assigned camera is its
    // sole entry.
    EXPECT_EQ(storedArray().size(), 1);

    store->save();  // once only
    EXPECT_EQ(backups().size(), 1);
}

// Just the exact text "false" turns the flag off. Absent, unknown text and even "0" leave it on.
TEST_F(PTZStoreTest, PushFlagIsOnUnlessStoredAsFalse) {
    struct Row {
        std::optional<QString> stored;
        bool expect;
    };
    for (const Row& r :
         QList<Row>{{std::nullopt, true}, {"false", false}, {"true", true}, {"abc", true}, {"0", true}}) {
        SCOPED_TRACE(r.stored.value_or("absent").toStdString());
        Settings::shared().clear();
        if (r.stored) Settings::shared().setText("ptzPushToMixer", *r.stored);
        EXPECT_EQ(makeStore()->pushToMixer(), r.expect);
    }
    // A boolean written by the store reads back the same, also from the file.
    auto store = makeStore();
    // The last row left "0" in Settings, so this store starts with the flag on. The first call is
    // then a real change and the second repeats the value, which must not signal again.
    QSignalSpy changed(store.get(), &PTZStore::pushToMixerChanged);
    store->setPushToMixer(false);
    store->setPushToMixer(false);
    EXPECT_EQ(changed.count(), 1);
    Settings::shared().sync();
    EXPECT_FALSE(makeStore()->pushToMixer());
    EXPECT_EQ(Settings::shared().text("ptzPushToMixer"), "false");
}

// ---- Numbering -----------------------------------------------------------------

QStringList summary(const PTZStore& s) {
    // Gives one line per camera as name@ip#slot, for example "New@A#3", so a failed comparison
    // shows order, address and number together.
    QStringList out;
    for (const PTZCamera& c : s.cameras()) out << QStringLiteral("%1@%2#%3").arg(c.name, c.ip).arg(c.slot);
    return out;
}

// assign drops the holder of the number and the camera at the address, adds the new one and orders
// the list by number, with unnumbered cameras last. Number 0 is not exclusive: in the third row U1
// and U2 both stay, while "Same" goes because it sits at address A.
TEST_F(PTZStoreTest, AssignKeepsOneCameraPerAddressAndNumberInNumberOrder) {
    struct Row {
        const char* what;
        QList<PTZCamera> before;
        qint64 slot;
        QString ip;
        QStringList after;
    };
    const QList<Row> rows = {
        {"CAM 3 to A: the holder of 3 and the camera at A both go",
         {rec("X", "B", CameraProto::udp, 1259, 3), rec("Y", "A", CameraProto::udp, 1259, 0),
          rec("Z", "C", CameraProto::udp, 1259, 1)},
         3,
         "A",
         {"Z@C#1", "New@A#3"}},
        {"a trailing blank is another address",
         {rec("X", "A", CameraProto::udp, 1259, 2)},
         1,
         "A ",
         {"New@A #1", "X@A#2"}},
        {"number 0: numbered ones stay, the new one goes after all unnumbered",
         {rec("U1", "D", CameraProto::udp, 1259, 0), rec("N5", "E", CameraProto::udp, 1259, 5),
          rec("U2", "F", CameraProto::udp, 1259, 0), rec("Same", "A", CameraProto::udp, 1259, 2)},
         0,
         "A",
         {"N5@E#5", "U1@D#0", "U2@F#0", "New@A#0"}},
        {"numbers sort, unnumbered keep their order",
         {rec("U", "D", CameraProto::udp, 1259, 0), rec("N7", "E", CameraProto::udp, 1259, 7),
          rec("N2", "F", CameraProto::udp, 1259, 2)},
         4,
         "A",
         {"N2@F#2", "New@A#4", "N7@E#7", "U@D#0"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Settings::shared().clear();
        auto store = makeStore();
        store->setCameras(r.before);
        store->setPushToMixer(true);
        // The spies are made after setCameras and setPushToMixer, so they count just the signals
        // of assign.
        QSignalSpy cams(store.get(), &PTZStore::camerasChanged);
        QSignalSpy sel(store.get(), &PTZStore::selectedChanged);
        store->assign(r.slot, "New", r.ip, CameraProto::sony, 5000);
        EXPECT_EQ(summary(*store), r.after);
        // Even when two cameras go and one comes, listeners hear of a single change and do not see
        // the steps in between.
        EXPECT_EQ(cams.count(), 1);
        EXPECT_EQ(sel.count(), 1);
        // Searched by name because its place in the list differs from row to row.
        const auto fresh = std::find_if(store->cameras().begin(), store->cameras().end(),
                                        [](const PTZCamera& c) { return c.name == "New"; });
        ASSERT_NE(fresh, store->cameras().end());
        EXPECT_EQ(store->selected(), fresh->id);
        EXPECT_EQ(fresh->port, 5000);
        EXPECT_EQ(fresh->proto, CameraProto::sony);
        QList<PTZCamera> saved;
        for (const auto& v : storedArray()) saved.append(PTZCamera::fromJson(v.toObject()));
        // Compares whole records, ids and order included, so assign must have saved the final
        // sorted list.
        EXPECT_EQ(saved, store->cameras());
    }
}

TEST_F(PTZStoreTest, CameraBySlot) {
    auto store = makeStore();
    store->setCameras({rec("U", "D", CameraProto::udp, 1259, 0), rec("A", "A", CameraProto::udp, 1259, 2),
                       rec("B", "B", CameraProto::udp, 1259, 2)});
    // 0 means no number, so the lookup finds nothing although U has slot 0. Negative numbers and
    // numbers nobody holds give nothing either.
    EXPECT_FALSE(store->camera(0));
    EXPECT_FALSE(store->camera(-1));
    EXPECT_FALSE(store->camera(3));
    ASSERT_TRUE(store->camera(2));
    EXPECT_EQ(store->camera(2)->name, "A");  // the first in list order
}

// ---- Push into the switcher's PTZ menu ------------------------------------------------

class RecordingLink : public LinkPort {
public:
    // Holds just the "ptzInfo" commands handed to send(). Whatever else the Mixer sends is
    // dropped, so it cannot disturb the comparisons.
    QList<Cmd> sent;
    void connect(const QString&) override {}
    void disconnect() override {}
    void send(const QList<Cmd>& cmds) override {
        for (const Cmd& c : cmds)
            if (c.id == QLatin1String("ptzInfo")) sent.append(c);
    }
    void sendLatest(const QString&, const Cmd&) override {}
    // Plays the part of a real connection: the test decides when the link's owner hears of a new
    // state. Without a handler it does nothing.
    void report(const LinkState& s) {
        if (onState) onState(s);
    }
};

class PTZPushTest : public PTZStoreTest {
protected:
    void SetUp() override {
        PTZStoreTest::SetUp();
        auto l = std::make_unique<RecordingLink>();
        // The pointer is taken before ownership moves into the deps. It is for looking at the link
        // during a test and must not be used once the mixer is reset.
        link = l.get();
        MixerDeps deps;
        deps.link = std::move(l);
        // An hour for both intervals, far longer than a test runs, so no timed traffic falls into
        // it.
        deps.timing.pollMs = 3600000;
        deps.timing.meterMs = 3600000;
        deps.simulatorPort = 0;
        mixer = makeMixer(std::move(deps));
        store = makeStore();
        store->setMixer(mixer.get());
    }
    void TearDown() override {
        // The store was given a plain pointer to the mixer, so it goes first and cannot be left
        // with a dangling one.
        store.reset();
        mixer.reset();
        PTZStoreTest::TearDown();
    }
    void connectLink() {
        link->report(LinkState::connected(QStringLiteral("sw")));
        // Cleared after the report, so that entries sent on connecting do not count as pushes of
        // the test.
        link->sent.clear();
    }
    // The switcher's entries count from 0 while cameras count from 1, so CAM 2 is expected at
    // index 1. The last two values are empty strings in each entry compared here.
    static Cmd entry(int index, const QString& type, const QString& ip, int port) {
        return Cmd(QStringLiteral("ptzInfo"), QStringLiteral("set"),
                   {JV(index), JV(type), JV(ip), JV(port), JV(QString()), JV(QString())});
    }

    RecordingLink* link = nullptr;
    std::unique_ptr<MixerFace> mixer;
    std::unique_ptr<PTZStore> store;
};

TEST_F(PTZPushTest, WithoutALinkTheAssignmentStaysInTheApp) {
    const QString offline = L10n::tr("Nicht mit dem Mischer verbunden – Kamera nur in der App zugewiesen.");
    QSignalSpy notes(store.get(), &PTZStore::mixerNoteChanged);
    store->assign(2, "Cam", "10.0.0.7", CameraProto::sony, 5000);
    EXPECT_EQ(store->mixerNote(), offline);
    store->assign(0, "Other", "10.0.0.8", CameraProto::udp, 1259);  // number 0: no push, note untouched
    // One note for two assignments: the first set it and the unnumbered one left it alone.
    EXPECT_EQ(notes.count(), 1);
    EXPECT_TRUE(link->sent.isEmpty());

    // A store without a Mixer gives the same note as one whose Mixer has no connection.
    auto alone = makeStore();  // no Mixer at all
    alone->assign(1, "Cam", "10.0.0.9", CameraProto::udp, 1259);
    EXPECT_EQ(alone->mixerNote(), offline);

    auto off = makeStore();
    off->setMixer(mixer.get());
    off->setPushToMixer(false);
    off->assign(1, "Cam", "10.0.0.9", CameraProto::udp, 1259);
    // With the push switched off the missing link is of no interest, so no note appears although
    // the mixer is still not connected.
    EXPECT_FALSE(off->mixerNote());
}

TEST_F(PTZPushTest, PushWritesTheSwitchersMenuAndReports) {
    connectLink();
    QSignalSpy notes(store.get(), &PTZStore::mixerNoteChanged);
    // A sony camera on a port of its own goes in with the transport's port.
    store->assign(2, "Cam", "10.0.0.7", CameraProto::sony, 5000);
    // The camera itself keeps port 5000, but the menu entry carries 52381.
    EXPECT_EQ(link->sent, QList<Cmd>{entry(1, "Sony VISCA over IP", "10.0.0.7", 52381)});
    EXPECT_EQ(store->mixerNote(), L10n::trFormat("CAM {0} ({1}) an den Mischer gesendet.", 2, QString("10.0.0.7")));
    EXPECT_EQ(notes.count(), 1);

    struct Row {
        const char* what;
        PTZCamera cam;
        QList<Cmd> sent;
        std::optional<QString> note;  // none: unchanged
    };
    // CAM 7 is the highest number that goes through, as index 6. The last row guards against
    // narrowing: 2^32 + 2 cut to 32 bits would be 2, and the camera would land in the entry of CAM
    // 2.
    const QList<Row> rows = {
        {"udp CAM 7",
         rec("U", "10.0.0.1", CameraProto::udp, 9, 7),
         {entry(6, "PTZ Optics Visca UDP", "10.0.0.1", 1259)},
         L10n::trFormat("CAM {0} ({1}) an den Mischer gesendet.", 7, QString("10.0.0.1"))},
        {"a blank address is not trimmed",
         rec("U", " ", CameraProto::udp, 1259, 1),
         {entry(0, "PTZ Optics Visca UDP", " ", 1259)},
         L10n::trFormat("CAM {0} ({1}) an den Mischer gesendet.", 1, QString(" "))},
        {"tcp",
         rec("Bühne", "10.0.0.2", CameraProto::tcp, 5678, 3),
         {},
         QStringLiteral("Bühne: Der Mischer kennt nur VISCA UDP und Sony – bitte eines davon wählen.")},
        {"no number", rec("U", "10.0.0.1", CameraProto::udp, 1259, 0), {}, std::nullopt},
        {"number 8: refused by the mixer", rec("U", "10.0.0.1", CameraProto::udp, 1259, 8), {}, std::nullopt},
        {"no address: refused by the mixer", rec("U", "", CameraProto::sony, 52381, 1), {}, std::nullopt},
        {"a number beyond int", rec("U", "10.0.0.1", CameraProto::udp, 1259, (qint64(1) << 32) + 2), {}, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        link->sent.clear();
        // Notes stay until replaced, so a row that expects no change is compared with the note of
        // the row before it, not with an empty one.
        const auto before = store->mixerNote();
        store->sendToMixer(r.cam);
        EXPECT_EQ(link->sent, r.sent);
        EXPECT_EQ(store->mixerNote(), r.note ? r.note : before);
    }
}

TEST_F(PTZPushTest, SendAllToMixer) {
    connectLink();
    store->sendAllToMixer();
    EXPECT_EQ(store->mixerNote(), L10n::tr("Keine Kamera mit Nummer zugewiesen."));

    // U0 has no number and E no address, so two of the four are sent, at indexes 0 and 2, and the
    // summary counts those two.
    store->setCameras({rec("U0", "10.0.0.9", CameraProto::udp, 1259, 0),
                       rec("A", "10.0.0.1", CameraProto::udp, 1259, 1), rec("B", "10.0.0.3", CameraProto::udp, 1259, 3),
                       rec("E", "", CameraProto::udp, 1259, 4)});
    store->sendAllToMixer();
    EXPECT_EQ(link->sent, (QList<Cmd>{entry(0, "PTZ Optics Visca UDP", "10.0.0.1", 1259),
                                      entry(2, "PTZ Optics Visca UDP", "10.0.0.3", 1259)}));
    EXPECT_EQ(store->mixerNote(), QStringLiteral("2 Kamera(s) an den Mischer gesendet."));

    // A numbered tcp camera without an address suppresses the summary.
    link->sent.clear();
    store->setCameras({rec("A", "10.0.0.1", CameraProto::udp, 1259, 1), rec("T", "", CameraProto::tcp, 5678, 2)});
    store->sendAllToMixer();
    EXPECT_EQ(link->sent, (QList<Cmd>{entry(0, "PTZ Optics Visca UDP", "10.0.0.1", 1259)}));
    // What remains is the note from sending camera A on its own. With a summary it would have been
    // replaced by a count of one.
    EXPECT_EQ(store->mixerNote(), L10n::trFormat("CAM {0} ({1}) an den Mischer gesendet.", 1, QString("10.0.0.1")));
}

}  // namespace
