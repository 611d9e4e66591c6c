// The controller against the simulated swipe reader on the simulated jack, in virtual time.
#include "reader/zenta/padswiper/PadSwiperController.h"

#include <gtest/gtest.h>

#include <functional>

#include "reader/zenta/padswiper/tests/PadSwiperTestSupport.h"

namespace zenta {
namespace {

using testing::PadSwiperFixture;
using Format = sim::zenta::ZentaCommand::Format;
using Keys = std::vector<std::string>;

class PadSwiperControllerTest : public PadSwiperFixture {};

TEST_F(PadSwiperControllerTest, EveryCommandReachesTheReaderAsSent) {
    NEEDS_VIRTUAL_TIME();
    static const Keys key1 = {"00112233445566778899AABBCCDDEEFF"}, kcv1 = {"A1B2C3"};
    static const Keys keys2 = {"00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100"};
    static const Keys kcvs2 = {"A1B2C3D4", "C1C2C3"};
    struct Case {
        const char* name;
        std::function<void(PadSwiperController&)> send;
        Format format;
        int id;           // or the tone in Hz
        std::string data;  // hex as the reader parsed it
        bool leadIn;
    } cases[] = {
        {"startPadSwiper", [](auto& s) { s.startPadSwiper(); }, Format::C04, 0x07, "000000", true},
        {"swipe with one working key", [](auto& s) { s.startPadSwiper(1, &key1, &kcv1); }, Format::C04, 0x07,
         "00000100" + key1[0] + "A1B2C3", true},
        {"swipe with PIN, tone", [](auto& s) { s.startPadSwiperWithPinEntry(); }, Format::Tone, 5000, "", true},
        {"swipe with PIN, keys", [](auto& s) { s.startPadSwiperWithPinEntry(0, 0, nullptr, nullptr); }, Format::C04, 0x1D,
         "00000000", true},
        {"swipe with amount 12.34", [](auto& s) { s.startPadSwiper("12.34", 0, 8, nullptr, nullptr); }, Format::C04, 0x1E,
         "0000FFFF12340800", true},
        {"swipe with amount 999999.99", [](auto& s) { s.startPadSwiper("999999.99", 0, 0, nullptr, nullptr); }, Format::C04,
         0x1E, "0000999999990000", true},
        {"swipe with random number", [](auto& s) { s.startPadSwiperWithRandomNumber("0A0B0C"); }, Format::C04, 0x1C,
         "00000A0B0C", true},
        {"swipe with random number and data", [](auto& s) { s.startPadSwiper(std::string("0A0B0C"), "DD"); }, Format::C04,
         0x1C, "00000A0B0CDD", true},
        {"PIN entry", [](auto& s) { s.startPINEntry(); }, Format::C04, 0x10, "0000", true},
        {"PIN entry mode 2", [](auto& s) { s.startPINEntry(2); }, Format::C04, 0x10, "000002", true},
        {"PIN entry mode 7 is 0", [](auto& s) { s.startPINEntry(7); }, Format::C04, 0x10, "000000", true},
        {"PIN key location 4", [](auto& s) { s.sendPINKeyLocation(4); }, Format::C04, 0x20, "000005", false},
        {"PIN key location 12", [](auto& s) { s.sendPINKeyLocation(12); }, Format::C04, 0x20, "000000", false},
        {"set key", [](auto& s) { s.setKey(0x1234); }, Format::C04, 0x23, "000034", true},
        {"master key", [](auto& s) { s.setMasterKey("00112233445566778899AABBCCDDEEFF0011223344556677", 24); },
         Format::C04, 0x1F, "000000112233445566778899AABBCCDDEEFF0011223344556677", true},
        {"master key with working keys", [](auto& s) { s.setMasterKey(2, 16, &keys2, &kcvs2); }, Format::PadSwiperGeneric,
         0x22, "00040110020000112233445566778899AABBCCDDEEFFA1B2C301FFEEDDCCBBAA99887766554433221100C1C2C3", true},
        {"KSN", [](auto& s) { s.getPadSwiperKsn(); }, Format::C04, 0x02, "0000", true},
        {"firmware", [](auto& s) { s.getFirmwareVersion(); }, Format::C04, 0x00, "0000", true},
        {"battery", [](auto& s) { s.getBatteryVoltage(); }, Format::C04, 0x09, "0000", true},
        {"encrypt data", [](auto& s) { s.encryptData(std::string("0102")); }, Format::C04, 0x1A, "00000102", true},
        {"encrypt data with random number",
         [](auto& s) { s.encryptData("00112233445566778899AABBCCDDEEFF", "ABCDEF"); }, Format::C04, 0x1A,
         "0000ABCDEF00112233445566778899AABBCCDDEEFF", true},
        {"APDU", [](auto& s) { s.exchangeAPDU(std::string("00A40400")); }, Format::C04, 0x1B, "0000000400A40400", true},
        {"batch item, key index 5",
         [](auto& s) {
             s.batchExchangeAPDU(fnd::Dictionary{{"k", fnd::Array{"5", "20261212123456", "00B0"}}});
         },
         Format::C04, 0x21, "0000000A052026121212345600B0", true},
        // Variant 2 as deciphered by the reader: set id, then TLV 01 (M S P MAC), 02, 04.
        {"encrypt with settings",
         [](auto& s) {
             s.encryptDataWithSettings(fnd::Dictionary{{"encryptionMethod", 0}, {"encryptionKeySource", 2},
                                                       {"encryptionPaddingMethod", 0}, {"randomNumber", "11223344"},
                                                       {"data", "0011"}});
         },
         Format::PadSwiperGeneric, 0x22, "00020104010301080204112233440402" "0011", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t heardBefore = brain->heard().size();
        const size_t leadInsBefore = brain->leadInsHeard();
        c.send(*swiper);
        advance(0.6);
        const auto heard = brain->heard();
        ASSERT_GT(heard.size(), heardBefore);
        const auto& command = heard.back();
        EXPECT_EQ(command.format, c.format);
        if (c.format == Format::Tone) {
            EXPECT_NEAR(command.toneHz, c.id, c.id * 0.05);
        } else {
            EXPECT_EQ(command.cmdID, c.id);
            EXPECT_EQ(fnd::toHex(command.data), c.data);
            EXPECT_TRUE(command.crcOk);
        }
        EXPECT_EQ(brain->leadInsHeard() - leadInsBefore, c.leadIn ? 1u : 0u);
        swiper->stopPadSwiper();
        calls();
    }
}

}  // namespace
}  // namespace zenta
