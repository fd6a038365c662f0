/*
 * Builds camera commands from lists of integers and recognises finished commands by their bytes.
 * Zoom and focus share one direction encoding. The stop test first finds the motion, then compares
 * with what the builders return, so a changed frame layout must be matched in both places. No
 * state is kept between calls.
 */
#include "ptz/Visca.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    out.reserve(int(list.size()));
    for (int b : list) out.append(char(b));
    return out;
}

int directed(int direction, int s) {
    if (direction == 0) return 0x00;
    // The high digit carries the direction and the low one the speed: direction 1 with s 5 gives
    // 0x25, direction -1 with s 9 gives 0x37.
    return (direction > 0 ? 0x20 : 0x30) | std::clamp(s, 0, 7);
}

}  // namespace

namespace Visca {

int step(double value, int lo, int hi) {
    // Clamping would let a NaN through, and converting it to int is undefined.
    if (std::isnan(value)) return lo;
    const double r = std::round(std::clamp(value, double(lo), double(hi)));
    return std::clamp(int(r), lo, hi);
}

QByteArray panTiltDrive(int vv, int ww, int xx, int yy) {
    return bytes({0x81, 0x01, 0x06, 0x01, vv, ww, xx, yy, 0xFF});
}
QByteArray panTiltStop() { return panTiltDrive(0x01, 0x01, 0x03, 0x03); }
QByteArray panTiltHome() { return bytes({0x81, 0x01, 0x06, 0x04, 0xFF}); }

QByteArray zoom(int direction, int s) { return bytes({0x81, 0x01, 0x04, 0x07, directed(direction, s), 0xFF}); }
QByteArray focus(int direction, int s) { return bytes({0x81, 0x01, 0x04, 0x08, directed(direction, s), 0xFF}); }
QByteArray focusAuto() { return bytes({0x81, 0x01, 0x04, 0x38, 0x02, 0xFF}); }
QByteArray focusManual() { return bytes({0x81, 0x01, 0x04, 0x38, 0x03, 0xFF}); }
QByteArray focusOnePush() { return bytes({0x81, 0x01, 0x04, 0x18, 0x01, 0xFF}); }

QByteArray exposureFullAuto() { return bytes({0x81, 0x01, 0x04, 0x39, 0x00, 0xFF}); }
QByteArray exposureCompOn() { return bytes({0x81, 0x01, 0x04, 0x3E, 0x02, 0xFF}); }
QByteArray exposureComp(bool up) { return bytes({0x81, 0x01, 0x04, 0x0E, up ? 0x02 : 0x03, 0xFF}); }
QByteArray exposureCompReset() { return bytes({0x81, 0x01, 0x04, 0x0E, 0x00, 0xFF}); }

QByteArray whiteBalanceMode(int mode) { return bytes({0x81, 0x01, 0x04, 0x35, mode & 0xFF, 0xFF}); }
QByteArray whiteBalanceTrigger() { return bytes({0x81, 0x01, 0x04, 0x10, 0x05, 0xFF}); }
QByteArray gain(bool red, bool up) { return bytes({0x81, 0x01, 0x04, red ? 0x03 : 0x04, up ? 0x02 : 0x03, 0xFF}); }

Motion motionOf(const QByteArray& c) {
    // Where char is signed, byte 0x81 reads as -127 and would not equal 0x81 without this cast.
    auto at = [&](int i) { return quint8(c[i]); };
    // The size is tested first, so no index runs past the end of a short command.
    if (c.size() == 9 && at(0) == 0x81 && at(1) == 0x01 && at(2) == 0x06 && at(3) == 0x01 && at(8) == 0xFF)
        return Motion::panTilt;
    if (c.size() == 6 && at(0) == 0x81 && at(1) == 0x01 && at(2) == 0x04 && at(5) == 0xFF) {
        if (at(3) == 0x07) return Motion::zoom;
        if (at(3) == 0x08) return Motion::focus;
    }
    return Motion::none;
}

bool isStop(const QByteArray& c) {
    switch (motionOf(c)) {
        case Motion::panTilt:
            return c == panTiltStop();
        case Motion::zoom:
            return c == zoom(0, 0);
        case Motion::focus:
            return c == focus(0, 0);
        case Motion::none:
            break;
    }
    return false;
}

QByteArray memorySet(qint64 n) {
    // Clamped while still 64 bits wide, so a huge number becomes 127 instead of wrapping in the
    // conversion to int.
    return bytes({0x81, 0x01, 0x04, 0x3F, 0x01, int(std::clamp<qint64>(n, 0, 127)), 0xFF});
}
QByteArray memoryRecall(qint64 n) {
    return bytes({0x81, 0x01, 0x04, 0x3F, 0x02, int(std::clamp<qint64>(n, 0, 127)), 0xFF});
}

}  // namespace Visca
