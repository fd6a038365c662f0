#pragma once
// The simulated switcher's demo state and the rules by which it answers: one
// command in, the replies to its sender and the pushes to every client out.
// A plain value class without sockets or threads; the TCP server
// (MixerSimulator) owns one and calls it on its own thread.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "connection/Json.h"
#include "connection/StateBound.h"

class SimulatorRules {
public:
    using Values = QList<JV>;

    struct Answer {
        QList<Cmd> mine;      // to the asking client only
        QList<Cmd> everyone;  // to every connected client, the asker included
        // Per push of `everyone`, the state key it reports ("id" or "id#index"):
        // a newer push of the same key makes an unsent older one worthless.
        QStringList keys;
    };

    // The two demo macros; no parameter values until `reset()`. Of the keys
    // outside the catalog's own (see StateBound) a write stores at most
    // `maxExtraKeys`; a write of a further one is dropped unanswered. Values
    // are bounded as a Mixer bounds them (`values`): a write of a value past
    // the size bound, or past the sum all values may hold, is dropped
    // unanswered and the key keeps what it held.
    explicit SimulatorRules(int maxExtraKeys = StateBound::defaultMaxExtras,
                            ValueBudget values = ValueBudget(StateBound::defaultMaxValueChars,
                                                             StateBound::defaultMaxExcessChars,
                                                             QStringLiteral("simulator")));

    // Replaces every value with the demo state and stops the recording.
    void reset();

    // Answers one command: a "get" with replies to the asker, a "set" with
    // pushes to everyone; any other type gets nothing. `now` is the time in
    // seconds since 1 January 2001, UTC (recording duration, meter levels).
    Answer answer(const Cmd& c, double now);

    // The extra keys held, and the writes dropped past the cap.
    const ExtraKeys& extraKeys() const { return extras_; }
    // The size of the values held, and the writes dropped for it.
    const ValueBudget& values() const { return values_; }

private:
    QList<Cmd> get(const Cmd& c, double now) const;
    void set(const Cmd& c, double now, Answer& out);
    // Whether a write may store `key` (of `id` at `index`): a key already
    // held or one of the catalog's own always, another while there is room.
    bool room(bool held, const QString& id, std::optional<qint64> index);

    QHash<QString, Values> globals_;        // parameter id -> value
    QHash<QString, Values> indexed_;        // "id#index" -> value, stored without the index
    std::map<qint64, QStringList> macros_;  // macro index -> name, description
    std::optional<double> recordingSince_;  // when the recording started; empty while not recording
    ExtraKeys extras_;
    ValueBudget values_;
};
