/*
 * Checks the RSA encoders of GlobalInfo, its upper-case MD5 and its queue of error overlays. The
 * encoders read their moduli as hex from the Settings, so the fixture stores the moduli of test
 * key pairs, and recoveredBlock decrypts with the matching pair to compare the clear text. The
 * other tests use the settings as loaded, and the overlay test moves the World's clock forward
 * itself to see messages come and go.
 */
#include "protocol/GlobalInfo.h"

#include <gtest/gtest.h>

#include <cctype>

#include "platform/foundation/Settings.h"
#include "platform/foundation/World.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "protocol/crypto/StringEncryption.h"
#include "protocol/crypto/tests/TestKeys.h"

namespace {

using testkeys::TestKeyPair;

// Undoes an encoder: hex to bytes, the raw private-key operation, then removal of the type 2
// padding to leave the data. A step that fails gives nullopt, which is also unequal to a block, so
// the checks with the wrong key hold whether decryption fails or yields other bytes.
std::optional<std::string> recoveredBlock(const TestKeyPair& pair, const std::string& hex) {
    auto ciphertext = fnd::fromHex(hex);
    if (!ciphertext) return std::nullopt;
    auto block = pair.decryptRaw(*ciphertext);
    if (!block) return std::nullopt;
    auto parsed = testkeys::parseType2(*block);
    if (!parsed) return std::nullopt;
    return fnd::textOf(parsed->data);
}

class GlobalInfoEncoders : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Settings::current().set(std::string(GlobalInfo::kCardPasswordModulusKey),
                                     fnd::toHex(testkeys::cardKey().modulus()));
        fnd::Settings::current().set(std::string(GlobalInfo::kRegistPasswordModulusKey),
                                     fnd::toHex(testkeys::passwordKey().modulus(), false));
    }
};

TEST_F(GlobalInfoEncoders, EachEncoderUsesItsOwnKeyFromTheSettings) {
    const std::string pinBlock = "FFFFFFFF" "0000622202123456" "123456" "20261212" "182100";
    const std::string passwordBlock = "00000000" "08" "pass1234" "20261212" "182100" "13800138000";

    const std::string card = GlobalInfo::EnCodeCardPassword(pinBlock);
    // 256 hex digits are 128 bytes, the length of a 1024-bit modulus. RSA output has the length of
    // the modulus, however short the input is.
    ASSERT_EQ(card.size(), 256u);
    EXPECT_EQ(recoveredBlock(testkeys::cardKey(), card), pinBlock);
    // Decrypting with the other pair as well shows that the two settings are not swapped or shared
    // between the encoders.
    EXPECT_NE(recoveredBlock(testkeys::passwordKey(), card), pinBlock);

    const std::string password = GlobalInfo::EnCodeRegistPassword(passwordBlock);
    ASSERT_EQ(password.size(), 256u);
    EXPECT_EQ(recoveredBlock(testkeys::passwordKey(), password), passwordBlock);
    EXPECT_NE(recoveredBlock(testkeys::cardKey(), password), passwordBlock);
}

TEST_F(GlobalInfoEncoders, FailuresGiveTheEmptyText) {
    // Type 2 padding takes at least 11 bytes, so a block of 128 bytes holds at most 117 bytes of
    // data and 118 is one too many.
    EXPECT_EQ(GlobalInfo::EnCodeCardPassword(std::string(118, '1')), "");
    // This text is only 18 bytes in UTF-8, so it is refused for its Chinese characters and not for
    // its length.
    EXPECT_EQ(GlobalInfo::EnCodeRegistPassword("00000000" "06" "密码12"), "");

    // The setting has to be read on each call. A modulus kept from the calls above would still
    // encrypt here and give 256 digits.
    fnd::Settings::current().set(std::string(GlobalInfo::kCardPasswordModulusKey), "not hex");
    EXPECT_EQ(GlobalInfo::EnCodeCardPassword("FFFFFFFF1234"), "");
    fnd::Settings::current().clear();
    EXPECT_EQ(GlobalInfo::EnCodeRegistPassword("000000000412342026121218210"), "");
}

TEST(GlobalInfo, DeploymentSettingsHoldUsableModuli) {
    // The settings loaded for every test are the application's own files.
    EXPECT_EQ(GlobalInfo::EnCodeCardPassword("FFFFFFFF1234").size(), 256u);
    EXPECT_EQ(GlobalInfo::EnCodeRegistPassword("00000000041234").size(), 256u);
}

TEST(GlobalInfo, Md5IsTheUpperCaseOfTheTextDigest) {
    for (const char* text : {"", "abc", "签名 abc", "request0000"}) {
        const std::string upper = GlobalInfo::MD5(text);
        EXPECT_EQ(upper.size(), 32u);
        EXPECT_EQ(upper.find_first_of("abcdef"), std::string::npos) << text;
        std::string lowered = upper;
        // tolower is defined only for values of unsigned char and EOF, so a char, which may be
        // negative, is cast first.
        for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lowered, StringEncryption::md5(text)) << text;
    }
    // RFC 1321, appendix A.5.
    EXPECT_EQ(GlobalInfo::MD5("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
}

}  // namespace

namespace {

// The message overlays come one at a time, and the same message is never shown twice in a row: one that comes
// while it is up, or while it already waits its turn, is not shown again after it.
TEST(GlobalInfoMessages, TheSameMessageIsNotShownTwiceInARow) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    ui::Driver driver;
    std::vector<std::string> seen;  // each message as it comes up, "" once none is up
    // Moves time on in steps of 0.1 s, so watch(10) takes 100 steps, and notes only changes: a
    // message that stays up for many steps is listed once. The empty text marks a gap between
    // messages and is not noted before the first one. Two overlays up at the same time are not
    // noted, so they would leave the expected list incomplete.
    const auto watch = [&](double seconds) {
        for (int step = 0; step < int(seconds * 10); ++step) {
            fnd::World::current()->advance(fnd::fromSeconds(0.1));
            const auto up = driver.overlays();
            if (up.size() == 1 && (seen.empty() || seen.back() != up[0]->labelText)) seen.push_back(up[0]->labelText);
            if (up.empty() && !seen.empty() && seen.back() != "") seen.push_back("");
        }
    };
    // No time passes between the four calls. The first message comes up, the second waits, the
    // third equals the one waiting and the fourth equals the one that is up, so only two of the
    // four are seen.
    GlobalInfo::showErrorMsg("网络连接失败");
    GlobalInfo::showErrorMsg("订单已支付");
    GlobalInfo::showErrorMsg("订单已支付");
    GlobalInfo::showErrorMsg("网络连接失败");
    watch(10);
    EXPECT_EQ(seen, (std::vector<std::string>{"网络连接失败", "", "订单已支付", ""}));
}

}  // namespace
