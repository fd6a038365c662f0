/*
 * Keeps a switcher's demo state in memory and turns one command into replies and pushes. Plain
 * values sit in one table by id, per-index values in another under "id#index", macros in a map of
 * their own. Reads compute the meter levels and recording duration from the time passed in and
 * take the rest from those tables, with 0 for what is not there. Writes first try the commands
 * with effects of their own, then fall through to a generic store that pushes what it stored.
 * `reset()` must run before reads give the demo values.
 */
#include "simulator/SimulatorRules.h"

#include <cmath>

#include "connection/ParamIds.h"

namespace {

using Values = SimulatorRules::Values;

// Index 2 of "pipSize" becomes "pipSize#2". The pushes use the same form as their state key, so
// storage and replacement of unsent pushes agree on what one value is.
QString keyFor(const QString& id, qint64 index) { return id + QLatin1Char('#') + QString::number(index); }

// Index of a received command: the integer view of its first value, 0 without one.
qint64 indexOf(const Values& value) {
    if (value.isEmpty()) return 0;
    // A first value with no integer view also counts as index 0, so such a command shares the key
    // of index 0.
    return value.first().asInt().value_or(0);
}

Values texts(std::initializer_list<const char*> list) {
    Values out;
    for (const char* s : list) out.append(JV(s));
    return out;
}

std::map<qint64, QStringList> defaultMacros() {
    return {{0, {QStringLiteral("Opener"), QStringLiteral("Intro mit Bauchbinde")}},
            {3, {QStringLiteral("Abspann"), QString()}}};
}

Cmd reply(const QString& id, Values v) { return Cmd(id, Verb::get, std::move(v)); }

// Levels of eight sources swinging between -45 and -15 with the clock.
Values meterLevels(double t) {
    static const int sources[] = {1, 2, 3, 4, 5, 6, 7, 8, 4001, 4002, 4003, 4004};
    Values v;
    v.reserve(40);
    for (int i = 0; i < 12; ++i) {
        // Skipping every third entry leaves sources 1, 2, 4, 5, 7, 8, 4002 and 4003; at five
        // values each they fill the 40 reserved places.
        if (i % 3 == 2) continue;
        // The sine is mapped from -1..1 to 0..1, then to -45..-15. For i = 0 and t = 0 that is 0.5
        // * 30 - 45 = -30, sent as 1, -30, -30, -32, -32. The factor and offset by i keep the
        // sources from moving together.
        const double L = (std::sin((i * 0.4 + 1.3) * t + i) * 0.5 + 0.5) * 30.0 - 45.0;
        v << JV(sources[i]) << JV(L) << JV(L) << JV(L - 2) << JV(L - 2);
    }
    return v;
}

}  // namespace

SimulatorRules::SimulatorRules(int maxExtraKeys, ValueBudget values)
    : macros_(defaultMacros()), extras_(maxExtraKeys, QStringLiteral("simulator")), values_(std::move(values)) {}

// The extra-key and value accounts are emptied together with the tables they watch. The demo
// values are then stored directly, without passing `room()` or `values_`.
void SimulatorRules::reset() {
    macros_ = defaultMacros();
    recordingSince_.reset();
    globals_.clear();
    indexed_.clear();
    extras_.clear();
    values_.clear();

    // Source lists are one comma-separated string in a single value, unlike the lists built with
    // `texts()`, which hold one value per entry.
    const QString inputs = QStringLiteral("1,2,3,4,5,6,7,8,4001,4002,4003,4004,3010,3020,5001,2001,2002,1000,0");
    const QString outs = QStringLiteral("21001,21002,20001,20002,22001");
    globals_[Id::deviceName] = {JV("DuRaziza Tavinor 12 ISO (Simulator)")};
    globals_[Id::deviceType] = {JV(20)};
    globals_[Id::version] = {JV("1.0.0-sim")};
    globals_[Id::buildInfo] = {JV("sim")};
    globals_[Id::deviceId] = {JV("SIM-0001")};
    globals_[Id::inputList] = {JV(inputs)};
    globals_[Id::keyCount] = {JV(4)};
    globals_[Id::dskCount] = {JV(2)};
    globals_[Id::playCount] = {JV(2)};
    globals_[Id::multiSourceWindowCount] = {JV(4)};
    globals_[Id::audioMixerInputSourceList] = {JV("1,2,3,4,5,6,7,8,4001,4002,4003,4004,1301,1302,1303,1304")};
    globals_[Id::recordISOChannelList] = {JV("1,2,3,4,5,6,7,8")};
    globals_[Id::outSourceList] = {JV(outs)};
    globals_[Id::audioMixerOutSourceList] = {JV(outs)};
    globals_[Id::audioMixerOutSourceRange] = {JV(10010), JV(2301)};
    globals_[Id::pgmIndex] = {JV(1)};
    globals_[Id::pvwIndex] = {JV(2)};
    globals_[Id::transitionStatus] = {JV(0)};
    globals_[Id::ftbStatus] = {JV(0)};
    globals_[Id::transitionStyle] = {JV("Mix")};
    globals_[Id::transitionMixRate] = {JV(1)};
    globals_[Id::transitionDipRate] = {JV(1)};
    globals_[Id::transitionWipeRate] = {JV(1)};
    globals_[Id::previewTransition] = {JV(0)};
    globals_[Id::recordStatus] = {JV(0)};
    globals_[Id::recordDuration] = {JV(0)};
    globals_[Id::recordFree] = {JV(512000), JV(36000)};
    globals_[Id::ISORecordFree] = {JV(512000), JV(7200)};
    globals_[Id::recordFormat] = {JV("H.264")};
    globals_[Id::recordBitrate] = {JV(1)};
    globals_[Id::outFormat] = {JV("1080p50")};
    globals_[Id::outFormatList] = texts({"1080p60", "1080p59.94", "1080p50", "1080p30", "1080p25", "1080p24"});
    globals_[Id::playbackModeRange] = texts({"Play Once", "Loop", "Play All"});
    globals_[Id::multiViewLayout] = {JV(0)};
    globals_[Id::liveStreamOutputBitrate] = {JV(1)};
    globals_[Id::audioMixerHeadphoneSourceList] = {JV("10010,1,2,3,4,1301,1302")};
    globals_[Id::patternWipeList] = {JV("0,1,2,3,4,5,6,7,8,9,10")};
    // A flat list read in threes: service, server name, address.
    globals_[Id::liveStreamOutputProfile] =
        texts({"Twitch", "Auto", "rtmp://live.twitch.tv/app", "YouTube", "Primary", "rtmp://a.rtmp.youtube.com/live2"});
    globals_[QStringLiteral("inputExternalPortTypeRange")] = texts({"HDMI", "SDI", "HDMI Scaling"});
    globals_[QStringLiteral("auxTypeRange")] = texts({"NDI", "RTMP", "SRT Listener", "SRT Caller"});
    for (const char* id : {"lumaFillSourceList", "lumaKeySourceList", "chromaFillSourceList", "patternFillSourceList",
                           "pipFillSourceList", "dskFillSourceList", "dskKeySourceList", "transitionDipFillSourceList",
                           "transitionWipeFillSourceList", "multiSourceWindowSourceList", "multiSourceFillSourceList"})
        globals_[QString::fromLatin1(id)] = {JV(inputs)};

    // Stores the same value under each given index. The value leaves the index out, because
    // `get()` puts the asked index in front: a read of "audioMixerHeadphone" with 2301 returns
    // 2301, -6, 10010.
    auto put = [this](const char* id, std::initializer_list<int> indexes, const Values& v) {
        for (int n : indexes) indexed_[keyFor(QString::fromLatin1(id), n)] = v;
    };
    const auto outputs = {21001, 21002, 20001, 20002, 22001};
    put("outSourceRange", outputs,
        {JV(10010), JV(10011), JV(9001), JV(1), JV(2), JV(3), JV(4), JV(5), JV(6), JV(7), JV(8)});
    put("outSource", outputs, {JV(10010)});
    put("audioMixerOutSource", outputs, {JV(10010)});
    const char* keyTypes[] = {"Luma", "Chroma", "Pattern", "PIP"};
    for (int n = 0; n < 4; ++n) put("keyType", {n}, {JV(keyTypes[n])});
    put("pipSize", {0, 1, 2, 3}, {JV(33)});
    put("pipXPosition", {0, 1, 2, 3}, {JV(10.6)});
    put("pipYPosition", {0, 1, 2, 3}, {JV(6)});
    put("audioMixerHeadphone", {2301}, {JV(-6), JV(10010)});
    put("playList", {0, 1}, texts({"intro.mp4", "pause.mp4", "abspann.mov"}));
    put("playFileName", {0, 1}, {JV("")});
    put("auxType", {4003, 4004}, {JV("NDI")});
    put("inputExternalPortType", {1, 2, 3, 4, 5, 6, 7, 8}, {JV("HDMI")});
    put("hdmiScalingSize", {0, 1, 2}, {JV(100)});
    put("hdmiScalingXPosition", {0, 1, 2}, {JV(0)});
    put("hdmiScalingYPosition", {0, 1, 2}, {JV(0)});
    put("hdmiScalingEdit", {0, 1, 2}, {JV(0)});
    put("ndiSource", {0, 1, 2, 3}, {JV(""), JV("")});
    // Texts and choices start as a real device reports them, never as the
    // bare 0 an unknown id answers with.
    put("playbackMode", {0, 1}, {JV("Play Once")});
    put("playbackCutLogic", {0, 1}, {JV("Switch")});
    globals_[Id::multiSourcePlaceIn] = {JV("Background")};
    put("liveStreamOutputServiceName", {0}, {JV("YouTube")});
    put("liveStreamOutputUrl", {0}, {JV("rtmp://a.rtmp.youtube.com/live2")});
    put("liveStreamOutputServiceName", {1}, {JV("Twitch")});
    put("liveStreamOutputUrl", {1}, {JV("rtmp://live.twitch.tv/app")});
    put("liveStreamOutputServiceName", {2}, {JV("")});
    put("liveStreamOutputUrl", {2}, {JV("")});
    put("liveStreamOutputKey", {0, 1, 2}, {JV("")});
    // Numbers whose range starts above 0: keys at full size, a one-second mix for the downstream keys.
    for (const char* id : {"lumaSize", "chromaSize", "patternSize"}) put(id, {0, 1, 2, 3}, {JV(100)});
    put("dskSize", {0, 1}, {JV(100)});
    put("dskRate", {0, 1}, {JV(1.0)});
    put("multiSourceWindowSize", {0, 1, 2, 3}, {JV(50)});  // four quarters, 25 % the least
}

SimulatorRules::Answer SimulatorRules::answer(const Cmd& c, double now) {
    if (c.type == Verb::get) return {get(c, now), {}, {}};
    Answer a;
    if (c.type == Verb::set) set(c, now, a);
    return a;
}

// The computed ids are tested before the tables, so a value written to the recording duration is
// stored and pushed but does not change what a read returns.
QList<Cmd> SimulatorRules::get(const Cmd& c, double now) const {
    const QString& id = c.id;
    if (id == Id::macroInfos) {
        QList<Cmd> out;
        // One reply per macro, in ascending index order, each with index, name and description.
        // With no macros left the asker gets no reply at all.
        for (const auto& [index, entry] : macros_) {
            Values v{JV(index)};
            for (const QString& s : entry) v.append(JV(s));
            out.append(reply(id, v));
        }
        return out;
    }
    if (id == QLatin1String("audioMeter")) return {reply(id, meterLevels(now))};
    if (id == Id::recordDuration) {
        // Rounded to whole seconds: started at 100.0 and read at 102.6, the duration is 3. It
        // falls back to 0 once recording stops.
        const double seconds = recordingSince_ ? std::round(now - *recordingSince_) : 0.0;
        return {reply(id, {JV(seconds)})};
    }
    if (!c.value.isEmpty()) {
        // The reply repeats the index value just as the client sent it, even where `indexOf()`
        // read it as 0 for the lookup.
        Values v{c.value.first()};
        const auto it = indexed_.constFind(keyFor(id, indexOf(c.value)));
        if (it != indexed_.constEnd())
            v.append(*it);
        else
            v.append(JV(0));
        return {reply(id, v)};
    }
    const auto it = globals_.constFind(id);
    return {reply(id, it != globals_.constEnd() ? *it : Values{JV(0)})};
}

bool SimulatorRules::room(bool held, const QString& id, std::optional<qint64> index) {
    // The order matters: a key already held or one of the catalog's own returns early and never
    // reaches `extras_.admit()`, so rewriting it is possible even when the cap is reached.
    return held || StateBound::ownKey(id, index) || extras_.admit(id);
}

void SimulatorRules::set(const Cmd& c, double now, Answer& out) {
    // Appends to both lists together, which keeps `keys[i]` the state key of `everyone[i]`.
    auto push = [&out](const QString& id, Values v, const QString& key) {
        out.everyone.append(Cmd(id, Verb::pus, std::move(v)));
        out.keys.append(key);
    };
    const QString& id = c.id;
    const Values& v = c.value;
    // Tested ahead of every branch, so an oversized value stops the special commands too, before
    // any state has changed.
    if (!values_.fits(id, StateBound::valueChars(v))) return;

    if (id == Command::cutTransition || id == Command::autoTransition) {
        const QString pgm = Id::pgmIndex, pvw = Id::pvwIndex;
        // Both values are copied before either is overwritten. From the demo state, program 1 and
        // preview 2 become 2 and 1. An automatic transition swaps at once just like a cut, and the
        // transition status stays as it was.
        const Values oldPgm = globals_.value(pgm), oldPvw = globals_.value(pvw);
        globals_[pgm] = oldPvw;
        globals_[pvw] = oldPgm;
        push(pgm, globals_[pgm], pgm);
        push(pvw, globals_[pvw], pvw);
        return;
    }
    if (id == Command::ftb) {
        const QString key = Id::ftbStatus;
        const Values cur = globals_.value(key);
        // Toggles: a held true value becomes 0, while a false or absent one becomes 1.
        globals_[key] = {JV(!cur.isEmpty() && cur.first().asBool() ? 0 : 1)};
        push(key, globals_[key], key);
        return;
    }
    if (id == Command::recordStart || id == Command::recordStop) {
        const bool on = id == Command::recordStart;
        const QString key = Id::recordStatus;
        globals_[key] = {JV(on ? 1 : 0)};
        if (on)
            recordingSince_ = now;
        else
            recordingSince_.reset();
        push(key, globals_[key], key);
        return;
    }
    if (id == Command::live) {
        if (v.isEmpty()) return;
        const bool on = v.first().asBool();
        for (int n = 0; n < 3; ++n) {
            // Going live starts only the outputs whose enable value is true. With output 1 alone
            // enabled, a true value gives the statuses 0, 1, 0; a false one gives 0 for all three.
            // Each status is pushed even if it did not change.
            const Values enable = indexed_.value(keyFor(Id::liveStreamOutputEnable, n));
            const bool enabled = !enable.isEmpty() && enable.first().asBool();
            const int status = on && enabled ? 1 : 0;
            indexed_[keyFor(Id::liveStreamOutputStatus, n)] = {JV(status)};
            push(Id::liveStreamOutputStatus, {JV(n), JV(status)}, keyFor(Id::liveStreamOutputStatus, n));
        }
        return;
    }
    if (id == Command::macroRecordStart) {
        if (v.size() < 2) return;
        const auto index = v.first().asInt();
        // An index without an integer view drops the write here, whereas `indexOf()` would have
        // turned it into 0 and replaced macro 0.
        if (!index) return;
        if (!room(macros_.count(*index) > 0, Id::macroInfos, *index)) return;
        // Replaces a macro already at this index; a missing description is stored as an empty
        // text. Nothing is pushed, so clients see the change when they next read the macros.
        macros_[*index] = {v[1].asString(), v.size() > 2 ? v[2].asString() : QString()};
        return;
    }
    if (id == Command::removeMacro) {
        if (v.isEmpty()) return;
        const auto index = v.first().asInt();
        if (!index) return;
        macros_.erase(*index);
        return;
    }
    if (id == Command::playOpen) {
        if (v.size() < 2) return;
        const qint64 p = indexOf(v);
        // Both keys must find room before either is stored, so a refused open leaves file name and
        // status as they were.
        if (!room(indexed_.contains(keyFor(Id::playStatus, p)), Id::playStatus, p)) return;
        if (!room(indexed_.contains(keyFor(Id::playFileName, p)), Id::playFileName, p)) return;
        indexed_[keyFor(Id::playFileName, p)] = {v[1]};
        // The same status a false play/pause write gives: the file is loaded but not playing. No
        // push goes out for an open.
        indexed_[keyFor(Id::playStatus, p)] = {JV(2)};
        return;
    }
    if (id == Id::playPause) {
        if (v.size() < 2) return;
        const qint64 p = indexOf(v);
        if (!room(indexed_.contains(keyFor(Id::playStatus, p)), Id::playStatus, p)) return;
        const int status = v[1].asBool() ? 1 : 2;
        indexed_[keyFor(Id::playStatus, p)] = {JV(status)};
        push(Id::playStatus, {v.first(), JV(status)}, keyFor(Id::playStatus, p));
        return;
    }
    if (id == Command::ndiInputSearch) {
        const QString key = Id::ndiSource;
        // The search finishes at once with two fixed results at indexes 0 and 1; the entries at 2
        // and 3 stay. Each push carries the index in front of the stored pair.
        indexed_[keyFor(key, 0)] = {JV("MACBOOK (OBS)"), JV("192.168.178.50:5961")};
        indexed_[keyFor(key, 1)] = {JV("KAMERA-PC (vMix)"), JV("192.168.178.51:5961")};
        push(key, Values{JV(0)} + indexed_[keyFor(key, 0)], keyFor(key, 0));
        push(key, Values{JV(1)} + indexed_[keyFor(key, 1)], keyFor(key, 1));
        return;
    }
    // An id already held without an index takes the whole list as its value, however long, as the
    // two numbers of the free recording space need. An unknown id is stored this way only with
    // exactly one value.
    if (globals_.contains(id) || v.size() == 1) {
        if (!room(globals_.contains(id), id, std::nullopt)) return;
        if (!values_.admit(id, id, StateBound::valueChars(v))) return;
        globals_[id] = v;
        push(id, v, id);
        return;
    }
    // The first value is the index: "pipSize" with 2, 50 stores 50 under "pipSize#2" and pushes 2,
    // 50. A write without values to an id not held matches neither branch and is dropped.
    if (v.size() >= 2) {
        const QString key = keyFor(id, indexOf(v));
        if (!room(indexed_.contains(key), id, indexOf(v))) return;
        if (!values_.admit(id, key, StateBound::valueChars(v, 1))) return;
        indexed_[key] = v.mid(1);
        push(id, v, key);
    }
}
