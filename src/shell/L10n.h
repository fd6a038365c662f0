#pragma once
// Interface languages and the translation functions.
// German texts are the keys; tr() returns the current language's text, or the
// German text itself when there is no translation. The functions live in the
// L10n namespace so that QObject::tr can never capture them.

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <vector>

enum class Lang { en, de, fr, es, ru, zh };

namespace LangInfo {
const std::vector<Lang>& all();                         // en, de, fr, es, ru, zh
QString code(Lang lang);                                // "en", "de" ...
QString name(Lang lang);                                // "English", "Deutsch" ... (never translated)
std::optional<Lang> fromCode(const QString& code);      // exactly the six codes
}  // namespace LangInfo

namespace L10n {
Lang current();                  // read from setting "lang" on first use; en by default
void set(Lang lang);             // main thread only; stores "lang"
QString tr(const QString& german);
QString tr(const char* german);  // UTF-8 literal
QString tr(Lang lang, const QString& german);
// "{0}", "{1}" ... are replaced after translation.
QString trFormat(const QString& german, const QStringList& args);
QString trFormat(const char* german, const QStringList& args);
}  // namespace L10n
