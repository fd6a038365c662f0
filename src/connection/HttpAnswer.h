#pragma once
// HttpAnswer: reads one HTTP/1.1 answer from the bytes of a connection, with
// no socket of its own: bytes go in, steps come out. HttpFetch feeds it what
// the connection gives; the fuzz target feeds it anything.
//
// - Interim answers (1xx other than 101) are skipped; the first final head is
//   reported once (`head`), so the caller can decide on a redirect before
//   the body is read.
// - The body is framed by chunks, a declared length or the connection's end;
//   a chunk size is bare hex digits, optionally followed by an extension.
// - Bounded: the heads (interim ones and the trailer included) at
//   `maxHeadBytes`, the body at `maxBytes`; nothing unbounded is buffered.
// - The end of the connection before the answer's end is `cut`: a reset at any
//   point of the body, a close before the declared length or before the last
//   chunk. A clean close ends an answer framed by its close.
//
// Once a step other than `more` or `head` is returned, the answer stays there.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <utility>

class HttpAnswer {
public:
    struct Limits {
        qint64 maxBytes = 4 * 1024 * 1024;
        qsizetype maxHeadBytes = 64 * 1024;
        bool keepBody = true;  // false: the body is counted against the cap and dropped
    };

    enum class Step {
        more,      // needs more bytes (everything given was taken)
        head,      // the final head arrived: status() and location() hold; call take({}) to go on
        done,      // the answer is whole
        failed,    // not an HTTP answer, or a framing error
        tooLarge,  // past a cap
        cut,       // the connection ended before the answer did
    };

    HttpAnswer();
    explicit HttpAnswer(Limits limits);

    // Takes bytes of the connection, in any pieces. Stops at the final head
    // (the bytes after it are kept for the next call).
    Step take(QByteArrayView bytes);
    // The connection ended: cleanly (the peer closed) or by a reset.
    Step closed(bool reset);

    Step step() const { return step_; }
    int status() const { return status_; }  // of the final head, else 0
    const QByteArray& location() const { return location_; }
    bool hasLocation() const { return hasLocation_; }
    const QByteArray& body() const { return body_; }  // as far as read; whole once `done`
    QByteArray takeBody() { return std::exchange(body_, QByteArray()); }
    qint64 bodyBytes() const { return received_; }  // counted, kept or not

    // A chunk size line's size: bare hex digits (at most 15), then blanks and
    // an extension after ";" allowed; -1 for anything else ("0x5", "+5", " 5").
    static qint64 chunkSize(QByteArrayView line);

private:
    enum class Phase {
        head,        // up to the blank line
        sized,       // a body of a declared length
        untilClose,  // a body up to the end of the connection
        chunkSize,   // a chunk's size line
        chunkData,   // a chunk's bytes
        chunkEnd,    // the line end after them
        trailer,     // fields after the last chunk, up to a blank line
        ended,
    };

    Step stop(Step s);
    Step run();
    Step takeHead(const QByteArray& head);
    bool takeBody(QByteArrayView bytes);
    bool takeLine(QByteArray& line);

    Limits limits_;
    Phase phase_ = Phase::head;
    Step step_ = Step::more;
    QByteArray in_;            // bytes given and not yet taken
    QByteArray pending_;       // the head or the line read so far
    qsizetype headBytes_ = 0;  // of heads and trailers taken so far
    bool headSeen_ = false;    // the final head was reported
    int status_ = 0;
    QByteArray location_;
    bool hasLocation_ = false;
    qint64 left_ = 0;  // of the sized body or the chunk
    QByteArray body_;
    qint64 received_ = 0;
};
