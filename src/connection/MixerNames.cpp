// Mixer: the operator's input names and button order (read from the
// settings when the mixer is made, kept in step with NameBook, stored on every
// change).
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <utility>

#include "base/Settings.h"
#include "base/StoredJson.h"
#include "base/Text.h"
#include "connection/DebugLog.h"
#include "connection/Mixer.h"
#include "connection/MixerSettings.h"
#include "connection/NameBook.h"

namespace {

// The first `n` user-perceived characters.
QString firstGraphemes(const QString& s, int n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    qsizetype pos = 0;
    while (count < n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return s;
        pos = next;
        ++count;
    }
    return s.left(pos);
}

}  // namespace

// Names stored as anything but one JSON object of texts are ignored as a
// whole; within it, keys that are not decimal integers are skipped. A button
// order that is not all integers reads as none. Names beyond the stored
// lists' bounds of size and nesting are not read at all; names not read are
// backed up before the first store of the names replaces them.
void Mixer::loadStored() {
    Settings& settings = Settings::shared();

    QMap<int, QString> names;
    const QByteArray data = settings.get(MixerSettings::inputNames);
    unreadNames_.reset();
    if (!data.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = StoredJson::readable(data) ? QJsonDocument::fromJson(data, &error) : QJsonDocument();
        bool allText = error.error == QJsonParseError::NoError && doc.isObject();
        const QJsonObject obj = doc.object();
        for (auto it = obj.begin(); allText && it != obj.end(); ++it)
            if (!it.value().isString()) allText = false;
        if (allText) {
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                if (const auto id = decimalInt(it.key())) names.insert(*id, it.value().toString());
            }
        } else {
            unreadNames_ = data;
        }
    }
    names_ = names;

    QList<int> order;
    for (qint64 n : settings.get(MixerSettings::buttonMap)) order.append(int(n));
    buttonMap_ = order;

    publishNameBook();
}

void Mixer::publishNameBook() {
    NameBook::Table table;
    table.reserve(names_.size());
    for (auto it = names_.cbegin(); it != names_.cend(); ++it) table.insert(it.key(), it.value());
    NameBook::replace(std::move(table));
}

void Mixer::setName(int id, const QString& name) {
    const QString trimmed = trimBlanks(name);
    QMap<int, QString> next = names_;
    if (trimmed.isEmpty()) {
        next.remove(id);
    } else {
        next.insert(id, firstGraphemes(trimmed, longestName));
    }
    // NameBook first: a view that hears namesChanged reads the new names there.
    const bool changed = next != names_;
    names_ = next;
    publishNameBook();
    if (changed) emit namesChanged();

    QJsonObject obj;
    for (auto it = names_.cbegin(); it != names_.cend(); ++it) obj.insert(QString::number(it.key()), it.value());
    storeNames(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

// Stores the names (none: removes them); names that were not read are
// backed up first, once (also when the copy fails: the log says so).
void Mixer::storeNames(const std::optional<QByteArray>& text) {
    if (unreadNames_) {
        const QByteArray unread = *std::exchange(unreadNames_, std::nullopt);
        const StoredJson::KeptCopy kept = StoredJson::keepUnreadable(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QStringLiteral("inputNames"),
            QStringLiteral(".json"), unread);
        DebugLog::shared().log(
            QStringLiteral("mixer"),
            kept.ok ? QStringLiteral("stored source names that were not read kept as ") + kept.path
                    : QStringLiteral("stored source names that were not read could not be kept as ") + kept.path);
    }
    if (text)
        Settings::shared().set(MixerSettings::inputNames, *text);
    else
        Settings::shared().remove(MixerSettings::inputNames);
}

void Mixer::setSlot(int position, int source) {
    QList<int> list = inputs();
    if (position < 0 || position >= list.size()) return;
    const qsizetype from = list.indexOf(source);
    if (from < 0) return;
    list.swapItemsAt(from, position);
    if (buttonMap_ != list) {
        buttonMap_ = list;
        emit buttonMapChanged();
    }
    QList<qint64> stored;
    for (int id : list) stored.append(id);
    Settings::shared().set(MixerSettings::buttonMap, stored);
}

void Mixer::resetInputLayout() {
    if (!buttonMap_.isEmpty()) {
        buttonMap_.clear();
        emit buttonMapChanged();
    }
    const bool hadNames = !names_.isEmpty();
    names_.clear();
    publishNameBook();
    if (hadNames) emit namesChanged();
    Settings::shared().remove(MixerSettings::buttonMap);
    storeNames(std::nullopt);
}
