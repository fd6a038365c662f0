/*
 * Ties the mixer to the phone page: it runs the network service on a thread of its own and keeps
 * the access key and the published url. A request comes in through handle(), respond() checks the
 * key and then acts on the mixer, and the answer is queued back to the service under its
 * connection number. For a listener, start() asks for a port, listenerReady() publishes it and
 * listenerFailed() moves on to the next, with generation numbers sorting out late reports. The
 * setters announce only real changes, and UrlWatch joins those that affect the url.
 */
#include "webremote/WebRemote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "base/SecretStore.h"
#include "base/Settings.h"
#include "connection/Link.h"
#include "connection/LocalAddress.h"
#include "connection/MixerFace.h"
#include "connection/NameBook.h"
#include "connection/ParamIds.h"
#include "webremote/ControlPage.h"
#include "webremote/WebHttp.h"

namespace {
// The key's name in the secret store: the name of the setting an older
// version kept it in.
const QString& kKeyName = WebSettings::key.key;
// The 31 characters leave out i, l, o, 0 and 1, which are easily misread. None of them needs
// escaping in a URL, which matters because url() appends the key as it is.
constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
// Ten characters out of 31 give 31^10, about 8.2 * 10^14 possible keys.
constexpr int kKeyLength = 10;
// A shorter key from the secret store or the settings counts as no key: one of 7 characters is
// replaced by a new one.
constexpr int kShortestKey = 8;

const char* const kNoPort = "Kein freier Port für das Web-Control gefunden.";
const char* const kNoAddress = "Keine Netzwerkadresse gefunden (WLAN/LAN aus?).";
const char* const kForbidden = "Zugriff nur über den QR-Code aus Tavinor.";
// Where the key is kept when the secret store cannot take it.
const char* const kNoteSetting =
    "Kein Schlüsselbund erreichbar: der Zugangsschlüssel bleibt ungeschützt in den Einstellungen.";
const char* const kNoteRun = "Kein Schlüsselbund erreichbar: der Zugangsschlüssel gilt nur bis zum Beenden.";

// An optional sign and digits, nothing else.
bool strictDecimal(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    return re.match(text).hasMatch();
}

// -1 stands for no usable value: an empty list, a first value that is no integer, or one outside
// the range of int. The page lights no key for it.
int firstInt(const QList<JV>& values) {
    if (values.isEmpty()) return -1;
    const auto n = values.first().asInt();
    return n && *n >= INT_MIN && *n <= INT_MAX ? int(*n) : -1;
}

}  // namespace

// Emits urlChanged once, at the end of the outermost change, when the url differs.
class UrlWatch {
public:
    // Only the outermost watch, created at depth 0, remembers the url; nested ones just count. In
    // listenerReady() the setters open watches of their own at depth 2, which stay silent, and the
    // one at depth 1 compares at the end. Watches must be local variables so that they end in
    // reverse order.
    explicit UrlWatch(WebRemote* w, int& depth) : w_(w), depth_(depth), before_(depth == 0 ? w->url() : QString()) {
        ++depth_;
    }
    ~UrlWatch() {
        // The depth is already back at 0 when the signal goes out, so a slot that changes the url
        // again gets an announcement of its own.
        if (--depth_ == 0 && w_->url() != before_) emit w_->urlChanged();
    }

private:
    WebRemote* w_;
    int& depth_;
    QString before_;
};

WebRemote::WebRemote(QObject* parent) : WebRemote(Options{}, parent) {}

WebRemote::WebRemote(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // The options can bring another secret store; without one the shared store is used. The
    // pointer must be set before loadKey() at the end, which reads through it.
    secrets_ = options_.secrets ? options_.secrets : &SecretStore::shared();
    WebService::Callbacks cb;
    cb.ready = [this](quint64 g, quint16 p) { listenerReady(g, p); };
    cb.failed = [this](quint64 g) { listenerFailed(g); };
    cb.request = [this](quint64 c, const QString& target) { handle(c, target); };
    service_ = new WebService(this, std::move(cb), options_.limits);
    service_->moveToThread(&thread_);
    // The service lives on the other thread, so it is not deleted directly: its deletion is tied
    // to the end of that thread.
    connect(&thread_, &QThread::finished, service_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("tavinor.web"));
    thread_.start();
    // Comes last because useKey() posts the key to the service, which has to exist by then.
    loadKey();
}

// The blocking call below waits for the service thread to run it, so this object must be destroyed
// from another thread; on the service thread itself it would deadlock.
WebRemote::~WebRemote() {
    // Close every socket on the service thread, then end it; answers and
    // reports still on their way to this object are discarded with it.
    QMetaObject::invokeMethod(
        service_, [s = service_] { s->shutdown(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    // quit() only asks the event loop to end. Destroying a QThread that still runs aborts the
    // program, so the destructor waits for it.
    thread_.wait();
}

QString WebRemote::makeKey() {
    // sizeof counts the closing nul, hence 32 - 1 = 31. bounded(31) then yields 0 to 30, so the
    // nul can never become part of a key.
    constexpr int alphabetSize = int(sizeof(kAlphabet)) - 1;
    static_assert(alphabetSize == 31);
    QString key;
    key.reserve(kKeyLength);
    for (int i = 0; i < kKeyLength; ++i)
        key.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(alphabetSize)]));
    return key;
}

MixerFace* WebRemote::mixer() const { return mixer_; }

// Null is allowed: until a mixer is set, respond() answers 503 to requests that carry the right
// key.
void WebRemote::setMixer(MixerFace* mixer) { mixer_ = mixer; }

QString WebRemote::url() const {
    // Without a listener, an address or a key there is no link to show, and the empty string says
    // so. Each setter of a part of the url therefore holds a UrlWatch.
    if (!running_ || address_.isEmpty() || key_.isEmpty()) return QString();
    return QStringLiteral("http://") + address_ + u':' + QString::number(port_) + QStringLiteral("/?k=") + key_;
}

// ---------------------------------------------------------------- the key

void WebRemote::loadKey() {
    // A key the settings still hold answers at once: a secret store that does
    // not answer (or answers late) must not keep a phone with that key out.
    // What the store says when it answers is taken then (keyRead).
    const QString stored = Settings::shared().get(WebSettings::key);
    if (stored.size() >= kShortestKey) useKey(stored);
    // keyLoaded_ is still false here, even when a key from the settings is already in use, so the
    // answer of the store can replace that key.
    secrets_->read(kKeyName, this, [this](const SecretStore::ReadResult& r) { keyRead(int(r.found), r.value); });
}

// Settles which key counts once the secret store has answered. A usable key in the store wins over
// the settings; if the store answers without one, the key from the settings moves into it or a new
// one is made; if the store is unavailable, the key from the settings stays in use, or a new one
// lasts for this run.
void WebRemote::keyRead(int foundCode, const QString& value) {
    if (keyLoaded_) return;  // a new key was made meanwhile
    keyLoaded_ = true;
    UrlWatch watch(this, urlDepth_);
    Settings& settings = Settings::shared();
    const auto found = SecretStore::Found(foundCode);
    const QString stored = settings.get(WebSettings::key);
    if (found == SecretStore::Found::value && value.size() >= kShortestKey) {
        useKey(value);
        // The secret store holds the key: a copy in the clear has no use.
        if (settings.contains(WebSettings::key)) settings.remove(WebSettings::key);
        return;
    }
    // Also reached when the store holds a key that is too short; the write below then replaces it.
    if (found != SecretStore::Found::unavailable) {
        if (stored.size() >= kShortestKey) {
            useKey(stored);
            // The copy in the settings is removed only after the write has succeeded, so a failed
            // write does not lose the key.
            storeKey(stored, true);
        } else {
            // The new key is in use at once, without waiting for the write.
            useKey(makeKey());
            storeKey(key_, false);
        }
        return;
    }
    // No secret store: never write a key into the settings.
    if (stored.size() >= kShortestKey) {
        useKey(stored);
        setKeyNote(QString::fromUtf8(kNoteSetting));
    } else {
        useKey(makeKey());
        setKeyNote(QString::fromUtf8(kNoteRun));
    }
}

// Writes the key and takes the outcome later. `fromSetting` only picks the note for a failure:
// such a key still stands in the settings, while a new one is gone at exit.
void WebRemote::storeKey(const QString& key, bool fromSetting) {
    // Numbers the writes so that only the latest one may report. If write 1 is pending when
    // renewKey() starts write 2, the late answer finds 1 != 2 and touches neither the note nor the
    // settings.
    const quint64 write = ++keyWrites_;
    secrets_->write(kKeyName, key, this, [this, write, fromSetting](bool stored) {
        if (write != keyWrites_) return;  // a newer key is on its way
        if (stored) {
            Settings& settings = Settings::shared();
            if (settings.contains(WebSettings::key)) settings.remove(WebSettings::key);
            setKeyNote(std::nullopt);
        } else {
            setKeyNote(QString::fromUtf8(fromSetting ? kNoteSetting : kNoteRun));
        }
    });
}

void WebRemote::renewKey() {
    UrlWatch watch(this, urlDepth_);
    // A read of the secret store that is still pending is ignored from here on; keyRead() would
    // otherwise bring the old key back.
    keyLoaded_ = true;
    // The old key is given up: it must not come back from the settings either.
    Settings& settings = Settings::shared();
    if (settings.contains(WebSettings::key)) settings.remove(WebSettings::key);
    // From this point requests with the old key get 403, because respond() compares with key_
    // directly.
    useKey(makeKey());
    storeKey(key_, false);
}

void WebRemote::useKey(const QString& key) {
    // The usual case when the store confirms the key already taken from the settings: no signal,
    // and nothing is posted to the service.
    if (key == key_) return;
    UrlWatch watch(this, urlDepth_);
    key_ = key;
    // The service keeps places for requests with the key.
    QMetaObject::invokeMethod(
        service_, [s = service_, key] { s->setKey(key); }, Qt::QueuedConnection);
    // The watch is still open here, so keyChanged goes out before urlChanged. The same order holds
    // for the other setters that have a watch.
    emit keyChanged();
}

void WebRemote::setKeyNote(const std::optional<QString>& note) {
    // An empty optional means there is nothing to tell the user. The note is no part of the url,
    // so no watch is needed.
    if (note == keyNote_) return;
    keyNote_ = note;
    emit keyNoteChanged();
}

// ---------------------------------------------------------------- published fields

void WebRemote::setRunning(bool on) {
    if (on == running_) return;
    UrlWatch watch(this, urlDepth_);
    running_ = on;
    emit runningChanged();
}

void WebRemote::setPort(quint16 port) {
    if (port == port_) return;
    UrlWatch watch(this, urlDepth_);
    port_ = port;
    emit portChanged();
}

void WebRemote::setProblem(const std::optional<QString>& text) {
    if (text == problem_) return;
    problem_ = text;
    emit problemChanged();
}

void WebRemote::setAddress(const QString& address) {
    if (address == address_) return;
    UrlWatch watch(this, urlDepth_);
    address_ = address;
    emit addressChanged();
}

std::optional<QString> WebRemote::localAddress() const {
    // A function given in the options replaces the lookup of the machine's own address.
    return options_.localAddress ? options_.localAddress() : LocalAddress::find();
}

void WebRemote::refreshAddress() { setAddress(localAddress().value_or(QString())); }

// ---------------------------------------------------------------- the listener

void WebRemote::start(int index) {
    // generation_ is 0 exactly while no listener is open or being opened, so switching on twice
    // does not open a second one.
    if (generation_ != 0) return;  // a listener exists or is being opened
    // Also the end of the search: with three ports, the third failure leads to start(3), which
    // reports that none was free.
    if (index < 0 || index >= options_.ports.size()) {
        setProblem(QString::fromUtf8(kNoPort));
        return;
    }
    // Numbers are not reused. After on, off and on again the current one is 2, so a late report
    // for 1 no longer matches.
    generation_ = ++lastGeneration_;
    tryingIndex_ = index;
    // Runs later on the service thread, so the lambda carries copies of the generation, address
    // and port instead of reading members there.
    QMetaObject::invokeMethod(
        service_,
        [s = service_, g = generation_, a = options_.listenAddress, p = options_.ports[index]] { s->listen(g, a, p); },
        Qt::QueuedConnection);
}

void WebRemote::setEnabled(bool on) {
    // The wish is saved before the attempt, so it is kept even if no port can be opened.
    Settings::shared().set(WebSettings::enabled, on);
    if (on) {
        start(0);
        return;
    }
    if (generation_ != 0) {
        QMetaObject::invokeMethod(
            service_, [s = service_, g = generation_] { s->stopListening(g); }, Qt::QueuedConnection);
        // Reset at once, without waiting for the service: a ready or failed report still on its
        // way is then ignored, and start() may open a new listener right away.
        generation_ = 0;
    }
    // The port and address keep their values, but url() turns empty because running_ is false.
    setRunning(false);
}

void WebRemote::listenerReady(quint64 generation, quint16 port) {
    if (generation != generation_) return;
    // Port, running state and address change one after the other; the watch makes that one
    // urlChanged, sent when the url is complete.
    UrlWatch watch(this, urlDepth_);
    setPort(port);
    setRunning(true);
    setProblem(std::nullopt);
    setAddress(localAddress().value_or(QString()));
    // Must follow the clearing above, which would wipe it. The listener keeps running without an
    // address, only the url stays empty.
    if (address_.isEmpty()) setProblem(QString::fromUtf8(kNoAddress));
}

void WebRemote::listenerFailed(quint64 generation) {
    if (generation != generation_) return;
    // Has to be 0 before the next attempt, because start() returns at once while a generation is
    // set.
    generation_ = 0;
    setRunning(false);
    start(tryingIndex_ + 1);
}

// ---------------------------------------------------------------- requests

void WebRemote::handle(quint64 connection, const QString& target) {
    // The mixer is used here, in this object, and only the finished answer travels to the service
    // thread, where it is turned into bytes.
    Answer a = respond(target);
    QMetaObject::invokeMethod(
        service_,
        [s = service_, connection, a = std::move(a)] {
            s->answer(connection, WebHttp::response(a.status, a.contentType, a.body));
        },
        Qt::QueuedConnection);
}

WebRemote::Answer WebRemote::respond(const QString& target) {
    static const QByteArray plain = QByteArrayLiteral("text/plain");
    const auto t = WebHttp::parseTarget(target);
    // A target that does not parse gets 404 before the key is looked at, since there are no
    // parameters to take it from.
    if (!t) return {404, plain, {}};
    // A missing "k" compares as an empty string and fails. The page recognises 403 and tells the
    // user that the link is no longer valid.
    if (!WebHttp::sameKey(t->query.value(QStringLiteral("k")), key_)) return {403, plain, QByteArray(kForbidden)};
    // Stands after the key check, so a request with a wrong key gets the same 403 with or without
    // a mixer. With the right key even the page itself is refused until there is one.
    if (!mixer_) return {503, plain, {}};
    MixerFace& m = *mixer_;
    const QString& path = t->path;
    if (path == QLatin1String("/")) return {200, QByteArrayLiteral("text/html"), ControlPage::html()};
    if (path == QLatin1String("/set")) {
        const QString src = t->query.value(QStringLiteral("src"));
        if (strictDecimal(src)) {
            bool ok = false;
            const qlonglong id = src.toLongLong(&ok);
            // Guards the narrowing to int: 3000000000 converts but exceeds 2147483647, and a
            // number of 20 digits already leaves ok false. Only an id among the mixer's inputs is
            // set; any other is ignored, and the answer is still 200 with the current state.
            if (ok && id >= INT_MIN && id <= INT_MAX && m.inputs().contains(int(id))) {
                // Only "pgm" addresses the program bus; any other value, or none, goes to the
                // preview.
                const bool program = t->query.value(QStringLiteral("bus")) == QLatin1String("pgm");
                m.set(program ? Id::pgmIndex : Id::pvwIndex, std::nullopt, {JV(int(id))});
            }
        }
    } else if (path == QLatin1String("/cut")) {
        m.cut();
    } else if (path == QLatin1String("/auto")) {
        m.autoTransition();
    } else if (path != QLatin1String("/state")) {
        return {404, plain, {}};
    }
    // Shared by "/state" and the three commands, so the page can show the result of a press from
    // the same answer.
    return {200, QByteArrayLiteral("application/json"), state()};
}

// The page's show() reads these fields by name, all but "name", so renaming one means changing the
// script too. respond() does not come here without a mixer, yet each field has a value for that
// case.
QByteArray WebRemote::state() const {
    QJsonObject o;
    const MixerFace* m = mixer_;
    o.insert(QStringLiteral("connected"), m && m->link().kind() == LinkState::Kind::connected);
    o.insert(QStringLiteral("pgm"), m ? firstInt(m->val(Id::pgmIndex)) : -1);
    o.insert(QStringLiteral("pvw"), m ? firstInt(m->val(Id::pvwIndex)) : -1);
    const QList<JV> trans = m ? m->val(Id::transitionStatus) : QList<JV>();
    // The emptiness test protects first(), which must not be called on an empty list.
    o.insert(QStringLiteral("trans"), !trans.isEmpty() && trans.first().asBool());
    o.insert(QStringLiteral("name"), m ? m->deviceTitle() : QStringLiteral("DuRaziza"));
    QJsonArray inputs;
    if (m)
        for (int id : m->inputs())
            inputs.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), NameBook::displayName(id)}});
    // An array even when there are no inputs. The page compares its text with the previous one, so
    // a renamed or reordered input also rebuilds the buttons.
    o.insert(QStringLiteral("inputs"), inputs);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
