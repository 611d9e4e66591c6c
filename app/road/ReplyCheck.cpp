/*
 * Puts a server reply through a row of tests and stops at the first that fails, noting the layer
 * and the text that goes with it. The chained setters only store settings, a repeated one
 * replacing the earlier value while layer sinks add up. evaluate then applies them, show picks the
 * sink for a failed outcome, and check joins the two for callers that want just the payload.
 */
#include "app/road/ReplyCheck.h"

#include "platform/foundation/Json.h"
#include "protocol/RecordText.h"

namespace road {

// The result refers into root or to a nil value, so root must outlive it. An empty path gives root
// itself.
const fnd::Value& valueAt(const fnd::Value& root, const ReplyPath& path) {
    const fnd::Value* at = &root;
    for (const fnd::Value& step : path) {
        if (const std::string* key = step.text()) {
            if (!at->isDictionary()) return fnd::nilValue();
            at = &(*at)[*key];
        } else if (const auto index = step.integer()) {
            // The sign is tested before the cast, since a negative index would turn into a huge
            // size_t. With two elements, 1 is the last index accepted and 2 gives nil.
            if (!at->isArray() || *index < 0 || size_t(*index) >= at->count()) return fnd::nilValue();
            at = &(*at)[size_t(*index)];
        } else {
            return fnd::nilValue();
        }
    }
    return *at;
}

std::string textAt(const fnd::Value& root, const ReplyPath& path) {
    return recordText(valueAt(root, path)).value_or(std::string());
}

ReplyCheck::ReplyCheck(std::string application) : application_(std::move(application)) {}

ReplyCheck ReplyCheck::resultBean(std::string application, std::string success) {
    ReplyCheck check(std::move(application));
    check.status({"resultBean", "RESULT"}, std::move(success), {"resultBean", "RESULT_MSG"});
    return check;
}

ReplyCheck ReplyCheck::resultCode(std::string application) {
    ReplyCheck check(std::move(application));
    check.status({"result", "resultCode"}, "0000", {"result", "message"});
    return check;
}

ReplyCheck ReplyCheck::mall(std::string application) {
    ReplyCheck check(std::move(application));
    check.status({"code"}, "0000", {"value"});
    return check;
}

ReplyCheck ReplyCheck::jsonInData(std::string application, DataShape shape) {
    ReplyCheck check(std::move(application));
    check.dataJson(shape);
    return check;
}

ReplyCheck& ReplyCheck::unreadable(std::string message) {
    unreadable_ = std::move(message);
    return *this;
}

ReplyCheck& ReplyCheck::ignoreOtherRequests() {
    showOtherRequests_ = false;
    return *this;
}

ReplyCheck& ReplyCheck::respCode(std::string code) {
    respCode_ = std::move(code);
    return *this;
}

ReplyCheck& ReplyCheck::dataJson(DataShape shape) {
    data_ = shape;
    return *this;
}

ReplyCheck& ReplyCheck::status(ReplyPath path, std::string success, ReplyPath messagePath) {
    // The lambda owns its paths and text, so the stored test stays valid after this call and in
    // copies of the check.
    status_ = [path = std::move(path), success = std::move(success),
               messagePath = std::move(messagePath)](const fnd::Value& payload) -> std::optional<std::string> {
        // A value with no text form never equals success, so a missing status counts as a failure,
        // even for an empty success text.
        if (recordText(valueAt(payload, path)) == success) return std::nullopt;
        return textAt(payload, messagePath);
    };
    return *this;
}

ReplyCheck& ReplyCheck::statusFailsOn(ReplyPath path, std::string failure, ReplyPath messagePath) {
    status_ = [path = std::move(path), failure = std::move(failure),
               messagePath = std::move(messagePath)](const fnd::Value& payload) -> std::optional<std::string> {
        // The reverse of status: a missing value has no text, differs from failure and so passes.
        if (recordText(valueAt(payload, path)) != failure) return std::nullopt;
        return textAt(payload, messagePath);
    };
    return *this;
}

ReplyCheck& ReplyCheck::status(StatusTest test) {
    status_ = std::move(test);
    return *this;
}

ReplyCheck& ReplyCheck::statusMessage(std::string text) {
    statusMessage_ = std::move(text);
    return *this;
}

ReplyCheck& ReplyCheck::sink(MessageSink sink) {
    sink_ = std::move(sink);
    return *this;
}

ReplyCheck& ReplyCheck::sink(std::initializer_list<Layer> layers, MessageSink sink) {
    for (const Layer layer : layers) layerSinks_.emplace_back(layer, sink);
    return *this;
}

bool ReplyCheck::answers(const std::optional<fnd::Dictionary>& reply) const {
    return reply && (application_.empty() || recordText((*reply)["application"]) == application_);
}

ReplyCheck::Outcome ReplyCheck::evaluate(const std::optional<fnd::Dictionary>& reply) const {
    Outcome out;
    if (!reply) {
        out.message = unreadable_;
        return out;
    }
    const fnd::Dictionary& d = *reply;
    const std::string respDesc = recordText(d["respDesc"]).value_or(std::string());
    // Read before the layer tests, so a reply stopped at a later layer still carries its code.
    out.code = recordText(d["respCode"]).value_or(std::string());
    if (!answers(reply)) {
        out.layer = Layer::OtherRequest;
        // Left unset, the message makes show return early; an empty respDesc is still a message
        // and reaches the sink.
        if (showOtherRequests_) out.message = respDesc;
        return out;
    }
    if (!respCode_.empty() && out.code != respCode_) {
        out.layer = Layer::RespCode;
        out.message = respDesc;
        return out;
    }
    // Starts as the whole reply; with dataJson the parsed text takes its place, so status paths
    // then begin inside that JSON and not at the reply's top level.
    fnd::Value payload(d);
    if (data_) {
        const auto text = recordText(d["data"]);
        auto json = text ? fnd::Json::read(*text) : std::nullopt;
        // A bare number or string is refused even under Either, which takes only a dictionary or
        // an array.
        const bool shaped = json && (*data_ == DataShape::Object   ? json->isDictionary()
                                     : *data_ == DataShape::Array ? json->isArray()
                                                                  : json->isDictionary() || json->isArray());
        if (!shaped) {
            out.layer = Layer::Data;
            out.message = unreadable_;
            return out;
        }
        payload = std::move(*json);
    }
    if (status_) {
        if (auto failure = status_(payload)) {
            out.layer = Layer::Status;
            out.message = statusMessage_ ? *statusMessage_ : std::move(*failure);
            return out;
        }
    }
    out.layer = Layer::Passed;
    out.payload = std::move(payload);
    return out;
}

void ReplyCheck::show(const Outcome& outcome) const {
    if (outcome.passed() || !outcome.message) return;
    // The last sink set for the layer wins.
    const MessageSink* target = &sink_;
    for (const auto& [layer, sink] : layerSinks_) {
        if (layer == outcome.layer) target = &sink;
    }
    // A layer sink that is empty leads to the short message, not back to the general sink.
    if (*target) {
        (*target)(*outcome.message);
    } else {
        shortMessage()(*outcome.message);
    }
}

std::optional<fnd::Value> ReplyCheck::check(const std::optional<fnd::Dictionary>& reply) const {
    Outcome out = evaluate(reply);
    if (out.passed()) return std::move(out.payload);
    show(out);
    return std::nullopt;
}

// The first match wins, so a check with an empty name belongs last: it answers any readable reply
// and would hide those after it. The result refers into checks, which must be non-empty and
// outlive it.
const ReplyCheck& checkFor(const std::vector<ReplyCheck>& checks, const std::optional<fnd::Dictionary>& reply) {
    for (const ReplyCheck& check : checks) {
        if (check.answers(reply)) return check;
    }
    return checks.front();
}

}  // namespace road
