#include <gtest/gtest.h>

#include "connection/Wire.h"

TEST(Wire, CrcCheckValue) { EXPECT_EQ(Wire::crc16modbus(QByteArrayView("123456789")), 0x4B37); }

TEST(Wire, WorkedFramesByteForByte) {
    const auto a = Wire::pack(Cmd("pgmIndex", "get"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->toHex(' ').toUpper(),
              "EB A6 00 20 00 7B 22 69 64 22 3A 22 70 67 6D 49 6E 64 65 78 22 2C 22 74 79 70 65 22 3A 22 67 65 74 "
              "22 7D A0 CC");
    const auto b = Wire::pack(Cmd("pvwIndex", "set", {JV(2)}));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->toHex(' ').toUpper(),
              "EB A6 00 2C 00 7B 22 69 64 22 3A 22 70 76 77 49 6E 64 65 78 22 2C 22 74 79 70 65 22 3A 22 73 65 74 "
              "22 2C 22 76 61 6C 75 65 22 3A 5B 32 5D 7D BE 7E");
}
