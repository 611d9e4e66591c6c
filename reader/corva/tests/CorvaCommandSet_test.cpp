/*
 * Checks the command builder by comparing the hex text it returns with texts written out by hand,
 * and checks the state it keeps between commands. Each test asks the fixture for a command set on
 * one transport; sets share a recording owner, which collects what print jobs and key repair send
 * by themselves. Refused commands must yield no text and leave the context as it was. The clock is
 * fixed because transaction commands carry the date and time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/corva/CorvaAudioFrame.h"
#include "reader/corva/CorvaCommandSet.h"
#include "reader/corva/tests/CorvaRecordingOwner.h"
#include "reader/corva/tests/CorvaReplyBuilder.h"

namespace corva::testing {
namespace {

// 2026-03-04 05:06:07 in the test zone (Asia/Shanghai).
constexpr double kNow = 1772571967.0;

class CorvaCommandSetTest : public ::testing::Test {
protected:
    // Transaction tags default to the current date and time, so their expected text, 260304 and
    // 050607, depends on this.
    void SetUp() override { fnd::testing::world().setDate(fnd::Date{kNow}); }

    // Makes a new set with an empty context on each call. Sets are held by pointer, so a reference
    // returned earlier stays valid when sets_ grows, and a test can use two sets side by side.
    CorvaCommandSet& commands(CorvaTransport transport) {
        sets_.push_back(std::make_shared<CorvaCommandSet>(transport, owner));
        return *sets_.back();
    }

    // Declared before sets_ and so destroyed after it: the sets are built on this owner.
    CorvaRecordingOwner owner;

private:
    std::vector<std::shared_ptr<CorvaCommandSet>> sets_;
};

// Joins byte blocks into one expected text, for commands that carry a key generated at run time.
std::string hex(std::initializer_list<fnd::ByteView> parts) {
    std::string out;
    for (auto part : parts) out += BinToHex(part);
    return out;
}

const fnd::Bytes kRandom3{0xA1, 0xA2, 0xA3};
// The bytes d1 to d8. Distinct values in each test block make a swapped or missing field show in
// the text.
const fnd::Bytes kData8 = counting(8, 0xD1);

TEST_F(CorvaCommandSetTest, Commands) {
    struct Case {
        const char* name;
        CorvaTransport transport;
        // Optional for all cases, although some commands cannot be refused and return a plain
        // string, which converts.
        std::function<std::optional<std::string>(CorvaCommandSet&)> build;
        // Begins with six bytes: 00, two command bytes, the time in seconds and a two-byte body
        // length. DES reads 00, 0207, 09, 0004 and then the body 0102 01aa, in which 01 is the
        // length in front of the block aa.
        std::string text;
    };
    // In a key renewal each key present is preceded by its number and length, after a count. With
    // only the MAC key the body is 00, count 01, number 02, length 10 and these 16 bytes; the
    // absent keys take no space.
    const fnd::Bytes macKey = counting(16, 0x40);
    // MAC data is cut into 8-byte blocks, zero-padded and folded by XOR: for bytes 01 to 10 hex,
    // 01 ^ 09 up to 07 ^ 0f give 08 and 08 ^ 10 gives 18. Request_CheckMac takes the last 8 of 16
    // bytes as the MAC, so 01 to 08 remain. Keys by index carry index and digit count as decimal
    // digits: index 10 with 32 digits gives 1032.
    const std::vector<Case> cases = {
        {"KSN, audio", A, [](auto& c) { return c.Request_GetKsn(); }, "000200030000"},
        {"KSN, Bluetooth", B, [](auto& c) { return c.Request_GetKsn(); }, "000200040000"},
        {"F2F KSN", A, [](auto& c) { return c.f2f_getksn(); }, "000200000000"},
        {"extended KSN", B, [](auto& c) { return c.Request_GetExtKsn(); }, "000280040000"},
        {"random", A, [](auto& c) { return c.Request_GetRandom(8); }, "00020204000108"},
        {"vendor and terminal", B, [](auto& c) { return c.Request_VT(); }, "000212040000"},
        {"exit", B, [](auto& c) { return c.Request_Exit(); }, "000907040000"},
        {"battery", A, [](auto& c) { return c.Request_BatLevel(); }, "000908040000"},
        {"resend", A, [](auto& c) { return c.Request_ReTrans(); }, "000909040000"},
        {"device kind", A, [](auto& c) { return c.getTerminalType(); }, "00091b030000"},
        {"printer state", B, [](auto& c) { return c.Request_PrtState(); }, "000b00040000"},
        {"card number 30 s", A, [](auto& c) { return c.Request_GetCardNo(30); }, "0003001e0000"},
        {"card number 60 s", B, [](auto& c) { return c.Request_GetCardNo(60); }, "0003003c0000"},
        {"card number 5 s", A, [](auto& c) { return c.Request_GetCardNo(5); }, "000300050000"},
        {"plain tracks", A, [](auto& c) { return c.Request_GetTrackPlaintext(20); }, "000301140000"},
        {"cash box", A, [](auto& c) { return c.cashboxControl(3); }, "000b02030000"},
        {"display in GB 18030", B, [](auto& c) { return c.display("收款", 5); }, "000d00050004cad5bfee"},
        {"DES", A, [](auto& c) { return c.Request_GetDes(1, 2, fnd::Bytes{0xAA}, 9); }, "0002070900040102" "01aa"},
        {"PIN with a PAN block", B,
         [](auto& c) { return c.Request_GetPin(1, 3, fnd::view("100"), fnd::Bytes{0xA1, 0xA2}, kData8, 30); },
         "0002051e0011" "0103" "03313030" "02a1a2" "d1d2d3d4d5d6d7d8"},
        {"PIN without a whole PAN block", B,
         [](auto& c) { return c.Request_GetPin(1, 3, {}, {}, counting(7), 30); },
         "0002051e000c" "0103" "00" "00" "0000000000000000"},
        {"MAC of 16 bytes", A, [](auto& c) { return c.Request_GetMac(1, 2, {}, counting(16)); },
         "00020604000c" "01000200" "0808080808080818"},
        {"MAC of 3 bytes, zero-padded", A, [](auto& c) { return c.Request_GetMac(1, 2, {}, counting(3)); },
         "00020604000c" "01000200" "0102030000000000"},
        {"MAC of no data", B, [](auto& c) { return c.Request_GetMac(1, 2, fnd::Bytes{0x77}, {}); },
         "000206040005" "010002" "0177"},
        {"MAC check with the MAC at the end", A, [](auto& c) { return c.Request_CheckMac(1, 2, {}, counting(16)); },
         "00020604000c" "01000200" "0102030405060708"},
        {"MAC check of 8 bytes", A, [](auto& c) { return c.Request_CheckMac(1, 2, {}, counting(8)); },
         "00020604000c" "01000200" "0102030405060708"},
        {"MAC check 2", B, [](auto& c) { return c.Request_CheckMac2(1, 2, {}, counting(8), counting(9, 0x11)); },
         "000206040014" "01010200" "0102030405060708" "1112131415161718"},
        {"MAC check 2 without data", B, [](auto& c) { return c.Request_CheckMac2(1, 2, {}, {}, {}); },
         "000206040004" "01010200"},
        {"MAC check with any MAC length", A,
         [](auto& c) { return c.Request_CheckMacEx(1, 2, {}, {}, fnd::Bytes{0xAA, 0xBB}); },
         "000206040006" "01010200" "aabb"},
        {"user input", B, [](auto& c) { return c.Get_Userinput(1, 30, 4, 6, 2, {}, fnd::view("PIN")); },
         "0002871e0009" "01040602" "00" "0350494e"},
        {"consumption", A,
         [](auto& c) { return c.Request_ConOper(1, fnd::Bytes{0x11}, fnd::Bytes{0x22, 0x33}, {}, 20); },
         "000208140007" "01" "0111" "022233" "00"},
        {"extended consumption", B,
         [](auto& c) { return c.Request_ExtConOper(1, fnd::Bytes{0x11}, fnd::Bytes{0x22, 0x33}, {}, 20); },
         "000288140007" "01" "0111" "022233" "00"},
        {"card read of the audio adapter", A,
         [](auto& c) { return c.Request_ExtCtrlConOper(1, 1, 1, 1, 31, {}, {}, {}, 60); },
         "0002933c0008" "011f010101" "000000"},
        {"swipe detection", A, [](auto& c) { return c.startDetector(11, kRandom3, kData8, 15); },
         "0002030f000e" "0b" "03a1a2a3" "08d1d2d3d4d5d6d7d8"},
        {"swipe detection without random or data", A, [](auto& c) { return c.startDetector(11, {}, {}, 15); },
         "0002030f0003" "0b0000"},
        {"encrypted swipe", A, [](auto& c) { return c.f2f_getMiWenCiKa(3, 20, fnd::Bytes{0x11}, fnd::Bytes{0x22}); },
         "000203140005" "03" "0111" "0122"},
        {"data encryption", A,
         [](auto& c) { return c.Request_DataEnc(5, 10, 2, fnd::Bytes{0x11}, fnd::Bytes{0xAA, 0xBB}); },
         "0002040a0006" "0205" "0111" "aabb"},
        {"only a MAC key", B, [&](auto& c) { return c.Request_ReNewKey(0, {}, macKey, {}); },
         hex({fnd::Bytes{0x00, 0x02, 0x10, 0x04, 0x00, 0x14, 0x00, 0x01, 0x02, 0x10}, macKey})},
        {"three keys", A,
         [](auto& c) { return c.Request_ReNewKey(1, fnd::Bytes{0xA1}, fnd::Bytes{0xB1}, fnd::Bytes{0xC1}); },
         "00021004000b" "0103" "0101a1" "0201b1" "0301c1"},
        {"vendor and terminal id", A, [](auto& c) { return c.Request_ReNewVT(fnd::view("V"), fnd::view("T1")); },
         "000211040005" "0156" "025431"},
        {"pass-through", B, [](auto& c) { return c.Request_ThroughOrders(1, 2, fnd::Bytes{0xAA, 0xBB}, 7); },
         "0002ff070004" "0102aabb"},
        {"terminal parameters", A, [](auto& c) { return c.UpdateTerminalParameters(0, 1, fnd::Bytes{0xAA}, 10); },
         "0009220a0003" "0001aa"},
        {"second issuance", B,
         [](auto& c) { return c.secondIssuance(fnd::Bytes{0x91, 0x0A}, fnd::Bytes{0xAA}, 30); },
         "0009231e0003" "910aaa"},
        {"master key", B, [&](auto& c) { return c.Request_ReNewTMK(macKey, 10); },
         hex({fnd::Bytes{0x00, 0x09, 0x26, 0x0A, 0x00, 0x13, 0x01, 0x00, 0x10}, macKey})},
        {"master keys by index", B,
         [](auto& c) { return c.Request_ReNewTMK2({10, 3}, {"00112233445566778899aabbccddeeff", "ab"}, 5); },
         "000926050016" "02" "1032" "00112233445566778899aabbccddeeff" "0302ab"},
        {"print page", A, [](auto& c) { return c.Request_PrtData(1, 3, 2, fnd::Bytes{0x01, 0xA1}); },
         "000b01190004" "130201a1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(commands(c.transport)), std::optional<std::string>(c.text));
    }
}

TEST_F(CorvaCommandSetTest, RefusesWhatItCannotSendWhole) {
    struct Case {
        const char* name;
        CorvaTransport transport;
        std::function<std::optional<std::string>(CorvaCommandSet&)> build;
    };
    Transactioninfo longCurrency;
    // Its 500 digits make 250 bytes. With 3 bytes of tag and length and 14 for the other tags the
    // block is 267 bytes, too long for its one-byte length.
    longCurrency.setCurrencyCode(std::string(500, '0'));
    // Limits follow from the layout. One length byte caps a block at 255, key indexes have two
    // decimal digits, and page and total share one byte, which leaves 1 to 15. The work area
    // includes the header: 6 + 2 + 493 is 501, one byte too many.
    const std::vector<Case> cases = {
        {"LV over 255 bytes", A, [](auto& c) { return c.Request_GetDes(1, 2, fnd::Bytes(256), 9); }},
        {"command over the work area", B, [](auto& c) { return c.Request_ThroughOrders(1, 2, fnd::Bytes(493), 7); }},
        {"key index over 99", B, [](auto& c) { return c.Request_ReNewTMK2({100}, {"00"}, 5); }},
        {"key text of odd length", B, [](auto& c) { return c.Request_ReNewTMK2({1}, {"001"}, 5); }},
        {"key text not hex", B, [](auto& c) { return c.Request_ReNewTMK2({1}, {"zz"}, 5); }},
        {"MAC check 2 with a short MAC", B, [](auto& c) { return c.Request_CheckMac2(1, 2, {}, counting(8), counting(7)); }},
        {"print page 16", A, [](auto& c) { return c.Request_PrtData(16, 16, 1, {}); }},
        {"print page 0", A, [](auto& c) { return c.Request_PrtData(0, 1, 1, {}); }},
        {"control mode of 3 bytes", B,
         [](auto& c) { return c.stat_ChipSwiper(1, 1, 1, 1, counting(3), {}, {}, {}, 30, Transactioninfo()); }},
        {"transaction tags over 255 bytes", B,
         [&](auto& c) { return c.stat_ChipSwiper(1, 1, 1, 1, counting(4), {}, {}, {}, 30, longCurrency); }},
        {"second issuance prefix of 1 byte", A, [](auto& c) { return c.secondIssuance(counting(1), {}, 30); }},
        {"display text not UTF-8", A, [](auto& c) { return c.display("\xff", 5); }},
        {"swipe detection on Bluetooth", B, [](auto& c) { return c.startDetector(11, {}, {}, 15); }},
        {"F2F KSN on Bluetooth", B, [](auto& c) { return c.f2f_getksn(); }},
        {"cash box on Bluetooth", B, [](auto& c) { return c.cashboxControl(1); }},
        {"master key on audio", A, [](auto& c) { return c.Request_ReNewTMK(counting(16), 10); }},
        {"master keys on audio", A, [](auto& c) { return c.Request_ReNewTMK2({1}, {"00"}, 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No text at all is required, so a caller can never send a shortened command.
        EXPECT_EQ(c.build(commands(c.transport)), std::nullopt);
    }
    // The work area holds exactly 500 bytes.
    EXPECT_TRUE(commands(B).Request_ThroughOrders(1, 2, fnd::Bytes(492), 7));
}

TEST_F(CorvaCommandSetTest, UnequalKeyListsUseThePairsPresent) {
    // Has to exist before the command is built in order to catch its message.
    fnd::LogCapture log;
    // Three indexes but one key: the count byte becomes 01 and the single entry is index 01, two
    // digits, aa. The mismatch is logged and the command still built.
    auto text = commands(B).Request_ReNewTMK2({1, 2, 3}, {"aa"}, 5);
    EXPECT_EQ(text, std::optional<std::string>("000926050004" "01" "0102aa"));
    EXPECT_TRUE(log.contains("索引和数据个数不对应！"));
}

TEST_F(CorvaCommandSetTest, CommandContext) {
    auto& audio = commands(A);
    // The order matters: the swipe first stores mode 11 in ctrlmode, and the EMV command below
    // overwrites it with 0x0A. The extended card read keeps its mode in a field of its own, so all
    // three commands can be observed in one context.
    audio.startDetector(11, {}, {}, 15);
    audio.Request_ExtCtrlConOper(2, 1, 1, 1, 31, {}, {}, {}, 60);
    audio.stat_ChipSwiper(3, 1, 1, 1, fnd::Bytes{0x42, 0x3A, 0x77, 0x0A}, kRandom3, {}, {}, 30, Transactioninfo());
    auto v = audio.context().snapshot();
    EXPECT_EQ(v.ctrlmode, 0x0A);  // the EMV command's fourth control-mode byte replaces the swipe's
    EXPECT_EQ(v.mode0293, 2);
    EXPECT_EQ(v.mode02A0, 3);
    EXPECT_EQ(v.randLen, 3);

    // A refused command leaves the context alone.
    audio.Request_ExtCtrlConOper(7, 1, 1, 1, 31, fnd::Bytes(300), {}, {}, 60);
    // A block of 300 bytes does not fit a one-byte length. Had the context been written before
    // this was noticed, it would now hold 9 here and 7 for the card read.
    audio.startDetector(9, fnd::Bytes(300), {}, 15);
    v = audio.context().snapshot();
    EXPECT_EQ(v.mode0293, 2);
    EXPECT_EQ(v.ctrlmode, 0x0A);

    // Bluetooth has no swipe-detection mode to record.
    auto& bluetooth = commands(B);
    bluetooth.stat_ChipSwiper(1, 1, 1, 1, fnd::Bytes{0x42, 0x3A, 0x77, 0x0A}, kRandom3, {}, {}, 30, Transactioninfo());
    v = bluetooth.context().snapshot();
    EXPECT_EQ(v.ctrlmode, 0);
    EXPECT_EQ(v.mode02A0, 1);
    EXPECT_EQ(v.randLen, 3);
    EXPECT_FALSE(bluetooth.Request_GetKsn().empty());
    // The KSN command was built, yet on Bluetooth it leaves this mark unset.
    EXPECT_FALSE(bluetooth.context().snapshot().corva_getksn);
}

TEST_F(CorvaCommandSetTest, ExpectedMac) {
    auto& c = commands(A);
    using Mac = std::array<uint8_t, 8>;
    // Filled with two different halves so that the checks below show which bytes a command
    // changes.
    c.context().update([](CorvaCommandValues& v) { v.ac_check_mac = Mac{1, 1, 1, 1, 2, 2, 2, 2}; });
    // Eight bytes are data without a MAC at the end, so there is nothing to expect and the stored
    // value stays.
    c.Request_CheckMac(1, 2, {}, counting(8));
    EXPECT_EQ(c.context().snapshot().ac_check_mac, (Mac{1, 1, 1, 1, 2, 2, 2, 2}));
    // The MAC is the last 8 bytes, 9 to 16, of which the first four are stored. The second half
    // keeps its old 2s.
    c.Request_CheckMac(1, 2, {}, counting(16));
    EXPECT_EQ(c.context().snapshot().ac_check_mac, (Mac{9, 10, 11, 12, 2, 2, 2, 2}));
    // Asking for a MAC clears the whole expectation, so the next check starts from zeros.
    c.Request_GetMac(1, 2, {}, counting(16));
    EXPECT_EQ(c.context().snapshot().ac_check_mac, Mac{});
    // With 12 bytes the MAC starts at the fifth, so 5 to 8 are stored although only four bytes of
    // data precede it.
    c.Request_CheckMac(1, 2, {}, counting(12));
    EXPECT_EQ(c.context().snapshot().ac_check_mac, (Mac{5, 6, 7, 8, 0, 0, 0, 0}));
    // This form sends the MAC to the reader in the command itself and therefore also clears the
    // stored expectation.
    c.Request_CheckMac2(1, 2, {}, counting(8), counting(8));
    EXPECT_EQ(c.context().snapshot().ac_check_mac, Mac{});
}

TEST_F(CorvaCommandSetTest, TransactionInfo) {
    Transactioninfo info;
    // The leading 13 is the length of the tags in hex: 5 bytes for the date, 6 for the time, 3 for
    // the type and 5 for the currency make 19.
    EXPECT_EQ(info.getString(), "13" "9A03260304" "9F2103050607" "9C0100" "5F2A020156");
    EXPECT_EQ(info.transactionNum(), "");
    info.setDate("991231");
    info.setTime("235959");
    info.setType("31");
    info.setCurrencyCode("0840");
    EXPECT_EQ(info.getString(), "13" "9A03991231" "9F2103235959" "9C0131" "5F2A020840");
    // Kept apart from getString: eight digits give a tag with a 4-byte value, and a single digit
    // gives no tag instead of a padded one.
    info.setTransactionNum("00000001");
    EXPECT_EQ(info.transactionNum(), "9F410400000001");
    info.setTransactionNum("1");
    EXPECT_EQ(info.transactionNum(), "");
}

TEST_F(CorvaCommandSetTest, EmvTransactionCommand) {
    const auto text = commands(B).stat_ChipSwiper(1, 1, 1, 1, fnd::Bytes{0x42, 0x3A, 0x77, 0x00}, kRandom3,
                                                 fnd::view("100"), counting(16), 30, Transactioninfo());
    // Stops before the text is dereferenced if the command was refused.
    ASSERT_TRUE(text);
    // The body length 3c is 60: mode 1, control mode 4, date and time 7, three flags, random 4,
    // amount 4, tags 20 and data 17. The last four each include their length byte.
    EXPECT_EQ(*text, "0002a01e003c"
                     "01" "423a7700" "20260304050607" "010101" "03a1a2a3" "03313030"
                     "139a032603049f21030506079c01005f2a020156"
                     "10" + BinToHex(counting(16)));
}

// Only the first page goes out at once; the others stay in prtList until the printer acknowledges.
// A page body holds page and total, copies and line count, then format, length and text for each
// line: "11abc" becomes 11 03 616263.
TEST_F(CorvaCommandSetTest, PrintJobs) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int result;
        std::vector<std::string> events;
        size_t pages;
    };
    const std::string hundred = "11" + std::string(98, 'x');
    // Exactly 200 bytes including the two format digits, the longest line accepted; one more
    // character is refused. Eight of these exceed the 1500 bytes allowed for a job.
    const std::string widest = "11" + std::string(198, 'x');
    const std::vector<Case> cases = {
        {"empty job", {}, 0, {"send 000b011900031102" "00 @main"}, 1},
        {"one page", {"11abc", "00de"}, 0, {"send 000b0119000c1102" "02110361626300026465 @main"}, 1},
        {"Chinese text", {"11收款"}, 0, {"send 000b0119000911020111" "04cad5bfee @main"}, 1},
        {"two pages", {hundred, hundred, hundred}, 0,
         {"send 000b011900cb1202" "0211" "62" + fnd::toHex(fnd::Bytes(98, 'x'), false) + "1162" +
          fnd::toHex(fnd::Bytes(98, 'x'), false) + " @main"},
         2},
        {"line over 200 bytes", {"11abc", widest + "x"}, -1, {}, 0},
        {"line without its format", {"1"}, -1, {}, 0},
        {"text over 1500 bytes", std::vector<std::string>(8, widest), -1, {"dataArrive none -4 @main"}, 0},
        {"15 pages", std::vector<std::string>(1400, "11"), 0, {}, 15},
        {"16 pages", std::vector<std::string>(1500, "11"), -1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner is shared by all cases, so what the case before sent has to be removed.
        owner.clear();
        auto& set = commands(A);
        EXPECT_EQ(set.rmPrint3(c.lines, 2, 400), c.result);
        // The 15-page case lists no events because its first page is too long to spell out, so the
        // comparison is skipped there. For refused jobs an empty list is a real expectation:
        // nothing may have been sent or reported.
        if (!c.events.empty() || c.pages == 0) {
            EXPECT_EQ(owner.events(), c.events);
        }
        EXPECT_EQ(set.context().snapshot().prtList.size(), c.pages);
        // An accepted job sends one page whatever its size, even with no lines, and a refused one
        // sends none.
        EXPECT_EQ(owner.sent().size(), c.pages ? 1u : 0u);
    }
}

TEST_F(CorvaCommandSetTest, RepairPages) {
    // 176 and 144 bytes are the sizes repair expects for the two keys. The second starts at
    // another value, so mixed-up keys would be noticed.
    const auto modulus03 = counting(176), modulus02 = counting(144, 0x50);
    // Repair reads both moduli from the settings, so they must be stored before a page is built.
    fnd::Settings::current().set("corva.caPublicKey03Modulus", fnd::toHex(modulus03));
    fnd::Settings::current().set("corva.caPublicKey02Modulus", fnd::toHex(modulus02));
    // Builds the page independently of the code under test. A modulus over 127 bytes needs the
    // long length form, 81 followed by the size, so 176 bytes are written as 81b0.
    auto expectedPage = [](uint8_t index, const char* expiry, const fnd::Bytes& modulus) {
        fnd::Bytes checked{0xA0, 0x00, 0x00, 0x03, 0x33, index};
        checked.insert(checked.end(), modulus.begin(), modulus.end());
        checked.push_back(0x03);
        // The checksum is SHA-1 (FIPS 180-4) over RID, index, modulus and exponent.
        return "31" "9f0605a000000333" "9f2201" + fnd::format("%02x", index) + "df0504" + expiry + "df060101" +
               "df070101" "df0281" + fnd::format("%02x", modulus.size()) + BinToHex(modulus) + "df040103" + "df0314" +
               BinToHex(fnd::crypto::sha1(checked));
    };
    const auto page0 = expectedPage(0x03, "20241231", modulus03);
    const auto page1 = expectedPage(0x02, "20211231", modulus02);
    // A missing page turns into empty text, which fails the comparison instead of dereferencing
    // nothing.
    auto pageText = [](int page) { return BinToHex(CorvaCommandSet::repairPage(page).value_or(fnd::Bytes{})); };
    EXPECT_EQ(pageText(0), page0);
    EXPECT_EQ(pageText(1), page1);
    EXPECT_FALSE(CorvaCommandSet::repairPage(2));

    auto& c = commands(B);
    c.publickeyRepair();
    c.publickeyRepair();
    // Each call sends the next page. After two pages the third call has nothing left to send, and
    // the flag checked below must be set by then.
    c.publickeyRepair();
    // The page number follows a 00 in front of the page text. The first body is 235 bytes of page
    // plus these two, 237 or ed; the second modulus is 32 bytes shorter, which gives cd.
    EXPECT_EQ(owner.sent(), (std::vector<std::string>{"0009220a00ed" "0000" + page0, "0009220a00cd" "0001" + page1}));
    EXPECT_TRUE(c.context().snapshot().icNewUpdate);
}

TEST_F(CorvaCommandSetTest, RepairWithoutConfiguredKeysSendsNothing) {
    // One byte short of the 176 expected: a modulus of the wrong size counts as not configured, so
    // no page is built from it.
    fnd::Settings::current().set("corva.caPublicKey03Modulus", fnd::toHex(counting(175)));
    EXPECT_FALSE(CorvaCommandSet::repairPage(0));
    EXPECT_FALSE(CorvaCommandSet::repairPage(1));  // the shipped placeholder is empty
    commands(A).publickeyRepair();
    EXPECT_TRUE(owner.sent().empty());
}

}  // namespace
}  // namespace corva::testing
