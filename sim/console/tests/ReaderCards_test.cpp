// The reader-cards demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a card read once on the swiper, the next order's read timing out without a
// card, a cut reply's message, and the V50 reading a card inserted after "下一步" while the shell goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

std::string readerCardsScript() {
    std::ifstream in(std::string(POS_SIM_CONSOLE_DIR) + "/demo/reader-cards.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReaderCards, EachCardIsReadOnceAndEveryReadEndsWithItsMessage) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(readerCardsScript());
    session.stop();
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"plugged corva1 (type 1)", "> tap 下一步", "请刷卡", "card debit swiped on corva1",
                             "=== 请输入密码 ===", "AlertView \"交易成功\"", "> tap 下一步", "超时，请重试",
                             "> reader drop", "数据格式错误", "v50 switched on", "V50-0001", "> tap 下一步",
                             "> readers", "v50  type 25  radio", "card debit inserted in v50", "AlertView \"交易成功\"",
                             "> log"}), "") << out;
    EXPECT_EQ(out.find("! ", 0), std::string::npos) << "every step acts";
    size_t pays = 0;
    for (const auto& r : session.backend->requests())
        if (r.name == "DravikCardPay") ++pays;
    EXPECT_EQ(pays, 2u);
    if (std::getenv("READER_CARDS_OUT")) std::ofstream(std::getenv("READER_CARDS_OUT")) << out;
}

}  // namespace
