#include "app/web/FundManager.h"

#include <gtest/gtest.h>

#include "app/road/OrderForm.h"
#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "platform/foundation/UserDefaults.h"
#include "app/web/tests/WebWorld.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/ModelQmOrder.h"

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
    // The same, without letting time pass after the button: a payment left hanging is not waited for.
    bool confirmNow(const std::string& yuan) {
        if (!waitFor([&] { return driver.shows("您确认支付【" + yuan + "】元吗？"); })) return false;
        return driver.pressAlertButton("确定");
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
    // A logged-in user with a session the back end knows, so that it answers about the user's orders, and an
    // account whose balance pays the user's batches.
    void signIn() {
        sim::SimulatedUser applicant;
        applicant.mobileNo = kMobile;
        applicant.balance = sim::kDemoStartBalance;
        backend->addUser(applicant);
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", fnd::Value(kMobile)},
                                                    {"userName", fnd::Value(kMobile)},
                                                    {"realName", fnd::Value("李四")},
                                                    {"token", fnd::Value(backend->openSession(kMobile))}});
    }
    // The alerts on screen, "title/message".
    static std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const auto& a : ui::Application::shared()->visibleAlerts()) out.push_back(a->title() + "/" + a->message());
        return out;
    }
    // The one alert the step ends with, dismissed; a payment and the question after it may each first wait
    // out the request's time-out.
    void toldOnce(const std::string& text) {
        ASSERT_TRUE(fnd::World::current()->runUntil([&] { return !alerts().empty(); }, std::chrono::seconds(150)))
            << driver.screenText();
        advance(0.5);
        EXPECT_EQ(alerts(), std::vector<std::string>{"提示/" + text});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        advance(0.5);
    }
    // An order of another way to pay, as a selling screen makes it; true when it was made.
    static bool otherOrder(std::vector<std::string>& heard) {
        road::OrderForm form;
        form.merchantId = "0008000001";
        form.amount = 500;
        form.payWays = {road::kCardWay};
        return road::fillOrder(form, [&](const std::string& message) { heard.push_back(message); });
    }
    std::shared_ptr<VarnelViewController> middle;
    std::shared_ptr<FundManager> screen;
};

TEST_F(Fund, AnApplicationIsSentThenItsAssetsBatchIsPaidAndTheOutcomeShownAsAnError) {
    signIn();  // the back end pays a batch only in its applicant's session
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
    signIn();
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
    ASSERT_TRUE(waitFor([&] { return ui::Application::shared()->waitingAlerts().size() == 1; })) << driver.screenText();
    // One alert at a time: the later one comes up once the earlier is answered.
    ASSERT_EQ(driver.alerts().size(), 1u);
    ASSERT_TRUE(confirm("5.00"));
    ASSERT_TRUE(confirm("7.00", "取消"));
    advance(3);
    EXPECT_EQ(payments(), (std::vector<std::pair<std::string, std::string>>{{"ZC00000001", "1299"},
                                                                            {"ZC00000002", "500"}}))
        << "the declined batch is not paid";

    // While the payment is out, neither a new application nor the same payment goes.
    backend->script("CondominiumAssets", sim::ScriptedReply::hang(sim::BackendReply::success("CondominiumAssets", "支付成功")));
    ASSERT_TRUE(page("subFqgg", R"({"amount":1})"));
    ASSERT_TRUE(confirmNow("1.00"));
    ASSERT_TRUE(waitFor([&] { return sent("CondominiumAssets") == 3; }));
    ASSERT_TRUE(pageNow("subFqgg", R"({"amount":2})"));
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return overlayShows("支付成功"); })) << driver.screenText();
    advance(1);
    EXPECT_EQ(sent("CondominiumAssetsApply"), 4u);
    EXPECT_EQ(sent("CondominiumAssets"), 3u);
}

// A payment answered with nothing may have paid the batch or not: the person is told, the batch stays the
// shared order and its state is asked of the back end; until the back end says, neither the page's next
// application nor an order of another way goes out, and each asks again. Once it says, the person hears the
// batch's state once, the batch is never paid again, and the next application goes.
TEST_F(Fund, APaymentAnsweredWithNothingIsAnUnknownOutcomeAskedAboutBeforeAnythingElseIsPaid) {
    signIn();
    struct Case {
        const char* what;
        sim::ScriptedReply reply;
        bool charged;  // the back end did pay the batch
        const char* answer;
    };
    const Case kCases[] = {
        {"a lost reply", sim::ScriptedReply::drop(), false, "订单未支付，可重新支付"},
        {"an unreadable reply", sim::ScriptedReply::raw(200, "<lost"), true, "订单已支付"},
        {"another request's reply",
         sim::ScriptedReply::of(sim::BackendReply::success("CondominiumAssetsApply", "申请成功")), false,
         "订单未支付，可重新支付"},
        {"no reply before the time-out", sim::ScriptedReply::hang(), true, "订单已支付"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const size_t applies = sent("CondominiumAssetsApply");
        const size_t pays = sent("CondominiumAssets");
        const size_t asked = sent("EnquiryOrder");
        backend->script("CondominiumAssets", c.reply);
        backend->script("EnquiryOrder", sim::ScriptedReply::drop());
        ASSERT_TRUE(page("subFqgg", R"({"amount":3})"));
        ASSERT_TRUE(confirmNow("3.00")) << driver.screenText();
        ASSERT_TRUE(waitFor([&] { return sent("CondominiumAssets") == pays + 1; }));
        toldOnce("支付结果未知，请稍后查询");
        backend->releaseHungRequests();
        ASSERT_EQ(sent("CondominiumAssets"), pays + 1);
        const std::string batch = payments().back().first;
        EXPECT_EQ(sent("EnquiryOrder"), asked + 1);
        EXPECT_EQ(last("EnquiryOrder")->field("orderId"), batch);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderId(), batch);
        EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderAmount, 300);

        // Meanwhile nothing else goes out, and each try asks again.
        ASSERT_TRUE(page("subFqgg", R"({"amount":4})"));
        toldOnce("支付结果未知，请稍后查询");
        EXPECT_EQ(sent("EnquiryOrder"), asked + 2);
        std::vector<std::string> heard;
        EXPECT_FALSE(otherOrder(heard)) << "it waits for the back end's word";
        toldOnce("支付结果未知，请稍后查询");
        EXPECT_TRUE(heard.empty()) << "the person is told once, by the page";
        EXPECT_EQ(sent("EnquiryOrder"), asked + 3);
        EXPECT_EQ(sent("CondominiumAssetsApply"), applies + 1);
        EXPECT_EQ(sent("RequestOrder"), 0u);

        // The back end answers.
        backend->clearScripts();
        if (c.charged) {
            auto paid = backend->order(batch);
            ASSERT_TRUE(paid);
            paid->status = "paid";
            backend->updateOrder(*paid);
        }
        ASSERT_TRUE(page("subFqgg", R"({"amount":4})"));
        toldOnce(c.answer);
        EXPECT_EQ(sent("EnquiryOrder"), asked + 4);
        EXPECT_EQ(sent("CondominiumAssetsApply"), applies + 1) << "the application that asked goes no further";
        EXPECT_EQ(sent("CondominiumAssets"), pays + 1) << "the batch is never paid again";
        EXPECT_EQ(backend->order(batch)->status, c.charged ? "paid" : "created");
        EXPECT_FALSE(road::OrderGate::shared()->busy());
        ASSERT_TRUE(page("subFqgg", R"({"amount":4})"));
        ASSERT_TRUE(confirm("4.00", "取消"));
        EXPECT_EQ(sent("CondominiumAssetsApply"), applies + 2);
    }
}

// A batch's number is the back end's ("CondominiumAssetsApply"), so the back end holds the batch: its payment
// answered with nothing, "no such order" about it (its orders lost, say) is no word that it was never charged. The
// person is not told it is unpaid, and the batch is not paid again.
TEST_F(Fund, ABatchTheBackEndNumberedIsNeverToldUnpaidOnNoSuchOrder) {
    signIn();
    sim::BackendReply noSuchOrder = sim::BackendReply::success("EnquiryOrder");
    noSuchOrder.jsonData(fnd::Value{{"result", {{"resultCode", "0013"}, {"message", "订单不存在"}}}});
    backend->script("CondominiumAssets", sim::ScriptedReply::drop());
    backend->script("EnquiryOrder", sim::ScriptedReply::of(noSuchOrder));
    ASSERT_TRUE(page("subFqgg", R"({"amount":3})"));
    ASSERT_TRUE(confirmNow("3.00")) << driver.screenText();
    ASSERT_TRUE(waitFor([&] { return sent("CondominiumAssets") == 1; }));
    toldOnce("支付结果未知，请稍后查询");
    EXPECT_EQ(sent("EnquiryOrder"), 1u);
    const std::string batch = payments().back().first;
    EXPECT_TRUE(road::Charge::unknown(batch));

    // Asked again at the next application: still no word, and nothing more is applied for or paid.
    ASSERT_TRUE(page("subFqgg", R"({"amount":4})"));
    toldOnce("支付结果未知，请稍后查询");
    EXPECT_EQ(sent("EnquiryOrder"), 2u);
    EXPECT_EQ(sent("CondominiumAssetsApply"), 1u);
    EXPECT_EQ(sent("CondominiumAssets"), 1u) << "the batch is never paid again";
    EXPECT_TRUE(road::Charge::unknown(batch));
}

// The page's application and its payment pass the shared order's gate: while another order's charge is out or
// its outcome unknown, nothing is applied for or paid (the other order is asked about); while the batch's own
// payment is out, no other order is made.
TEST_F(Fund, NothingIsAppliedForOrPaidWhileAnotherOrderHoldsTheGate) {
    signIn();
    const auto order = ModelQmOrder::shareModelOrder();
    const auto gate = road::OrderGate::shared();
    // Another order of the user with no known outcome, which the back end cannot tell yet.
    backend->script("EnquiryOrder", sim::ScriptedReply::of(sim::BackendReply::failure("EnquiryOrder", "0096", "系统繁忙")));
    const auto keepUnknown = [&] {
        sim::SimulatedOrder other;
        other.mobileNo = kMobile;
        other.merchantId = "0000000002";
        other.productId = "0000000001";
        other.amount = 100;
        road::GateProbe::keepUnknown(road::OrderGate::Record{backend->addOrder(other), 100, "0000000002", "0000000001", "", kMobile, "card"});
    };
    const auto settled = [] {
        fnd::UserDefaults::standard().removeObjectForKey("UnsettledOrders");
        fnd::UserDefaults::standard().synchronize();
    };
    keepUnknown();
    ASSERT_TRUE(page("subFqgg", R"({"amount":3})"));
    EXPECT_TRUE(overlayShows(road::OrderGate::kOutcomeUnknown)) << driver.screenText();
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1; }));
    EXPECT_EQ(sent("CondominiumAssetsApply"), 0u);
    advance(3);
    settled();
    {
        const auto registration = gate->registering();
        ASSERT_TRUE(page("subFqgg", R"({"amount":3})"));
        EXPECT_TRUE(overlayShows(road::OrderGate::kOrderBusy)) << driver.screenText();
        EXPECT_EQ(sent("CondominiumAssetsApply"), 0u);
        advance(3);
    }

    // A batch applied for before another order's outcome became unknown is not paid while it is.
    ASSERT_TRUE(page("subFqgg", R"({"amount":3})"));
    ASSERT_TRUE(waitFor([&] { return driver.shows("您确认支付【3.00】元吗？"); }));
    keepUnknown();
    ASSERT_TRUE(confirm("3.00"));
    EXPECT_TRUE(overlayShows(road::OrderGate::kOutcomeUnknown)) << driver.screenText();
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 2; }));
    EXPECT_TRUE(payments().empty());
    advance(3);
    settled();
    backend->clearScripts();

    // While the batch's own payment is out, it is the order, and no other order is made.
    backend->script("CondominiumAssets", sim::ScriptedReply::hang(sim::BackendReply::success("CondominiumAssets", "支付成功")));
    ASSERT_TRUE(page("subFqgg", R"({"amount":5})"));
    ASSERT_TRUE(confirmNow("5.00"));
    ASSERT_TRUE(waitFor([&] { return sent("CondominiumAssets") == 1; }));
    EXPECT_EQ(order->orderId(), payments().back().first);
    EXPECT_TRUE(road::GateProbe::chargeOut()) << "the batch's payment is a charge of the order while it is out";
    const fnd::Value kept = fnd::UserDefaults::standard().objectForKey("UnsettledOrders");
    ASSERT_EQ(kept.count(), 1u) << "kept from its gate while it is out";
    EXPECT_EQ(kept[0]["way"].stringValue(), "fund");
    EXPECT_EQ(kept[0]["mobileNo"].stringValue(), kMobile);
    EXPECT_EQ(kept[0]["orderId"].stringValue(), payments().back().first);
    std::vector<std::string> heard;
    EXPECT_FALSE(otherOrder(heard));
    EXPECT_EQ(heard, std::vector<std::string>{road::OrderGate::kOrderBusy});
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return overlayShows("支付成功"); })) << driver.screenText();
    EXPECT_FALSE(gate->busy());
    EXPECT_FALSE(road::GateProbe::chargeOut());
    EXPECT_TRUE(order->hasClear()) << "the paid batch is done with";
    EXPECT_TRUE(otherOrder(heard));
    EXPECT_EQ(sent("EnquiryOrder"), 2u) << "only the other order was asked about";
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
