// Orders referred to customer service (the charge's answer lost, the back end saying at two logins that it holds no
// such order): known by their registration, never charged again on any way, and a new order of the same purchase is
// told of them before it is charged; a new order that a back end which lost its files numbers the same is no such
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/road/Charge.h"
#include "app/road/KeptOrders.h"
#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "app/road/tests/RoadWorld.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {

using road::Charge;
using road::OrderGate;

constexpr const char* kReferralPayer = "13800138000";
constexpr const char* kReferralCharge = "DravikCardPay";

// What the person reads of a referral: the order's number and amount.
std::string referralOf(const std::string& id, const std::string& yuan) {
    return std::string("提示/") + OrderGate::kEarlierNotHeld + "\n订单号：" + id + "\n金额：" + yuan + "元";
}

// A way a charge of the current order goes from a screen: true when it went.
struct ReferralWay {
    const char* what;
    std::function<bool(RoadScreen& screen, std::unique_ptr<Charge::Open>& page)> charge;
};

ReferralWay byWay(const char* what, OrderGate::Way way) {
    return {what, [way](RoadScreen& screen, std::unique_ptr<Charge::Open>&) {
                return Charge::go(screen, way,
                                  road::Request(kReferralCharge,
                                                fnd::Dictionary{{"orderId", ModelQmOrder::shareModelOrder()->orderId()}})
                                      .check(road::ReplyCheck(kReferralCharge))
                                      .unswitched(),
                                  {});
            }};
}

const std::vector<ReferralWay>& referralWays() {
    static const std::vector<ReferralWay> ways = {
        byWay("card", OrderGate::Way::Card),
        byWay("account balance", OrderGate::Way::Account),
        byWay("card-not-present form", OrderGate::Way::NoCardForm),
        byWay("card-not-present page", OrderGate::Way::NoCardPage),
        byWay("buyer's code", OrderGate::Way::BuyerCode),
        byWay("QR", OrderGate::Way::QR),
        byWay("fund batch", OrderGate::Way::Fund),
        {"a partner's page",
         [](RoadScreen& screen, std::unique_ptr<Charge::Open>& page) {
             page = Charge::open(screen.requestSender(), OrderGate::Way::NoCardPage, {});
             return page != nullptr;
         }},
    };
    return ways;
}

class ReferredOrders : public RoadWorld {
protected:
    void SetUp() override {
        RoadWorld::SetUp();
        show(fnd::make<RoadScreen>());
        logInAgain();
    }
    void logInAgain() {
        ModelUserInfo::ClearUserInfoDic();
        logIn(kReferralPayer);
        Charge::sessionStarted();
    }
    static std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const auto& a : ui::Application::shared()->visibleAlerts()) out.push_back(a->title() + "/" + a->message());
        for (const auto& a : ui::Application::shared()->waitingAlerts()) out.push_back(a->title() + "/" + a->message());
        return out;
    }
    void readAll() {
        while (!ui::Application::shared()->visibleAlerts().empty()) ASSERT_TRUE(driver.pressAlertButton("知道了"));
    }
    std::shared_ptr<RoadScreen> screenAbove() {
        auto screen = fnd::make<RoadScreen>();
        navigation->pushViewController(screen, false);
        fnd::World::current()->runUntilIdle();
        return screen;
    }
    // The shared order, registered by the back end: `fen` for `purchase` (its description).
    std::string registeredOrder(int32_t fen, const std::string& purchase) {
        const std::string id = shareOrder(kReferralPayer, fen);
        ModelQmOrder::shareModelOrder()->orderDesc = purchase;
        ModelQmOrder::shareModelOrder()->takeRegistration(fnd::Dictionary{});
        return id;
    }
    // The current order charged by `way`, its answer lost, and the back end saying at each login that it holds no
    // such order, until the person has read that it is to be checked with customer service.
    void refer(const ReferralWay& way, std::shared_ptr<RoadScreen>& screen) {
        sim::BackendReply noSuchOrder = sim::BackendReply::success("EnquiryOrder");
        noSuchOrder.jsonData(fnd::Value{{"result", {{"resultCode", "0013"}, {"message", "订单不存在"}}}});
        backend->script(kReferralCharge, sim::ScriptedReply::drop());
        backend->script("EnquiryOrder", sim::ScriptedReply::of(noSuchOrder));
        const std::string id = ModelQmOrder::shareModelOrder()->orderId();
        screen = screenAbove();
        std::unique_ptr<Charge::Open> page;
        ASSERT_TRUE(way.charge(*screen, page));
        page.reset();
        ASSERT_TRUE(waitFor([] { return !road::GateProbe::chargeOut(); }));
        for (int login = 0; login < 4; ++login) {
            waitFor([] { return !alerts().empty(); });
            ASSERT_NO_FATAL_FAILURE(readAll());
            const auto referred = road::GateProbe::till().kept(kReferralPayer, id);
            if (referred && referred->referred) return;
            logInAgain();
        }
        FAIL() << "never referred";
    }
    // The back end loses its files: it starts again knowing no order, session or number it issued.
    void loseBackEndFiles() {
        backend->stop();
        backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig::fromPki(sim::TestPki::shared(), kRoadSignKey));
        ASSERT_TRUE(backend->start());
        fnd::Settings::current().set("protocol.apiUrl0",
                                     "https://localhost:" + std::to_string(backend->apiPort()) + "/unifiedAction.do");
        PyConn::setBaseUrl(AppDelegateServices::apiURLString());
    }
    // Nothing kept from an earlier case.
    static void forgetKept() {
        fnd::UserDefaults::standard().removeObjectForKey("UnsettledOrders");
        fnd::UserDefaults::standard().synchronize();
        road::GateProbe::restart();
    }

    ui::Driver driver;
};

// An order referred, whichever way its charge went, is charged again on none: each way is refused in the referral's
// words and sends nothing, and so is a card read before its charge.
TEST_F(ReferredOrders, AnOrderReferredOnAnyWayIsChargedAgainOnNone) {
    NEEDS_VIRTUAL_TIME();
    for (const ReferralWay& referredBy : referralWays()) {
        SCOPED_TRACE(std::string("referred by ") + referredBy.what);
        backend->clearScripts();
        // A purchase of its own, so that no earlier case's referral is of the same purchase.
        const std::string id = registeredOrder(5998, std::string("goods by ") + referredBy.what);
        std::shared_ptr<RoadScreen> screen;
        ASSERT_NO_FATAL_FAILURE(refer(referredBy, screen));
        ASSERT_EQ(ModelQmOrder::shareModelOrder()->orderId(), id) << "still the current order";
        backend->clearScripts();  // a charge sent now would be paid
        const size_t charged = sent(kReferralCharge);
        const size_t asked = sent("EnquiryOrder");
        std::vector<ReferralWay> again = referralWays();
        again.push_back({"a card read before the charge",
                         [](RoadScreen&, std::unique_ptr<Charge::Open>&) { return OrderGate::shared()->mayTake(); }});
        for (const ReferralWay& way : again) {
            SCOPED_TRACE(std::string("charged again by ") + way.what);
            std::unique_ptr<Charge::Open> page;
            EXPECT_FALSE(way.charge(*screen, page));
            fnd::World::current()->runUntilIdle();
            EXPECT_EQ(alerts(), std::vector<std::string>{referralOf(id, "59.98")});
            ASSERT_NO_FATAL_FAILURE(readAll());
            EXPECT_EQ(sent(kReferralCharge), charged) << "nothing is sent";
            EXPECT_EQ(sent("EnquiryOrder"), asked) << "nothing is asked";
            EXPECT_FALSE(road::GateProbe::chargeOut());
        }
        navigation->popToRootViewControllerAnimated(false);
    }
}

// A back end that lost its files (what made the referral) numbers the next order as the referred one: that order,
// of another amount and purchase, is no referred order, in the same run and after a restart; it is paid once, and
// the referred order stays kept beside it, referred.
TEST_F(ReferredOrders, AnOrderNumberedAgainByABackEndThatLostItsFilesIsPaidOnce) {
    NEEDS_VIRTUAL_TIME();
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "in the same run");
        forgetKept();
        ASSERT_NO_FATAL_FAILURE(loseBackEndFiles());
        logInAgain();
        const std::string id = registeredOrder(100, "demo");
        std::shared_ptr<RoadScreen> screen;
        ASSERT_NO_FATAL_FAILURE(refer(referralWays().front(), screen));
        navigation->popToRootViewControllerAnimated(false);

        ASSERT_NO_FATAL_FAILURE(loseBackEndFiles());
        if (restarted) road::GateProbe::restart();
        logInAgain();
        fnd::World::current()->runUntilIdle();
        EXPECT_TRUE(alerts().empty());
        ASSERT_EQ(registeredOrder(200, "second"), id) << "the back end numbers it as the referred order";
        backend->script(kReferralCharge, sim::ScriptedReply::of(sim::BackendReply::success(kReferralCharge)));
        std::vector<std::string> heard;
        Charge::Ends ends;
        ends.paid = [&heard](const road::Reply&) { heard.push_back("paid"); };
        ends.refused = [&heard](const road::Reply&) { heard.push_back("refused"); };
        ASSERT_TRUE(Charge::go(*screenAbove(), OrderGate::Way::Card,
                               road::Request(kReferralCharge, fnd::Dictionary{{"orderId", id}})
                                   .check(road::ReplyCheck(kReferralCharge))
                                   .unswitched(),
                               std::move(ends)))
            << ::testing::PrintToString(alerts());
        ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
        EXPECT_EQ(heard, std::vector<std::string>{"paid"});
        EXPECT_EQ(sent(kReferralCharge), 1u);
        EXPECT_TRUE(alerts().empty());
        const auto referred = road::GateProbe::kept().referred(kReferralPayer);
        ASSERT_EQ(referred.size(), 1u) << "the referred order stays kept";
        EXPECT_EQ(referred[0].orderAmount, 100);
        EXPECT_TRUE(road::GateProbe::unknownOutcomes().empty());
        navigation->popToRootViewControllerAnimated(false);
    }
}

// A back end that lost its files numbers the referred order's very purchase again, or a new order of no description
// of the same merchant, product and amount, as the referred order: the back end registered it anew, so it is no
// referred order, in the same run and after a restart. The same purchase is told the referral once, and the person
// then goes on and pays it once; the order of no description is paid with no word.
TEST_F(ReferredOrders, AnOrderTheBackEndRegisteredAgainUnderTheReferredNumberIsPaidOnce) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* what;
        const char* purchase;
        bool restarted;
    };
    const Case kCases[] = {
        {"the same purchase, in the same run", "202600001250", false},
        {"the same purchase, after a restart", "202600001250", true},
        {"no description, in the same run", "", false},
        {"no description, after a restart", "", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        forgetKept();
        ASSERT_NO_FATAL_FAILURE(loseBackEndFiles());
        logInAgain();
        const std::string id = registeredOrder(1250, c.purchase);
        std::shared_ptr<RoadScreen> screen;
        ASSERT_NO_FATAL_FAILURE(refer(referralWays().front(), screen));
        navigation->popToRootViewControllerAnimated(false);

        ASSERT_NO_FATAL_FAILURE(loseBackEndFiles());
        if (c.restarted) road::GateProbe::restart();
        logInAgain();
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(alerts().empty()) << ::testing::PrintToString(alerts());
        ASSERT_EQ(registeredOrder(1250, c.purchase), id) << "the back end numbers it as the referred order";
        backend->script(kReferralCharge, sim::ScriptedReply::of(sim::BackendReply::success(kReferralCharge)));
        const size_t charged = sent(kReferralCharge);
        std::vector<std::string> heard;
        const auto pay = [&] {
            Charge::Ends ends;
            ends.paid = [&heard](const road::Reply&) { heard.push_back("paid"); };
            ends.refused = [&heard](const road::Reply&) { heard.push_back("refused"); };
            return Charge::go(*screenAbove(), OrderGate::Way::Card,
                              road::Request(kReferralCharge, fnd::Dictionary{{"orderId", id}})
                                  .check(road::ReplyCheck(kReferralCharge))
                                  .unswitched(),
                              std::move(ends));
        };
        if (*c.purchase != '\0') {
            EXPECT_FALSE(pay()) << "the same purchase goes without the referral's word";
            fnd::World::current()->runUntilIdle();
            EXPECT_EQ(alerts(), std::vector<std::string>{referralOf(id, "12.50")});
            ASSERT_NO_FATAL_FAILURE(readAll());
        }
        ASSERT_TRUE(pay()) << ::testing::PrintToString(alerts());
        ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
        EXPECT_EQ(heard, std::vector<std::string>{"paid"});
        EXPECT_EQ(sent(kReferralCharge), charged + 1) << "paid once";
        EXPECT_TRUE(alerts().empty()) << ::testing::PrintToString(alerts());
        const auto referred = road::GateProbe::kept().referred(kReferralPayer);
        ASSERT_EQ(referred.size(), 1u) << "the referred order stays kept";
        EXPECT_TRUE(road::GateProbe::unknownOutcomes().empty());
        navigation->popToRootViewControllerAnimated(false);
    }
}

// A new order of the same purchase as a referred one (the same bill, amount and merchant; another number) may have
// been paid by it: before its charge the person is told the referral, with the referred order's number and amount,
// once for that order, in the same run and after a restart, and may then go on and pay it once. Another bill, amount
// or merchant is not told.
TEST_F(ReferredOrders, ANewOrderOfAReferredPurchaseIsToldTheReferralBeforeItsCharge) {
    NEEDS_VIRTUAL_TIME();
    const std::string bill = "202600001250";
    const std::string id = registeredOrder(1250, bill);
    std::shared_ptr<RoadScreen> screen;
    ASSERT_NO_FATAL_FAILURE(refer(referralWays().front(), screen));
    navigation->popToRootViewControllerAnimated(false);
    backend->clearScripts();
    const std::vector<std::string> referral{referralOf(id, "12.50")};

    struct Case {
        const char* what;
        std::function<void()> order;  // makes the new order the current one
        bool told;
    };
    const Case kCases[] = {
        {"another bill", [&] { registeredOrder(1250, "202600009999"); }, false},
        {"another amount", [&] { registeredOrder(1300, bill); }, false},
        {"another merchant",
         [&] {
             registeredOrder(1250, bill);
             ModelQmOrder::shareModelOrder()->merchantId = "0002000009";
         },
         false},
        {"the same bill", [&] { registeredOrder(1250, bill); }, true},
        {"the same bill after a restart",
         [&] {
             road::GateProbe::restart();
             logInAgain();
             registeredOrder(1250, bill);
         },
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        c.order();
        ASSERT_NE(ModelQmOrder::shareModelOrder()->orderId(), id);
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(alerts().empty());
        EXPECT_EQ(OrderGate::shared()->mayTake(), !c.told);
        EXPECT_EQ(alerts(), c.told ? referral : std::vector<std::string>{});
        ASSERT_NO_FATAL_FAILURE(readAll());
        EXPECT_TRUE(OrderGate::shared()->mayTake()) << "told once: the person goes on";
        EXPECT_TRUE(alerts().empty());
    }

    // The charge itself is told first too, then goes and pays once.
    backend->script(kReferralCharge, sim::ScriptedReply::of(sim::BackendReply::success(kReferralCharge)));
    const std::string again = registeredOrder(1250, bill);
    const size_t charged = sent(kReferralCharge);
    const auto pay = [&](std::vector<std::string>& heard) {
        Charge::Ends ends;
        ends.paid = [&heard](const road::Reply&) { heard.push_back("paid"); };
        return Charge::go(*screenAbove(), OrderGate::Way::Account,
                          road::Request(kReferralCharge, fnd::Dictionary{{"orderId", again}})
                              .check(road::ReplyCheck(kReferralCharge))
                              .unswitched(),
                          std::move(ends));
    };
    std::vector<std::string> heard;
    EXPECT_FALSE(pay(heard));
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(alerts(), referral);
    ASSERT_NO_FATAL_FAILURE(readAll());
    EXPECT_EQ(sent(kReferralCharge), charged);
    ASSERT_TRUE(pay(heard)) << ::testing::PrintToString(alerts());
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"paid"});
    EXPECT_EQ(sent(kReferralCharge), charged + 1);
    EXPECT_TRUE(alerts().empty());
}

// Referred orders of one number read out of a value that cannot be read are kept by their amounts: one whose
// amount does not read is one with the first of its number, whether that was read as it stands or out of the
// value, and takes its amount; one of another amount is kept beside them.
TEST_F(ReferredOrders, ReferredOrdersReadOutOfASetAsideValueAreKeptByTheirAmounts) {
    const auto entry = [](const char* amount, bool referred) {
        fnd::Dictionary e{{"mobileNo", kReferralPayer}, {"orderId", "R-1"}};
        if (*amount) e.set("orderAmt", amount);
        if (referred) e.set("referred", "1");
        return fnd::Value(std::move(e));
    };
    const auto json = [](const char* amounts) {
        return fnd::Value(std::string("[") + amounts + "]");
    };
    const auto referredJson = [](const char* amount) {
        std::string e = std::string("{\"mobileNo\":\"") + kReferralPayer + "\",\"orderId\":\"R-1\",\"referred\":\"1\"";
        if (*amount) e += std::string(",\"orderAmt\":\"") + amount + "\"";
        return e + "}";
    };
    struct Case {
        const char* what;
        fnd::Array kept;
        std::vector<int32_t> referredFen;
        bool open;
    };
    const Case kCases[] = {
        {"one without an amount read as it stands",
         {entry("", true), entry("100", true), json(referredJson("300").c_str())},
         {100, 300},
         false},
        {"one without an amount read out first",
         {entry("100", false), json((referredJson("") + "," + referredJson("300")).c_str())},
         {300},
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto& defaults = fnd::UserDefaults::standard();
        defaults.removeObjectForKey(road::KeptOrders::kUnreadableKey);
        defaults.setObject(fnd::Value(c.kept), "UnsettledOrders");
        road::KeptOrders kept;
        kept.setAside();
        std::vector<int32_t> fen;
        for (const auto& order : kept.referred(kReferralPayer)) fen.push_back(order.orderAmount);
        std::sort(fen.begin(), fen.end());
        EXPECT_EQ(fen, c.referredFen);
        const auto open = kept.order(kReferralPayer, "R-1");
        EXPECT_EQ(open && !open->referred, c.open);
        defaults.removeObjectForKey(road::KeptOrders::kUnreadableKey);
    }
    forgetKept();
}

}  // namespace
