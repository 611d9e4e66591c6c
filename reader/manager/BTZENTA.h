#pragma once
// The adapter of the ZazuDad Bluetooth readers: types 21 (M360, PIN on the reader), 22 (M188, PIN on the
// phone) and 26 (M361, PIN on the reader and a receipt printer). One implementation serves the three, each
// model's differences in one row of a table. It finds and connects the reader, reads its number, reads card
// numbers, and plays the terminal's part in a card payment: the amount on the reader, the card check, the
// EMV transaction's order number, time and time-outs, the first application, the reader's encrypted card
// data up to the payment screen and the server's answer back to the card; on type 26 it prints the receipt.
// The library calls back on the main thread, where the adapter also runs its delays.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"
#include "platform/media/Bitmap.h"
#include "reader/manager/BTBaseManager.h"
#include "reader/manager/CardInfoString.h"
#include "reader/zenta/emvdevice/ZazuDadControllerDelegate.h"

class BTZENTA : public BTBaseManager, public zenta::ZazuDadControllerDelegate {
public:
    // What the adapter uses of the reader library's ZazuDad controller; the application's forwards to the
    // shared controller, tests record the calls.
    class Controller {
    public:
        virtual ~Controller() = default;
        virtual void setDelegate(std::weak_ptr<zenta::ZazuDadControllerDelegate> delegate) = 0;
        virtual bool startAudio() = 0;
        virtual void stopAudio() = 0;
        virtual void getDeviceInfo() = 0;
        virtual void scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout) = 0;
        virtual void stopScanBTv4() = 0;
        virtual void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout) = 0;
        virtual void connectBTv4withUUID(const fnd::Value& uuid, int connectTimeout) = 0;
        virtual void disconnectBTv4() = 0;
        virtual void getMagStripeCardNumber() = 0;
        virtual void getEmvCardNumber() = 0;
        virtual void checkCard(const fnd::Dictionary& input) = 0;
        virtual void cancelCheckCard() = 0;
        virtual bool setAmount(const std::string& amount, const std::string& cashbackAmount,
                               const std::string& currencyCode, int transactionType,
                               const fnd::Array& currencyCharacters) = 0;
        virtual void cancelSetAmount() = 0;
        virtual void cancelPinEntry() = 0;
        virtual void startEmvWithData(const fnd::Dictionary& input) = 0;
        virtual void selectApplication(int index) = 0;
        virtual fnd::Dictionary decodeTlv(const std::string& tlv) = 0;
        virtual void sendFinalConfirmResult(bool isConfirmed) = 0;
        virtual void sendOnlineProcessResult(const std::string& tlv) = 0;
        virtual void bypassPinEntry() = 0;
        virtual void sendTerminalTime(const std::string& terminalTime) = 0;
        virtual void startPrinting(int numOfReceipts, int printNextDataTimeout) = 0;
        virtual void sendPrintData(const fnd::Bytes& data) = 0;
        virtual std::string getUnicodeCommand(const std::string& text) = 0;
        virtual std::string getImageCommand(const media::Bitmap& image) = 0;
        // Whether the phone's Bluetooth is switched off.
        virtual bool bluetoothOff() { return false; }
        // Drops whatever the controller still waits for from the reader (its command, a reply it asked again).
        virtual void resetZazuDadController() {}
    };

    // What sets one ZazuDad model apart from the others.
    struct Model {
        POSType type;
        std::vector<std::string> scanNames;
        bool amountBeforeCheck;     // the amount goes to the reader (and is confirmed) before the card check
        bool modeInFirstCheck;      // the first card check names check mode 3
        int emvOption;
        bool pinEntryTimeout;       // the EMV start carries "pinEntryTimeout"
        bool displayTextOff;        // the EMV start carries "enableDisplayText" 0
        bool promptInEveryMode;     // a card wait shows the prompt whatever the check mode
        bool busyOnError20;         // error 20 reports the busy state
        bool bypassReaderPin;       // the reader's PIN request is skipped: the PIN is typed on the phone
        bool pinResultWithData;     // also hears the PIN result form with data (failures come twice)
        bool answersTerminalTime;   // answers the reader's time request in the phone's time zone
        bool printer;
    };
    static const Model& modelOf(POSType type);

    static constexpr int kScanSeconds = 120;
    static constexpr int kConnectSeconds = 120;
    static constexpr int kCheckCardSeconds = 30;
    static constexpr int kEmvSeconds = 120;
    // The longest the read waits for the cardholder's confirmation of the amount on the reader: as long as the
    // chip transaction's amount step, and the margin the controller gives the reader's own waits.
    static constexpr double kAmountConfirmSeconds = kEmvSeconds + 1.5;
    // The longest a read waits for the reader to end the last chip transaction (its final confirmation and result
    // come without anybody at the reader); then the read starts whatever came of that end.
    static constexpr double kTransactionEndSeconds = 9.0;
    // How long a read asked for while the phone cancels the step of a chip transaction given up leaves the reader to
    // answer the cancel before its own first command goes.
    static constexpr double kCancelAnswerSeconds = 0.5;
    static constexpr double kRecheckDelaySeconds = 0.8;
    // A read's command refused while the controller still waits for the reader's answer to another (the last read's
    // cancel) is asked again this much later, this many times, before the read ends saying the reader is busy.
    static constexpr double kBusyAskAgainSeconds = 0.5;
    static constexpr int kBusyAsks = 6;
    static constexpr double kConfirmDelaySeconds = 0.3;
    static constexpr double kPrintDelaySeconds = 1.0;
    static constexpr int kReceiptCount = 2;
    static constexpr int kPrintNextDataTimeout = 2;
    static constexpr const char* kApproved = "8A023030";
    static constexpr const char* kDeclined = "8A023035";

    static std::shared_ptr<BTZENTA> sharedAudioPosInstance();
    // Makes the adapters of this world use the controller (before they are first used).
    static void useController(std::shared_ptr<Controller> controller);
    // Enters the three ZazuDad adapters in the facade's table (types 21, 22 and 26).
    static void install();

    const Model& model() const { return *model_; }

    // --- the adapter ---
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;
    void getKsn() override { getKsn_(); }
    void getKsn_() override;
    void getCardNo() override;
    void getCardData() override;
    void stopSwipe() override;
    void posPaySucceed(bool approved, const std::string& msg) override;
    void scanNewDevices() override;
    void connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) override;
    void connectBT_UUID(const fnd::Value& uuid);
    void print(const std::string& text, int pCnt, const ui::ImagePtr& signImage) override;
    // The printer bytes of the receipt, through the controller's text and picture commands.
    fnd::Bytes getPrintData(const std::string& printJson, const ui::ImagePtr& signImage);

    // --- the scan screen ---
    void posDidConnect() override;
    void posConnectCancel() override;

    // --- controller callbacks ---
    using zenta::ZazuDadControllerDelegate::onZazuDadBTv4Connected;
    using zenta::ZazuDadControllerDelegate::onZazuDadRequestPinEntry;
    void onZazuDadBatteryLow(int batteryStatus) override;
    void onZazuDadWaitingForCard(int checkCardMode) override;
    void onZazuDadError(int errorType, const std::string& errorMessage) override;
    void onZazuDadReturnDeviceInfo(const fnd::Dictionary& deviceInfoDict) override;
    void onZazuDadReturnCheckCardResult(int result, const fnd::Dictionary& cardDataDict) override;
    void onZazuDadReturnCancelCheckCardResult(bool isSuccess) override;
    void onZazuDadRequestTerminalTime() override;
    void onZazuDadRequestSetAmount() override;
    void onZazuDadReturnAmountConfirmResult(bool isConfirmed) override;
    void onZazuDadRequestSelectApplication(const fnd::Array& applicationArray) override;
    void onZazuDadRequestPinEntry() override;
    void onZazuDadRequestFinalConfirm() override;
    void onZazuDadRequestOnlineProcess(const std::string& tlv) override;
    void onZazuDadReturnTransactionResult(int result, const fnd::Dictionary& data) override;
    void onZazuDadReturnEmvCardNumber(const std::string& cardNumber) override;
    void onZazuDadReturnMagStripeCardNumber(int result, const std::string& cardNumber) override;
    void onZazuDadBTv4DeviceListRefresh(const fnd::Array& peripherals) override;
    void onZazuDadBTv4Connected(const std::shared_ptr<fnd::Object>& peripheral) override;
    void onZazuDadBTv4Disconnected() override;
    void onZazuDadBTv4ScanTimeout() override;
    void onZazuDadRequestEnableBluetoothInSettings() override;
    void onZazuDadReturnPinEntryResult(int result, const fnd::Dictionary& data) override;
    void onZazuDadReturnPinEntryResult(int result, const std::string& epb, const std::string& ksn) override;
    void onZazuDadRequestPrintData(int printDataNo, bool isReprint) override;

protected:
    void init() override;
    // Each model's adapter class picks its row before the base sets up.
    virtual POSType modelType() const { return 21; }

private:
    // Sends the first command of the read asked for (read_): the card number's or the amount and card check.
    void startRead();
    void startGetCardData();
    void checkCard();
    void startEmv();
    void sendAmount();
    void confirmApplication();
    void startPrint();
    void disConnect_();
    void stopScan_();
    fnd::Dictionary checkCardInput(bool withMode) const;
    void cardNumber(const std::string& cardNo);
    // Hands the read's card data to the phone (or why it has none).
    void cardData(const std::optional<CardInfo>& card);
    void endRead(POSStateType state, const std::string& msg);
    void pinEntryResult(int result);
    // Drops the pending repeated card check and a retry alert still up.
    void cancelRechecks();
    void cancelConfirmation();
    // The wait for the amount's confirmation ends: without one the read ends with the time-out's word.
    void amountWaitOver();
    // The wait for the last transaction's end is over: a read still waiting for it starts.
    void transactionEndWaitOver();
    // A read waiting for the last chip transaction's end starts after the seconds given, if that end has not come.
    void waitForTransactionEnd(double seconds);
    // Answers the amount request of a chip transaction given up.
    void cancelGivenUpAmount();
    // A card check goes to the reader for the running read.
    void checkSent();
    // Prints once both the delay after the request and the chip transaction have ended.
    void printWhenDue();

    const Model* model_ = nullptr;
    std::shared_ptr<Controller> controller_;
    // The card read asked for last, as one value that each getCardNo or getCardData replaces whole: nothing of a read
    // before it (how far it came, whether it was given up or ended) is left to a new one.
    struct ReadState {
        // The read's own number: a step of it planned for later (asking a busy reader again) acts only while the
        // read is still the current one.
        uint64_t id = 0;
        // The card read in progress: a lost link ends it with state 2.
        Read running = Read::None;
        // A card-number read; else a card-data read.
        bool cardNo = false;
        // The read has sent its amount and waits for the cardholder's confirmation to check the card.
        bool amountAsked = false;
        // The read has reported its end; later endings of it are not reported again.
        bool ended = false;
        // The read was given up (stopSwipe): what the reader still sends of it starts nothing.
        bool givenUp = false;
        // The read's card went to the phone, which asks for its PIN: until the payment's outcome comes back, the
        // read is still this reader's, and a lost link ends it too.
        bool pinOnThePhone = false;
        // How many times the read was asked again after the controller refused it as busy.
        int busyAsks = 0;
    };
    ReadState read_;
    uint64_t readsAsked_ = 0;
    // The last read was of a chip card: the payment's outcome goes back to the card.
    bool isIC_ = false;
    // Bumped whenever the pending re-checks are cancelled, so that a retry alert pressed later does nothing.
    uint64_t recheckGeneration_ = 0;
    bool emvRunning_ = false;
    // A read asked for while the last chip transaction still ends on the reader; it starts at that end.
    bool readWaits_ = false;
    // The card check of a read given up was cancelled at the reader, whose answer is still to come.
    bool ownCheckCancel_ = false;
    // The chip transaction waits for the PIN on the reader's keypad.
    bool padPinAsked_ = false;
    // The running chip transaction is a read's given up: its PIN and card data serve no read, not even the next
    // one asked for at once, and it is ended at the reader.
    bool transactionGivenUp_ = false;
    // The running read's card check went to the reader and its result is still to come.
    bool checkAwaited_ = false;
    // The card check of a read given up may still bring its result, until it does or the reader answers the
    // check's cancel.
    bool checkGivenUp_ = false;
    // The receipt to print and its signature; the print waits for its delay and the chip's end.
    std::string printJson_;
    ui::ImagePtr signImage_;
    bool printPending_ = false;
    bool printDelayDone_ = false;
};

// The M188 reader (type 22).
class BTM188 : public BTZENTA {
public:
    static std::shared_ptr<BTM188> sharedAudioPosInstance();

protected:
    POSType modelType() const override { return 22; }
};

// The M361 reader with the receipt printer (type 26).
class BTM361 : public BTZENTA {
public:
    static std::shared_ptr<BTM361> sharedAudioPosInstance();

protected:
    POSType modelType() const override { return 26; }
};
