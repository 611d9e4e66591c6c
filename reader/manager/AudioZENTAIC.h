#pragma once
// The adapter of the ZENTA audio-jack EMV reader (type 6, the default) over its ChipSwipe controller: it
// detects the reader (its number), reads a card number or the card data of the current order, and plays the
// terminal's part in a chip transaction: time, order, amount, first application, the PIN typed on the
// phone, the chip's online data up to the payment screen and the server's answer back to the card.
//
// Every operation ends at most once: each read that the reader or the controller leaves open is failed with
// the row's text (or "获取失败" for the reader number, "数据传输错误，请重试" for a card read) and the
// controller is reset; later reports of an ended read say nothing. The PIN typed during a transaction is
// handed out once with the chip data and wiped at every end.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "reader/manager/AudioBaseManager.h"
#include "reader/manager/PasswordEntry.h"
#include "reader/zenta/emvdevice/ChipSwipeControllerDelegate.h"

class AudioZENTAIC : public AudioBaseManager, public zenta::ChipSwipeControllerDelegate {
public:
    // What the adapter uses of the ChipSwipe controller; the application's is the shared controller, tests
    // record the calls and fire callbacks themselves.
    class Controller {
    public:
        virtual ~Controller() = default;
        virtual void setDelegate(std::weak_ptr<zenta::ChipSwipeControllerDelegate> delegate) = 0;
        virtual void setDetectDeviceChange(bool detect) = 0;
        virtual bool startAudio() = 0;
        virtual void stopAudio() = 0;
        virtual void getKsn() = 0;
        virtual void checkCard(const fnd::Dictionary& input) = 0;
        virtual void cancelCheckCard() = 0;
        virtual void getEmvCardNumber() = 0;
        virtual void startEmvWithData(const fnd::Dictionary& input) = 0;
        virtual void setAmount(const std::string& amount, const std::string& cashbackAmount,
                               const std::string& currencyCode, int transactionType) = 0;
        virtual void selectApplication(int index) = 0;
        virtual void sendPinEntryResult(const std::string& pin) = 0;
        virtual void cancelPinEntry() = 0;
        virtual void sendOnlineProcessResult(const std::string& tlv) = 0;
        virtual void sendFinalConfirmResult(bool isConfirmed) = 0;
        virtual void resetChipSwipeController() = 0;
    };

    static constexpr double kFinalConfirmDelaySeconds = 0.3;
    static constexpr const char* kApproved = "8A023030";  // tag 8A, length 2, "00"
    static constexpr const char* kDeclined = "8A023035";  // tag 8A, length 2, "05"

    static std::shared_ptr<AudioZENTAIC> sharedAudioPosInstance();
    // Makes the next shared instance of this world use the controller (before the instance is first used).
    static void useController(std::shared_ptr<Controller> controller);
    // Enters the adapter in the facade's table for type 6.
    static void install();

    // The check-card input of a card-number read (no order) or of a card-data read for the current order.
    static fnd::Dictionary checkCardInput(bool cardNumberRead);
    // The EMV start input for the current order at `now`.
    static fnd::Dictionary emvStartInput(fnd::Date now);
    // The amount the reader is told: "0.01" for a balance enquiry, else the order's real amount in yuan,
    // from its whole fen.
    static std::string amountText();

    // --- the adapter ---
    // Detaching also ends the transaction: the PIN screen goes, the confirmation is cancelled. It also stops
    // the controller's audio, so that the next jack reader's library has the jack to itself; attaching again
    // starts it again.
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;
    void getKsn() override;
    void getCardNo() override;
    void getCardData() override;
    // Resets the controller; a card check that waits for the card is also cancelled at the reader, so that
    // the next card presented serves the next read.
    void stopSwipe() override;
    // The person cancelled the read: a card result that reaches the next read before the reader has said it
    // waits for that read's card is the cancelled read's, and that read asks the reader again.
    void dropCardInFlight() override;
    // The server's answer goes to the card only while its chip transaction waits for it: after its chip data
    // went up to a listener.
    void posPaySucceed(bool approved, const std::string& msg) override;

    // --- controller callbacks ---
    void onReturnKsn(const fnd::Dictionary& ksnDict) override;
    void onNoDeviceDetected() override;
    void onWaitingForCard() override;
    void onReturnCheckCardResult(int result, const fnd::Dictionary& cardDataDict) override;
    void onReturnEmvCardNumber(const std::string& cardNumber) override;
    void onRequestSetAmount() override;
    void onRequestSelectApplication(const fnd::Array& applicationArray) override;
    void onRequestPinEntry() override;
    void onRequestOnlineProcess(const std::string& tlv) override;
    void onRequestFinalConfirm() override;
    void onReturnTransactionResult(int result, const fnd::Dictionary& data) override;
    void onError(int errorType, const std::string& errorMessage) override;
    void onBatteryLow(int batteryStatus) override;

    Controller& controller() { return *controller_; }
    // Whether a chip transaction runs, and whether its card data went up and the server's answer is awaited.
    bool inTransaction() const { return transaction_; }
    bool awaitsOnlineResult() const { return awaitingOnlineResult_; }
    bool holdsPin() const { return psdStr_.has_value(); }

protected:
    void init() override;

private:
    // Starts a read of this kind: whatever the previous one left ends first.
    void begin(Read read);
    // Ends the open read with a failure report of its kind (the default text when none is given) and
    // resets the controller; nothing when no read is open.
    void failOpen(const std::optional<std::string>& text = std::nullopt);
    // Ends the open read with state 2 and the text.
    void endWithState(const std::string& text);
    // Ends the chip transaction: the PIN screen goes with its callback, the PIN is wiped, the confirmation
    // is cancelled, no online result is awaited.
    void endTransaction();
    void wipePin();
    bool cardRead() const { return read_ == Read::CardNo || read_ == Read::CardData; }

    std::shared_ptr<Controller> controller_;
    Read read_ = Read::None;
    bool isGetCardNo_ = false;
    bool transaction_ = false;
    bool audioReleased_ = false;
    bool awaitingOnlineResult_ = false;
    // The person cancelled the last card read, and the open card read has not heard its reader wait for the
    // card yet: a card result then is the cancelled read's.
    bool cardInFlightDropped_ = false;
    bool beforeItsWait_ = false;
    std::optional<std::string> psdStr_;
    std::shared_ptr<PasswordEntryTicket> pinEntry_;
};
