/*
 * Turns German texts into the user's language, with the German text itself as both the key and the
 * fallback. TranslationTable indexes its rows once; a lookup asks three such tables in turn, and
 * tr returns the German when none has an answer. The current language sits in one atomic cell,
 * filled from the stored setting at first use and then changed by set, which also writes the
 * setting. trFormat translates the pattern first and puts the arguments in afterwards.
 */
#include "base/L10n.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/L10nSettings.h"
#include "base/Settings.h"
#include "base/Translations.h"

namespace LangInfo {
const std::vector<Lang>& all() {
    static const std::vector<Lang> v{Lang::en, Lang::de, Lang::fr, Lang::es, Lang::ru, Lang::zh};
    return v;
}

QString code(Lang lang) {
    switch (lang) {
        case Lang::en:
            return QStringLiteral("en");
        case Lang::de:
            return QStringLiteral("de");
        case Lang::fr:
            return QStringLiteral("fr");
        case Lang::es:
            return QStringLiteral("es");
        case Lang::ru:
            return QStringLiteral("ru");
        case Lang::zh:
            return QStringLiteral("zh");
    }
    return QStringLiteral("en");
}

QString name(Lang lang) {
    switch (lang) {
        case Lang::en:
            return QStringLiteral("English");
        case Lang::de:
            return QStringLiteral("Deutsch");
        case Lang::fr:
            return QString::fromUtf8("Français");
        case Lang::es:
            return QString::fromUtf8("Español");
        case Lang::ru:
            return QString::fromUtf8("Русский");
        case Lang::zh:
            return QString::fromUtf8("中文");
    }
    return {};
}

// The match is exact: "de" is found, "DE" or "de_DE" is not, and the caller chooses the fallback.
std::optional<Lang> fromCode(const QString& c) {
    for (Lang l : all())
        if (code(l) == c) return l;
    return std::nullopt;
}
}  // namespace LangInfo

// ---- translation tables -------------------------------------------------

const char* TranslationRow::text(Lang lang) const {
    switch (lang) {
        case Lang::en:
            return en;
        case Lang::fr:
            return fr;
        case Lang::es:
            return es;
        case Lang::ru:
            return ru;
        case Lang::zh:
            return zh;
        case Lang::de:
            return nullptr;
    }
    return nullptr;
}

// The slot numbers must follow the order of langs in the constructor, or a lookup returns another
// language's text. German has no slot.
int TranslationTable::slot(Lang lang) {
    switch (lang) {
        case Lang::en:
            return 0;
        case Lang::fr:
            return 1;
        case Lang::es:
            return 2;
        case Lang::ru:
            return 3;
        case Lang::zh:
            return 4;
        case Lang::de:
            return -1;
    }
    return -1;
}

// Fills one text list per language, parallel to rows, and two indexes from the German key to the
// row number. byUtf8_ is keyed by views of row.de, so those strings must outlive the table.
TranslationTable::TranslationTable(std::span<const TranslationRow> rows) : rows_(rows) {
    static const Lang langs[kLanguages] = {Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh};
    for (auto& t : texts_) t.reserve(rows.size());
    byText_.reserve(qsizetype(rows.size()));
    byUtf8_.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const TranslationRow& row = rows[i];
        for (int s = 0; s < kLanguages; ++s) {
            const char* t = row.text(langs[s]);
            // An empty translation counts as missing: the German text shows.
            texts_[s].push_back(t && *t ? QString::fromUtf8(t) : QString());
        }
        // Keys are unique; should one repeat, its first row stays in force.
        const QString key = QString::fromUtf8(row.de);
        if (!byText_.contains(key)) byText_.insert(key, int(i));
        // emplace leaves an existing key alone, so both indexes settle on the same row for a
        // repeated key.
        byUtf8_.emplace(std::string_view(row.de), int(i));
    }
}

// The result points into texts_ and must not be used after the table is gone. Null means German,
// an unknown key or a missing translation.
const QString* TranslationTable::find(Lang lang, const QString& german) const {
    const int s = slot(lang);
    if (s < 0) return nullptr;
    const auto it = byText_.constFind(german);
    if (it == byText_.cend()) return nullptr;
    const QString& t = texts_[s][size_t(it.value())];
    return t.isNull() ? nullptr : &t;
}

const QString* TranslationTable::find(Lang lang, std::string_view germanUtf8) const {
    const int s = slot(lang);
    if (s < 0) return nullptr;
    const auto it = byUtf8_.find(germanUtf8);
    if (it == byUtf8_.end()) return nullptr;
    const QString& t = texts_[s][size_t(it->second)];
    return t.isNull() ? nullptr : &t;
}

// ---- current language and lookup ----------------------------------------

namespace {
// Set up once, from the stored setting, at the first use in the process; the
// function-local static makes a concurrent first use safe.
std::atomic<Lang>& currentCell() {
    // A stored code that fromCode does not know gives English.
    static std::atomic<Lang> cell{LangInfo::fromCode(Settings::shared().get(L10nSettings::lang)).value_or(Lang::en)};
    return cell;
}

template <typename Key>
const QString* lookup(Lang lang, const Key& german) {
    if (lang == Lang::de) return nullptr;
    // The first table with a translation into this language wins. A key found without one, say
    // with no Russian text, goes on to the next table.
    if (const QString* t = Translations::table().find(lang, german)) return t;
    if (const QString* t = TranslationsExtra::table().find(lang, german)) return t;
    return TranslationsAdded::table().find(lang, german);
}
// Replaces "{i}" by args[i], argument by argument over the text so far, so a
// "{1}" brought in by argument 0 is filled by argument 1 as well.
QString fill(QString text, const QStringList& args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!text.contains(QLatin1Char('{'))) break;
        char placeholder[24];
        const int len = std::snprintf(placeholder, sizeof placeholder, "{%lld}", static_cast<long long>(i));
        // "{0} of {1}" with "3" and "8" becomes "3 of {1}", then "3 of 8". A placeholder without
        // an argument stays, and an argument without a placeholder is ignored.
        text.replace(QLatin1StringView(placeholder, len), args[i]);
    }
    return text;
}
}  // namespace

namespace L10n {
QString storedCode() {
    const Setting<QString> stored{L10nSettings::lang.key, LangInfo::code(current())};
    return Settings::shared().get(stored);
}

Lang current() { return currentCell().load(std::memory_order_acquire); }

void set(Lang lang) {
    // currentCell() reads the stored setting first, so that value can never
    // replace the new one afterwards.
    currentCell().store(lang, std::memory_order_release);
    Settings::shared().set(L10nSettings::lang, LangInfo::code(lang));
}

QString tr(Lang lang, const QString& german) {
    const QString* t = lookup(lang, german);
    return t ? *t : german;
}

QString tr(Lang lang, const char* german) {
    if (!german) return {};
    // The view lets the lookup run on the caller's bytes; they are decoded into a QString only
    // when no translation is found.
    const std::string_view key(german, std::strlen(german));
    const QString* t = lookup(lang, key);
    return t ? *t : QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QString tr(const QString& german) { return tr(current(), german); }
QString tr(const char* german) { return tr(current(), german); }

// The pattern is looked up with its placeholders still in it, so the key must contain them;
// arguments go in as given, untranslated.
QString trFormat(const QString& german, const QStringList& args) { return fill(tr(german), args); }
QString trFormat(const char* german, const QStringList& args) { return fill(tr(german), args); }
}  // namespace L10n
