#include "reader/zenta/engine/GA_Checksums.h"

#include <gtest/gtest.h>

#include <string>

namespace zenta {
namespace {

// Check values of the catalogued CRC parameter sets (CRC-8/SMBUS and CRC-16/X-25 over "123456789");
// the "abc" values and the seeded runs were computed independently with a bitwise model.
struct Case {
    std::string input;
    uint8_t crc8;
    uint16_t crc16;
    unsigned special1234;
    unsigned special5678;
    uint8_t checkByte;
};
const Case kCases[] = {
    {"abc", 0x5F, 0x9E25, 0x7984, 0xF048, 0xA5},
    {"123456789", 0xF4, 0x906E, 0xEDEB, 0xC9BA, 0x12},
};

TEST(GA_Checksums, KnownAnswers) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.input);
        auto data = fnd::view(c.input);
        EXPECT_EQ(GA_getCRC8_CCITT(data), c.crc8);
        EXPECT_EQ(GA_getCRC16(data), c.crc16);
        EXPECT_EQ(GA_getSpecialCrc(data, 0x1234), c.special1234);
        EXPECT_EQ(GA_getSpecialCrc(data, 0x5678), c.special5678);
        EXPECT_EQ(GA_getSpecialCheckByte(data), c.checkByte);
        // The pointer-and-length forms agree.
        EXPECT_EQ(GA_getCRC8_CCITT(data.data(), int(data.size())), c.crc8);
        EXPECT_EQ(GA_getCRC16(data.data(), int(data.size())), c.crc16);
        EXPECT_EQ(GA_getSpecialCrc(data.data(), 0x1234, int(data.size())), c.special1234);
    }
}

TEST(GA_Checksums, EmptyAndNonPositiveLengths) {
    const uint8_t byte = 0x42;
    EXPECT_EQ(GA_getCRC8_CCITT(fnd::ByteView{}), 0);
    EXPECT_EQ(GA_getCRC8_CCITT(&byte, 0), 0);
    EXPECT_EQ(GA_getCRC8_CCITT(&byte, -3), 0);
    EXPECT_EQ(GA_getCRC8_CCITT(nullptr, 5), 0);
    EXPECT_EQ(GA_getCRC16(&byte, 0), 0);
    EXPECT_EQ(GA_getCRC16(fnd::ByteView{}), 0);
    EXPECT_EQ(GA_getSpecialCrc(&byte, 0x1234, 0), 0x1234u);
    EXPECT_EQ(GA_getSpecialCrc(fnd::ByteView{}, 0x12345678), 0x5678u);
}

TEST(GA_Checksums, CrcOfMessageWithItsCrcAppendedIsZero) {
    // A non-reflected CRC without final XOR leaves zero over a message followed by its own CRC.
    fnd::Bytes msg = {0x02, 0x80, 0x00, 0x02, 0x01, 0x02};
    msg.push_back(GA_getCRC8_CCITT(msg));
    EXPECT_EQ(GA_getCRC8_CCITT(msg), 0);
}

}  // namespace
}  // namespace zenta
