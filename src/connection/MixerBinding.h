#pragma once
// MixerBinding: one control bound to one Mixer key (id, index).
//
// The binding runs the control's `refresh` once when it is made and then only
// when a publish of the mixer reports the key as changed (or reports every
// key, as after a new connection). While `refresh` runs, `updating()` is true
// and the binding's own writes do nothing: a control fed back its own value
// never sends it again, so only an operator's action reaches the switcher.
//
//     auto* fader = MixerBinding::bind(mixer, Id::audioMixerFader, 1301, slider, [slider, &mixer] {
//         slider->setValue(int(mixer.val(Id::audioMixerFader, 1301).value(0).asDouble().value_or(0)));
//     });
//     QObject::connect(slider, &QSlider::valueChanged, fader, [fader](int v) { fader->set({JV(v)}, true); });
//
// A binding is a child of its context object and ends with it (or when
// deleted). The mixer holds one MixerBindings table that maps each key to the
// bindings on it; a publish costs a look-up per changed key (or per bound key,
// whichever are fewer), not a call per bound control. Main thread only, like the mixer.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "connection/ParamIds.h"
#include "connection/Wire.h"

class MixerFace;
class MixerBindings;

class MixerBinding final : public QObject {
    Q_OBJECT
public:
    // Binds `refresh` to the key of (id, index) and runs it once at once.
    // `context` owns the binding; null leaves it to the caller to delete.
    static MixerBinding* bind(MixerFace& mixer, const QString& id, std::optional<int> index, QObject* context,
                              std::function<void()> refresh);
    ~MixerBinding() override;

    const QString& id() const { return id_; }
    std::optional<int> index() const { return index_; }
    const QString& key() const { return key_; }
    // Null once the mixer is gone; then the binding does nothing.
    MixerFace* mixer() const { return mixer_; }

    // The bound value as `MixerFace::val` reads it (the edit buffer included);
    // empty once the mixer is gone.
    QList<JV> value() const;

    // True while `refresh` runs.
    bool updating() const { return updating_ > 0; }
    // Runs `refresh` with `updating` set; the mixer's publishes call it.
    void refresh();

    // The operator's action: `MixerFace::set`/`MixerFace::toggle` on the bound key,
    // unless a refresh is running.
    void set(const QList<JV>& values, bool live = false);
    void toggle();

private:
    MixerBinding(MixerBindings* table, const QString& id, std::optional<int> index, QObject* context,
                 std::function<void()> refresh);
    friend class MixerBindings;

    QPointer<MixerBindings> table_;
    QPointer<MixerFace> mixer_;
    QString id_;
    std::optional<int> index_;
    QString key_;
    std::function<void()> refresh_;
    int updating_ = 0;
};

// The bindings of one mixer by key, made with the first binding as a child of
// the mixer. It listens to `stateChanged` and `draftChanged` and refreshes the
// bindings of the reported keys.
class MixerBindings final : public QObject {
    Q_OBJECT
public:
    // The mixer's table, made on first use.
    static MixerBindings& of(MixerFace& mixer);
    ~MixerBindings() override;

    int count() const { return count_; }
    int countOn(const QString& key) const { return int(byKey_.value(key).size()); }

private:
    explicit MixerBindings(MixerFace& mixer);
    friend class MixerBinding;

    void add(MixerBinding* b);
    void remove(MixerBinding* b);
    void onPublish();

    // The targets of the refresh pass under way; a binding that ends during
    // the pass is blanked out of every running pass (a refresh may publish
    // again, so passes nest).
    struct Pass;

    MixerFace& mixer_;
    QHash<QString, QList<MixerBinding*>> byKey_;
    int count_ = 0;
    Pass* pass_ = nullptr;
};
