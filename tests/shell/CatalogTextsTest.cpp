// Every German text the parameter catalog hands to the views (group titles,
// labels, option texts, fixed default source names) has a translation in every
// interface language.
#include <gtest/gtest.h>

#include <QSet>

#include "base/L10n.h"
#include "base/Translations.h"
#include "connection/Catalog.h"

namespace {

QStringList catalogTexts() {
    QSet<QString> seen;
    QStringList out;
    auto add = [&](const QString& t) {
        if (!t.isEmpty() && !seen.contains(t)) {
            seen.insert(t);
            out.append(t);
        }
    };
    for (const auto& groups : Catalog::allGroups())
        for (const auto& g : groups) add(g.title);
    for (const Param& p : Catalog::allParams()) {
        add(p.label);
        for (const QString& o : p.kind.options()) add(o);
    }
    // Fixed default names (those without a running number).
    for (qint64 id : {0, 1000, 2301, 3010, 3011, 3020, 3021, 5001, 9001, 10010, 10011})
        add(Catalog::defaultNameRaw(id));
    return out;
}

bool numericOnly(const QString& t) {
    for (QChar c : t)
        if (c.isLetter()) return false;
    return true;
}

}  // namespace

TEST(CatalogTexts, EveryTextHasAllFiveTranslations) {
    QStringList missing;
    for (const QString& text : catalogTexts()) {
        if (numericOnly(text) || text == QLatin1String("DSK")) continue;
        QStringList langs;
        for (Lang lang : {Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh}) {
            const bool has = Translations::table().find(lang, text) || TranslationsExtra::table().find(lang, text) ||
                             TranslationsAdded::table().find(lang, text);
            if (!has) langs << LangInfo::code(lang);
        }
        if (!langs.isEmpty()) missing << QStringLiteral("\"%1\" (%2)").arg(text, langs.join(','));
    }
    EXPECT_TRUE(missing.isEmpty()) << "catalog texts without translation:\n  "
                                   << missing.join(QStringLiteral("\n  ")).toStdString();
}
