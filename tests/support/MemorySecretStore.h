#pragma once
// A secret store in memory for tests: answers asynchronously (on the next turn
// of the event loop, or only when released while `hold` is on), and can play a
// store that cannot be reached or that refuses writes.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "base/SecretStore.h"

namespace testsupport {

class MemorySecretStore final : public SecretStore {
public:
    bool available = true;     // false: every read is `unavailable` and every write fails
    bool acceptWrites = true;  // false: writes fail while reads still answer
    bool hold = false;         // true: answers wait for release()
    QHash<QString, QString> values;
    int reads = 0;
    int writes = 0;

    void read(const QString& name, QObject* context, ReadDone done) override {
        ++reads;
        ReadResult r;
        if (!available) {
            r.found = Found::unavailable;
        } else if (values.contains(name)) {
            r.found = Found::value;
            r.value = values.value(name);
        } else {
            r.found = Found::missing;
        }
        answer(context, [done, r] { done(r); });
    }

    void write(const QString& name, const QString& value, QObject* context, WriteDone done) override {
        ++writes;
        const bool ok = available && acceptWrites;
        // The value is stored when the store answers, as a real one would.
        answer(context, [this, name, value, ok, done] {
            if (ok) values.insert(name, value);
            if (done) done(ok);
        });
    }

    // Delivers every held answer, in order.
    void release() {
        const auto pending = std::move(pending_);
        pending_.clear();
        for (const auto& p : pending)
            if (p.context) p.run();
    }
    qsizetype pending() const { return pending_.size(); }

private:
    struct Pending {
        QPointer<QObject> context;
        std::function<void()> run;
    };
    void answer(QObject* context, std::function<void()> run) {
        if (hold) {
            pending_.append({context, std::move(run)});
            return;
        }
        QPointer<QObject> guard(context);
        QTimer::singleShot(0, this, [guard, run = std::move(run)] {
            if (guard) run();
        });
    }
    QList<Pending> pending_;
};

}  // namespace testsupport
