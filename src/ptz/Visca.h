#pragma once
// The VISCA commands the camera store sends, as bytes, and the speed steps
// they carry. Every command addresses camera 1 (first byte 81, last byte FF).
// Pure functions; the store picks the camera and hands the bytes on.

#include <QByteArray>

namespace Visca {

// Nearest whole number, halves away from zero (std::round; qRound rounds
// negative halves up), then held to lo…hi. A value that is not a number
// counts as lo.
int step(double value, int lo, int hi);

// Pan-tilt drive: vv pan speed, ww tilt speed, xx 01 left / 02 right / 03 none,
// yy 01 up / 02 down / 03 none.
QByteArray panTiltDrive(int vv, int ww, int xx, int yy);
QByteArray panTiltStop();  // 81 01 06 01 01 01 03 03 FF
QByteArray panTiltHome();  // 81 01 06 04 FF

// Zoom and focus: a positive direction tele/far (2s), a negative one wide/near
// (3s), 0 stop (00); s = speed step 0…7.
QByteArray zoom(int direction, int s);
QByteArray focus(int direction, int s);
QByteArray focusAuto();     // 81 01 04 38 02 FF
QByteArray focusManual();   // 81 01 04 38 03 FF
QByteArray focusOnePush();  // 81 01 04 18 01 FF

QByteArray exposureFullAuto();     // 81 01 04 39 00 FF
QByteArray exposureCompOn();       // 81 01 04 3E 02 FF
QByteArray exposureComp(bool up);  // 81 01 04 0E 02/03 FF
QByteArray exposureCompReset();    // 81 01 04 0E 00 FF

QByteArray whiteBalanceMode(int mode);  // 81 01 04 35 mm FF
QByteArray whiteBalanceTrigger();       // 81 01 04 10 05 FF
QByteArray gain(bool red, bool up);     // 81 01 04 03/04 02/03 FF

// Which motion a command drives: a pan-tilt drive, zoom or focus; none for
// every other command.
enum class Motion { none, panTilt, zoom, focus };
Motion motionOf(const QByteArray& command);
// One of the stop commands above: panTiltStop(), zoom or focus with
// direction 0. Sending it twice does what sending it once does.
bool isStop(const QByteArray& command);

// Preset memory; nn held to 0…127.
QByteArray memorySet(qint64 n);
QByteArray memoryRecall(qint64 n);

}  // namespace Visca
