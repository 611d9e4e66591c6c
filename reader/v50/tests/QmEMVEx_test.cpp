#include <gtest/gtest.h>

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/v50/Crypto.h"
#include "reader/v50/PosUtils.h"
#include "reader/v50/QmEMVEx.h"
#include "reader/v50/V50Records.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/ble/SimPeripheral.h"
#include "sim/readers/v50/SimV50.h"

namespace v50 {
namespace {

using namespace std::chrono_literals;
using fnd::Bytes;
using ::fnd::testing::world;

Bytes hexBytes(std::string_view text) { return fnd::fromHex(text).value(); }

const Bytes kMasterKey = hexBytes("0123456789ABCDEFFEDCBA9876543210");
constexpr const char* kTransmitKey = "11111111111111112222222222222222";
constexpr const char* kTerminalId = "12345678";
constexpr const char* kPsamId = "0000000000001234";
constexpr const char* kCardPan = "6222021234567890123";
constexpr const char* kSwipe = ";6222021234567890123=25121010000012345?";

// Records every report, in order, from whatever thread it comes.
struct Reports : QmEMVDelegate {
    mutable std::mutex m;
    std::vector<std::string> events;
    fnd::Value deviceInfo, trackData, icData;
    std::string cardNumber;
    dev::BlePeripheralPtr found;

    void note(std::string e) {
        std::lock_guard lock(m);
        events.push_back(std::move(e));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(m);
        return events;
    }
    bool saw(const std::string& e) const {
        auto v = all();
        return std::find(v.begin(), v.end(), e) != v.end();
    }
    void clear() {
        std::lock_guard lock(m);
        events.clear();
    }
    void onQmEMVReturnDeviceInfo(const fnd::Value& info) override {
        deviceInfo = info;
        note("deviceInfo");
    }
    void onQmCardNumber(const std::string& number) override {
        cardNumber = number;
        note("cardNumber");
    }
    void onQmEMVICData(const fnd::Value& data) override {
        icData = data;
        note("icData");
    }
    void onQmEMVTrackData(const fnd::Value& data) override {
        trackData = data;
        note("trackData");
    }
    void onQmEMVWaitingForCard() override { note("waitingForCard"); }
    void onQmEMVPOSCancel(bool) override { note("posCancel"); }
    void onQmEMVDeviceNotConnect() override { note("deviceNotConnect"); }
    void onQmEMVError(int code, const std::string& message) override {
        note("error " + std::to_string(code) + " " + message);
    }
    void onQmEMVBTFindNewPeripheral(const dev::BlePeripheralPtr& p, const dev::BleAdvertisement&, int) override {
        std::lock_guard lock(m);
        found = p;
    }
    void onQmEMVBTConnected(const dev::BlePeripheralPtr&) override { note("connected"); }
    void onQmEMVBTDisconnected() override { note("disconnected"); }
    void onQmEMVBTScanTimeout() override { note("scanTimeout"); }
    void onQmEMVBTConnectTimeout() override { note("connectTimeout"); }
    void onQmEMVBluetoothPowerOff() override { note("powerOff"); }
};

class V50FacadeTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<sim::SimV50> reader = sim::SimV50::create();
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<QmEMVEx> qm;

    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        fnd::Settings::current().set("v50.TransmitKey", kTransmitKey);
        reader->setDeviceInfo(kTerminalId, kPsamId, kMasterKey, hexBytes(kTransmitKey));
        reader->setCpuId("CPU-7F21");
        radio->add(reader->peripheral());
        qm = QmEMVEx::shared();
        QmEMV::sharedQmEMV()->setDelegate(reports);
        world().runUntilIdle();
    }

    void connect() {
        qm->scanBTDevice(10);
        ASSERT_TRUE(world().runUntil([&] { return reports->found != nullptr; }, 1s));
        qm->stopScanBT();
        qm->connectBT(reports->found, 15);
        ASSERT_TRUE(world().runUntil([&] { return reports->saw("connected"); }, 5s));
        reports->clear();
        reader->clearRecord();
    }

    std::vector<uint8_t> codes() const { return reader->commandCodes(); }

    // Runs `operation` on a thread of its own; the returned flag turns true when it has returned.
    std::shared_ptr<std::atomic<bool>> inBackground(std::function<void()> operation) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        fnd::Thread::detach("v50.caller", [done, operation] {
            operation();
            *done = true;
        });
        world().runUntilIdle();
        return done;
    }
};

TEST_F(V50FacadeTest, ConnectionPreparesTheReader) {
    qm->scanBTDevice(10);
    ASSERT_TRUE(world().runUntil([&] { return reports->found != nullptr; }, 1s));
    qm->connectBT(reports->found, 15);
    ASSERT_TRUE(world().runUntil([&] { return reports->saw("connected"); }, 5s));
    // The link key with the local time, then the device information, before the connection is reported.
    const auto payloads = reader->payloads();
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(fnd::textOf(payloads[0]), "\xA0" "58203746" "20260101080000");
    EXPECT_EQ(fnd::toHex(payloads[1]), "D301");
    EXPECT_EQ(reports->all(), std::vector<std::string>{"connected"});
    EXPECT_TRUE(qm->isBTConnected());
    EXPECT_EQ(qm->identity().masterKey, kMasterKey);
    EXPECT_EQ(qm->identity().terminalId, kTerminalId);
    EXPECT_EQ(qm->identity().psamId, kPsamId);
}

// A reader whose answers come in pieces further apart than the continue window (a slow link, a busy host) is
// still prepared at the link and still gives its number.
TEST_F(V50FacadeTest, ASlowLinkIsPreparedAndGivesItsNumber) {
    reader->peripheral()->timing().chunkInterval = 700ms;
    qm->scanBTDevice(10);
    ASSERT_TRUE(world().runUntil([&] { return reports->found != nullptr; }, 1s));
    qm->stopScanBT();
    qm->connectBT(reports->found, 15);
    ASSERT_TRUE(world().runUntil([&] { return reports->saw("connected") || reports->saw("deviceNotConnect"); }, 30s));
    EXPECT_EQ(reports->all(), std::vector<std::string>{"connected"});
    EXPECT_EQ(qm->identity().psamId, kPsamId);
    reports->clear();
    qm->getDeviceInfo();
    EXPECT_EQ(reports->all(), std::vector<std::string>{"deviceInfo"});
    EXPECT_EQ(reports->deviceInfo["uid"].stringValue(), "CPU-7F21");
    EXPECT_EQ(reports->deviceInfo["psamNo"].stringValue(), kPsamId);
}

TEST_F(V50FacadeTest, DeviceInfoThatFailsItsCheckFailsThePreparation) {
    ASSERT_NO_FATAL_FAILURE(connect());
    const std::string encrypted = fnd::toHex(Des3_2(hexBytes(kTransmitKey), kMasterKey, 0));
    const std::string check = "08D7B4FB629D0885";  // computed independently for the master key above
    ASSERT_EQ(encrypted, "CB4AB541CD5AD4FC256A882726936A5A");  // computed independently
    struct Case {
        std::string info;
        bool accepted;
    };
    const Case cases[] = {
        {"T1|P1|" + encrypted + "|" + check, true},
        {"T2|P2|" + encrypted + "|08D7B4", true},
        {"T3|P3|" + encrypted + "|08D7B5", false},
        {"T4|P4|" + encrypted + "|", false},
        {"T5|P5|" + encrypted + "|08d7b4", false},
        {"T6|P6|" + encrypted.substr(0, 16) + "|" + check, false},
        {"T7|P7|XYZ|" + check, false},
        {"T8|P8|" + encrypted, false},
    };
    for (auto& c : cases) {
        reader->setDeviceInfoText(c.info);
        reports->clear();
        EXPECT_EQ(qm->prepareForStart() == 0, c.accepted) << c.info;
        EXPECT_EQ(qm->identity().masterKey, c.accepted ? kMasterKey : Bytes{}) << c.info;
        if (c.info.find('|', 6) != std::string::npos) {
            EXPECT_EQ(qm->identity().terminalId, c.info.substr(0, 2)) << c.info;
        }
    }
}

TEST_F(V50FacadeTest, KeyCheckMismatchAtConnectionReportsNotConnected) {
    reader->setDeviceInfoText(std::string(kTerminalId) + "|" + kPsamId + "|" +
                              fnd::toHex(Des3_2(hexBytes(kTransmitKey), kMasterKey, 0)) + "|00000000");
    qm->scanBTDevice(10);
    ASSERT_TRUE(world().runUntil([&] { return reports->found != nullptr; }, 1s));
    qm->connectBT(reports->found, 15);
    ASSERT_TRUE(world().runUntil([&] { return reports->saw("deviceNotConnect"); }, 5s));
    world().advance(1s);
    EXPECT_FALSE(reports->saw("connected"));
    EXPECT_TRUE(qm->identity().masterKey.empty());
    EXPECT_EQ(qm->identity().terminalId, kTerminalId);
}

TEST_F(V50FacadeTest, TransactionsAfterAFailedKeyCheckAskToReconnect) {
    reader->setDeviceInfoText(std::string(kTerminalId) + "|" + kPsamId + "|" +
                              fnd::toHex(Des3_2(hexBytes(kTransmitKey), kMasterKey, 0)) + "|00000000");
    qm->scanBTDevice(10);
    ASSERT_TRUE(world().runUntil([&] { return reports->found != nullptr; }, 1s));
    qm->connectBT(reports->found, 15);
    ASSERT_TRUE(world().runUntil([&] { return reports->saw("deviceNotConnect"); }, 5s));
    ASSERT_TRUE(qm->isBTConnected()) << "the link stays up";
    const sim::SimV50::Card cards[] = {sim::SimV50::Card::swiped(kSwipe), sim::SimV50::Card::inserted(hexBytes("9F2701"), "6222021234567890123=25122010000012345|0001", "001")};
    for (const auto& card : cards) {
        reports->clear();
        reader->clearRecord();
        reader->presentCard(card);
        reader->setPin("135790");
        qm->startPOS("A1B2C3", "000001", 100, 0);
        world().runUntilIdle();
        EXPECT_EQ(reports->all(), std::vector<std::string>{"error 15 刷卡器未就绪，请重新连接刷卡器"});
        EXPECT_TRUE(codes().empty()) << "no card is asked for";
    }
}

TEST_F(V50FacadeTest, ScanAndConnectTimeOuts) {
    // A scan that finds a reader never times out; one that finds nothing does, once.
    qm->scanBTDevice(3);
    world().advance(5s);
    EXPECT_NE(reports->found, nullptr);
    EXPECT_FALSE(reports->saw("scanTimeout"));
    qm->stopScanBT();
    radio->setState(dev::BleManagerState::PoweredOff);
    radio->setState(dev::BleManagerState::PoweredOn);
    world().runUntilIdle();
    reports->clear();
    reader->peripheral()->setConnectBehaviour(sim::SimPeripheral::ConnectBehaviour::NeverComplete);
    qm->connectBT(reports->found, 15);
    world().advance(15s);
    EXPECT_TRUE(reports->all().empty());
    world().advance(fnd::kDeadlineLatency);
    EXPECT_EQ(reports->all(), std::vector<std::string>{"connectTimeout"});
}

TEST_F(V50FacadeTest, AScanAskedWhileTheRadioResetsStartsWhenItIsOnAndOneStoppedMeanwhileNever) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "kept");
        reports->clear();
        radio->setState(dev::BleManagerState::Resetting);
        world().runUntilIdle();
        qm->scanBTDevice(10);
        if (stopped) qm->stopScanBT();
        world().advance(1s);
        radio->setState(dev::BleManagerState::PoweredOn);
        world().advance(1s);
        EXPECT_EQ(reports->found != nullptr, !stopped);
        qm->stopScanBT();
        reports->found = nullptr;
    }
}

TEST_F(V50FacadeTest, ScanThatFindsNothingTimesOut) {
    radio->setState(dev::BleManagerState::PoweredOff);
    world().runUntilIdle();
    EXPECT_EQ(reports->all(), std::vector<std::string>{"powerOff"});
    radio->setState(dev::BleManagerState::PoweredOn);
    world().runUntilIdle();
    reports->clear();
    reader->peripheral()->setAdvertisement({.localName = "V50-0001", .serviceUuids = {"FF00"}, .manufacturerData = {}},
                                           std::chrono::hours(1));
    qm->scanBTDevice(3);
    world().advance(3s + fnd::kDeadlineLatency);
    world().advance(10s);
    EXPECT_EQ(reports->all(), std::vector<std::string>{"scanTimeout"});
}

TEST_F(V50FacadeTest, PowerOffForgetsTheMasterKey) {
    ASSERT_NO_FATAL_FAILURE(connect());
    radio->setState(dev::BleManagerState::PoweredOff);
    world().runUntilIdle();
    EXPECT_EQ(reports->all(), std::vector<std::string>{"powerOff"});
    EXPECT_TRUE(qm->identity().masterKey.empty());
    EXPECT_FALSE(qm->isBTConnected());
    EXPECT_FALSE(qm->blueToothIsEnable());
}

TEST_F(V50FacadeTest, ConnectWithoutAPeripheral) {
    qm->connectBT(nullptr, 15);
    EXPECT_EQ(reports->all(), std::vector<std::string>{"deviceNotConnect"});
}

TEST_F(V50FacadeTest, DeviceInformation) {
    qm->getDeviceInfo();
    EXPECT_EQ(reports->all(), std::vector<std::string>{"error 14 蓝牙未连接或连接已断开"});
    ASSERT_NO_FATAL_FAILURE(connect());
    qm->getDeviceInfo();
    EXPECT_EQ(reports->deviceInfo["uid"].stringValue(), "CPU-7F21");
    EXPECT_EQ(reports->deviceInfo["terminalId"].stringValue(), kTerminalId);
    EXPECT_EQ(reports->deviceInfo["psamNo"].stringValue(), kPsamId);
    EXPECT_EQ(codes(), std::vector<uint8_t>{0xB5});
}

TEST_F(V50FacadeTest, DisconnectionForgetsTheMasterKey) {
    ASSERT_NO_FATAL_FAILURE(connect());
    qm->disconnectBT();
    ASSERT_TRUE(world().runUntil([&] { return reports->saw("disconnected"); }, 1s));
    EXPECT_TRUE(qm->identity().masterKey.empty());
    EXPECT_FALSE(qm->isBTConnected());
}

TEST_F(V50FacadeTest, SwipePayment) {
    ASSERT_NO_FATAL_FAILURE(connect());
    reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
    reader->setPin("135790");
    fnd::LogCapture log;
    fnd::Log::setMinimumLevel(fnd::LogLevel::Debug);
    qm->startPOS("A1B2C3", "000001", 100, 0);
    ASSERT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", "trackData"}));
    // Commands and replies are logged by code and length only: no card number, PIN or key.
    EXPECT_FALSE(log.messages().empty());
    for (const char* secret : {"6222021234567890123", "135790", "0123456789ABCDEF", "58203746"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    EXPECT_EQ(codes(), (std::vector<uint8_t>{0xA3, 0xB1}));
    EXPECT_EQ(fnd::toHex(reader->payloads()[1]), "B10603313030");

    const fnd::Value& data = reports->trackData;
    EXPECT_EQ(data["pan"].stringValue(), kCardPan);
    EXPECT_EQ(data["expireDate"].stringValue(), "2512");
    EXPECT_EQ(data["psamNo"].stringValue(), kPsamId);
    // Recompute the record from the random texts it carries.
    const std::string record = data["encTrack"].stringValue();
    const size_t n = record.size();
    ASSERT_GT(n, 120u);
    const std::string trackRandom = record.substr(16 + 48, 8);
    const std::string pinRandom = record.substr(n - 32, 8);
    const std::string macRandom = record.substr(n - 8, 8);
    auto card = GetEncryptMagsData("6222021234567890123=25121010000012345", "", trackRandom, "000001", kMasterKey);
    auto pin = GetEncryptPinData("135790", pinRandom, "000001", kMasterKey, kCardPan);
    auto mac = GetEncryptMacData({card->cipher, trackRandom, *pin, pinRandom, kTerminalId, kPsamId, "A1B2C3"},
                                 macRandom, "000001", kMasterKey);
    EXPECT_EQ(record, V50TrackRecord({card->cipher, trackRandom, 0, kTerminalId, kPsamId, kCardPan, *pin, pinRandom,
                                      "2512", *mac, macRandom}));
    EXPECT_EQ(record.substr(12, 2), "0c");
    // Under the key of its own random text the PIN block opens to the format-0 block.
    EXPECT_EQ(fnd::toHex(Des3_2(CreateDiscreteFactor(pinRandom, "000001", kMasterKey), hexBytes(*pin), 1)),
              "061345A4A9876FED");
}

TEST_F(V50FacadeTest, BalanceEnquiryTakesThePinWithoutAnAmount) {
    ASSERT_NO_FATAL_FAILURE(connect());
    reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
    qm->startPOS("A1B2C3", "000001", 0, 1);
    EXPECT_TRUE(reports->saw("trackData"));
    EXPECT_EQ(fnd::toHex(reader->payloads().at(1)), "AC0106");
}

TEST_F(V50FacadeTest, ChipPayment) {
    ASSERT_NO_FATAL_FAILURE(connect());
    const Bytes de55 = hexBytes("9F2608A1B2C3D4E5F607089F2701809F101307010103A0A000010A010000000000");
    reader->presentCard(sim::SimV50::Card::inserted(de55, "6222021234567890123=25122010000012345|0001", "001"));
    reader->failNext(0xC3, 0x01, 2);
    qm->startPOS("ORDER9", "000123", 2500, 0);
    ASSERT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", "icData"}));
    EXPECT_EQ(codes(), (std::vector<uint8_t>{0xA3, 0xB1, 0xD2, 0xD1, 0xC3, 0xC3, 0xC3, 0xC8, 0xC5}));
    EXPECT_EQ(fnd::textOf(reader->payloads()[2]), "\xD2\x06" "123456");
    EXPECT_EQ(fnd::textOf(reader->payloads()[3]), "\xD1\x04" "2500");
    EXPECT_EQ(fnd::textOf(reader->payloads()[4]), "\xC3\x06" "000123");

    const fnd::Value& data = reports->icData;
    EXPECT_EQ(data["pan"].stringValue(), kCardPan);
    EXPECT_EQ(data["expireDate"].stringValue(), "2512");
    const std::string record = data["encIC"].stringValue();
    const size_t cipherLength = std::stoul(record.substr(4, 4), nullptr, 16) * 2;
    const size_t n = record.size();
    const std::string chipRandom = record.substr(16 + cipherLength, 8);
    const std::string cardNoRandom = record.substr(n - 64, 8);
    const std::string pinRandom = record.substr(n - 32, 8);
    const std::string macRandom = record.substr(n - 8, 8);
    const std::string track = "6222021234567890123=25122010000012345";
    auto chip = GetEncryptICCData(track, fnd::toHex(de55), chipRandom, "000123", kMasterKey);
    auto cardNo = GetEncryptCardNo(kCardPan, cardNoRandom, "000123", kMasterKey);
    auto pin = GetEncryptPinData("123456", pinRandom, "000123", kMasterKey, kCardPan);
    auto mac = GetEncryptICCMacData({chip->cipher, chipRandom, *pin, pinRandom, kTerminalId, kPsamId, "ORDER9"},
                                    macRandom, "000123", kMasterKey);
    EXPECT_EQ(record, V50ChipRecord({chip->cipher, chipRandom, kTerminalId, kPsamId, *cardNo, cardNoRandom, "001",
                                     *pin, pinRandom, "2512", *mac, macRandom}));
    // The chip text opens to its length-prefixed form.
    const std::string text = "25" + ProcessICMagsData(track) + lowerHex(de55.size() * 2, 4) + fnd::toHex(de55);
    EXPECT_EQ(fnd::toHex(Des3_2(CreateDiscreteFactor(chipRandom, "000123", kMasterKey), hexBytes(chip->cipher), 1))
                  .substr(0, text.size()),
              fnd::text::uppercase(text));
}

TEST_F(V50FacadeTest, TheDE55RequestIsSentAtMostFourTimes) {
    ASSERT_NO_FATAL_FAILURE(connect());
    reader->presentCard(sim::SimV50::Card::inserted(hexBytes("9F2701"), "6222021234567890123=2512201|", "001"));
    reader->failNext(0xC3, 0x01, 4);
    qm->startPOS("ORDER9", "000123", 2500, 0);
    EXPECT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", "error 13 操作：获取55域数据 - 失败原因：指令执行失败"}));
    const auto sent = codes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xC3), 4);
}

// The chip data asked for once the PIN is typed: a reply lost or damaged on the link is not asked for again (a
// refusal of the reader's own is, as above); the read ends with the link's word after one wait, not four.
TEST_F(V50FacadeTest, ADE55ReplyLostOrDamagedIsNotAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(connect());
    struct Case {
        const char* name;
        bool silent;  // otherwise the reply comes as bytes that fail their check
        std::string report;
        fnd::Duration within;  // from the ask for the card to the word
    };
    const Case kCases[] = {
        {"lost", true, "error 5 操作：获取55域数据 - 失败原因：等待超时", 65s},
        {"damaged", false, "error 12 操作：获取55域数据 - 失败原因：数据校验有误", 5s},
    };
    for (const auto& c : kCases) {
        reports->clear();
        reader->clearRecord();
        reader->presentCard(sim::SimV50::Card::inserted(hexBytes("9F2701"), "6222021234567890123=2512201|", "001"));
        if (c.silent) {
            reader->silence(0xC3);
        } else {
            reader->respondRaw(0xC3, hexBytes("0004DEADBEEF"));
        }
        const auto t0 = fnd::Clock::now();
        qm->startPOS("ORDER9", "000123", 2500, 0);
        EXPECT_LT(fnd::Clock::now() - t0, c.within) << c.name;
        EXPECT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", c.report})) << c.name;
        const auto sent = codes();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xC3), 1) << c.name;
        reader->silence(0xC3, false);
    }
}

// A reader fallen silent while its pad waits for the PIN: the entry runs out at its time-out, its cancel goes
// out, and the cancel's answer, which a reader that answered nothing in the wait would not give either, is
// waited for a second at most: the read ends with the time-out's word a second after it, not a minute.
TEST_F(V50FacadeTest, APinEntryThatRanOutOnASilentReaderEndsSoonAfterItsTimeOut) {
    ASSERT_NO_FATAL_FAILURE(connect());
    reader->setPinTypedOnPad(true);
    reader->presentCard(sim::SimV50::Card::inserted(hexBytes("9F2701"), "6222021234567890123=2512201|", "001"));
    auto done = inBackground([this] { qm->startPOS("ORDER9", "000123", 2500, 0); });
    ASSERT_TRUE(world().runUntil([&] { return codes().size() >= 2; }, 5s));
    ASSERT_EQ(codes()[1], 0xB1);
    const auto asked = fnd::Clock::now();
    reader->peripheral()->setReplyFault(sim::SimPeripheral::ReplyFault::Silent);
    ASSERT_TRUE(world().runUntil([&] { return done->load(); }, 130s));
    EXPECT_LE(fnd::Clock::now() - asked, 62s);
    EXPECT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", "error 5 操作：获取密码 - 失败原因：等待超时"}));
    EXPECT_EQ(fnd::toHex(reader->payloads().back()), "B100");
    reader->peripheral()->setReplyFault(sim::SimPeripheral::ReplyFault::Normal);
}

TEST_F(V50FacadeTest, CardNumber) {
    ASSERT_NO_FATAL_FAILURE(connect());
    reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
    qm->getCardNumber();
    EXPECT_EQ(reports->cardNumber, kCardPan);
    EXPECT_EQ(codes(), std::vector<uint8_t>{0xA3});

    reader->clearRecord();
    reader->presentCard(sim::SimV50::Card::inserted(hexBytes("9F2701"), "6222021234567890=2512201|0001", "001"));
    qm->getCardNumber();
    EXPECT_EQ(reports->cardNumber, "6222021234567890");
    const auto p = reader->payloads();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(fnd::textOf(p[1]), "\xD2\x06" "480719");
    EXPECT_EQ(fnd::textOf(p[2]), "\xD1\x03" "100");
    EXPECT_EQ(fnd::textOf(p[3]), "\xC3\x06" "001108");
    EXPECT_EQ(fnd::toHex(p[4]), "C8");
}

// The simulated reader reports a card once: the next transaction waits for the card to be presented again.
TEST_F(V50FacadeTest, ACardServesOneTransaction) {
    ASSERT_NO_FATAL_FAILURE(connect());
    reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
    reader->setPin("135790");
    qm->startPOS("A1B2C3", "000001", 100, 0);
    ASSERT_TRUE(reports->saw("trackData"));
    reports->clear();
    auto done = inBackground([&] { qm->startPOS("A1B2C4", "000002", 100, 0); });
    world().advance(5s);
    EXPECT_FALSE(*done);
    EXPECT_EQ(reports->all(), std::vector<std::string>{"waitingForCard"});
    reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
    ASSERT_TRUE(world().runUntil([&] { return done->load(); }, 10s));
    EXPECT_TRUE(reports->saw("trackData"));
}

// A card swiped in the instant the phone cancels the card wait goes with the cancelled wait: the next
// transaction waits for a card of its own, and reads the one swiped for it.
TEST_F(V50FacadeTest, ASwipeInTheInstantOfTheCancelIsNotTheNextTransactionsCard) {
    ASSERT_NO_FATAL_FAILURE(connect());
    auto first = inBackground([&] { qm->startPOS("A1B2C3", "000001", 100, 0); });
    world().advance(2s);
    ASSERT_FALSE(*first);
    reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
    EXPECT_TRUE(qm->cancelWaitForCard());
    ASSERT_TRUE(world().runUntil([&] { return first->load(); }, 5s));
    world().advance(1s);
    EXPECT_FALSE(reports->saw("trackData"));
    reports->clear();

    auto second = inBackground([&] { qm->startPOS("A1B2C4", "000002", 100, 0); });
    world().advance(5s);
    EXPECT_FALSE(*second);
    EXPECT_EQ(reports->all(), std::vector<std::string>{"waitingForCard"});
    reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
    ASSERT_TRUE(world().runUntil([&] { return second->load(); }, 10s));
    EXPECT_TRUE(reports->saw("trackData"));
}

TEST_F(V50FacadeTest, CancelDuringTheCardWait) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // Every write while the wait is open is reported as a wait for the card: the reader-on, the
    // cancel, and after a cancel reply the wait's own reader-off.
    struct Case {
        uint8_t readerAnswer;  // the result the cancelled wait gets
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {0xFE, {"waitingForCard", "waitingForCard", "waitingForCard", "posCancel"}},
        {0x00, {"waitingForCard", "waitingForCard"}},
    };
    for (auto& c : cases) {
        reader->setCancelResult(c.readerAnswer);
        reports->clear();
        auto done = inBackground([&] { qm->startPOS("A1", "000001", 100, 0); });
        world().advance(2s);
        ASSERT_FALSE(*done);
        EXPECT_TRUE(qm->cancelWaitForCard());
        ASSERT_TRUE(world().runUntil([&] { return done->load(); }, 5s));
        world().advance(1s);
        EXPECT_EQ(reports->all(), c.reports) << int(c.readerAnswer);
    }
}

// The phone's cancel while the pad waits for the chip card's PIN ends the PIN entry at the reader, whether the
// cardholder types nothing or types the PIN in the same instant: the read ends as cancelled at once, and the
// next transaction's card wait and PIN are answered as their own (no late answer passes for theirs).
TEST_F(V50FacadeTest, CancelDuringThePinEntryEndsItAtTheReader) {
    ASSERT_NO_FATAL_FAILURE(connect());
    reader->setPinTypedOnPad(true);
    struct Case {
        const char* name;
        int transactType;  // 0 confirms the amount with the PIN, 1 takes the plain PIN
        bool pinTyped;     // the cardholder types the PIN in the instant of the cancel
        const char* cancel;
    };
    const Case kCases[] = {
        {"amount and PIN, none typed", 0, false, "B100"},
        {"plain PIN, none typed", 1, false, "AC00"},
        {"amount and PIN typed as the phone cancels", 0, true, "B100"},
    };
    for (const auto& c : kCases) {
        reports->clear();
        reader->clearRecord();
        reader->presentCard(sim::SimV50::Card::inserted(hexBytes("9F2701"), "6222021234567890123=2512201|", "001"));
        auto done = inBackground([&] { qm->startPOS("ORDER1", "000123", 2500, c.transactType); });
        ASSERT_TRUE(world().runUntil([&] { return codes().size() >= 2; }, 5s)) << c.name;
        world().advance(1s);
        if (c.pinTyped) reader->typePin("123456");
        EXPECT_TRUE(qm->cancelWaitForCard());
        ASSERT_TRUE(world().runUntil([&] { return done->load(); }, 3s)) << c.name << ": the PIN entry goes on";
        EXPECT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", "posCancel"})) << c.name;
        EXPECT_EQ(fnd::toHex(reader->payloads().back()), c.cancel) << c.name;

        reports->clear();
        reader->presentCard(sim::SimV50::Card::inserted(hexBytes("9F2701"), "6222021234567890123=2512201|", "001"));
        reader->typePin("123456");
        qm->startPOS("ORDER2", "000124", 2500, c.transactType);
        EXPECT_TRUE(reports->saw("icData")) << c.name;
        EXPECT_FALSE(reports->saw("posCancel")) << c.name;
    }
}

// The simulated pad asks for the PIN while a PIN entry waits for the PIN typed on it, and no longer once it is
// typed or the phone cancels the entry; it never asks when a PIN typed ahead answers the entry as it comes, nor
// when its PIN answers by itself.
TEST_F(V50FacadeTest, TheSimulatedPadAsksForThePinWhileThePinEntryWaitsForIt) {
    ASSERT_NO_FATAL_FAILURE(connect());
    struct Case {
        const char* name;
        bool typedOnPad;
        bool typedAhead;
        bool cancelled;  // the phone cancels the entry, else the PIN is typed
        bool asks;
    };
    const Case kCases[] = {
        {"typed while asked", true, false, false, true},
        {"cancelled while asked", true, false, true, true},
        {"typed ahead", true, true, false, false},
        {"answered by itself", false, false, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        reader->setPinTypedOnPad(c.typedOnPad);
        reader->clearRecord();
        EXPECT_FALSE(reader->waitsForPin());
        reader->presentCard(sim::SimV50::Card::inserted(hexBytes("9F2701"), "6222021234567890123=2512201|", "001"));
        if (c.typedAhead) reader->typePin("123456");
        bool asked = false;
        auto done = inBackground([&] { qm->startPOS("ORDER1", "000123", 2500, 0); });
        ASSERT_TRUE(world().runUntil(
            [&] {
                asked = asked || reader->waitsForPin();
                return done->load() || (c.asks && asked);
            },
            10s));
        EXPECT_EQ(asked, c.asks);
        if (c.asks) {
            if (c.cancelled) {
                EXPECT_TRUE(qm->cancelWaitForCard());
            } else {
                reader->typePin("123456");
                EXPECT_FALSE(reader->waitsForPin()) << "its answer is on its way";
            }
            ASSERT_TRUE(world().runUntil([&] { return done->load(); }, 10s));
        }
        EXPECT_FALSE(reader->waitsForPin());
    }
}

TEST_F(V50FacadeTest, OverlappingOperationsAreRefused) {
    ASSERT_NO_FATAL_FAILURE(connect());
    auto done = inBackground([&] { qm->startPOS("A1", "000001", 100, 0); });
    world().advance(1s);
    reports->clear();
    reader->clearRecord();
    qm->startPOS("A2", "000001", 100, 0);
    qm->getCardNumber();
    EXPECT_EQ(reports->all(), (std::vector<std::string>(2, "error 1 上一操作未完成")));
    EXPECT_TRUE(codes().empty());
    EXPECT_TRUE(qm->cancelWaitForCard());
    ASSERT_TRUE(world().runUntil([&] { return done->load(); }, 5s));
}

TEST_F(V50FacadeTest, Failures) {
    qm->startPOS("A1", "000001", 100, 0);
    EXPECT_EQ(reports->all(), std::vector<std::string>{"error 14 蓝牙未连接或连接已断开"});
    ASSERT_NO_FATAL_FAILURE(connect());

    // A 15-digit card number: no PIN entry.
    reader->presentCard(sim::SimV50::Card::swiped(";622202123456789=25121010000012345?"));
    qm->startPOS("A1", "000001", 100, 0);
    EXPECT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", "error 13 非法磁道数据"}));
    EXPECT_EQ(codes(), std::vector<uint8_t>{0xA3});

    // No PIN within 60 s: the entry is cancelled on the reader.
    reports->clear();
    reader->clearRecord();
    reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
    reader->silence(0xB1);
    qm->startPOS("A1", "000001", 100, 0);
    EXPECT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", "error 5 操作：获取密码 - 失败原因：等待超时"}));
    ASSERT_EQ(reader->payloads().size(), 3u);
    EXPECT_EQ(fnd::toHex(reader->payloads()[2]), "B100");
    reader->silence(0xB1, false);

    // No card within 60 s: the reader is switched off again.
    reports->clear();
    reader->clearRecord();
    reader->silence(0xA3);
    const auto t0 = fnd::Clock::now();
    qm->startPOS("A1", "000001", 100, 0);
    EXPECT_EQ(reports->all().back(), "error 5 操作：启动刷卡 - 失败原因：等待超时");
    EXPECT_GE(fnd::Clock::now() - t0, 60s);
    // The reader-off goes out as the wait ends; its answer is not waited for.
    world().advance(1s);
    EXPECT_EQ(fnd::toHex(reader->payloads().back()), "A300");
}

// A card wait ends at its time-out, 60 s after the card was asked for, whether the reader answered the ask and
// no card came, its link carried no answer at all, or the answer to the ask was lost and the card's event, which
// came once the link was back, was taken for it; the reader is switched off, and once it answers again the next
// transaction reads its card.
TEST_F(V50FacadeTest, ACardWaitEndsAtItsTimeOutAndTheNextTransactionReadsTheCard) {
    ASSERT_NO_FATAL_FAILURE(connect());
    using Fault = sim::SimPeripheral::ReplyFault;
    struct Case {
        const char* name;
        Fault fault;
        bool cardOnceBack;  // 20 s into the wait the link carries answers again and a card is swiped
    };
    const Case cases[] = {
        {"no card", Fault::Normal, false},
        {"silent reader", Fault::Silent, false},
        {"card once the link is back", Fault::Silent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports->clear();
        reader->clearRecord();
        reader->peripheral()->setReplyFault(c.fault);
        if (c.cardOnceBack) {
            fnd::RunLoop::main().performAfterDelay(20s, [this] {
                reader->peripheral()->setReplyFault(Fault::Normal);
                reader->presentCard(sim::SimV50::Card::swiped(kSwipe), 0s);
            });
        }
        const auto t0 = fnd::Clock::now();
        qm->startPOS("A1", "000001", 100, 0);
        const auto waited = fnd::Clock::now() - t0;
        EXPECT_EQ(reports->all().back(), "error 5 操作：启动刷卡 - 失败原因：等待超时");
        // The wait's 60 s, and at most a second for the answer to the reader-off.
        EXPECT_GE(waited, 60s);
        EXPECT_LT(waited, 62s);
        world().advance(1s);
        EXPECT_EQ(fnd::toHex(reader->payloads().back()), "A300");

        // The next transaction at once: an answer to the reader-off still on its way would pass for the
        // answer to its card wait.
        reader->peripheral()->setReplyFault(Fault::Normal);
        reports->clear();
        reader->presentCard(sim::SimV50::Card::swiped(kSwipe));
        qm->startPOS("A1", "000001", 100, 0);
        EXPECT_EQ(reports->all(), (std::vector<std::string>{"waitingForCard", "trackData"}));
    }
}

// The reader-off that ends a card wait which ran out has its answer taken before the wait returns, also from
// a reader slow to answer: the exchange asked for at once after it, whatever it is, gets its own answer and
// not the reader-off's.
TEST_F(V50FacadeTest, TheReaderOffsAnswerIsTakenBeforeTheNextExchange) {
    ASSERT_NO_FATAL_FAILURE(connect());
    reader->setProcessingDelay(500ms);
    qm->startPOS("A1", "000001", 100, 0);
    EXPECT_EQ(reports->all().back(), "error 5 操作：启动刷卡 - 失败原因：等待超时");
    reports->clear();
    qm->getDeviceInfo();
    // The reader's own identity is in the answer to its request; the PSAM number was kept from the link.
    EXPECT_EQ(reports->deviceInfo["uid"].stringValue(), "CPU-7F21");
    EXPECT_EQ(reports->all(), std::vector<std::string>{"deviceInfo"});
}

TEST_F(V50FacadeTest, ReplyResultsBecomeErrors) {
    ASSERT_NO_FATAL_FAILURE(connect());
    struct Case {
        int status;
        std::string report;
    };
    const Case cases[] = {
        {kResultOk, ""},
        {kResultSendFailed, "error 10 操作：X - 失败原因：发送指令失败"},
        {kResultNotReady, "error 11 操作：X - 失败原因：还不可以发送指令"},
        {kResultTimedOut, "error 5 操作：X - 失败原因：等待超时"},
        {kResultReadBusy, "error 13 操作：X - 失败原因：POS刷卡失败"},
        {kResultCheckFailed, "error 12 操作：X - 失败原因：数据校验有误"},
        {kResultRefused, "error 13 操作：X - 失败原因：指令执行失败"},
        {kResultCancelled, "posCancel"},
        {kResultNotConnected, "error 14 操作：X - 失败原因：蓝牙未连接或连接已断开"},
        {9, "error 13 操作：X - 失败原因：POS刷卡失败"},
    };
    for (auto& c : cases) {
        reports->clear();
        Rsp rsp;
        rsp.status = c.status;
        EXPECT_EQ(qm->checkRsp(rsp, "X"), c.status == kResultOk);
        EXPECT_EQ(reports->all(), c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
    }
}

TEST_F(V50FacadeTest, BalanceAndPayResult) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(qm->showBalance(1234));
    qm->sendPayResultWithAuthData("AB", "123456", "00", "", "", "");
    const auto p = reader->payloads();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(fnd::toHex(p[0]), "D40431323334");
    EXPECT_EQ(fnd::toHex(p[1]), "C7303030300200060241423132333435363030");
    EXPECT_TRUE(reports->all().empty());
    reader->failNext(0xD4, 0x01);
    EXPECT_FALSE(qm->showBalance(1));
}

}  // namespace
}  // namespace v50
