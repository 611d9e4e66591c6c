#pragma once
// One request of a kind out at a time: while a request of a kind is out (no reply and no failure yet) a second
// of the same kind is not sent, whatever the overlays do. A kind can also be closed for good once its work is
// done (a withdrawal accepted, a charge approved), so a late tap sends nothing. The kind is a name the sender
// chooses, usually the request's.
//
// Every screen has one (its requestGate()), and the application's request road (app/road/Request.h) sends through
// it and ends the request when its reply or failure comes; a screen only closes a kind or asks whether one is
// out:
//
//   road::send(*this, road::Request("DravikCash", fields).check(cashCheck()), [this](const fnd::Value&) { ... });
//   requestGate().close("DravikCash");  // the withdrawal was accepted: no second one from this screen
//
// A request that is let go without a reply (cancelled, never sent) frees its kind by itself. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/net/HttpRequest.h"

class RequestGate {
public:
    using Post = std::function<std::shared_ptr<net::HttpRequest>()>;

    // Posts through `post` unless a request of the kind is out or the kind is closed, and holds the posted
    // request as out. Nothing is posted (and nothing answered) when the gate is shut; a post that returns
    // nothing leaves the kind free.
    std::shared_ptr<net::HttpRequest> send(const std::string& kind, const Post& post);
    // A request of the kind is out.
    bool out(std::string_view kind) const;
    // Some request of any kind is out.
    bool anyOut() const;
    // The request's reply or failure came: its kind is free again. The kind it was out as, or nothing for a
    // request this gate did not send.
    std::optional<std::string> end(const net::HttpRequest& request);
    // Frees the kind without its reply: the request that was out is no longer the gate's, and its reply or
    // failure, when it comes, ends nothing (a later send of the kind takes its place).
    void drop(std::string_view kind);
    // The kind never goes again through this gate (its work is done); a request of it that is out stays out.
    void close(const std::string& kind);
    bool closed(std::string_view kind) const;
    // Frees every kind and reopens the closed ones.
    void reset();

private:
    std::map<std::string, std::weak_ptr<net::HttpRequest>, std::less<>> out_;
    std::set<std::string, std::less<>> closed_;
};
