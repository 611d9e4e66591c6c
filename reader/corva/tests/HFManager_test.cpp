#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/corva/CorvaCommunicationManagerBase.h"
#include "reader/corva/HFManager.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/corva/SimCorvaBleReader.h"

namespace corva {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;
using sim::SimCorvaBleReader;
using sim::SimCorvaReader;
constexpr const char* kReaderId = "8E2F0A11-5C3D-4B7E-9A10-22C3D4E5F601";

// The driver manager's blocking calls, made on a worker thread as its clients do.
class HFManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<SimCorvaBleReader> reader = SimCorvaBleReader::create(kReaderId, "CORVA-BT 01");
    fnd::Thread worker = fnd::Thread::startWithRunLoop("hf.client");
    std::shared_ptr<HFManager> hf;

    void SetUp() override {
        radio->add(reader->peripheralPtr());
        hf = HFManager::getIntanceManager();
        world().runUntilIdle();
    }
    // Runs `call` on the worker; the virtual time it took.
    fnd::Duration blocking(const std::function<void()>& call) {
        std::atomic<bool> done{false};
        const auto t0 = fnd::Clock::now();
        fnd::performOnThread(worker, [&] {
            call();
            done = true;
        }, false);
        EXPECT_TRUE(world().runUntil([&] { return done.load(); }, 120s));
        return fnd::Clock::now() - t0;
    }
    std::vector<fnd::Bytes> commandsOf(uint8_t cls, uint8_t code) {
        std::vector<fnd::Bytes> out;
        for (auto& c : reader->model().commands())
            if (c.size() > 2 && c[1] == cls && c[2] == code) out.push_back(c);
        return out;
    }
};

TEST_F(HFManagerTest, OpenReturnsAfterTheKsnThenDeviceInfoAndClose) {
    CorvaCommunicationManagerBase::getInstance()->setDeviceKind(5);
    reader->setLayout(SimCorvaReader::Modem::F2F);
    ADriverOpenDivceResult opened;
    // Returns on the KSN callback, well before the KSN request's 9 s bound.
    EXPECT_LT(blocking([&] { opened = hf->openDevice(kReaderId); }), 5s);
    EXPECT_TRUE(opened.success);
    EXPECT_FALSE(opened.ksn.empty());
    EXPECT_EQ(commandsOf(0x02, 0x00).size(), 1u);
    EXPECT_TRUE(hf->isConnect());

    // Device kind reply: flags 01, then the KSN as length and bytes.
    reader->model().script(0x09, 0x1B, {{SimCorvaReader::replyData(0x09, 0x1B, 0x00,
                                                                   fnd::Bytes{0x05, 0x00, 0x01, 0x00, 0x05, 0x01,
                                                                              0x02, 0x03, 0x04, 0x05}),
                                         100ms}});
    ADriverDeviceInfoResult info;
    EXPECT_LT(blocking([&] { info = hf->getDeviceInfo(); }), 2s);
    EXPECT_TRUE(info.success);
    EXPECT_EQ(info.ksn, "0102030405");

    blocking([&] { hf->closeDevice(); });
    EXPECT_FALSE(hf->isConnect());
    blocking([&] { hf->closeDevice(); });  // not open: returns at once
}

TEST_F(HFManagerTest, KeyLoadsSendTheirKindAndWaitForTheReply) {
    blocking([&] { hf->openDevice(kReaderId); });
    reader->model().script(0x09, 0x26, {{SimCorvaReader::replyData(0x09, 0x26, 0x00), 100ms}});
    reader->model().script(0x02, 0x10, {{SimCorvaReader::replyData(0x02, 0x10, 0x00), 100ms}});
    const std::string key = "0123456789ABCDEF", check = "1A2B3C4D";
    struct Case {
        const char* type;
        uint8_t cls, code;
    } cases[] = {{"0", 0x09, 0x26}, {"1", 0x02, 0x10}, {"2", 0x02, 0x10}, {"3", 0x02, 0x10}};
    size_t workingKeys = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ADriverKey k{c.type, fnd::Bytes(key.begin(), key.end()), fnd::Bytes(check.begin(), check.end())};
        EXPECT_LT(blocking([&] { hf->loadKey(k); }), 2s);
        const auto sent = commandsOf(c.cls, c.code);
        ASSERT_FALSE(sent.empty());
        if (c.cls == 0x02) ++workingKeys;
        EXPECT_EQ(sent.size(), c.cls == 0x02 ? workingKeys : 1u);
        // 16 hex digits and an 8-digit check value: 12 key bytes somewhere in the command.
        const fnd::Bytes keyBytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x1A, 0x2B, 0x3C, 0x4D};
        EXPECT_NE(std::search(sent.back().begin(), sent.back().end(), keyBytes.begin(), keyBytes.end()),
                  sent.back().end());
    }
    // An unknown kind sends nothing.
    const size_t before = reader->model().commands().size();
    blocking([&] { hf->loadKey(ADriverKey{"9", fnd::Bytes{'0', '1'}, {}}); });
    EXPECT_EQ(reader->model().commands().size(), before);
}

TEST_F(HFManagerTest, WaitsAreBoundedAndTheMainThreadIsRefused) {
    // Kind -1: the KSN reply is not one the manager reads, so the open ends after the KSN time-out (4 + 5 s).
    ADriverOpenDivceResult opened;
    const auto took = blocking([&] { opened = hf->openDevice(kReaderId); });
    EXPECT_TRUE(opened.success);
    EXPECT_GE(took, 9s);
    EXPECT_LT(took, 12s);
    // An unanswered device-info request ends on the -3.
    reader->model().silence(0x09, 0x1B);
    ADriverDeviceInfoResult info;
    const auto infoTook = blocking([&] { info = hf->getDeviceInfo(); });
    EXPECT_FALSE(info.success);
    EXPECT_LT(infoTook, 10s);
    // On the main thread nothing is sent.
    const size_t before = reader->model().commands().size();
    EXPECT_FALSE(hf->getDeviceInfo().success);
    world().advance(1s);
    EXPECT_EQ(reader->model().commands().size(), before);
    // The audio-style error callback: the reader's -3 is kept as the open result's error code, a link error
    // is not (the result as it stands is what an open refused on the main thread answers).
    const auto storedError = [&] { return hf->openDevice(kReaderId).errorCode; };
    EXPECT_EQ(storedError(), "");
    hf->onError(-2, "x");
    EXPECT_EQ(storedError(), "");
    hf->onError(-3, "x");
    EXPECT_EQ(storedError(), "-3");
}

struct HFManagerTestListener : ADriverListener, ADriverLoadPackageListener, ADriverSetCommonListener {};

TEST_F(HFManagerTest, TheKsnAndVersionReplyIsLogged) {
    CorvaCommunicationManagerBase::getInstance()->setDeviceKind(5);
    reader->setLayout(SimCorvaReader::Modem::F2F);
    fnd::LogCapture log;
    ADriverOpenDivceResult opened;
    blocking([&] { opened = hf->openDevice(kReaderId); });
    ASSERT_FALSE(opened.ksn.empty());
    EXPECT_TRUE(log.contains("ksn is " + opened.ksn)) << ::testing::PrintToString(log.messages());
    bool version = false;
    for (const auto& m : log.messages()) version = version || (m.rfind("version is ", 0) == 0 && m.size() > 11);
    EXPECT_TRUE(version) << ::testing::PrintToString(log.messages());
    // A reply with the KSN alone, or with nothing, logs what it has.
    log.clear();
    hf->onGetKsnAndVersionCompleted({"FFFF0000000000000002"});
    hf->onGetKsnAndVersionCompleted({});
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ksn is FFFF0000000000000002"});
}

TEST_F(HFManagerTest, TheOperationsThatDoNothingSendNothingAndKeepNoListener) {
    blocking([&] { hf->openDevice(kReaderId); });
    ASSERT_TRUE(hf->isConnect());
    const size_t before = reader->model().commands().size();
    auto listener = std::make_shared<HFManagerTestListener>();
    std::optional<ADriverMacResult> mac{ADriverMacResult{}};
    blocking([&] {
        hf->startUserOperate(ADriverSwipeRequest{}, listener);
        hf->stopUserOperate();
        hf->txnICAuth("9F2608A1B2C3D4E5F60718", "123456", listener);
        hf->loadIcPublicKey(ADriverICPublicKey{}, "1");
        hf->loadIcParam(ADriverICAppParam{}, "1");
        hf->setDeviceParams(ADriverDeviceParams{});
        hf->loadAppPackage(fnd::Bytes{0x01, 0x02, 0x03}, "1.0.1", listener);
        hf->startRecord("record");
        hf->stopRecord();
        hf->showLCD("hello", 5);
        hf->clearScreen();
        mac = hf->calculateMac("1", "100", fnd::Bytes{0x30, 0x31});
    });
    world().advance(5s);
    EXPECT_EQ(reader->model().commands().size(), before);
    EXPECT_FALSE(mac.has_value());
    EXPECT_EQ(listener.use_count(), 1);
    EXPECT_FALSE(hf->adListener());
    EXPECT_FALSE(hf->adPkListener());
    EXPECT_TRUE(hf->isConnect());
}

TEST_F(HFManagerTest, KeepsTheClientsListenersWithoutOwningThem) {
    EXPECT_FALSE(hf->adListener());
    EXPECT_FALSE(hf->adPkListener());
    EXPECT_FALSE(hf->adSCListener());
    auto card = std::make_shared<HFManagerTestListener>();
    auto package = std::make_shared<HFManagerTestListener>();
    auto common = std::make_shared<HFManagerTestListener>();
    hf->setAdListener(card);
    hf->setAdPkListener(package);
    hf->setAdSCListener(common);
    EXPECT_EQ(hf->adListener(), std::shared_ptr<ADriverListener>(card));
    EXPECT_EQ(hf->adPkListener(), std::shared_ptr<ADriverLoadPackageListener>(package));
    EXPECT_EQ(hf->adSCListener(), std::shared_ptr<ADriverSetCommonListener>(common));
    // Setting one leaves the others; a listener its client lets go is gone.
    hf->setAdListener(package);
    EXPECT_EQ(hf->adListener(), std::shared_ptr<ADriverListener>(package));
    EXPECT_EQ(hf->adSCListener(), std::shared_ptr<ADriverSetCommonListener>(common));
    common.reset();
    EXPECT_FALSE(hf->adSCListener());
    EXPECT_TRUE(hf->adPkListener());
}

}  // namespace
}  // namespace corva
