#pragma once
// The network access of the timer clients: a manager that keeps no cookies
// and no cache, so nothing a timer server answers is stored on disk or sent
// back to another server.

class QNetworkAccessManager;
class QObject;

namespace TimerNet {
QNetworkAccessManager* make(QObject* parent);
}
