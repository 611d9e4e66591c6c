// The course of a charge, as every way to pay runs it: taken from the gate, sent, ended by the back end's word
// (its own reply, whatever session is current when it comes, or the answer about its own order), and told once.
#include "app/road/Charge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/road/OrderGate.h"
#include "common/MsgHelp.h"
#include "app/road/tests/GateProbe.h"
#include "app/road/tests/RoadWorld.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/SessionListeners.h"

namespace {

using road::Charge;
using road::OrderGate;

constexpr const char* kCoursePayer = "13800138000";
constexpr const char* kCourseOther = "13900139000";
constexpr const char* kCharged = "DravikCardPay";

// What the person reads of an earlier order's end, as a table row writes it: "{id}" stands for the row's order.
std::string earlierEnd(bool paid, int32_t fen = 5998) {
    const std::string cents = std::to_string(100 + fen % 100).substr(1);
    return std::string("提示/") + (paid ? "上一笔订单已支付" : "上一笔订单未支付") + "\n订单号：{id}\n金额：" +
           std::to_string(fen / 100) + "." + cents + "元";
}
// The row's texts with its order's id in place of "{id}".
std::vector<std::string> withOrderId(std::vector<std::string> texts, const std::string& id) {
    for (std::string& text : texts) {
        if (const auto at = text.find("{id}"); at != std::string::npos) text.replace(at, 4, id);
    }
    return texts;
}

// How long a kept QR record can still be paid, read from the record alone: its own deadline, bounded by the
// validity it was made with and the margin; without a validity that reads, by the longest the phone can know of (a
// day), never by a setting, and not at all once its own deadline has passed (its order is asked about).
TEST(PayLater, AKeptRecordIsBoundedByItsOwnValidityElseByADay) {
    constexpr double kNow = 1'800'000'000;
    constexpr int64_t kUnread = road::KeptOrders::kUnreadableTime;
    constexpr double kDayAndMargin = road::PayLater::kLongestValiditySeconds + road::PayLater::kMarginSeconds;
    struct Case {
        const char* what;
        int64_t qrValidity;
        int64_t payableUntil;  // kept, wall-clock seconds
        std::optional<double> left;
    };
    const int64_t now = static_cast<int64_t>(kNow);
    const Case kCases[] = {
        {"its deadline", 30, now + 25, 25},
        {"its deadline beyond its validity", 30, now + 3600, 40},
        {"its deadline past", 30, now - 5, 40},
        {"its deadline not a number", 30, kUnread, 40},
        {"no validity kept, its deadline", 0, now + 25, 25},
        {"no validity kept, its deadline beyond a day", 0, now + 200000, kDayAndMargin},
        // Its time passed while the application was closed, and nothing says the clock was wrong: asked about.
        {"no validity kept, its deadline past", 0, now - 5, std::nullopt},
        {"a validity not a number, its deadline past", kUnread, now - 5, std::nullopt},
        {"a validity beyond a day, its deadline just past", 99999999, now, std::nullopt},
        {"a validity not a number, its deadline", kUnread, now + 25, 25},
        {"a validity beyond a day, its deadline", 99999999, now + 25, 25},
        {"a validity beyond a day, its deadline beyond a day", 99999999, now + 99999999, kDayAndMargin},
        {"neither reads", kUnread, kUnread, kDayAndMargin},
        {"nothing made", 0, 0, std::nullopt},
    };
    for (const Case& c : kCases) {
        road::Order order;
        order.qrValidity = c.qrValidity;
        order.payableUntil = c.payableUntil;
        EXPECT_EQ(road::PayLater::left(order, kNow), c.left) << c.what;
    }
}

class ChargeCourse : public RoadWorld {
protected:
    void SetUp() override {
        RoadWorld::SetUp();
        show(fnd::make<RoadScreen>());
        logInAs(kCoursePayer);
    }
    void logInAs(const std::string& mobileNo) {
        logIn(mobileNo);
        road::Charge::sessionStarted();
    }
    static void logOut() { ModelUserInfo::ClearUserInfoDic(); }
    // A screen of its own above the root, for the charge: it can be left while the charge is out.
    std::shared_ptr<RoadScreen> wayScreen() {
        auto screen = fnd::make<RoadScreen>();
        navigation->pushViewController(screen, false);
        fnd::World::current()->runUntilIdle();
        return screen;
    }
    // What the person was told: the alert up and those waiting, as "title/message".
    static std::vector<std::string> told() {
        std::vector<std::string> out;
        for (const auto& a : ui::Application::shared()->visibleAlerts()) out.push_back(a->title() + "/" + a->message());
        for (const auto& a : ui::Application::shared()->waitingAlerts()) out.push_back(a->title() + "/" + a->message());
        return out;
    }
    static std::vector<std::string> keptOrders() {
        std::vector<std::string> ids;
        const fnd::Value value = fnd::UserDefaults::standard().objectForKey("UnsettledOrders");
        if (const fnd::Array* list = value.array()) {
            for (const fnd::Value& entry : *list) ids.push_back(entry["mobileNo"].stringValue() + " " + entry["orderId"].stringValue());
        }
        return ids;
    }
    // The charge of the current order from the screen; what the way heard, one word each.
    bool charge(RoadScreen& screen, std::vector<std::string>& heard) {
        Charge::Ends ends;
        ends.paid = [&heard](const road::Reply&) { heard.push_back("paid"); };
        ends.refused = [&heard](const road::Reply&) { heard.push_back("refused"); };
        ends.unknown = [&heard] { heard.push_back("unknown"); };
        ends.notSent = [&heard] { heard.push_back("not sent"); };
        ends.read = [&heard](bool paid) { heard.push_back(paid ? "read paid" : "read unpaid"); };
        return Charge::go(screen, OrderGate::Way::Card,
                          road::Request(kCharged, fnd::Dictionary{{"orderId", ModelQmOrder::shareModelOrder()->orderId()}})
                              .check(road::ReplyCheck(kCharged))
                              .unswitched(),
                          std::move(ends));
    }

    // A registered order charged from a screen of its own, the charge's answer lost and the back end saying it
    // holds no such order, up to the first word the person is told: the order's number and that screen.
    void chargeAnOrderNotHeld(std::string& id, std::shared_ptr<RoadScreen>& screen) {
        sim::BackendReply noSuchOrder = sim::BackendReply::success("EnquiryOrder");
        noSuchOrder.jsonData(fnd::Value{{"result", {{"resultCode", "0013"}, {"message", "订单不存在"}}}});
        id = shareOrder(kCoursePayer);
        ModelQmOrder::shareModelOrder()->takeRegistration(fnd::Dictionary{});
        backend->script(kCharged, sim::ScriptedReply::drop());
        backend->script("EnquiryOrder", sim::ScriptedReply::of(noSuchOrder));
        std::vector<std::string> heard;
        screen = wayScreen();
        ASSERT_TRUE(charge(*screen, heard));
        ASSERT_TRUE(waitFor([&] { return !told().empty(); }));
    }

    // A charge by a way whose reply makes a QR for the buyer to pay later: `out` holds it while it is shown.
    bool chargeQr(RoadScreen& screen, std::vector<std::string>& heard, std::shared_ptr<void>& out) {
        Charge::Ends ends;
        ends.shown = [&heard, &out](const road::Reply&, std::shared_ptr<void> held) {
            heard.push_back("shown");
            out = std::move(held);
        };
        ends.paid = [&heard](const road::Reply&) { heard.push_back("paid"); };
        ends.refused = [&heard](const road::Reply&) { heard.push_back("refused"); };
        ends.unknown = [&heard] { heard.push_back("unknown"); };
        return Charge::go(screen, OrderGate::Way::QR,
                          road::Request(kCharged, fnd::Dictionary{{"orderId", ModelQmOrder::shareModelOrder()->orderId()}})
                              .check(road::ReplyCheck(kCharged))
                              .unswitched(),
                          std::move(ends));
    }
    void pressAll() {
        while (ui::Application::shared()->visibleAlerts().size() > 0) ASSERT_TRUE(driver.pressAlertButton("知道了"));
    }

    // The course's payer charges, logs out while the charge is out, and the back end then pays it: an end
    // still to be told.
    std::string chargePaidWhileThePayerIsAway(std::vector<std::string>& heard) {
        const std::string id = shareOrder(kCoursePayer);
        backend->script(kCharged, sim::ScriptedReply::hang(sim::BackendReply::success(kCharged)));
        EXPECT_TRUE(charge(*wayScreen(), heard));
        EXPECT_TRUE(waitFor([&] { return sent(kCharged) == 1; }));
        logOut();
        backend->releaseHungRequests();
        EXPECT_TRUE(waitFor([] { return !road::GateProbe::chargeOut(); }));
        fnd::World::current()->runUntilIdle();
        return id;
    }

    ui::Driver driver;
};

// Every end of a charge: what its way hears, what the person is told, what stays kept, and how often the back end
// was charged and asked.
TEST_F(ChargeCourse, EveryEndIsTheBackEndsWordToldOnce) {
    using Step = std::function<void(const std::string& id)>;
    struct Case {
        const char* what;
        Step before;  // before the charge goes
        Step during;  // while it is out
        std::vector<std::string> heard;
        std::vector<std::string> toldOf;
        bool kept;
        size_t charges;  // charges the back end received, every user's
        size_t enquiries;
        bool goes = true;  // the charge is taken and sent
    };
    const auto reply = [this](sim::ScriptedReply r) {
        return [r, this](const std::string&) { this->backend->script(kCharged, r); };
    };
    const Step nothing = [](const std::string&) {};
    const Step lateApproval = [this](const std::string&) {
        this->backend->script(kCharged, sim::ScriptedReply::hang(sim::BackendReply::success(kCharged)));
    };
    const auto noReplyThen = [this](Step enquiry) {
        return [enquiry, this](const std::string& id) {
            this->backend->script(kCharged, sim::ScriptedReply::drop());
            enquiry(id);
        };
    };
    const auto noSuchOrder = [] {
        sim::BackendReply answer = sim::BackendReply::success("EnquiryOrder");
        answer.jsonData(fnd::Value{{"result", {{"resultCode", "0013"}, {"message", "订单不存在"}}}});
        return sim::ScriptedReply::of(answer);
    };
    const std::string unknownText = std::string("提示/") + Charge::kStillUnknown;
    const Case kCases[] = {
        {"paid", reply(sim::ScriptedReply::of(sim::BackendReply::success(kCharged))), nothing, {"paid"}, {}, false, 1, 0},
        {"refused", reply(sim::ScriptedReply::of(sim::BackendReply::failure(kCharged, "0041", "余额不足"))), nothing,
         {"refused"}, {}, false, 1, 0},
        {"no verdict, then unpaid", reply(sim::ScriptedReply::raw(200, "<lost")), nothing, {"unknown"},
         {"提示/订单未支付，可重新支付"}, false, 1, 1},
        {"no reply, then paid", noReplyThen([this](const std::string& id) { this->markPaid(id); }), nothing,
         {"unknown"}, {"提示/订单已支付"}, false, 1, 1},
        {"no reply, then no such order",
         noReplyThen([noSuchOrder, this](const std::string&) { this->backend->script("EnquiryOrder", noSuchOrder()); }),
         nothing, {"unknown"}, {"提示/订单未支付，可重新支付"}, false, 1, 1},
        // The back end holds every order whose registration it answered: "no such order" of one is no word about it.
        {"its registration answered, no reply, then no such order",
         noReplyThen([noSuchOrder, this](const std::string&) {
             ModelQmOrder::shareModelOrder()->takeRegistration(fnd::Dictionary{});
             this->backend->script("EnquiryOrder", noSuchOrder());
         }),
         nothing, {"unknown"}, {unknownText}, true, 1, 1},
        {"no reply, then still unknown",
         noReplyThen([this](const std::string&) { this->backend->script("EnquiryOrder", sim::ScriptedReply::drop()); }),
         nothing, {"unknown"}, {unknownText}, true, 1, 1},
        {"its screen gone, then paid", lateApproval,
         [this](const std::string&) {
             this->navigation->popViewControllerAnimated(false);
             this->backend->releaseHungRequests();
         },
         {}, {earlierEnd(true)}, false, 1, 0},
        {"a logout and back while it is out, the approval late", lateApproval,
         [this](const std::string&) {
             logOut();
             this->logInAs(kCoursePayer);
             EXPECT_EQ(this->sent("EnquiryOrder"), 0u) << "nothing asks about a charge in flight";
             EXPECT_EQ(OrderGate::shared()->refusal(), road::Refusal::OrderBusy) << "its payer waits for it";
             this->backend->releaseHungRequests();
         },
         {"paid"}, {}, false, 1, 0},
        {"a logout while it is out, another user paying, the approval late", lateApproval,
         [this](const std::string&) {
             logOut();
             this->logInAs(kCourseOther);
             EXPECT_EQ(OrderGate::shared()->refusal(), road::Refusal::None) << "another user is not held";
             this->shareOrder(kCourseOther, 100);
             std::vector<std::string> theirs;
             this->backend->clearScripts(kCharged);
             this->backend->script(kCharged, sim::ScriptedReply::of(sim::BackendReply::success(kCharged)));
             EXPECT_TRUE(this->charge(*this->wayScreen(), theirs));
             EXPECT_TRUE(waitFor([&] { return !theirs.empty(); }));
             EXPECT_EQ(theirs, std::vector<std::string>{"paid"});
             this->backend->releaseHungRequests();
             EXPECT_TRUE(waitFor([] { return keptOrders().empty(); })) << "the late approval settles its own";
             EXPECT_TRUE(told().empty()) << "the other user is told nothing of it";
             logOut();
             this->logInAs(kCoursePayer);
         },
         {}, {earlierEnd(true)}, false, 2, 0},
        // A reply to another request ended the session just before: no charge goes without its payer.
        {"the session ended just before it goes", [](const std::string&) { logOut(); },
         [this](const std::string&) { this->logInAs(kCoursePayer); }, {}, {}, false, 0, 0, false},
        // Last: the simulator is not started again.
        {"not sent (the back end down)", [this](const std::string&) { this->backend->stop(); }, nothing,
         {"not sent"}, {"提示/网络连接失败"}, false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->clearScripts();
        backend->clearRequests();
        while (ui::Application::shared()->visibleAlerts().size() > 0) ASSERT_TRUE(driver.pressAlertButton("知道了"));
        const std::string id = shareOrder(kCoursePayer);
        c.before(id);
        std::vector<std::string> heard;
        const auto screen = wayScreen();
        const bool went = charge(*screen, heard);
        EXPECT_EQ(went, c.goes);
        fnd::World::current()->runUntilIdle();
        c.during(id);
        ASSERT_TRUE(waitFor([&] { return !road::GateProbe::chargeOut() && !road::Charge::asking(id); }));
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(told(), withOrderId(c.toldOf, id));
        EXPECT_EQ(keptOrders(), c.kept ? std::vector<std::string>{std::string(kCoursePayer) + " " + id}
                                       : std::vector<std::string>{});
        EXPECT_EQ(sent(kCharged), c.charges);
        EXPECT_EQ(sent("EnquiryOrder"), c.enquiries);
        if (c.kept) {
            // Asked again once the back end answers: settled.
            backend->clearScripts();
            EXPECT_TRUE(Charge::askAgain(screen, id, {}));
            ASSERT_TRUE(waitFor([&] { return keptOrders().empty(); }));
        }
        while (ui::Application::shared()->visibleAlerts().size() > 0) ASSERT_TRUE(driver.pressAlertButton("知道了"));
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
}

}  // namespace

namespace {

// Every way whose order number came from the back end keeps its order as one the back end holds: its registration
// answered ("RequestOrder"), or a number the back end issued for it itself (the fund page's batch). "No such order"
// about such an order, its charge left without a verdict, is never "unpaid": the order stays its payer's unknown
// outcome, kept as registered.
TEST_F(ChargeCourse, NoSuchOrderAboutAnOrderTheBackEndNumberedIsNeverUnpaidOnAnyWay) {
    enum class Number { Registration, Issued };
    struct Case {
        OrderGate::Way way;
        Number number;
    };
    const Case kCases[] = {
        {OrderGate::Way::Card, Number::Registration},       {OrderGate::Way::Account, Number::Registration},
        {OrderGate::Way::NoCardForm, Number::Registration}, {OrderGate::Way::NoCardPage, Number::Registration},
        {OrderGate::Way::BuyerCode, Number::Registration},  {OrderGate::Way::QR, Number::Registration},
        {OrderGate::Way::Fund, Number::Issued},
    };
    sim::BackendReply noSuchOrder = sim::BackendReply::success("EnquiryOrder");
    noSuchOrder.jsonData(fnd::Value{{"result", {{"resultCode", "0013"}, {"message", "订单不存在"}}}});
    for (const Case& c : kCases) {
        SCOPED_TRACE(OrderGate::wayName(c.way));
        backend->clearScripts();
        pressAll();
        const std::string id = shareOrder(kCoursePayer);
        if (c.number == Number::Registration) {
            ModelQmOrder::shareModelOrder()->takeRegistration(fnd::Dictionary{});
        } else {
            ModelQmOrder::Form form;
            form.merchantId = "0017000001";
            form.productId = "0000000000";
            form.orderAmount = 5998;
            form.orderId = id;
            form.registered = true;
            ModelQmOrder::shareModelOrder()->fill(form);
        }
        backend->script(kCharged, sim::ScriptedReply::drop());
        backend->script("EnquiryOrder", sim::ScriptedReply::of(noSuchOrder));
        std::vector<std::string> heard;
        Charge::Ends ends;
        ends.unknown = [&heard] { heard.push_back("unknown"); };
        ends.read = [&heard](bool paid) { heard.push_back(paid ? "read paid" : "read unpaid"); };
        ASSERT_TRUE(Charge::go(*wayScreen(), c.way,
                               road::Request(kCharged, fnd::Dictionary{{"orderId", id}}).check(road::ReplyCheck(kCharged)).unswitched(),
                               std::move(ends)));
        ASSERT_TRUE(waitFor([&] { return !road::GateProbe::chargeOut() && !road::Charge::asking(id) && !told().empty(); }));
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(heard, std::vector<std::string>{"unknown"});
        EXPECT_EQ(told(), std::vector<std::string>{std::string("提示/") + Charge::kStillUnknown});
        EXPECT_TRUE(road::Charge::unknown(id));
        const auto kept = road::GateProbe::unknownOutcomes();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept[0].registered);
        EXPECT_EQ(kept[0].way, OrderGate::wayName(c.way));
        // Settled once the back end holds it again and answers: nothing of it is left for the next row.
        backend->clearScripts();
        pressAll();
        EXPECT_TRUE(Charge::askAgain(navigation->topViewController(), id, {}));
        ASSERT_TRUE(waitFor([&] { return !road::Charge::unknown(id) && !told().empty(); }));
        EXPECT_EQ(told(), std::vector<std::string>{std::string("提示/") + Charge::kNotPaid});
        pressAll();
        navigation->popToRootViewControllerAnimated(false);
    }
}

// A QR made is never a payment. What its reply means for the money: the charge stays out while the QR is shown and
// while the back end can still take it, its order asked about every few seconds; an unpaid answer meanwhile is no
// end; paid is told at once; once it can no longer be paid, unpaid is final. Whom to tell: the screen while it is
// up, else its payer as an earlier order's, never another user.
TEST_F(ChargeCourse, AQrMadeIsNeverAPaymentAndStaysOutWhileItCanBePaid) {
    NEEDS_VIRTUAL_TIME();
    fnd::Settings::current().set(qr::kValiditySetting, "30");
    struct Held {
        std::shared_ptr<RoadScreen> screen;
        std::shared_ptr<void> out;  // the QR shown
    };
    using Steps = std::function<void(const std::string& id, Held& held)>;
    struct Case {
        const char* what;
        bool late;  // the pre-order's reply comes once `before` has run
        Steps before;
        Steps after;
        // What it meant for the money: its payer's charge still out, the order still kept.
        bool out;
        bool kept;
        // Whom it was told to: what the way heard, what the person read.
        std::vector<std::string> heard;
        std::vector<std::string> toldOf;
    };
    const Steps nothing = [](const std::string&, Held&) {};
    const Steps leave = [this](const std::string&, Held& held) {
        held.out.reset();
        navigation->popToRootViewControllerAnimated(false);
        held.screen.reset();
    };
    // The application ends and starts again with the QR left: its payer logs in again.
    const Steps restart = [this](const std::string&, Held&) {
        logOut();
        road::GateProbe::restart();
        logInAs(kCoursePayer);
        fnd::World::current()->runUntilIdle();
    };
    const std::string paidHere = std::string("提示/") + Charge::kPaid;
    const std::string paidEarlier = earlierEnd(true);
    // The QR left, `late` seconds on the application started again, its kept entry first changed by `edit` and the
    // phone's validity setting by `setting` (if given), and its payer logged in: nobody is told while the back end
    // can still take the QR (for 30 s from when it was made), and the cashier is free within that and the margin.
    // A record bounded only by the longest validity the phone can know of (`longest`, a day) still holds its payer's
    // cashier ten minutes after the login, nobody told anything, and the wallet's payment then is told.
    using Edit = std::function<void(fnd::Array& kept, double made)>;
    const auto startedAgainFor = [this, leave, nothing, paidEarlier](const char* what, double late, Edit edit,
                                                                     const char* setting, bool longest) {
        const Steps after = [this, leave, late, edit, setting, longest](const std::string& id, Held& held) {
            const double made = fnd::Clock::date().secondsSince1970;
            const fnd::TimePoint takenUntil = fnd::Clock::now() + fnd::fromSeconds(30);
            leave(id, held);
            advance(late);
            logOut();
            auto& defaults = fnd::UserDefaults::standard();
            fnd::Value kept = defaults.objectForKey("UnsettledOrders");
            ASSERT_TRUE(kept.array() && kept.array()->size() == 1);
            if (edit) edit(*kept.array(), made);
            defaults.setObject(kept, "UnsettledOrders");
            defaults.synchronize();
            if (setting) fnd::Settings::current().set(qr::kValiditySetting, setting);
            road::GateProbe::restart();
            logInAs(kCoursePayer);
            const fnd::TimePoint login = fnd::Clock::now();
            if (longest) {
                for (int second = 0; second < 600; ++second) {
                    advance(1);
                    ASSERT_TRUE(road::GateProbe::chargeOut()) << "still out " << second << " s after the login";
                    ASSERT_TRUE(told().empty()) << "told while the QR may still be paid";
                }
                fnd::Settings::current().set(qr::kValiditySetting, "30");
                markPaid(id);
                advance(Charge::kWatchSeconds);
                return;
            }
            while (road::GateProbe::chargeOut() && fnd::Clock::now() < login + fnd::fromSeconds(600)) {
                if (fnd::Clock::now() <= takenUntil) {
                    ASSERT_TRUE(told().empty()) << "told while the back end can still take it";
                }
                advance(1);
            }
            fnd::Settings::current().set(qr::kValiditySetting, "30");
            const double waited = fnd::toSeconds(fnd::Clock::now() - login);
            const double left = 30 - late;  // of the validity, at the login
            EXPECT_GE(waited, left) << "free only once the back end no longer takes it";
            EXPECT_LE(waited, left + road::PayLater::kMarginSeconds + Charge::kWatchSeconds)
                << "free within the validity and margin";
        };
        return Case{what, false, nothing, after, false, false, {"shown"},
                    {longest ? paidEarlier : earlierEnd(false)}};
    };
    const auto startedAgain = [startedAgainFor](const char* what, double late, Edit edit, const char* setting) {
        return startedAgainFor(what, late, std::move(edit), setting, false);
    };
    // Its kept deadline replaced by `value` (nothing: removed), given the wall-clock second it was made in.
    const auto keptDeadline = [startedAgain](const char* what, std::function<std::optional<fnd::Value>(double made)> value) {
        return startedAgain(what, 0, [value](fnd::Array& kept, double made) {
            fnd::Dictionary* entry = kept[0].dictionary();
            ASSERT_TRUE(entry);
            if (const auto written = value(made)) {
                entry->set("payableUntil", *written);
            } else {
                entry->remove("payableUntil");
            }
        }, nullptr);
    };
    const Case kCases[] = {
        {"made with its screen up", false, nothing, nothing, true, true, {"shown"}, {}},
        {"made with its screen gone", true, leave,
         [this](const std::string&, Held&) {
             advance(1);
             EXPECT_GE(sent("EnquiryOrder"), 1u) << "asked about its own order";
             EXPECT_EQ(last("EnquiryOrder")->field("orderId"), ModelQmOrder::shareModelOrder()->orderId());
         },
         true, true, {}, {}},
        {"made in another session", true,
         [this](const std::string&, Held&) {
             logOut();
             logInAs(kCourseOther);
         },
         [this](const std::string&, Held&) {
             advance(1);
             EXPECT_EQ(road::GateProbe::chargeRefusal(), road::Refusal::None) << "another user is not held";
             EXPECT_EQ(sent("EnquiryOrder"), 0u) << "the back end answers its payer alone";
             logOut();
             logInAs(kCoursePayer);
         },
         true, true, {}, {}},
        {"left, paid", false, nothing,
         [this](const std::string& id, Held& held) {
             markPaid(id);
             held.out.reset();
             advance(1);
         },
         false, false, {"shown"}, {paidHere}},
        {"left, unpaid and still payable, then paid after the cashier was told it is out", false, nothing,
         [this, leave](const std::string& id, Held& held) {
             leave(id, held);
             advance(20);
             EXPECT_GE(sent("EnquiryOrder"), 3u) << "watched every few seconds";
             EXPECT_TRUE(told().empty()) << "unpaid is no end while it can be paid";
             EXPECT_FALSE(OrderGate::shared()->mayTake());
             EXPECT_EQ(told(), std::vector<std::string>{std::string("提示/") + OrderGate::kOrderBusy});
             pressAll();
             markPaid(id);
             advance(Charge::kWatchSeconds);
         },
         false, false, {"shown"}, {paidEarlier}},
        {"left, then no longer payable", false, nothing,
         [this](const std::string&, Held& held) {
             held.out.reset();
             advance(30);
             EXPECT_TRUE(told().empty());
             EXPECT_TRUE(road::GateProbe::chargeOut());
             advance(road::PayLater::kMarginSeconds + Charge::kWatchSeconds);
         },
         false, false, {"shown"}, {std::string("提示/") + Charge::kNotPaid}},
        {"left, the application started again while it is still payable, then paid", false, nothing,
         [this, leave, restart](const std::string& id, Held& held) {
             leave(id, held);
             advance(Charge::kWatchSeconds);
             restart(id, held);
             const size_t asked = sent("EnquiryOrder");
             advance(20);
             EXPECT_TRUE(told().empty()) << "unpaid is no end while it can be paid, after a restart too";
             EXPECT_GE(sent("EnquiryOrder"), asked + 3) << "still watched every few seconds";
             EXPECT_EQ(road::GateProbe::chargeRefusal(), road::Refusal::OrderBusy) << "still its payer's charge out";
             markPaid(id);
             advance(Charge::kWatchSeconds);
         },
         false, false, {"shown"}, {paidEarlier}},
        {"left, the application started again, then no longer payable", false, nothing,
         [this, leave, restart](const std::string& id, Held& held) {
             leave(id, held);
             restart(id, held);
             advance(30);
             EXPECT_TRUE(told().empty()) << "not final before the back end stops taking it";
             EXPECT_TRUE(road::GateProbe::chargeOut());
             advance(road::PayLater::kMarginSeconds + Charge::kWatchSeconds);
         },
         false, false, {"shown"}, {earlierEnd(false)}},
        // The validity lowered while the pre-order's answer is out: the back end made the QR by the longer one.
        {"the validity lowered while the answer is out, left, then no longer payable", true,
         [](const std::string&, Held&) { fnd::Settings::current().set(qr::kValiditySetting, "5"); },
         [this](const std::string&, Held& held) {
             held.out.reset();
             advance(25);
             EXPECT_TRUE(told().empty()) << "not final before the back end stops taking it";
             EXPECT_TRUE(road::GateProbe::chargeOut());
             fnd::Settings::current().set(qr::kValiditySetting, "30");
             advance(5 + road::PayLater::kMarginSeconds + Charge::kWatchSeconds);
         },
         false, false, {"shown"}, {std::string("提示/") + Charge::kNotPaid}},
        // An unpaid answer is how the order stood when it was asked: one asked inside the validity and slow to come
        // ends nothing, and the buyer's payment meanwhile is told.
        {"left, a question asked inside the validity answered late, the buyer paying meanwhile", false, nothing,
         [this](const std::string& id, Held& held) {
             held.out.reset();
             advance(23);
             sim::BackendReply unpaid = sim::BackendReply::success("EnquiryOrder");
             unpaid.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}},
                                        {"resultBean", {{"orderId", id}, {"orderStatus", "0"}}}});
             sim::ScriptedReply late = sim::ScriptedReply::hang(unpaid);
             late.once = true;
             backend->script("EnquiryOrder", late);
             advance(2);
             markPaid(id);
             advance(20);
             backend->releaseHungRequests();
             fnd::World::current()->runUntilIdle();
             EXPECT_TRUE(told().empty()) << "the late unpaid answer is no end";
             advance(Charge::kWatchSeconds);
         },
         false, false, {"shown"}, {paidHere}},
        // Its time passed while the application was closed and no validity it was made with reads: nothing says it
        // can still be paid, so its order is asked about at the login as any payment without a known outcome, and
        // its payer is not held meanwhile.
        {"left, kept without a validity that reads, its time passed while the application was closed", false, nothing,
         [this, leave](const std::string& id, Held& held) {
             leave(id, held);
             logOut();
             auto& defaults = fnd::UserDefaults::standard();
             fnd::Value kept = defaults.objectForKey("UnsettledOrders");
             ASSERT_TRUE(kept.array() && kept.array()->size() == 1);
             (*kept.array())[0].dictionary()->set("qrValidity", "soon");
             defaults.setObject(kept, "UnsettledOrders");
             defaults.synchronize();
             road::GateProbe::restart();
             advance(30 + road::PayLater::kMarginSeconds + 1);
             const size_t asked = sent("EnquiryOrder");
             logInAs(kCoursePayer);
             EXPECT_FALSE(road::GateProbe::chargeOut()) << "its payer is not held";
             ASSERT_TRUE(waitFor([&] { return !told().empty(); }));
             EXPECT_EQ(sent("EnquiryOrder"), asked + 1) << "asked about once, at the login";
         },
         false, false, {"shown"}, {earlierEnd(false)}},
        // A kept deadline is a hint, never a licence: whatever was kept of it (damaged, edited, written while the
        // clock ran fast, or read as past because the clock jumped), nobody is told "unpaid" while the back end can
        // still take the QR, and its payer's cashier is free within the validity and margin after the login.
        keptDeadline("kept far in the future", [](double) { return std::optional<fnd::Value>("99999999999"); }),
        keptDeadline("kept a day fast",
                     [](double made) { return std::optional<fnd::Value>(std::to_string(int64_t(made) + 86400 + 30)); }),
        keptDeadline("kept as the largest 64-bit number",
                     [](double) { return std::optional<fnd::Value>("9223372036854775807"); }),
        keptDeadline("kept beyond 64 bits", [](double) { return std::optional<fnd::Value>("99999999999999999999"); }),
        keptDeadline("kept negative", [](double) { return std::optional<fnd::Value>("-30"); }),
        keptDeadline("kept as not a number", [](double) { return std::optional<fnd::Value>("soon"); }),
        keptDeadline("kept with a leading space",
                     [](double made) { return std::optional<fnd::Value>(" " + std::to_string(int64_t(made) + 30)); }),
        keptDeadline("kept without it", [](double) { return std::optional<fnd::Value>(); }),
        keptDeadline("kept an hour behind (the clock jumped forward)",
                     [](double made) { return std::optional<fnd::Value>(std::to_string(int64_t(made) - 3600 + 30)); }),
        // The deadline is the QR's own: started again late in its life, the cashier waits what is left of it.
        startedAgain("started again late in its life", 25, nullptr, nullptr),
        // The back end takes the QR for the validity it made it with, whatever the setting says later.
        startedAgain("the validity setting lowered before it started again", 0, nullptr, "5"),
        // A record without a validity that reads (none kept, as before it was kept; not a number; beyond a day, no
        // validity a QR is made with) keeps its own deadline, whatever the setting says later, and one whose deadline
        // does not read either is bounded only by the longest validity the phone can know of: a day.
        startedAgain("the kept validity not a number", 0,
                     [](fnd::Array& kept, double) { kept[0].dictionary()->set("qrValidity", "soon"); }, nullptr),
        startedAgain("kept without a validity, the setting lowered before it started again", 0,
                     [](fnd::Array& kept, double) { kept[0].dictionary()->remove("qrValidity"); }, "5"),
        startedAgain("the kept validity not a number, the setting lowered before it started again", 0,
                     [](fnd::Array& kept, double) { kept[0].dictionary()->set("qrValidity", "soon"); }, "5"),
        startedAgain("the kept validity beyond a day, the setting lowered before it started again", 0,
                     [](fnd::Array& kept, double) { kept[0].dictionary()->set("qrValidity", "99999999"); }, "5"),
        startedAgainFor("the kept validity beyond a day, the deadline far in the future", 0,
                        [](fnd::Array& kept, double) {
                            kept[0].dictionary()->set("qrValidity", "99999999");
                            kept[0].dictionary()->set("payableUntil", "99999999999");
                        },
                        nullptr, true),
        startedAgainFor("neither the kept validity nor the deadline a number, the setting lowered", 0,
                        [](fnd::Array& kept, double) {
                            kept[0].dictionary()->set("qrValidity", "soon");
                            kept[0].dictionary()->set("payableUntil", "soon");
                        },
                        "5", true),
        // One payer's one order written twice (a damaged or hand-edited store) is one order, with the later deadline.
        startedAgain("kept twice, the first entry's deadline the earlier", 0,
                     [](fnd::Array& kept, double made) {
                         fnd::Value earlier = kept[0];
                         earlier.dictionary()->set("payableUntil", std::to_string(int64_t(made) + 5));
                         kept.insert(kept.begin(), earlier);
                     },
                     nullptr),
        startedAgain("kept twice, the second entry's deadline not a number", 0,
                     [](fnd::Array& kept, double made) {
                         fnd::Value damaged = kept[0];
                         kept[0].dictionary()->set("payableUntil", std::to_string(int64_t(made) + 5));
                         damaged.dictionary()->set("payableUntil", "soon");
                         kept.push_back(damaged);
                     },
                     nullptr),
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->clearScripts();
        backend->clearRequests();
        pressAll();
        const std::string id = shareOrder(kCoursePayer);
        const sim::BackendReply made = sim::BackendReply::success(kCharged);
        backend->script(kCharged, c.late ? sim::ScriptedReply::hang(made) : sim::ScriptedReply::of(made));
        std::vector<std::string> heard;
        Held held{wayScreen(), nullptr};
        ASSERT_TRUE(chargeQr(*held.screen, heard, held.out));
        ASSERT_TRUE(waitFor([&] { return sent(kCharged) == 1; }));
        c.before(id, held);
        if (c.late) backend->releaseHungRequests();
        ASSERT_TRUE(waitFor([&] { return road::GateProbe::payable(kCoursePayer, id); })) << "the QR is made";
        fnd::World::current()->runUntilIdle();
        c.after(id, held);
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(told(), withOrderId(c.toldOf, id));
        EXPECT_EQ(road::GateProbe::chargeOut(), c.out);
        EXPECT_EQ(keptOrders(), c.kept ? std::vector<std::string>{std::string(kCoursePayer) + " " + id}
                                       : std::vector<std::string>{});
        EXPECT_EQ(sent(kCharged), 1u);
        // Whatever is still out ends once it can no longer be paid: nobody is held for good.
        held.out.reset();
        pressAll();
        advance(30 + road::PayLater::kMarginSeconds + 2 * Charge::kWatchSeconds);
        EXPECT_FALSE(road::GateProbe::chargeOut());
        pressAll();
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
}

}  // namespace

namespace {

// An application that ends a session as the back end ends it ("0001"/"0002"): its user is logged out at once, and
// the screens of the session go with it (a listener of the session's end).
struct SessionEndingApp : ui::ApplicationDelegate, AppDelegateServices {
    void showLoginPanel() override {}
    void openLoginViewController() override {}
    void connectdFail(const std::shared_ptr<fnd::Object>&) override {}
    std::shared_ptr<ui::NavigationController> navigation;
};

// An end whose screen went with its session, the back end ending that session in the very turn the end came, is
// told to its payer at the payer's next login, never over the login screen to whoever stands there.
TEST_F(ChargeCourse, AnEndWhoseSessionEndedInItsTurnIsToldAtThePayersNextLogin) {
    const auto app = std::make_shared<SessionEndingApp>();
    app->navigation = navigation;
    ui::Application::shared()->setDelegate(app);
    const uint64_t screensGo = SessionListeners::add([app] {
        if (app->navigation) app->navigation->popToRootViewControllerAnimated(false);
    });
    struct Case {
        const char* what;
        std::function<void()> script;
        std::string toldAtLogin;
    };
    const Case kCases[] = {
        {"a refusal that ends the session",
         [this] { backend->script(kCharged, sim::ScriptedReply::of(sim::BackendReply::failure(kCharged, "0001", "会话已失效"))); },
         earlierEnd(false)},
        {"no verdict, and the question about its order ends the session",
         [this] {
             backend->script(kCharged, sim::ScriptedReply::raw(200, "<lost"));
             backend->script("EnquiryOrder",
                             sim::ScriptedReply::of(sim::BackendReply::failure("EnquiryOrder", "0002", "会话已失效")));
         },
         earlierEnd(false)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->clearScripts();
        const std::string id = shareOrder(kCoursePayer);
        c.script();
        std::vector<std::string> heard;
        ASSERT_TRUE(charge(*wayScreen(), heard));
        ASSERT_TRUE(waitFor([] { return !ModelUserInfo::userDidLogin(); })) << "the back end ended the session";
        fnd::World::current()->runUntilIdle();
        advance(1);
        EXPECT_TRUE(told().empty()) << "nothing over the login screen";
        EXPECT_TRUE(heard.empty() || heard == std::vector<std::string>{"unknown"});
        backend->clearScripts();
        logInAs(kCoursePayer);
        ASSERT_TRUE(waitFor([] { return !told().empty(); }));
        EXPECT_EQ(told(), withOrderId({c.toldAtLogin}, id));
        pressAll();
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
    SessionListeners::remove(screensGo);
    ui::Application::shared()->setDelegate(nullptr);
}

// What became of a charge while its payer was away is kept with the records until the payer is told: a restart in
// between loses nothing, another user is told nothing, and it is told once.
TEST_F(ChargeCourse, AnEndStillToBeToldOutlivesARestart) {
    std::vector<std::string> heard;
    const std::string id = chargePaidWhileThePayerIsAway(heard);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(told().empty());
    EXPECT_TRUE(keptOrders().empty()) << "settled by its own reply";

    road::GateProbe::restart();
    logInAs(kCourseOther);
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(told().empty()) << "not another user's to read";
    logOut();
    logInAs(kCoursePayer);
    EXPECT_EQ(told(), withOrderId({earlierEnd(true)}, id));
    pressAll();
    logOut();
    logInAs(kCoursePayer);
    EXPECT_TRUE(told().empty()) << "told once";
}

// The ends still to be told are read as strictly as the kept orders: what does not read is set aside and what can
// be read out of it is kept, so that nobody's end is lost to the next one written; a word that does not read is
// never told as "unpaid" (its order is asked about instead); several told at one login each name their order.
TEST_F(ChargeCourse, TheEndsStillToBeToldAreReadStrictlyAndEachNamesItsOrder) {
    const std::string paidId = shareOrder(kCoursePayer);
    markPaid(paidId);
    const fnd::Value othersEnd{{"mobileNo", kCourseOther}, {"orderId", "Q1"}, {"paid", "1"}};
    const auto paid = [](const std::string& id, int32_t fen) {
        return withOrderId({fen > 0 ? earlierEnd(true, fen) : "提示/上一笔订单已支付\n订单号：{id}"}, id)[0];
    };
    const std::string unreadable = std::string("提示/") + OrderGate::kRecordUnreadable;
    struct Case {
        const char* what;
        fnd::Value stored;
        bool payersEnd;  // the payer's own end is kept while the payer is away
        std::vector<std::string> toOther;  // told at the other user's login
        std::vector<std::string> toPayer;  // told at the payer's login
        size_t enquiries;
        bool setAside;  // what was stored is kept aside as it was
    };
    const Case kCases[] = {
        {"a lone entry", othersEnd, true, {unreadable, paid("Q1", 0)}, {paid("P1", 5998)}, 0,
         true},
        {"the list as JSON text", fnd::Value(fnd::Json::write(fnd::Value(fnd::Array{othersEnd}))), true,
         {unreadable, paid("Q1", 0)}, {paid("P1", 5998)}, 0, true},
        {"a word neither paid nor unpaid",
         fnd::Value(fnd::Array{fnd::Value{{"mobileNo", kCoursePayer}, {"orderId", paidId}, {"paid", "2"}}}), false, {},
         {paid(paidId, 0)}, 1, false},
        {"several at one login",
         fnd::Value(fnd::Array{fnd::Value{{"mobileNo", kCoursePayer}, {"orderId", "A1"}, {"orderAmt", "100"}, {"paid", "1"}},
                               fnd::Value{{"mobileNo", kCoursePayer}, {"orderId", "B2"}, {"orderAmt", "250"}, {"paid", "0"}}}),
         false, {},
         {"提示/上一笔订单已支付\n订单号：A1\n金额：1.00元", "提示/上一笔订单未支付\n订单号：B2\n金额：2.50元"}, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->clearRequests();
        logOut();
        auto& defaults = fnd::UserDefaults::standard();
        defaults.removeObjectForKey("UnsettledOrdersToTellUnreadable");
        defaults.setObject(c.stored, "UnsettledOrdersToTell");
        defaults.synchronize();
        road::GateProbe::restart();
        if (c.payersEnd) road::GateProbe::tellEnd(kCoursePayer, "P1", 5998, true);
        logInAs(kCourseOther);
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(told(), c.toOther);
        pressAll();
        logOut();
        logInAs(kCoursePayer);
        if (!c.toPayer.empty()) {
            ASSERT_TRUE(waitFor([] { return !told().empty(); }));
        }
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(told(), c.toPayer);
        EXPECT_EQ(sent("EnquiryOrder"), c.enquiries);
        pressAll();
        EXPECT_TRUE(keptOrders().empty());
        EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("UnsettledOrdersToTell").isNil()) << "each told once";
        EXPECT_EQ(fnd::UserDefaults::standard().objectForKey("UnsettledOrdersToTellUnreadable"),
                  c.setAside ? fnd::Value(fnd::Array{c.stored}) : fnd::Value())
            << "what does not read is set aside, never dropped";
    }
}

// What is still to be told of an end is on disk the moment it is kept: a crash before its payer is back loses
// nothing.
TEST_F(ChargeCourse, AnEndStillToBeToldOutlivesACrash) {
    std::vector<std::string> heard;
    const std::string id = chargePaidWhileThePayerIsAway(heard);
    road::GateProbe::crash();
    logInAs(kCoursePayer);
    EXPECT_EQ(told(), withOrderId({earlierEnd(true)}, id));
}

// "Still unknown" is told once even while a new order waits for that very answer: the course tells it on the
// screen, and the waiting order ends without a second message.
TEST_F(ChargeCourse, StillUnknownIsToldOnceWhileANewOrderWaitsForIt) {
    shareOrder(kCoursePayer);
    backend->script(kCharged, sim::ScriptedReply::raw(200, "<lost"));
    backend->script("EnquiryOrder", sim::ScriptedReply::hang());
    auto screen = wayScreen();
    std::vector<std::string> heard;
    ASSERT_TRUE(charge(*screen, heard));
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1; }));
    std::vector<std::string> waited;
    ASSERT_TRUE(OrderGate::shared()->awaitOutcome([&] { waited.push_back("goes on"); },
                                                  [&](road::Refusal why) {
                                                      waited.push_back(road::textOf(why));
                                                      MsgHelp::alertTitle("提示", road::textOf(why));
                                                  }));
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !told().empty(); }));
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(told(), std::vector<std::string>{std::string("提示/") + Charge::kStillUnknown});
    EXPECT_TRUE(waited.empty());
}

// A request that never went out (its kind closed on the screen) is no charge: nothing kept, nothing unknown.
TEST_F(ChargeCourse, ARequestNeverSentKeepsNothing) {
    const std::string id = shareOrder(kCoursePayer);
    auto screen = wayScreen();
    screen->gate.close(kCharged);
    std::vector<std::string> heard;
    EXPECT_FALSE(charge(*screen, heard));
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(keptOrders().empty());
    EXPECT_FALSE(Charge::unknown(id));
    EXPECT_EQ(OrderGate::shared()->refusal(), road::Refusal::None);
    EXPECT_EQ(sent(kCharged), 0u);
}

// A second tap while the question about the order is out sends nothing more, and "still unknown" is told once;
// the message is the one thing on the screen (its overlays go).
TEST_F(ChargeCourse, StillUnknownIsToldOnceAndAloneWhenThePersonTapsAgain) {
    const std::string id = shareOrder(kCoursePayer);
    backend->script(kCharged, sim::ScriptedReply::raw(200, "<lost"));
    backend->script("EnquiryOrder", sim::ScriptedReply::hang());
    auto screen = wayScreen();
    const auto hud = ui::ProgressHUD::showHUDAddedTo(screen->view(), false);
    std::vector<std::string> heard;
    ASSERT_TRUE(charge(*screen, heard));
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1; }));
    ASSERT_TRUE(Charge::asking(id));
    EXPECT_TRUE(Charge::askAgain(screen, id, {}));
    EXPECT_TRUE(Charge::askAgain(screen, id, {}));
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !Charge::asking(id) && !told().empty(); }));
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(told(), std::vector<std::string>{std::string("提示/") + Charge::kStillUnknown});
    EXPECT_EQ(sent("EnquiryOrder"), 1u);
    EXPECT_FALSE(hud->isShowing()) << "no overlay beside the end's message";
}

// A way that tells the back end's answer itself holds the token: the course tells nothing, and the order that
// waited goes on when the way lets the token go, not before.
TEST_F(ChargeCourse, AnAnswerTheWayTellsIsNotToldAgainAndTheWaitingOrderGoesOnWithItsToken) {
    const std::string id = shareOrder(kCoursePayer);
    road::GateProbe::keepUnknown(OrderGate::Record{id, 5998, "0002000002", "0000000002", "", kCoursePayer, "card"});
    markPaid(id);
    std::optional<Charge::Telling> held;
    Charge::Ends ends;
    ends.answered = [&held](road::OrderState state, const fnd::Dictionary&, Charge::Telling& telling) {
        if (state == road::OrderState::Paid) held.emplace(std::move(telling));
    };
    auto screen = wayScreen();
    ASSERT_TRUE(Charge::askAgain(screen, id, std::move(ends)));
    std::vector<std::string> waited;
    ASSERT_TRUE(OrderGate::shared()->awaitOutcome([&] { waited.push_back("goes on"); },
                                                  [&](road::Refusal why) { waited.push_back(road::textOf(why)); }));
    ASSERT_TRUE(waitFor([&] { return held.has_value(); }));
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(told().empty()) << "the way tells it";
    EXPECT_TRUE(waited.empty()) << "not before the person has read it";
    EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey("UnsettledOrdersToTell").isNil()) << "kept until read";
    held.reset();
    EXPECT_EQ(waited, std::vector<std::string>{"goes on"});
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("UnsettledOrdersToTell").isNil()) << "gone once read";
}

// An end a way tells itself is its own order's, kept with the records as the course keeps the ends it tells: let go
// once its session has ended, it went unread, and its payer is told it at the next login.
TEST_F(ChargeCourse, AnEndTheWayTellsGoesUnreadWithItsSessionAndIsToldAtTheNextLogin) {
    const std::string id = shareOrder(kCoursePayer);
    road::GateProbe::keepUnknown(OrderGate::Record{id, 5998, "0002000002", "0000000002", "", kCoursePayer, "card"});
    markPaid(id);
    std::optional<Charge::Telling> held;
    Charge::Ends ends;
    ends.answered = [&held](road::OrderState, const fnd::Dictionary&, Charge::Telling& telling) {
        held.emplace(std::move(telling));
    };
    ASSERT_TRUE(Charge::askAgain(wayScreen(), id, std::move(ends)));
    ASSERT_TRUE(waitFor([&] { return held.has_value(); }));
    EXPECT_EQ(held->orderId(), id);
    SessionListeners::endSession();
    held.reset();
    navigation->popToRootViewControllerAnimated(false);
    logInAs(kCoursePayer);
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(told(), withOrderId({earlierEnd(true)}, id));
    pressAll();
    EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("UnsettledOrdersToTell").isNil());
}


// The ends kept for a payer, told at one login, leave the records only as each is read: a crash under their alerts
// loses none, and a session that ends under them takes them away unread, never shown to the next user, and told to
// the payer at the next login.
TEST_F(ChargeCourse, AnEndLeavesTheRecordsOnlyOnceItIsRead) {
    const std::string a = "提示/上一笔订单已支付\n订单号：A1\n金额：1.00元";
    const std::string b = "提示/上一笔订单未支付\n订单号：B2\n金额：2.50元";
    struct Case {
        const char* what;
        std::function<void()> underTheAlerts;
        std::vector<std::string> toldNext;  // at the payer's next login
    };
    // The process killed: its alerts go with it, unread.
    const auto killed = [] {
        road::GateProbe::crash();
        auto alerts = ui::Application::shared()->visibleAlerts();
        for (const auto& waiting : ui::Application::shared()->waitingAlerts()) alerts.push_back(waiting);
        for (const auto& alert : alerts) alert->dismissWithClickedButtonIndex(0, false);
    };
    const Case kCases[] = {
        {"killed before either is read", killed, {a, b}},
        {"one read, then killed",
         [this, killed] {
             ASSERT_TRUE(driver.pressAlertButton("知道了"));
             killed();
         },
         {b}},
        {"the back end ends the session, and another user logs in",
         [this] {
             SessionListeners::endSession();
             EXPECT_TRUE(told().empty()) << "gone with the session";
             logInAs(kCourseOther);
             fnd::World::current()->runUntilIdle();
             EXPECT_TRUE(told().empty()) << "never the other user's to read";
             SessionListeners::endSession();
         },
         {a, b}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        logOut();
        pressAll();
        auto& defaults = fnd::UserDefaults::standard();
        defaults.setObject(
            fnd::Value(fnd::Array{fnd::Value{{"mobileNo", kCoursePayer}, {"orderId", "A1"}, {"orderAmt", "100"}, {"paid", "1"}},
                                  fnd::Value{{"mobileNo", kCoursePayer}, {"orderId", "B2"}, {"orderAmt", "250"}, {"paid", "0"}}}),
            "UnsettledOrdersToTell");
        defaults.synchronize();
        road::GateProbe::restart();
        logInAs(kCoursePayer);
        EXPECT_EQ(told(), (std::vector<std::string>{a, b})) << "one up, the other waiting";
        c.underTheAlerts();
        logOut();
        logInAs(kCoursePayer);
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(told(), c.toldNext);
        pressAll();
        EXPECT_TRUE(fnd::UserDefaults::standard().objectForKey("UnsettledOrdersToTell").isNil()) << "gone once read";
    }
}

// An order the back end holds (its registration answered) that it says at two logins it does not hold: nobody can
// learn how it stands. It is never told unpaid nor charged again; at the second login the person is told once, with
// its number and amount, to check it with customer service, told again at the next login if the session ends under
// that alert; once read, the payer's next order goes, nothing more is asked, and the order stays kept, not settled.
TEST_F(ChargeCourse, ARegisteredOrderNotHeldAtTwoLoginsIsReferredOnceAndHoldsItsPayerNoMore) {
    const std::string referral = "提示/上一笔订单的支付结果无法查询，请联系客服核实后再支付\n订单号：{id}\n金额：59.98元";
    const std::string stillUnknown = std::string("提示/") + Charge::kStillUnknown;
    std::string id;
    std::shared_ptr<RoadScreen> screen;
    ASSERT_NO_FATAL_FAILURE(chargeAnOrderNotHeld(id, screen));
    // The first login's word, twice: still not known.
    EXPECT_EQ(told(), std::vector<std::string>{stillUnknown});
    pressAll();
    EXPECT_TRUE(Charge::askAgain(screen, id, {}));
    ASSERT_TRUE(waitFor([&] { return !told().empty(); }));
    EXPECT_EQ(told(), std::vector<std::string>{stillUnknown}) << "one login, however often it is asked";
    pressAll();
    EXPECT_EQ(sent("EnquiryOrder"), 2u);

    // The second login's word: referred, and the new order that waits goes on once the person has read it.
    logOut();
    navigation->popToRootViewControllerAnimated(false);
    logInAs(kCoursePayer);
    ASSERT_TRUE(waitFor([&] { return !told().empty(); }));
    EXPECT_EQ(sent("EnquiryOrder"), 3u);
    EXPECT_EQ(told(), withOrderId({referral}, id));
    // Gone unread with its session: told again at the next login, nothing asked.
    SessionListeners::endSession();
    EXPECT_TRUE(told().empty());
    logInAs(kCoursePayer);
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(told(), withOrderId({referral}, id));
    EXPECT_EQ(sent("EnquiryOrder"), 3u) << "nothing more is asked";
    std::vector<std::string> waited;
    EXPECT_EQ(OrderGate::shared()->refusal(), road::Refusal::OutcomeUnknown) << "it holds its payer until read";
    EXPECT_TRUE(OrderGate::shared()->awaitOutcome([&] { waited.push_back("goes on"); },
                                                  [&](road::Refusal why) { waited.push_back(road::textOf(why)); }));
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(told(), withOrderId({referral}, id)) << "told once";
    EXPECT_TRUE(waited.empty());
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(waited, std::vector<std::string>{"goes on"});
    EXPECT_EQ(OrderGate::shared()->refusal(), road::Refusal::None);
    EXPECT_FALSE(Charge::unknown(id));

    // Kept, not settled, and never told unpaid nor charged again, after a restart too.
    road::GateProbe::restart();
    logInAs(kCoursePayer);
    advance(10);
    EXPECT_TRUE(told().empty());
    EXPECT_EQ(sent("EnquiryOrder"), 3u);
    EXPECT_EQ(sent(kCharged), 1u);
    EXPECT_EQ(keptOrders(), std::vector<std::string>{std::string(kCoursePayer) + " " + id});
    EXPECT_EQ(OrderGate::shared()->refusal(), road::Refusal::None);
}

// An order referred to customer service (its charge's answer lost, the back end saying at two logins it holds no
// such order, the person having read the referral) is never charged again, on any way, from the screen that still
// holds it, nor after a restart: the charge is refused in the referral's words, nothing is sent, and the record stays
// as it was, referred.
TEST_F(ChargeCourse, AReferredOrderIsNeverChargedAgainOnAnyWay) {
    std::string id;
    std::shared_ptr<RoadScreen> screen;
    ASSERT_NO_FATAL_FAILURE(chargeAnOrderNotHeld(id, screen));
    pressAll();
    logOut();
    logInAs(kCoursePayer);
    const std::vector<std::string> referral =
        withOrderId({"提示/上一笔订单的支付结果无法查询，请联系客服核实后再支付\n订单号：{id}\n金额：59.98元"}, id);
    ASSERT_TRUE(waitFor([&] { return !told().empty(); }));
    ASSERT_EQ(told(), referral);
    pressAll();
    const auto referred = road::GateProbe::till().kept(kCoursePayer, id);
    ASSERT_TRUE(referred && referred->referred);
    ASSERT_EQ(ModelQmOrder::shareModelOrder()->orderId(), id) << "still the current order";
    ASSERT_EQ(navigation->topViewController(), screen) << "on its screen";
    // A charge sent now would be answered paid.
    backend->clearScripts();
    const size_t asked = sent("EnquiryOrder");

    const auto by = [this, &screen, &id](OrderGate::Way way) {
        return std::function<bool()>([this, &screen, &id, way] {
            return Charge::go(*screen, way,
                              road::Request(kCharged, fnd::Dictionary{{"orderId", id}}).check(road::ReplyCheck(kCharged)).unswitched(),
                              {});
        });
    };
    struct Case {
        const char* what;
        std::function<bool()> charge;  // true when it went
    };
    const Case kCases[] = {
        {"card", by(OrderGate::Way::Card)},
        {"account balance", by(OrderGate::Way::Account)},
        {"card-not-present form", by(OrderGate::Way::NoCardForm)},
        {"card-not-present page", by(OrderGate::Way::NoCardPage)},
        {"buyer's code", by(OrderGate::Way::BuyerCode)},
        {"QR", by(OrderGate::Way::QR)},
        {"fund batch", by(OrderGate::Way::Fund)},
        {"a partner's page", [&screen] { return Charge::open(screen, OrderGate::Way::NoCardPage, {}) != nullptr; }},
        {"a card read before the charge", [] { return OrderGate::shared()->mayTake(); }},
        {"card, after a restart",
         [this, by] {
             road::GateProbe::restart();
             logInAs(kCoursePayer);
             fnd::World::current()->runUntilIdle();
             EXPECT_TRUE(told().empty()) << "the referral read is not told again";
             return by(OrderGate::Way::Card)();
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.charge());
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(told(), referral);
        pressAll();
        EXPECT_EQ(sent(kCharged), 1u) << "nothing is sent";
        EXPECT_EQ(sent("EnquiryOrder"), asked) << "nothing is asked";
        EXPECT_FALSE(road::GateProbe::chargeOut());
        EXPECT_EQ(road::GateProbe::till().kept(kCoursePayer, id), referred) << "the record stays as it was";
        EXPECT_EQ(OrderGate::shared()->refusal(), road::Refusal::None) << "it holds its payer no more";
    }
}

// Every end told at a login names its order, whoever tells it: one kept while its payer was away, and an unknown
// outcome asked about at the login.
TEST_F(ChargeCourse, EveryEndToldAtALoginNamesItsOrder) {
    std::vector<std::string> heard;
    const std::string away = chargePaidWhileThePayerIsAway(heard);
    const std::string unknown = shareOrder(kCoursePayer, 250);
    road::GateProbe::keepUnknown(OrderGate::Record{unknown, 250, "0002000002", "0000000002", "", kCoursePayer, "card"});
    logInAs(kCoursePayer);
    ASSERT_TRUE(waitFor([] { return told().size() == 2; }));
    EXPECT_EQ(told(), (std::vector<std::string>{withOrderId({earlierEnd(true)}, away)[0],
                                                withOrderId({earlierEnd(false, 250)}, unknown)[0]}));
}

// With the question switched off in the trade controls while a QR left is watched, the switch's reason is told once
// in the watch's life, not at each of its questions; nothing is asked meanwhile.
TEST_F(ChargeCourse, AQuestionSwitchedOffIsToldOncePerWatch) {
    NEEDS_VIRTUAL_TIME();
    fnd::Settings::current().set(qr::kValiditySetting, "30");
    shareOrder(kCoursePayer);
    backend->script(kCharged, sim::ScriptedReply::of(sim::BackendReply::success(kCharged)));
    std::vector<std::string> heard;
    std::shared_ptr<void> out;
    ASSERT_TRUE(chargeQr(*wayScreen(), heard, out));
    ASSERT_TRUE(waitFor([&] { return out != nullptr; }));
    ModelTradeControl::setModelTradeControlData(
        {{ModelTradeControl::TradeControlKey("EnquiryOrder"), fnd::Value{{"status", "1"}, {"reason", "查询暂停服务"}}}});
    out.reset();
    navigation->popToRootViewControllerAnimated(false);
    int reasons = 0;
    for (int second = 0; second < 50; ++second) {
        advance(1);
        for (const std::string& text : told()) reasons += text == "友情提示/查询暂停服务";
        while (driver.pressAlertButton("确定")) {
        }
    }
    EXPECT_EQ(reasons, 1);
    EXPECT_EQ(sent("EnquiryOrder"), 0u);
}

// An order the back end holds paid, told as an earlier order's end, ends as paid for whoever opened it (a page, a
// plug-in), and its screen, still open, closes: by the charge's own late reply, and by an answer nobody asked for.
TEST_F(ChargeCourse, AnEarlierOrderPaidEndsAsPaidForWhoeverOpenedIt) {
    struct Case {
        const char* what;
        std::function<void(const std::string& id)> paid;
    };
    const Case kCases[] = {
        {"its own late reply",
         [this](const std::string&) {
             backend->script(kCharged, sim::ScriptedReply::hang(sim::BackendReply::success(kCharged)));
             std::vector<std::string> heard;
             ASSERT_TRUE(charge(*wayScreen(), heard));
             ASSERT_TRUE(waitFor([&] { return sent(kCharged) == 1; }));
             navigation->popViewControllerAnimated(false);
             backend->releaseHungRequests();
         }},
        {"the answer to a question nobody asked",
         [this](const std::string& id) {
             road::GateProbe::keepUnknown(OrderGate::Record{id, 5998, "0002000002", "0000000002", "", kCoursePayer, "card"});
             markPaid(id);
             ASSERT_TRUE(road::GateProbe::ask(id));
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->clearScripts();
        backend->clearRequests();
        const std::string id = shareOrder(kCoursePayer);
        std::vector<bool> opener;
        ModelQmOrder::shareModelOrder()->outcome = [&opener](bool paid) { opener.push_back(paid); };
        bool closed = false;
        const auto held = OrderGate::shared()->hold({.open = [] { return true; }, .close = [&closed] {
                                                         closed = true;
                                                         return true;
                                                     }});
        c.paid(id);
        ASSERT_TRUE(waitFor([] { return !told().empty(); }));
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(told(), withOrderId({earlierEnd(true)}, id));
        EXPECT_EQ(opener, std::vector<bool>{true});
        EXPECT_TRUE(closed);
        EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
        pressAll();
    }
}
}  // namespace
