// libFuzzer target for the HTTP answer reader: arbitrary bytes from a peer,
// cut into pieces anywhere and ended by a close or a reset, never crash it,
// never make it keep more than its caps, and give the same answer whatever
// the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "connection/HttpAnswer.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "http_answer_fuzz: %s\n", what);
        std::abort();
    }
}

using Step = HttpAnswer::Step;

bool finalStep(Step s) { return s != Step::more && s != Step::head; }

// Feeds `bytes` in pieces of the given sizes (cycled), going on past the
// head as the fetch does, then ends the connection.
HttpAnswer run(const HttpAnswer::Limits& limits, QByteArrayView bytes, QByteArrayView sizes, bool reset) {
    HttpAnswer answer(limits);
    qsizetype at = 0, turn = 0;
    Step s = Step::more;
    while (at < bytes.size() && !finalStep(s)) {
        const qsizetype len = sizes.isEmpty() ? bytes.size() : 1 + quint8(sizes[turn++ % sizes.size()]) % 64;
        s = answer.take(bytes.sliced(at, std::min(len, bytes.size() - at)));
        at += len;
        while (s == Step::head) {
            check(answer.status() >= 200 && answer.status() <= 999, "a final head with a status out of range");
            s = answer.take({});
        }
        check(answer.body().size() <= limits.maxBytes, "more body kept than the cap");
    }
    if (!finalStep(s)) {
        s = answer.closed(reset);
        check(finalStep(s), "the end of the connection left the answer open");
    }
    // Once ended, it stays so.
    check(answer.take("HTTP/1.1 200 OK\r\n\r\n") == s && answer.closed(false) == s, "an ended answer moved on");
    check(s == Step::done || answer.body().isEmpty(), "a body kept beside an answer that is not whole");
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the caps and how the connection ends; the next
    // eight the sizes of the pieces; the rest is the peer's bytes.
    const quint8 knobs = data[0];
    HttpAnswer::Limits limits;
    limits.maxBytes = (knobs & 0x3) == 0 ? 0 : qint64(1) << (4 * (knobs & 0x3));
    limits.maxHeadBytes = (knobs & 0x4) ? 64 : 64 * 1024;
    limits.keepBody = !(knobs & 0x8);
    const bool reset = knobs & 0x10;
    const QByteArrayView rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArrayView sizes = rest.first(std::min<qsizetype>(8, rest.size()));
    const QByteArrayView bytes = rest.sliced(sizes.size());

    const HttpAnswer whole = run(limits, bytes, {}, reset);
    const HttpAnswer pieces = run(limits, bytes, sizes, reset);
    check(whole.step() == pieces.step(), "the pieces changed the outcome");
    check(whole.body() == pieces.body() && whole.status() == pieces.status(), "the pieces changed the answer");
    return 0;
}
