/*
 * Checks the static lookups of PadSwiper_FormatProtocol against fixed expectations: the
 * name-to-value table, the reverse search from a command byte to a name, and the field layout of
 * each format id. The tests share no state and can run in any order.
 */
#include "reader/zenta/padswiper/PadSwiper_FormatProtocol.h"

#include <gtest/gtest.h>

namespace zenta {
namespace {

TEST(PadSwiper_FormatProtocolTest, TableHoldsEveryNameOnce) {
    const auto table = PadSwiper_FormatProtocol::GetCmdSetDict();
    // Adding or dropping a table entry has to change this count too.
    EXPECT_EQ(table.size(), 60u);
    EXPECT_EQ(table["kFormatID_0x58"].intValue(), 0x58);
    EXPECT_EQ(table["kCmdSet_CPin_PinEntryMode_Freq"].intValue(), 7000);
}

TEST(PadSwiper_FormatProtocolTest, IdToName) {
    // 7000 is 0x1B58, so its low byte is also 0x58; a search comparing only low bytes could return
    // the tone's name. An id without a name gives an empty string.
    struct Case {
        int id;
        std::string name;
    } cases[] = {
        {0x58, "kFormatID_0x58"},  // never the 7000 Hz tone
        {0x45, ""},
        {0xF1, "kCmdSet_PadSwiper_Acknowledgement_0xF1"},
        {0xFE, "kSwipeError_CrcError"},
        {0x98, "kCmdSet_CPin_PinKeyResponse_0x98"},
    };
    for (const auto& c : cases) EXPECT_EQ(PadSwiper_FormatProtocol::getCmdNameByCmdID(uint8_t(c.id)), c.name) << c.id;
    // Three names carry the value 0x22, so whichever one the search returns is accepted.
    const std::string generic = PadSwiper_FormatProtocol::getCmdNameByCmdID(0x22);
    EXPECT_TRUE(generic == "kCmdSet_Generic_0x22" || generic == "kCmdSet_EncryptData_0x22" ||
                generic == "kCmdSet_SetMasterKey_0x22");
}

TEST(PadSwiper_FormatProtocolTest, LayoutTotals) {
    // A total of 0 stands for an id that has no layout.
    struct Case {
        int id;
        int total;
    } cases[] = {{0x31, 176}, {0x32, 168}, {0x36, 168}, {0x33, 127}, {0x34, 174}, {0x48, 174}, {0x35, 61},
                 {0x39, 188}, {0x40, 179}, {0x41, 193}, {0x42, 173}, {0x43, 109}, {0x44, 99},  {0x46, 183},
                 {0x47, 169}, {0x50, 201}, {0x51, 112}, {0x52, 170}, {0x57, 170}, {0x53, 75},  {0x55, 193},
                 {0x56, 176}, {0x58, 176}, {0x59, 184}, {0x61, 116}, {0x64, 116}, {0x66, 113}, {0x45, 0},
                 {0x60, 0},   {0x65, 0},   {0x30, 0}};
    for (const auto& c : cases) {
        int total = 0;
        const auto& layout = PadSwiper_FormatProtocol::GetArrFormatIdComponentDescAndLength(c.id);
        for (const auto& part : layout) total += part.length;
        EXPECT_EQ(total, c.total) << std::hex << c.id;
        // front() and back() are undefined on an empty container.
        if (!layout.empty()) {
            EXPECT_EQ(layout.front().name, "kFormatPartDesc_FormatID");
            EXPECT_EQ(layout.back().name, "kFormatPartDesc_Checksum");
        }
    }
    // 16 comes back as 8 for format 0x41, while 10 stays 10 for 0x40.
    EXPECT_EQ(PadSwiper_FormatProtocol::GetKsnExactLengthWithFormatID(0x41, 16), 8);
    EXPECT_EQ(PadSwiper_FormatProtocol::GetKsnExactLengthWithFormatID(0x40, 10), 10);
}

}  // namespace
}  // namespace zenta
