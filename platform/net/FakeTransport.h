#pragma once
// An in-process transport for unit tests: replies are scripted by request name (the application attribute
// of a posted "requestXml" envelope, without ".Req") or by URL, and come back through the main run loop,
// after a delay in virtual time when one is given. Every request is logged with its decoded fields.
//
//   auto fake = std::make_shared<net::FakeTransport>();
//   net::HttpClient::shared()->setTransport(fake);
//   fake->replyTo("UserLogin", net::FakeTransport::Reply::ok("<VoPay .../>"));
//   fake->replyTo("http://127.0.0.1/ip", net::FakeTransport::Reply::refused());
//   fake->replyTo("Slow", net::FakeTransport::Reply::hang());       // the client's time-out ends it
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/net/Transport.h"

namespace net {

class FakeTransport : public Transport, public std::enable_shared_from_this<FakeTransport> {
public:
    struct Reply {
        int statusCode = 200;
        std::string body;
        HttpErrorCode failure = HttpErrorCode::None;  // a failure instead of a reply
        bool never = false;                            // never answers
        fnd::Duration delay{0};

        static Reply ok(std::string body) { return Reply{200, std::move(body)}; }
        static Reply status(int code, std::string body = {}) { return Reply{code, std::move(body)}; }
        static Reply refused() { return Reply{0, {}, HttpErrorCode::ConnectionFailure}; }
        static Reply hang() { return Reply{0, {}, HttpErrorCode::None, true}; }
        Reply after(fnd::Duration d) const {
            Reply r = *this;
            r.delay = d;
            return r;
        }
    };

    struct LoggedRequest {
        uint64_t id = 0;
        std::string method;
        std::string url;
        std::string requestName;  // empty when the request carries no envelope
        std::vector<std::pair<std::string, std::string>> fields;
        std::string field(std::string_view name) const;
    };

    // Replies for a request name or a URL; queued replies are used once each in order, the last one stays.
    void replyTo(const std::string& nameOrUrl, Reply reply);
    // The reply for everything unscripted (a 404 with an empty body unless set).
    void setDefaultReply(Reply reply);

    std::vector<LoggedRequest> requests() const;
    size_t cancelledCount() const;

    void start(Transfer transfer, std::function<void(TransferResult)> done) override;
    void cancel(uint64_t id) override;

    // The request name of a posted envelope: the root's application attribute without ".Req".
    static std::string requestNameOf(const Transfer& transfer);

private:
    Reply replyFor(const std::string& name, const std::string& url);
    void deliver(uint64_t id, const Reply& reply);

    mutable std::mutex m_;
    std::map<std::string, std::deque<Reply>> scripts_;
    Reply default_ = Reply::status(404);
    std::vector<LoggedRequest> log_;
    std::map<uint64_t, std::function<void(TransferResult)>> pending_;
    size_t cancelled_ = 0;
};

}  // namespace net
