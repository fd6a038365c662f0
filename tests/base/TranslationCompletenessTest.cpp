// Every German text the sources pass to the translation functions must have an
// English, French, Spanish, Russian and Chinese translation in the tables, and
// no table entry may lose or add a placeholder.
//
// The scan finds string literals passed directly to the translation functions.
// Accepted call forms (whitespace, line breaks and comments anywhere between
// the tokens):
//   L10n::tr("…")                     L10n::trFormat("…", …)
//   L10n::tr(lang, "…")               (the literal as the second argument of tr)
//   L10n::tr(QStringLiteral("…"))     L10n::trFormat(QStringLiteral("…"), …)
//   adjacent literals, "…" "…", count as one text.
// A call whose argument is anything else (a variable, a concatenation, a
// conditional) is a dynamic text and is not checked here. Comments, character
// literals and raw strings are skipped, so a call inside a comment or a string
// is not counted. Plain "tr(" without the L10n qualifier is not accepted
// anywhere in the sources: inside a QObject it would be QObject::tr.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <optional>
#include <string>
#include <vector>

#include "base/L10n.h"
#include "base/Translations.h"

namespace {

// Scans C++ source text for string literals handed to L10n::tr and L10n::trFormat, then checks
// them against three translation tables. tokenize() turns a source into a flat token list.
// findUses() matches the start of a call in that list, and literalArgument() and skipArgument()
// walk its arguments by moving a shared token index. Of the tests, one runs the scanner on a fixed
// sample, one runs it over the source tree and looks each text up through missingLanguages(), and
// one ignores the sources and compares placeholders row by row in the tables.
struct Token {
    enum Kind { Ident, Scope, Punct, String, Other } kind;
    std::string text;  // identifier / punctuation, or the decoded literal
    int line;
};

// ASCII letters and the underscore only. A byte of a multi-byte UTF-8 character fails the test, so
// outside literals and comments it becomes a Punct token of its own.
bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// A C++ tokenizer that is just precise enough to find literal arguments.
std::vector<Token> tokenize(const std::string& src) {
    std::vector<Token> out;
    const size_t n = src.size();
    size_t i = 0;
    int line = 1;
    // Adds the newlines in [from, to) to `line`. Needed wherever the scan jumps over a stretch in
    // one go, as with block comments and raw strings; otherwise later tokens would report too low
    // a line.
    auto countLines = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k)
            if (src[k] == '\n') ++line;
    };
    // Reads a quoted literal starting at the opening quote; returns its decoded text.
    auto quoted = [&](char quote) {
        // Works on the outer `i` and `line`: on return `i` is one past the closing quote. For an
        // unterminated literal that is n + 1, so callers may only test it with i < n.
        std::string value;
        ++i;
        while (i < n && src[i] != quote) {
            if (src[i] == '\n') ++line;  // unterminated: keep going, the compiler would have failed
            // The bound check keeps a backslash as the very last byte from reading past the end;
            // it is then taken as an ordinary character.
            if (src[i] == '\\' && i + 1 < n) {
                const char e = src[i + 1];
                switch (e) {
                    case 'n':
                        value += '\n';
                        break;
                    case 't':
                        value += '\t';
                        break;
                    case '\n':
                        ++line;
                        break;  // line continuation
                    default:
                        // Covers the escaped quote and the escaped backslash: the character after
                        // the backslash stands for itself, so \" adds a plain quote.
                        value += e;
                        break;
                }
                // Steps over the backslash and its partner together, so an escaped quote is never
                // seen by the loop condition and does not end the literal.
                i += 2;
                continue;
            }
            value += src[i++];
        }
        ++i;  // closing quote
        return value;
    };
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            const size_t end = src.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? n : end + 2;
            countLines(i, stop);
            i = stop;
        } else if (isIdentStart(c)) {
            size_t j = i;
            while (j < n && isIdentChar(src[j])) ++j;
            const std::string word = src.substr(i, j - i);
            // A prefix counts only when a quote follows directly. Otherwise the word, even a
            // variable named R or u, falls through to the plain identifier branch.
            const bool rawPrefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            const bool strPrefix = word == "u8" || word == "u" || word == "U" || word == "L";
            if (rawPrefix && j < n && src[j] == '"') {
                const size_t open = src.find('(', j);
                if (open == std::string::npos) break;
                // The closing mark is built from the delimiter between quote and bracket: for
                // R"x(abc)x" the delimiter is x, the mark is )x" and the text is abc. A plain
                // quote inside the body therefore does not end it.
                const std::string delim = ")" + src.substr(j + 1, open - j - 1) + "\"";
                const size_t close = src.find(delim, open);
                const size_t stop = close == std::string::npos ? n : close + delim.size();
                const int startLine = line;
                countLines(i, stop);
                // The whole body becomes one String token with its escapes undecoded, so a call
                // written inside it never shows up as tokens. The token carries the line where the
                // literal starts, because countLines() has already moved `line` to its end.
                out.push_back({Token::String, close == std::string::npos ? "" : src.substr(open + 1, close - open - 1),
                               startLine});
                i = stop;
            } else if (strPrefix && j < n && (src[j] == '"' || src[j] == '\'')) {
                // Moves to the quote and drops the prefix, so u8"abc" and "abc" give the same
                // token text.
                i = j;
                const int startLine = line;
                const char q = src[j];
                std::string v = quoted(q);
                out.push_back({q == '"' ? Token::String : Token::Other, v, startLine});
            } else {
                out.push_back({Token::Ident, word, line});
                i = j;
            }
        } else if (c >= '0' && c <= '9') {
            // pp-number, including digit separators (1'000) and exponents (1e-3).
            size_t j = i + 1;
            while (j < n) {
                const char d = src[j];
                // An apostrophe belongs to the number only if a digit or letter follows. Without
                // this, 1'000'000 would open a character literal and hide the code behind it.
                if (isIdentChar(d) || d == '.' || (d == '\'' && j + 1 < n && isIdentChar(src[j + 1]))) {
                    ++j;
                } else if ((d == '+' || d == '-') && strchr("eEpP", src[j - 1])) {
                    // A sign continues the number only after an exponent letter: 1e-3 is one
                    // token, while 1-3 is three.
                    ++j;
                } else {
                    break;
                }
            }
            out.push_back({Token::Other, src.substr(i, j - i), line});
            i = j;
        } else if (c == '"') {
            const int startLine = line;
            std::string v = quoted('"');
            out.push_back({Token::String, v, startLine});
        } else if (c == '\'') {
            const int startLine = line;
            quoted('\'');
            // The content is dropped, but quoted() still has to run over it: in '"' the double
            // quote would otherwise start a string. The kind Other keeps it from passing as a text
            // argument.
            out.push_back({Token::Other, "'", startLine});
        } else if (c == ':' && i + 1 < n && src[i + 1] == ':') {
            // Kept as a single token so that findUses() can match a call by fixed positions: name,
            // scope, function, bracket.
            out.push_back({Token::Scope, "::", line});
            i += 2;
        } else {
            out.push_back({Token::Punct, std::string(1, c), line});
            ++i;
        }
    }
    return out;
}

struct Use {
    std::string text;
    int line;
    std::string function;
};

// The literal that makes up a whole argument starting at token k, or nothing.
// On success `k` ends on the token after the argument (a ',' or ')').
std::optional<std::string> literalArgument(const std::vector<Token>& t, size_t& k) {
    // Works on a copy, so `k` stays put when the argument is not a plain literal. findUses()
    // relies on this to run skipArgument() from the same token afterwards.
    size_t j = k;
    bool wrapped = false;
    if (j + 1 < t.size() && t[j].kind == Token::Ident && t[j].text == "QStringLiteral" && t[j + 1].text == "(") {
        wrapped = true;
        j += 2;
    }
    if (j >= t.size() || t[j].kind != Token::String) return std::nullopt;
    std::string value;
    while (j < t.size() && t[j].kind == Token::String) value += t[j++].text;
    if (wrapped) {
        if (j >= t.size() || t[j].text != ")") return std::nullopt;
        ++j;
    }
    // The literal must be the whole argument. In "Sechs" + suffix the next token is a plus, so
    // nothing is returned.
    if (j >= t.size() || t[j].kind != Token::Punct || (t[j].text != "," && t[j].text != ")")) return std::nullopt;
    k = j;
    return value;
}

// Skips one argument (balanced brackets) from token k; returns false at the end of the call.
bool skipArgument(const std::vector<Token>& t, size_t& k) {
    int depth = 0;
    for (; k < t.size(); ++k) {
        const std::string& s = t[k].text;
        // Checked by kind, so a string literal whose text is a bracket or comma does not disturb
        // the depth.
        if (t[k].kind != Token::Punct) continue;
        if (s == "(" || s == "[" || s == "{")
            ++depth;
        else if (s == ")" || s == "]" || s == "}") {
            // A closing bracket at depth 0 is the call's own, so there is no further argument. In
            // pick(1, 2), "Neun" the inner comma is at depth 1 and skipped; `k` ends on the
            // literal after the outer comma.
            if (depth == 0) return false;
            --depth;
        } else if (s == "," && depth == 0) {
            ++k;
            return true;
        }
    }
    return false;
}

std::vector<Use> findUses(const std::string& source) {
    const std::vector<Token> t = tokenize(source);
    std::vector<Use> uses;
    // Four tokens are read from k on. Adding on the left avoids size() - 3, which would wrap
    // around for a list of fewer than three tokens. As `k` moves by one token even after a match,
    // calls nested in the arguments are found too.
    for (size_t k = 0; k + 3 < t.size(); ++k) {
        if (t[k].kind != Token::Ident || t[k].text != "L10n" || t[k + 1].kind != Token::Scope) continue;
        const std::string& fn = t[k + 2].text;
        if (t[k + 2].kind != Token::Ident || (fn != "tr" && fn != "trFormat")) continue;
        if (t[k + 3].text != "(") continue;
        size_t a = k + 4;
        // The line of the first argument, not of the call: in a call broken after the bracket, the
        // two differ.
        const int line = a < t.size() ? t[a].line : t[k].line;
        if (auto lit = literalArgument(t, a)) {
            uses.push_back({*lit, line, fn});
        } else if (fn == "tr" && skipArgument(t, a)) {
            // Reached only when the first argument of tr is no plain literal, as with a language
            // in front. trFormat gets no second try, so its later literals are not taken for
            // texts.
            if (auto second = literalArgument(t, a)) uses.push_back({*second, t[k + 4].line, fn});
        }
    }
    return uses;
}

// Texts deliberately kept out of the tables: they read the same in every language.
const QSet<QString> kSameInEveryLanguage = {"DSK"};

// German is left out because its text is the key the tables are searched by.
const Lang kTranslatedLangs[] = {Lang::en, Lang::fr, Lang::es, Lang::ru, Lang::zh};

QStringList missingLanguages(const QString& german) {
    QStringList missing;
    for (Lang lang : kTranslatedLangs) {
        // A hit in any one of the three tables is enough; a language is reported only when all
        // three lookups fail.
        if (!Translations::table().find(lang, german) && !TranslationsExtra::table().find(lang, german) &&
            !TranslationsAdded::table().find(lang, german))
            missing << LangInfo::code(lang);
    }
    return missing;
}

QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\{\\d+\\}"));
    // Being a set, it ignores order and repetition: "{1} / {0}" matches "{0} / {1}", since a
    // translation may reorder its words.
    QSet<QString> found;
    for (auto it = re.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
    return found;
}

// ---- the scanner itself -------------------------------------------------------

TEST(TranslationScanner, FindsTheAcceptedCallFormsOnly) {
    // The SRC delimiter is needed because the sample itself contains )" and )x", which would end a
    // raw string with no delimiter or with x.
    const std::string source = R"SRC(
        // L10n::tr("in a line comment")
        /* L10n::tr("in a block comment") */
        auto a = L10n::tr("Eins");
        auto b = L10n::trFormat("Zwei {0}", {x});
        auto c = L10n::tr(
            "Drei "
            "zusammen");
        auto d = L10n :: tr ( QStringLiteral("Vier") );
        auto e = L10n::tr(Lang::fr, "Fünf");
        auto f = L10n::tr(name);
        auto g = L10n::tr("Sechs" + suffix);
        auto h = "L10n::tr(\"in a string\")";
        auto i = R"x(L10n::tr("in a raw string"))x";
        auto j = L10n::trFormat(cond ? "x" : "y", {1});
        auto k = 1'000'000 + L10n::tr("Sieben \"zitiert\"");
        char q = '"'; auto l = L10n::tr("Acht");
        using L10n::tr;
        auto m = L10n::tr(pick(1, 2), "Neun");
    )SRC";
    const std::vector<Use> uses = findUses(source);
    std::vector<std::string> texts;
    for (const auto& u : uses) texts.push_back(u.text);
    // No entry comes from the comments, the variable, the concatenation, the conditional or the
    // calls inside strings. "Acht" shows that the preceding '"' did not open a string.
    EXPECT_EQ(texts, (std::vector<std::string>{"Eins", "Zwei {0}", "Drei zusammen", "Vier", "Fünf",
                                               "Sieben \"zitiert\"", "Acht", "Neun"}));
    // An assertion that ends the test here, since uses[2] below would read past the end of a
    // shorter list.
    ASSERT_GE(uses.size(), 3u);
    EXPECT_EQ(uses[0].line, 4);
    EXPECT_EQ(uses[2].line, 7);
}

// ---- the sources --------------------------------------------------------------

TEST(TranslationCompleteness, EveryTranslatedLiteralHasAllFiveLanguages) {
    const QString root = QStringLiteral(TAVINOR_SOURCE_DIR) + "/src";
    ASSERT_TRUE(QDir(root).exists()) << root.toStdString();
    QStringList problems;
    int files = 0, uses = 0;
    QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        ++files;
        for (const Use& use : findUses(bytes.toStdString())) {
            ++uses;
            const QString text = QString::fromUtf8(use.text);
            if (kSameInEveryLanguage.contains(text)) continue;
            const QStringList missing = missingLanguages(text);
            if (!missing.isEmpty()) {
                // The scanned text goes in with the last, multi-argument arg(), which replaces its
                // markers in one pass. A text that itself contains something like %5 is thus not
                // filled in by a later call.
                problems << QString("%1:%2: L10n::%3(\"%4\") has no translation for %5")
                                .arg(QDir(QStringLiteral(TAVINOR_SOURCE_DIR)).relativeFilePath(path))
                                .arg(use.line)
                                .arg(QString::fromStdString(use.function), text, missing.join(", "));
            }
        }
    }
    // Without this, a scan that matched no files would find no problems and pass.
    EXPECT_GT(files, 0);
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " text(s) need translations in src/base/Translations*.cpp:\n"
                                    << problems.join('\n').toStdString();
    RecordProperty("translatedLiterals", uses);
}

TEST(TranslationCompleteness, TranslationsKeepThePlaceholdersOfTheGermanText) {
    QStringList problems;
    const std::pair<const char*, const TranslationTable*> tables[] = {
        {"Translations", &Translations::table()},
        {"TranslationsExtra", &TranslationsExtra::table()},
        {"TranslationsAdded", &TranslationsAdded::table()}};
    for (const auto& [tableName, table] : tables) {
        for (const TranslationRow& row : table->rows()) {
            const QString german = QString::fromUtf8(row.de);
            const QSet<QString> expected = placeholders(german);
            for (Lang lang : kTranslatedLangs) {
                const char* raw = row.text(lang);
                // A null and an empty translation both count as missing, and the placeholder
                // comparison is skipped for them.
                if (!raw || !*raw) {
                    problems
                        << QString("%1: \"%2\" has no %3 translation").arg(tableName, german, LangInfo::code(lang));
                    continue;
                }
                const QString text = QString::fromUtf8(raw);
                const QSet<QString> got = placeholders(text);
                if (got != expected) {
                    // With {0} {1} in German and {0} {2} in the translation, {1} is reported as
                    // lost and {2} as added.
                    const QSet<QString> lostSet = expected - got, addedSet = got - expected;
                    QStringList lost(lostSet.begin(), lostSet.end()), added(addedSet.begin(), addedSet.end());
                    // A QSet has no fixed order; sorting keeps the message the same from run to
                    // run.
                    lost.sort();
                    added.sort();
                    problems << QString("%1: \"%2\" -> %3 \"%4\"%5%6")
                                    .arg(tableName, german, LangInfo::code(lang), text,
                                         lost.isEmpty() ? QString() : " loses " + lost.join(" "),
                                         added.isEmpty() ? QString() : " adds " + added.join(" "));
                }
            }
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

}  // namespace
