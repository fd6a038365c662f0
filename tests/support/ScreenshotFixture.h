#pragma once
// A Mixer fixture for screenshot tests: the theme installed, the language back
// to English afterwards, and the folder the pictures go to
// (<build>/screenshots, made on first use).

#include <QDir>
#include <QString>

#include "base/L10n.h"
#include "support/MixerFixture.h"
#include "widgets/Theme.h"

namespace testsupport {

class ScreenshotFixture : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        Theme::install();
    }
    void TearDown() override {
        L10n::set(Lang::en);
        MixerFixture::TearDown();
    }
    static QString dir() {
        const QString d = QStringLiteral(TAVINOR_BINARY_DIR "/screenshots");
        QDir().mkpath(d);
        return d;
    }
};

}  // namespace testsupport
