#pragma once
// Bounds for the structured texts the stores keep in the settings (presets,
// scenes, cameras): a text larger than its bound, or nested deeper, is not
// read at all. The store treats it as unreadable (it keeps a copy before its
// first write replaces it). The nesting is measured without recursion, before
// any JSON reader sees the text.

#include <QByteArray>
#include <QString>

namespace StoredJson {

// Far beyond what any store writes (100 presets of 8 windows are ~300 KB).
inline constexpr qsizetype maxBytes = 16 * 1024 * 1024;
// The stores nest at most four deep; a few more levels are read as null.
inline constexpr int maxDepth = 64;

// The deepest nesting of arrays and objects in `text` (the insides of
// strings skipped); counting stops just past `limit`.
inline int depth(const QByteArray& text, int limit = maxDepth) {
    int now = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++now > deepest) deepest = now;
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && now > 0) {
            --now;
        }
    }
    return deepest;
}

// Whether a store reads `text` at all.
inline bool readable(const QByteArray& text, qsizetype bytes = maxBytes, int depthLimit = maxDepth) {
    return text.size() <= bytes && depth(text, depthLimit) <= depthLimit;
}

// A copy of a stored text the store could not read, kept before its first
// write replaces it.
struct KeptCopy {
    QString path;   // <dir>/<name>-unreadable-<time>[-n]<extension>, never over an earlier copy
    bool ok = false;
    QString error;  // why it could not be written
};
// Writes `bytes` to a new file in `dir` (made when missing) as above;
// `stamp` is the time's format in the name.
KeptCopy keepUnreadable(const QString& dir, const QString& name, const QString& extension, const QByteArray& bytes,
                        const QString& stamp = QStringLiteral("yyyyMMdd-HHmmss-zzz"));

}  // namespace StoredJson
