#pragma once
// Helpers of the show tests: scenes built in one line, a stored scene list,
// and a store whose unreadable-list copies go to a folder of the test's own.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "base/L10n.h"
#include "base/Settings.h"
#include "show/ShowStore.h"

namespace showtest {

inline ShowScene scene(const QString& name, std::optional<qint64> program = std::nullopt, bool mix = false,
                       QMap<QString, qint64> outputs = ShowScene::defaultOutputs(),
                       std::optional<QString> cue = std::nullopt) {
    ShowScene s;
    s.name = name;
    s.program = program;
    s.mix = mix;
    s.outputs = std::move(outputs);
    s.cue = std::move(cue);
    return s;
}

// Puts the list into "showScenes" as a previous run would have left it.
inline void storeList(const QList<ShowScene>& list, bool migrated = true) {
    Settings::shared().setText(ShowSettings::scenes, QString::fromUtf8(SceneCodec::encode(list)));
    Settings::shared().setFlag(ShowSettings::defaultsV2, migrated);
}

// Counts the writes of one setting.
class WriteCounter {
public:
    explicit WriteCounter(const QString& key) : key_(key), spy_(&Settings::shared(), &Settings::changed) {}
    int count() const {
        int n = 0;
        for (const auto& args : spy_)
            if (args.value(0).toString() == key_) ++n;
        return n;
    }
    void reset() { spy_.clear(); }

private:
    QString key_;
    QSignalSpy spy_;
};

// German texts, empty settings, and a folder for copies of unreadable lists.
class ShowTest {
public:
    ShowTest() {
        Settings::shared().clear();
        L10n::set(Lang::de);
    }
    ~ShowTest() {
        stores_.clear();
        L10n::set(Lang::en);
        Settings::shared().clear();
    }
    ShowStore& makeStore(ShowStore::Options options = {}) {
        if (options.backupDir.isEmpty()) options.backupDir = backups.path();
        stores_.push_back(std::make_unique<ShowStore>(std::move(options)));
        return *stores_.back();
    }
    QTemporaryDir backups;

private:
    std::vector<std::unique_ptr<ShowStore>> stores_;
};

}  // namespace showtest
