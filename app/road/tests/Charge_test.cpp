// The course of a charge, as every way to pay runs it: taken from the gate, sent, ended by the back end's word
// (its own reply, whatever session is current when it comes, or the answer about its own order), and told once.
#include "app/road/Charge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "app/road/tests/RoadWorld.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

using road::Charge;
using road::OrderGate;

constexpr const char* kCoursePayer = "13800138000";
constexpr const char* kCourseOther = "13900139000";
constexpr const char* kCharged = "DravikCardPay";

class ChargeCourse : public RoadWorld {
protected:
    void SetUp() override {
        RoadWorld::SetUp();
        show(fnd::make<RoadScreen>());
        logInAs(kCoursePayer);
    }
    void logInAs(const std::string& mobileNo) {
        logIn(mobileNo);
        OrderGate::shared()->userLoggedIn();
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
        {"no reply, then still unknown",
         noReplyThen([this](const std::string&) { this->backend->script("EnquiryOrder", sim::ScriptedReply::drop()); }),
         nothing, {"unknown"}, {unknownText}, true, 1, 1},
        {"its screen gone, then paid", lateApproval,
         [this](const std::string&) {
             this->navigation->popViewControllerAnimated(false);
             this->backend->releaseHungRequests();
         },
         {}, {std::string("提示/") + OrderGate::kEarlierPaid}, false, 1, 0},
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
         {}, {std::string("提示/") + OrderGate::kEarlierPaid}, false, 2, 0},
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
        EXPECT_EQ(went, true);
        fnd::World::current()->runUntilIdle();
        c.during(id);
        ASSERT_TRUE(waitFor([&] { return !road::GateProbe::chargeOut() && !road::Charge::asking(id); }));
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(told(), c.toldOf);
        EXPECT_EQ(keptOrders(), c.kept ? std::vector<std::string>{std::string(kCoursePayer) + " " + id}
                                       : std::vector<std::string>{});
        EXPECT_EQ(sent(kCharged), c.charges);
        EXPECT_EQ(sent("EnquiryOrder"), c.enquiries);
        if (c.kept) {
            // Asked again once the back end answers: settled.
            backend->clearScripts();
            EXPECT_TRUE(Charge::ask(screen, id, {}));
            ASSERT_TRUE(waitFor([&] { return keptOrders().empty(); }));
        }
        while (ui::Application::shared()->visibleAlerts().size() > 0) ASSERT_TRUE(driver.pressAlertButton("知道了"));
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
}

}  // namespace
