#pragma once
// QR codes for the web remote's link: the module matrix of a text, encoded in
// byte mode at error-correction level M (ISO/IEC 18004, libqrencode). Pure,
// any thread; the card draws the matrix.

#include <QByteArray>
#include <optional>
#include <vector>

struct QrMatrix {
    static constexpr int quietZone = 4;  // light modules around the symbol, each side

    int size = 0;            // modules per side, without the quiet zone
    std::vector<bool> dark;  // row by row, size * size
    bool at(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};

namespace QrCode {
// None when the data does not fit into a QR code or the encoder fails.
std::optional<QrMatrix> encode(const QByteArray& data);
}  // namespace QrCode
