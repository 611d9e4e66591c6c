#pragma once
// The facade's implementation: owns the Bluetooth transport and the command client, prepares the reader
// after every connection (link key, then the terminal master key delivered under the transport key),
// keeps the terminal identity and master key, keeps card operations from overlapping and turns every
// failed reply into a numbered error for the delegate.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Sync.h"
#include "reader/v50/BlueToothSDK.h"
#include "reader/v50/QmEMV.h"
#include "reader/v50/TransClient.h"

namespace v50 {

// The error codes of onQmEMVError.
enum QmEMVErrorCode : int {
    kErrorBusy = 1,
    kErrorTimeout = 5,
    kErrorSendFailed = 10,
    kErrorNotReady = 11,
    kErrorCheckFailed = 12,
    kErrorCardData = 13,
    kErrorNotConnected = 14,
    // The linked reader's master key did not pass its check: nothing can be encrypted until it is linked again.
    kErrorNotPrepared = 15,
};

// The reader's identity and the key it delivered; the master key lives only in memory.
struct TerminalIdentity {
    std::string terminalId;
    std::string psamId;
    fnd::Bytes masterKey;  // empty until a reader's key passed its check
};

// The reader's device-info string: "terminal|PSAM|master key under the transport key|check value".
struct DeviceInfoFields {
    std::string terminalId;
    std::string psamId;
    std::string encryptedKey;  // hexadecimal
    std::string checkValue;    // leading hexadecimal characters of the key's check value
};
// Nothing without the three "|".
std::optional<DeviceInfoFields> splitDeviceInfo(std::string_view info);
// The 16-byte master key that the hexadecimal text decrypts to under the transport key, when the leading
// characters of its check value (eight zero bytes encrypted under it) are the given, non-empty ones.
std::optional<fnd::Bytes> checkedMasterKey(std::string_view encryptedKey, std::string_view checkValue,
                                           fnd::ByteView transmitKey);

class QmEMVEx : public QmEMV, public BlueToothDelegate {
public:
    static std::shared_ptr<QmEMVEx> shared();

    std::string getApiVersion() override;
    int getQmEMVState() override;
    void getDeviceInfo() override;
    void getCardNumber() override;
    bool showBalance(uint32_t amount) override;
    void startPOS(const std::string& orderId, const std::string& transLogo, int32_t cash, int transactType) override;
    void sendPayResultWithAuthData(const std::string& authData, const std::string& authCode,
                                   const std::string& rspCode, const std::string& issuerScript,
                                   const std::string& emvResult, const std::string& reverFlag) override;
    bool cancelWaitForCard() override;
    bool cancelPinInput() override;
    bool cancelConfirm();
    bool blueToothIsEnable() override;
    bool isBTConnected() override;
    void scanBTDevice(int seconds) override;
    void stopScanBT() override;
    void connectBT(const dev::BlePeripheralPtr& peripheral, int connectTimeout) override;
    void disconnectBT() override;

    bool checkDeviceConnectStatus();
    // True for a successful reply; otherwise reports the failure of operation `name`.
    bool checkRsp(const Rsp& rsp, const std::string& name);
    // 0 once the reader holds the link key and its master key passed the check.
    int prepareForStart();
    void onConnected();

    TerminalIdentity identity() const;
    bool hasMasterKey() const;

    // BlueToothDelegate.
    void centralManagerDidUpdateState(dev::BleManagerState state) override;
    void centralManagerDidDiscoverPeripheral(const dev::BlePeripheralPtr&, const dev::BleAdvertisement&,
                                             int rssi) override;
    void centralManagerDidDisconnectPeripheral(const dev::BlePeripheralPtr&,
                                               const std::optional<dev::BleError>&) override;
    void peripheralDidDiscoverCharacteristicsForService(const dev::BlePeripheralPtr&,
                                                        const dev::BleServicePtr&) override;
    void peripheralDidWriteValueForCharacteristic(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr&,
                                                  const std::optional<dev::BleError>&) override;
    void onScanTimeOut() override;
    void onConnectTimeOut(const dev::BlePeripheralPtr&) override;

protected:
    void init() override;

private:
    enum class CardWait { Stopped, Swiped, Chip };
    // The PIN entry the reader's pad is in: none, the amount confirmation's or the plain entry's.
    enum class PinWait { None, ConfirmAmount, Plain };
    struct PinEntry {
        bool ok = false;
        std::string pin;
    };

    void error(int code, const std::string& message);
    // "操作：<name> - 失败原因：<reason>".
    static std::string failureMessage(const std::string& name, const std::string& reason);
    // Parses "terminal|PSAM|master key under the transport key|check value"; false unless the key checks.
    bool parseDeviceInfo(const std::string& info);
    void clearMasterKey();
    // Runs `operation` unless another guarded operation runs (then error 1).
    template <class Operation>
    void guarded(Operation operation);
    CardWait waitForCard(std::string& trackText);
    // Ends a card wait that ran out: the stripe reader's off command goes out, its answer waited for briefly.
    bool switchCardReaderOff();
    PinEntry enterPin(int32_t cash, int transactType);
    // The PIN entry ended by the phone's cancel: whatever the entry's answer was, the read ends as cancelled, and
    // the cancel's own answer, still to come when the PIN beat it, is taken so that it passes for no later reply.
    PinEntry pinEntryCancelled(Rsp& rsp);
    // Ends a PIN entry that ran out: its cancel goes out (the amount confirmation's or the plain entry's), its
    // answer waited for briefly.
    bool endPinEntry(bool confirmAmount);
    void doSwipeTrans(const std::string& trackText, const std::string& orderId, const std::string& transLogo,
                      int32_t cash, int transactType);
    void doIcTrans(const std::string& orderId, const std::string& transLogo, int32_t cash, int transactType);
    // The DE55 request, resent up to three more times while it fails.
    Rsp requestDE55(const std::string& text);

    std::shared_ptr<BlueToothSDK> blueToothSDK_;
    std::shared_ptr<TransClient> transClient_;
    std::atomic<bool> isNotifyConnected_{false};
    std::atomic<bool> isCancelWaitForCard_{false};
    std::atomic<bool> isReadCard_{false};
    std::atomic<bool> isOperateFinish_{true};
    std::atomic<int> connectTimeout_{0};
    // The PIN entry under way and whether the phone cancelled it; one lock, so a cancel either reaches the entry
    // or finds none.
    fnd::Mutex pinLock_;
    PinWait pinWait_ = PinWait::None;
    bool isCancelPinInput_ = false;
    mutable fnd::Mutex identityLock_;
    TerminalIdentity identity_;
};

}  // namespace v50
