#pragma once
// Small text helpers: a UTF-8 literal (a German text, an id) as a QString,
// and the one trim of blanks.

#include <QString>

inline QString utf8(const char* text) { return QString::fromUtf8(text); }

// The text without spaces and tabs at either end; line breaks and other
// white space stay.
inline QString trimBlanks(const QString& text) {
    qsizetype from = 0, to = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

// A key, token, host or address as it is stored: without blanks and line
// breaks at either end (a paste often brings a trailing line break).
inline QString trimEnds(const QString& text) { return text.trimmed(); }
