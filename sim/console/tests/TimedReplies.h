#pragma once
// The loopback replies of a test at either end of the real clock, for the check that what a script shows does
// not depend on when they arrive: at once, each reply handed over before its request's start returns (as if
// the network took no time at all), or late, each held back a while on the real clock first (as on a loaded
// machine). Installed over the HTTP client's transport:
//
//   auto timed = std::make_shared<sim::TimedReplies>(client->transport(), sim::TimedReplies::When::Late);
//   client->setTransport(timed);
//   ...
//   timed->drain();   // before the test ends
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Thread.h"
#include "platform/net/Transport.h"

namespace sim {

class TimedReplies : public net::Transport {
public:
    enum class When { AtOnce, Late };

    // "at-once" or "late" (the environment's words); nothing for any other text.
    static std::optional<When> named(const std::string& name) {
        if (name == "at-once") return When::AtOnce;
        if (name == "late") return When::Late;
        return std::nullopt;
    }

    TimedReplies(std::shared_ptr<net::Transport> wire, When when, std::chrono::milliseconds lateBy = std::chrono::milliseconds(200))
        : wire_(std::move(wire)), when_(when), lateBy_(lateBy) {}
    ~TimedReplies() override { drain(); }

    void start(net::Transfer transfer, std::function<void(net::TransferResult)> done) override {
        const uint64_t id = transfer.id;
        if (when_ == When::AtOnce) {
            auto reply = std::make_shared<std::promise<net::TransferResult>>();
            auto arrived = reply->get_future();
            wire_->start(std::move(transfer), [reply](net::TransferResult r) { reply->set_value(std::move(r)); });
            net::TransferResult result;
            {
                // A real wait: the world goes on with the transport's own thread meanwhile.
                fnd::OutsideCall call;
                result = arrived.get();
            }
            done(std::move(result));
            return;
        }
        // The reply is on its way until it is handed over: the operation ends only then.
        auto onItsWay = std::make_shared<fnd::OutsideOperation>();
        wire_->start(std::move(transfer), [this, id, done, onItsWay](net::TransferResult r) {
            std::lock_guard lock(m_);
            late_.emplace_back([this, id, done, onItsWay, r = std::move(r)]() mutable {
                std::this_thread::sleep_for(lateBy_);
                if (!cancelled(id)) done(std::move(r));
                onItsWay->end();
            });
        });
    }

    void cancel(uint64_t id) override {
        {
            std::lock_guard lock(m_);
            cancelled_.insert(id);
        }
        wire_->cancel(id);
    }

    // Waits (real time) for the late replies still being held back.
    void drain() {
        for (;;) {
            std::vector<std::thread> threads;
            {
                std::lock_guard lock(m_);
                threads.swap(late_);
            }
            if (threads.empty()) return;
            for (auto& t : threads) t.join();
        }
    }

private:
    bool cancelled(uint64_t id) {
        std::lock_guard lock(m_);
        return cancelled_.count(id) > 0;
    }

    std::shared_ptr<net::Transport> wire_;
    When when_;
    std::chrono::milliseconds lateBy_;
    std::mutex m_;
    std::vector<std::thread> late_;
    std::set<uint64_t> cancelled_;
};

}  // namespace sim
