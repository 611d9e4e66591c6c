/*
 * Surrounds a ZazuDad engine with recorders, so that a test can drive it without a reader. The
 * link stores each frame it is asked to transmit, the host stores state changes and supplies the
 * communication mode, and the delegate turns each report into a line of text. A test issues a
 * command through the fixture, moves the virtual clock and compares frames, states and lines with
 * its expectations. takeSent() empties the frame list, so successive checks see only what is new,
 * whereas sentIDs() and countSent() leave it as it is.
 */
#pragma once
// A recording link engine, host and delegate around a ZazuDad engine, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"
#include "reader/zenta/emvcommon/tests/LegacyCoreTestSupport.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta::testing {

// Every deadline fires this long after it is due; the tests add it to the times they expect.
inline constexpr auto kLatency = fnd::kDeadlineLatency;
// What the core reports when the reader does not answer a command.
inline const std::string kNoRespond = "error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond";

// Records every frame handed to a transport (and reports audio state 2 for it, as the link engine does),
// keeps the command history, and answers the queries from its fields.
class FakeLink : public FakeLegacyLink<ZazuDad0_LinkEngine> {
public:
    // One frame as the engine handed it over. The time is that of the hand-over, after any send
    // delay, and the response flag has a meaning for LE only; the other two transports store true.
    struct Sent {
        int mode;  // 1 audio, 2 classic Bluetooth, 3 LE
        uint8_t id;
        bool isResend;
        fnd::Bytes data;
        bool isWithResponse;
        fnd::TimePoint at;
    };

    // Only raises the flag, which a test can also set by hand to see the engine claim the link
    // again.
    void releaseSharedController() override { released = true; }
    bool isDevicePresent() override { return devicePresent; }
    bool isConnectedBTv2Device() const override { return btv2Connected; }
    bool isConnectedBTv4Device() const override { return btv4Connected; }
    bool isAllowMicrophoneUsage() override { return true; }
    bool isCBCentralManagerStatePoweredOff() const override { return bluetoothOff; }
    bool isFoundCharacteristic_SendDataWithoutResponse() const override { return writeWithoutResponse; }
    std::shared_ptr<fnd::Object> getConnectedPeripheral() const override { return peripheral; }
    void clearFoundPeripherals() override { ++clearedPeripherals; }
    void disconnectBTv4() override { ++disconnects; }
    // The view does not own its bytes, so they are copied; the record is read long after the call
    // has returned.
    void GenerateCommand(uint8_t id, bool isResend, fnd::ByteView data) override {
        record({1, id, isResend, fnd::Bytes(data.begin(), data.end()), true, fnd::Clock::now()});
    }
    void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& c) override {
        // Keeps the whole request next to the flattened frame, because only the dictionary shows
        // whether a key was left out.
        btv2Requests.push_back(c);
        // Null when the request has no payload entry; the frame then gets empty data, the same as
        // an empty payload on the other transports.
        const fnd::Bytes* data = c["data"].bytes();
        record({2, uint8_t(c["cCmdID"].intValue()), c["isResend"].boolValue(), data ? *data : fnd::Bytes(), true,
                fnd::Clock::now()});
    }
    // The unnamed integer is dropped, so a test cannot check it through the recorded frame.
    void sendBTv4Data(uint8_t id, bool isResend, fnd::ByteView data, int, bool isWithResponse) override {
        record({3, id, isResend, fnd::Bytes(data.begin(), data.end()), isWithResponse, fnd::Clock::now()});
    }
    std::optional<fnd::Dictionary> decodeTrackDataPacketFormat(fnd::ByteView packet) const override {
        // A test can supply its own decoding result here; with no function set, the real decoder
        // of the link engine runs.
        if (trackDecode) return trackDecode(packet);
        return ZazuDad0_LinkEngine::decodeTrackDataPacketFormat(packet);
    }

    std::vector<Sent> takeSent() {
        std::lock_guard g(lock);
        // Hands over the list and leaves an empty one behind in one step under the lock, so no
        // frame is lost or seen twice between reading and clearing.
        return std::exchange(sent, {});
    }
    std::vector<uint8_t> sentIDs() {
        std::lock_guard g(lock);
        std::vector<uint8_t> ids;
        for (const auto& s : sent) ids.push_back(s.id);
        return ids;
    }
    bool hasDelegate() const {
        std::lock_guard g(lock);
        // The link holds its delegate weakly, so this asks whether the object still exists and not
        // merely whether one was ever set.
        return !delegate.expired();
    }

    std::vector<Sent> sent;
    // Not emptied by takeSent(); a test that counts requests clears the list itself first.
    std::vector<fnd::Dictionary> btv2Requests;
    // Answers to the engine's queries. By default a device is plugged in, no Bluetooth link of
    // either kind is up, and Bluetooth is switched on.
    bool devicePresent = true, btv2Connected = false, btv4Connected = false;
    bool bluetoothOff = false, writeWithoutResponse = false;
    std::shared_ptr<fnd::Object> peripheral;
    // Running totals for the whole test; nothing here sets them back to zero.
    int disconnects = 0, clearedPeripherals = 0;
    std::function<std::optional<fnd::Dictionary>(fnd::ByteView)> trackDecode;  // empty: the real decoder

private:
    void record(Sent s) {
        recordSent([&] {
            // The history entry is built before the frame is stored, because the move below gives
            // the frame away. Every entry is marked as sent, not received, and id 0xF1 counts as
            // an acknowledgement.
            history.push_back(fnd::Dictionary{
                {"cCmdID", int(s.id)}, {"isReceived", false}, {"isResend", s.isResend}, {"isSentAck", s.id == 0xF1}});
            sent.push_back(std::move(s));
        });
    }
};

class RecordingHost : public ZazuDadHost, public RecordedStates {
public:
    void updateControllerState(int state) override { recordState(state); }
    // Does nothing, so a reset the engine asks for leaves no trace in the recorded states.
    void resetEmvDeviceController(bool) override {}
    int commMode() const override { return mode; }
    void setCommMode(int m) override { mode = m; }
    // Starts as 1, audio, which is what tests get unless they choose a mode. It is atomic so that
    // a test may change it while another thread reads it.
    std::atomic<int> mode{1};
};

// Every report as one line ("error 55 …"), with the time and thread it arrived on.
class RecordingDelegate : public ZazuDad0ControllerDelegate, public RecordedCalls {
public:
    // The number comes first and the message follows unquoted, for example "error 48
    // ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty."
    void onZazuDad0Error(int type, const std::string& m) override { add(fnd::format("error %d %@", {type, m})); }
    void onZazuDad0BatteryLow(int s) override { add(fnd::format("batteryLow %d", {s})); }
    void onZazuDad0ReturnCancelCheckCardResult(bool ok) override { add(ok ? "cancelCheckCard YES" : "cancelCheckCard NO"); }
    // Text that may be empty stands in quotes, so a time-out shows up visibly as "phoneNumber 196
    // ''".
    void onZazuDad0ReturnPhoneNumber(int r, const std::string& n) override { add(fnd::format("phoneNumber %d '%@'", {r, n})); }
    void onZazuDad0ReturnEnableInputAmountResult(bool ok) override { add(ok ? "enableInputAmount YES" : "enableInputAmount NO"); }
    void onZazuDad0ReturnDisableInputAmountResult(bool ok) override { add(ok ? "disableInputAmount YES" : "disableInputAmount NO"); }
    void onZazuDad0RequestEnableBluetoothInSettings() override { add("enableBluetooth"); }
    void onZazuDad0DevicePlugged() override { add("plugged"); }
    void onZazuDad0DeviceUnplugged() override { add("unplugged"); }
    void onZazuDad0Interrupted() override { add("interrupted"); }
    void onZazuDad0BTv2Connected() override { add("BTv2Connected"); }
    void onZazuDad0BTv4Connected() override { add("BTv4Connected"); }
    // The second form of the connected notice gets a different line, so a test can tell the two
    // apart and check their order.
    void onZazuDad0BTv4Connected(const std::shared_ptr<fnd::Object>& p) override {
        add(p ? "BTv4Connected: peripheral" : "BTv4Connected: nil");
    }
    void onZazuDad0RequestOnlineProcess(const std::string& t) override { add("onlineProcess " + t); }
    void onZazuDad0ReturnReversalData(const std::string& t) override { add("reversal " + t); }
    void onZazuDad0ReturnBatchData(const std::string& t) override { add("batch " + t); }
    void onZazuDad0ReturnEmvCardDataResult(const std::string& t) override { add("emvCardData '" + t + "'"); }
    void onZazuDad0ReturnApduResult(bool ok, const std::string& a, int n) override {
        // The answer in hex, then the length passed along with it: the bytes 6F 00 90 00 give
        // "apdu YES '6F009000' 4".
        add(fnd::format("apdu %@ '%@' %d", {ok ? "YES" : "NO", a, n}));
    }
    void onZazuDad0ReturnApduResultWithPkcs7Padding(bool ok, const std::string& a) override {
        add(fnd::format("apduPkcs7 %@ '%@'", {ok ? "YES" : "NO", a}));
    }
    void onZazuDad0RequestSelectApplication(const fnd::Array& apps) override {
        std::string line = "selectApplication";
        for (const auto& a : apps) line += " [" + a.stringValue() + "]";
        add(line);
    }
    // Only the number of entries is recorded; a test that cares about the values has to look
    // elsewhere.
    void onZazuDad0ReturnDeviceInfo(const fnd::Dictionary& d) override { add(fnd::format("deviceInfo %d", {int(d.size())})); }
    void onZazuDad0ReturnTransactionResult(int r, const fnd::Dictionary& d) override {
        add(fnd::format("transactionResult %d %d", {r, int(d.size())}));
    }
    void onZazuDad0ReturnEncryptDataResult(const std::string& r, const std::string& k) override {
        add("encryptData " + r + " " + k);
    }
    void onZazuDad0RequestVerifyID(const std::string& t) override { add("verifyID " + t); }
    void onZazuDad0WaitingForCard(int m) override { add(fnd::format("waitingForCard %d", {m})); }
    void onZazuDad0ReturnCheckCardResult(int r, const fnd::Dictionary& card) override {
        std::string line = fnd::format("checkCardResult %d", {r});
        // Appends " key=value" for each entry in the dictionary's own order, so expected lines
        // have to follow that order.
        for (const auto& [k, v] : card) line += " " + k + "=" + v.stringValue();
        add(line);
    }
    void onZazuDad0RequestPinEntry() override { add("requestPinEntry"); }
    void onZazuDad0ReturnPinEntryResult(int r, const std::string* epb, const std::string* ksn) override {
        // The pointers may be null, which is printed as 'nil' and so stays distinct from an empty
        // string, printed as ''.
        add(fnd::format("pinEntryResult %d '%@' '%@'", {r, epb ? *epb : "nil", ksn ? *ksn : "nil"}));
    }
    void onZazuDad0RequestDisplayText(int t) override { add(fnd::format("displayText %d", {t})); }
    void onZazuDad0RequestClearDisplay() override { add("clearDisplay"); }
    void onZazuDad0RequestFinalConfirm() override { add("finalConfirm"); }
    void onZazuDad0RequestCheckServerConnectivity() override { add("checkServerConnectivity"); }
    void onZazuDad0RequestSetAmount() override { add("requestSetAmount"); }
    void onZazuDad0RequestConfirmAmount() override { add("requestConfirmAmount"); }
    void onZazuDad0ReturnAmountConfirmResult(bool ok) override { add(ok ? "amountConfirm YES" : "amountConfirm NO"); }
    void onZazuDad0ReturnAmount(const fnd::Dictionary& a) override {
        // Entries are read by key and written in a fixed order: amount, cashback, currency code.
        add(fnd::format("amount %@ %@ %@", {a["amount"].stringValue(), a["cashback"].stringValue(),
                                             a["currencyCode"].stringValue()}));
    }
    void onZazuDad0RequestPrintData(int n, bool reprint) override {
        add(fnd::format("requestPrintData %d %@", {n, reprint ? "YES" : "NO"}));
    }
    void onZazuDad0ReturnPrintResult(int r) override { add(fnd::format("printResult %d", {r})); }
    void onZazuDad0PrintDataEnd() override { add("printDataEnd"); }
    void onZazuDad0ReturnPowerOnIccResult(bool ok, const std::string& ksn, const std::string& atr, int n) override {
        add(fnd::format("powerOnIcc %@ '%@' '%@' %d", {ok ? "YES" : "NO", ksn, atr, n}));
    }
    void onZazuDad0ReturnPowerOffIccResult(bool ok) override { add(ok ? "powerOffIcc YES" : "powerOffIcc NO"); }
    void onZazuDad0ReturnKeyExchangeResult(const fnd::Dictionary& r) override { add("keyExchange " + record(r)); }
    void onZazuDad0ReturnInjectSessionKeyResult(const fnd::Dictionary& r) override { add("injectSessionKey " + record(r)); }
    void onZazuDad0ReturnOtaResult(const fnd::Value& v) override {
        // The result is a general value: bytes are written as hex and anything else as a question
        // mark, so an unexpected type fails the comparison instead of being dereferenced as null.
        add("ota " + (v.bytes() ? fnd::toHex(*v.bytes()) : std::string("?")));
    }
    void onZazuDad0ReturnReadTerminalSettingResult(int r, const std::string& v) override {
        add(fnd::format("readTerminalSetting %d '%@'", {r, v}));
    }
    void onZazuDad0ReturnUpdateTerminalSettingResult(int r) override { add(fnd::format("updateTerminalSetting %d", {r})); }
    void onZazuDad0ReturnCAPKList(const fnd::Array& l) override { add(fnd::format("capkList %d", {int(l.size())})); }
    void onZazuDad0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& c) override { add(c ? "capkDetail" : "capkDetail nil"); }
    void onZazuDad0ReturnCAPKLocation(const std::string& l) override { add("capkLocation '" + l + "'"); }
    void onZazuDad0ReturnUpdateCAPKResult(bool ok) override { add(ok ? "updateCAPK YES" : "updateCAPK NO"); }
    void onZazuDad0ReturnEmvReportList(const fnd::Dictionary& r) override { add(fnd::format("emvReportList %d", {int(r.size())})); }
    void onZazuDad0ReturnEmvReport(const std::string& r) override { add("emvReport " + r); }

private:
    // Shared by the two key reports. The status gives YES or NO and each entry of the inner
    // dictionary follows as key='value', so a true status with an entry a of 1 reads "YES a='1'".
    static std::string record(const fnd::Dictionary& r) {
        std::string line = r[kKey_Wrapper_BoolStatus1].boolValue() ? "YES" : "NO";
        // Without an inner dictionary the loop runs over an empty one and the line ends after YES
        // or NO. The conditional yields a temporary, which the range-for keeps alive for the whole
        // loop.
        for (const auto& [k, v] : r[kKey_Wrapper_DictData].dictionary() ? *r[kKey_Wrapper_DictData].dictionary()
                                                                          : fnd::Dictionary{})
            line += " " + k + "='" + v.stringValue() + "'";
        return line;
    }
};

class ZazuDadFixture : public LegacyCoreFixture<ZazuDad0Controller, FakeLink, RecordingHost, RecordingDelegate> {
protected:
    // The same two calls, in the same order, that SimulatedZazuDad::start() makes before it uses
    // the engine.
    void handOver() override {
        engine->clearDeviceProductDict();
        engine->updateControllerDelegateSetting(3);
    }
    // Many tests end with a command still waiting for its answer; this stops its timer so that no
    // resend follows the test.
    void TearDown() override { engine->ResetTimerAndResetTempData(); }

    // The builder steps for any command of the table.
    void send(const std::string& name, fnd::Bytes payload = {0x10}) {
        // The check has to pass before the command is handed on. A failed assertion leaves only
        // this helper, not the calling test, which goes on and then fails on the missing frame.
        ASSERT_TRUE(engine->isPassedCheckingBeforeSendCommand(name));
        engine->sendCommandUsingTempData(name, std::move(payload));
        settle();
    }
    // Sends the command and lets its delayed send go out; returns when its frame was reported out.
    fnd::TimePoint sendOut(const std::string& name, fnd::Bytes payload = {0x10}) {
        send(name, std::move(payload));
        // Exactly the 0.12 s delay of audio and classic Bluetooth plus the latency of that one
        // deadline, so the clock stops at the moment the frame goes out.
        advance(fnd::fromSeconds(0.12) + fnd::kDeadlineLatency);
        // Expects the list to have been empty beforehand. This cannot be an ASSERT, which needs a
        // function returning void; if no frame came, the line below returns a default time point
        // instead of reading from an empty list.
        EXPECT_EQ(link->sent.size(), 1u);
        return link->sent.empty() ? fnd::TimePoint{} : link->sent.back().at;
    }
    // Runs `work` on the decoder's thread, as the reply decoder would.
    void onDecoder(std::function<void()> work) {
        // Handlers meant for the decoder's thread are run there and not on the test's own;
        // settling afterwards lets a test check the effects as soon as this returns.
        fnd::performOnThread(link->sendAndDecodeThread(), std::move(work), false);
        settle();
    }
    size_t countSent(uint8_t id) {
        // Counts first sends and resends alike, and leaves the list untouched for later checks.
        std::lock_guard g(link->lock);
        return size_t(std::count_if(link->sent.begin(), link->sent.end(), [id](const auto& s) { return s.id == id; }));
    }
    // Lets time run up to `at` (inclusive).
    void advanceTo(fnd::TimePoint at) {
        const auto now = fnd::Clock::now();
        // A time already reached is ignored, since the clock only runs forward.
        if (at > now) advance(at - now);
    }
};

}  // namespace zenta::testing
