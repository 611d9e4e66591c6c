// The request half through the real request client against the back-end simulator: the business switch,
// one request of a kind out at a time, the reply read by its check into the typed callbacks, no reply, and a
// request's own time-out.
#include "app/road/Request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/road/tests/RoadWorld.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/PyConn.h"
#include "sim/backend/BackendReply.h"

namespace {

// The tests here send requests through a RequestProbe, a screen that records what its callbacks
// were handed, and then compare those records with what the simulator received. The RequestHalf
// fixture puts the probe into RoadWorld's window. A test scripts the simulator's replies by
// request name, sends, and runs the world with waitFor until the gate or the records show the end.
// Since sent() and last() read the simulator's own list, a refused send is proved by a count that
// does not move. The OrderPaid test needs neither window nor simulator: it parses replies built in
// memory.
constexpr const char* kAsk = "RoadAsk";
constexpr const char* kOther = "RoadOther";

// A screen that keeps what its callbacks were handed.
struct RequestProbe : RoadScreen {
    std::vector<std::string> payloads;                   // the payload callback: the "name" of each payload
    std::vector<road::ReplyCheck::Layer> layers;          // the reply callback: each outcome's layer
    std::vector<std::optional<std::string>> messages;    // ... and its message
    // Counts runs of the callback without arguments that send() passes; sendForOutcome() leaves it
    // alone.
    int failures = 0;
    // True means the request went out; false means it was stopped before that, by a switch, the
    // gate or a field that cannot be written. Both callbacks capture this, so the probe has to
    // live until the request has ended.
    bool send(road::Request request) {
        return road::send(*this, std::move(request),
                          [this](const fnd::Value& payload) { payloads.push_back(road::textAt(payload, {"name"})); },
                          [this] { ++failures; });
    }
    // The single callback is handed the whole reply, so refused and unreadable replies are
    // recorded here too, while the payload callback of send() runs only for a reply that passes
    // its check.
    bool sendForOutcome(road::Request request) {
        return road::send(*this, std::move(request), [this](const road::Reply& reply) {
            layers.push_back(reply.outcome.layer);
            messages.push_back(reply.outcome.message);
        });
    }
};

// Gives the text of the progress HUD showing in the key window, or an empty string when none
// shows. Only direct subviews are looked at, and with several showing the last one wins.
std::string requestProbeMessage() {
    std::string text;
    for (const auto& v : ui::Application::shared()->keyWindow()->subviews())
        if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v); hud && hud->isShowing()) text = hud->labelText;
    return text;
}

class RequestHalf : public RoadWorld {
protected:
    void SetUp() override {
        RoadWorld::SetUp();
        // The probe must be owned by a shared pointer, because RoadScreen::requestSender() calls
        // shared_from_this().
        probe = fnd::make<RequestProbe>();
        show(probe);
    }
    // One call can serve several sends: the switch test scripts a single answer and reads it
    // twice. Where a test scripts several replies for one name, they are used in the order they
    // were added.
    void answer(const char* name, const std::string& payloadName) {
        backend->script(name, sim::ScriptedReply::of(sim::BackendReply::success(name).field("name", payloadName)));
    }
    std::shared_ptr<RequestProbe> probe;
};

TEST_F(RequestHalf, ASwitchedOffRequestShowsTheReasonAndSendsNothing) {
    // Two switches are off, both with status "1": one for the name alone and one for the name with
    // a pair of business codes. Different reasons let the alert tell which of them stopped a
    // request.
    ModelTradeControl::setModelTradeControlData(
        {{ModelTradeControl::TradeControlKey(kAsk), fnd::Value{{"status", "1"}, {"reason", "系统维护中"}}},
         {ModelTradeControl::TradeControlKey(kAsk, "0000000001", "0002000002"),
          fnd::Value{{"status", "1"}, {"reason", "业务暂停"}}}});
    answer(kAsk, "答");
    bool filled = false;
    const auto fill = [&]() -> std::optional<fnd::Dictionary> {
        filled = true;
        return fnd::Dictionary{};
    };
    struct Case {
        const char* what;
        road::Request request;
        // Checked twice: against what send() returns and against the growth of the simulator's
        // count.
        bool sent;
        const char* reason;  // the switch's alert, when one shows
    };
    // The third case has no entry under its own key and goes out although the name's own switch is
    // off, so a business key takes the place of the name's switch and is not added to it. The
    // fourth goes out because unswitched() skips the look-up.
    const Case kCases[] = {
        {"the name's switch for no business", road::Request(kAsk).fill(fill), false, "系统维护中"},
        {"a business's switch", road::Request(kAsk).switchKey(ModelTradeControl::TradeControlKey(kAsk, "0000000001",
                                                                                                  "0002000002")),
         false, "业务暂停"},
        {"a business whose switch is on",
         road::Request(kAsk).switchKey(ModelTradeControl::TradeControlKey(kAsk, "1", "2")), true, nullptr},
        {"a request no switch stops", road::Request(kAsk).unswitched(), true, nullptr},
    };
    for (const auto& c : kCases) {
        // The simulator's count runs on through the whole test (0, 0, 1, 2 after the four cases),
        // so each case compares with its own starting point.
        const size_t before = sent(kAsk);
        EXPECT_EQ(probe->send(c.request), c.sent) << c.what;
        // For a sent request this waits for the reply. For a stopped one it must hold at once,
        // since a refusal may not leave the kind marked as out.
        ASSERT_TRUE(waitFor([&] { return !probe->requestGate().anyOut(); })) << c.what;
        EXPECT_EQ(sent(kAsk), before + (c.sent ? 1 : 0)) << c.what;
        const auto alerts = ui::Application::shared()->visibleAlerts();
        ASSERT_EQ(alerts.size(), c.reason ? 1u : 0u) << c.what;
        if (c.reason) {
            EXPECT_EQ(alerts[0]->title(), "友情提示") << c.what;
            EXPECT_EQ(alerts[0]->message(), c.reason) << c.what;
            // An alert left open would be counted again in the next case.
            alerts[0]->pressButton(0);
        }
    }
    EXPECT_FALSE(filled) << "the form is not asked when the switch is off";
    EXPECT_EQ(probe->payloads, (std::vector<std::string>{"答", "答"}));
}

// A request the client refuses to write goes nowhere, and the person reads which field refused it: from a screen
// of the road (which shows it) and from a sender that is no screen alike. The kind is free for the next send.
TEST_F(RequestHalf, ARequestTheClientRefusesToWriteSaysWhichFieldAndSendsNothing) {
    answer(kAsk, "答");
    struct Case {
        const char* what;
        fnd::Dictionary fields;
        const char* word;
    };
    // The length 3 keeps the NUL inside the string; built from the bare literal it would end at
    // "a" and be a valid field. The first case also carries a good mobileNo, so the alert has to
    // pick out orderDesc. An array has no text form and gets a wording of its own.
    const Case kCases[] = {
        {"a NUL", {{"mobileNo", "1"}, {"orderDesc", std::string("a\0b", 3)}}, "信息含有无效字符（orderDesc）"},
        {"U+FFFF", {{"title", "\xEF\xBF\xBF"}}, "信息含有无效字符（title）"},
        {"no text", {{"list", fnd::Array{fnd::Value("x")}}}, "信息无法发送（list）"},
    };
    // A sender that is no screen passes its gate separately, while the probe supplies both through
    // road::Screen.
    RequestGate ownGate;
    const auto noScreen = fnd::make<fnd::Object>();
    for (const auto& c : kCases) {
        for (const bool fromScreen : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fromScreen ? " from a screen" : " from no screen"));
            // Without the switch, the refused field is the only thing that can stop the request or
            // raise an alert.
            const auto request = road::Request(kAsk, c.fields).unswitched();
            const bool sentNow = fromScreen ? probe->send(request)
                                            : road::send(noScreen, ownGate, request, [](const road::Reply&) {});
            EXPECT_FALSE(sentNow);
            const auto alerts = ui::Application::shared()->visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0]->title(), "提示");
            EXPECT_EQ(alerts[0]->message(), c.word);
            alerts[0]->pressButton(0);
        }
    }
    EXPECT_EQ(sent(kAsk), 0u);
    // This succeeds only if the probe's three refusals left its gate free.
    EXPECT_TRUE(probe->send(road::Request(kAsk).unswitched()));
    ASSERT_TRUE(waitFor([&] { return !probe->payloads.empty(); }));
    EXPECT_EQ(probe->payloads, std::vector<std::string>{"答"});
}

TEST_F(RequestHalf, ASecondSendOfAKindWaitsForTheFirstsReplyOrFailure) {
    backend->script(kAsk, sim::ScriptedReply::hang(sim::BackendReply::success(kAsk).field("name", "一")));
    backend->script(kAsk, sim::ScriptedReply::drop());
    answer(kOther, "别");
    // The running number travels in the field "what", so last() tells which send arrived: 1 is the
    // held one, 2 the dropped one, 3 the one answered at the end. A refused send uses up no
    // number.
    int fills = 0;
    const auto ask = [&] {
        return road::Request(kAsk).fill([&]() -> std::optional<fnd::Dictionary> {
            ++fills;
            return fnd::Dictionary{{"what", std::to_string(fills)}};
        });
    };
    ASSERT_TRUE(probe->send(ask()));
    EXPECT_FALSE(probe->send(ask())) << "a second tap while the first is out";
    EXPECT_EQ(fills, 1) << "nor is its form asked";
    EXPECT_TRUE(probe->send(road::Request(kOther))) << "another request goes on its own";
    ASSERT_TRUE(waitFor([&] { return probe->payloads.size() == 1; }));
    EXPECT_EQ(probe->payloads[0], "别");
    EXPECT_TRUE(probe->requestGate().out(kAsk));

    // The release has to come after the request has arrived, or there would be nothing held to let
    // go.
    ASSERT_TRUE(waitFor([&] { return sent(kAsk) == 1; }));  // held by the simulator
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return probe->payloads.size() == 2; }));
    EXPECT_EQ(probe->payloads[1], "一");
    EXPECT_EQ(last(kAsk)->field("what"), "1");

    // Free again after the reply; this time there is no reply at all, which frees the kind as well.
    ASSERT_TRUE(probe->send(ask()));
    ASSERT_TRUE(waitFor([&] { return probe->failures == 1; }));
    EXPECT_EQ(probe->payloads.size(), 2u);
    // Clears the dropped reply's script, so that the next send can only meet the new answer.
    backend->clearScripts();
    answer(kAsk, "三");
    ASSERT_TRUE(probe->send(ask()));
    ASSERT_TRUE(waitFor([&] { return probe->payloads.size() == 3; }));
    EXPECT_EQ(probe->payloads[2], "三");
    EXPECT_EQ(last(kAsk)->field("what"), "3");

    // A kind the screen closed never goes again.
    probe->requestGate().close(kAsk);
    EXPECT_FALSE(probe->send(ask()));
    // A closed kind is refused before its form is asked, so the number stays at 3.
    EXPECT_EQ(fills, 3);
}

TEST_F(RequestHalf, AReplacingSendDropsTheEarlierReply) {
    backend->script(kAsk, sim::ScriptedReply::hang(sim::BackendReply::success(kAsk).field("name", "旧")));
    answer(kAsk, "新");
    ASSERT_TRUE(probe->send(road::Request(kAsk, {{"segment", "1"}}).replacing()));
    // The first request must have taken the hanging reply before the second leaves, otherwise the
    // second could be the one held.
    ASSERT_TRUE(waitFor([&] { return sent(kAsk) == 1; }));  // the first is held by the simulator
    // An ordinary send would return false here, as the first is still out.
    ASSERT_TRUE(probe->send(road::Request(kAsk, {{"segment", "2"}}).replacing()));
    ASSERT_TRUE(waitFor([&] { return probe->payloads.size() == 1; }));
    backend->releaseHungRequests();
    // Gives the released reply time to arrive, so that its absence below means it was dropped and
    // not merely late.
    fnd::World::current()->runUntilIdle();
    advance(1);
    EXPECT_EQ(probe->payloads, std::vector<std::string>{"新"}) << "the first segment's late reply is not shown";
    EXPECT_EQ(last(kAsk)->field("segment"), "2");
}

TEST_F(RequestHalf, ARequestsOwnTimeOutEndsItWithoutAReply) {
    NEEDS_VIRTUAL_TIME();
    backend->script(kAsk, sim::ScriptedReply::hang());
    ASSERT_TRUE(probe->send(road::Request(kAsk).timeout(fnd::fromSeconds(5))));
    ASSERT_TRUE(waitFor([&] { return sent(kAsk) == 1; }));
    advance(4);
    EXPECT_EQ(probe->failures, 0);
    EXPECT_TRUE(probe->requestGate().out(kAsk));
    // The clock now stands at about 5.5 seconds, past the request's limit of 5; at 4 it was still
    // out.
    advance(1.5);
    EXPECT_EQ(probe->failures, 1) << "the client's own minute is not waited for";
    EXPECT_FALSE(probe->requestGate().out(kAsk));
    backend->releaseHungRequests();
}

TEST_F(RequestHalf, TheReplyIsReadByItsCheckIntoTheTypedCallbacks) {
    using Layer = road::ReplyCheck::Layer;
    struct Case {
        const char* what;
        sim::ScriptedReply reply;
        road::ReplyCheck check;
        Layer layer;
        std::string shown;  // the short message the payload road shows
    };
    // The nested status case succeeds as a reply and fails only on RESULT "0001" inside
    // resultBean, so its text comes from RESULT_MSG. The unreadable case arrives with HTTP status
    // 200, which shows that the status alone does not make a reply pass.
    const Case kCases[] = {
        {"passes", sim::ScriptedReply::of(sim::BackendReply::success(kAsk).field("name", "好")), road::ReplyCheck(kAsk),
         Layer::Passed, ""},
        {"refused", sim::ScriptedReply::of(sim::BackendReply::failure(kAsk, "0005", "暂停服务")), road::ReplyCheck(kAsk),
         Layer::RespCode, "暂停服务"},
        {"a nested status", sim::ScriptedReply::of(sim::BackendReply::success(kAsk).jsonData(
                                fnd::Value{{"resultBean", {{"RESULT", "0001"}, {"RESULT_MSG", "暂无产品"}}}})),
         road::ReplyCheck::resultBean(kAsk), Layer::Status, "暂无产品"},
        {"another request's reply", sim::ScriptedReply::of(sim::BackendReply::failure(kOther, "0000", "别的请求")),
         road::ReplyCheck(kAsk), Layer::OtherRequest, "别的请求"},
        {"unreadable", sim::ScriptedReply::raw(200, "<html/>"), road::ReplyCheck(kAsk), Layer::Unreadable,
         road::kNetworkErrorText},
    };
    // Each case is sent twice with the same script, first for the outcome and then for the
    // payload, since the two ways differ in what they show.
    for (const auto& c : kCases) {
        backend->clearScripts();
        backend->script(kAsk, c.reply);
        probe->payloads.clear();
        probe->layers.clear();
        ASSERT_TRUE(probe->sendForOutcome(road::Request(kAsk).check(c.check))) << c.what;
        ASSERT_TRUE(waitFor([&] { return probe->layers.size() == 1; })) << c.what;
        EXPECT_EQ(probe->layers[0], c.layer) << c.what;
        advance(3);  // the reply road shows nothing of its own: whatever showed has gone
        EXPECT_EQ(requestProbeMessage(), "") << c.what;

        ASSERT_TRUE(probe->send(road::Request(kAsk).check(c.check))) << c.what;
        // Waits on the gate and not on payloads, because only the passing case ever adds one.
        ASSERT_TRUE(waitFor([&] { return !probe->requestGate().anyOut(); })) << c.what;
        EXPECT_EQ(probe->payloads.size(), c.layer == Layer::Passed ? 1u : 0u) << c.what;
        EXPECT_EQ(requestProbeMessage(), c.shown) << c.what;
        advance(3);
    }
}

// The order's state read from an "EnquiryOrder" reply, as the server sends it: known only from a passed
// reply about this very order that tells paid or unpaid; anything else leaves the outcome unknown, so that
// nothing offers to pay an order that may have been charged.
TEST(OrderPaid, OnlyAReplyAboutThisOrderWithAKnownStateSettlesIt) {
    // Goes through the XML text and the client's own parser, so the values have the types a real
    // reply gives them. The text is held in a named string because the byte view only points into
    // it.
    const auto enquiryReply = [](const sim::BackendReply& reply) {
        const std::string xml = reply.toXml();
        return PyConn::parseReply(200, fnd::ByteView(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    };
    // With resultCode "0000" the check passes, which leaves the bean alone to decide the result.
    const auto answer = [&](fnd::Value bean) {
        return enquiryReply(sim::BackendReply::success("EnquiryOrder").jsonData(
            fnd::Value{{"result", {{"resultCode", "0000"}}}, {"resultBean", std::move(bean)}}));
    };
    struct Case {
        const char* what;
        std::optional<fnd::Dictionary> reply;
        std::optional<bool> paid;
    };
    // Unpaid needs the state "0" itself: an empty state or "2" gives no answer instead of false.
    // In the refused case the bean names A1 with state "0" and would read as unpaid if the failed
    // check were ignored.
    const Case kCases[] = {
        {"paid", answer({{"orderId", "A1"}, {"orderStatus", "1"}}), true},
        {"unpaid", answer({{"orderId", "A1"}, {"orderStatus", "0"}}), false},
        {"a number for the state", answer({{"orderId", "A1"}, {"orderStatus", 1}}), true},
        {"another order, paid", answer({{"orderId", "B2"}, {"orderStatus", "1"}}), std::nullopt},
        {"another order, unpaid", answer({{"orderId", "B2"}, {"orderStatus", "0"}}), std::nullopt},
        {"no order named", answer({{"orderStatus", "0"}}), std::nullopt},
        {"no state", answer({{"orderId", "A1"}}), std::nullopt},
        {"an empty state", answer({{"orderId", "A1"}, {"orderStatus", ""}}), std::nullopt},
        {"an unknown state", answer({{"orderId", "A1"}, {"orderStatus", "2"}}), std::nullopt},
        {"refused", enquiryReply(sim::BackendReply::success("EnquiryOrder").jsonData(
                        fnd::Value{{"result", {{"resultCode", "0013"}, {"message", "订单不存在"}}},
                                   {"resultBean", {{"orderId", "A1"}, {"orderStatus", "0"}}}})),
         std::nullopt},
        {"unreadable", std::nullopt, std::nullopt},
    };
    const road::ReplyCheck check = road::ReplyCheck::resultCode("EnquiryOrder");
    for (const auto& c : kCases) {
        const road::Reply reply{check.evaluate(c.reply), c.reply, check};
        // Optionals are compared, so an unknown outcome does not count as equal to false.
        EXPECT_EQ(road::orderPaid(reply, "A1"), c.paid) << c.what;
    }
}

}  // namespace
