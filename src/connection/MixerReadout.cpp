// Mixer: creation from the stored settings, connecting, the read-out, the
// status poll and meter request, and the readers derived from `state`.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>

#include "connection/Mixer.h"
#include "connection/NameBook.h"
#include "base/Settings.h"

namespace {

const QString kAddress = QStringLiteral("address");
const QString kInputNames = QStringLiteral("inputNames");
const QString kButtonMap = QStringLiteral("buttonMap");
const QString kGet = QStringLiteral("get");

// A base-10 integer: an optional sign followed by digits only.
std::optional<int> decimalInt(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype start = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    const int n = (text.front() == u'+' ? text.mid(1) : text).toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

// The integers of a list answer, each at its first occurrence, at most `limit`.
QList<int> uniqueInts(const QList<JV>& values, int limit) {
    QList<int> out;
    QSet<qint64> seen;
    for (qint64 n : Wire::ints(values)) {
        if (out.size() >= limit) break;
        if (seen.contains(n)) continue;
        seen.insert(n);
        out.append(int(n));
    }
    return out;
}

// Trims spaces and tabs (not line breaks) at both ends.
QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    return s.mid(b, e - b);
}

// The first `n` user-perceived characters.
QString firstGraphemes(const QString& s, int n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    qsizetype pos = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return s;
        pos = next;
        ++count;
    }
    return s.left(pos);
}

}  // namespace

// --- Stored names and button order ------------------------------------------

void Mixer::loadStored() {
    Settings& settings = Settings::shared();

    QMap<int, QString> names;
    const QByteArray data = settings.data(kInputNames);
    if (!data.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        bool allText = error.error == QJsonParseError::NoError && doc.isObject();
        const QJsonObject obj = doc.object();
        for (auto it = obj.begin(); allText && it != obj.end(); ++it)
            if (!it.value().isString()) allText = false;
        if (allText) {
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                if (const auto id = decimalInt(it.key())) names.insert(*id, it.value().toString());
            }
        }
    }
    names_ = names;

    QList<int> order;
    for (qint64 n : settings.numbers(kButtonMap)) order.append(int(n));
    buttonMap_ = order;

    publishNameBook();
}

// --- Connection ---------------------------------------------------------------

void Mixer::resetForConnect() {
    if (!state_.isEmpty()) {
        state_.clear();
        emit stateChanged();
    }
    hold_.clear();
    setSynced(false);
    setLastError(std::nullopt);
}

void Mixer::stopSimulatorIfRunning() {
    if (!simulated_) return;
    stopSimulator_();
    setSimulated(false);
}

void Mixer::connect(const QString& address) {
    const QString trimmed = address.trimmed();
    stopSimulatorIfRunning();
    setAddress(trimmed);
    Settings::shared().setText(kAddress, trimmed);
    resetForConnect();
    conn_->connect(trimmed);
}

void Mixer::disconnect() {
    conn_->disconnect();
    if (!simulated_) {
        Settings::shared().remove(kAddress);
    } else {
        stopSimulator_();
        setSimulated(false);
        setAddress(QString());
    }
}

void Mixer::connectSimulator() {
    const quint16 port = startSimulator_(simulatorPort_);
    setSimulated(true);
    setAddress(QStringLiteral("127.0.0.1:") + QString::number(port ? port : simulatorPort_));
    resetForConnect();
    conn_->connect(address_);
}

// --- Read-out -----------------------------------------------------------------

void Mixer::sync() {
    if (!connected()) return;
    const int token = ++syncToken_;
    setSynced(false);

    QList<Cmd> first;
    for (const QString& id : Catalog::first()) first.append(Cmd(id, kGet));
    conn_->send(first);

    QTimer::singleShot(timing_.secondWaveMs, Qt::PreciseTimer, this, [this, token] { secondWave(token); });
}

void Mixer::secondWave(int token) {
    if (syncToken_ != token || !connected()) return;

    QList<Cmd> list;
    auto getAt = [&list](const QString& id, int index) { list.append(Cmd(id, kGet, {JV(index)})); };

    for (const QString& id : Catalog::globals()) list.append(Cmd(id, kGet));
    for (const Param& p : Catalog::allParams()) {
        if (p.scope == Scope::global) {
            list.append(Cmd(p.id, kGet));
        } else {
            for (int i : indices(p.scope)) getAt(p.id, i);
        }
    }
    for (const auto& [id, scope] : Catalog::extraIndexed())
        for (int i : indices(scope)) getAt(id, i);
    getAt(QStringLiteral("audioMixerHeadphone"), 2301);
    for (int i = 0; i < 32; ++i) getAt(QStringLiteral("still"), i);
    for (int i = 0; i < 7; ++i) getAt(QStringLiteral("ptzInfo"), i);
    for (int p : indices(Scope::player)) {
        getAt(QStringLiteral("playFileName"), p);
        getAt(QStringLiteral("playList"), p);
    }

    conn_->send(list);
    log_->add(LogBook::status, QStringLiteral("Zustand wird eingelesen (") + QString::number(list.size()) +
                           QStringLiteral(" Abfragen)"));

    QTimer::singleShot(timing_.thirdWaveMs, Qt::PreciseTimer, this, [this, token] { thirdWave(token); });
}

void Mixer::thirdWave(int token) {
    if (syncToken_ != token || !connected()) return;
    setSynced(true);
}

void Mixer::poll() {
    if (!connected() || !synced_) return;
    QList<Cmd> list;
    for (const char* id : {"pgmIndex", "pvwIndex", "transitionStatus", "ftbStatus", "recordStatus", "recordDuration",
                           "recordFree", "ISORecordFree"})
        list.append(Cmd(QString::fromLatin1(id), kGet));
    auto getAt = [&list](const QString& id, int index) { list.append(Cmd(id, kGet, {JV(index)})); };
    for (int i = 0; i < 3; ++i) getAt(QStringLiteral("liveStreamOutputStatus"), i);
    for (int i : indices(Scope::player)) getAt(QStringLiteral("playStatus"), i);
    for (int i : indices(Scope::key)) getAt(QStringLiteral("keyOnAir"), i);
    for (int i : indices(Scope::dsk)) getAt(QStringLiteral("dskOnAir"), i);
    conn_->send(list);
}

void Mixer::meterTick() {
    if (connected()) {
        conn_->send({Cmd(QStringLiteral("audioMeter"), kGet)});
    } else {
        meters_->clear();
    }
}

// --- Derived readers ----------------------------------------------------------

int Mixer::count(const QString& id, int fallback, int limit) const {
    const QList<JV> values = state_.value(id);
    if (values.isEmpty()) return fallback;
    const auto n = values.first().asInt();
    if (!n || *n < 0) return fallback;
    return int(std::min<qint64>(*n, limit));
}

QList<int> Mixer::sourceList(const QString& id) const { return uniqueInts(state_.value(id), maxSourceList); }

QList<int> Mixer::indices(Scope scope) const {
    auto range = [](int n) {
        QList<int> out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) out.append(i);
        return out;
    };
    switch (scope) {
        case Scope::global:
            return {};
        case Scope::key:
            return range(count(QStringLiteral("keyCount"), 4, 8));
        case Scope::dsk:
            return range(count(QStringLiteral("dskCount"), 2, 4));
        case Scope::window:
            return range(count(QStringLiteral("multiSourceWindowCount"), 4, 8));
        case Scope::player:
            return range(count(QStringLiteral("playCount"), 2, 4));
        case Scope::color:
            return {0, 1};
        case Scope::stream:
            return {0, 1, 2};
        case Scope::media:
            return {0, 1};
        case Scope::audio:
            return sourceList(QStringLiteral("audioMixerInputSourceList"));
        case Scope::mic: {
            QList<int> out;
            for (qint64 n : Wire::ints(state_.value(QStringLiteral("audioMixerInputSourceList"))))
                if (n >= 1301 && n <= 1399) out.append(int(n));
            return out;
        }
        case Scope::output:
            return sourceList(QStringLiteral("outSourceList"));
        case Scope::iso:
            return sourceList(QStringLiteral("recordISOChannelList"));
    }
    return {};
}

QList<int> Mixer::rawInputs() const {
    QList<int> out = uniqueInts(state_.value(QStringLiteral("inputList")), maxInputs);
    if (out.isEmpty()) out = {1, 2, 3, 4, 5, 6, 7, 8};
    return out;
}

QList<int> Mixer::inputs() const {
    const QList<int> raw = rawInputs();
    if (buttonMap_.isEmpty()) return raw;
    QList<int> out;
    out.reserve(raw.size());
    QSet<int> taken;
    const QSet<int> present(raw.begin(), raw.end());
    for (int id : buttonMap_) {
        if (present.contains(id) && !taken.contains(id)) {
            out.append(id);
            taken.insert(id);
        }
    }
    for (int id : raw) {
        if (!taken.contains(id)) {
            out.append(id);
            taken.insert(id);
        }
    }
    return out;
}

QList<Mixer::Macro> Mixer::macros() const {
    static const QString prefix = QStringLiteral("macroInfos#");
    QList<Macro> out;
    for (auto it = state_.cbegin(); it != state_.cend(); ++it) {
        if (!it.key().startsWith(prefix)) continue;
        const auto n = decimalInt(QStringView(it.key()).mid(prefix.size()));
        if (!n) continue;
        const QList<JV>& values = it.value();
        Macro m;
        m.id = *n;
        m.name = values.isEmpty() ? QString() : values.at(0).asString();
        m.note = values.size() < 2 ? QString() : values.at(1).asString();
        const QList<JV> run = state_.value(key(QStringLiteral("macroRunIndex"), *n));
        m.running = !run.isEmpty() && run.first().asBool();
        out.append(m);
    }
    std::stable_sort(out.begin(), out.end(), [](const Macro& a, const Macro& b) { return a.id < b.id; });
    return out;
}

bool Mixer::recording() const {
    const QList<JV> values = state_.value(QStringLiteral("recordStatus"));
    if (values.isEmpty()) return false;
    const auto n = values.first().asInt();
    return n && *n != 0;
}

QString Mixer::deviceTitle() const {
    const QList<JV> values = state_.value(QStringLiteral("deviceName"));
    const QString name = values.isEmpty() ? QString() : values.first().asString();
    return name.isEmpty() ? QStringLiteral("DuRaziza") : name;
}

QList<int> Mixer::liveStates() const {
    QList<int> out;
    for (int i = 0; i < 3; ++i) {
        const QList<JV> values = state_.value(key(QStringLiteral("liveStreamOutputStatus"), i));
        const auto n = values.isEmpty() ? std::nullopt : values.first().asInt();
        out.append(n ? int(*n) : 0);
    }
    return out;
}

// --- Names, button order, camera table ------------------------------------------

void Mixer::publishNameBook() {
    NameBook::Table table;
    table.reserve(names_.size());
    for (auto it = names_.cbegin(); it != names_.cend(); ++it) table.insert(it.key(), it.value());
    NameBook::replace(std::move(table));
}

void Mixer::setName(int id, const QString& name) {
    const QString trimmed = trimBlanks(name);
    QMap<int, QString> next = names_;
    if (trimmed.isEmpty()) {
        next.remove(id);
    } else {
        next.insert(id, firstGraphemes(trimmed, longestName));
    }
    if (next != names_) {
        names_ = next;
        emit namesChanged();
    }
    publishNameBook();

    QJsonObject obj;
    for (auto it = names_.cbegin(); it != names_.cend(); ++it) obj.insert(QString::number(it.key()), it.value());
    Settings::shared().setData(kInputNames, QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

void Mixer::setSlot(int position, int source) {
    QList<int> list = inputs();
    if (position < 0 || position >= list.size()) return;
    const qsizetype from = list.indexOf(source);
    if (from < 0) return;
    list.swapItemsAt(from, position);
    if (buttonMap_ != list) {
        buttonMap_ = list;
        emit buttonMapChanged();
    }
    QList<qint64> stored;
    for (int id : list) stored.append(id);
    Settings::shared().setNumbers(kButtonMap, stored);
}

void Mixer::resetInputLayout() {
    if (!buttonMap_.isEmpty()) {
        buttonMap_.clear();
        emit buttonMapChanged();
    }
    if (!names_.isEmpty()) {
        names_.clear();
        emit namesChanged();
    }
    publishNameBook();
    Settings::shared().remove(kButtonMap);
    Settings::shared().remove(kInputNames);
}

bool Mixer::setSwitcherCamera(int slot, const QString& ip, CameraProto proto) {
    if (!connected() || slot < 1 || slot > 7 || proto == CameraProto::tcp || ip.isEmpty()) return false;
    const QString name =
        proto == CameraProto::sony ? QStringLiteral("Sony VISCA over IP") : QStringLiteral("PTZ Optics Visca UDP");
    set(QStringLiteral("ptzInfo"), slot - 1, {JV(name), JV(ip), JV(proto.port()), JV(QString()), JV(QString())}, false);
    const int index = slot - 1;
    QTimer::singleShot(timing_.cameraRereadMs, Qt::PreciseTimer, this,
                       [this, index] { conn_->send({Cmd(QStringLiteral("ptzInfo"), kGet, {JV(index)})}); });
    return true;
}
