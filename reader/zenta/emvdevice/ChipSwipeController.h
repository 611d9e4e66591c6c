#pragma once
// The application's object for EMV readers on the audio jack. It holds no reader logic: each operation
// optionally writes a debug message, clamps and fills its input and calls the shared EMV device core; the
// core's callback records come back through onEmvDeviceGenericCallback and become ChipSwipeControllerDelegate
// calls, each from its own main-queue block.
//
//   auto chip = zenta::ChipSwipeController::sharedController();
//   chip->setDelegate(adapter);
//   chip->startAudio();
//   chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});   // later: onReturnCheckCardResult
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/CAPK.h"
#include "reader/zenta/emvdevice/ChipSwipeControllerDelegate.h"
#include "reader/zenta/emvdevice/EmvDeviceControllerDelegate.h"

namespace zenta {

class ChipSwipeController : public fnd::Object, public EmvDeviceControllerDelegate {
public:
    static std::shared_ptr<ChipSwipeController> sharedController();

    void setDelegate(std::weak_ptr<ChipSwipeControllerDelegate> delegate);
    std::shared_ptr<ChipSwipeControllerDelegate> delegate() const;
    bool isDebugLogEnabled() const { return debugLogEnabled_.load(); }
    void setDebugLogEnabled(bool enabled) { debugLogEnabled_.store(enabled); }

    // Core state 0 and 1 stay, 2 and 3 (printing) give 2, anything else 0.
    int getChipSwipeControllerState();
    int getChipSwipeState() { return getChipSwipeControllerState(); }
    void resetChipSwipeControllerState();
    void resetProductInfo();
    void resetChipSwipeController();
    void releaseChipSwipeController();
    void setStateChangeDebugLogEnabled(bool enabled);
    void setDetectDeviceChange(bool detect);
    bool isAllowMicrophoneUsage();
    bool startAudio();
    void stopAudio();
    void enableRestoreVolumeInBackground(bool enable);
    void isDeviceHere();
    bool isDevicePresent();
    void getDeviceInfo();
    void getKsn();
    bool setAmount(const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode,
                   int transactionType);
    void checkCard();
    void checkCard(const fnd::Dictionary& input);
    void startEmv(int emvOption);
    void startEmv(int emvOption, const std::string& terminalTime);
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
    void powerOnNfc(const std::string& pollingData);
    void powerOffNfc();
    void nfcDataExchange(const std::string& data, int dataLength);
    void readFelicaCardData(const std::string& data);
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
    std::string getCurrentControllerName() const { return "ChipSwipeController"; }
    fnd::Value getCurrentCommMode() const;
    bool validateZentaDeviceController(const fnd::Dictionary& dict) const;
    std::shared_ptr<fnd::Object> getOTAController() const;
    void setOTAController(std::shared_ptr<fnd::Object> controller);
    void sendOTACommand(const fnd::Dictionary& otaDict);
    std::string getApiVersion() const { return "2.10.1-beta1"; }
    std::string getApiBuildNumber() const;
    fnd::Dictionary getIntegratedApiVersion() const;
    fnd::Dictionary getIntegratedApiBuildNumber() const;

    // --- Callback records from the core ---
    void onEmvDeviceGenericCallback(const fnd::Dictionary& record) override;
    // The record's enumeration under keyName, converted.
    int getEnumByPsDataDict(const fnd::Dictionary& record, std::string_view keyName) const;
    // GlobalEmvEnum value to this wrapper's value; an unmapped value is logged and gives 0.
    static int convertGlobalEnumToChipSwipeEnum(int value);
    // "checkCardMode" outside 0 to 3 becomes 3, "transactionType" outside 0 to 8 becomes 0.
    static fnd::Dictionary convertWrapperEnumToEmvDeviceEnum(const fnd::Dictionary& input);
    // Deletes "GlobalEmvEnum_", then names the error types after this wrapper.
    static std::string rewriteErrorMessage(const std::string& message);
    // Marker, controller name and text to the log and the delegate, only while debug messages are on.
    void triggerOnReturnDebugModeMessage(const std::string& text, bool isCallback);

private:
    void dbg(const char* selector) { triggerOnReturnDebugModeMessage(selector, false); }

    std::atomic<bool> debugLogEnabled_{false};
    mutable fnd::Mutex lock_;
    std::weak_ptr<ChipSwipeControllerDelegate> delegate_;  // under lock_
};

}  // namespace zenta
