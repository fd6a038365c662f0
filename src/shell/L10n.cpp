// Temporary: passes texts through untranslated until the tables land.
#include "shell/L10n.h"

namespace LangInfo {
const std::vector<Lang>& all() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid for callers.
    static const std::vector<Lang> v{Lang::en, Lang::de, Lang::fr, Lang::es, Lang::ru, Lang::zh};
    return v;
}
QString code(Lang lang) {
    switch (lang) {
    case Lang::en: return "en";
    case Lang::de: return "de";
    case Lang::fr: return "fr";
    case Lang::es: return "es";
    case Lang::ru: return "ru";
    case Lang::zh: return "zh";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "en";
}
QString name(Lang) { return {}; }
std::optional<Lang> fromCode(const QString& c) {
    // The comparison is exact and case-sensitive: "de" gives Lang::de, while "DE" or an empty
    // string gives nullopt.
    for (Lang l : all())
        if (code(l) == c) return l;
    return std::nullopt;
}
}  // namespace LangInfo

namespace L10n {
Lang current() { return Lang::en; }
void set(Lang) {}
QString tr(const QString& german) { return german; }
QString tr(const char* german) { return QString::fromUtf8(german); }
QString tr(Lang, const QString& german) { return german; }
QString trFormat(const QString& german, const QStringList& args) {
    QString s = german;
    // Replaces each occurrence of a placeholder; "{0} / {1}" with "3" and "8" becomes "3 / 8".
    for (int i = 0; i < args.size(); ++i) s.replace(QStringLiteral("{%1}").arg(i), args[i]);
    return s;
}
QString trFormat(const char* german, const QStringList& args) { return trFormat(QString::fromUtf8(german), args); }
}  // namespace L10n
