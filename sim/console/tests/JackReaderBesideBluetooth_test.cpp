// A payment on a Bluetooth reader, then the Corva swiper plugged into the jack while the Bluetooth reader stays
// linked, in the shell against the real application and the back-end simulator, in virtual time: the reads stay
// on the Bluetooth reader, and the phone says so as the swiper goes in, so the person swipes on the reader that
// reads: the next order's read is the Bluetooth reader's (its prompt), not the swiper's.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

TEST(JackReaderBesideBluetooth, ThePhoneSaysTheBluetoothReaderIsUsedAndTheNextReadIsItsRead) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(
        sim::DemoSession::kCardOrderScript + DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001") +
        "tap 下一步\nwait for 请刷卡或插卡\ninsert debit\npin 123456\nwait for 交易成功\nalert 确定\n"
        "wait for backend answered\n"
        "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
        "wait for 支付方式\nwait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n"
        "plug corva1\nwait for 当前使用蓝牙刷卡器，请在蓝牙刷卡器上刷卡\nalert 确定\n"
        "tap 下一步\nwait for 请刷卡或插卡\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
}

}  // namespace
