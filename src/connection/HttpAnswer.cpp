#include "connection/HttpAnswer.h"

#include <QList>
#include <algorithm>
#include <algorithm>

namespace {

// A chunk's size line ("1a2b;name=value"): far less than this.
constexpr qsizetype kAnswerMaxChunkLine = 1024;

// Where a head ends: the index just past its blank line, or -1. A bare LF
// ends a line as well as CRLF.
qsizetype answerHeadEnd(const QByteArray& bytes, qsizetype from) {
    for (qsizetype i = bytes.indexOf('\n', from); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes.at(i + 1) == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes.at(i + 1) == '\r' && bytes.at(i + 2) == '\n') return i + 3;
    }
    return -1;
}

bool answerIsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

HttpAnswer::HttpAnswer() : HttpAnswer(Limits{}) {}
HttpAnswer::HttpAnswer(Limits limits) : limits_(limits) {}

qint64 HttpAnswer::chunkSize(QByteArrayView line) {
    qsizetype end = line.indexOf(';');
    if (end < 0) end = line.size();
    // Blanks may stand before the extension (or the line's end), nowhere else.
    while (end > 0 && (line.at(end - 1) == ' ' || line.at(end - 1) == '\t')) --end;
    if (end == 0 || end > 15) return -1;
    qint64 size = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = line.at(i);
        if (!answerIsHex(c)) return -1;
        size = size * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return size;
}

HttpAnswer::Step HttpAnswer::stop(Step s) {
    step_ = s;
    phase_ = Phase::ended;
    in_.clear();
    pending_.clear();
    if (s != Step::done) body_.clear();
    return s;
}

HttpAnswer::Step HttpAnswer::take(QByteArrayView bytes) {
    if (phase_ == Phase::ended) return step_;
    in_.append(bytes.data(), bytes.size());
    return run();
}

HttpAnswer::Step HttpAnswer::closed(bool reset) {
    if (phase_ == Phase::ended) return step_;
    // What came before the end is read first: it may finish the answer.
    if (!in_.isEmpty()) {
        const Step s = run();
        if (s == Step::head) return closed(reset);
        if (phase_ == Phase::ended) return s;
    }
    switch (phase_) {
        case Phase::head:
            return stop(Step::failed);  // no answer at all
        case Phase::untilClose:
            return stop(reset ? Step::cut : Step::done);
        case Phase::sized:
        case Phase::chunkSize:
        case Phase::chunkData:
        case Phase::chunkEnd:
        case Phase::trailer:
            return stop(Step::cut);
        case Phase::ended:
            break;
    }
    return step_;
}

HttpAnswer::Step HttpAnswer::run() {
    while (phase_ != Phase::ended) {
        if (headSeen_ && step_ == Step::head) step_ = Step::more;  // the caller went on past the head
        switch (phase_) {
            case Phase::head: {
                if (in_.isEmpty()) return step_ = Step::more;
                const qsizetype from = std::max<qsizetype>(0, pending_.size() - 2);
                pending_ += in_;
                in_.clear();
                const qsizetype headEnd = answerHeadEnd(pending_, from);
                if (headEnd < 0) {
                    if (headBytes_ + pending_.size() > limits_.maxHeadBytes) return stop(Step::tooLarge);
                    return step_ = Step::more;
                }
                headBytes_ += headEnd;
                if (headBytes_ > limits_.maxHeadBytes) return stop(Step::tooLarge);
                const QByteArray head = pending_.left(headEnd);
                in_ = pending_.mid(headEnd);
                pending_.clear();
                const Step s = takeHead(head);
                if (s != Step::more) return s;
                break;
            }
            case Phase::sized: {
                if (left_ > limits_.maxBytes - received_) return stop(Step::tooLarge);
                if (left_ == 0) return stop(Step::done);
                if (in_.isEmpty()) return step_ = Step::more;
                const qint64 n = std::min<qint64>(left_, in_.size());
                if (!takeBody(QByteArrayView(in_).first(n))) return step_;
                in_.remove(0, n);
                left_ -= n;
                break;
            }
            case Phase::untilClose:
                if (in_.isEmpty()) return step_ = Step::more;
                if (!takeBody(in_)) return step_;
                in_.clear();
                break;
            case Phase::chunkSize: {
                QByteArray line;
                if (!takeLine(line)) return phase_ == Phase::ended ? step_ : (step_ = Step::more);
                const qint64 size = chunkSize(line);
                if (size < 0) return stop(Step::failed);
                left_ = size;
                phase_ = size == 0 ? Phase::trailer : Phase::chunkData;
                break;
            }
            case Phase::chunkData: {
                if (in_.isEmpty()) return step_ = Step::more;
                const qint64 n = std::min<qint64>(left_, in_.size());
                if (!takeBody(QByteArrayView(in_).first(n))) return step_;
                in_.remove(0, n);
                left_ -= n;
                if (left_ == 0) phase_ = Phase::chunkEnd;
                break;
            }
            case Phase::chunkEnd: {
                QByteArray line;
                if (!takeLine(line)) return phase_ == Phase::ended ? step_ : (step_ = Step::more);
                if (!line.trimmed().isEmpty()) return stop(Step::failed);
                phase_ = Phase::chunkSize;
                break;
            }
            case Phase::trailer: {
                QByteArray line;
                if (!takeLine(line)) return phase_ == Phase::ended ? step_ : (step_ = Step::more);
                headBytes_ += line.size() + 1;
                if (headBytes_ > limits_.maxHeadBytes) return stop(Step::tooLarge);
                if (line.trimmed().isEmpty()) return stop(Step::done);
                break;
            }
            case Phase::ended:
                break;
        }
    }
    return step_;
}

// One line of the chunked framing out of the input (without its LF); false
// while it is not whole yet, or when it is too long (the answer then ended).
bool HttpAnswer::takeLine(QByteArray& line) {
    const qsizetype lf = in_.indexOf('\n');
    if (lf < 0) {
        pending_ += in_;
        in_.clear();
    } else {
        pending_ += QByteArrayView(in_).first(lf);
        in_.remove(0, lf + 1);
    }
    if (pending_.size() > (phase_ == Phase::trailer ? limits_.maxHeadBytes : kAnswerMaxChunkLine)) {
        stop(phase_ == Phase::trailer ? Step::tooLarge : Step::failed);
        return false;
    }
    if (lf < 0) return false;
    line = std::exchange(pending_, QByteArray());
    if (line.endsWith('\r')) line.chop(1);
    return true;
}

// A whole head: its status and framing. `more` to go on reading, `head` for
// the final head, or the end.
HttpAnswer::Step HttpAnswer::takeHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray statusLine = lines.value(0).trimmed();
    bool ok = statusLine.startsWith("HTTP/1.") && statusLine.size() >= 12 && statusLine.at(8) == ' ';
    const int status = ok ? statusLine.mid(9, 3).toInt(&ok) : 0;
    if (!ok || status < 100 || status > 999 || (statusLine.size() > 12 && statusLine.at(12) != ' '))
        return stop(Step::failed);
    qint64 length = -1;
    bool chunked = false, encoded = false;
    QByteArray location;
    bool hasLocation = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            // Bare decimal digits, as HTTP/1.1 writes a length: "+5" is no length.
            bool numeric = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            const qint64 n = numeric ? value.toLongLong(&numeric) : -1;
            if (!numeric || n < 0 || (length >= 0 && n != length)) return stop(Step::failed);
            length = n;
        } else if (name == "transfer-encoding") {
            encoded = true;
            chunked = value.toLower().split(',').constLast().trimmed() == "chunked";
        } else if (name == "location") {
            location = value;
            hasLocation = true;
        }
    }
    // An interim answer (100 Continue, 103 ...): the real one follows.
    if (status < 200 && status != 101) return Step::more;
    if (status == 101) return stop(Step::failed);

    status_ = status;
    location_ = location;
    hasLocation_ = hasLocation;
    headSeen_ = true;
    if (status == 204 || status == 304) {
        phase_ = Phase::sized;
        left_ = 0;
    } else if (chunked) {
        phase_ = Phase::chunkSize;
    } else if (encoded) {
        phase_ = Phase::untilClose;  // a coding other than chunked: up to the end
    } else if (length >= 0) {
        // A length above the cap ends the answer right after the head.
        phase_ = Phase::sized;
        left_ = length;
    } else {
        phase_ = Phase::untilClose;
    }
    return step_ = Step::head;
}

// Counts body bytes against the cap and keeps them when asked; false when
// the cap ended the answer.
bool HttpAnswer::takeBody(QByteArrayView bytes) {
    received_ += bytes.size();
    if (received_ > limits_.maxBytes) {
        stop(Step::tooLarge);
        return false;
    }
    if (limits_.keepBody) body_.append(bytes.data(), bytes.size());
    return true;
}
