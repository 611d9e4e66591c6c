/*
 * Carries a request from its sender to the request client and the reply back to a callback. The
 * send overloads lead to sendTelling, which asks the gate, then the business switch, then the
 * fields, and posts only when none of them stops it. A ReplyRoute takes the reply or the failure,
 * has the gate confirm that the request is still held, and evaluates the check before handing a
 * Reply on.
 */
#include "app/road/Request.h"

#include <memory>

#include "common/MsgHelp.h"
#include "platform/net/HttpRequest.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/PyConn.h"

namespace road {

void Screen::requestRefused(const std::string& message) { MsgHelp::alertTitle("提示", message); }

std::string refusalText(const PyConn::Refusal& refusal) { return PyConn::refusalText(refusal); }

// application_ is declared first and so is initialised first; the members after it read it and not
// the parameter, which has been moved from.
Request::Request(std::string application, fnd::Dictionary fields)
    : application_(std::move(application)),
      fill_([fields = std::move(fields)]() -> std::optional<fnd::Dictionary> { return fields; }),
      check_(application_),
      switchKey_(ModelTradeControl::TradeControlKey(application_)),
      kind_(application_) {}

Request& Request::fill(Fill fill) {
    fill_ = std::move(fill);
    return *this;
}

Request& Request::check(ReplyCheck check) {
    check_ = std::move(check);
    return *this;
}

Request& Request::switchKey(std::string key) {
    switchKey_ = std::move(key);
    return *this;
}

Request& Request::unswitched() {
    switchKey_.reset();
    return *this;
}

Request& Request::kind(std::string kind) {
    kind_ = std::move(kind);
    return *this;
}

Request& Request::replacing() {
    replaces_ = true;
    return *this;
}

Request& Request::timeout(fnd::Duration timeout) {
    timeout_ = timeout;
    return *this;
}

Request& Request::charge() {
    charge_ = true;
    return *this;
}

std::optional<fnd::Dictionary> Request::fields() const {
    auto fields = fill_ ? fill_() : std::optional<fnd::Dictionary>(fnd::Dictionary{});
    // Set last, so the request's own name replaces an "application" that the form or the caller
    // put into the fields.
    if (fields) fields->set("application", application_);
    return fields;
}

std::optional<fnd::Value> Reply::payload() const {
    if (outcome.passed()) return outcome.payload;
    check.show(outcome);
    return std::nullopt;
}

namespace {

// Takes one request's reply or failure for its sender: the request ends in the sender's gate, and only a
// request the gate still held (no later send replaced it) is handed on. The gate lives in the sender.
class ReplyRoute : public net::HttpRequestDelegate {
public:
    ReplyRoute(std::weak_ptr<fnd::Object> sender, RequestGate& gate, ReplyCheck check, OnReply onReply,
               OnNoReply onFailure)
        : sender_(std::move(sender)),
          gate_(gate),
          check_(std::move(check)),
          onReply_(std::move(onReply)),
          onFailure_(std::move(onFailure)) {}

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override {
        // Locked before the gate is touched, because the gate lives in the sender, and held to the
        // end so that the sender outlives the callback.
        const auto sender = sender_.lock();
        if (!sender || !gate_.end(*request)) return;
        auto dictionary = PyConn::parseRequest(*request);
        // Braces evaluate from left to right, so the check reads the dictionary before it is
        // moved. The Reply refers to this route's check, so a callback must not keep it for later.
        const Reply reply{check_.evaluate(dictionary), std::move(dictionary), check_};
        if (onReply_) onReply_(reply);
    }

    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override {
        const auto sender = sender_.lock();
        if (!sender || !gate_.end(*request)) return;
        // A failure without an error object counts as having reached the back end; only one marked
        // unsent gives false.
        if (onFailure_) onFailure_(!(request->error() && request->error()->unsent));
    }

private:
    std::weak_ptr<fnd::Object> sender_;
    RequestGate& gate_;
    ReplyCheck check_;
    OnReply onReply_;
    OnNoReply onFailure_;
};

}  // namespace

bool send(const std::shared_ptr<fnd::Object>& sender, RequestGate& gate, Request request, OnReply onReply,
          OnFailure onFailure) {
    OnNoReply onNoReply;
    if (onFailure) onNoReply = [onFailure = std::move(onFailure)](bool) { onFailure(); };
    return sendTelling(sender, gate, std::move(request), std::move(onReply), std::move(onNoReply));
}

bool sendTelling(const std::shared_ptr<fnd::Object>& sender, RequestGate& gate, Request request, OnReply onReply,
                 OnNoReply onFailure) {
    const std::string& kind = request.kindName();
    // A closed kind stops even a replacing request; one that is merely out stops only a request
    // that does not replace.
    if (gate.closed(kind) || (gate.out(kind) && !request.replaces())) return false;
    // Asked before the fields are made, so a form is not run for a business that is switched off.
    if (const auto& key = request.switchKeyText(); key && ModelTradeControl::skipByRequest(*key)) return false;
    const auto fields = request.fields();
    if (!fields) return false;
    // Comes after the last early return, so a send stopped by the switch or the form leaves the
    // earlier request in the gate.
    gate.drop(kind);  // only a replacing request finds one out here
    auto route = std::make_shared<ReplyRoute>(sender, gate, request.replyCheck(), std::move(onReply), std::move(onFailure));
    PyConn::Delivery delivery;
    delivery.replies = route;
    delivery.timeout = request.timeoutValue();
    delivery.charge = request.isCharge();
    std::optional<PyConn::Refusal> refused;
    // The refusal is written into a local by reference, so it has to arrive during the send below
    // and not later.
    delivery.refused = [&refused](const PyConn::Refusal& refusal) { refused = refusal; };
    const bool sent = gate.send(kind, [&] {
        return PyConn::AsyncRequest(sender, AppDelegateServices::apiURLString(), *fields, std::move(delivery));
    }) != nullptr;
    // Nothing went out: the person is told which field the client refused, on the screen that sent.
    if (refused) {
        if (auto screen = std::dynamic_pointer_cast<Screen>(sender)) {
            screen->requestRefused(refusalText(*refused));
        } else {
            MsgHelp::alertTitle("提示", refusalText(*refused));
        }
    }
    return sent;
}

bool send(Screen& screen, Request request, OnReply onReply, OnFailure onFailure) {
    return send(screen.requestSender(), screen.requestGate(), std::move(request), std::move(onReply),
                std::move(onFailure));
}

bool send(Screen& screen, Request request, OnPayload onPayload, OnFailure onFailure) {
    return send(
        screen, std::move(request),
        OnReply([onPayload = std::move(onPayload)](const Reply& reply) {
            // payload() is called before onPayload is tested, so a failing layer's message goes to
            // its sink even with no callback set.
            if (const auto payload = reply.payload(); payload && onPayload) onPayload(*payload);
        }),
        std::move(onFailure));
}

bool switchedOff(const std::string& key, bool sayWhy) {
    return sayWhy ? ModelTradeControl::skipByRequest(key) : ModelTradeControl::switchedOff(key);
}

std::optional<bool> orderPaid(const Reply& reply, const std::string& orderId) {
    if (!reply.passed()) return std::nullopt;
    const fnd::Value& bean = reply.outcome.payload["resultBean"];
    if (textAt(bean, {"orderId"}) != orderId) return std::nullopt;
    const std::string state = textAt(bean, {"orderStatus"});
    if (state == "1") return true;
    if (state == "0") return false;
    // A missing state or one such as "2" stays unknown instead of being taken as unpaid.
    return std::nullopt;
}

}  // namespace road
