/*
 * Turns the delegate callbacks it overrides into text lines and feeds replies into the controller,
 * so a test can compare a whole exchange as a list of strings. A test puts a command in progress
 * with identified, hands in a reply through receiveReply or receive, lets the virtual-time world
 * run with settle or advance, and then takes the lines from the delegate and the sends from the
 * engine. SetUp has to run first, since it fetches the controller and connects the delegate to it.
 */
#pragma once
// Test support for the EMV device core's reply road: a delegate that records generic and typed callbacks in
// order, and a fixture that installs it and the recording engine in a fresh world.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Registry.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/tests/EmvReplyEngine.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta::replytest {

// Records every callback as one line, generic ones as "G <name> <values>", typed ones as "T <call>".
class LineDelegate : public EmvDeviceControllerDelegate {
public:
    // Swaps in an empty list under the lock, so a line is returned once, and a callback on another
    // thread lands either in this result or in the next. The stored records stay for a later
    // takeRecords.
    std::vector<std::string> take() {
        std::lock_guard g(lock_);
        return std::exchange(lines_, {});
    }
    // Returns the full dictionaries of the generic callbacks and drops the pending lines with
    // them. Call take first when a test needs both.
    std::vector<fnd::Dictionary> takeRecords() {
        std::lock_guard g(lock_);
        lines_.clear();
        return std::exchange(records_, {});
    }
    // Only the generic lines, without the "G ".
    std::vector<std::string> takeGeneric() {
        // take empties the list, so the typed lines skipped here are gone as well. "G PS_X: 3"
        // comes back as "PS_X: 3", and "T clearDisplay" is left out.
        std::vector<std::string> out;
        for (const auto& l : take())
            if (l.rfind("G ", 0) == 0) out.push_back(l.substr(2));
        return out;
    }
    void onEmvDeviceGenericCallback(const fnd::Dictionary& r) override {
        // The optional values follow in a fixed order, enum, string, flag, and a key missing from
        // the record adds nothing. Name PS_X:, enum 3 and a true flag give "G PS_X: 3 YES".
        std::string line = "G " + r[kKey_Wrapper_CallbackName].stringValue();
        if (const auto* e = r.find(kKey_Wrapper_EnumValue1)) line += " " + e->stringValue();
        if (const auto* s = r.find(kKey_Wrapper_StringData1)) line += " " + s->stringValue();
        if (const auto* b = r.find(kKey_Wrapper_BoolStatus1)) line += b->boolValue() ? " YES" : " NO";
        add(line, r);
    }
    void onEmvDeviceBatteryLow(int v) override { add("T batteryLow " + std::to_string(v)); }
    void onEmvDeviceError(int v, const std::string& m) override { add("T error " + std::to_string(v) + " " + m); }
    void onEmvDeviceWaitingForCard() override { add("T waitingForCard"); }
    // The colon tells this overload from the one without an argument: "T waitingForCard: 2"
    // against "T waitingForCard".
    void onEmvDeviceWaitingForCard(int m) override { add("T waitingForCard: " + std::to_string(m)); }
    void onEmvDeviceReturnMagStripeCardNumber(int r, const std::string& n) override {
        add("T magStripeCardNumber " + std::to_string(r) + " " + n);
    }
    // Writes the number of entries, not the entries: result 1 with three entries gives "T
    // checkCardResult 1 3".
    void onEmvDeviceReturnCheckCardResult(int r, const fnd::Dictionary& d) override {
        add("T checkCardResult " + std::to_string(r) + " " + std::to_string(d.size()));
    }
    void onEmvDeviceReturnAmount(const std::string& a, const std::string& c) override { add("T amount " + a + " " + c); }
    void onEmvDeviceReturnAmount(const fnd::Dictionary& d) override {
        add("T amountDict " + d["amount"].stringValue() + " " + d["currencyCode"].stringValue() + " " +
            d["cashback"].stringValue());
    }
    void onEmvDeviceReturnPinEntryResult(int r, const fnd::Dictionary& d) override {
        add("T pinResult " + std::to_string(r) + " " + std::to_string(d.size()));
    }
    void onEmvDeviceReturnPinEntryResult(int r, const std::string& e, const std::string& k) override {
        add("T pinResult " + std::to_string(r) + " " + e + " " + k);
    }
    void onEmvDeviceReturnTransactionResult(int r, const fnd::Dictionary& d) override {
        add("T transactionResult " + std::to_string(r) + " " + std::to_string(d.size()));
    }
    void onEmvDeviceReturnDeviceInfo(const fnd::Dictionary& d) override { add("T deviceInfo " + std::to_string(d.size())); }
    void onEmvDeviceRequestClearDisplay() override { add("T clearDisplay"); }
    void onEmvDeviceRequestDisplayText(int v) override { add("T displayText " + std::to_string(v)); }
    void onEmvDeviceRequestSelectApplication(const fnd::Array& a) override {
        std::string line = "T selectApplication";
        for (const auto& v : a) line += " " + v.stringValue();
        add(line);
    }
    void onEmvDeviceRequestPinEntry(int v) override { add("T pinEntry " + std::to_string(v)); }
    void onEmvDeviceRequestOnlineProcess(const std::string& t) override { add("T onlineProcess " + t); }
    void onEmvDeviceOnlineProcessDataDetected() override { add("T onlineProcessDataDetected"); }
    void onEmvDeviceBTv4Connected() override { add("T btv4Connected"); }
    void onEmvDeviceBTv4Connected(const std::shared_ptr<fnd::Object>& p) override {
        add(std::string("T btv4Connected: ") + (p ? "peripheral" : "none"));
    }
    void onEmvDeviceRequestPrintData(int n, bool r) override {
        add("T requestPrintData " + std::to_string(n) + (r ? " YES" : " NO"));
    }
    void onEmvDeviceReturnEncryptPinResult(const fnd::Dictionary& d) override { add("T encryptPin " + std::to_string(d.size())); }
    void onEmvDeviceReturnEncryptPinResult(const std::string& e, const std::string& k) override { add("T encryptPin " + e + " " + k); }

private:
    // Typed callbacks leave the record empty and so add a line but no record, which means the two
    // lists do not match by index. One lock covers both writes, so takeRecords never sees half a
    // callback.
    void add(std::string line, const fnd::Dictionary& record = {}) {
        std::lock_guard g(lock_);
        lines_.push_back(std::move(line));
        if (!record.empty()) records_.push_back(record);
    }
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::vector<fnd::Dictionary> records_;
};

class ReplyTest : public ::testing::Test {
public:
    // The engine is installed before the shared controller is fetched, so the recorder is already
    // in place when the controller first needs it.
    void SetUp() override {
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(engine);
        core = EmvDeviceController::sharedController();
        core->setDelegate(delegate);
    }
    // gtest builds a new fixture for each test, so both recorders start empty, while core stays
    // null until SetUp.
    std::shared_ptr<ReplyEngine> engine = std::make_shared<ReplyEngine>();
    std::shared_ptr<LineDelegate> delegate = std::make_shared<LineDelegate>();
    std::shared_ptr<EmvDeviceController> core;

    static std::shared_ptr<EmvDevice_CmdTempData> data() { return EmvDeviceController::cmdTempData(); }
    // An identified reader on the audio link with `command` in progress.
    void identified(const std::string& command = "HostCmd_StartEmv_0x8200", const std::string& productID = "0C000001") {
        data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, productID);
        EmvDeviceController::commModeController()->setCommMode(CommunicationMode_Audio);
        core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
        // The reset comes before the two writes below, so that it clears an earlier command's data
        // and not the name and ID stored here.
        core->resetAllCommandDataDict();
        data()->setAllCommandData("apiCommandName", command);
        // A name without a known ID is stored with an empty ID.
        data()->setAllCommandData("apiCommandID", EmvDevice_FormatProtocol::getCmdIdByName(command).value_or(""));
    }
    void receive(const fnd::Dictionary& result) { core->onDataReceived(result); }
    void receiveReply(uint16_t id, const fnd::Bytes& tlvData, uint8_t status = 0) {
        // Wraps the data twice, as a single block. Two data bytes make an API frame of 5 + 2 + 1 =
        // 8 bytes, and the channel frame around it has 4 + 8 + 1 = 13.
        receive(channelResult(apiFrame(id, status, tlvData)));
    }
    void settle() { fnd::testing::world().runUntilIdle(); }
    void advance(double seconds) { fnd::testing::world().advance(fnd::fromSeconds(seconds)); }
};

}  // namespace zenta::replytest
