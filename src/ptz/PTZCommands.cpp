// The camera operations of PTZStore: each turns one action of the operator
// into one or two VISCA commands for one camera.

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <cmath>

#include "base/L10n.h"
#include "base/Text.h"
#include "ptz/PTZStore.h"
#include "ptz/Visca.h"

namespace {

// A negative value gives 1, a positive one 2 and zero 3: move(-1, 0) sends 1 for pan and 3, the
// axis at rest, for tilt.
int direction(double v) { return v < 0 ? 0x01 : (v > 0 ? 0x02 : 0x03); }

}  // namespace

// Without `cam` the command goes to the camera selected at the time of the call. A missing camera,
// a blank address or a port outside 1 to 65535 ends in a note and nothing is sent.
void PTZStore::send(const QByteArray& bytes, const std::optional<PTZCamera>& cam) {
    const std::optional<PTZCamera> target = cam ? cam : selectedCamera();
    if (!target) {
        setNote(L10n::tr("Keine Kamera ausgewählt."));
        return;
    }
    const QString address = trimEnds(target->ip);
    if (address.isEmpty() || target->port < 1 || target->port > 65535) {
        setNote(L10n::tr("Bitte IP-Adresse und Port der Kamera eintragen."));
        return;
    }
    // Cleared before the transport starts, so a failure reported later is not wiped out.
    setNote(std::nullopt);
    // Runs on the transport's thread: the note is written on the main thread,
    // and only while the store exists.
    QPointer<PTZStore> self(this);
    transport_->send(bytes, address, quint16(target->port), target->proto, [self, address] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [self, address] {
                if (self) self->setNote(L10n::trFormat("Kamera {0} nicht erreichbar.", address));
            },
            Qt::QueuedConnection);
    });
}

void PTZStore::move(int x, int y, double speed) {
    const int vv = Visca::step(24 * speed, 1, 24);
    const int ww = Visca::step(20 * speed, 1, 20);
    send(Visca::panTiltDrive(vv, ww, direction(x), direction(y)));
    forgetPreset();
}

void PTZStore::drive(double x, double y) {
    // The stick gives -1 … 1; a value beyond is held there.
    const int p = Visca::step(9 * std::abs(x), 0, 9);
    const int t = Visca::step(8 * std::abs(y), 0, 8);
    // stopMove() empties lastDrive_, so a stick resting in the middle sends one stop and then
    // nothing more.
    if (p == 0 && t == 0) {
        if (lastDrive_) stopMove();
        return;
    }
    const int xx = p == 0 ? 0x03 : (x < 0 ? 0x01 : 0x02);
    const int yy = t == 0 ? 0x03 : (y < 0 ? 0x01 : 0x02);
    // A resting axis still carries speed 1; its direction 3 is what holds it still.
    const QByteArray bytes = Visca::panTiltDrive(std::max(p, 1), std::max(t, 1), xx, yy);
    // A stick that reports the same position again adds no traffic; after a stop the same bytes go
    // out again.
    if (lastDrive_ == bytes) return;
    lastDrive_ = bytes;
    send(bytes);
    forgetPreset();
}

void PTZStore::stopMove() {
    lastDrive_.reset();
    send(Visca::panTiltStop());
}

void PTZStore::zoom(int dir, double speed) {
    // Direction 0 is the stop sent on release and leaves the preset mark alone.
    if (dir != 0) forgetPreset();
    send(Visca::zoom(dir, Visca::step(7 * speed, 0, 7)));
}

void PTZStore::focus(int dir, double speed) { send(Visca::focus(dir, Visca::step(7 * speed, 0, 7))); }

void PTZStore::brightness(int step, const PTZCamera& cam) {
    if (step == 0) {
        send(Visca::exposureCompReset(), cam);
        return;
    }
    send(Visca::exposureCompOn(), cam);
    send(Visca::exposureComp(step > 0), cam);
}

void PTZStore::exposureAuto(const PTZCamera& cam) { send(Visca::exposureFullAuto(), cam); }

void PTZStore::whiteBalance(WhiteBalance mode, const PTZCamera& cam) {
    send(Visca::whiteBalanceMode(int(mode)), cam);
    // The trigger follows the mode change after a delay. `cam` is captured by value, so a new
    // selection in between does not redirect it, and the timer dies with the store.
    if (mode == WhiteBalance::onePush)
        QTimer::singleShot(timing_.onePushDelayMs, this, [this, cam] { send(Visca::whiteBalanceTrigger(), cam); });
}

void PTZStore::whiteGain(bool red, bool up, const PTZCamera& cam) {
    // Manual mode goes first because the gains are set by hand there.
    send(Visca::whiteBalanceMode(int(WhiteBalance::manual)), cam);
    send(Visca::gain(red, up), cam);
}

void PTZStore::recall(qint64 n) {
    send(Visca::memoryRecall(n));
    const auto cam = selectedCamera();
    // The mark is set without waiting for an answer, and only for a selected camera with an
    // address.
    if (cam && !cam->ip.isEmpty()) setPreset(cam->id, n);
}

void PTZStore::store(qint64 n) {
    send(Visca::memorySet(n));
    const auto cam = selectedCamera();
    if (cam && !cam->ip.isEmpty()) setPreset(cam->id, n);
}

void PTZStore::forgetPreset() {
    if (selected_) setPreset(*selected_, std::nullopt);
}
