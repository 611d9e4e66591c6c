#pragma once
// What the two public EMV wrappers share: the delegate under a lock, the debug messages, and every operation
// that both hand to the shared EMV device core the same way (a debug message naming the selector, then the
// core's call). Each wrapper derives from it with its own type and delegate type and keeps, in its own class,
// what differs: its start-up and state mapping, its defaults, its enum tables and its callbacks.
//
// The operations are defined in EmvWrapperOperations.h and instantiated by the two wrappers' sources only.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/CAPK.h"
#include "reader/zenta/emvdevice/EmvDeviceControllerDelegate.h"

namespace zenta {

template <class Wrapper, class Delegate>
class EmvWrapper : public fnd::Object, public EmvDeviceControllerDelegate {
public:
    static std::shared_ptr<Wrapper> sharedController() { return fnd::Shared<Wrapper>::instance(); }

    std::shared_ptr<Delegate> delegate() const {
        std::lock_guard g(lock_);
        return delegate_.lock();
    }
    bool isDebugLogEnabled() const { return debugLogEnabled_.load(); }
    void setDebugLogEnabled(bool enabled) { debugLogEnabled_.store(enabled); }

    void setDetectDeviceChange(bool detect);
    bool isAllowMicrophoneUsage();
    bool startAudio();
    void stopAudio();
    void isDeviceHere();
    bool isDevicePresent();
    void getDeviceInfo();
    void getKsn();
    bool setAmount(const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode, int transactionType);
    void checkCard(const fnd::Dictionary& input);
    void startEmvWithData(const fnd::Dictionary& input);
    void selectApplication(int index);
    void sendTerminalTime(const std::string& terminalTime);
    void sendFinalConfirmResult(bool isConfirmed);
    void sendServerConnectivity(bool isConnected);
    void sendOnlineProcessResult(const std::string& tlv);
    void sendPinEntryResult(const std::string& pin);
    void cancelPinEntry();
    void bypassPinEntry();
    void sendVerifyIDResult(bool isVerified);
    void cancelCheckCard();
    void cancelSetAmount();
    void cancelSelectApplication();
    void getEmvCardData();
    void getEmvCardNumber();
    void getEmvCardBalance(const fnd::Dictionary& input);
    void getEmvTransactionLog(const fnd::Dictionary& input);
    void getEmvLoadLog(const fnd::Dictionary& input);
    void powerOnIcc();
    void powerOffIcc();
    void sendApdu(const std::string& apdu, int apduLength);
    void sendApduWithPkcs7Padding(const std::string& apdu);
    void encryptPin(const fnd::Dictionary& input);
    void encryptPin(const std::string& pin, const std::string& pan);
    void encryptData(const std::string& data);
    void encryptDataWithSettings(const fnd::Dictionary& settings);
    void readTerminalSetting(const std::string& tags);
    void updateTerminalSetting(const std::string& tlv);
    void getCAPKList();
    void getCAPKDetail(const std::string& location);
    void findCAPKLocation(const fnd::Dictionary& input);
    void updateCAPK(const std::shared_ptr<CAPK>& capk);
    void getEmvReportList();
    void getEmvReport(const std::string& applicationIndex);
    fnd::Dictionary decodeTlv(const std::string& tlv);
    std::string encrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC);
    std::string decrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC);
    std::string tarvoGetIccData(const std::string& tlv);
    void tarvoExchangeApdu(const std::string& apdu);
    void tarvoBatchExchangeApdu(const fnd::Dictionary& batch);
    void injectSessionKey(const fnd::Dictionary& input);
    void injectMasterKey(const fnd::Dictionary& input);
    void keyExchange(const fnd::Dictionary& input);
    void enableBluetoothByAudio();
    void disableBluetoothByAudio();
    fnd::Value getCurrentCommMode() const;
    bool validateZentaDeviceController(const fnd::Dictionary& dict) const;
    std::shared_ptr<fnd::Object> getOTAController() const;
    void setOTAController(std::shared_ptr<fnd::Object> controller);
    void sendOTACommand(const fnd::Dictionary& otaDict);
    fnd::Dictionary getIntegratedApiVersion() const;
    fnd::Dictionary getIntegratedApiBuildNumber() const;

protected:
    // Stores the delegate; tells whether there is one.
    bool storeDelegate(std::weak_ptr<Delegate> delegate) {
        const bool isSet = !delegate.expired();
        std::lock_guard g(lock_);
        delegate_ = std::move(delegate);
        return isSet;
    }
    // Makes this wrapper the shared core's delegate, with the older reader cores installed behind it.
    void attachToCore();
    // The wrapper's debug message for an operation, named by its selector.
    void dbg(const char* selector) { static_cast<Wrapper*>(this)->triggerOnReturnDebugModeMessage(selector, false); }
    // The debug line (marker, wrapper name, text), written to the log; nothing while debug messages are off.
    std::optional<std::string> debugModeMessage(const std::string& text, bool isCallback) const;

private:
    std::atomic<bool> debugLogEnabled_{false};
    mutable fnd::Mutex lock_;
    std::weak_ptr<Delegate> delegate_;  // under lock_
};

}  // namespace zenta
