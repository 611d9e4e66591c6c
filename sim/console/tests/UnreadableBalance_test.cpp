// While the back end's kept accounts do not read (set aside as unreadable), in the shell against the real
// application and the back-end simulator, in virtual time: the order screen asks for the balance whichever way
// will pay, so its refusal "账户资金暂无法读取" covers the order screen for 1.4 s on the card way too (nothing on it
// can be touched until it goes); the card then pays as ever, since a card payment takes nothing from the
// balance.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

namespace {

constexpr const char* kBalanceUnreadable = "账户资金暂无法读取";

TEST(UnreadableBalance, ItsWordCoversTheOrderScreenForAMomentAndTheCardThenPays) {
    NEEDS_VIRTUAL_TIME();
    const std::string kept = fnd::Sandbox::tmp() + "/backend";
    std::filesystem::create_directories(kept);
    std::ofstream(kept + "/accounts.json") << "not the accounts";
    sim::DemoSession session;
    ASSERT_TRUE(session.start(kept));
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(sim::DemoSession::kLoginScript + R"(url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo
wait for 支付方式
wait for 账户资金暂无法读取
select 支付方式
)");
    const auto shown = fnd::Clock::now();
    // The word covers the order screen: nothing on it can be touched until it goes.
    const std::string covered = out.substr(out.find("> select 支付方式"));
    EXPECT_EQ(covered.find(std::string("\n! covered by ProgressHUD \"") + kBalanceUnreadable + "\""), covered.find('\n'))
        << covered;
    EXPECT_TRUE(driver.waitUntil([&] { return !driver.shows(kBalanceUnreadable); }, 10));
    EXPECT_NEAR(std::chrono::duration<double>(fnd::Clock::now() - shown).count(), 1.4, 0.1);
    out = session.runScript(R"(select 支付方式
pick 刷卡支付
tap 完成
plug corva1
wait for reader corva1 connected
tap 下一步
wait for 请刷卡
)" + sim::DemoSession::kSwipedDebitScript);
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(kept + "/accounts.json.unreadable"));
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
}

}  // namespace
