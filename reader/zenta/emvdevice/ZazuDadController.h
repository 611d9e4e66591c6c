#pragma once
// The application's object for ZazuDad readers (keypad, display, on one model a printer) over Bluetooth LE,
// classic Bluetooth or the audio jack. It holds no reader logic: each operation optionally writes a debug
// message, clamps and fills its input and calls the shared EMV device core (the operations both wrappers
// share are in EmvWrapper); the core's callback records come back through onEmvDeviceGenericCallback and
// become ZazuDadControllerDelegate calls, each from its own main-queue block.
//
//   auto zazu = zenta::ZazuDadController::sharedController();
//   zazu->setDelegate(adapter);
//   zazu->scanBTv4({"M368"}, 120);          // later: onZazuDadBTv4DeviceListRefresh
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"
#include "platform/media/Bitmap.h"
#include "reader/zenta/emvcommon/CAPK.h"
#include "reader/zenta/emvdevice/EmvWrapper.h"
#include "reader/zenta/emvdevice/ZazuDadControllerDelegate.h"

namespace zenta {

class ZazuDadController : public EmvWrapper<ZazuDadController, ZazuDadControllerDelegate> {
public:
    void setDelegate(std::weak_ptr<ZazuDadControllerDelegate> delegate);

    // Core state 0, 1 and 2 stay; 3 (printing) and anything else give 1.
    int getZazuDadControllerState();
    int getZazuDadState() { return getZazuDadControllerState(); }
    void resetZazuDadController();
    void releaseZazuDadController();
    using EmvWrapper::setAmount;
    bool setAmount(const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode,
                   int transactionType, const fnd::Array& currencyCharacters);
    void enableInputAmount(const fnd::Dictionary& input);
    void enableInputAmount(const std::string& currencyCode, const fnd::Array& currencyCharacters);
    void disableInputAmount();
    // The card check with this wrapper's default mode; the input form is shared.
    using EmvWrapper::checkCard;
    void checkCard();
    void startSwipe();
    void getMagStripeCardNumber();
    void startEmv(int emvOption);
    void cancelReferProcess();
    void startPinEntry();
    void startPinEntry(const fnd::Dictionary& input);
    // Contactless operations: the debug message only.
    void powerOnNfc(const std::string& pollingData);
    void powerOffNfc();
    void nfcDataExchange(const std::string& data, int dataLength);
    void readFelicaCardData(const std::string& data);
    void startGetPhoneNumber();
    void cancelGetPhoneNumber();
    void startPrinting(int numOfReceipts, int printNextDataTimeout);
    void sendPrintData(const fnd::Bytes& data);
    std::string getBarcodeCommand(const fnd::Dictionary& barcode);
    std::string getImageCommand(const media::Bitmap& image);
    std::string getUnicodeCommand(const std::string& text);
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
    std::string getApiVersion() const { return "2.12.1-beta1"; }
    std::string getApiBuildNumber() const;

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
};

}  // namespace zenta
