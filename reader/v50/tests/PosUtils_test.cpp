/*
 * Fixes the exact plain texts behind the PIN, track, chip, card-number and MAC ciphertexts, and
 * the field order of the two records made from them. Each ciphertext is made under a key that
 * CreateDiscreteFactor derives from the master key, a random text and the trace number. Besides
 * the fixed answers, several tests derive that key again and either open the ciphertext or rebuild
 * it from a text written out by hand, so a change of layout shows up as a mismatch. A refused
 * input comes back as an empty optional.
 */
#include <gtest/gtest.h>

#include <set>

#include "reader/v50/Crypto.h"
#include "reader/v50/PosUtils.h"
#include "reader/v50/V50Records.h"

namespace v50 {
namespace {

using fnd::Bytes;

// Sixteen bytes, a double-length key; PinBlockForms checks that an eight-byte one is refused.
const Bytes kTmk = fnd::fromHex("0123456789ABCDEFFEDCBA9876543210").value();
constexpr const char* kPan = "6222021234567890123";

TEST(V50PosUtilsTest, WorkKeyPinBlockAndTrackKnownAnswers) {
    // Computed independently: random "12345678", trace "000001" under the master key above.
    EXPECT_EQ(fnd::toHex(CreateDiscreteFactor("12345678", "000001", kTmk)), "BDA1C1D6CE3D01EE53C62135CFDCA193");
    // Only the first six characters of the trace number enter the key, so the longer one derives
    // the same key.
    EXPECT_EQ(fnd::toHex(CreateDiscreteFactor("12345678", "0000019999", kTmk)), "BDA1C1D6CE3D01EE53C62135CFDCA193");
    EXPECT_EQ(GetEncryptPinData("123456", "12345678", "000001", kTmk, kPan), "9011C819DA70AF5E");

    // The track has 37 characters and is filled to 48, which pack into 24 bytes and so give 48
    // hexadecimal characters of ciphertext.
    auto card = GetEncryptMagsData("6222021234567890123=25121010000012345", "", "12345678", "000001", kTmk);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->cipher, "D724B436F841AC5949B6D4510B1C0C1E3C01CC3C368C69AB");
    EXPECT_EQ(card->pan, kPan);
    EXPECT_EQ(card->expiry, "2512");
    // The same block written out: "=" packs as D and the padding as F.
    EXPECT_EQ(fnd::toHex(Des3_2(CreateDiscreteFactor("12345678", "000001", kTmk),
                                fnd::fromHex("6222021234567890123D25121010000012345FFFFFFFFFFF").value(), 0)),
              card->cipher);
}

TEST(V50PosUtilsTest, PinBlockForms) {
    const Bytes key = CreateDiscreteFactor("12345678", "000001", kTmk);
    // Opens a ciphertext under the same derived key, so the cases below can state the clear block.
    auto clear = [&](const std::string& cipher) { return fnd::toHex(Des3_2(key, fnd::fromHex(cipher).value(), 1)); };
    struct Case {
        std::string pin, pan;
        std::optional<std::string> clear;  // PIN field XOR card-number field
    };
    // The PIN field is the PIN's length, its digits and F up to 16 digits; the card field is four
    // zeros and the twelve digits before the card number's last one. For the first case
    // 06123456FFFFFFFF XOR 0000123456789012 gives 06122662A9876FED. PINs of 3 and 13 digits, one
    // with a letter and a 12-digit card number are refused.
    const Case cases[] = {
        {"123456", kPan, "06122662A9876FED"},
        {"123456", "6222021234567890", "06121477DCBA9876"},
        {"1234", kPan, "041226CBA9876FED"},
        {"123456", "622202123456", std::nullopt},  // 12 digits
        {"12a456", kPan, std::nullopt},
        {"123", kPan, std::nullopt},
        {"1234567890123", kPan, std::nullopt},
    };
    for (auto& c : cases) {
        auto cipher = GetEncryptPinData(c.pin, "12345678", "000001", kTmk, c.pan);
        ASSERT_EQ(cipher.has_value(), c.clear.has_value()) << c.pin << " " << c.pan;
        if (cipher) {
            EXPECT_EQ(clear(*cipher), *c.clear) << c.pin << " " << c.pan;
        }
    }
    EXPECT_FALSE(GetEncryptPinData("123456", "12345678", "000001", Bytes(8, 1), kPan));
}

TEST(V50PosUtilsTest, TrackTextsAndPadding) {
    struct Cut {
        std::string text;
        std::optional<std::string> track2, track3;
    };
    // A track starts after ";" and ends before "?" or "|". Without the start mark or the end mark
    // there is no track, rather than a partial one.
    const Cut cuts[] = {
        {";6222021234567890123=2512101?;996222021234567890123=1561?", "6222021234567890123=2512101",
         "996222021234567890123=1561"},
        {";6222=2512|rest", "6222=2512", std::nullopt},
        {"6222=2512?", std::nullopt, std::nullopt},
        {";6222=2512", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (auto& c : cuts) {
        Tracks t = GetTrack2AndTrack3(c.text);
        EXPECT_EQ(t.track2, c.track2) << c.text;
        EXPECT_EQ(t.track3, c.track3) << c.text;
    }
    // Unlike the function above, this one takes a text without ";", but it still needs the end
    // mark.
    EXPECT_EQ(GetTrack("6222=2512|00"), "6222=2512");
    EXPECT_FALSE(GetTrack("6222=2512"));
    EXPECT_EQ(GetCardInfo("6222021234567890D2512101")->pan, "6222021234567890");
    EXPECT_EQ(GetCardInfo("6222021234567890D2512101")->expiry, "2512");
    // The expiry is at most four characters after the separator, "=" or "D"; a shorter rest is
    // returned as it is.
    EXPECT_EQ(GetCardInfo("62220212=25")->expiry, "25");
    EXPECT_FALSE(GetCardInfo("6222021234567890"));

    struct Pad {
        size_t length;
        std::optional<size_t> padded;
    };
    // Texts under 48 characters are filled to 48. From there they go to the next multiple of 16,
    // with a whole 16 more at 48 itself, giving 64. 159 still fits in 160, while 160 is refused.
    for (auto p : {Pad{1, 48}, Pad{37, 48}, Pad{38, 48}, Pad{39, 48}, Pad{40, 48}, Pad{48, 64}, Pad{107, 112},
                   Pad{159, 160}, Pad{160, std::nullopt}}) {
        auto out = ProcessMagsData(std::string(p.length, '1'));
        ASSERT_EQ(out.has_value(), p.padded.has_value()) << p.length;
        if (!out) continue;
        EXPECT_EQ(out->size(), *p.padded) << p.length;
        EXPECT_EQ(*out, std::string(p.length, '1') + std::string(*p.padded - p.length, 'F')) << p.length;
    }
    // Every "=" is replaced, not just the first; "d" packs to the same nibble D.
    EXPECT_EQ(ProcessICMagsData("6222=2512=1"), "6222d2512d1");
}

TEST(V50PosUtilsTest, ChipAndCardNumberTexts) {
    const std::string track = "6222021234567890123=25122010000012345";  // 37 characters
    const std::string de55(200, 'A');
    auto chip = GetEncryptICCData(track, de55, "12345678", "000001", kTmk);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->cipher.size(), 256u);
    EXPECT_EQ(chip->pan, kPan);
    EXPECT_EQ(chip->expiry, "2512");
    const Bytes key = CreateDiscreteFactor("12345678", "000001", kTmk);
    // The track and the chip data each follow their character count in hexadecimal: 37 is "25" and
    // 200 is "00c8". That makes 2 + 37 + 4 + 200 = 243 digits, and the F makes them even. The 122
    // packed bytes are zero-filled to 128 by the cipher, hence the 256 characters expected above.
    const std::string text = "25" + ProcessICMagsData(track) + "00c8" + de55 + "F";
    Bytes plain = asc2bcd(text, text.size(), false);
    EXPECT_EQ(chip->cipher, fnd::toHex(Des3_2(key, plain, 0)));

    auto cardNo = GetEncryptCardNo("6222021234567890", "12345678", "000001", kTmk);
    ASSERT_TRUE(cardNo);
    // "10" is the count, 16 digits, in hexadecimal. The text is even, so no F is added; its nine
    // bytes are zero-filled to 16.
    EXPECT_EQ(*cardNo, fnd::toHex(Des3_2(key, fnd::fromHex("106222021234567890").value(), 0)));
    EXPECT_EQ(cardNo->size(), 32u);
    EXPECT_EQ(GetEncryptCardNo(kPan, "12345678", "000001", kTmk)->size(), 32u);  // "13" + 19 digits + "F"
    // Inputs beyond the limits are refused, not cut, and so is an empty track 2.
    EXPECT_FALSE(GetEncryptCardNo(std::string(31, '1'), "12345678", "000001", kTmk));
    EXPECT_FALSE(GetEncryptICCData(std::string(160, '1'), "", "12345678", "000001", kTmk));
    EXPECT_FALSE(GetEncryptICCData(track, std::string(1000, 'A'), "12345678", "000001", kTmk));
    EXPECT_FALSE(GetEncryptMagsData("", "", "12345678", "000001", kTmk));
    EXPECT_FALSE(GetEncryptMagsData(std::string(160, '1'), "", "12345678", "000001", kTmk));
}

TEST(V50PosUtilsTest, MacCoversTheRecordFields) {
    const Bytes key = CreateDiscreteFactor("87654321", "000001", kTmk);
    // The fields are given by position: track or chip cipher, its random text, PIN cipher, its
    // random text, terminal, PSAM and order identifiers. "87654321" is the MAC's own random text
    // and only enters the key.
    const MacInput input{"0123456789ABCDEF", "1a2b3c4d", "FEDCBA9876543210", "9f8e7d6c", "12345678",
                         "0000000000001234", "A1"};
    // The text packs to 8-byte blocks (the terminal identifier as 8 digits and 12 zero nibbles, the order
    // identifier as the hexadecimal of its characters), which are XORed together and encrypted.
    const std::string text = std::string("0123456789ABCDEF1a2b3c4dFEDCBA98765432109f8e7d6c") + "12345678" +
                             std::string(12, '\0') + "0000000000001234" + "4131";
    Bytes packed = asc2bcd(text, text.size(), false);
    // The 88 digits pack to 44 bytes, so four zeros complete the sixth block before folding.
    packed.resize((packed.size() + 7) / 8 * 8, 0);
    Bytes block(8, 0);
    for (size_t i = 0; i < packed.size(); ++i) block[i % 8] ^= packed[i];
    // The MAC is only the first four bytes of the encrypted block, written as eight characters.
    const std::string expected = fnd::toHex(Des3_2(key, block, 0)).substr(0, 8);
    EXPECT_EQ(GetEncryptMacData(input, "87654321", "000001", kTmk), expected);
    EXPECT_EQ(GetEncryptICCMacData(input, "87654321", "000001", kTmk), expected);

    MacInput longOrder = input;
    const std::string order(33, '9');
    longOrder.orderId = order;
    // An order identifier of 33 characters is refused, as is a terminal identifier of 21, one more
    // than the 20 digits its field holds.
    EXPECT_FALSE(GetEncryptMacData(longOrder, "87654321", "000001", kTmk));
    MacInput longTerminal = input;
    const std::string terminal(21, '1');
    longTerminal.terminalId = terminal;
    EXPECT_FALSE(GetEncryptMacData(longTerminal, "87654321", "000001", kTmk));
}

TEST(V50PosUtilsTest, RandomTextsUseTheirAlphabet) {
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string r = GenUnpredictableNumber(8);
        ASSERT_EQ(r.size(), 8u);
        seen.insert(r.begin(), r.end());
    }
    // The set keeps its characters sorted, so this one comparison shows both that no other
    // character occurs and that all sixteen do, over 1600 drawn characters.
    EXPECT_EQ(std::string(seen.begin(), seen.end()), "0123456789abcdef");
}

TEST(V50RecordsTest, FieldsInOrder) {
    TrackRecordFields t{"AAAAAAAA", "1a2b3c4d", 0, "12345678", "0000000000001234", "6222021234567890",
                        "BBBBBBBBBBBBBBBB", "5e6f7a8b", "2512", "CCCCCCCC", "9c8d7e6f"};
    const std::string track = V50TrackRecord(t);
    // After the fixed "0018" come the lengths: no track 3, 4 random bytes, 4 + 8 identity bytes
    // and 16 card digits. The later "0c" counts PIN cipher and PIN random together, 8 + 4 bytes.
    const std::string trackBody = std::string("0018") + "00" + "04" + "0c" + "10" + "AAAAAAAA" + "1a2b3c4d" +
                                  "12345678" + "0000000000001234" + "36323232303231323334353637383930" + "0c" +
                                  "BBBBBBBBBBBBBBBB" + "5e6f7a8b" + "32353132" + "CCCCCCCC" + "9c8d7e6f";
    EXPECT_EQ(track, lowerHex(trackBody.size() / 2, 4) + trackBody);
    // The track-3 length field rounds up to the next multiple of 16, a whole 16 more on a multiple.
    struct Case {
        size_t track3;
        const char* field;
    };
    for (auto c : {Case{20, "10"}, Case{32, "18"}, Case{107, "38"}}) {
        t.track3Length = c.track3;
        // Offset 8 skips the leading record length and the fixed "0018", four characters each.
        EXPECT_EQ(V50TrackRecord(t).substr(8, 2), c.field) << c.track3;
    }

    ChipRecordFields f{"DDDDDDDD", "1a2b3c4d", "12345678", "0000000000001234", "EEEEEEEEEEEEEEEE", "5e6f7a8b",
                       "0011223", "BBBBBBBBBBBBBBBB", "9c8d7e6f", "2512", "CCCCCCCC", "0a1b2c3d"};
    // The chip cipher's length takes four digits, the others two. The card sequence "0011223" is
    // cut to "00112" before it is written as character codes.
    const std::string chipBody = std::string("0004") + "04" + "04" + "0c" + "08" + "DDDDDDDD" + "1a2b3c4d" +
                                 "12345678" + "0000000000001234" + "EEEEEEEEEEEEEEEE" + "5e6f7a8b" + "3030313132" +
                                 "0c" + "BBBBBBBBBBBBBBBB" + "9c8d7e6f" + "32353132" + "CCCCCCCC" + "0a1b2c3d";
    // The leading length counts the body only, not its own two bytes.
    EXPECT_EQ(V50ChipRecord(f), lowerHex(chipBody.size() / 2, 4) + chipBody);
}

}  // namespace
}  // namespace v50
