#pragma once
// Interface languages and the translation functions.
// German texts are the keys; tr() returns the current language's text, or the
// German text itself when there is no translation. The functions live in the
// L10n namespace so that QObject::tr can never capture them.
//
// Threads: tr(), trFormat() and current() may be called from any thread;
// set() is called on the main thread only (the language picker).

#include <QString>
#include <QStringList>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

// Declared order is the order of the language picker.
enum class Lang { en, de, fr, es, ru, zh };

namespace LangInfo {
const std::vector<Lang>& all();                     // en, de, fr, es, ru, zh
QString code(Lang lang);                            // "en", "de" ...
QString name(Lang lang);                            // "English", "Deutsch" ... (never translated)
std::optional<Lang> fromCode(const QString& code);  // exactly the six codes, case-sensitive
}  // namespace LangInfo

namespace L10n {
Lang current();       // read from setting "lang" on first use; en by default
void set(Lang lang);  // main thread only; stores "lang"
QString tr(const QString& german);
QString tr(const char* german);  // UTF-8 literal
QString tr(Lang lang, const QString& german);
QString tr(Lang lang, const char* german);
// "{0}", "{1}" ... are replaced after translation, argument by argument over
// the text so far; a placeholder without an argument stays as written.
QString trFormat(const QString& german, const QStringList& args);
QString trFormat(const char* german, const QStringList& args);

// The text an argument of trFormat stands for: texts unchanged, whole numbers
// in plain decimal digits, other numbers in their default textual form.
inline QString argText(const QString& s) { return s; }
inline QString argText(const char* s) { return QString::fromUtf8(s); }
// clang-format off
template <typename T>
    requires std::is_arithmetic_v<T> && (!std::same_as<T, bool>)
QString argText(T value) {
    return QString::number(value);
}

// trFormat("CAM {0} · {1}", 3, name): arguments of mixed types.
template <typename... Args>
    requires(sizeof...(Args) > 0 && !(sizeof...(Args) == 1 && (std::is_convertible_v<Args, QStringList> && ...)))
QString trFormat(const char* german, const Args&... args) {
    return trFormat(german, QStringList{argText(args)...});
}
template <typename... Args>
    requires(sizeof...(Args) > 0 && !(sizeof...(Args) == 1 && (std::is_convertible_v<Args, QStringList> && ...)))
QString trFormat(const QString& german, const Args&... args) {
    return trFormat(german, QStringList{argText(args)...});
}
// clang-format on
}  // namespace L10n
