#pragma once
// The layered test of a server reply, as every screen and service of the request road runs it: readable at
// all, of the expected request, "respCode", then one nested status, and only then the handler. Each failing
// layer sends its message to the sink (the short message over the window by default); the handler gets the
// payload. A sender names the check of each request it sends with the road's request half (app/road/Request.h):
//
//   const auto fines = road::ReplyCheck("TrafficSeaFiOrder").status({"resultBean", "RESULT"}, "0000",
//                                                                   {"resultBean", "ERROR_MSG"});
//   road::send(*this, road::Request("TrafficSeaFiOrder", fields).check(fines),
//              [this](const fnd::Value& payload) { showFines(payload["resultBean"]); });
//
// Names: `application` is compared exactly, so replies the server names with a ".Req" suffix are expected
// under that name ("DravikAlipay2.Req"). An empty name takes a reply of any request.
//
// A reply that may answer under one of several names is read by the check of the name it carries:
//
//   const road::ReplyCheck& check = road::checkFor(listChecks, reply);
//   if (const auto payload = check.check(reply)) handle(check.application(), *payload);
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/road/Checks.h"
#include "platform/foundation/Value.h"

namespace road {

inline constexpr const char* kNetworkErrorText = "网络错误，请稍后重试";

// A place in a reply: dictionary keys as texts, list positions as numbers ({"balances", 0, "retcode"}).
using ReplyPath = std::vector<fnd::Value>;
// The value at the place, nil when any step is missing or of another kind.
const fnd::Value& valueAt(const fnd::Value& root, const ReplyPath& path);
// The text at the place read by type (a number as its text); "" for anything else.
std::string textAt(const fnd::Value& root, const ReplyPath& path);

class ReplyCheck {
public:
    // What the JSON text in "data" must be.
    enum class DataShape { Object, Array, Either };
    // The layer a reply stopped at, or Passed.
    enum class Layer { Passed, Unreadable, OtherRequest, RespCode, Data, Status };
    struct Outcome {
        Layer layer = Layer::Unreadable;
        std::optional<std::string> message;  // what the layer shows; nothing shows nothing
        fnd::Value payload;   // on Passed: the reply dictionary, or the JSON read from "data"
        std::string code;     // the reply's "respCode" as text, for screens that answer one refusal apart
        bool passed() const { return layer == Layer::Passed; }
    };
    // A nested status: the outcome's message when the payload fails it, nothing when it passes.
    using StatusTest = std::function<std::optional<std::string>(const fnd::Value& payload)>;

    // The reply of that request with "respCode" "0000" and no nested status.
    explicit ReplyCheck(std::string application);

    // The families. "resultBean"."RESULT" is `success` (message under "resultBean"."RESULT_MSG").
    static ReplyCheck resultBean(std::string application, std::string success = "0000");
    // "result"."resultCode" is "0000" (message "result"."message").
    static ReplyCheck resultCode(std::string application);
    // The mall's "code" is "0000" (message "value").
    static ReplyCheck mall(std::string application);
    // The payload is the JSON text in "data", of the shape; an unreadable one counts as an unreadable reply.
    static ReplyCheck jsonInData(std::string application, DataShape shape = DataShape::Either);

    // The message for an unreadable reply (some screens show the empty text); "网络错误，请稍后重试" unless set.
    ReplyCheck& unreadable(std::string message);
    // A reply of another request changes nothing and shows nothing (by default its "respDesc" shows).
    ReplyCheck& ignoreOtherRequests();
    // The success "respCode" ("00" for some lists); "" does not test it.
    ReplyCheck& respCode(std::string code);
    // The payload's JSON text in "data" (see jsonInData).
    ReplyCheck& dataJson(DataShape shape = DataShape::Either);
    // The nested status: the value at `path` must be `success`; else the text at `messagePath` shows.
    ReplyCheck& status(ReplyPath path, std::string success, ReplyPath messagePath);
    // The nested status fails only when the value at `path` is `failure` (any other value passes).
    ReplyCheck& statusFailsOn(ReplyPath path, std::string failure, ReplyPath messagePath);
    // Any other nested status test.
    ReplyCheck& status(StatusTest test);
    // The status failure shows this fixed text instead of the reply's message.
    ReplyCheck& statusMessage(std::string text);
    // Where the messages go (shortMessage() unless set).
    ReplyCheck& sink(MessageSink sink);
    // Where the messages of these layers go instead (a refusal in an alert, the rest in the short message).
    ReplyCheck& sink(std::initializer_list<Layer> layers, MessageSink sink);

    // Whether the reply is readable and answers this check's request: the first two layers pass.
    bool answers(const std::optional<fnd::Dictionary>& reply) const;
    // Every layer in order, showing nothing.
    Outcome evaluate(const std::optional<fnd::Dictionary>& reply) const;
    // Sends a failed outcome's message to the sink of its layer; a passed one shows nothing.
    void show(const Outcome& outcome) const;
    // The payload when every layer passes; otherwise the failing layer's message went to the sink.
    std::optional<fnd::Value> check(const std::optional<fnd::Dictionary>& reply) const;

    const std::string& application() const { return application_; }

private:
    std::string application_;
    std::string unreadable_ = kNetworkErrorText;
    bool showOtherRequests_ = true;
    std::string respCode_ = "0000";
    std::optional<DataShape> data_;
    StatusTest status_;
    std::optional<std::string> statusMessage_;
    MessageSink sink_;
    std::vector<std::pair<Layer, MessageSink>> layerSinks_;
};

// The check of the request the reply answers; the first one for an unreadable reply and for one of another
// request, so that its messages show and nothing passes. There is at least one check.
const ReplyCheck& checkFor(const std::vector<ReplyCheck>& checks, const std::optional<fnd::Dictionary>& reply);

}  // namespace road
