/*
 * Ties a world's life to one Scheduler, which the constructor installs as the process's current
 * one and the destructor takes away again. The driving calls turn a duration into a target time
 * and spin the main thread's run loop up to it. The process without a world shuts down through a
 * similar sequence of its own.
 */
#include "platform/foundation/World.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Shared.h"

namespace fnd {

using detail::Scheduler;

namespace {
std::atomic<World*> g_world{nullptr};
}

World::World(Mode mode) {
    // Checked before anything is installed, so a refused second world leaves the living one's
    // scheduler in place.
    if (g_world.load()) throw std::logic_error("a world is already alive");
    scheduler_ = std::make_unique<Scheduler>(mode == Mode::Deterministic);
    start_ = scheduler_->nowNanos();
    Scheduler::install(scheduler_.get());
    g_world.store(this);
}

// The scheduler stays installed and current() keeps returning this world until the last end
// function has run, so those functions can still use both.
World::~World() {
    scheduler_->stopAll();
    scheduler_->self().runLoop->close();
    for (;;) {
        std::function<void()> fn;
        {
            // The lock covers only the removal. The function runs unlocked, so it may call atEnd()
            // itself; what it adds runs next.
            std::lock_guard g(m_);
            if (atEnd_.empty()) break;
            fn = std::move(atEnd_.back());
            atEnd_.pop_back();
        }
        fn();
    }
    g_world.store(nullptr);
    // Uninstalled before it is freed, so the current scheduler never points at a destroyed object.
    Scheduler::install(nullptr);
    scheduler_.reset();
}

World* World::current() { return g_world.load(); }

void World::endApplication() {
    if (current()) throw std::logic_error("the application's end is for the process without a world");
    Scheduler& scheduler = Scheduler::current();
    scheduler.stopAll();
    scheduler.self().runLoop->close();
    detail::releaseApplicationSharedInstances();
}

namespace {
std::unique_ptr<World>& testWorld() {
    static std::unique_ptr<World> w;
    return w;
}
}  // namespace

// The new world is constructed before the assignment could drop an old one, so a second begin
// without an end throws.
void World::beginTestWorld() { testWorld() = std::make_unique<World>(modeFromEnvironment()); }

void World::endTestWorld() { testWorld().reset(); }

World::Mode World::modeFromEnvironment() {
    const char* v = std::getenv("POS_FREE_RUNNING");
    // Only the exact text "1" selects free running; unset, empty or "true" all give the
    // deterministic mode.
    return v && std::strcmp(v, "1") == 0 ? Mode::FreeRunning : Mode::Deterministic;
}

bool World::deterministic() const { return scheduler_->deterministic(); }

namespace {
void requireMain(Scheduler& s) {
    if (!s.self().isMain) throw std::logic_error("the test world is driven from the main thread");
}
}  // namespace

void World::advance(Duration dt) {
    requireMain(*scheduler_);
    // A negative duration counts as zero, so the target never lies before the present.
    int64_t target = scheduler_->nowNanos() + std::max<int64_t>(dt.count(), 0);
    scheduler_->self().runLoop->spinExact(target, nullptr);
}

void World::runUntilIdle() {
    requireMain(*scheduler_);
    RunLoop& loop = *scheduler_->self().runLoop;
    if (scheduler_->deterministic()) {
        loop.spinExact(scheduler_->nowNanos(), nullptr);
        return;
    }
    // Free-running: until every other thread is blocked with nothing ready, for a few checks in a row.
    int quiet = 0;
    // A bound in real time: after 30 seconds the call returns even if threads are still busy.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (quiet < 3 && std::chrono::steady_clock::now() < limit) {
        while (loop.runOneReady()) {
        }
        // One busy check sets the count back to 0, so the three quiet checks must follow each
        // other directly.
        quiet = scheduler_->othersQuiescent() && !loop.hasReadyWork() ? quiet + 1 : 0;
        // The deadline is one millisecond ahead, which spaces the checks out instead of spinning.
        if (quiet < 3) loop.waitForWork(scheduler_->nowNanos() + 1'000'000, 0, false);
    }
}

bool World::runUntil(const std::function<bool()>& done, Duration limit) {
    requireMain(*scheduler_);
    int64_t target = scheduler_->nowNanos() + std::max<int64_t>(limit.count(), 0);
    return scheduler_->self().runLoop->spinExact(target, &done);
}

Duration World::elapsed() const { return Duration(scheduler_->nowNanos() - start_); }

void World::setDate(Date date) { scheduler_->setDate(date.secondsSince1970); }

void World::setTimeZone(std::string zone) { DeviceLocale::setTimeZone(std::move(zone)); }

void World::setOutsideWaitLimit(std::chrono::milliseconds limit) { scheduler_->setOutsideWaitLimit(limit); }

std::vector<World::PendingCall> World::pending() const {
    std::vector<PendingCall> out;
    for (auto& rec : scheduler_->threads()) {
        if (rec->getState() == detail::ThreadRecord::State::Finished) continue;
        Thread t(rec);
        for (auto& p : rec->runLoop->pending()) out.push_back({t, p});
    }
    return out;
}

std::vector<Thread> World::threads() const {
    std::vector<Thread> out;
    for (auto& rec : scheduler_->threads()) {
        if (rec->getState() != detail::ThreadRecord::State::Finished) out.emplace_back(rec);
    }
    return out;
}

void World::atEnd(std::function<void()> fn) {
    // The list has its own lock, so threads can register end functions concurrently.
    std::lock_guard g(m_);
    atEnd_.push_back(std::move(fn));
}

}  // namespace fnd
