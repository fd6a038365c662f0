// libFuzzer target for the frame codec: arbitrary receive bytes never crash the
// unpacker, and what it leaves behind is always less than one maximal frame.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "connection/Wire.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "wire_fuzz: %s\n", what);
        std::abort();
    }
}

void checkRest(const QByteArray& rest) {
    check(rest.size() < Wire::maxFrame, "buffer left behind holds a whole maximal frame");
    check(rest.isEmpty() || quint8(rest.front()) == 0xEB, "buffer left behind does not start at a magic byte");
}

void exercise(const Wire::Unpacked& u) {
    for (const Cmd& c : u.cmds) {
        (void)c.text();
        (void)Wire::ints(c.value);
        (void)Wire::strings(c.value);
        for (const JV& v : c.value) {
            (void)v.asInt();
            (void)v.asDouble();
            (void)v.asBool();
        }
        // A decoded command packs again, unless a number is beyond the writer's range.
        if (const auto f = Wire::pack(c)) {
            QByteArray again = *f;
            const auto u2 = Wire::unpack(again);
            check(u2.cmds.size() == 1 && u2.dropped == 0 && again.isEmpty(), "re-packed command does not read back");
            check(u2.cmds[0].id == c.id && u2.cmds[0].type == c.type, "re-packed command changed");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    // The whole input as one receive buffer.
    QByteArray buffer = input;
    const auto whole = Wire::unpack(buffer);
    checkRest(buffer);
    exercise(whole);

    // The same bytes arriving in chunks whose sizes come from the input itself.
    QByteArray stream;
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype len = 1 + quint8(input[at]) % 97;
        stream += input.mid(at, len);
        at += len;
        (void)Wire::unpack(stream);
        checkRest(stream);
    }

    // The input as a payload on its own.
    if (const auto c = Wire::decode(QByteArrayView(input))) (void)c->text();
    return 0;
}
