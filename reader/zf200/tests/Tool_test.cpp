/*
 * Pins down the reader helpers for hex text, length fields, random text, version checks, dates,
 * error texts and card data strings by comparing their results with fixed values. Tables of cases
 * drive much of the checking, and each loop streams its input so that a failure names the row. The
 * date test sets the shared test world's clock and the time zone before it reads a date; the other
 * tests set up no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zf200/ErrorCode.h"
#include "reader/zf200/MposMain.h"
#include "reader/zf200/Tool.h"

namespace zf200 {
namespace {

TEST(ToolTest, StringToHexDataReadsPairsUpToTheirFirstNonDigit) {
    struct Case {
        const char* text;
        fnd::Bytes bytes;
    };
    // An unpaired last digit is dropped, so "0A1" gives one byte. Within a pair, reading stops at
    // the first non-digit: "7g" keeps the 7, while "z9" and "=2" give 0x00 and still take up a
    // byte.
    const Case kCases[] = {
        {"0A1", {0x0A}},        {"zz", {0x00}},       {"7g", {0x07}},         {"ff", {0xFF}},
        {"", {}},               {"z9", {0x00}},       {"A1B2C3", {0xA1, 0xB2, 0xC3}},
        {"6222=2", {0x62, 0x22, 0x00}},
    };
    for (const auto& c : kCases) EXPECT_EQ(stringToHexData(c.text), c.bytes) << c.text;
    EXPECT_EQ(dataToHexString(fnd::Bytes{0x0a, 0xff, 0x00}), "0AFF00");
    EXPECT_EQ(dataToHexString(fnd::Bytes{}), "");
}

TEST(ToolTest, LengthFieldsAndHexDigits) {
    struct Case {
        int value, width;
        const char* text;
    };
    // Width is a minimum, filled with leading zeros, and never cuts digits: 300 is 0x12C, so width
    // 4 gives "012C" and width 2 still gives "12C".
    const Case kCases[] = {{24, 2, "18"}, {300, 4, "012C"}, {300, 2, "12C"}, {0, 1, "0"}, {255, 0, "FF"}, {3, 4, "0003"}};
    for (const auto& c : kCases) EXPECT_EQ(Tool::formatLenth(c.value, c.width), c.text) << c.value;
    EXPECT_EQ(Tool::intToHex(0), "0");
    EXPECT_EQ(Tool::intToHex(0x7FFFFFFF), "7FFFFFFF");
    EXPECT_EQ(Tool::createZero(3), "000");
    EXPECT_EQ(Tool::createZero(-2), "");
}

TEST(ToolTest, RandomTextHasHexDigitsOnly) {
    const std::string r = Tool::createRandStr(8);
    ASSERT_EQ(r.size(), 8u);
    for (char c : r) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << r;
    EXPECT_NE(Tool::createRandStr(16), Tool::createRandStr(16));
}

TEST(ToolTest, VersionTestComparesComponentsAfterTheMarker) {
    struct Case {
        std::optional<std::string> version;
        const char* reference;
        bool newer;
    };
    // Components compare as numbers: 11 beats 8, though as text "1.5.11" would sort before
    // "1.5.8". Text without the "_V" marker is not newer, but an absent version counts as newer.
    const Case kCases[] = {
        {"_V1.5.11\r\n", "1.5.8", true}, {"_V1.5.8", "1.5.8", false}, {"_V1.4.9", "1.5.8", true},
        {"_V2.0", "1.5.8", true},        {"_V1.5", "1.5.8", false},   {"1.5.11", "1.5.8", false},
        {"ZF_V1.6.0 build", "1.5.8", true}, {std::nullopt, "1.5.8", true}, {"_V", "1.5.8", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Tool::comPareVersion(c.version, c.reference), c.newer) << c.version.value_or("(none)");
}

TEST(ToolTest, DatesUseTheLocalTime) {
    auto& world = fnd::testing::world();
    world.setTimeZone("Asia/Shanghai");
    fnd::DeviceLocale::setTimeZone("Asia/Shanghai");
    // Shanghai is eight hours ahead of UTC, so midnight UTC must read as 08:00 on the same day.
    world.setDate(fnd::Date{1767225600.0});  // 2026-01-01 00:00:00 UTC
    EXPECT_EQ(Tool::getDate(), "20260101080000");
    EXPECT_EQ(Tool::formatDate(), "2026-01-01 08:00");
}

TEST(ToolTest, UpdateFlagWhenTheApplicationIsOlderThanTheUpdateVersion) {
    struct Case {
        std::optional<std::string> version;
        int needUpdate;
    };
    // An earlier component outweighs a later one, so 1.4.99 needs the update and 1.6 does not. A
    // missing version asks for it; one without the marker does not.
    const Case kCases[] = {
        {"_V1.5.11\r\n", 0}, {"_V1.5.8", 1},  {"_V1.4.99", 1}, {"_V1.6", 0},
        {"_V1.5.11.1", 0},   {"_V1.5", 1},    {"1.0", 0},      {std::nullopt, 1},
    };
    for (const auto& c : kCases) EXPECT_EQ(MposMain::needUpdateOf(c.version), c.needUpdate) << c.version.value_or("-");
}

TEST(ErrorCodeTest, KnownCodesHaveTheirTextsOthersTheGenericOne) {
    struct Case {
        int code;
        const char* text;
    };
    // Codes without their own text fall back to "error:" plus the number, even between known
    // neighbours, as -2 shows.
    const Case kCases[] = {
        {-1, "蓝牙数据错误"},
        {-3, "获取icc数据错误"},
        {-2, "error:-2"},
        {0, "error:0"},
        {-1308, "error:-1308"},
        {-1413, "error:-1413"},
        {-2119, "error:-2119"},
        {-1201, "数据存储缓存区溢出，请断开关机重启，再做交易"},
        {-1317, "PPSE返回数据不存在PDOL,请换卡交易"},
        {-1318, "PPSE返回数据不存在PDOL,请换卡交易"},
        {-1622, "脱机PIN加密失败，请重新交易"},
        {-1702, "脱机PIN加密失败，请重新交易"},
        {-1803, "GAC指令错误，交易过程中,请勿拔卡，请重新交易"},
        {-2116, "卡片已失效"},
        {-2124, "FDDA失败"},
    };
    for (const auto& c : kCases) EXPECT_EQ(ErrorCode::showErrorMsg(c.code), c.text) << c.code;
}

TEST(MposMainTest, CardDataStringCarriesTheMarkerAndTheByteCount) {
    EXPECT_EQ(MposMain::cardDataString("A1B2C3", 1), "FA000003A1B2C3");
    EXPECT_EQ(MposMain::cardDataString("A1B2C3", 2), "FB000003A1B2C3");
    // 600 hex digits are 300 bytes, or 012C after "FA00".
    EXPECT_EQ(MposMain::cardDataString(std::string(600, 'A'), 1).substr(0, 8), "FA00012C");
    // Other kinds get no marker, only the four-digit count.
    EXPECT_EQ(MposMain::cardDataString("AB", 7), "0001AB");
}

}  // namespace
}  // namespace zf200
