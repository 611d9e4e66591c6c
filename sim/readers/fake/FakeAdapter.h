#pragma once
// A scriptable reader adapter, so that the reader facade, its managers and the screens of a payment can be
// exercised without a reader library: it answers reader-number, card-number and card-data reads as
// scripted, with progress states first and the result after a delay in virtual time, on the main thread or
// on a named platform thread, and it records every call the manager makes.
//
//   auto fake = fnd::make<sim::FakeAdapter>(6);
//   sim::FakeAdapter::install(fake, {6});
//   fake->cardData = CardInfo{"FF0102", std::nullopt};   // the PIN is then asked on the phone
//   fake->delay = fnd::fromSeconds(1);
//   fake->reportThread = fnd::Thread::startWithRunLoop("reader.io");
#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"
#include "reader/manager/BTBaseManager.h"
#include "reader/manager/CardInfoString.h"

namespace sim {

class FakeAdapter : public BTBaseManager {
public:
    struct Call {
        std::string name;      // the operation: "setListener", "getKsn", "getExtKsn", "getCardNo", ...
        std::string argument;  // "manager" / "none" for setListener, "1" / "0" and the message for the outcome
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit FakeAdapter(POSType type);

    // Makes the fake the adapter of each type.
    static void install(const std::shared_ptr<FakeAdapter>& fake, std::initializer_list<POSType> types);

    // --- the script (set before the read) ---
    // The reader number, or none for a failure with ksnFailure.
    std::optional<std::string> ksn = "0123456789ABCDEF";
    std::string ksnFailure = "获取失败";
    // The card number, or none for a failure with cardNoFailure.
    std::optional<std::string> cardNo = "6222020000000000000";
    std::string cardNoFailure = "卡号数据错误，请重试";
    // The card data and PIN field, or none for a failure with cardDataFailure.
    std::optional<CardInfo> cardData = CardInfo{"FF0102030405", std::nullopt};
    std::string cardDataFailure = "数据传输错误，请重试";
    // Progress reported at the start of every card read.
    std::vector<std::pair<POSStateType, std::string>> states{{POSStateWaitingForCard, "请刷卡"}};
    // False: a card read reports its states and then nothing (no card comes).
    bool answersReads = true;
    // How long after the request a result comes (virtual time).
    fnd::Duration delay{};
    // The thread the reports come on; none: the main thread.
    fnd::Thread reportThread;

    std::vector<Call> calls() const;
    std::vector<std::string> callNames() const;

    // --- the adapter ---
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;
    void getKsn() override;
    void getExtKsn() override;
    void getCardNo() override;
    void getCardData() override;
    // Pending reports of the read are dropped, as a reader stops talking when it is stopped.
    void stopSwipe() override;
    void posPaySucceed(bool approved, const std::string& msg) override;
    using AudioBaseManager::print;
    void print(const std::string& text, int copies) override;

protected:
    void record(std::string name, std::string argument = {});
    // Reports the scripted reader number after the delay.
    void answerKsn();
    // Runs the report on the report thread after the delay, unless a stop came in between.
    void report(fnd::Duration after, std::function<void(FakeAdapter&)> work);

private:
    void startRead(bool cardData);

    mutable std::mutex m_;
    std::vector<Call> calls_;
    std::atomic<uint64_t> generation_{0};
};

}  // namespace sim
