// The ZazuDad readers with older firmware in the shell with the console, against the real application and
// the back-end simulator, in virtual time: the M361 demo script (the amount, the chip and the PIN at the
// reader, then its printed receipt), and the M188, whose PIN goes in on the phone, paying by swipe and by chip.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"
#include "sim/readers/zenta/ZentaZazuDadReader.h"

namespace {

using Reader = sim::zenta::ZentaZazuDadReader;

std::string demoScript(const std::string& name) { return sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, name); }

// The demo's start: the first-run guide, the log-in and an order of 1.00 paid by card.
std::string orderedByCard() {
    const std::string script = demoScript("m361-old-firmware.txt");
    return script.substr(0, script.find("firmware m361 old"));
}

// The steps in this order in the shell's output; the offset of the last.
size_t expectInOrder(const std::string& out, std::initializer_list<const char*> steps) {
    size_t at = 0;
    for (const char* step : steps) {
        const auto next = out.find(step, at);
        EXPECT_NE(next, std::string::npos) << "missing after offset " << at << ": " << step << "\n" << out;
        if (next == std::string::npos) return at;
        at = next;
    }
    return at;
}

// The card data a reader hands the host for a test card.
std::string cardData(const std::string& name, bool chip) {
    for (const auto& c : sim::Console::readCards(sim::Console::defaultCardsFile()))
        if (c.name == name) return Reader::encryptedCardData({.chip = chip, .pan = c.pan, .expiry = c.expiry});
    return "?";
}

class ZazuDadOldFirmware : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }
    std::vector<sim::BackendRequest> payments() const {
        std::vector<sim::BackendRequest> out;
        for (const auto& r : session.backend->requests())
            if (r.name == "DravikCardPay") out.push_back(r);
        return out;
    }

    sim::DemoSession session;
};

TEST_F(ZazuDadOldFirmware, TheM361DemoScriptPaysAndPrintsTheReceipt) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(demoScript("m361-old-firmware.txt"));
    const size_t printed =
        expectInOrder(out, {"m361 runs old firmware", "m361 switched on", "请选择设备类型", "M361 0001",
                            "m361  type 26  radio", "on, linked, old firmware", "amount confirmed on m361",
                            "=== 请刷卡或插卡 ===", "card debit inserted in m361", "PIN typed on m361's pad",
                            "AlertView \"交易成功\"", "> receipt", "| 银行卡签购单", "| RMB:1.00", "| 请妥善保管好销售单"});
    EXPECT_EQ(out.find("| 银行卡签购单", printed), std::string::npos) << "the one receipt the reader asked for";
    EXPECT_EQ(out.find("=== 请刷卡或插卡 ==="), out.find("=== 请刷卡或插卡 ===", out.find("> confirm yes")))
        << "the card is asked for once the amount is confirmed";
    const auto pays = payments();
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].field("posType"), "ZENTA_M361");
    EXPECT_EQ(pays[0].field("cardInfo"), "FA" + cardData("debit", true));
    EXPECT_EQ(pays[0].field("cardPassword"), "000000");
}

// The M188 shows no amount to confirm and leaves the PIN to the phone: a swipe, its data in the track packet.
TEST_F(ZazuDadOldFirmware, TheM188PaysBySwipeWithThePinOnThePhone) {
    NEEDS_VIRTUAL_TIME();
    std::string script = orderedByCard();
    script += "firmware m188 old\npower m188 on\ntap 下一步\nwait 2\nselect ZENTA M188 蓝牙刷卡器\nwait 3\n"
              "select M188 0001\nwait 5\nconfirm yes\ntap 下一步\nwait 2\nswipe stripe\nwait 5\npin 246802\n"
              "type 请输入6位银行卡密码=246802\ntap 完成\nwait 5\nalert 确定\n";
    const std::string out = session.run(script);
    expectInOrder(out, {"m188 runs old firmware", "M188 0001", "! the M188 shows no amount to confirm",
                        "=== 请刷卡或插卡 ===", "card stripe swiped on m188",
                        "! the M188 takes the PIN on the phone's PIN screen", "=== 请输入密码 ===",
                        "AlertView \"交易成功\""});
    const auto pays = payments();
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].field("posType"), "ZENTA_M188");
    EXPECT_EQ(pays[0].field("cardInfo"), "FF" + cardData("stripe", false));
    EXPECT_EQ(pays[0].field("cardPassword"), "246802");
}

// The M188's chip read: the reader asks for the PIN, the phone skips the reader's step and takes the PIN
// on its own screen.
TEST_F(ZazuDadOldFirmware, TheM188PaysByChipWithThePinOnThePhone) {
    NEEDS_VIRTUAL_TIME();
    std::string script = orderedByCard();
    script += "firmware m188 old\npower m188 on\ntap 下一步\nwait 2\nselect ZENTA M188 蓝牙刷卡器\nwait 3\n"
              "select M188 0001\nwait 5\ntap 下一步\nwait 2\ninsert debit\nwait 5\n"
              "type 请输入6位银行卡密码=123456\ntap 完成\nwait 5\nalert 确定\n";
    const std::string out = session.run(script);
    expectInOrder(out, {"m188 runs old firmware", "M188 0001", "=== 请刷卡或插卡 ===", "card debit inserted in m188",
                        "=== 请输入密码 ===", "AlertView \"交易成功\""});
    const auto pays = payments();
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].field("posType"), "ZENTA_M188");
    EXPECT_EQ(pays[0].field("cardInfo"), "FC" + cardData("debit", true));
    EXPECT_EQ(pays[0].field("cardPassword"), "123456");
}

// The firmware of a reader already on the radio changes when it is next switched on: the M360 pays on
// current firmware, is switched off and on again with older firmware, is linked again from the scan window
// and pays; a wrong PIN typed on its keypad first ends that read with the reader's PIN failure.
TEST_F(ZazuDadOldFirmware, AFirmwareChangeTakesEffectWhenTheReaderIsNextSwitchedOn) {
    NEEDS_VIRTUAL_TIME();
    std::string script = orderedByCard();
    const std::string order = orderedByCard().substr(orderedByCard().find("url "));
    const std::string link = "tap 下一步\nwait 2\nselect ZENTA M360 蓝牙刷卡器\nwait 3\nselect M360 0001\nwait 5\n";
    const auto pay = [](const std::string& pin) {
        return "tap 下一步\nwait 2\nconfirm yes\nwait 2\ninsert debit\nwait 2\npin " + pin + "\nwait 5\n";
    };
    script += "power m360 on\n" + link + pay("123456") + "alert 确定\n" + order + "firmware m360 old\nreaders\n" +
              "power m360 off\nwait 5\npower m360 on\nreaders\n" + link + pay("000000") + "alert 知道了\n" +
              pay("123456") + "alert 确定\n";
    const std::string out = session.run(script);
    expectInOrder(out, {"m360 switched on", "PIN typed on m360's pad", "AlertView \"交易成功\"",
                        "m360 runs old firmware from when it is next switched on",
                        "on, linked, old firmware when next switched on", "> power m360 on", "on, old firmware  (",
                        "M360 0001", "PIN typed on m360's pad", "密码错", "PIN typed on m360's pad",
                        "AlertView \"交易成功\""});
    const auto pays = payments();
    ASSERT_EQ(pays.size(), 2u);
    for (const auto& p : pays) {
        EXPECT_EQ(p.field("posType"), "ZENTA_M360");
        EXPECT_EQ(p.field("cardInfo"), "FA" + cardData("debit", true));
    }
}

}  // namespace
