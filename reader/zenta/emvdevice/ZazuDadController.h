#pragma once
// The application's object for ZazuDad readers (keypad, display, on one model a printer) over Bluetooth LE,
// classic Bluetooth or the audio jack. It holds no reader logic: each operation optionally writes a debug
// message, clamps and fills its input and calls the shared EMV device core; the core's callback records
// come back through onEmvDeviceGenericCallback and become ZazuDadControllerDelegate calls, each from its own
// main-queue block.
//
//   auto zazu = zenta::ZazuDadController::sharedController();
//   zazu->setDelegate(adapter);
//   zazu->scanBTv4({"M368"}, 120);          // later: onZazuDadBTv4DeviceListRefresh
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"
#include "platform/media/Bitmap.h"
#include "reader/zenta/emvcommon/CAPK.h"
#include "reader/zenta/emvdevice/EmvDeviceControllerDelegate.h"
#include "reader/zenta/emvdevice/ZazuDadControllerDelegate.h"

namespace zenta {

class ZazuDadController : public fnd::Object, public EmvDeviceControllerDelegate {
public:
    static std::shared_ptr<ZazuDadController> sharedController();

    void setDelegate(std::weak_ptr<ZazuDadControllerDelegate> delegate);
    std::shared_ptr<ZazuDadControllerDelegate> delegate() const;
    bool isDebugLogEnabled() const { return debugLogEnabled_.load(); }
    void setDebugLogEnabled(bool enabled) { debugLogEnabled_.store(enabled); }

    // Core state 0, 1 and 2 stay; 3 (printing) and anything else give 1.
    int getZazuDadControllerState();
    int getZazuDadState() { return getZazuDadControllerState(); }
    void resetZazuDadController();
    void releaseZazuDadController();
    void setDetectDeviceChange(bool detect);
    bool isAllowMicrophoneUsage();
    bool startAudio();
    void stopAudio();
    void isDeviceHere();
    bool isDevicePresent();
    void getDeviceInfo();
    void getKsn();
    void enableBluetoothByAudio();
    void disableBluetoothByAudio();
    bool setAmount(const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode,
                   int transactionType);
    bool setAmount(const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode,
                   int transactionType, const fnd::Array& currencyCharacters);
    void cancelSetAmount();
    void enableInputAmount(const fnd::Dictionary& input);
    void enableInputAmount(const std::string& currencyCode, const fnd::Array& currencyCharacters);
    void disableInputAmount();
    void checkCard();
    void startSwipe();
    void checkCard(const fnd::Dictionary& input);
    void getMagStripeCardNumber();
    void cancelCheckCard();
    void startEmv(int emvOption);
    void startEmvWithData(const fnd::Dictionary& input);
    void selectApplication(int index);
    void cancelSelectApplication();
    void sendTerminalTime(const std::string& terminalTime);
    void sendFinalConfirmResult(bool isConfirmed);
    void sendServerConnectivity(bool isConnected);
    void sendOnlineProcessResult(const std::string& tlv);
    void cancelReferProcess();
    void sendVerifyIDResult(bool isVerified);
    void startPinEntry();
    void startPinEntry(const fnd::Dictionary& input);
    void sendPinEntryResult(const std::string& pin);
    void cancelPinEntry();
    void bypassPinEntry();
    void getEmvCardData();
    void getEmvCardNumber();
    void getEmvCardBalance(const fnd::Dictionary& input);
    void getEmvTransactionLog(const fnd::Dictionary& input);
    void getEmvLoadLog(const fnd::Dictionary& input);
    void encryptPin(const fnd::Dictionary& input);
    void encryptPin(const std::string& pin, const std::string& pan);
    void encryptData(const std::string& data);
    void encryptDataWithSettings(const fnd::Dictionary& settings);
    void readTerminalSetting(const std::string& tags);
    void updateTerminalSetting(const std::string& tlv);
    void injectSessionKey(const fnd::Dictionary& input);
    void injectMasterKey(const fnd::Dictionary& input);
    void keyExchange(const fnd::Dictionary& input);
    void powerOnIcc();
    void powerOffIcc();
    void sendApdu(const std::string& apdu, int apduLength);
    void sendApduWithPkcs7Padding(const std::string& apdu);
    std::string tarvoGetIccData(const std::string& tlv);
    void tarvoExchangeApdu(const std::string& apdu);
    void tarvoBatchExchangeApdu(const fnd::Dictionary& batch);
    // Contactless operations: the debug message only.
    void powerOnNfc(const std::string& pollingData);
    void powerOffNfc();
    void nfcDataExchange(const std::string& data, int dataLength);
    void readFelicaCardData(const std::string& data);
    fnd::Dictionary decodeTlv(const std::string& tlv);
    std::string encrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC);
    std::string decrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC);
    void startGetPhoneNumber();
    void cancelGetPhoneNumber();
    void startPrinting(int numOfReceipts, int printNextDataTimeout);
    void sendPrintData(const fnd::Bytes& data);
    std::string getBarcodeCommand(const fnd::Dictionary& barcode);
    std::string getImageCommand(const media::Bitmap& image);
    std::string getUnicodeCommand(const std::string& text);
    void getCAPKList();
    void getCAPKDetail(const std::string& location);
    void findCAPKLocation(const fnd::Dictionary& input);
    void updateCAPK(const std::shared_ptr<CAPK>& capk);
    void getEmvReportList();
    void getEmvReport(const std::string& applicationIndex);
    void scanBTv2(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols);
    void stopScanBTv2();
    void connectBTv2(const std::shared_ptr<fnd::Object>& accessory);
    void disconnectBTv2();
    void scanBTv4(const std::vector<std::string>& deviceNames);
    void scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout);
    void stopScanBTv4();
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral);
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout);
    void connectBTv4withUUID(const fnd::Value& uuid, int connectTimeout);
    void disconnectBTv4();
    std::string getPeripheralUUID(const std::shared_ptr<fnd::Object>& peripheral);
    fnd::Value isConnectedBTv2Device() const;
    fnd::Value isConnectedBTv4Device() const;
    void forceDisconnectBT();
    std::string getCurrentControllerName() const { return "ZazuDadController"; }
    fnd::Value getCurrentCommMode() const;
    bool validateZentaDeviceController(const fnd::Dictionary& dict) const;
    std::shared_ptr<fnd::Object> getOTAController() const;
    void setOTAController(std::shared_ptr<fnd::Object> controller);
    void sendOTACommand(const fnd::Dictionary& otaDict);
    std::string getApiVersion() const { return "2.12.1-beta1"; }
    std::string getApiBuildNumber() const;
    fnd::Dictionary getIntegratedApiVersion() const;
    fnd::Dictionary getIntegratedApiBuildNumber() const;

    // --- Callback records from the core ---
    void onEmvDeviceGenericCallback(const fnd::Dictionary& record) override;
    int getEnumByPsDataDict(const fnd::Dictionary& record, std::string_view keyName) const;
    // GlobalEmvEnum value to this wrapper's value; an unmapped value is logged and gives 0.
    static int convertGlobalEnumToZazuDadEnum(int value);
    // "checkCardMode" outside 0 to 3 becomes 3; nothing else is touched.
    static fnd::Dictionary convertWrapperEnumToEmvDeviceEnum(const fnd::Dictionary& input);
    // Deletes "GlobalEmvEnum_", then names the error types after this wrapper.
    static std::string rewriteErrorMessage(const std::string& message);
    void triggerOnReturnDebugModeMessage(const std::string& text, bool isCallback);

private:
    void dbg(const char* selector) { triggerOnReturnDebugModeMessage(selector, false); }

    std::atomic<bool> debugLogEnabled_{false};
    mutable fnd::Mutex lock_;
    std::weak_ptr<ZazuDadControllerDelegate> delegate_;  // under lock_
};

}  // namespace zenta
