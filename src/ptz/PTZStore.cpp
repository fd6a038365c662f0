#include "ptz/PTZStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "connection/Mixer.h"
#include "base/Settings.h"

PTZStore::PTZStore(QObject* parent) : QObject(parent) {
    Settings& settings = Settings::shared();
    const QJsonDocument doc = QJsonDocument::fromJson(settings.data(QStringLiteral("ptzCameras")));
    if (doc.isArray()) cameras_ = doc.array();
    pushToMixer_ = settings.flag(QStringLiteral("ptzPushToMixer"), false);
    if (!cameras_.isEmpty()) {
        const QJsonValue id = cameras_.first().toObject().value(QStringLiteral("id"));
        if (id.isString()) selected_ = id.toString();
    }
}
