#pragma once
// The application's object for EMV readers on the audio jack. It holds no reader logic: each operation
// optionally writes a debug message, clamps and fills its input and calls the shared EMV device core (the
// operations both wrappers share are in EmvWrapper); the core's callback records come back through
// onEmvDeviceGenericCallback and become ChipSwipeControllerDelegate calls, each from its own main-queue block.
//
//   auto chip = zenta::ChipSwipeController::sharedController();
//   chip->setDelegate(adapter);
//   chip->startAudio();
//   chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});   // later: onReturnCheckCardResult
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/CAPK.h"
#include "reader/zenta/emvdevice/ChipSwipeControllerDelegate.h"
#include "reader/zenta/emvdevice/EmvWrapper.h"

namespace zenta {

class ChipSwipeController : public EmvWrapper<ChipSwipeController, ChipSwipeControllerDelegate> {
public:
    void setDelegate(std::weak_ptr<ChipSwipeControllerDelegate> delegate);

    // Core state 0 and 1 stay, 2 and 3 (printing) give 2, anything else 0.
    int getChipSwipeControllerState();
    int getChipSwipeState() { return getChipSwipeControllerState(); }
    void resetChipSwipeControllerState();
    void resetProductInfo();
    void resetChipSwipeController();
    void releaseChipSwipeController();
    void setStateChangeDebugLogEnabled(bool enabled);
    void enableRestoreVolumeInBackground(bool enable);
    // The card check with this wrapper's default mode; the input form is shared.
    using EmvWrapper::checkCard;
    void checkCard();
    void startEmv(int emvOption);
    void startEmv(int emvOption, const std::string& terminalTime);
    void powerOnNfc(const std::string& pollingData);
    void powerOffNfc();
    void nfcDataExchange(const std::string& data, int dataLength);
    void readFelicaCardData(const std::string& data);
    std::string getCurrentControllerName() const { return "ChipSwipeController"; }
    std::string getApiVersion() const { return "2.10.1-beta1"; }
    std::string getApiBuildNumber() const;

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
};

}  // namespace zenta
