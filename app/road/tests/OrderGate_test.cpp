// The shared order's gate on its own: a charge taken from it is kept from the moment it goes out and leaves the
// preferences only by the back end's word; every other end leaves it its payer's unknown outcome, which the one
// asker asks about ("EnquiryOrder") while that payer is logged in, each kept order by its own id.
#include "app/road/OrderGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/road/Charge.h"
#include "app/road/tests/GateProbe.h"
#include "app/road/tests/RoadWorld.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

using road::OrderGate;
using road::OrderState;
using road::Verdict;

constexpr const char* kPayer = "13800138000";
constexpr const char* kOther = "13900139000";

// What the payer reads of the end of an earlier order of 59.98 yuan.
std::string gateEarlierEnd(const std::string& id, bool paid, const char* yuan = "59.98") {
    return std::string("提示/") + (paid ? "上一笔订单已支付" : "上一笔订单未支付") + "\n订单号：" + id +
           (*yuan ? std::string("\n金额：") + yuan + "元" : std::string());
}

class Gate : public RoadWorld {
protected:
    void SetUp() override {
        RoadWorld::SetUp();
        show(fnd::make<RoadScreen>());
        logIn(kPayer);
    }
    // An order of the user, made the shared order.
    std::string order(const std::string& mobileNo = kPayer, long long fen = 5998) {
        return shareOrder(mobileNo, fen, "商品支付");
    }
    static fnd::Value kept() { return fnd::UserDefaults::standard().objectForKey("UnsettledOrders"); }
    static std::vector<std::string> keptIds() {
        std::vector<std::string> ids;
        const fnd::Value value = kept();
        if (const fnd::Array* list = value.array()) {
            for (const fnd::Value& entry : *list) ids.push_back(entry["orderId"].stringValue());
        }
        return ids;
    }
    static std::vector<std::string> alertTexts() {
        std::vector<std::string> out;
        for (const auto& a : ui::Application::shared()->visibleAlerts()) out.push_back(a->title() + "/" + a->message());
        return out;
    }
    // The alert up, then those waiting their turn.
    static std::vector<std::string> alertsUpAndWaiting() {
        std::vector<std::string> out = alertTexts();
        for (const auto& a : ui::Application::shared()->waitingAlerts()) out.push_back(a->title() + "/" + a->message());
        return out;
    }
    // A charge's reply as the client parsed it, read by the charge's own check.
    struct Replied {
        std::optional<fnd::Dictionary> dictionary;
        road::ReplyCheck check{"DravikCardPay"};
        road::Reply reply() const { return road::Reply{check.evaluate(dictionary), dictionary, check}; }
    };

    // The payer's card order `id` kept unknown and the paid end of `paidId` still to be told (and `other` kept beside
    // the order when given), written to the preferences file: its text.
    static std::string keptInTheFile(const std::string& id, const std::string& paidId, fnd::Value other = {}) {
        auto& defaults = fnd::UserDefaults::standard();
        defaults.setObject(fnd::Value(fnd::Array{fnd::Value{{"mobileNo", kPayer}, {"orderId", paidId},
                                                            {"orderAmt", "5998"}, {"paid", "1"}}}),
                           "UnsettledOrdersToTell");
        fnd::Array orders{fnd::Value{{"mobileNo", kPayer}, {"orderId", id}, {"orderAmt", "5998"},
                                     {"merchantId", "0002000002"}, {"productId", "0000000002"},
                                     {"merchantName", ""}, {"way", "card"}}};
        if (!other.isNil()) orders.push_back(std::move(other));
        defaults.setObject(fnd::Value(std::move(orders)), "UnsettledOrders");
        defaults.synchronize();
        std::ifstream in(defaults.filePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<OrderGate> gate = OrderGate::shared();
    ui::Driver driver;
};

// The one reading of a charge's reply: only the charge's own reply with the back end's code is a verdict.
TEST_F(Gate, AChargesReplyIsPaidRefusedOrNoVerdictReadOneWay) {
    struct Case {
        const char* what;
        std::optional<fnd::Dictionary> reply;
        Verdict verdict;
    };
    const Case kCases[] = {
        {"approved", fnd::Dictionary{{"application", "DravikCardPay"}, {"respCode", "0000"}}, Verdict::Paid},
        {"refused", fnd::Dictionary{{"application", "DravikCardPay"}, {"respCode", "0041"}, {"respDesc", "余额不足"}},
         Verdict::Refused},
        {"no response code", fnd::Dictionary{{"application", "DravikCardPay"}, {"respDesc", "?"}}, Verdict::None},
        {"an empty response code", fnd::Dictionary{{"application", "DravikCardPay"}, {"respCode", ""}}, Verdict::None},
        {"another request's", fnd::Dictionary{{"application", "UserLogin"}, {"respCode", "0000"}}, Verdict::None},
        {"unreadable", std::nullopt, Verdict::None},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(road::verdictOf(Replied{c.reply}.reply()), c.verdict) << c.what;
    }
}

// Every way a charge ends: by a verdict in its own reply it leaves the preferences; by anything else (no
// verdict, no reply, its holder gone as when its screen goes or the application quits) it stays, its payer's
// unknown outcome, also after a restart; a charge never sent leaves nothing.
TEST_F(Gate, AChargeLeavesThePreferencesOnlyByTheBackEndsWord) {
    struct Case {
        const char* what;
        std::function<void(OrderGate::Charge&)> end;
        bool kept;
    };
    const auto replied = [](std::optional<fnd::Dictionary> d) {
        return [d](OrderGate::Charge& charge) { road::GateProbe::end(charge, Replied{d}.reply()); };
    };
    const Case kCases[] = {
        {"approved", replied(fnd::Dictionary{{"application", "DravikCardPay"}, {"respCode", "0000"}}), false},
        {"refused", replied(fnd::Dictionary{{"application", "DravikCardPay"}, {"respCode", "0041"}}), false},
        {"no response code", replied(fnd::Dictionary{{"application", "DravikCardPay"}}), true},
        {"another request's reply", replied(fnd::Dictionary{{"application", "Other"}, {"respCode", "0000"}}), true},
        {"unreadable", replied(std::nullopt), true},
        {"no reply", [](OrderGate::Charge& charge) { charge.unanswered(); }, true},
        {"its holder gone (screen left, application quitting)", [](OrderGate::Charge&) {}, true},
        {"never sent", [](OrderGate::Charge& charge) { charge.notSent(); }, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string id = order();
        {
            auto charge = road::GateProbe::take(OrderGate::Way::Card);
            ASSERT_TRUE(charge);
            EXPECT_EQ(charge->record(), (OrderGate::Record{id, 5998, "0002000002", "0000000002", "商品支付", kPayer, "card"}));
            EXPECT_EQ(keptIds(), std::vector<std::string>{id}) << "kept from the moment it goes out";
            EXPECT_TRUE(road::GateProbe::chargeOut());
            EXPECT_FALSE(road::GateProbe::hasUnknownOutcome()) << "out, not unknown";
            EXPECT_EQ(gate->refusal(), road::Refusal::OrderBusy);
            EXPECT_FALSE(road::GateProbe::take(OrderGate::Way::Account)) << "one charge at a time";
            ASSERT_TRUE(driver.pressAlertButton("知道了"));
            c.end(*charge);
        }
        EXPECT_FALSE(road::GateProbe::chargeOut());
        fnd::UserDefaults::resetStandard();  // a restart reads what is kept
        EXPECT_EQ(road::Charge::unknown(id), c.kept);
        EXPECT_EQ(keptIds().size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(road::GateProbe::chargeRefusal(), road::Refusal::OutcomeUnknown);
            // The back end says: not charged. It settles.
            ASSERT_TRUE(road::GateProbe::ask(id, [](OrderState, const fnd::Dictionary&) {}));
            ASSERT_TRUE(waitFor([&] { return !road::Charge::asking(id); }));
            EXPECT_FALSE(road::Charge::unknown(id));
        }
        EXPECT_TRUE(kept().isNil());
    }
}

// The kept record is the payer's: another user logging in is not held nor asked about it; its payer is, and only
// while logged in (the back end answers an order to its owner alone).
TEST_F(Gate, AnUnknownOutcomeIsItsPayersAndAskedOnlyWhileThePayerIsLoggedIn) {
    const std::string id = order();
    auto charge = road::GateProbe::take(OrderGate::Way::BuyerCode);
    ASSERT_TRUE(charge);
    ModelUserInfo::ClearUserInfoDic();  // the session ends while it is out, and then it ends without its verdict
    charge->unanswered();
    EXPECT_EQ(road::GateProbe::unknownOutcomes(), std::vector<OrderGate::Record>{}) << "nobody's";
    EXPECT_FALSE(road::GateProbe::ask(id)) << "nobody's session: not asked";
    logIn(kOther);
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
    EXPECT_EQ(gate->refusal(), road::Refusal::None);
    road::Charge::sessionStarted();
    advance(1);
    EXPECT_EQ(sent("EnquiryOrder"), 0u);
    EXPECT_EQ(keptIds(), std::vector<std::string>{id});

    logIn(kPayer);
    EXPECT_TRUE(road::GateProbe::hasUnknownOutcome());
    markPaid(id);
    road::Charge::sessionStarted();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), id);
    EXPECT_EQ(last("EnquiryOrder")->field("mobileNo"), kPayer);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{gateEarlierEnd(id, true)});
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
    EXPECT_TRUE(kept().isNil());
}

// A charge whose request is still out when its payer logs out stays out for its payer in every session: the next
// user is neither held by it nor asked about it; the payer, logged in again while it is out, is not asked about
// it (the back end is not done with it) and waits for it; once it ends without a verdict it is the payer's
// unknown outcome, and asked about.
TEST_F(Gate, AChargeOutWhenItsPayerLogsOutStaysOutForThePayer) {
    const std::string id = order();
    const auto orderScreen = gate->hold();  // nor is the payer's order screen, left up, holding the order
    auto charge = road::GateProbe::take(OrderGate::Way::BuyerCode);
    ASSERT_TRUE(charge);
    ModelUserInfo::ClearUserInfoDic();
    logIn(kOther);
    EXPECT_FALSE(road::GateProbe::chargeOut());
    EXPECT_EQ(gate->refusal(), road::Refusal::None) << "the next user pays an order of their own";
    order(kOther, 100);
    {
        auto theirs = road::GateProbe::take(OrderGate::Way::Card);
        ASSERT_TRUE(theirs) << "and charges it";
        theirs->notSent();
    }

    ModelUserInfo::ClearUserInfoDic();
    logIn(kPayer);
    EXPECT_TRUE(road::GateProbe::chargeOut());
    EXPECT_EQ(gate->refusal(), road::Refusal::OrderBusy);
    EXPECT_TRUE(road::GateProbe::unknownOutcomes().empty());
    road::Charge::sessionStarted();
    advance(1);
    EXPECT_EQ(sent("EnquiryOrder"), 0u) << "nothing asks about a charge in flight";
    EXPECT_EQ(keptIds(), std::vector<std::string>{id});

    charge->unanswered();
    EXPECT_EQ(gate->refusal(), road::Refusal::OutcomeUnknown);
    road::Charge::sessionStarted();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), id);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{gateEarlierEnd(id, false)});
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
}

// The one reading of the back end's answer: "1" paid, "0" unpaid, "no such order" to the payer never charged;
// anything else leaves the outcome unknown and kept.
TEST_F(Gate, TheAskersAnswerIsReadOneWay) {
    struct Case {
        const char* what;
        std::function<void(const std::string& id)> backEnd;
        OrderState state;
    };
    const auto scripted = [this](sim::BackendReply reply) {
        return [this, reply](const std::string&) { backend->script("EnquiryOrder", sim::ScriptedReply::of(reply)); };
    };
    const auto answer = [](fnd::Value data) {
        sim::BackendReply reply = sim::BackendReply::success("EnquiryOrder");
        reply.jsonData(std::move(data));
        return reply;
    };
    const Case kCases[] = {
        {"paid", [this](const std::string& id) { markPaid(id); }, OrderState::Paid},
        {"unpaid", [](const std::string&) {}, OrderState::Unpaid},
        {"no such order", [](const std::string&) {}, OrderState::NoSuchOrder},
        {"another order", scripted(answer({{"result", {{"resultCode", "0000"}}},
                                           {"resultBean", {{"orderId", "OTHER"}, {"orderStatus", "0"}}}})),
         OrderState::Unknown},
        {"no state", scripted(answer({{"result", {{"resultCode", "0000"}}}, {"resultBean", {{"orderStatus", "2"}}}})),
         OrderState::Unknown},
        {"another refusal", scripted(answer({{"result", {{"resultCode", "0096"}, {"message", "系统繁忙"}}}})),
         OrderState::Unknown},
        {"refused outright", scripted(sim::BackendReply::failure("EnquiryOrder", "0066", "会话已失效")), OrderState::Unknown},
        {"no reply", [this](const std::string&) { backend->script("EnquiryOrder", sim::ScriptedReply::drop()); },
         OrderState::Unknown},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->clearScripts();
        // The order the back end does not hold was never registered.
        const std::string id = c.state == OrderState::NoSuchOrder ? std::string("ZZ404") : order();
        road::GateProbe::keepUnknown(OrderGate::Record{id, 5998, "0002000002", "0000000002", "", kPayer, "card"});
        c.backEnd(id);
        std::optional<OrderState> heard;
        ASSERT_TRUE(road::GateProbe::ask(id, [&](OrderState state, const fnd::Dictionary&) { heard = state; }));
        ASSERT_TRUE(waitFor([&] { return heard.has_value(); }));
        EXPECT_EQ(*heard, c.state);
        EXPECT_EQ(road::Charge::unknown(id), c.state == OrderState::Unknown);
        if (road::Charge::unknown(id)) {
            backend->clearScripts();
            road::GateProbe::ask(id, [](OrderState, const fnd::Dictionary&) {});
            ASSERT_TRUE(waitFor([&] { return !road::Charge::unknown(id); }));
        }
    }
}

// Each kept order of the user is asked about by its own id and settled on its own; keeping one again keeps it
// in its place.
TEST_F(Gate, EachKeptOrderIsAskedAndSettledByItsOwnId) {
    const std::string first = order();
    { auto charge = road::GateProbe::take(OrderGate::Way::Card); }
    const std::string second = order();
    road::GateProbe::keepUnknown(OrderGate::Record{second, 5998, "0002000002", "0000000002", "", kPayer, "qr"});
    road::GateProbe::keepUnknown(OrderGate::Record{first, 5998, "0002000002", "0000000002", "", kPayer, "card"});
    EXPECT_EQ(keptIds(), (std::vector<std::string>{first, second}));
    markPaid(second);
    std::vector<std::string> heard;
    EXPECT_TRUE(gate->awaitOutcome([&] { heard.push_back("goes on"); }, [&](road::Refusal why) { heard.push_back(road::textOf(why)); }));
    ASSERT_TRUE(waitFor([&] { return alertsUpAndWaiting().size() == 2; }));
    EXPECT_EQ(alertTexts().size(), 1u) << "one at a time";
    EXPECT_EQ(sent("EnquiryOrder"), 2u);
    std::vector<std::string> told = alertsUpAndWaiting();
    std::sort(told.begin(), told.end());
    std::vector<std::string> expected{gateEarlierEnd(first, false), gateEarlierEnd(second, true)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    EXPECT_TRUE(kept().isNil());
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_TRUE(heard.empty()) << "one of the two is still to be read";
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(heard, std::vector<std::string>{"goes on"}) << "once, after the person has read both";
}

// A new order that comes while an outcome is unknown waits: it goes on once the outcome is settled and told, or
// hears the reason once the back end's word does not come; one waits at a time; nothing waits when nothing is
// unknown.
TEST_F(Gate, ANewOrderWaitsForTheBackEndsWordAndGoesOnOrIsRefusedOnce) {
    std::vector<std::string> heard;
    const auto goOn = [&heard](std::string who) { return [&heard, who] { heard.push_back(who + " goes on"); }; };
    const auto refused = [&heard](std::string who) {
        return [&heard, who](road::Refusal why) { heard.push_back(who + ": " + road::textOf(why)); };
    };
    EXPECT_FALSE(gate->awaitOutcome(goOn("first"), refused("first"))) << "nothing is unknown";
    const std::string id = order();
    { auto charge = road::GateProbe::take(OrderGate::Way::Account); }
    backend->script("EnquiryOrder", sim::ScriptedReply::drop());
    EXPECT_TRUE(gate->awaitOutcome(goOn("first"), refused("first")));
    EXPECT_TRUE(gate->awaitOutcome(goOn("second"), refused("second")));
    ASSERT_TRUE(fnd::World::current()->runUntil([&] { return !heard.empty(); }, std::chrono::seconds(300)));
    EXPECT_EQ(sent("EnquiryOrder"), 1u) << "one question about the order at a time";
    EXPECT_EQ(heard, std::vector<std::string>{std::string("second: ") + OrderGate::kOutcomeUnknown});
    heard.clear();

    backend->clearScripts();
    EXPECT_TRUE(gate->awaitOutcome(goOn("third"), refused("third")));
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_TRUE(heard.empty()) << "not before the person has been told";
    EXPECT_EQ(alertTexts(), std::vector<std::string>{gateEarlierEnd(id, false)});
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(heard, std::vector<std::string>{"third goes on"});
    EXPECT_FALSE(road::Charge::unknown(id));
}

// What waits for a payer's unknown outcome is of the payer's session: once that session ends, whatever the answer
// and whoever logs in next, nobody is told of the order that waited.
TEST_F(Gate, ANewOrderThatWaitsGoesWithItsPayersSession) {
    struct Case {
        const char* what;
        const char* next;  // who logs in while the question is out; nobody when empty
    };
    const Case kCases[] = {
        {"another user logs in", kOther},
        {"its payer logs in again", kPayer},
        {"nobody logs in", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->clearScripts();
        fnd::UserDefaults::standard().removeObjectForKey("UnsettledOrders");
        fnd::UserDefaults::standard().synchronize();
        road::GateProbe::restart();
        gate = OrderGate::shared();
        logIn(kPayer);
        order();
        { auto charge = road::GateProbe::take(OrderGate::Way::Account); }
        backend->script("EnquiryOrder",
                        sim::ScriptedReply::hang(sim::BackendReply::failure("EnquiryOrder", "0096", "系统繁忙")));
        std::vector<std::string> heard;
        ASSERT_TRUE(gate->awaitOutcome([&heard] { heard.push_back("goes on"); },
                                       [&heard](road::Refusal why) { heard.push_back(road::textOf(why)); }));
        ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1; }));
        ModelUserInfo::ClearUserInfoDic();
        if (*c.next) {
            logIn(c.next);
            backend->script("EnquiryOrder", sim::ScriptedReply::drop());
            road::Charge::sessionStarted();
        }
        backend->releaseHungRequests();
        fnd::World::current()->runUntil([] { return false; }, std::chrono::seconds(60));
        EXPECT_TRUE(heard.empty());
        EXPECT_TRUE(alertsUpAndWaiting().empty());
        while (!alertTexts().empty()) ASSERT_TRUE(driver.pressAlertButton("知道了"));
        backend->clearRequests();
    }
}

// What is kept, and in which form: one entry per payment, the order's id, amount, codes and merchant name, the
// payer's number and the way, all texts, nothing of a card or a session; entries an earlier version wrote (with
// "out" "1" for a charge that was out, without a way) are read as unknown outcomes.
TEST_F(Gate, TheKeptFormIsTheOrdersAndThePayersAndEarlierEntriesStillRead) {
    const std::string id = order();
    ModelQmOrder::shareModelOrder()->cardPayFields.set("cardInfo", "FF0011223344");
    { auto charge = road::GateProbe::take(OrderGate::Way::Card); }
    const std::string path = fnd::UserDefaults::standard().filePath();
    const fnd::Value file = fnd::PropertyList::readFile(path);
    EXPECT_EQ(file["UnsettledOrders"],
              fnd::Value(fnd::Array{fnd::Value{{"mobileNo", kPayer},
                                               {"orderId", id},
                                               {"orderAmt", "5998"},
                                               {"merchantId", "0002000002"},
                                               {"productId", "0000000002"},
                                               {"merchantName", "商品支付"},
                                               {"way", "card"}}}));
    const auto raw = fnd::PropertyList::writeXml(file);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->find("FF0011223344"), std::string::npos);

    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(fnd::Array{
                           fnd::Value{{"mobileNo", kPayer}, {"orderId", "E1"}, {"orderAmt", "100"},
                                      {"merchantId", "0002000002"}, {"productId", "0000000002"}, {"merchantName", ""},
                                      {"out", "1"}},
                           fnd::Value{{"mobileNo", kPayer}, {"orderId", "E2"}, {"orderAmt", "200"},
                                      {"merchantId", "0002000002"}, {"productId", "0000000002"}, {"merchantName", ""}}}),
                       "UnsettledOrders");
    defaults.synchronize();
    fnd::UserDefaults::resetStandard();
    const auto unknown = road::GateProbe::unknownOutcomes();
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0], (OrderGate::Record{"E1", 100, "0002000002", "0000000002", "", kPayer, ""}));
    EXPECT_EQ(unknown[1].orderId, "E2");
}

// A kept value that cannot be read (not a list, an entry without its order or payer, a preferences file that
// cannot be read at all) is never dropped in silence: the person is told before a new order goes, and the value
// is set aside under its own key, never overwritten.
TEST_F(Gate, AKeptValueThatCannotBeReadIsToldAndSetAsideNeverDropped) {
    struct Case {
        const char* what;
        fnd::Value value;
    };
    const Case kCases[] = {
        {"not a list", fnd::Value("Q7")},
        {"an entry without its order", fnd::Value(fnd::Array{fnd::Value{{"mobileNo", kPayer}, {"orderAmt", "100"}}})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto& defaults = fnd::UserDefaults::standard();
        defaults.removeObjectForKey(OrderGate::kUnreadableKey);
        defaults.setObject(c.value, "UnsettledOrders");
        defaults.synchronize();
        fnd::UserDefaults::resetStandard();
        EXPECT_EQ(gate->refusal(), road::Refusal::RecordUnreadable);
        order();
        std::vector<std::string> heard;
        EXPECT_TRUE(gate->awaitOutcome([&] { heard.push_back("goes on"); }, [&](road::Refusal why) { heard.push_back(road::textOf(why)); }));
        EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + OrderGate::kRecordUnreadable});
        EXPECT_TRUE(heard.empty()) << "the new order waits";
        const fnd::Value aside = fnd::UserDefaults::standard().objectForKey(OrderGate::kUnreadableKey);
        EXPECT_EQ(aside, fnd::Value(fnd::Array{c.value.array() ? (*c.value.array())[0] : c.value}));
        ASSERT_TRUE(driver.pressAlertButton("知道了"));
        EXPECT_EQ(heard, std::vector<std::string>{"goes on"});
        // A later payment is kept beside it, and it stays aside.
        auto charge = road::GateProbe::take(OrderGate::Way::Card);
        ASSERT_TRUE(charge);
        charge->notSent();
        fnd::UserDefaults::resetStandard();
        EXPECT_EQ(fnd::UserDefaults::standard().objectForKey(OrderGate::kUnreadableKey), aside);
    }

    // A preferences file that cannot be read is moved aside as it is, and the person told.
    auto& defaults = fnd::UserDefaults::standard();
    defaults.removeObjectForKey(OrderGate::kUnreadableKey);
    defaults.synchronize();
    const std::string path = defaults.filePath();
    { std::ofstream(path, std::ios::trunc) << "<plist><dict><key>UnsettledOrders</key><array><dict>"; }
    fnd::UserDefaults::resetStandard();
    EXPECT_TRUE(fnd::UserDefaults::standard().hasUnreadableFile());
    std::ifstream aside(fnd::UserDefaults::standard().unreadableFile());
    const std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "<plist><dict><key>UnsettledOrders</key><array><dict>");
    logIn(kPayer);  // the session went with the file: no charge goes without its payer
    order();
    EXPECT_FALSE(road::GateProbe::take(OrderGate::Way::Card));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + OrderGate::kRecordUnreadable});
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_TRUE(road::GateProbe::take(OrderGate::Way::Card));
}

// Questions and their listeners are the payer's and the order's: another user with the same order id kept is
// asked about it in their own session and hears their own answer; the payer's question does not stand for it.
TEST_F(Gate, QuestionsAreKeptByPayerAndOrder) {
    const std::string id = order();
    road::GateProbe::keepUnknown(OrderGate::Record{id, 5998, "0002000002", "0000000002", "", kPayer, "card"});
    road::GateProbe::keepUnknown(OrderGate::Record{id, 5998, "0002000002", "0000000002", "", kOther, "card"});
    backend->script("EnquiryOrder", sim::ScriptedReply::hang());
    std::vector<std::string> heard;
    const auto listener = [&heard](std::string who) {
        return [&heard, who](OrderState state, const fnd::Dictionary&) {
            heard.push_back(who + (state == OrderState::NoSuchOrder ? " no such order" : " other"));
        };
    };
    ASSERT_TRUE(road::GateProbe::ask(id, listener("payer")));
    // The payer's question is held by the back end before its script is cleared and the other user asks.
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1; }));
    ModelUserInfo::ClearUserInfoDic();
    logIn(kOther);
    backend->clearScripts();
    ASSERT_TRUE(road::GateProbe::ask(id, listener("other")));
    ASSERT_TRUE(waitFor([&] { return std::count(heard.begin(), heard.end(), "other no such order") == 1; }))
        << "the other user's own question goes, and its answer is theirs";
    EXPECT_EQ(last("EnquiryOrder")->field("mobileNo"), kOther);
    EXPECT_EQ(keptIds(), std::vector<std::string>{id}) << "the payer's record stays";
    EXPECT_TRUE(road::GateProbe::unknownOutcomes().empty());
    backend->releaseHungRequests();
}

// One question about an order at a time, and each settles its own record: a second asker while the answer is
// coming hears that answer, not "unknown"; settling one order leaves the payer's other kept orders.
TEST_F(Gate, ASecondAskerHearsTheAnswerComingAndEachOrderSettlesAlone) {
    const std::string first = order();
    const std::string second = order();
    road::GateProbe::keepUnknown(OrderGate::Record{first, 5998, "0002000002", "0000000002", "", kPayer, "card"});
    road::GateProbe::keepUnknown(OrderGate::Record{second, 5998, "0002000002", "0000000002", "", kPayer, "qr"});
    markPaid(first);
    sim::BackendReply answer = sim::BackendReply::success("EnquiryOrder");
    answer.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}}}, {"resultBean", {{"orderId", first}, {"orderStatus", "1"}}}});
    backend->script("EnquiryOrder", sim::ScriptedReply::hang(answer));
    std::vector<std::string> heard;
    const auto listener = [&heard](std::string who) {
        return [&heard, who](OrderState state, const fnd::Dictionary&) {
            heard.push_back(who + (state == OrderState::Paid ? " paid" : state == OrderState::Unknown ? " unknown" : " unpaid"));
        };
    };
    ASSERT_TRUE(road::GateProbe::ask(first, listener("first asker")));
    fnd::World::current()->runUntilIdle();
    ASSERT_TRUE(road::GateProbe::ask(first, listener("second asker")));
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(heard.empty()) << "the answer is coming";
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"second asker paid"});
    EXPECT_EQ(sent("EnquiryOrder"), 1u);
    EXPECT_EQ(keptIds(), std::vector<std::string>{second}) << "the other kept order stays";
    EXPECT_TRUE(road::Charge::unknown(second));
}

// Values that cannot be read, found one after another, are all set aside: a later one never overwrites an
// earlier one.
TEST_F(Gate, UnreadableValuesFoundInTurnAreAllSetAside) {
    auto& defaults = fnd::UserDefaults::standard();
    for (const char* value : {"Q7", "Q8"}) {
        defaults.setObject(fnd::Value(value), "UnsettledOrders");
        defaults.synchronize();
        EXPECT_EQ(gate->admit(), road::Refusal::RecordUnreadable) << value;
    }
    EXPECT_EQ(fnd::UserDefaults::standard().objectForKey(OrderGate::kUnreadableKey),
              fnd::Value(fnd::Array{fnd::Value("Q7"), fnd::Value("Q8")}));
}

// A kept payer's number is the number it is, however it was written; and an order that can still be read out of a
// value set aside (an entry on its own, one written as JSON text, one in a nested list) is asked about before the
// payer's next order goes, the value itself staying aside.
TEST_F(Gate, KeptNumbersReadAsNumbersAndOrdersInASetAsideValueAreAskedFirst) {
    struct Case {
        const char* what;
        std::function<fnd::Value(const std::string& id)> value;
        bool setAside;
    };
    const auto entry = [](const std::string& id, fnd::Value mobileNo) {
        return fnd::Value{{"mobileNo", std::move(mobileNo)}, {"orderId", id},          {"orderAmt", "100"},
                          {"merchantId", "0002000002"},        {"productId", "0000000002"}, {"merchantName", ""}};
    };
    const Case kCases[] = {
        {"spaces about the number", [&](const std::string& id) { return fnd::Value(fnd::Array{entry(id, fnd::Value(" 13800138000 "))}); }, false},
        {"spaces within the number", [&](const std::string& id) { return fnd::Value(fnd::Array{entry(id, fnd::Value("138 0013 8000"))}); }, false},
        {"an entry on its own", [&](const std::string& id) { return entry(id, fnd::Value(kPayer)); }, true},
        {"an entry in a list in the list", [&](const std::string& id) {
             return fnd::Value(fnd::Array{fnd::Value(fnd::Array{entry(id, fnd::Value(kPayer))})});
         }, true},
        {"an entry as JSON text", [&](const std::string& id) {
             return fnd::Value("{\"mobileNo\":\" 13800138000\",\"orderId\":\"" + id + "\"}");
         }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->clearRequests();
        const std::string id = order();
        auto& defaults = fnd::UserDefaults::standard();
        defaults.removeObjectForKey(OrderGate::kUnreadableKey);
        defaults.setObject(c.value(id), "UnsettledOrders");
        defaults.synchronize();
        fnd::UserDefaults::resetStandard();
        std::vector<std::string> heard;
        ASSERT_TRUE(gate->awaitOutcome([&] { heard.push_back("goes on"); },
                                       [&](road::Refusal why) { heard.push_back(road::textOf(why)); }));
        if (c.setAside) {
            EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + OrderGate::kRecordUnreadable});
            ASSERT_TRUE(driver.pressAlertButton("知道了"));
            EXPECT_FALSE(fnd::UserDefaults::standard().objectForKey(OrderGate::kUnreadableKey).isNil());
        }
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
        EXPECT_TRUE(heard.empty()) << "the new order waits for the order read out of it";
        // Told with its number, and its amount where the entry gives one (the JSON text gives none).
        EXPECT_EQ(alertTexts(), std::vector<std::string>{gateEarlierEnd(id, false, c.value(id).isText() ? "" : "1.00")});
        EXPECT_EQ(sent("EnquiryOrder"), 1u);
        EXPECT_EQ(last("EnquiryOrder")->field("orderId"), id);
        EXPECT_EQ(last("EnquiryOrder")->field("mobileNo"), kPayer);
        ASSERT_TRUE(driver.pressAlertButton("知道了"));
        EXPECT_EQ(heard, std::vector<std::string>{"goes on"});
        EXPECT_TRUE(kept().isNil());
    }
}

// The gate's reasons are named, and each reads as its own text.
TEST_F(Gate, EachRefusalReadsAsItsText) {
    EXPECT_EQ(road::textOf(road::Refusal::None), nullptr);
    EXPECT_STREQ(road::textOf(road::Refusal::RecordUnreadable), "上一笔订单的支付记录无法读取，请联系客服核实后再支付");
    EXPECT_STREQ(road::textOf(road::Refusal::OutcomeUnknown), "上一笔订单支付结果未知，请先查询");
    EXPECT_STREQ(road::textOf(road::Refusal::OrderBusy), "当前有订单正在支付");
}

// An order screen holds its order while it is up: nothing new is made over it until the screen lets go, it is
// cleared (paid), or another order was made since; a registration out holds it too.
TEST_F(Gate, AnOrderHeldByItsScreenOrBeingRegisteredRefusesANewOne) {
    const auto shared = ModelQmOrder::shareModelOrder();
    order();
    auto hold = gate->hold();
    EXPECT_EQ(gate->admit(), road::Refusal::OrderBusy);
    hold.reset();  // the screen left
    EXPECT_EQ(gate->admit(), road::Refusal::None);

    order();
    hold = gate->hold();
    ModelQmOrder::clearOrder();
    EXPECT_EQ(gate->refusal(), road::Refusal::None) << "a held order that is cleared holds nothing";
    order();
    EXPECT_EQ(gate->refusal(), road::Refusal::None) << "the hold was on the order before";
    {
        const auto registration = gate->registering();
        EXPECT_EQ(gate->refusal(), road::Refusal::OrderBusy);
    }
    EXPECT_EQ(gate->refusal(), road::Refusal::None);
    EXPECT_EQ(sent("EnquiryOrder"), 0u);
}


// While the person is asked whether to drop the held order, what its screen holds waits: once every question has
// gone with the order still held, the screen hears it kept, once; an order dropped, cleared or let go hears nothing.
TEST_F(Gate, WhatWaitsForTheDropQuestionGoesOnOnlyWhenTheOrderIsKept) {
    int kept = 0;
    std::shared_ptr<void> hold;
    const auto holdOrder = [&] {
        order();
        hold = gate->hold({.open = [] { return true; },
                           .close = [&] {
                               hold.reset();
                               return true;
                           },
                           .kept = [&] { ++kept; }});
    };
    holdOrder();
    EXPECT_FALSE(gate->dropAsked());
    auto first = gate->askDrop();
    auto second = gate->askDrop();
    EXPECT_TRUE(gate->dropAsked());
    first.reset();
    EXPECT_EQ(kept, 0) << "another question is still up";
    second.reset();
    EXPECT_FALSE(gate->dropAsked());
    EXPECT_EQ(kept, 1);

    auto asked = gate->askDrop();
    EXPECT_TRUE(gate->dropHeld());
    asked.reset();
    EXPECT_EQ(kept, 1) << "the dropped order's screen hears nothing";

    holdOrder();
    asked = gate->askDrop();
    ModelQmOrder::clearOrder();
    asked.reset();
    EXPECT_EQ(kept, 1) << "a cleared order is held no more";
}

// A preferences file that cannot be read at all (cut short) is set aside whole; the orders and ends still whole in it
// are kept again: the person is told of the file, then each of the payer's orders in it is asked about before the
// new order goes, and an end in it is told to its payer.
TEST_F(Gate, OrdersInAPreferencesFileSetAsideWholeAreAskedAbout) {
    const std::string id = order();
    const std::string paidId = order();
    markPaid(paidId);
    const std::string whole =
        keptInTheFile(id, paidId, fnd::Value{{"mobileNo", kOther}, {"orderId", "OTHER1"}, {"orderAmt", "100"}});
    // Cut within the other user's order, after the payer's; the end is written before the orders.
    const size_t cut = whole.find("OTHER1");
    ASSERT_NE(cut, std::string::npos);
    ASSERT_LT(whole.find("UnsettledOrdersToTell"), cut);
    { std::ofstream(fnd::UserDefaults::standard().filePath(), std::ios::binary | std::ios::trunc) << whole.substr(0, cut + 3); }
    road::GateProbe::restart();
    gate = OrderGate::shared();
    ASSERT_TRUE(fnd::UserDefaults::standard().hasUnreadableFile());
    logIn(kPayer);

    std::vector<std::string> heard;
    ASSERT_TRUE(gate->awaitOutcome([&] { heard.push_back("goes on"); },
                                   [&](road::Refusal why) { heard.push_back(road::textOf(why)); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + OrderGate::kRecordUnreadable});
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(sent("EnquiryOrder"), 1u);
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), id);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{gateEarlierEnd(id, false)});
    EXPECT_TRUE(heard.empty()) << "the new order waits for the order read out of the file";
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(heard, std::vector<std::string>{"goes on"});
    EXPECT_EQ(keptIds(), std::vector<std::string>{}) << "the other user's order was cut: nothing of it is kept";

    // The end kept in the file is its payer's, told at the payer's login.
    road::Charge::sessionStarted();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{gateEarlierEnd(paidId, true)});
}

// A start that sets the preferences file aside, writes its own preferences and ends at the login screen leaves what
// the file holds to the next start: at the login there the person is told of the file, the payer's order in it is
// asked about before a new order goes, and the end in it is told; a later start tells nothing of it again.
TEST_F(Gate, OrdersInAPreferencesFileSetAsideAtAnEarlierStartAreAskedAboutAtTheNextLogin) {
    const std::string id = order();
    const std::string paidId = order();
    markPaid(paidId);
    const std::string whole = keptInTheFile(id, paidId);
    const size_t cut = whole.rfind("</dict>");
    ASSERT_NE(cut, std::string::npos);
    { std::ofstream(fnd::UserDefaults::standard().filePath(), std::ios::binary | std::ios::trunc) << whole.substr(0, cut); }

    // The first start sets the file aside and writes its preferences; nobody logs in.
    road::GateProbe::restart();
    ASSERT_TRUE(fnd::UserDefaults::standard().hasUnreadableFile());
    fnd::UserDefaults::standard().setObject(fnd::Value("1"), "Started");
    ASSERT_TRUE(fnd::UserDefaults::standard().synchronize());

    // What the person reads in turn until nothing more comes, each alert read as it comes up.
    const auto readInTurn = [this] {
        std::vector<std::string> read;
        while (waitFor([] { return !alertTexts().empty(); })) {
            read.push_back(alertTexts().front());
            if (!driver.pressAlertButton("知道了")) break;
        }
        return read;
    };

    // The second start reads a whole file; the one set aside is still to be read out.
    road::GateProbe::restart();
    gate = OrderGate::shared();
    ASSERT_FALSE(fnd::UserDefaults::standard().hasUnreadableFile());
    logIn(kPayer);
    road::Charge::sessionStarted();
    order();
    std::vector<std::string> heard;
    ASSERT_TRUE(gate->awaitOutcome([&] { heard.push_back("goes on"); },
                                   [&](road::Refusal why) { heard.push_back(road::textOf(why)); }));
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1; }));
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), id);
    EXPECT_TRUE(heard.empty()) << "the new order waits for the order read out of the file";
    EXPECT_EQ(readInTurn(), (std::vector<std::string>{std::string("提示/") + OrderGate::kRecordUnreadable,
                                                       gateEarlierEnd(paidId, true), gateEarlierEnd(id, false)}));
    EXPECT_EQ(heard, std::vector<std::string>{"goes on"});
    EXPECT_EQ(keptIds(), std::vector<std::string>{});

    // The third start tells nothing more.
    road::GateProbe::restart();
    gate = OrderGate::shared();
    logIn(kPayer);
    road::Charge::sessionStarted();
    EXPECT_EQ(readInTurn(), std::vector<std::string>{});
    order();
    EXPECT_EQ(gate->admit(), road::Refusal::None);
    EXPECT_EQ(sent("EnquiryOrder"), 1u);
}

// The read-out mark of a preferences file set aside is on the disk the moment the person has read the word of it: a
// run killed straight after (no further turn of its loop, no quit) tells nothing of the file again at the next start.
TEST_F(Gate, TheReadOutMarkOfASetAsideFileIsOnDiskOnceThePersonHasReadTheWord) {
    // Nothing of the road's in it, so that nothing else is written after the word is read (no question asked).
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value("1"), "Started");
    ASSERT_TRUE(defaults.synchronize());
    std::string whole;
    {
        std::ifstream in(defaults.filePath(), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t cut = whole.rfind("</dict>");
    ASSERT_NE(cut, std::string::npos);
    { std::ofstream(fnd::UserDefaults::standard().filePath(), std::ios::binary | std::ios::trunc) << whole.substr(0, cut); }
    road::GateProbe::restart();
    gate = OrderGate::shared();
    ASSERT_TRUE(fnd::UserDefaults::standard().hasUnreadableFile());
    const std::string aside = std::filesystem::path(fnd::UserDefaults::standard().unreadableFile()).filename().string();
    logIn(kPayer);
    order();
    std::vector<std::string> heard;
    ASSERT_TRUE(gate->awaitOutcome([&] { heard.push_back("goes on"); }, [](road::Refusal) {}));
    ASSERT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + OrderGate::kRecordUnreadable});
    // Its button pressed, and killed before the loop turns again.
    const auto alerts = ui::Application::shared()->visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"知道了"});
    alerts[0]->pressButton(0);
    EXPECT_EQ(heard, std::vector<std::string>{"goes on"});
    road::GateProbe::crash();
    EXPECT_EQ(fnd::UserDefaults::standard().objectForKey(fnd::UserDefaults::kSetAsideReadKey),
              fnd::Value(fnd::Array{fnd::Value(aside)}));
    for (const auto& alert : ui::Application::shared()->visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    road::GateProbe::restart();
    gate = OrderGate::shared();
    logIn(kPayer);
    EXPECT_NE(gate->refusal(), road::Refusal::RecordUnreadable);
    road::Charge::sessionStarted();
    fnd::World::current()->runUntilIdle();
    for (const std::string& text : alertTexts()) EXPECT_NE(text, std::string("提示/") + OrderGate::kRecordUnreadable);
}

// A kept value set aside in a run that ends before the person has read of it (the process killed under the word)
// is told at the next start, before its next order goes, and once read, never again.
TEST_F(Gate, AKeptValueSetAsideInARunKilledBeforeItIsReadIsToldAtTheNextStart) {
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value("Q7"), "UnsettledOrders");
    defaults.synchronize();
    const std::string unreadable = std::string("提示/") + OrderGate::kRecordUnreadable;
    const auto start = [this] {
        road::GateProbe::restart();
        gate = OrderGate::shared();
        logIn(kPayer);
        order();
    };
    start();
    ASSERT_TRUE(gate->awaitOutcome([] {}, [](road::Refusal) {}));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{unreadable});
    EXPECT_EQ(fnd::UserDefaults::standard().objectForKey(OrderGate::kUnreadableKey), fnd::Value(fnd::Array{fnd::Value("Q7")}));

    road::GateProbe::crash();
    for (const auto& alert : ui::Application::shared()->visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    start();
    EXPECT_EQ(gate->refusal(), road::Refusal::RecordUnreadable);
    std::vector<std::string> heard;
    ASSERT_TRUE(gate->awaitOutcome([&] { heard.push_back("goes on"); }, [&](road::Refusal why) { heard.push_back(road::textOf(why)); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{unreadable});
    EXPECT_TRUE(heard.empty()) << "the new order waits";
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(heard, std::vector<std::string>{"goes on"});

    start();
    EXPECT_EQ(gate->refusal(), road::Refusal::None);
    EXPECT_TRUE(alertTexts().empty());
}
}  // namespace
