#pragma once
// A process activity: a promise to the system that the program is doing
// latency-critical work on the user's behalf. On this platform nothing has to
// be announced; the token only keeps its options and reason for the record.

#include <QString>

class ProcessActivity {
public:
    enum Option {
        latencyCritical = 0x1,
        userInitiatedAllowingIdleSystemSleep = 0x2,
    };

    static ProcessActivity begin(int options, const QString& reason) {
        ProcessActivity a;
        a.options_ = options;
        a.reason_ = reason;
        a.active_ = true;
        return a;
    }

    bool active() const { return active_; }
    int options() const { return options_; }
    const QString& reason() const { return reason_; }

private:
    int options_ = 0;
    QString reason_;
    bool active_ = false;
};
