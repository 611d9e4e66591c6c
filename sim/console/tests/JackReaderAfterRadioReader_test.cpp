// A Bluetooth reader switched off during a read, then the Corva swiper plugged into the jack, against the real
// application and the back-end simulator, in virtual time: the phone detects the swiper as it goes in (nothing of
// the Bluetooth reader left on the jack or on the screen), and the order's next "下一步" reads the card on it and
// pays once. The Bluetooth reader switched on again afterwards is chosen in the chooser and pays the next order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace jack_after_radio {

// A radio reader: its row in the chooser, its name in the scan window, and a payment on it from its "下一步".
struct RadioModel {
    const char* reader;
    const char* row;
    const char* name;
    const char* pay;
};

const RadioModel kRadioModels[] = {
    {"v50", "V50 蓝牙刷卡器", "V50-0001", "wait for 请刷卡或插卡\ninsert debit\npin 123456\n"},
    {"zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", "wait for 请刷卡或插卡\nswipe stripe\npin 246802\n"},
    {"corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", "wait for 请刷卡或插卡\ninsert debit\npin 123456\n"},
    {"m360", "ZENTA M360 蓝牙刷卡器", "M360 0001",
     "wait for reader m360 amount\nconfirm yes\nwait for 请刷卡或插卡\ninsert debit\npin 123456\n"},
    {"m188", "ZENTA M188 蓝牙刷卡器", "M188 0001",
     "wait for 请刷卡或插卡\ninsert debit\nwait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=123456\ntap 完成\n"},
};

void PrintTo(const RadioModel& m, std::ostream* os) { *os << m.reader; }

// A second order of the given amount in fen, paid by card, on the order screen.
std::string nextOrder(int fen) {
    return "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=" + std::to_string(fen) +
           "&orderDesc=next\nwait for 支付方式\nwait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n";
}

class JackReaderAfterRadioReader : public ::testing::TestWithParam<RadioModel> {};

TEST_P(JackReaderAfterRadioReader, TheSwiperPluggedInIsDetectedAndPaysThenTheRadioReaderIsChosenAgain) {
    NEEDS_VIRTUAL_TIME();
    const RadioModel& m = GetParam();
    const std::string reader = m.reader, row = m.row, name = m.name;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string radioLinked = "power " + reader + " on\ntap 下一步\nwait for " + row + "\nselect " + row +
                                    "\nwait for " + name + "\nselect " + name + "\nwait for reader " + reader +
                                    " linked\nwait for 订单\nwait for backend answered\nwait 3\n";
    const std::string out = session.run(
        sim::DemoSession::kCardOrderScript + radioLinked + "tap 下一步\npower " + reader +
        " off\nwait for 设备已断开\nalert 知道了\n"
        // The swiper is detected as it goes in, and the order's read is its read.
        "plug corva1\nwait for reader corva1 connected\nwait for 订单\n"
        "swipe debit\ntap 下一步\nwait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=123456\ntap 完成\n"
        "wait for 交易成功\nalert 确定\nwait for backend answered\n"
        // The swiper out and the radio reader back: the chooser finds it again, and it pays the next order.
        "unplug\nwait for reader corva1 unplugged\n" + nextOrder(200) + radioLinked + "tap 下一步\n" + m.pay +
        "wait for 交易成功\nalert 确定\nwait for backend answered\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 2u) << out;
}

INSTANTIATE_TEST_SUITE_P(Readers, JackReaderAfterRadioReader, ::testing::ValuesIn(kRadioModels),
                         [](const auto& info) { return std::string(info.param.reader); });

}  // namespace jack_after_radio
