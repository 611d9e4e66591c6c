#include "platform/foundation/Scheduler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "platform/foundation/RunLoop.h"

namespace fnd::detail {

namespace {

void futexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* relative) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, relative, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t systemNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isProcessMainThread() { return ::gettid() == ::getpid(); }

std::atomic<uint64_t> g_nextSchedulerId{1};
std::atomic<Scheduler*> g_installed{nullptr};

thread_local ThreadRecord* tl_record = nullptr;
thread_local uint64_t tl_schedulerId = 0;

const char* stateName(ThreadRecord::State s) {
    switch (s) {
        case ThreadRecord::State::NotStarted: return "not started";
        case ThreadRecord::State::Ready: return "ready";
        case ThreadRecord::State::Running: return "running";
        case ThreadRecord::State::Parked: return "blocked";
        case ThreadRecord::State::Outside: return "in an outside call";
        case ThreadRecord::State::Finished: return "finished";
    }
    return "?";
}

// The OS threads of the process that run platform threads, shared by every scheduler: a platform thread
// starts on one left idle by a thread that finished, of its own world or an earlier one, and an OS thread
// is made only when none is idle. Making an OS thread (its stack, and under the sanitizers its shadow and
// caches) costs far more than most platform threads do, and a test starts a world of its own.
class WorkerPool {
public:
    // Kept for the process's life: the idle workers wait on until it ends.
    static WorkerPool& instance() {
        static WorkerPool* pool = new WorkerPool();
        return *pool;
    }

    void run(std::function<void()> job) {
        std::unique_lock lk(m_);
        if (!idle_.empty()) {
            // The most recently idle worker: its stack is the likeliest to be warm.
            Worker* w = idle_.back();
            idle_.pop_back();
            w->job = std::move(job);
            w->wake.store(1, std::memory_order_release);
            lk.unlock();
            futexWake(w->wake);
            return;
        }
        Worker* w = workers_.emplace_back(std::make_unique<Worker>()).get();
        w->job = std::move(job);
        lk.unlock();
        std::thread([w] { workerMain(w); }).detach();
    }

    // Called by a job on its way out: from here on the worker may be handed the next job, which it starts
    // once this one has returned. False when enough are idle, and the worker ends after its job.
    bool idleFromHere() {
        Worker* w = tl_worker;
        if (!w || w->idle) return w != nullptr;
        std::lock_guard lk(m_);
        if (idle_.size() >= kMaxIdle) return false;
        w->wake.store(0, std::memory_order_relaxed);
        idle_.push_back(w);
        w->idle = true;
        return true;
    }

private:
    struct Worker {
        std::atomic<uint32_t> wake{0};
        std::function<void()> job;  // under m_ until the worker is woken
        bool idle = false;          // the worker's own: it is on the idle list
    };
    static constexpr size_t kMaxIdle = 64;

    WorkerPool() {
        // A forked child has none of the parent's OS threads: it makes its own.
        pthread_atfork([] { instance().m_.lock(); }, [] { instance().m_.unlock(); },
                       [] {
                           WorkerPool& pool = instance();
                           pool.idle_.clear();
                           pool.m_.unlock();
                       });
    }

    static void workerMain(Worker* w) {
        tl_worker = w;
        WorkerPool& pool = instance();
        std::function<void()> job;
        {
            std::lock_guard lk(pool.m_);
            job = std::move(w->job);
        }
        for (;;) {
            job();
            job = nullptr;  // what the job captured goes before the worker waits
            if (!pool.idleFromHere()) break;
            while (w->wake.load(std::memory_order_acquire) == 0) futexWait(w->wake, 0, nullptr);
            std::lock_guard lk(pool.m_);
            w->idle = false;
            job = std::move(w->job);
        }
        tl_worker = nullptr;
        std::lock_guard lk(pool.m_);
        std::erase_if(pool.workers_, [w](const std::unique_ptr<Worker>& p) { return p.get() == w; });
    }

    static thread_local Worker* tl_worker;
    std::mutex m_;
    std::vector<std::unique_ptr<Worker>> workers_;  // every worker whose OS thread has not ended
    std::vector<Worker*> idle_;                     // most recently idle last
};

thread_local WorkerPool::Worker* WorkerPool::tl_worker = nullptr;

}  // namespace

// Platform threads of a scheduler on an OS thread, counted so that the scheduler outlives their last step.
struct Scheduler::Jobs {
    std::mutex m;
    std::condition_variable none;
    size_t running = 0;
    void begin() {
        std::lock_guard lk(m);
        ++running;
    }
    void end() {
        std::lock_guard lk(m);
        if (--running == 0) none.notify_all();
    }
    void awaitNone() {
        std::unique_lock lk(m);
        none.wait(lk, [this] { return running == 0; });
    }
};

bool Parker::wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
        if (permit.exchange(0, std::memory_order_acq_rel) == 1) return true;
        if (!deadline) {
            futexWait(permit, 0, nullptr);
            continue;
        }
        auto left = *deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return permit.exchange(0, std::memory_order_acq_rel) == 1;
        }
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        futexWait(permit, 0, &ts);
    }
}

void Parker::post() {
    if (permit.exchange(1, std::memory_order_acq_rel) == 0) futexWake(permit);
}

// ---------------------------------------------------------------------------------------------------------

Scheduler::Scheduler(bool deterministic)
    : deterministic_(deterministic), id_(g_nextSchedulerId++) {
    if (deterministic_) {
        // Virtual time starts at 10 s so that a zero time point never means "now".
        now_ = 10'000'000'000;
        setDate(1767225600.0);  // 2026-01-01 00:00:00 UTC
    }
    if (isProcessMainThread() || deterministic_) {
        auto rec = std::make_shared<ThreadRecord>();
        rec->scheduler = this;
        rec->name = "main";
        rec->isMain = true;
        rec->scheduled = deterministic_;
        rec->weakSelf = rec;
        rec->runLoop.reset(new RunLoop(rec.get()));
        rec->setState(ThreadRecord::State::Running);
        main_ = rec;
        threads_.push_back(rec);
        running_ = rec.get();
        tl_record = rec.get();
        tl_schedulerId = id_;
    }
    jobs_ = std::make_shared<Jobs>();
    monitorJob_ = std::make_shared<Jobs>();
    if (deterministic_) {
        monitorJob_->begin();
        WorkerPool::instance().run([this, done = monitorJob_] {
            monitor();
            // Idle before the scheduler's end returns, for the threads of the next world.
            WorkerPool::instance().idleFromHere();
            done->end();
        });
    }
}

Scheduler::~Scheduler() {
    {
        std::lock_guard lk(m_);
        monitorExit_ = true;
    }
    monitorCv_.notify_all();
    monitorJob_->awaitNone();
    awaitOsThreads();
    if (tl_schedulerId == id_) {
        tl_record = nullptr;
        tl_schedulerId = 0;
    }
}

Scheduler& Scheduler::current() {
    if (Scheduler* s = g_installed.load(std::memory_order_acquire)) return *s;
    static Scheduler* processWide = new Scheduler(false);
    return *processWide;
}

void Scheduler::install(Scheduler* s) { g_installed.store(s, std::memory_order_release); }

int64_t Scheduler::nowNanos() const {
    return deterministic_ ? now_.load(std::memory_order_acquire) : steadyNanos();
}

void Scheduler::setDate(double secondsSince1970) {
    dateOffset_ = int64_t(secondsSince1970 * 1e9) - nowNanos();
    dateSet_ = true;
}

double Scheduler::date() const {
    if (!dateSet_.load()) return double(systemNanos()) / 1e9;
    return double(dateOffset_.load() + nowNanos()) / 1e9;
}

ThreadRecord& Scheduler::self() {
    if (tl_schedulerId == id_ && tl_record) return *tl_record;
    std::lock_guard lk(m_);
    if (isProcessMainThread() && !main_) {
        auto rec = std::make_shared<ThreadRecord>();
        rec->scheduler = this;
        rec->name = "main";
        rec->isMain = true;
        rec->weakSelf = rec;
        rec->runLoop.reset(new RunLoop(rec.get()));
        rec->setState(ThreadRecord::State::Running);
        main_ = rec;
        threads_.push_back(rec);
    }
    if (isProcessMainThread()) {
        tl_record = main_.get();
    } else {
        // A thread the platform did not create (a library's own thread): it may post work and signal,
        // but it takes no part in the baton.
        auto rec = std::make_shared<ThreadRecord>();
        rec->scheduler = this;
        rec->weakSelf = rec;
        rec->runLoop.reset(new RunLoop(rec.get()));
        rec->setState(ThreadRecord::State::Running);
        foreign_.push_back(rec);
        tl_record = rec.get();
    }
    tl_schedulerId = id_;
    return *tl_record;
}

std::shared_ptr<ThreadRecord> Scheduler::selfShared() { return self().weakSelf.lock(); }

std::shared_ptr<ThreadRecord> Scheduler::mainRecord() {
    {
        std::lock_guard lk(m_);
        if (main_) return main_;
    }
    if (isProcessMainThread()) return selfShared();
    return nullptr;
}

std::vector<std::shared_ptr<ThreadRecord>> Scheduler::threads() {
    std::lock_guard lk(m_);
    return threads_;
}

void Scheduler::reapLocked() {
    // Forgets finished threads, so that a long-running application does not collect them.
    std::erase_if(threads_, [](const std::shared_ptr<ThreadRecord>& t) {
        return !t->isMain && t->getState() == ThreadRecord::State::Finished && t->body == nullptr &&
               t->joiners.empty();
    });
}

std::shared_ptr<ThreadRecord> Scheduler::spawn(std::string name, std::function<void()> body, bool) {
    auto rec = std::make_shared<ThreadRecord>();
    rec->scheduler = this;
    rec->name = std::move(name);
    rec->scheduled = deterministic_;
    rec->weakSelf = rec;
    rec->runLoop.reset(new RunLoop(rec.get()));
    rec->body = std::move(body);
    {
        std::lock_guard lk(m_);
        if (stopping_) {
            rec->body = nullptr;
            rec->setState(ThreadRecord::State::Finished);
            return rec;
        }
        if (threads_.size() > 64) reapLocked();
        threads_.push_back(rec);
        if (deterministic_) {
            rec->setState(ThreadRecord::State::Ready);
            rec->keyTime = now_;
            rec->keySeq = nextSeq();
        }
        jobs_->begin();
        // The record goes with threadMain's end, before the count does: nothing of it stays on an idle worker,
        // and nothing of it outlives the scheduler.
        WorkerPool::instance().run([this, rec, done = jobs_]() mutable {
            threadMain(std::move(rec));
            done->end();
        });
        // Started by a thread outside the baton while nobody holds it.
        if (deterministic_ && running_ == nullptr) handOffLocked();
    }
    return rec;
}

void Scheduler::waitForBaton(ThreadRecord& me) {
    while (me.go.load(std::memory_order_acquire) == 0) futexWait(me.go, 0, nullptr);
    me.go.store(0, std::memory_order_relaxed);
}

void Scheduler::awaitOsThreads() { jobs_->awaitNone(); }

void Scheduler::threadMain(std::shared_ptr<ThreadRecord> rec) {
    tl_record = rec.get();
    tl_schedulerId = id_;
    if (deterministic_) {
        waitForBaton(*rec);
    } else {
        rec->setState(ThreadRecord::State::Running);
    }
    try {
        if (!stopping_) rec->body();
    } catch (const ThreadStopped&) {
    }
    // From here on a wait (in a destructor, say) waits rather than throws.
    rec->stopDelivered = true;
    {
        // What the body captured and whatever the loop still holds go now, while this thread may still
        // run platform code (in a deterministic world it holds the baton).
        auto body = std::move(rec->body);
        rec->body = nullptr;
        try {
            body = nullptr;
            rec->runLoop->close();
        } catch (const ThreadStopped&) {
        }
    }
    std::unique_lock lk(m_);
    rec->setState(ThreadRecord::State::Finished);
    auto joiners = std::move(rec->joiners);
    rec->joiners.clear();
    // The OS thread is idle from the instant its thread is finished, so that a thread started after a join
    // runs on it.
    WorkerPool::instance().idleFromHere();
    if (deterministic_) {
        for (auto* j : joiners) {
            if (!j->scheduled) {
                j->parker.post();
            } else if (j->getState() == ThreadRecord::State::Parked) {
                j->setState(ThreadRecord::State::Ready);
                j->hasDeadline = false;
                j->watcher = false;
                j->keyTime = now_;
                j->keySeq = nextSeq();
            } else {
                j->pendingWake = true;
            }
        }
        wakeWatchersLocked(rec.get());
        running_ = nullptr;
        handOffLocked();
    } else {
        lk.unlock();
        for (auto* j : joiners) j->parker.post();
    }
    tl_record = nullptr;
    tl_schedulerId = 0;
}

void Scheduler::join(ThreadRecord& t) {
    ThreadRecord& me = self();
    if (&me == &t) return;
    for (;;) {
        {
            std::lock_guard lk(m_);
            if (t.getState() == ThreadRecord::State::Finished) return;
            if (std::find(t.joiners.begin(), t.joiners.end(), &me) == t.joiners.end()) t.joiners.push_back(&me);
        }
        try {
            park(std::nullopt, 0);
        } catch (...) {
            std::lock_guard lk(m_);
            std::erase(t.joiners, &me);
            throw;
        }
    }
}

void Scheduler::checkStop(ThreadRecord& me) {
    // Thrown once per thread: if it is swallowed, later waits block as usual rather than spin.
    if (stopping_.load() && !me.isMain && !me.stopDelivered && std::uncaught_exceptions() == 0) {
        me.stopDelivered = true;
        throw ThreadStopped{};
    }
}

void Scheduler::grantLocked(ThreadRecord& t) {
    t.setState(ThreadRecord::State::Running);
    t.hasDeadline = false;
    t.watcher = false;
    running_ = &t;
    t.go.store(1, std::memory_order_release);
    futexWake(t.go);
}

void Scheduler::wakeWatchersLocked(ThreadRecord* stepper) {
    for (auto& r : threads_) {
        if (r.get() != stepper && r->watcher && r->getState() == ThreadRecord::State::Parked) {
            r->setState(ThreadRecord::State::Ready);
            r->watcher = false;
            r->hasDeadline = false;
            r->keyTime = now_;
            r->keySeq = nextSeq();
            r->outsideSeen = outsideEpoch_;
        }
    }
}

void Scheduler::takeRealtimeWakesLocked() {
    if (!realtimeWakes_.exchange(false)) return;
    for (auto& r : threads_) {
        if (!r->realtimeWake.exchange(false)) continue;
        if (r->getState() == ThreadRecord::State::Parked) {
            r->setState(ThreadRecord::State::Ready);
            r->watcher = false;
            r->hasDeadline = false;
            r->keyTime = now_;
            r->keySeq = nextSeq();
        } else if (r->getState() != ThreadRecord::State::Finished) {
            r->pendingWake = true;
        }
    }
}

void Scheduler::handOffLocked() {
    takeRealtimeWakesLocked();
    ThreadRecord* best = nullptr;
    for (auto& r : threads_) {
        auto s = r->getState();
        bool candidate = s == ThreadRecord::State::Ready || (s == ThreadRecord::State::Parked && r->hasDeadline);
        if (!candidate) continue;
        if (!best || std::pair(r->keyTime, r->keySeq) < std::pair(best->keyTime, best->keySeq)) best = r.get();
    }
    int64_t now = now_.load();
    // Time moves on, or a wait that comes after the outside work ends, only once that work is done (or has
    // been waited for long enough).
    const bool waitsForOutside =
        best && (best->keyTime > now || (best->afterOutside && best->getState() == ThreadRecord::State::Parked));
    bool outsideHolds = false;
    if (waitsForOutside && (outsideCalls_ > 0 || !operations_.empty())) {
        const auto realNow = std::chrono::steady_clock::now();
        outsideHolds = outsidePendingLocked(realNow);
        if (outsideHolds) {
            // The limit counts from when the world first waited, however often the threads in outside calls
            // come back in between.
            if (outsideCalls_ > 0 && !outsideWaitSince_) outsideWaitSince_ = realNow;
            for (auto& [id, op] : operations_)
                if (!op.waitedSince && operationWaitsLocked(op.key, realNow, op.waitedSince)) op.waitedSince = realNow;
        }
    }
    if (!best || (waitsForOutside && outsideHolds)) {
        running_ = nullptr;
        ++stallEpoch_;
        monitorCv_.notify_all();
        return;
    }
    if (best->keyTime > now) {
        now_.store(best->keyTime, std::memory_order_release);
        outsideExpired_ = false;
        outsideWaitSince_.reset();
    }
    best->timedOut = best->getState() == ThreadRecord::State::Parked;
    grantLocked(*best);
}

bool Scheduler::parkFree(ThreadRecord& me, std::optional<int64_t> deadline, bool watch) {
    checkStop(me);
    std::optional<std::chrono::steady_clock::time_point> realDeadline;
    auto realNow = std::chrono::steady_clock::now();
    if (deadline) {
        int64_t left = *deadline - nowNanos();
        realDeadline = realNow + std::chrono::nanoseconds(std::max<int64_t>(left, 0));
    }
    bool capped = false;
    if (watch) {
        // Without a scheduler to say when another thread has taken a step, a watching spin re-checks its
        // condition every few milliseconds.
        auto cap = realNow + std::chrono::milliseconds(2);
        if (!realDeadline || cap < *realDeadline) {
            realDeadline = cap;
            capped = true;
        }
    }
    me.setState(ThreadRecord::State::Parked);
    bool woke = me.parker.wait(realDeadline);
    me.setState(ThreadRecord::State::Running);
    checkStop(me);
    return woke || capped;
}

bool Scheduler::park(std::optional<int64_t> deadline, uint64_t order, bool watch, bool afterOutside) {
    ThreadRecord& me = self();
    // A wait for the "distant future" has no deadline worth jumping virtual time to: an idle world with
    // only such waits is blocked, not a century older.
    if (deadline && *deadline - nowNanos() >= kFarFuture.count() / 2) deadline.reset();
    if (!me.scheduled) return parkFree(me, deadline, watch);
    if (me.getState() == ThreadRecord::State::Outside) {
        throw std::logic_error("a platform wait inside an outside call: make only the real call there");
    }
    checkStop(me);
    std::unique_lock lk(m_);
    if (me.pendingWake) {
        me.pendingWake = false;
        return true;
    }
    if (watch && me.outsideSeen != outsideEpoch_) {
        // The outside work changed since this watcher last looked (a request reached its server, then the
        // server held it): it looks again at this instant before the world may go on without it.
        me.outsideSeen = outsideEpoch_;
        return true;
    }
    me.setState(ThreadRecord::State::Parked);
    me.hasDeadline = deadline.has_value();
    me.keyTime = deadline.value_or(0);
    me.keySeq = order;
    me.timedOut = false;
    me.watcher = watch;
    me.afterOutside = afterOutside && deadline.has_value();
    if (!watch) wakeWatchersLocked(&me);
    running_ = nullptr;
    handOffLocked();
    lk.unlock();
    waitForBaton(me);
    lk.lock();
    bool woke = !me.timedOut;
    me.timedOut = false;
    lk.unlock();
    checkStop(me);
    return woke;
}

void Scheduler::unpark(ThreadRecord& t) {
    if (!t.scheduled) {
        t.parker.post();
        return;
    }
    std::lock_guard lk(m_);
    if (t.getState() == ThreadRecord::State::Parked) {
        t.setState(ThreadRecord::State::Ready);
        t.hasDeadline = false;
        t.watcher = false;
        t.keyTime = now_;
        t.keySeq = nextSeq();
        if (running_ == nullptr) handOffLocked();
    } else if (t.getState() != ThreadRecord::State::Finished) {
        t.pendingWake = true;
    }
}

void Scheduler::unparkRealtime(ThreadRecord& t) {
    if (!t.scheduled) {
        t.parker.post();
        return;
    }
    if (tl_schedulerId == id_ && tl_record && tl_record->scheduled) {
        // A scheduled producer holds the baton: the wake is taken at its next scheduling point.
        t.realtimeWake.store(true);
        realtimeWakes_.store(true);
        return;
    }
    unpark(t);
}

bool Scheduler::operationWaitsLocked(const std::string& key, std::chrono::steady_clock::time_point realNow,
                                     const std::optional<std::chrono::steady_clock::time_point>& waitedSince) const {
    if (waitedSince && *waitedSince + outsideLimit_ <= realNow) return false;
    if (key.empty()) return true;
    return std::none_of(holds_.begin(), holds_.end(), [&key](const auto& hold) { return hold.second == key; });
}

bool Scheduler::outsidePendingLocked(std::chrono::steady_clock::time_point realNow) const {
    if (outsideCalls_ > 0 && !outsideExpired_) return true;
    for (const auto& [id, op] : operations_)
        if (operationWaitsLocked(op.key, realNow, op.waitedSince)) return true;
    return false;
}

void Scheduler::outsideChangedLocked() {
    if (operations_.empty() && outsideCalls_ == 0) outsideWaitSince_.reset();
    // What the outside did before this change (a reply handed over, a request recorded by a server in the
    // process) may be what a watcher waits for: it looks at this instant before time moves on.
    ++outsideEpoch_;
    wakeWatchersLocked(nullptr);
    if (deterministic_ && running_ == nullptr) handOffLocked();
    monitorCv_.notify_all();
}

uint64_t Scheduler::outsideBegin() {
    std::lock_guard lk(m_);
    const uint64_t id = nextOutsideId_++;
    operations_.emplace(id, Operation{});
    return id;
}

void Scheduler::outsideKey(uint64_t operation, std::string key) {
    std::lock_guard lk(m_);
    if (auto it = operations_.find(operation); it != operations_.end()) it->second.key = std::move(key);
    // Held already by its peer (the key came late): the world need not wait for it any more.
    outsideChangedLocked();
}

void Scheduler::outsideEnd(uint64_t operation) {
    std::lock_guard lk(m_);
    operations_.erase(operation);
    outsideChangedLocked();
}

uint64_t Scheduler::holdBegin(std::string key) {
    std::lock_guard lk(m_);
    const uint64_t id = nextOutsideId_++;
    holds_.emplace(id, std::move(key));
    outsideChangedLocked();
    return id;
}

void Scheduler::holdEnd(uint64_t hold) {
    std::lock_guard lk(m_);
    holds_.erase(hold);
    monitorCv_.notify_all();
}

void Scheduler::enterOutside(bool holds) {
    ThreadRecord& me = self();
    std::lock_guard lk(m_);
    if (holds) ++outsideCalls_;
    if (!me.scheduled) return;
    me.setState(ThreadRecord::State::Outside);
    wakeWatchersLocked(&me);
    running_ = nullptr;
    handOffLocked();
}

void Scheduler::leaveOutside(bool holds) {
    ThreadRecord& me = self();
    std::unique_lock lk(m_);
    if (holds) --outsideCalls_;
    if (operations_.empty() && outsideCalls_ == 0) outsideWaitSince_.reset();
    monitorCv_.notify_all();
    if (!me.scheduled) return;
    me.setState(ThreadRecord::State::Ready);
    me.keyTime = now_;
    me.keySeq = nextSeq();
    if (running_ == nullptr) handOffLocked();
    lk.unlock();
    waitForBaton(me);
}

void Scheduler::stopAll() {
    ThreadRecord& me = self();
    stopping_ = true;
    {
        std::lock_guard lk(m_);
        for (auto& r : threads_) {
            if (r.get() == &me) continue;
            if (deterministic_) {
                if (r->getState() == ThreadRecord::State::Parked) {
                    r->setState(ThreadRecord::State::Ready);
                    r->hasDeadline = false;
                    r->watcher = false;
                    r->keyTime = now_;
                    r->keySeq = nextSeq();
                }
            } else {
                r->parker.post();
            }
        }
    }
    for (;;) {
        bool done = true;
        {
            std::lock_guard lk(m_);
            for (auto& r : threads_) {
                if (r.get() != &me && r->getState() != ThreadRecord::State::Finished) {
                    done = false;
                    if (!deterministic_) r->parker.post();
                }
            }
        }
        if (done) break;
        if (deterministic_) {
            park(std::nullopt, 0, true);
        } else {
            me.parker.wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
        }
    }
    awaitOsThreads();
}

bool Scheduler::othersQuiescent() {
    ThreadRecord& me = self();
    std::lock_guard lk(m_);
    for (auto& r : threads_) {
        if (r.get() == &me) continue;
        auto s = r->getState();
        if (s == ThreadRecord::State::Finished) continue;
        if (s != ThreadRecord::State::Parked) return false;
        if (r->runLoop && r->runLoop->hasReadyWork()) return false;
    }
    return true;
}

std::string Scheduler::describe() {
    std::ostringstream out;
    std::lock_guard lk(m_);
    out << "virtual time " << now_.load() << " ns, " << operations_.size() << " outside operation(s) ("
        << holds_.size() << " held by their peers), " << outsideCalls_ << " outside call(s)\n";
    for (auto& r : threads_) {
        out << "  thread \"" << r->name << "\": " << stateName(r->getState());
        if (r->getState() == ThreadRecord::State::Parked) {
            if (r->hasDeadline) out << " until " << r->keyTime;
            if (r->watcher) out << " (watching)";
        }
        out << "\n";
    }
    return out.str();
}

void Scheduler::monitor() {
    std::unique_lock lk(m_);
    while (!monitorExit_) {
        if (running_ != nullptr) {
            monitorCv_.wait(lk);
            continue;
        }
        uint64_t epoch = stallEpoch_;
        bool candidates = false;
        for (auto& r : threads_) {
            auto s = r->getState();
            if (s == ThreadRecord::State::Ready || (s == ThreadRecord::State::Parked && r->hasDeadline)) candidates = true;
        }
        const auto realNow = std::chrono::steady_clock::now();
        bool waitingOutside = candidates && outsidePendingLocked(realNow);
        if (candidates && !waitingOutside) {
            // A thread is due and nothing outside holds it any more: the outside wait's limit passed before
            // this watch came to look (a busy machine), so the world goes on now rather than stall.
            handOffLocked();
            continue;
        }
        // Until the first of the outside waits reaches the limit.
        auto until = realNow + stallLimit_;
        if (waitingOutside) {
            if (outsideCalls_ > 0 && !outsideExpired_ && outsideWaitSince_)
                until = std::min(until, *outsideWaitSince_ + outsideLimit_);
            for (const auto& [id, op] : operations_)
                if (op.waitedSince && operationWaitsLocked(op.key, realNow, op.waitedSince))
                    until = std::min(until, *op.waitedSince + outsideLimit_);
        }
        bool changed = monitorCv_.wait_until(lk, until, [&] {
            return monitorExit_ || running_ != nullptr || stallEpoch_ != epoch;
        });
        if (changed || monitorExit_) continue;
        if (waitingOutside) {
            // An outside wait took too long: the world goes on without it (an operation's wait ends by itself).
            if (outsideWaitSince_ && *outsideWaitSince_ + outsideLimit_ <= std::chrono::steady_clock::now())
                outsideExpired_ = true;
            handOffLocked();
            continue;
        }
        bool anyAlive = false;
        for (auto& r : threads_) {
            if (r->getState() != ThreadRecord::State::Finished) anyAlive = true;
        }
        if (!anyAlive) continue;
        lk.unlock();
        std::string dump = describe();
        std::fprintf(stderr, "fnd: every platform thread is blocked and nothing is due (deadlock)\n%s", dump.c_str());
        std::abort();
    }
}

}  // namespace fnd::detail
