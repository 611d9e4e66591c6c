#pragma once
// A link-engine stand-in for the EMV device core's reply road: it records every frame the core sends, with
// the thread it was sent on, and runs work queued by name on its own three engine threads; with builders of
// API command frames and of the channel results the engine hands to onDataReceived.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Registry.h"
#include "platform/foundation/Thread.h"
#include "reader/zenta/emvdevice/EmvDevice_EngineApi.h"
#include "reader/zenta/emvdevice/EmvDevice_FormatProtocol.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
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

}  // namespace zenta::replytest
