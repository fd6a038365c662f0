#pragma once
// The debug log's files as the tests read them, and a fixture that points the
// one debug log at a fresh folder for each test.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>

#include "connection/DebugLog.h"

// Readable failure messages.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{\n";
    for (const QString& s : l) *os << "  \"" << s.toStdString() << "\"\n";
    *os << "}";
}

namespace testsupport {

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline QStringList linesOf(const QString& path) {
    QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The part of a line after the time stamp: "[category] message".
inline QString body(const QString& line) { return line.mid(24); }

inline QStringList bodies(const QString& path) {
    QStringList out;
    for (const QString& line : linesOf(path)) out << body(line);
    return out;
}

// The debug log writes into <temporary folder>/Tavinor during each test.
class DebugLogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        folder = tmp.path() + "/Tavinor";
        log().resetForTesting(folder);
    }
    void TearDown() override { log().flush(); }

    static DebugLog& log() { return DebugLog::shared(); }
    // The lines written so far, without their time stamps.
    QStringList written() {
        log().flush();
        return bodies(log().file());
    }

    QTemporaryDir tmp;
    QString folder;
};

}  // namespace testsupport
