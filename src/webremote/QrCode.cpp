/*
 * Turns bytes into a matrix of dark and light modules with libqrencode, copying the result so that
 * the library's own object is freed before returning.
 */
#include "webremote/QrCode.h"

#include <qrencode.h>

std::optional<QrMatrix> QrCode::encode(const QByteArray& data) {
    if (data.isEmpty()) return std::nullopt;
    QRcode* code =
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0, QR_ECLEVEL_M);
    if (!code) return std::nullopt;
    QrMatrix m;
    m.size = code->width;
    m.dark.resize(size_t(m.size) * size_t(m.size));
    // Only the lowest bit of a module byte says dark; the others are flags of the library.
    for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return m;
}
