#pragma once
// The Stagetimer API key: kept in the secret store, read from it once at the
// start; a key an older version left in the settings ("stagetimerKey") is moved
// there and the setting removed. Without a secret store the key serves this
// run only, and a note (a German source text) says so. The key is never
// logged and never shown.

#include <QObject>
#include <QString>
#include <optional>

class SecretStore;

class StagetimerKey final : public QObject {
    Q_OBJECT
public:
    // Starts reading the key from `secrets`.
    explicit StagetimerKey(SecretStore& secrets, QObject* parent = nullptr);

    QString value() const { return value_; }
    bool loaded() const { return loaded_; }  // the store answered, or the operator typed a key
    std::optional<QString> note() const { return note_; }

    // The operator's key: it wins over a read still on its way, and goes to
    // the secret store when there is one.
    void set(const QString& key);

signals:
    void loadedNow();  // once, when the store's answer (or the operator's key) is in
    void noteChanged();

private:
    void read(int found, const QString& value);
    void store(const QString& key, bool fromSetting);
    void setNote(const std::optional<QString>& note);
    void markLoaded();

    SecretStore& secrets_;
    QString value_;
    bool loaded_ = false;
    bool storeReachable_ = true;
    quint64 writes_ = 0;
    std::optional<QString> note_;
};
