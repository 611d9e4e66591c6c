#pragma once
// The request half of the request road every screen sends by: one call sends a request the way every screen
// sends it, and its reply comes back to a typed callback, read by the request's ReplyCheck.
//
//   road::send(*this, road::Request(kCards, {{"cardid", cardId}, {"obj_loading", kLoading}}).check(cardsCheck()),
//              [this](const fnd::Value& cards) { showCards(cards); });
//
// One send, in order: nothing while a request of the same kind from this screen is out (a replacing request
// takes its place instead) or once the screen closed the kind, its work done; the server's business switch
// (switched off: the switch's alert shows and nothing is sent); the fields, which a form may make at this
// point and refuse (it has said why; nothing is sent); then the request client posts them with the screen as
// sender, which shows the loading overlay and tells of a failed connection. A request the client refuses to
// write (a text it cannot carry, typed, scanned or given by a page) goes nowhere, and the person is told which
// field refused it ("信息含有无效字符（title）"), by the screen or, for a sender of no screen, in an alert "提示".
// The reply goes to the callback, read by the check:
// - a payload callback runs only when every layer passed; a failing layer's message has gone to its sink;
// - a reply callback gets every reply with its outcome and shows what it chooses (`Reply::payload()` shows
//   as the payload callback's road does).
// No reply at all goes to the failure callback. The screen is kept until its request has ended, so the
// callbacks may hold it by `this`. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/road/ReplyCheck.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "protocol/PyConn.h"
#include "protocol/RequestGate.h"

namespace road {

// A screen as the road sends for it and takes its order: the screen itself, kept while its requests are out
// (the request client's sender, over which the loading overlay shows), its gate of one request of a kind at a
// time, and the hand-off of the shared order to the order screen (pay). The screens' base implements it.
class Screen {
public:
    virtual std::shared_ptr<fnd::Object> requestSender() = 0;
    virtual RequestGate& requestGate() = 0;
    // Registers the shared order and, once the server has taken it, opens the order screen.
    virtual void goOrderView() = 0;
    // The request client refused to write a request of the screen: `message` names the field. By default it
    // shows in an alert "提示".
    virtual void requestRefused(const std::string& message);

protected:
    ~Screen() = default;
};

class Request {
public:
    // Makes the fields at send time: nothing when the form refused (and said why).
    using Fill = std::function<std::optional<fnd::Dictionary>()>;

    // The request named `application` with these fields (in the order they are sent); its reply read by the
    // plain check of its name, its business switch the one of its name for no business, its kind its name.
    explicit Request(std::string application, fnd::Dictionary fields = {});

    // The fields made at send time, after the switch, in place of fixed ones.
    Request& fill(Fill fill);
    // The check its reply is read by.
    Request& check(ReplyCheck check);
    // The switch of this key (a business's) in place of the name's for no business.
    Request& switchKey(std::string key);
    // A request that no business switch stops.
    Request& unswitched();
    // What counts as the same request from the screen (its name unless set).
    Request& kind(std::string kind);
    // A send while one of its kind is out replaces that one, whose reply then is not handed on (a query
    // asked again with other terms).
    Request& replacing();
    // Its own time-out in place of the request client's.
    Request& timeout(fnd::Duration timeout);
    // A charge's request: its reply comes whatever session is current then, and the request client shows
    // nothing of a failure (the charge's course tells it).
    Request& charge();

    const std::string& application() const { return application_; }
    const std::string& kindName() const { return kind_; }
    const ReplyCheck& replyCheck() const { return check_; }
    const std::optional<std::string>& switchKeyText() const { return switchKey_; }
    bool replaces() const { return replaces_; }
    const std::optional<fnd::Duration>& timeoutValue() const { return timeout_; }
    bool isCharge() const { return charge_; }
    // The fields to send, "application" among them; nothing when the form refused.
    std::optional<fnd::Dictionary> fields() const;

private:
    std::string application_;
    Fill fill_;
    ReplyCheck check_;
    std::optional<std::string> switchKey_;
    std::string kind_;
    bool replaces_ = false;
    std::optional<fnd::Duration> timeout_;
    bool charge_ = false;
};

// A reply as its request's check read it; nothing of it has been shown.
struct Reply {
    ReplyCheck::Outcome outcome;
    std::optional<fnd::Dictionary> dictionary;  // the reply as the client parsed it; nothing when unusable
    const ReplyCheck& check;

    bool passed() const { return outcome.passed(); }
    // Readable and of the request: the first two layers passed.
    bool answers() const {
        return outcome.layer != ReplyCheck::Layer::Unreadable && outcome.layer != ReplyCheck::Layer::OtherRequest;
    }
    // Sends a failed outcome's message to its sink.
    void show() const { check.show(outcome); }
    // The payload when every layer passed; otherwise the failing layer's message goes to its sink.
    std::optional<fnd::Value> payload() const;
};

// The order's state in an "EnquiryOrder" reply: true paid ("1"), false unpaid ("0"); nothing when the reply did
// not pass its check, names another order or tells no state, so the outcome is still not known.
std::optional<bool> orderPaid(const Reply& reply, const std::string& orderId);

// What the person reads when the request client refuses to write a request, naming the field that refused it:
// a text it cannot carry ("信息含有无效字符（title）"), or one it cannot send otherwise ("信息无法发送（cardNo）").
constexpr const char* kInvalidText = PyConn::kInvalidText;
constexpr const char* kUnsendable = PyConn::kUnsendable;
std::string refusalText(const PyConn::Refusal& refusal);

using OnPayload = std::function<void(const fnd::Value& payload)>;
using OnReply = std::function<void(const Reply& reply)>;
using OnFailure = std::function<void()>;
// No reply: `reached` is false when the request never reached the back end (no connection was made).
using OnNoReply = std::function<void(bool reached)>;

// Sends the request from the screen (see above); true when it was posted.
bool send(Screen& screen, Request request, OnPayload onPayload, OnFailure onFailure = {});
bool send(Screen& screen, Request request, OnReply onReply, OnFailure onFailure = {});
// The same road for a sender that is no screen of the road (a screen of another base, a button, a page's
// plug-in): `gate` is the sender's own member, and the sender is kept until its request has ended.
bool send(const std::shared_ptr<fnd::Object>& sender, RequestGate& gate, Request request, OnReply onReply,
          OnFailure onFailure = {});
// The same, telling a failure whether the request reached the back end.
bool sendTelling(const std::shared_ptr<fnd::Object>& sender, RequestGate& gate, Request request, OnReply onReply,
                 OnNoReply onNoReply);

// The business switch asked on its own, for a step that sends nothing itself (the screen it opens sends):
// true when it is off, and its reason has shown (unless `sayWhy` is false: a reason already told).
bool switchedOff(const std::string& key, bool sayWhy = true);

}  // namespace road
