// The zenta6 on its older firmware pulled out during a read (its card check waiting, the card in, its PIN asked
// on the phone), and the first Corva plugged in its place as soon as the phone has said so, in the shell against the real application and the
// back-end simulator, in virtual time: the application finds the Corva, and the next order pays on it once.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace zenta6_old_firmware_then_another_reader {

using sim::alertUp;

TEST(Zenta6OldFirmwareThenAnotherReader, TheReaderPluggedNextIsFoundAndPays) {
    NEEDS_VIRTUAL_TIME();
    for (const char* during : {"wait 0.5\n", "wait for 请刷卡或插卡 within 20\nwait 2\n",
                               "wait for 请刷卡或插卡 within 20\ninsert debit\nwait 0.5\n",
                               "wait for 请刷卡或插卡 within 20\ninsert debit\nwait for 请输入6位银行卡密码 within 20\n"}) {
        SCOPED_TRACE(during);
        fnd::testing::endTest();
        fnd::testing::beginTest("Zenta6OldFirmwareThenAnotherReader", "TheReaderPluggedNextIsFoundAndPays");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        session.launch();
        std::string out = session.runScript(sim::DemoSession::kCardOrderScript +
                                            "firmware zenta6 old\nplug zenta6\nwait for reader zenta6 connected\n"
                                            "tap 下一步\n" + during + "unplug\nwait for 设备已拔出 within 5\n");
        // The person reads the word and plugs the other reader in at once.
        while (alertUp()) ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
        out += session.runScript("plug corva1\nwait for reader corva1 connected within 30\n");
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        out += session.runScript(
            "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=300&orderDesc=next\n"
            "wait for 当前有未支付的订单 within 10\nalert 放弃原订单\nwait for ￥3.00\nwait for backend answered\n"
            "select 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\nwait for 请刷卡 within 20\nswipe debit\n"
            "wait for 请输入6位银行卡密码 within 20\ntype 请输入6位银行卡密码=123456\ntap 完成\n"
            "wait for 交易成功 within 30\nwait for backend answered\n");
        session.finish();
        session.stop();
        const auto pays = session.requests("DravikCardPay");
        ASSERT_EQ(pays.size(), 1u) << out;
        EXPECT_EQ(pays[0].field("orderAmt"), "300");
    }
}

}  // namespace zenta6_old_firmware_then_another_reader
