#include "app/web/FundManager.h"

#include <gtest/gtest.h>

#include "app/web/tests/WebWorld.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/Json.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

namespace {

TEST(FundManagerValues, AmountsAreExactAndWeightsCountTheAuditorParts) {
    struct Amount {
        fnd::Value amount;
        std::optional<std::string> fen;
    };
    const Amount kAmounts[] = {{fnd::Value(12.99), "1299"},     {fnd::Value(0.5), "50"},
                               {fnd::Value("12.99"), "1299"},   {fnd::Value(int64_t(3)), "300"},
                               {fnd::Value(12.999), std::nullopt}, {fnd::Value("x"), std::nullopt},
                               {fnd::Value(), std::nullopt},    {fnd::Value(1e13), std::nullopt},
                               {fnd::Value(0.0), std::nullopt}};
    for (const auto& c : kAmounts) EXPECT_EQ(FundManager::amountInFen(c.amount), c.fen) << c.amount.description();
    struct Weight {
        const char* auditors;
        const char* weight;
    };
    const Weight kWeights[] = {{"a,b,c", "3"}, {"", "1"}, {"a,,b", "3"}, {"a", "1"}};
    for (const auto& c : kWeights) EXPECT_EQ(FundManager::weight(c.auditors), c.weight) << c.auditors;
}

class Fund : public WebWorld {
protected:
    void SetUp() override {
        WebWorld::SetUp();
        middle = fnd::make<VarnelViewController>();
        navigation->pushViewController(middle, false);
        screen = fnd::make<FundManager>();
        screen->rootUrl = "https://fund.varnel.example/apply";
        push(screen);
    }
    bool page(std::string_view name, std::string_view argument = {}) {
        const bool sent = QmPayScript::pageCalls(*screen->webViewRoot(), FundManager::kScriptFunctions, name, argument);
        advance(0.5);
        return sent;
    }
    // Sends the page's call without letting time pass, as a page does that calls twice in a row.
    bool pageNow(std::string_view name, std::string_view argument = {}) {
        return QmPayScript::pageCalls(*screen->webViewRoot(), FundManager::kScriptFunctions, name, argument);
    }
    // The confirmation of a batch's amount, answered with the button.
    bool confirm(const std::string& yuan, const std::string& button = "确定") {
        if (!waitFor([&] { return driver.shows("您确认支付【" + yuan + "】元吗？"); })) return false;
        const bool pressed = driver.pressAlertButton(button);
        advance(0.5);
        return pressed;
    }
    // The payment requests the simulator answered, as batch and amount.
    std::vector<std::pair<std::string, std::string>> payments() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : backend->requests())
            if (r.name == "CondominiumAssets")
                out.emplace_back(r.field("assetsbatchno").value_or(""), r.field("orderAmt").value_or(""));
        return out;
    }
    bool overlayShows(const std::string& text) const {
        for (const auto& hud : driver.overlays())
            if (hud->labelText == text || hud->detailsLabelText == text) return true;
        return false;
    }
    std::shared_ptr<VarnelViewController> middle;
    std::shared_ptr<FundManager> screen;
};

TEST_F(Fund, AnApplicationIsSentThenItsAssetsBatchIsPaidAndTheOutcomeShownAsAnError) {
    login();
    ASSERT_TRUE(page("subFqgg", R"({"title":"共管","mobileNoPRO":"13900000000","amount":12.99,"auditors":"a,b,c"})"));
    ASSERT_TRUE(confirm("12.99")) << driver.screenText();
    ASSERT_TRUE(waitFor([&] { return sent("CondominiumAssets") == 1; }));
    advance(0.5);
    const auto requests = backend->requests();
    ASSERT_GE(requests.size(), 2u);
    const sim::BackendRequest& apply = requests[requests.size() - 2];
    ASSERT_EQ(apply.name, "CondominiumAssetsApply");
    EXPECT_EQ(apply.field("title"), "共管");
    EXPECT_EQ(apply.field("mobileNoPRO"), "13900000000");
    EXPECT_EQ(apply.field("mobileNoCUS"), kMobile);
    EXPECT_EQ(apply.field("amount"), "1299");
    EXPECT_EQ(apply.field("auditors"), "a,b,c");
    EXPECT_EQ(apply.field("weight"), "3");
    EXPECT_EQ(apply.field("transDate").value_or("").size(), 8u);
    EXPECT_EQ(apply.field("transTime").value_or("").size(), 6u);
    const sim::BackendRequest& pay = requests.back();
    EXPECT_EQ(pay.field("merchantId"), "0017000001");
    EXPECT_EQ(pay.field("productId"), "0000000000");
    EXPECT_EQ(pay.field("mobileNo"), kMobile);
    EXPECT_EQ(pay.field("orderAmt"), "1299");
    EXPECT_EQ(pay.field("totalAmt"), "1299");
    EXPECT_EQ(pay.field("assetsbatchno"), "ZC00000001");
    EXPECT_TRUE(overlayShows("支付成功")) << driver.screenText();
    EXPECT_EQ(screen->arguments()["auditors"].stringValue(), "a,b,c");
}

TEST_F(Fund, EachBatchIsPaidOnceAtTheAmountItWasAppliedForAfterThePersonConfirmsIt) {
    login();
    // Two quick applications: the second, sent while the first is out, sends nothing.
    ASSERT_TRUE(pageNow("subFqgg", R"({"amount":12.99,"auditors":"a"})"));
    ASSERT_TRUE(pageNow("subFqgg", R"({"amount":3,"auditors":"b"})"));
    ASSERT_TRUE(waitFor([&] { return driver.shows("您确认支付【12.99】元吗？") || sent("CondominiumAssets") > 0; }));
    advance(1);
    EXPECT_EQ(sent("CondominiumAssetsApply"), 1u);
    EXPECT_TRUE(payments().empty()) << "nothing is paid before the person confirms";
    ASSERT_TRUE(confirm("12.99")) << driver.screenText();
    ASSERT_TRUE(waitFor([&] { return overlayShows("支付成功"); })) << driver.screenText();
    advance(3);
    EXPECT_EQ(sent("CondominiumAssetsApply"), 1u);
    EXPECT_EQ(payments(), (std::vector<std::pair<std::string, std::string>>{{"ZC00000001", "1299"}}));
    EXPECT_EQ(screen->arguments()["auditors"].stringValue(), "a") << "the form kept is the one sent";

    // A form sent while a batch waits for its confirmation does not change that batch's amount.
    ASSERT_TRUE(page("subFqgg", R"({"amount":5})"));
    ASSERT_TRUE(waitFor([&] { return driver.shows("您确认支付【5.00】元吗？"); }));
    ASSERT_TRUE(page("subFqgg", R"({"amount":7})"));
    ASSERT_TRUE(waitFor([&] { return driver.alerts().size() == 2; })) << driver.screenText();
    // The later alert is in front.
    ASSERT_TRUE(confirm("7.00", "取消"));
    ASSERT_TRUE(confirm("5.00"));
    advance(3);
    EXPECT_EQ(payments(), (std::vector<std::pair<std::string, std::string>>{{"ZC00000001", "1299"},
                                                                            {"ZC00000002", "500"}}))
        << "the declined batch is not paid";

    // While the payment is out, neither a new application nor the same payment goes.
    backend->script("CondominiumAssets", sim::ScriptedReply::hang());
    ASSERT_TRUE(page("subFqgg", R"({"amount":1})"));
    ASSERT_TRUE(confirm("1.00"));
    ASSERT_TRUE(waitFor([&] { return sent("CondominiumAssets") == 3; }));
    ASSERT_TRUE(page("subFqgg", R"({"amount":2})"));
    EXPECT_EQ(sent("CondominiumAssetsApply"), 4u);
    backend->releaseHungRequests();
}

TEST_F(Fund, RefusalsAndUnreadableRepliesAreShownAndGoNoFurther) {
    login();
    ASSERT_TRUE(page("subFqgg", R"({"amount":0.005})"));
    ASSERT_TRUE(waitFor([&] { return overlayShows("订单金额有误"); })) << driver.screenText();
    EXPECT_EQ(sent("CondominiumAssetsApply"), 0u) << "an amount with a fraction of a fen is refused before any request";
    advance(3);
    backend->script("CondominiumAssetsApply",
                    sim::ScriptedReply::of(sim::BackendReply::failure("CondominiumAssetsApply", "0040", "申请金额有误")));
    ASSERT_TRUE(page("subFqgg", R"({"amount":0.5})"));
    ASSERT_TRUE(waitFor([&] { return overlayShows("申请金额有误"); })) << driver.screenText();
    EXPECT_EQ(sent("CondominiumAssets"), 0u);
    backend->clearScripts();
    backend->script("CondominiumAssetsApply", sim::ScriptedReply::raw(200, "not xml"));
    ASSERT_TRUE(page("subFqgg", R"({"amount":3})"));
    ASSERT_TRUE(waitFor([&] { return overlayShows("网络错误，请稍后重试"); })) << driver.screenText();
    EXPECT_EQ(sent("CondominiumAssets"), 0u);
    ASSERT_TRUE(page("subFqgg", "\"not a form\""));
    EXPECT_EQ(sent("CondominiumAssetsApply"), 2u) << "a message without a form sends nothing";
}

TEST_F(Fund, APickedContactGoesBackToThePageAndTheUserIsAnsweredAtOnce) {
    dev::AddressBookSimulator::setPeople(
        {dev::Person{"三", std::nullopt, "张", {{dev::kPhoneLabelMobile, "139-0000-1111"}}}});
    dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookAuthorized);
    ASSERT_TRUE(page("getMobileNoPRO"));
    ASSERT_TRUE(driver.selectRow("三 张")) << driver.lastError();
    advance(1);
    EXPECT_EQ(scriptsStartingWith(*screen, "getMobileNoPROBack("),
              std::vector<std::string>{R"(getMobileNoPROBack('{"mobile":"13900001111"}');)"});

    ASSERT_TRUE(page("getUserInfo"));
    login();
    ASSERT_TRUE(page("getUserInfo"));
    EXPECT_EQ(scriptsStartingWith(*screen, "getUserInfoBack("),
              (std::vector<std::string>{R"(getUserInfoBack('{"userName":""}'))",
                                        R"(getUserInfoBack('{"userName":"13800138000"}'))"}));
    EXPECT_EQ(scriptsStartingWith(*screen, "_jsInserted()").size(), 1u);

    ASSERT_TRUE(page("goHome"));
    EXPECT_EQ(navigation->topViewController(), middle) << "one level back";
}

}  // namespace
