#pragma once
// A simulated reader behind a byte pipe, and commands run on a worker thread in virtual time while the
// reply chunks arrive on the main queue.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zf200/arq/ArqService.h"
#include "sim/readers/zf200/SimArqPipe.h"
#include "sim/readers/zf200/SimArqReader.h"

namespace zf200::testing {

using namespace std::chrono_literals;

class ArqRig : public ::testing::Test {
protected:
    void SetUp() override { NEEDS_VIRTUAL_TIME(); }
    fnd::World& world() { return *fnd::World::current(); }

    // Starts the command on a worker; the test then lets time pass.
    void start(std::function<int()> command) {
        result_.reset();
        started_ = fnd::Clock::now();
        fnd::Thread::start("arq.worker", [this, command = std::move(command)] {
            const int r = command();
            finished_ = fnd::Clock::now();
            result_ = r;
        });
        world().runUntilIdle();
    }
    bool done() const { return result_.has_value(); }
    int result() const { return result_.value_or(-99999); }
    // How long the finished command took, in virtual time.
    fnd::Duration took() const { return finished_ - started_; }

    // Runs the command to its end (at most `limit` of virtual time) and returns its result.
    int run(std::function<int()> command, fnd::Duration limit = 200s) {
        start(std::move(command));
        EXPECT_TRUE(world().runUntil([this] { return done(); }, limit)) << "the command did not end";
        return result();
    }

    // A command the reader never answers: still waiting at `t`, -1 just after (the platform's deadline rule).
    void expectTimeOutAt(std::function<int()> command, fnd::Duration t) {
        reader.inject(sim::ArqFault::Silence);
        start(std::move(command));
        world().advance(t);
        EXPECT_FALSE(done()) << "ended before its time-out";
        world().advance(fnd::kDeadlineLatency);
        ASSERT_TRUE(done()) << "still waiting after its time-out";
        EXPECT_EQ(result(), -1);
        EXPECT_EQ(took(), t + fnd::kDeadlineLatency);
    }

    // Parameters of the last request the reader took (empty when none).
    fnd::Bytes lastParams() const { return reader.requests().empty() ? fnd::Bytes{} : reader.requests().back().params; }
    size_t sent() const { return reader.requests().size(); }

    sim::SimArqReader reader;
    std::shared_ptr<sim::SimArqPipe> pipe = std::make_shared<sim::SimArqPipe>(reader);
    fnd::LogCapture logs;

private:
    std::optional<int> result_;
    fnd::TimePoint started_{}, finished_{};
};

inline fnd::Bytes bytes(std::initializer_list<int> values) {
    fnd::Bytes out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

}  // namespace zf200::testing
