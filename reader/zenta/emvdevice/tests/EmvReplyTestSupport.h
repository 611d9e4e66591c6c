#pragma once
// Test support for the EMV device core's reply road: a link-engine stand-in that records every frame the
// core sends (with the thread it was sent on), a delegate that records generic and typed callbacks in
// order, builders of API command frames and of the channel results the engine hands to onDataReceived,
// and a fixture that installs both in a fresh world.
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
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta::replytest {

inline std::string threadName() { return fnd::isMainThread() ? "main" : fnd::Thread::current().name(); }

class ReplyEngine : public EmvDevice_EngineApi {
public:
    struct Sent {
        std::string transport;  // "audio", "audioInit", "tone", "btv2", "btv4", ...
        std::string thread;
        fnd::Dictionary record;
    };
    ReplyEngine()
        : send_(fnd::Thread::startWithRunLoop("sendAndDecodeThread")),
          timer_(fnd::Thread::startWithRunLoop("timerThread")),
          validate_(fnd::Thread::startWithRunLoop("cmdValidateThread")) {}

    bool btv2Connected = false;
    bool btv4Connected = false;
    double playingTime = 0;
    int audioStarts = 0;
    int audioResets = 0;
    std::shared_ptr<fnd::Object> peripheral;

    std::vector<Sent> take() {
        std::lock_guard g(lock_);
        return std::exchange(sent_, {});
    }
    // "ACK 0 1/2", "NACK 6 1/2", "HostAck_..." or the command name, in the order sent.
    std::vector<std::string> takeLines() {
        std::vector<std::string> out;
        for (const auto& s : take()) {
            const std::string id = s.record["apiCommandID"].stringValue();
            if (s.transport == "audioInit" || s.transport == "btv4Init" || s.transport == "btv2Init") {
                out.push_back("HostCmd_Init_0x50");
            } else if (id.empty()) {
                const int status = s.record["intChannelStatus"].intValue();
                out.push_back(std::string(status == 0 ? "ACK " : "NACK ") + std::to_string(status) + " " +
                              s.record["currentBlockIndex"].stringValue() + "/" + s.record["maxBlockIndex"].stringValue());
            } else {
                out.push_back(EmvDevice_FormatProtocol::getCommandNameByCommandID(id));
            }
        }
        return out;
    }

    void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate>) override {}
    void setBTv2ScanAndConnectionDelegate(std::weak_ptr<fnd::Object>) override {}
    void setBTv4ScanAndConnectionDelegate(std::weak_ptr<fnd::Object>) override {}
    void setClientCode(int) override {}
    void setClientCode(int, const fnd::Dictionary&) override {}
    void setCmdSetDictForValidation(const fnd::Dictionary&) override {}
    void updateClientSetting() override {}
    void setDetectDeviceChange(bool) override {}
    void setOutputFrequency(int) override {}
    bool isDevicePresent() override { return true; }
    bool isAllowMicrophoneUsage() override { return true; }
    bool startGA_GenericAudioController() override {
        ++audioStarts;
        return true;
    }
    void stopGA_GenericAudioController() override {}
    void forceResetIsStartedAudioPlayerAndRecorder() override { ++audioResets; }
    void releaseSharedController() override {}
    bool isReleasedAudioResource() override { return false; }
    double getSignalPlayingTime() override { return playingTime; }
    double receivedFrequency() override { return 0; }
    void GenerateTone_Frequency(double, double, double, double) override { record("tone", {}); }
    void GenerateCommand(uint8_t, bool, fnd::ByteView) override { record("audioInit", {}); }
    void GenerateAudioCommand(const fnd::Dictionary& c) override { record("audio", c); }
    fnd::Bytes getChannelData_C11(const fnd::Dictionary& c) override { return builder_->getChannelData_C11(c); }
    void sendBTv2Data(const fnd::Dictionary& c) override { record("btv2", c); }
    void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& c) override { record("btv2Init", c); }
    void sendBTv4Data(const fnd::Dictionary& c) override { record("btv4", c); }
    void sendBTv4Data(uint8_t, bool, fnd::ByteView, int, bool) override { record("btv4Init", {}); }
    void addToThread(const std::shared_ptr<fnd::Object>& target, std::string_view threadName,
                     std::string_view selector, const fnd::Value& data) override {
        fnd::Thread thread = threadName == "sendAndDecodeThread" ? send_
                             : threadName == "timerThread"       ? timer_
                             : threadName == "cmdValidateThread" ? validate_
                                                                 : fnd::Thread();
        if (!thread) return;
        fnd::Arguments args;
        if (selector.find(':') != std::string_view::npos) args.push_back(data);
        fnd::performOnThread(
            thread, [target, s = std::string(selector), args] { fnd::Registry::call(*target, s, args); }, false);
    }
    fnd::Array commandHistory() override { return {}; }
    void clearCommandHistory() override {}
    std::string getAudioEngineVersion() override { return ""; }
    std::string getAudioDecoderVersion() override { return ""; }
    std::string getGA_GenericAudioControllerVersion() override { return ""; }
    bool isConnectedBTv2Device() override { return btv2Connected; }
    bool isConnectedBTv2DeviceWithProtocolOfZENTA() override { return btv2Connected; }
    bool isConnectedBTv4Device() override { return btv4Connected; }
    std::shared_ptr<fnd::Object> getConnectedEAAccessory() override { return nullptr; }
    std::shared_ptr<fnd::Object> getConnectedPeripheral() override { return peripheral; }
    void scanBTv2Device(const std::vector<std::string>&, const std::vector<std::string>&, int) override {}
    void connectBTv2(const std::shared_ptr<fnd::Object>&) override {}
    void stopScanBTv2() override {}
    void closeBTv2SessionAndReset() override {}
    void scanBTv4Devices(const std::vector<std::string>&, int, int, float) override {}
    void stopScanBTv4() override {}
    void clearFoundPeripherals() override {}
    std::optional<std::vector<dev::BlePeripheralPtr>> retrievePeripheralsWithUUID(const std::string&) override {
        return std::nullopt;
    }
    std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>&) override { return ""; }
    void connectBTv4(const std::shared_ptr<fnd::Object>&, int, int) override {}
    void disconnectBTv4() override {}
    bool isConnectingPeripheral() override { return false; }
    bool isBluetoothUnsupported() override { return false; }
    bool isCBCentralManagerStatePoweredOff() override { return false; }

private:
    void record(std::string transport, fnd::Dictionary c) {
        std::lock_guard g(lock_);
        sent_.push_back({std::move(transport), threadName(), std::move(c)});
    }
    std::mutex lock_;
    std::vector<Sent> sent_;
    fnd::Thread send_, timer_, validate_;
    std::shared_ptr<GA_CommandFormatBuilder> builder_ = fnd::make<GA_CommandFormatBuilder>();
};

// Records every callback as one line, generic ones as "G <name> <values>", typed ones as "T <call>".
class LineDelegate : public EmvDeviceControllerDelegate {
public:
    std::vector<std::string> take() {
        std::lock_guard g(lock_);
        return std::exchange(lines_, {});
    }
    std::vector<fnd::Dictionary> takeRecords() {
        std::lock_guard g(lock_);
        lines_.clear();
        return std::exchange(records_, {});
    }
    // Only the generic lines, without the "G ".
    std::vector<std::string> takeGeneric() {
        std::vector<std::string> out;
        for (const auto& l : take())
            if (l.rfind("G ", 0) == 0) out.push_back(l.substr(2));
        return out;
    }
    void onEmvDeviceGenericCallback(const fnd::Dictionary& r) override {
        std::string line = "G " + r[kKey_Wrapper_CallbackName].stringValue();
        if (const auto* e = r.find(kKey_Wrapper_EnumValue1)) line += " " + e->stringValue();
        if (const auto* s = r.find(kKey_Wrapper_StringData1)) line += " " + s->stringValue();
        if (const auto* b = r.find(kKey_Wrapper_BoolStatus1)) line += b->boolValue() ? " YES" : " NO";
        add(line, r);
    }
    void onEmvDeviceBatteryLow(int v) override { add("T batteryLow " + std::to_string(v)); }
    void onEmvDeviceError(int v, const std::string& m) override { add("T error " + std::to_string(v) + " " + m); }
    void onEmvDeviceWaitingForCard() override { add("T waitingForCard"); }
    void onEmvDeviceWaitingForCard(int m) override { add("T waitingForCard: " + std::to_string(m)); }
    void onEmvDeviceReturnMagStripeCardNumber(int r, const std::string& n) override {
        add("T magStripeCardNumber " + std::to_string(r) + " " + n);
    }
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
    void add(std::string line, const fnd::Dictionary& record = {}) {
        std::lock_guard g(lock_);
        lines_.push_back(std::move(line));
        if (!record.empty()) records_.push_back(record);
    }
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::vector<fnd::Dictionary> records_;
};

// TLV bytes of (tag, hex value) pairs, in order.
inline fnd::Bytes tlv(std::initializer_list<std::pair<const char*, std::string>> items) {
    fnd::Bytes out;
    for (const auto& [tag, value] : items) {
        const auto item = EmvTlvUtility::getTlvData(tag, fnd::Value(value));
        out.insert(out.end(), item->begin(), item->end());
    }
    return out;
}

// An API command frame: id, status, length, data, CRC-8.
inline fnd::Bytes apiFrame(uint16_t id, uint8_t status, const fnd::Bytes& data) {
    fnd::Bytes f{uint8_t(id >> 8), uint8_t(id), status, uint8_t(data.size() >> 8), uint8_t(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(GA_DataConversions::CalculateCrc8(f));
    return f;
}

// The engine's result for a valid channel frame carrying `payload` as block cur of max.
inline fnd::Dictionary channelResult(const fnd::Bytes& payload, int cur = 0, int max = 0, int status = 0,
                                     bool resend = false) {
    fnd::Bytes whole{uint8_t(status | (resend ? 0x40 : 0)), uint8_t((max << 4) | cur), uint8_t(payload.size() >> 8),
                     uint8_t(payload.size())};
    whole.insert(whole.end(), payload.begin(), payload.end());
    whole.push_back(GA_DataConversions::CalculateCrc8(whole));
    return fnd::Dictionary{{"isResend", resend},           {"maxBlockIndex", max},
                           {"currentBlockIndex", cur},     {"channelStatus", status},
                           {"channelDataLength", int(payload.size())}, {"channelData", payload},
                           {"wholeReceivedData", whole}};
}

class ReplyTest : public ::testing::Test {
public:
    void SetUp() override {
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(engine);
        core = EmvDeviceController::sharedController();
        core->setDelegate(delegate);
    }
    std::shared_ptr<ReplyEngine> engine = std::make_shared<ReplyEngine>();
    std::shared_ptr<LineDelegate> delegate = std::make_shared<LineDelegate>();
    std::shared_ptr<EmvDeviceController> core;

    static std::shared_ptr<EmvDevice_CmdTempData> data() { return EmvDeviceController::cmdTempData(); }
    // An identified reader on the audio link with `command` in progress.
    void identified(const std::string& command = "HostCmd_StartEmv_0x8200", const std::string& productID = "0C000001") {
        data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, productID);
        EmvDeviceController::commModeController()->setCommMode(CommunicationMode_Audio);
        core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
        core->resetAllCommandDataDict();
        data()->setAllCommandData("apiCommandName", command);
        data()->setAllCommandData("apiCommandID", EmvDevice_FormatProtocol::getCmdIdByName(command).value_or(""));
    }
    void receive(const fnd::Dictionary& result) { core->onDataReceived(result); }
    void receiveReply(uint16_t id, const fnd::Bytes& tlvData, uint8_t status = 0) {
        receive(channelResult(apiFrame(id, status, tlvData)));
    }
    void settle() { fnd::testing::world().runUntilIdle(); }
    void advance(double seconds) { fnd::testing::world().advance(fnd::fromSeconds(seconds)); }
};

}  // namespace zenta::replytest
