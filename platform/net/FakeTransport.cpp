/*
 * Answers transfers from scripted replies instead of a network. Starting a transfer logs it, picks
 * its reply at that moment and parks its callback under the transfer's id; the main run loop later
 * delivers the reply, unless a cancel has removed the callback first. One mutex guards the
 * scripts, log, parked callbacks and cancel count. The scheduled delivery holds the transport
 * weakly, so the transport must be owned by a shared_ptr, and replies still waiting when it is
 * destroyed are dropped.
 */
#include "platform/net/FakeTransport.h"

#include "platform/foundation/RunLoop.h"

namespace net {

std::string FakeTransport::LoggedRequest::field(std::string_view name) const {
    for (const auto& [key, value] : fields) {
        if (key == name) return value;
    }
    return {};
}

void FakeTransport::replyTo(const std::string& nameOrUrl, Reply reply) {
    std::lock_guard lock(m_);
    scripts_[nameOrUrl].push_back(std::move(reply));
}

void FakeTransport::setDefaultReply(Reply reply) {
    std::lock_guard lock(m_);
    default_ = std::move(reply);
}

std::vector<FakeTransport::LoggedRequest> FakeTransport::requests() const {
    std::lock_guard lock(m_);
    return log_;
}

size_t FakeTransport::cancelledCount() const {
    std::lock_guard lock(m_);
    return cancelled_;
}

// Works by plain text search: application="UserLogin.Req" yields 13 characters, and cutting the
// last 4 leaves UserLogin. A missing field, attribute or closing quote gives an empty name.
std::string FakeTransport::requestNameOf(const Transfer& transfer) {
    for (const auto& [key, value] : transfer.formFields) {
        if (key != "requestXml") continue;
        // Only the root element's attributes: up to the end of the first tag.
        std::string_view text(value);
        auto tagEnd = text.find('>');
        std::string_view root = text.substr(0, tagEnd);
        // The leading space keeps the search from matching the tail of a longer attribute name.
        constexpr std::string_view kAttr = " application=\"";
        auto at = root.find(kAttr);
        if (at == std::string_view::npos) return {};
        auto start = at + kAttr.size();
        auto end = root.find('"', start);
        if (end == std::string_view::npos) return {};
        std::string name(root.substr(start, end - start));
        if (name.ends_with(".Req")) name.resize(name.size() - 4);
        return name;
    }
    return {};
}

// The caller holds m_. The URL's script wins over the name's. With A and B queued, three requests
// get A, B and B, because the last reply is copied without being popped.
FakeTransport::Reply FakeTransport::replyFor(const std::string& name, const std::string& url) {
    for (const std::string* key : {&url, &name}) {
        if (key->empty()) continue;
        auto it = scripts_.find(*key);
        if (it == scripts_.end() || it->second.empty()) continue;
        Reply r = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        return r;
    }
    return default_;
}

void FakeTransport::start(Transfer transfer, std::function<void(TransferResult)> done) {
    Reply reply;
    uint64_t id = transfer.id;
    {
        std::lock_guard lock(m_);
        LoggedRequest logged{transfer.id, transfer.method, transfer.url, requestNameOf(transfer), transfer.formFields};
        reply = replyFor(logged.requestName, transfer.url);
        log_.push_back(std::move(logged));
        pending_[id] = std::move(done);
    }
    // A body past the transfer's limit ends it as the wire transport does.
    if (transfer.maxResponseBytes > 0 && reply.failure == HttpErrorCode::None && reply.body.size() > transfer.maxResponseBytes) {
        reply = Reply::refused().after(reply.delay);
    }
    // The callback stays parked, so a later cancel still finds and counts it.
    if (reply.never) return;
    std::weak_ptr<FakeTransport> weak = weak_from_this();
    fnd::RunLoop::main().performAfterDelay(reply.delay, [weak, id, reply] {
        if (auto self = weak.lock()) self->deliver(id, reply);
    });
}

void FakeTransport::deliver(uint64_t id, const Reply& reply) {
    std::function<void(TransferResult)> done;
    {
        std::lock_guard lock(m_);
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        done = std::move(it->second);
        pending_.erase(it);
    }
    TransferResult result;
    if (reply.failure != HttpErrorCode::None) {
        // A fake failure before any reply is a connection refused: nothing reached the server.
        result.error = HttpError{reply.failure, describe(reply.failure), reply.failure == HttpErrorCode::ConnectionFailure};
    } else {
        result.status = reply.statusCode;
        result.body.assign(reply.body.begin(), reply.body.end());
    }
    // Runs with m_ released: the callback may start or cancel a transfer, which locks the same
    // non-recursive mutex.
    done(std::move(result));
}

void FakeTransport::cancel(uint64_t id) {
    std::lock_guard lock(m_);
    // An id that is unknown, already delivered or already cancelled leaves the count alone.
    if (pending_.erase(id) > 0) ++cancelled_;
}

}  // namespace net
