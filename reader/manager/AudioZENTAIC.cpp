#include "reader/manager/AudioZENTAIC.h"

#include <cstdlib>
#include <utility>

#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "protocol/DateAdditions.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/ZentaReadTexts.h"
#include "reader/zenta/emvdevice/ChipSwipeController.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace {

constexpr const char* kFinalConfirm = "sendFinalConfirmResult";
constexpr const char* kTransferError = "数据传输错误，请重试";
constexpr const char* kTerminated = "数据处理已终止";
constexpr const char* kNoChip = "未识别到IC芯片\n请确认您插入的带有IC芯片的银行卡IC芯片表面洁净，卡片位置正确，并重试";
constexpr const char* kNoCardNumberRead = "30303030303030303030303030303030";
constexpr int kCheckCardSeconds = 15;
constexpr int kEmvStepSeconds = 30;
constexpr int kPinEntrySeconds = 120;

// The application's controller: the shared ChipSwipe controller over the EMV device core.
class ChipSwipeDriver : public AudioZENTAIC::Controller {
public:
    ChipSwipeDriver() { zenta::EmvDeviceController::registerClass(); }
    void setDelegate(std::weak_ptr<zenta::ChipSwipeControllerDelegate> delegate) override {
        chip_->setDelegate(std::move(delegate));
    }
    void setDetectDeviceChange(bool detect) override { chip_->setDetectDeviceChange(detect); }
    bool startAudio() override { return chip_->startAudio(); }
    void stopAudio() override { chip_->stopAudio(); }
    void getKsn() override { chip_->getKsn(); }
    void checkCard(const fnd::Dictionary& input) override { chip_->checkCard(input); }
    void cancelCheckCard() override { chip_->cancelCheckCard(); }
    void getEmvCardNumber() override { chip_->getEmvCardNumber(); }
    void startEmvWithData(const fnd::Dictionary& input) override { chip_->startEmvWithData(input); }
    void setAmount(const std::string& amount, const std::string& cashbackAmount, const std::string& currencyCode,
                   int transactionType) override {
        chip_->setAmount(amount, cashbackAmount, currencyCode, transactionType);
    }
    void selectApplication(int index) override { chip_->selectApplication(index); }
    void sendPinEntryResult(const std::string& pin) override { chip_->sendPinEntryResult(pin); }
    void cancelPinEntry() override { chip_->cancelPinEntry(); }
    void sendOnlineProcessResult(const std::string& tlv) override { chip_->sendOnlineProcessResult(tlv); }
    void sendFinalConfirmResult(bool isConfirmed) override { chip_->sendFinalConfirmResult(isConfirmed); }
    void resetChipSwipeController() override { chip_->resetChipSwipeController(); }

private:
    std::shared_ptr<zenta::ChipSwipeController> chip_ = zenta::ChipSwipeController::sharedController();
};

struct ZentaICWorld {
    std::shared_ptr<AudioZENTAIC::Controller> controller;
};

}  // namespace

std::shared_ptr<AudioZENTAIC> AudioZENTAIC::sharedAudioPosInstance() { return fnd::Shared<AudioZENTAIC>::instance(); }

void AudioZENTAIC::useController(std::shared_ptr<Controller> controller) {
    fnd::Shared<ZentaICWorld>::instance()->controller = std::move(controller);
}

void AudioZENTAIC::install() { POSAdapterTable::setAdapter(6, [] { return sharedAudioPosInstance(); }); }

void AudioZENTAIC::init() {
    AudioBaseManager::init();
    setCurrentPosType(6);
    controller_ = fnd::Shared<ZentaICWorld>::instance()->controller;
    if (!controller_) controller_ = std::make_shared<ChipSwipeDriver>();
    controller_->setDelegate(weakSelf<AudioZENTAIC>());
    controller_->setDetectDeviceChange(true);
    controller_->startAudio();
}

// --- inputs ---

fnd::Dictionary AudioZENTAIC::checkCardInput(bool cardNumberRead) {
    if (cardNumberRead)
        return {{"checkCardTimeout", kCheckCardSeconds}, {"orderID", kNoCardNumberRead}, {"randomNumber", "000000"}};
    const auto order = ModelQmOrder::shareModelOrder();
    return {{"checkCardTimeout", kCheckCardSeconds},
            {"orderID", ReaderOrderID(order->orderId())},
            {"randomNumber", order->transLogo}};
}

fnd::Dictionary AudioZENTAIC::emvStartInput(fnd::Date now) {
    const auto order = ModelQmOrder::shareModelOrder();
    return {{"terminalTime", DateAdditions::dateString(now, "yyMMddHHmmss")},
            {"checkCardTimeout", kEmvStepSeconds},
            {"setAmountTimeout", kEmvStepSeconds},
            {"selectApplicationTimeout", kEmvStepSeconds},
            {"onlineProcessTimeout", kEmvStepSeconds},
            {"finalConfirmTimeout", kEmvStepSeconds},
            {"pinEntryTimeout", kPinEntrySeconds},
            {"orderID", ReaderOrderID(order->orderId())},
            {"randomNumber", order->transLogo}};
}

std::string AudioZENTAIC::amountText() {
    const auto order = ModelQmOrder::shareModelOrder();
    if (order->orderType == 2) return "0.01";
    const int64_t fen = order->realAmount;
    const int64_t whole = std::llabs(fen);
    const int64_t cents = whole % 100;
    return std::string(fen < 0 ? "-" : "") + std::to_string(whole / 100) + (cents < 10 ? ".0" : ".") +
           std::to_string(cents);
}

// --- the adapter ---

void AudioZENTAIC::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    if (!manager) {
        read_ = Read::None;
        endTransaction();
    }
    controller_->setDelegate(manager ? weakSelf<AudioZENTAIC>() : std::weak_ptr<AudioZENTAIC>());
    if (!manager) {
        controller_->stopAudio();
        audioReleased_ = true;
    } else if (std::exchange(audioReleased_, false)) {
        controller_->startAudio();
    }
    AudioBaseManager::setListener(manager);
}

void AudioZENTAIC::begin(Read read) {
    // A chip transaction whose data already went up may still be waiting for the reader's last answers (the
    // server's word, the final confirmation): the payment has its outcome, so that tail is given up, or the
    // controller would refuse the new read's command while it waits.
    const bool tailOpen = transaction_;
    endTransaction();
    if (tailOpen) controller_->resetChipSwipeController();
    read_ = read;
}

void AudioZENTAIC::getKsn() {
    begin(Read::Ksn);
    controller_->getKsn();
}

void AudioZENTAIC::getCardNo() {
    begin(Read::CardNo);
    beforeItsWait_ = std::exchange(cardInFlightDropped_, false);
    isGetCardNo_ = true;
    controller_->checkCard(checkCardInput(true));
}

void AudioZENTAIC::getCardData() {
    begin(Read::CardData);
    beforeItsWait_ = std::exchange(cardInFlightDropped_, false);
    isGetCardNo_ = false;
    controller_->checkCard(checkCardInput(false));
}

// A card check given up while it waits for the card is ended at the reader too: left waiting there, it would
// take the next card presented and answer a phone that no longer listens, and the next read would wait for a
// card that is gone. The reset comes first, so the controller is free to send the cancel; the reader's answer
// to it belongs to no read.
void AudioZENTAIC::stopSwipe() {
    const bool checkOpen = cardRead() && !transaction_;
    read_ = Read::None;
    endTransaction();
    controller_->resetChipSwipeController();
    if (checkOpen) controller_->cancelCheckCard();
}

// The reader sends the card's result as the card goes in: one inserted in the instant the person cancels is on
// the line after the read has ended, and the controller may hand it to the next read before that read's check
// has reached the reader. It goes with the read cancelled; the next read checks again.
void AudioZENTAIC::dropCardInFlight() {
    cardInFlightDropped_ = true;
    beforeItsWait_ = false;
}

void AudioZENTAIC::posPaySucceed(bool approved, const std::string&) {
    if (!std::exchange(awaitingOnlineResult_, false)) return;
    controller_->sendOnlineProcessResult(approved ? kApproved : kDeclined);
}

void AudioZENTAIC::failOpen(const std::optional<std::string>& text) {
    const Read read = std::exchange(read_, Read::None);
    if (read == Read::None) return;
    endTransaction();
    controller_->resetChipSwipeController();
    failRead(read, text.value_or(read == Read::Ksn ? zentaread::kFetchFailed : kTransferError));
}

void AudioZENTAIC::endWithState(const std::string& text) {
    if (!cardRead()) return;
    read_ = Read::None;
    endTransaction();
    didPOSStateTypeChange(POSStateEnded, text);
}

void AudioZENTAIC::endTransaction() {
    transaction_ = false;
    awaitingOnlineResult_ = false;
    wipePin();
    if (auto ticket = std::exchange(pinEntry_, nullptr)) ticket->withdraw();
    fnd::cancelPreviousPerformRequests(this, kFinalConfirm);
}

void AudioZENTAIC::wipePin() {
    if (!psdStr_) return;
    zentaread::wipe(*psdStr_);
    psdStr_.reset();
}

// --- controller callbacks ---

void AudioZENTAIC::onReturnKsn(const fnd::Dictionary& ksnDict) {
    if (read_ != Read::Ksn) return;
    read_ = Read::None;
    const fnd::Value* ksn = ksnDict.find("emvKsn");
    if (ksn && ksn->isText() && fnd::text::utf16Length(ksn->stringValue()) == 20 && ksn->stringValue().size() == 20) {
        didGetKsn(ksn->stringValue().substr(4, 16));
    } else {
        didGetKsnFaield(zentaread::kFetchFailed);
    }
}

void AudioZENTAIC::onNoDeviceDetected() {
    const Read read = read_;
    if (read == Read::Ksn) return failOpen("未检测到设备插入");
    // The reader's absence is a failed detection whatever else was open.
    didGetKsnFaield("未检测到设备插入");
    if (read != Read::None) failOpen("未检测到设备插入");
}

void AudioZENTAIC::onWaitingForCard() {
    beforeItsWait_ = false;
    if (cardRead() && !transaction_) didPOSStateTypeChange(POSStateWaitingForCard, "请刷卡");
}

void AudioZENTAIC::onReturnCheckCardResult(int result, const fnd::Dictionary& cardDataDict) {
    if (!cardRead() || transaction_) return;
    if (std::exchange(beforeItsWait_, false)) {
        fnd::Log::info("reader", "a card given to the read the person cancelled is dropped; the read checks again");
        controller_->resetChipSwipeController();
        return isGetCardNo_ ? getCardNo() : getCardData();
    }
    switch (result) {
    case 0:
    case 7:
    case 8:
        return endWithState("超时，请重试");
    case 1:
        if (isGetCardNo_) {
            controller_->getEmvCardNumber();
        } else {
            transaction_ = true;
            controller_->startEmvWithData(emvStartInput(fnd::Clock::date()));
        }
        return;
    case 2:
        return failOpen(kNoChip);
    case 3:
        return failOpen(zentaread::kBadSwipe);
    case 4:
        if (isGetCardNo_) {
            read_ = Read::None;
            const std::string pan = zentaread::textOf(cardDataDict, "maskedPAN");
            if (fnd::text::utf16Length(pan) < 9) return didGetCardNoFaield(zentaread::kBadCardNumber);
            return didGetCardNo(pan);
        } else {
            // A stripe without card data would reach the server as the marker alone.
            const auto card = CardInfoString::zentaStripe(6, cardDataDict);
            if (!card || card->cardInfo.size() <= 2) return failOpen(zentaread::kBadSwipe);
            read_ = Read::None;
            return didGetCardData(card->cardInfo);
        }
    case 6:
        return endWithState("设备无应答");
    default:
        return failOpen();
    }
}

void AudioZENTAIC::onReturnEmvCardNumber(const std::string& cardNumber) {
    if (read_ != Read::CardNo) return;
    read_ = Read::None;
    if (fnd::text::utf16Length(cardNumber) < 9) return didGetCardNoFaield(zentaread::kBadCardNumber);
    didGetCardNo(cardNumber);
}

void AudioZENTAIC::onRequestSetAmount() {
    if (transaction_) controller_->setAmount(amountText(), "", "156", 0);
}

void AudioZENTAIC::onRequestSelectApplication(const fnd::Array& applicationArray) {
    if (transaction_ && !applicationArray.empty()) controller_->selectApplication(0);
}

void AudioZENTAIC::onRequestPinEntry() {
    if (!transaction_ || read_ != Read::CardData) return;
    if (pinEntry_) pinEntry_->withdraw();
    std::weak_ptr<AudioZENTAIC> weak = weakSelf<AudioZENTAIC>();
    pinEntry_ = PasswordEntryTicket::open([weak](const std::optional<std::string>& password, bool cancelled) {
        auto self = weak.lock();
        if (!self) return;
        self->pinEntry_.reset();
        if (cancelled || !password) {
            self->controller_->cancelPinEntry();
            self->endWithState("已取消");
            return;
        }
        self->wipePin();
        self->psdStr_ = *password;
        self->controller_->sendPinEntryResult(*password);
    });
}

void AudioZENTAIC::onRequestOnlineProcess(const std::string& tlv) {
    if (!transaction_ || read_ != Read::CardData) return;
    const auto card = CardInfoString::zentaChip(6, tlv);
    if (!card || card->cardInfo.size() <= 2) return failOpen(zentaread::kBadSwipe);
    // Chip data that reaches no listener goes into no payment: the transaction ends here, and no server's
    // answer is ever sent to the card for it.
    if (!posDelegate()) return failOpen();
    read_ = Read::None;
    awaitingOnlineResult_ = true;
    std::optional<std::string> pin = std::exchange(psdStr_, std::nullopt);
    didGetCardData(card->cardInfo, pin);
    if (pin) zentaread::wipe(*pin);
}

void AudioZENTAIC::onRequestFinalConfirm() {
    if (!transaction_) return;
    std::weak_ptr<AudioZENTAIC> weak = weakSelf<AudioZENTAIC>();
    fnd::cancelPreviousPerformRequests(this, kFinalConfirm);
    fnd::performAfterDelay(sharedSelf(), kFinalConfirm, nullptr, fnd::fromSeconds(kFinalConfirmDelaySeconds), [weak] {
        if (auto self = weak.lock()) self->controller_->sendFinalConfirmResult(true);
    });
}

void AudioZENTAIC::onReturnTransactionResult(int result, const fnd::Dictionary&) {
    if (!transaction_) return;
    // After the chip data went up the read is over: the outcome is the payment screen's, not the reader's.
    if (read_ != Read::CardData) return endTransaction();
    switch (result) {
    case 1:
        return endWithState(kTerminated);
    case 2:
        return endWithState("交易被拒绝");
    case 3:
        return endWithState("超时，请重试");
    default:
        return failOpen();
    }
}

void AudioZENTAIC::onError(int errorType, const std::string&) {
    switch (errorType) {
    case 7:
        // A reader that stops answering a card read or its transaction fails that read only: it was detected
        // and is still in the jack, and the next read asks it again rather than sending the person to the
        // reader chooser. With nothing under way, the failure is the reader number's.
        if (read_ == Read::Ksn) return failOpen(zentaread::kFetchFailed);
        if (read_ == Read::None && !transaction_) return didGetKsnFaield(zentaread::kFetchFailed);
        return failOpen();
    case 10:
        controller_->startAudio();
        return failOpen();
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return failOpen(kTransferError);
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        return failOpen();
    default:
        return;
    }
}

void AudioZENTAIC::onBatteryLow(int batteryStatus) {
    std::string title = batteryStatus == 0   ? "电量低"
                        : batteryStatus == 1 ? "电量极低"
                                             : "batteryStatus==" + std::to_string(batteryStatus);
    fnd::showAlert({std::move(title), "为了不影响您的正常使用，请将设备充电后使用", {"确定"}, {}});
}
