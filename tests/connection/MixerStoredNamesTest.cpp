// The stored source names beyond what a store reads: a list past the stored
// lists' bound of size (or no names list at all) is not read, and the first
// store of the names keeps it whole as a backup before replacing it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "base/Settings.h"
#include "base/StoredJson.h"
#include "connection/MixerDeps.h"
#include "connection/MixerFace.h"
#include "connection/MixerSettings.h"
#include "connection/NameBook.h"
#include "support/RecordingLink.h"
#include "support/RecordingLinkMixer.h"

namespace {

// A names list of ids and names just past `bytes` bytes.
QByteArray storedNamesOf(qsizetype bytes) {
    QByteArray out = "{";
    for (int id = 1; out.size() <= bytes; ++id) {
        if (id > 1) out += ',';
        out += '"' + QByteArray::number(id) + "\":\"Kamera " + QByteArray::number(id) + '"';
    }
    return out + '}';
}

QFileInfoList namesBackups() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .entryInfoList({QStringLiteral("inputNames-unreadable-*")}, QDir::Files);
}

}  // namespace

TEST(MixerStoredNames, AListPastTheBoundIsNotReadAndIsBackedUpBeforeTheFirstStore) {
    struct Case {
        const char* name;
        QByteArray stored;
        bool reset;  // the first store is the reset of the input layout, else a new name
    };
    const Case cases[] = {
        {"past the bound", storedNamesOf(StoredJson::maxBytes), false},
        {"past the bound, then the layout is reset", storedNamesOf(StoredJson::maxBytes), true},
        {"no names list", "[\"Cam A\"]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QFileInfo& f : namesBackups()) QFile::remove(f.filePath());
        Settings::shared().set(MixerSettings::inputNames, c.stored);
        testsupport::RecordingLink* link = nullptr;
        MixerDeps deps;
        deps.simulatorPort = 0;
        auto mixer = testsupport::mixerOnRecordingLink<MixerFace>(link, std::move(deps), false);
        EXPECT_TRUE(mixer->names().isEmpty());
        EXPECT_TRUE(namesBackups().isEmpty());  // nothing is written until the names are stored
        EXPECT_EQ(Settings::shared().get(MixerSettings::inputNames), c.stored);

        if (c.reset)
            mixer->resetInputLayout();
        else
            mixer->setName(3, QStringLiteral("Bühne"));
        const QFileInfoList backups = namesBackups();
        ASSERT_EQ(backups.size(), 1);
        QFile backup(backups[0].filePath());
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        EXPECT_TRUE(backup.readAll() == c.stored);
        if (c.reset) {
            EXPECT_FALSE(Settings::shared().contains(MixerSettings::inputNames));
        } else {
            EXPECT_EQ(QJsonDocument::fromJson(Settings::shared().get(MixerSettings::inputNames)).object(),
                      (QJsonObject{{"3", "Bühne"}}));
        }
        // Once: the next store backs up nothing more.
        mixer->setName(4, QStringLiteral("Pult"));
        EXPECT_EQ(namesBackups().size(), 1);
        mixer.reset();
        NameBook::replace({});
    }
    Settings::shared().remove(MixerSettings::inputNames);
}
