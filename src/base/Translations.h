#pragma once
// The translation tables. German texts are the keys; each row holds one German
// text with its English, French, Spanish, Russian and Chinese translations.
// German has no table of its own. A table is built once, at its first lookup,
// into hash maps and never changes afterwards, so lookups need no lock.
//
// Translations: the main table, the general vocabulary of the window.
// TranslationsExtra: the MultiSource presets, the scene editor, the show page,
// the Reelmark card and the debug report card. Where both tables hold a key,
// the main table's translation is the one shown.
// TranslationsAdded: the texts this program shows beyond those two tables
// (catalog option texts, menu entries ...); looked up last.

#include <QHash>
#include <QString>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/L10n.h"

struct TranslationRow {
    const char* de;
    const char* en;
    const char* fr;
    const char* es;
    const char* ru;
    const char* zh;

    // The translation for `lang`; nullptr for German (the key itself).
    const char* text(Lang lang) const;
};

class TranslationTable {
public:
    explicit TranslationTable(std::span<const TranslationRow> rows);

    // The translation of `german` in `lang`, or nullptr when the table has
    // none (always for German).
    const QString* find(Lang lang, const QString& german) const;
    const QString* find(Lang lang, std::string_view germanUtf8) const;

    std::span<const TranslationRow> rows() const { return rows_; }
    qsizetype size() const { return qsizetype(rows_.size()); }

private:
    static constexpr int kLanguages = 5;  // en, fr, es, ru, zh
    static int slot(Lang lang);           // -1 for German

    std::span<const TranslationRow> rows_;
    std::vector<QString> texts_[kLanguages];  // by row; null when missing
    QHash<QString, int> byText_;
    std::unordered_map<std::string_view, int> byUtf8_;
};

namespace Translations {
const TranslationTable& table();
}

namespace TranslationsExtra {
const TranslationTable& table();
}

namespace TranslationsAdded {
const TranslationTable& table();
}
