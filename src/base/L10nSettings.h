#pragma once
// The interface language's setting, declared once: a code of LangInfo
// ("en", "de" ...); none reads as English.

#include <QString>

#include "base/Setting.h"

namespace L10nSettings {
inline const Setting<QString> lang{QStringLiteral("lang")};
}  // namespace L10nSettings

namespace L10n {
// The stored language code; without one, the code of the current language.
QString storedCode();
}  // namespace L10n
