// Arbitrary Corva reply records (any command, status, lengths negative or past the fields) into the Corva
// Bluetooth adapter's reply dispatch, arbitrary V50 dictionaries into the V50 adapter and arbitrary zf200
// texts into the zf200 builder. A Corva or zf200 card data string that goes up is a marker, a count and hex
// of the counted length, a V50 one a marker and hex; anything else must fail the read. Layout: byte 0
// selects the path (0 Corva record, 1 V50, 2 zf200), byte 1 the read and the dataArrive status; the rest is
// the record's bytes, or texts separated by zero bytes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/World.h"
#include "reader/corva/CorvaReplyRecord.h"
#include "reader/manager/BTDFB.h"
#include "reader/manager/BTV50.h"
#include "reader/manager/CardInfoString.h"
#include "fuzz/reader_manager_fuzz_support.h"

namespace {

using namespace reader_manager_fuzz;

// The zf200 reader's data passes as it came, in either case; the Corva strings are upper-cased.
void checkCounted(const std::string& data, bool upper = true) {
    checkCountedHex(data, upper);
    check(data.rfind("FA00", 0) == 0 || data.rfind("FB00", 0) == 0);
}

struct Checker : ZkPOSDelegate {
    void zkPOSKsn(POSType type, const std::string& ksn) override {
        if (type) check(ksn.size() == 16);
    }
    void zkPOSCardNo(POSType type, const std::string& cardNo) override {
        if (type) check(cardNo.size() > 8);
    }
    void zkPOSCardData(POSType type, const std::string& cardData, const std::optional<std::string>& pin) override {
        if (!type) return;
        check(pin == std::optional<std::string>("000000"));
        if (type == 25) {
            check(cardData.size() > 4 && cardData.size() % 2 == 0 && isHex(cardData, true));
            check(cardData.rfind("FA00", 0) == 0 || cardData.rfind("FB00", 0) == 0);
        } else {
            checkCounted(cardData);
        }
    }
    void zkPOSPosState(POSType, POSStateType, const std::string&) override {}
};

struct NullCorva : BTDFB::Driver {
    void setCommunication(std::weak_ptr<corva::CommunicationCallBack>) override {}
    void setDebug(int) override {}
    int searchDevices(std::shared_ptr<corva::DeviceSearchListener>, int) override { return 0; }
    void stopSearching() override {}
    int openDevice(const dev::BlePeripheralPtr&, std::weak_ptr<corva::CommunicationCallBack>, int) override {
        return -1;
    }
    void closeDevice() override {}
    bool isConnected() override { return true; }
    int Request_GetExtKsn() override { return 0; }
    int Request_GetCardNo(int) override { return 0; }
    int Request_Exit() override { return 0; }
    int stat_ChipSwiper(int, int, int, int, fnd::ByteView, fnd::ByteView, fnd::ByteView, fnd::ByteView, int,
                        const corva::Transactioninfo&) override {
        return 0;
    }
};

// The V50 library runs a read's whole exchange on the adapter's reads queue and returns once the reader has
// answered: here an exchange waits until the target has handed its answer over (answered()). The queue's
// thread so stays busy from one input to the next instead of ending when it drains: a thread started for
// every input costs more than the input itself, and the world keeps what an ended thread leaves until dozens
// have gathered, so that libFuzzer would run its leak check after nearly every V50 input.
struct NullV50 : BTV50::Driver {
    void setDelegate(std::weak_ptr<v50::QmEMVDelegate>) override {}
    void scanBTDevice(int) override {}
    void stopScanBT() override {}
    void connectBT(const dev::BlePeripheralPtr&, int) override {}
    void getDeviceInfo() override { exchange(); }
    void getCardNumber() override { exchange(); }
    void startPOS(const std::string&, const std::string&, int32_t, int) override { exchange(); }
    bool cancelWaitForCard() override { return true; }

    // The reader's answer has gone to the adapter: the exchange waiting for it returns.
    void answered() {
        if (waiting_.exchange(false)) answer_.signal();
    }

private:
    void exchange() {
        waiting_ = true;
        answer_.wait();
    }
    std::atomic<bool> waiting_{false};
    fnd::Semaphore answer_{0};
};

// One world and one pair of adapters for the whole run.
struct Setup {
    fnd::World* world = new fnd::World();
    std::shared_ptr<Checker> checker = std::make_shared<Checker>();
    std::shared_ptr<BTDFB> corva;
    std::shared_ptr<BTV50> v50;
    std::shared_ptr<NullV50> v50Driver = std::make_shared<NullV50>();
    Setup() {
        fnd::Log::setSink([](const fnd::LogLine&) {});
        BTDFB::useDriver(std::make_shared<NullCorva>());
        BTV50::useDriver(v50Driver);
        corva = BTDFB::sharedAudioPosInstance();
        v50 = BTV50::sharedAudioPosInstance();
        corva->setListener(checker);
        v50->setListener(checker);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 2) return 0;
    const fnd::ByteView rest(data + 2, size - 2);
    switch (data[0] % 3) {
    case 0: {
        auto record = std::make_unique<corva::CorvaReplyRecord>();
        std::memcpy(record.get(), rest.data(), std::min(rest.size(), sizeof(corva::CorvaReplyRecord)));
        static constexpr int kStatuses[] = {0, 0, 0, 0, -1, -2, -3, 0};
        switch (data[1] % 3) {
        case 0:
            setup.corva->getKsn();
            break;
        case 1:
            setup.corva->getCardNo();
            break;
        default:
            setup.corva->getCardData();
            break;
        }
        setup.corva->dataArrive(record.get(), kStatuses[(data[1] >> 2) % 8]);
        setup.corva->stopSwipe();
        setup.corva->posConnectCancel();
        break;
    }
    case 1: {
        const auto t = texts(rest, 3);
        const fnd::Value dict{{t[0], fnd::Value(t[1])}, {"encIC", fnd::Value(t[2])}, {"encTrack", fnd::Value(t[1])}};
        // The adapter starts a read when its queued step runs, and hears the library's answer only for the
        // read in progress: each step runs before its answer comes, as in the application.
        setup.v50->getCardData();
        setup.world->runUntilIdle();
        if (data[1] % 2) {
            setup.v50->onQmEMVICData(dict);
        } else {
            setup.v50->onQmEMVTrackData(dict);
        }
        setup.v50Driver->answered();
        setup.v50->getKsn();
        setup.world->runUntilIdle();
        setup.v50->onQmEMVReturnDeviceInfo(dict);
        setup.v50Driver->answered();
        break;
    }
    default: {
        const std::string text(rest.begin(), rest.end());
        if (CardInfoString::isCountedZf200(text)) checkCounted(CardInfoString::zf200(text).cardInfo, false);
        break;
    }
    }
    return 0;
}
