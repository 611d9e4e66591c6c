#include "platform/foundation/World.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PeriodicTask.h"
#include "platform/foundation/RtHandoff.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"

using namespace std::chrono_literals;

namespace fnd {
namespace {

using ::fnd::testing::world;

void realBlockingCall(int ms) { ::poll(nullptr, 0, ms); }

TEST(World, AdvanceIsInclusiveAndEndsExactlyAtTheTarget) {
    NEEDS_VIRTUAL_TIME();
    Duration before = world().elapsed();
    int fired = 0;
    RunLoop::main().performAfterDelay(1s, [&] { ++fired; });
    world().advance(1s + kDeadlineLatency);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(world().elapsed() - before, 1s + kDeadlineLatency);
    world().runUntilIdle();
    EXPECT_EQ(world().elapsed() - before, 1s + kDeadlineLatency) << "runUntilIdle never moves the clock";
    EXPECT_FALSE(world().runUntil([] { return false; }, 5s));
    EXPECT_EQ(world().elapsed() - before, 6s + kDeadlineLatency);
}

TEST(World, DateAndTimeZoneFollowTheVirtualClock) {
    NEEDS_VIRTUAL_TIME();
    EXPECT_EQ(Clock::timeZone(), "Asia/Shanghai");
    world().setTimeZone("UTC");
    EXPECT_EQ(Clock::timeZone(), "UTC");
    world().setDate(Date{1700000000.0});
    EXPECT_EQ(Clock::date().secondsSince1970, 1700000000.0);
    world().advance(90s);
    EXPECT_EQ(Clock::date().secondsSince1970, 1700000090.0);
}

// The world's zone is the one every formatter and calendar reads, made before or after it is set.
TEST(World, TimeZoneIsTheOneEveryDateFormatterReads) {
    struct Case {
        const char* zone;
        const char* day;
        int weekday;
    };
    // 2026-12-12 23:30:00 UTC, a Saturday.
    const Case kCases[] = {{"UTC", "2026-12-12 23:30", 7}, {"Asia/Shanghai", "2026-12-13 07:30", 1},
                           {"America/New_York", "2026-12-12 18:30", 7}};
    world().setDate(Date{1797118200});
    const DateFormatter early = DateFormatter::posix("yyyy-MM-dd HH:mm");
    for (const auto& c : kCases) {
        world().setTimeZone(c.zone);
        EXPECT_EQ(Clock::timeZone(), c.zone);
        EXPECT_EQ(DeviceLocale::timeZone(), c.zone);
        EXPECT_EQ(early.format(Clock::date()), c.day) << c.zone;
        EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm", {}, "en_US").format(Clock::date()), c.day) << c.zone;
        EXPECT_EQ(DateFormatter::weekday(Clock::date()), c.weekday) << c.zone;
    }
}

TEST(World, RealOperationInFlightHoldsVirtualTime) {
    NEEDS_VIRTUAL_TIME();
    // A platform thread in a blocking real call, and a library's own thread with a registered operation.
    struct Case {
        const char* what;
        std::function<void(std::function<void()> reply)> start;
    };
    std::vector<std::thread> foreign;
    Case cases[] = {
        {"outside call on a platform thread",
         [](std::function<void()> reply) {
             Thread::detach("http", [reply] {
                 {
                     OutsideCall call;
                     realBlockingCall(30);
                 }
                 reply();
             });
         }},
        {"operation ended by a foreign thread",
         [&foreign](std::function<void()> reply) {
             auto op = std::make_shared<OutsideOperation>();
             foreign.emplace_back([op, reply] {
                 realBlockingCall(30);
                 reply();
                 op->end();
             });
         }},
    };
    for (auto& c : cases) {
        std::atomic<bool> replied{false};
        bool timedOut = false;
        auto target = std::make_shared<int>();
        performAfterDelay(target, "timeout", {}, 60s, [&] { timedOut = true; });
        Duration start = world().elapsed();
        c.start([&replied] { performOnMainThread([&replied] { replied = true; }); });
        ASSERT_TRUE(world().runUntil([&] { return replied || timedOut; }, 120s)) << c.what;
        EXPECT_TRUE(replied) << c.what;
        EXPECT_FALSE(timedOut) << c.what;
        EXPECT_LT(world().elapsed() - start, 1s) << c.what;
        cancelPreviousPerformRequests(target.get());
    }
    for (auto& t : foreign) t.join();
}

// However late the world's watch over the time comes to look (a busy machine gives it no processor until
// the limit has long passed), a wait that an operation held goes on once the limit has passed: it is never
// taken for a world in which nothing is due.
TEST(World, HungOutsideOperationDelaysTimeOnlyUpToTheLimit) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* what;
        bool pollingThread;  // a transport thread that keeps coming back from short real waits
        std::chrono::milliseconds limit;
    } cases[] = {{"hung operation", false, 30ms},
                 {"hung operation polled in a loop", true, 30ms},
                 {"limit passed before the watch looked", false, 0ms},
                 {"limit passed before the watch looked, polled", true, 0ms}};
    for (auto& c : cases) {
        world().setOutsideWaitLimit(c.limit);
        auto hung = std::make_shared<OutsideOperation>();
        std::atomic<bool> timedOut{false};
        Thread poller;
        if (c.pollingThread) {
            poller = Thread::start("net.curl", [&timedOut] {
                while (!timedOut) {
                    OutsideCall call;
                    realBlockingCall(2);
                }
            });
        }
        RunLoop::main().performAfterDelay(60s, [&] { timedOut = true; });
        auto began = std::chrono::steady_clock::now();
        EXPECT_TRUE(world().runUntil([&] { return timedOut.load(); }, 61s)) << c.what;
        EXPECT_GE(std::chrono::steady_clock::now() - began, c.limit) << c.what;
        hung->end();
        if (poller) poller.join();
    }
}

// A reply on its way takes no virtual time: the world is idle at this instant only once it is in, however late
// it comes on the real clock, unless its peer holds it on purpose; then the world waits for it again once the
// hold ends.
TEST(World, AnOperationInFlightIsPartOfThisInstantUnlessItsPeerHoldsIt) {
    NEEDS_VIRTUAL_TIME();
    // Far beyond any wait below: a wait that runs into it is the fault.
    world().setOutsideWaitLimit(60s);
    struct Case {
        const char* what;
        const char* key;   // the operation's connection
        const char* held;  // the connection its peer holds, if any
    } cases[] = {{"a reply on its way", "127.0.0.1:40001", nullptr},
                 {"a reply held by its peer", "127.0.0.1:40002", "127.0.0.1:40002"},
                 {"another connection held", "127.0.0.1:40003", "127.0.0.1:49999"}};
    for (const auto& c : cases) {
        auto op = std::make_shared<OutsideOperation>();
        op->setKey(c.key);
        std::optional<OutsideHold> hold;
        if (c.held) hold.emplace(c.held);
        const bool heldHere = c.held && std::string(c.held) == c.key;
        std::atomic<bool> go{!heldHere};
        std::atomic<bool> replied{false};
        // The peer answers 30 ms (real) after it is let go, then the operation ends.
        std::thread peer([&go, &replied, op] {
            while (!go) realBlockingCall(1);
            realBlockingCall(30);
            performOnMainThread([&replied] { replied = true; });
            op->end();
        });
        const Duration start = world().elapsed();
        const auto began = std::chrono::steady_clock::now();
        world().runUntilIdle();
        EXPECT_EQ(replied.load(), !heldHere) << c.what;
        if (heldHere) {
            world().advance(2s);
            EXPECT_FALSE(replied.load()) << c.what;
            EXPECT_LT(std::chrono::steady_clock::now() - began, 30s) << c.what << ": the held reply was waited for";
            hold->end();
            go = true;
            world().runUntilIdle();
            EXPECT_TRUE(replied.load()) << c.what << ": let go, the reply is waited for again";
            EXPECT_EQ(world().elapsed() - start, 2s) << c.what;
        } else {
            EXPECT_EQ(world().elapsed(), start) << c.what;
        }
        peer.join();
    }
}

// A thread of no world (a server in the process) takes no step a watching wait sees: what it did before the
// outside work changed (it took the request, then held it; or the operation ended) is seen at this instant,
// before the world goes on to the next deadline, however the change falls against the wait's own checks.
TEST(World, AWatchingWaitSeesWhatTheOutsideDidBeforeTheWorldGoesOn) {
    NEEDS_VIRTUAL_TIME();
    world().setOutsideWaitLimit(60s);
    struct Case {
        const char* what;
        bool held;  // the server holds the request after taking it; else the operation ends
    } cases[] = {{"taken, then held by its server", true}, {"taken, then ended", false}};
    for (const auto& c : cases) {
        auto op = std::make_shared<OutsideOperation>();
        op->setKey("127.0.0.1:40100");
        std::atomic<bool> looked{false};
        std::atomic<bool> taken{false};
        std::optional<OutsideHold> hold;
        std::thread server([&] {
            while (!looked) realBlockingCall(1);
            taken = true;
            if (c.held) {
                hold.emplace("127.0.0.1:40100");
            } else {
                op->end();
            }
        });
        bool timedOut = false;
        auto target = std::make_shared<int>();
        performAfterDelay(target, "timeout", {}, 5s, [&] { timedOut = true; });
        const Duration start = world().elapsed();
        EXPECT_TRUE(world().runUntil(
            [&] {
                looked = true;
                return taken.load();
            },
            30s))
            << c.what;
        EXPECT_FALSE(timedOut) << c.what;
        EXPECT_EQ(world().elapsed(), start) << c.what << ": time moved on past what the server did";
        server.join();
        cancelPreviousPerformRequests(target.get());
        hold.reset();
        op->end();
    }
}

struct Engine : Object {
    static inline int alive = 0;
    int initialised = 0;
    Engine() { ++alive; }
    ~Engine() override { --alive; }
    void init() override { ++initialised; }
};

struct SelfAsking : Object {
    void init() override { Shared<SelfAsking>::instance(); }
};

struct Helper : Object {
    void begin() { retainUntilDone(); }
    void finish() { workDone(); }
};

TEST(World, SharedInstancesAndSelfRetainedHelpersBelongToTheWorld) {
    auto a = Shared<Engine>::instance();
    EXPECT_EQ(a, Shared<Engine>::instance());
    EXPECT_EQ(a->initialised, 1);
    std::weak_ptr<Engine> first = a;
    a.reset();

    auto helper = make<Helper>();
    std::weak_ptr<Helper> weakHelper = helper;
    helper->begin();
    helper.reset();
    EXPECT_FALSE(weakHelper.expired());
    weakHelper.lock()->finish();
    EXPECT_TRUE(weakHelper.expired());

    helper = make<Helper>();
    weakHelper = helper;
    helper->begin();
    helper.reset();

    World::endTestWorld();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(weakHelper.expired());
    EXPECT_EQ(Engine::alive, 0);
    World::beginTestWorld();
    auto b = Shared<Engine>::instance();
    EXPECT_EQ(Engine::alive, 1);
    EXPECT_THROW(Shared<SelfAsking>::instance(), std::logic_error);
}

// Three named worker threads, the main queue, a periodic audio task handing chunks over through the
// real-time hand-off, a repeating timer, and two threads blocked at once on timed waits.
struct Scenario {
    std::vector<std::string> trace;

    void run() {
        bool deterministic = world().deterministic();
        auto mutex = std::make_shared<Mutex>();
        TimePoint start = Clock::now();
        auto log = [this, mutex, start, deterministic](std::string what) {
            std::string line = Thread::current().name() + " " + what;
            if (deterministic) line += " @" + std::to_string((Clock::now() - start).count());
            std::lock_guard g(*mutex);
            trace.push_back(line);
        };
        Thread validate = Thread::startWithRunLoop("cmdValidateThread");
        Thread timer = Thread::startWithRunLoop("timerThread");
        Thread send = Thread::startWithRunLoop("sendAndDecodeThread");

        struct Chunk {
            uint64_t cycle = 0;
        };
        std::atomic<int> delivered{0};
        std::unique_ptr<RtHandoff<Chunk>> handoff;
        handoff = std::make_unique<RtHandoff<Chunk>>(16, Thread::main(), [&] {
            Chunk c;
            while (handoff->pop(c)) {
                uint64_t k = c.cycle;
                log("chunk " + std::to_string(k));
                performOnThread(send, [=, &delivered] {
                    log("decode " + std::to_string(k));
                    performOnThread(validate, [=, &delivered] {
                        log("validate " + std::to_string(k));
                        DispatchQueue::main().async([=, &delivered] {
                            log("deliver " + std::to_string(k));
                            ++delivered;
                        });
                    }, false);
                }, false);
            }
        });
        PeriodicTask render("render", 512, 44100, [&](uint64_t cycle) {
            if (cycle % 4 == 0 && cycle < 40) handoff->push(Chunk{cycle});
        });

        auto answer = std::make_shared<Semaphore>(0);
        Mutex cvMutex;
        ConditionVariable cv;
        std::atomic<int> waitersDone{0};
        Thread::detach("waiterA", [&, answer] {
            bool got = answer->waitFor(500ms);
            log(got ? "answered" : "timed out");
            ++waitersDone;
        });
        Thread::detach("waiterB", [&] {
            std::unique_lock lock(cvMutex);
            bool got = cv.waitFor(lock, 300ms, [] { return false; });
            log(got ? "answered" : "timed out");
            ++waitersDone;
        });
        std::shared_ptr<Timer> check;
        performOnThread(timer, [&, answer] {
            int n = 0;
            check = Timer::schedule(100ms, true, [&, answer, n](Timer&) mutable {
                log("check " + std::to_string(++n));
                if (n == 2) answer->signal();
            });
        }, true);
        render.start();

        ASSERT_TRUE(world().runUntil([&] { return delivered == 10 && waitersDone == 2; }, 10s));
        render.stop();
        check->invalidate();
        world().runUntilIdle();
        handoff.reset();
    }
};

TEST(World, ScenarioRunsIdenticallyTwice) {
    Scenario first;
    first.run();
    if (!world().deterministic()) {
        // Free-running: the order between threads varies, the per-thread story does not.
        auto index = [&](const std::string& line) {
            for (size_t i = 0; i < first.trace.size(); ++i) {
                if (first.trace[i] == line) return int(i);
            }
            return -1;
        };
        for (int k = 0; k < 40; k += 4) {
            std::string n = std::to_string(k);
            int c = index("main chunk " + n), d = index("sendAndDecodeThread decode " + n),
                v = index("cmdValidateThread validate " + n), r = index("main deliver " + n);
            ASSERT_GE(c, 0) << n;
            EXPECT_LT(c, d) << n;
            EXPECT_LT(d, v) << n;
            EXPECT_LT(v, r) << n;
        }
        EXPECT_GE(index("waiterA answered"), 0);
        EXPECT_GE(index("waiterB timed out"), 0);
        return;
    }
    World::endTestWorld();
    World::beginTestWorld();
    Scenario second;
    second.run();
    EXPECT_EQ(first.trace, second.trace);
    // Spot checks, computed independently: the 300 ms wait ends 1 µs late; cycle 36 is due at 37·512/44100 s.
    auto has = [&](const char* line) { return std::find(first.trace.begin(), first.trace.end(), line) != first.trace.end(); };
    EXPECT_TRUE(has("waiterB timed out @300001000"));
    EXPECT_TRUE(has("waiterA answered @200001000"));
    EXPECT_TRUE(has("main deliver 36 @429569161"));
}

// The application (no world) ends as a world does: its threads stop, then its shared instances go most
// recent first while the rest is still there. An instance made inside another's creation (an engine and the
// link it opens) goes after the one that made it, which may still use it from its destructor; left to the
// process's exit, the statics would go in the other order and the destructor would find its link gone.
struct AppLink : Object {
    static inline std::vector<std::string>* ended = nullptr;
    int channel = 7;
    ~AppLink() override { ended->push_back("link"); }
};
struct AppEngine : Object {
    void init() override { Shared<AppLink>::instance(); }
    ~AppEngine() override {
        ended->push_back("engine sees channel " + std::to_string(Shared<AppLink>::instance()->channel));
    }
    static inline std::vector<std::string>* ended = nullptr;
};

TEST(World, TheApplicationEndsItsThreadsAndSharedInstancesInOrder) {
    std::vector<std::string> ended;
    AppLink::ended = AppEngine::ended = &ended;
    World::endTestWorld();
    ASSERT_EQ(World::current(), nullptr);
    Shared<AppEngine>::instance();
    std::atomic<bool> ran{false};
    Thread worker = Thread::startWithRunLoop("worker");
    performOnThread(worker, [&ran] { ran = true; }, true);
    EXPECT_TRUE(ran.load());

    World::endApplication();
    EXPECT_TRUE(worker.isFinished());
    EXPECT_EQ(ended, (std::vector<std::string>{"engine sees channel 7", "link"}));
    World::beginTestWorld();
}

}  // namespace
}  // namespace fnd
