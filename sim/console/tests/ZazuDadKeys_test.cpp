// The keys of a ZazuDad reader with a keypad (`confirm yes|no`), in the shell against the real application and
// the back-end simulator, in virtual time, on both firmwares: with no amount on the reader a key is refused and
// nothing is kept for the next read, which waits for its own confirmation; a refusal while the read waits for the
// card, or for the PIN on the keypad, ends that read as a refused amount does ("已取消"), and nothing is paid.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

struct KeyCase {
    const char* reader;
    const char* row;
    const char* name;
    const char* model;
    bool oldFirmware;
};

const KeyCase kKeyCases[] = {
    {"m360", "ZENTA M360 蓝牙刷卡器", "M360 0001", "M360", false},
    {"m360", "ZENTA M360 蓝牙刷卡器", "M360 0001", "M360", true},
    {"m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001", "M361", false},
    {"m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001", "M361", true},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.reader << (c.oldFirmware ? " old" : " current"); }

class ZazuDadKeys : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        const KeyCase& c = GetParam();
        ASSERT_TRUE(session.start());
        session.launch();
        const std::string r = c.reader;
        out = session.runScript(sim::DemoSession::kCardOrderScript + (c.oldFirmware ? "firmware " + r + " old\n" : "") +
                                "power " + r + " on\ntap 下一步\nwait for " + c.row + "\nselect " + c.row +
                                "\nwait for " + c.name + "\nselect " + c.name + "\nwait for reader " + r +
                                " linked\nwait for 订单\nwait for backend answered\nwait 3\n");
        ASSERT_EQ(out.find("\n! "), std::string::npos) << out;
    }
    void TearDown() override {
        session.finish();
        session.stop();
    }
    // The shell's output of the script, kept with the whole run's.
    std::string run(const std::string& script) {
        const std::string more = session.runScript(script);
        out += more;
        return more;
    }
    std::string noAmount() const { return std::string("! the ") + GetParam().model + " shows no amount to confirm"; }

    sim::DemoSession session;
    std::string out;
};

TEST_P(ZazuDadKeys, AKeyWithNoAmountShownIsRefusedAndKeptForNothing) {
    NEEDS_VIRTUAL_TIME();
    const std::string r = GetParam().reader;
    std::string more = run("confirm yes\ntap 下一步\nwait for reader " + r + " amount\nwait 10\n");
    EXPECT_NE(more.find(noAmount()), std::string::npos) << more;
    EXPECT_EQ(more.find("请刷卡或插卡"), std::string::npos) << "the read waits for its own confirmation\n" << more;
    more = run("confirm yes\nwait for 请刷卡或插卡\n");
    EXPECT_NE(more.find("amount confirmed on " + r), std::string::npos) << more;
    EXPECT_EQ(more.find("\n! "), std::string::npos) << more;
    // At the card wait the reader shows no amount: its confirming key does nothing.
    more = run("confirm yes\ninsert debit\npin 123456\nwait for 交易成功\n");
    EXPECT_NE(more.find(noAmount()), std::string::npos) << more;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
}

TEST_P(ZazuDadKeys, ARefusalAtTheCardWaitOrThePinEndsTheReadUnpaid) {
    NEEDS_VIRTUAL_TIME();
    const std::string r = GetParam().reader;
    std::string more = run("tap 下一步\nwait for reader " + r + " amount\nconfirm yes\nwait for 请刷卡或插卡\n"
                           "confirm no\nwait for 已取消\nalert 知道了\n");
    EXPECT_NE(more.find("read cancelled on " + r), std::string::npos) << more;
    EXPECT_EQ(more.find("\n! "), std::string::npos) << more;
    more = run("wait 30\n");
    EXPECT_EQ(more.find("交易成功"), std::string::npos) << more;
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;

    // The order's next read, refused at the keypad's PIN.
    more = run("tap 下一步\nwait for reader " + r + " amount\nconfirm yes\nwait for 请刷卡或插卡\ninsert debit\nwait 5\n"
               "confirm no\nwait for 已取消\n");
    EXPECT_NE(more.find("read cancelled on " + r), std::string::npos) << more;
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;
}

// Once the reader's own card wait has run out and the read has ended with its word, the reader shows nothing:
// neither key answers anything, nothing is cancelled or confirmed, and nothing is paid.
TEST_P(ZazuDadKeys, AKeyAfterTheReadersOwnTimeOutAnswersNothing) {
    NEEDS_VIRTUAL_TIME();
    if (GetParam().oldFirmware) GTEST_SKIP() << "the older firmware's card wait gives no time-out's word within a minute";
    const std::string r = GetParam().reader;
    std::string more = run("tap 下一步\nwait for reader " + r + " amount\nconfirm yes\nwait for 请刷卡或插卡\n"
                           "wait for 超时，请重试 within 60\nconfirm no\nconfirm yes\n");
    EXPECT_EQ(more.find("read cancelled"), std::string::npos) << more;
    EXPECT_EQ(more.find("amount confirmed on " + r, more.find("超时，请重试")), std::string::npos) << more;
    const size_t refusals = [&] {
        size_t n = 0;
        for (size_t at = more.find(noAmount()); at != std::string::npos; at = more.find(noAmount(), at + 1)) ++n;
        return n;
    }();
    EXPECT_EQ(refusals, 2u) << more;
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;
}

INSTANTIATE_TEST_SUITE_P(KeypadReaders, ZazuDadKeys, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.reader) + (info.param.oldFirmware ? "OldFirmware" : "");
                         });

}  // namespace

