#include "webremote/WebRemote.h"

#include <QRandomGenerator>

#include "connection/Mixer.h"
#include "base/Settings.h"

namespace {
const QString kKeySetting = QStringLiteral("webKey");
constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
constexpr int kKeyLength = 10;
constexpr int kShortestKey = 8;
}  // namespace

WebRemote::WebRemote(QObject* parent) : QObject(parent) {
    key_ = Settings::shared().text(kKeySetting);
    if (key_.size() < kShortestKey) {
        key_ = makeKey();
        Settings::shared().setText(kKeySetting, key_);
    }
}

QString WebRemote::makeKey() {
    constexpr int alphabetSize = int(sizeof(kAlphabet)) - 1;
    static_assert(alphabetSize == 31);
    QString key;
    key.reserve(kKeyLength);
    for (int i = 0; i < kKeyLength; ++i) key.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(alphabetSize)]));
    return key;
}

void WebRemote::start(int index) {
    if (!startRequested_) startRequested_ = index;
}
