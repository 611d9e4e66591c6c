#pragma once
// The Corva reader over Bluetooth LE: one shared manager through which the application searches for readers,
// opens and closes the link, sends the Corva commands with a reply timer of the command's time-out plus 5 s,
// and hears every result through its CommunicationCallBack. The radio work belongs to the link controller;
// the manager parses the reply frames the link hands it, one at a time on the link's reply queue.
//
// Timers (search and reply) live on the main run loop, so a command sent from any thread gets a timer that
// fires; they are stopped with invalidate(), which works from any thread.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"
#include "reader/corva/CommunicationCallBack.h"
#include "reader/corva/CorvaCommandSet.h"
#include "reader/corva/CorvaReplyParser.h"
#include "reader/corva/ITBluetoothController.h"
#include "reader/corva/vcom.h"

namespace corva {

class CorvaCommunicationManagerBase : public fnd::Object, public CorvaReplyOwner, public CorvaBleReplySink {
public:
    // Device kind 5 selects the alternative reply layouts and onTimeout on a reply time-out.
    static constexpr int kDeviceKindAlternative = 5;

    static std::shared_ptr<CorvaCommunicationManagerBase> getInstance();
    CorvaCommunicationManagerBase();
    ~CorvaCommunicationManagerBase() override;

    static std::string GetSDKVerson() { return "vovuze sdk ver 5.10 2015-02-09"; }

    void setDebug(int debug);
    void setDeviceKind(int kind) { deviceTag_.store(kind); }
    int getDeviceKind() const override { return deviceTag_.load(); }
    void setCommunication(std::weak_ptr<CommunicationCallBack> listener);
    std::shared_ptr<CommunicationCallBack> communication() const;

    // Starts a scan that ends after (timeoutMs / 1000) whole seconds; returns 0.
    int searchDevices(std::shared_ptr<DeviceSearchListener> listener, int timeoutMs);
    void stopSearching();
    bool searching() const;
    // Blocking opens (a running search ends first): 0 connected, else -1.
    int openDevice(const dev::BlePeripheralPtr& device, std::weak_ptr<CommunicationCallBack> cb, int timeoutMs);
    int openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> cb, int timeoutMs);
    void closeDevice();
    bool isConnected() const;

    // Sends a command given as hex text and arms the reply timer; returns 0. A text that is not hex is not
    // sent (its timer still reports the missing reply).
    int mySendData(const std::string& hex);
    // The reply timer's handler.
    void updateStatus(fnd::Timer& timer);
    bool replyTimerArmed() const;

    // Commands (-1 when the builder refuses its arguments).
    int Request_GetKsn() { return send(commands_->Request_GetKsn()); }
    int Request_GetExtKsn() { return send(commands_->Request_GetExtKsn()); }
    int Request_GetCardNo(int timeout) { return send(commands_->Request_GetCardNo(timeout)); }
    int Request_Exit() { return send(commands_->Request_Exit()); }
    int Request_BatLevel() { return send(commands_->Request_BatLevel()); }
    int getTerminalType() { return send(commands_->getTerminalType()); }
    int stat_ChipSwiper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, fnd::ByteView CtrlMode,
                        fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time,
                        const Transactioninfo& info) {
        return send(commands_->stat_ChipSwiper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, random, cash,
                                               appendData, time, info));
    }
    int rmPrint2(const std::vector<std::string>& lines, int pCnt) { return commands_->rmPrint2(lines, pCnt); }
    int rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen) {
        return commands_->rmPrint3(lines, pCnt, pakLen);
    }
    void publickeyRepair() { commands_->publickeyRepair(); }
    // Every other builder of the command set, sent through send().
    CorvaCommandSet& commands() { return *commands_; }
    int send(const std::optional<std::string>& command);

    // Hex helpers.
    static std::optional<fnd::Bytes> HexToBin1(std::string_view hex);
    static std::string BinToHex2(fnd::ByteView bytes, size_t off, size_t lenght);
    static std::string HexValue(fnd::ByteView bytes);
    // Reply payload helpers shared with the audio controller.
    static int GetEnPinData(fnd::ByteView reply, std::span<uint8_t> pin) { return vcom::GetEnPinData(reply, pin); }
    static int getEn23CiDao(fnd::ByteView reply, std::span<uint8_t> cdbuf, int& cdbufLen, std::span<uint8_t, 8> pan,
                            std::span<uint8_t> rand, int& randLen) {
        return vcom::getEn23CiDao(reply, cdbuf, cdbufLen, pan, rand, randLen);
    }

    ITBluetoothController& link() { return *link_; }

    // Reply owner: the parser's deliveries, forwarded to the listener as they stand.
    int sendCommand(const std::string& hex) override { return mySendData(hex); }
    void dataArrive(const CorvaReplyRecord* record, int status) override;
    void onDecodeCompleted(const CorvaDecodeResult& result) override;
    void onGetKsnCompleted(const std::string& ksn) override;
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
    void onICResponse(int result, const std::string& resScript, const std::string& data) override;
    void onLoadParam(const std::string& param) override;
    bool didfinishICUpdate() override;
    void onDeviceKind(int kind) override;
    void EmvOperationWaitiing() override;

    // A complete reply frame from the link, on its reply queue.
    void replyFrameArrived(fnd::ByteView frame) override;

protected:
    void init() override;

private:
    void stopReplyTimer();
    template <class Call>
    void notify(Call&& call) const {
        if (auto listener = communication()) call(*listener);
    }

    std::atomic<int> corvaLog1_{0};
    std::atomic<int> deviceTag_{-1};
    std::shared_ptr<CorvaCommandSet> commands_;
    CorvaReplyParser parser_;
    std::shared_ptr<ITBluetoothController> link_;
    std::unique_ptr<CorvaReplyRecord> record_;  // the reply queue's

    mutable fnd::Mutex m_;
    std::weak_ptr<CommunicationCallBack> communication_;
    std::shared_ptr<fnd::Timer> itTimer_;
    // Class and code of the command the reply timer waits for: its replies carry them back.
    std::optional<std::pair<uint8_t, uint8_t>> awaited_;
    std::shared_ptr<fnd::Timer> ttimer_;
};

}  // namespace corva
