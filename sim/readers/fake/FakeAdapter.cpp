/*
 * Stands in for a card reader adapter: every request is logged by name and argument, and KSN and
 * card reads are answered from preset fields instead of a device. Requests go through report(),
 * which queues the matching callback on a run loop, so answers come after the request has
 * returned. stopSwipe() cancels whatever is still queued by moving a shared generation counter on.
 */
#include "sim/readers/fake/FakeAdapter.h"

#include "platform/foundation/RunLoop.h"
#include "reader/manager/POSAdapterTable.h"

namespace sim {

FakeAdapter::FakeAdapter(POSType type) { setCurrentPosType(type); }

void FakeAdapter::install(const std::shared_ptr<FakeAdapter>& fake, std::initializer_list<POSType> types) {
    // The lambda holds a shared_ptr copy, so every listed type gets this same instance and the
    // fake lives as long as its factory is kept.
    for (POSType type : types) POSAdapterTable::setAdapter(type, [fake] { return fake; });
}

std::vector<FakeAdapter::Call> FakeAdapter::calls() const {
    std::lock_guard lock(m_);
    return calls_;
}

std::vector<std::string> FakeAdapter::callNames() const {
    std::vector<std::string> names;
    // calls() returns a copy made under the lock, so the loop runs without holding it.
    for (const Call& call : calls()) names.push_back(call.name);
    return names;
}

void FakeAdapter::record(std::string name, std::string argument) {
    std::lock_guard lock(m_);
    calls_.push_back({std::move(name), std::move(argument)});
}

void FakeAdapter::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    record("setListener", manager ? "manager" : "none");
    BTBaseManager::setListener(manager);
}

void FakeAdapter::getKsn() {
    record("getKsn");
    answerKsn();
}

void FakeAdapter::getExtKsn() {
    record("getExtKsn");
    answerKsn();
}

void FakeAdapter::answerKsn() {
    report(delay, [](FakeAdapter& f) {
        // The preset is looked up when the answer is delivered, so a change made during the delay
        // still counts.
        if (f.ksn) {
            f.didGetKsn(*f.ksn);
        } else {
            f.didGetKsnFaield(f.ksnFailure);
        }
    });
}

void FakeAdapter::getCardNo() {
    record("getCardNo");
    startRead(false);
}

void FakeAdapter::getCardData() {
    record("getCardData");
    startRead(true);
}

void FakeAdapter::startRead(bool readsCardData) {
    for (const auto& entry : states) {
        report({}, [state = entry.first, msg = entry.second](FakeAdapter& f) { f.didPOSStateTypeChange(state, msg); });
    }
    // With answersReads off, the read reports its states and then stays pending, with neither a
    // result nor a failure.
    if (!answersReads) return;
    report(delay, [readsCardData](FakeAdapter& f) {
        if (!readsCardData) {
            if (f.cardNo) {
                f.didGetCardNo(*f.cardNo);
            } else {
                f.didGetCardNoFaield(f.cardNoFailure);
            }
        } else if (f.cardData) {
            f.didGetCardData(f.cardData->cardInfo, f.cardData->password);
        } else {
            f.didGetCardDataFaield(f.cardDataFailure);
        }
    });
}

void FakeAdapter::stopSwipe() {
    record("stopSwipe");
    // Drops every report queued so far, a pending KSN answer included; later requests capture the
    // new value and are delivered.
    ++generation_;
}

void FakeAdapter::posPaySucceed(bool approved, const std::string& msg) {
    // The outcome becomes a prefix: approved with "ok" is logged as "1 ok".
    record("posPaySucceed", std::string(approved ? "1 " : "0 ") + msg);
}

void FakeAdapter::print(const std::string& text, int copies) {
    record("print", std::to_string(copies) + " " + text);
}

void FakeAdapter::report(fnd::Duration after, std::function<void(FakeAdapter&)> work) {
    const uint64_t generation = generation_;
    // A weak reference keeps a queued report from prolonging the fake's life; if the fake is gone
    // by then, the work is skipped.
    std::weak_ptr<FakeAdapter> self = weakSelf<FakeAdapter>();
    const fnd::Thread thread = reportThread ? reportThread : fnd::Thread::main();
    thread.runLoop().performAfterDelay(after, [self, generation, work = std::move(work)] {
        auto fake = self.lock();
        if (fake && fake->generation_ == generation) work(*fake);
    });
}

}  // namespace sim
