#include "reader/manager/BTZENTA.h"

#include <cstdio>
#include <span>
#include <utility>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/ZazuDadReceipt.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/ZazuDadController.h"
#include "reader/zenta/engine/GA_GenericBTv4Controller.h"

namespace {

constexpr const char* kWaitingForCard = "请刷卡";
constexpr const char* kConfirmAmount = "请在设备上确认金额";
constexpr const char* kCancelled = "已取消";
constexpr const char* kTimedOut = "超时，请重试";
constexpr const char* kNoAnswer = "设备无应答";
constexpr const char* kDisconnected = "设备已断开";
constexpr const char* kKsnFailed = "获取失败";
constexpr const char* kCardNoFailed = "获取卡号失败，请重试";
constexpr const char* kBadData = "数据格式错误";
constexpr const char* kBusy = "设备繁忙";
constexpr const char* kBusyLater = "设备繁忙，请稍后重试";
constexpr const char* kBluetoothOff = "请开启蓝牙开关";
constexpr const char* kScanTimedOut = "搜索超时";
constexpr const char* kNoChip =
    "未识别到IC芯片\n请确认您插入的带有IC芯片的银行卡IC芯片表面洁净，卡片位置正确，并重试";
constexpr const char* kRetry = "确认重试";
constexpr const char* kChinaTimeZone = "Asia/Shanghai";
constexpr const char* kTerminalTimePattern = "yyMMddHHmmss";
constexpr const char* kCurrencyCode = "156";
constexpr int kCurrencyCharacter = 35;
constexpr size_t kEmvKsnLength = 20;
constexpr size_t kShortestCardNo = 9;
constexpr int kBalanceEnquiry = 2;

// Delayed calls aimed at the adapter, by name, so that they can be cancelled.
constexpr const char* kRecheckCall = "checkCard";
constexpr const char* kConfirmCall = "confirmApplication";
constexpr const char* kPrintCall = "startPrint";
constexpr const char* kAmountCall = "amountWaitOver";
constexpr const char* kTransactionEndCall = "transactionEndWaitOver";

const BTZENTA::Model kModels[] = {
    {.type = 21, .scanNames = {"M360", "M368"}, .amountBeforeCheck = true, .modeInFirstCheck = true,
     .emvOption = 1, .pinEntryTimeout = false, .displayTextOff = false, .promptInEveryMode = false,
     .busyOnError20 = true, .bypassReaderPin = false, .pinResultWithData = false, .answersTerminalTime = false,
     .printer = false},
    {.type = 22, .scanNames = {"M188"}, .amountBeforeCheck = false, .modeInFirstCheck = false, .emvOption = 0,
     .pinEntryTimeout = true, .displayTextOff = false, .promptInEveryMode = true, .busyOnError20 = false,
     .bypassReaderPin = true, .pinResultWithData = false, .answersTerminalTime = false, .printer = false},
    {.type = 26, .scanNames = {"M361"}, .amountBeforeCheck = true, .modeInFirstCheck = true, .emvOption = 1,
     .pinEntryTimeout = true, .displayTextOff = true, .promptInEveryMode = false, .busyOnError20 = true,
     .bypassReaderPin = false, .pinResultWithData = true, .answersTerminalTime = true, .printer = true},
};

// The transaction results and PIN entry results that end the read, with their texts.
struct EndRow {
    int code;
    const char* text;
};
constexpr EndRow kTransactionEnds[] = {{1, "数据处理已终止"}, {2, "交易被拒绝"}, {3, kTimedOut}, {9, "IC卡已移除"}};
constexpr EndRow kPinEnds[] = {{1, kCancelled}, {2, kTimedOut}, {6, "密码格式错"}, {7, "密码错"}};

const char* endText(std::span<const EndRow> rows, int code) {
    for (const EndRow& row : rows)
        if (row.code == code) return row.text;
    return nullptr;
}

// The application's controller: the reader library's shared ZazuDad controller.
class LibraryController : public BTZENTA::Controller {
public:
    void setDelegate(std::weak_ptr<zenta::ZazuDadControllerDelegate> delegate) override {
        zazu()->setDelegate(std::move(delegate));
    }
    bool startAudio() override { return zazu()->startAudio(); }
    void stopAudio() override { zazu()->stopAudio(); }
    void getDeviceInfo() override { zazu()->getDeviceInfo(); }
    void scanBTv4(const std::vector<std::string>& names, int timeout) override { zazu()->scanBTv4(names, timeout); }
    void stopScanBTv4() override { zazu()->stopScanBTv4(); }
    void connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int timeout) override {
        zazu()->connectBTv4(peripheral, timeout);
    }
    void connectBTv4withUUID(const fnd::Value& uuid, int timeout) override { zazu()->connectBTv4withUUID(uuid, timeout); }
    void disconnectBTv4() override { zazu()->disconnectBTv4(); }
    void getMagStripeCardNumber() override { zazu()->getMagStripeCardNumber(); }
    void getEmvCardNumber() override { zazu()->getEmvCardNumber(); }
    void checkCard(const fnd::Dictionary& input) override { zazu()->checkCard(input); }
    void cancelCheckCard() override { zazu()->cancelCheckCard(); }
    bool setAmount(const std::string& amount, const std::string& cashback, const std::string& currency, int type,
                   const fnd::Array& characters) override {
        return zazu()->setAmount(amount, cashback, currency, type, characters);
    }
    void cancelSetAmount() override { zazu()->cancelSetAmount(); }
    void cancelPinEntry() override { zazu()->cancelPinEntry(); }
    void startEmvWithData(const fnd::Dictionary& input) override { zazu()->startEmvWithData(input); }
    void selectApplication(int index) override { zazu()->selectApplication(index); }
    fnd::Dictionary decodeTlv(const std::string& tlv) override { return zazu()->decodeTlv(tlv); }
    void sendFinalConfirmResult(bool confirmed) override { zazu()->sendFinalConfirmResult(confirmed); }
    void sendOnlineProcessResult(const std::string& tlv) override { zazu()->sendOnlineProcessResult(tlv); }
    void bypassPinEntry() override { zazu()->bypassPinEntry(); }
    void sendTerminalTime(const std::string& time) override { zazu()->sendTerminalTime(time); }
    void startPrinting(int receipts, int timeout) override { zazu()->startPrinting(receipts, timeout); }
    void sendPrintData(const fnd::Bytes& data) override { zazu()->sendPrintData(data); }
    std::string getUnicodeCommand(const std::string& text) override { return zazu()->getUnicodeCommand(text); }
    std::string getImageCommand(const media::Bitmap& image) override { return zazu()->getImageCommand(image); }
    bool bluetoothOff() override {
        return zenta::GA_GenericBTv4Controller::sharedInstance()->isCBCentralManagerStatePoweredOff();
    }
    void resetZazuDadController() override { zazu()->resetZazuDadController(); }

private:
    static std::shared_ptr<zenta::ZazuDadController> zazu() { return zenta::ZazuDadController::sharedController(); }
};

struct ControllerChoice {
    std::shared_ptr<BTZENTA::Controller> controller;
};

std::string amountText(int32_t fen) {
    char text[32];
    std::snprintf(text, sizeof text, "%0.2f", fen / 100.0);
    return text;
}

}  // namespace

const BTZENTA::Model& BTZENTA::modelOf(POSType type) {
    for (const Model& model : kModels)
        if (model.type == type) return model;
    return kModels[0];
}

std::shared_ptr<BTZENTA> BTZENTA::sharedAudioPosInstance() { return fnd::Shared<BTZENTA>::instance(); }
std::shared_ptr<BTM188> BTM188::sharedAudioPosInstance() { return fnd::Shared<BTM188>::instance(); }
std::shared_ptr<BTM361> BTM361::sharedAudioPosInstance() { return fnd::Shared<BTM361>::instance(); }

void BTZENTA::useController(std::shared_ptr<Controller> controller) {
    fnd::Shared<ControllerChoice>::instance()->controller = std::move(controller);
}

void BTZENTA::install() {
    // The controller reaches the reader through the EMV device core, whose commands are called by name.
    zenta::EmvDeviceController::registerClass();
    POSAdapterTable::setAdapter(21, [] { return BTZENTA::sharedAudioPosInstance(); });
    POSAdapterTable::setAdapter(22, [] { return BTM188::sharedAudioPosInstance(); });
    POSAdapterTable::setAdapter(26, [] { return BTM361::sharedAudioPosInstance(); });
}

void BTZENTA::init() {
    BTBaseManager::init();
    model_ = &modelOf(modelType());
    setCurrentPosType(model_->type);
    auto& choice = fnd::Shared<ControllerChoice>::instance()->controller;
    if (!choice) choice = std::make_shared<LibraryController>();
    controller_ = choice;
    // Creating an adapter takes the one controller over from any other ZazuDad adapter.
    controller_->setDelegate(weakSelf<BTZENTA>());
}

// --- the adapter ---

void BTZENTA::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    read_.ended = false;
    if (manager) {
        controller_->setDelegate(weakSelf<BTZENTA>());
    } else {
        controller_->setDelegate({});
        controller_->stopScanBTv4();
        // The controller's audio-jack link, started when the link was lost, leaves the jack to the jack readers.
        controller_->stopAudio();
        // A detached adapter no longer hears the reader: nothing it had planned may reach it.
        cancelRechecks();
        cancelConfirmation();
        fnd::RunLoop::main().cancelPerform(this, kAmountCall);
    }
    BTBaseManager::setListener(manager);
}

void BTZENTA::getKsn_() {
    // The controller's audio-jack link is not used while a Bluetooth reader is served.
    controller_->stopAudio();
    controller_->getDeviceInfo();
}

void BTZENTA::getCardNo() {
    cancelRechecks();
    read_ = ReadState{.id = ++readsAsked_, .running = Read::CardNo, .cardNo = true};
    startRead();
}

void BTZENTA::getCardData() {
    cancelRechecks();
    read_ = ReadState{.id = ++readsAsked_, .running = Read::CardData};
    startRead();
}

void BTZENTA::startRead() {
    // The reader still ending the last chip transaction (its final confirmation, its result) would take the
    // new read's commands into that transaction: the amount shown to the cardholder would be dropped with
    // the transaction, and the refusal or confirmation never reported. The read starts at that end.
    readWaits_ = emvRunning_;
    if (readWaits_) {
        // The end may never come: the reader's last messages of it were lost, or it answered a cancel of a step
        // it had already left. The read does not wait for it for good.
        waitForTransactionEnd(kTransactionEndSeconds);
        return;
    }
    if (read_.running == Read::CardNo) {
        checkSent();
        controller_->getMagStripeCardNumber();
        return;
    }
    if (!model_->amountBeforeCheck || ModelQmOrder::shareModelOrder()->orderType == kBalanceEnquiry) {
        startGetCardData();
        return;
    }
    // The card check follows the cardholder's confirmation of the amount on the reader; until it comes the phone
    // says what it waits for, and waits no longer than the reader would for a step of the transaction.
    read_.amountAsked = true;
    didPOSStateTypeChange(POSStateWaitingForConfirm, kConfirmAmount);
    std::weak_ptr<BTZENTA> self = weakSelf<BTZENTA>();
    fnd::RunLoop::main().cancelPerform(this, kAmountCall);
    fnd::RunLoop::main().performAfterDelay(sharedSelf<BTZENTA>(), kAmountCall, {}, fnd::fromSeconds(kAmountConfirmSeconds),
                                           [self] {
                                               if (auto adapter = self.lock()) adapter->amountWaitOver();
                                           });
    sendAmount();
}

void BTZENTA::transactionEndWaitOver() {
    if (!readWaits_) return;
    emvRunning_ = false;
    padPinAsked_ = false;
    startRead();
}

void BTZENTA::amountWaitOver() {
    if (!read_.amountAsked) return;
    // The confirmation never came readable: the controller may still be asking the reader to send it again, and
    // would refuse the next read's amount as a second command while it waits. The read is over, so is that wait.
    controller_->resetZazuDadController();
    endRead(POSStateEnded, kTimedOut);
}

// A read given up is ended at the reader too: left waiting there for the cardholder's confirmation or card, it
// would take the next card presented into a read nobody waits for, and the next read would get nothing of it.
// The reader is told to cancel the one step it waits at (the amount shown, the card check, its keypad's PIN): the
// controller refuses a second command while the first awaits its answer. The reader's answer to the cancel
// belongs to no read.
void BTZENTA::stopSwipe() {
    cancelRechecks();
    const bool amountShown = std::exchange(read_.amountAsked, false);
    const bool cardAwaited = read_.running != Read::None && !amountShown && !readWaits_ && !emvRunning_;
    readWaits_ = false;
    if (amountShown) {
        controller_->cancelSetAmount();
    } else if (std::exchange(padPinAsked_, false)) {
        // The chip transaction waits for the PIN on the reader's keypad: its PIN entry is cancelled, and the
        // transaction ends there.
        controller_->cancelPinEntry();
    } else if (cardAwaited) {
        ownCheckCancel_ = true;
        controller_->cancelCheckCard();
    }
    if (emvRunning_) transactionGivenUp_ = true;
    checkGivenUp_ = std::exchange(checkAwaited_, false) && cardAwaited;
    read_.givenUp = true;
    read_.pinOnThePhone = false;
}

void BTZENTA::posPaySucceed(bool approved, const std::string&) {
    read_.pinOnThePhone = false;
    // Only a chip card waits for the server's answer; after a stripe read nothing goes to the reader.
    if (isIC_) controller_->sendOnlineProcessResult(approved ? kApproved : kDeclined);
}

void BTZENTA::scanNewDevices() {
    controller_->stopScanBTv4();
    controller_->scanBTv4(model_->scanNames, kScanSeconds);
}

void BTZENTA::connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) {
    controller_->connectBTv4(peripheral, kConnectSeconds);
}

void BTZENTA::connectBT_UUID(const fnd::Value& uuid) { controller_->connectBTv4withUUID(uuid, kConnectSeconds); }

void BTZENTA::print(const std::string& text, int, const ui::ImagePtr& signImage) {
    if (!model_->printer) return;
    printJson_ = text;
    signImage_ = signImage;
    printPending_ = true;
    printDelayDone_ = false;
    fnd::RunLoop::main().cancelPerform(this, kPrintCall);
    std::weak_ptr<BTZENTA> self = weakSelf<BTZENTA>();
    fnd::RunLoop::main().performAfterDelay(sharedSelf<BTZENTA>(), kPrintCall, {}, fnd::fromSeconds(kPrintDelaySeconds),
                                           [self] {
                                               auto adapter = self.lock();
                                               if (!adapter) return;
                                               adapter->printDelayDone_ = true;
                                               adapter->printWhenDue();
                                           });
}

void BTZENTA::printWhenDue() {
    // A reader still ending its chip transaction is busy: the print would be refused and the receipt lost.
    if (!printPending_ || !printDelayDone_ || emvRunning_) return;
    printPending_ = false;
    startPrint();
}

void BTZENTA::startPrint() { controller_->startPrinting(kReceiptCount, kPrintNextDataTimeout); }

fnd::Bytes BTZENTA::getPrintData(const std::string& printJson, const ui::ImagePtr& signImage) {
    auto controller = controller_;
    const ZazuDadReceipt::Printer printer{
        [controller](const std::string& text) { return controller->getUnicodeCommand(text); },
        [controller](const media::Bitmap& image) { return controller->getImageCommand(image); }};
    return ZazuDadReceipt::getPrintData(printJson, signImage, printer);
}

// --- the scan screen ---

void BTZENTA::posDidConnect() {
    stopScan_();
    getKsn_();
    closeSearchWin();
}

void BTZENTA::posConnectCancel() {
    stopScan_();
    closeSearchWin();
}

void BTZENTA::stopScan_() { controller_->stopScanBTv4(); }

void BTZENTA::disConnect_() {
    stopScan_();
    controller_->disconnectBTv4();
    didGetKsnFaield(kDisconnected);
    controller_->startAudio();
}

// --- the card read ---

fnd::Dictionary BTZENTA::checkCardInput(bool withMode) const {
    const auto order = ModelQmOrder::shareModelOrder();
    fnd::Dictionary input{{"checkCardTimeout", kCheckCardSeconds},
                          {"orderID", ReaderOrderID(order->orderId())},
                          {"randomNumber", order->transLogo}};
    if (withMode) input.set("checkCardMode", 3);
    return input;
}

void BTZENTA::checkSent() { checkAwaited_ = true; }

void BTZENTA::startGetCardData() {
    checkSent();
    controller_->checkCard(checkCardInput(model_->modeInFirstCheck));
}

void BTZENTA::checkCard() {
    checkSent();
    controller_->checkCard(checkCardInput(false));
}

void BTZENTA::sendAmount() {
    const auto order = ModelQmOrder::shareModelOrder();
    const int type = order->orderType == kBalanceEnquiry ? 3 : 0;
    controller_->setAmount(amountText(order->realAmount), "", kCurrencyCode, type, fnd::Array{kCurrencyCharacter});
}

void BTZENTA::startEmv() {
    const auto order = ModelQmOrder::shareModelOrder();
    fnd::Dictionary input;
    for (const char* key : {"checkCardTimeout", "setAmountTimeout", "selectApplicationTimeout", "onlineProcessTimeout",
                            "finalConfirmTimeout"})
        input.set(key, kEmvSeconds);
    if (model_->pinEntryTimeout) input.set("pinEntryTimeout", kEmvSeconds);
    input.set("emvOption", model_->emvOption);
    input.set("checkCardMode", 3);
    if (model_->displayTextOff) input.set("enableDisplayText", 0);
    input.set("orderID", ReaderOrderID(order->orderId()));
    input.set("randomNumber", order->transLogo);
    input.set("terminalTime",
              fnd::DateFormatter::posix(kTerminalTimePattern, kChinaTimeZone).format(fnd::Clock::date()));
    emvRunning_ = true;
    transactionGivenUp_ = false;
    controller_->startEmvWithData(input);
}

void BTZENTA::confirmApplication() { controller_->sendFinalConfirmResult(true); }

void BTZENTA::endRead(POSStateType state, const std::string& msg) {
    read_.running = Read::None;
    read_.amountAsked = false;
    fnd::RunLoop::main().cancelPerform(this, kAmountCall);
    readWaits_ = false;
    // A read ends once: a wrong PIN on the reader comes as two PIN results and then the transaction's end,
    // and each would otherwise put up its own message over the last.
    if (std::exchange(read_.ended, true)) return;
    didPOSStateTypeChange(state, msg);
}

void BTZENTA::cardNumber(const std::string& cardNo) {
    read_.running = Read::None;
    if (cardNo.size() < kShortestCardNo) {
        didGetCardNoFaield(kCardNoFailed);
    } else {
        didGetCardNo(cardNo);
    }
}

void BTZENTA::cardData(const std::optional<CardInfo>& card) {
    read_.running = Read::None;
    if (!card) {
        didGetCardDataFaield(kBadData);
        return;
    }
    read_.pinOnThePhone = !card->password;
    didGetCardData(card->cardInfo, card->password);
}

void BTZENTA::cancelRechecks() {
    ++recheckGeneration_;
    fnd::RunLoop::main().cancelPerform(this, kRecheckCall);
}

void BTZENTA::cancelConfirmation() { fnd::RunLoop::main().cancelPerform(this, kConfirmCall); }

// --- controller callbacks ---

void BTZENTA::onZazuDadBatteryLow(int batteryStatus) {
    std::string title = batteryStatus == 0   ? "电量低"
                        : batteryStatus == 1 ? "电量极低"
                                             : "batteryStatus==" + std::to_string(batteryStatus);
    fnd::showAlert({std::move(title), "为了不影响您的正常使用，请将设备充电后使用", {"确定"}, nullptr});
}

void BTZENTA::onZazuDadWaitingForCard(int checkCardMode) {
    // The card prompt of a read given up (its check acknowledged before the cancel went) is nobody's.
    if (read_.givenUp) return;
    // The reader waits for the card of this read's own check: the check given up is over there.
    checkGivenUp_ = false;
    if (model_->promptInEveryMode || checkCardMode == 0 || checkCardMode == 3) {
        didPOSStateTypeChange(POSStateWaitingForCard, kWaitingForCard);
    }
}

void BTZENTA::onZazuDadError(int errorType, const std::string&) {
    // A read the reader refuses as busy (still printing the last receipt, say) is over: the busy notice
    // alone is shown by no screen, and the person would wait for a card prompt that never comes.
    if (errorType == zenta::ZazuDadErrorType_DeviceBusy && read_.running != Read::None) {
        cancelRechecks();
        endRead(POSStateEnded, kBusy);
        return;
    }
    // The controller gave up on the reader in the middle of a read: its replies stayed away or none of them
    // passed the link's checks. Nothing more comes for this read; the next one asks the reader again.
    if (errorType == zenta::ZazuDadErrorType_CommError && read_.running != Read::None) {
        // Nor does the end of a chip transaction the reader stopped answering in.
        emvRunning_ = false;
        padPinAsked_ = false;
        cancelRechecks();
        // The read waiting for that transaction's end is a new one: it starts now, and a reader that answers
        // it no more ends it with its own word.
        if (std::exchange(readWaits_, false)) {
            startRead();
            return;
        }
        // The reader may still show the amount it was sent: the cardholder's key would answer it into the next
        // read. The amount is cancelled there, as for a read given up on the phone.
        if (read_.amountAsked) controller_->cancelSetAmount();
        endRead(POSStateEnded, kNoAnswer);
        return;
    }
    // The controller refused the read's command while it still waited for the reader's answer to another: the
    // read would wait for an answer that never comes. It ends, saying the reader is busy.
    // Before the read has a card, that other command is the last read's cancel, whose answer comes within moments: the
    // phone asks the reader again itself, and the person need not tap again.
    if (errorType == zenta::ZazuDadErrorType_IllegalStateException && read_.running != Read::None && !readWaits_) {
        cancelRechecks();
        if (!emvRunning_ && !padPinAsked_ && !read_.pinOnThePhone && read_.busyAsks < kBusyAsks) {
            ++read_.busyAsks;
            std::weak_ptr<BTZENTA> self = weakSelf<BTZENTA>();
            const uint64_t generation = recheckGeneration_;
            const uint64_t read = read_.id;
            fnd::RunLoop::main().performAfterDelay(sharedSelf<BTZENTA>(), kRecheckCall, {},
                                                   fnd::fromSeconds(kBusyAskAgainSeconds), [self, generation, read] {
                                                       auto adapter = self.lock();
                                                       if (adapter && adapter->recheckGeneration_ == generation &&
                                                           adapter->read_.id == read &&
                                                           adapter->read_.running != Read::None)
                                                           adapter->startRead();
                                                   });
            return;
        }
        endRead(POSStateEnded, kBusyLater);
        return;
    }
    if (errorType == zenta::ZazuDadErrorType_CommandNotAvailable ||
        (errorType == zenta::ZazuDadErrorType_DeviceBusy && model_->busyOnError20)) {
        didPOSStateTypeChange(POSStateBusy, kBusy);
    } else if (errorType == zenta::ZazuDadErrorType_IllegalStateException) {
        didPOSStateTypeChange(POSStateBusy, kBusyLater);
    } else if (errorType == zenta::ZazuDadErrorType_CommLinkUninitialized) {
        isBTNotConnect();
    }
}

void BTZENTA::onZazuDadReturnDeviceInfo(const fnd::Dictionary& deviceInfoDict) {
    const std::string* ksn = deviceInfoDict["emvKsn"].text();
    if (ksn && ksn->size() == kEmvKsnLength) {
        didGetKsn(ksn->substr(4, 16));
    } else {
        didGetKsnFaield(kKsnFailed);
    }
}

void BTZENTA::onZazuDadReturnCheckCardResult(int result, const fnd::Dictionary& cardDataDict) {
    checkAwaited_ = false;
    // The result of a check given up, its card taken before the cancel came, is no read's: a read asked for since
    // then asks for its own card, whose result comes after it.
    if (std::exchange(checkGivenUp_, false)) return;
    switch (result) {
    case 0:
        endRead(POSStateEnded, kTimedOut);
        break;
    case 1:
        // A chip card taken into a read given up starts no transaction: nobody waits for its data.
        if (read_.givenUp) break;
        if (read_.cardNo) {
            controller_->getEmvCardNumber();
        } else {
            startEmv();
        }
        break;
    case 2: {
        // The card is not taken as a chip card: the cardholder retries, and the check runs again.
        std::weak_ptr<BTZENTA> self = weakSelf<BTZENTA>();
        const uint64_t generation = recheckGeneration_;
        fnd::showAlert({kNoChip, "", {kRetry}, [self, generation](int) {
                            auto adapter = self.lock();
                            if (adapter && adapter->recheckGeneration_ == generation) adapter->checkCard();
                        }});
        break;
    }
    case 3: {
        std::weak_ptr<BTZENTA> self = weakSelf<BTZENTA>();
        fnd::RunLoop::main().performAfterDelay(sharedSelf<BTZENTA>(), kRecheckCall, {},
                                               fnd::fromSeconds(kRecheckDelaySeconds), [self] {
                                                   if (auto adapter = self.lock()) adapter->checkCard();
                                               });
        break;
    }
    case 4:
    case 7:
        if (read_.cardNo) {
            cardNumber(cardDataDict["maskedPAN"].description());
            break;
        }
        isIC_ = false;
        cardData(CardInfoString::zentaStripe(model_->type, cardDataDict));
        break;
    case 6:
        endRead(POSStateEnded, kNoAnswer);
        break;
    default:
        break;
    }
}

void BTZENTA::onZazuDadReturnCancelCheckCardResult(bool isSuccess) {
    // The check is over at the reader: no result of it comes any more.
    checkGivenUp_ = false;
    checkAwaited_ = false;
    if (std::exchange(ownCheckCancel_, false)) return;
    if (isSuccess) endRead(POSStateEnded, kCancelled);
}

void BTZENTA::onZazuDadRequestTerminalTime() {
    if (!model_->answersTerminalTime) return;
    controller_->sendTerminalTime(fnd::DateFormatter::posix(kTerminalTimePattern).format(fnd::Clock::date()));
}

void BTZENTA::onZazuDadRequestSetAmount() {
    // A read given up before its card was checked wants no amount: the reader asking for it after the cancel went
    // gets none. A transaction's own request is answered, so that it goes on to its end; that of a transaction given up
    // is cancelled.
    if (read_.givenUp && !emvRunning_) return;
    if (transactionGivenUp_) {
        cancelGivenUpAmount();
        return;
    }
    sendAmount();
}

// The chip transaction of a read given up asks for its amount (older firmware asks inside the transaction): its
// order may be gone, and a request left unanswered would hold the reader and the controller, which would take the
// next read's amount for it. The amount is cancelled, which ends the transaction at the reader without a transaction
// end. A read asked for meanwhile starts once the reader has had the time to answer the cancel: its first command in
// the instant of the cancel would take the cancel's place.
void BTZENTA::cancelGivenUpAmount() {
    controller_->cancelSetAmount();
    emvRunning_ = false;
    if (readWaits_) waitForTransactionEnd(kCancelAnswerSeconds);
}

void BTZENTA::waitForTransactionEnd(double seconds) {
    std::weak_ptr<BTZENTA> self = weakSelf<BTZENTA>();
    fnd::RunLoop::main().cancelPerform(this, kTransactionEndCall);
    fnd::RunLoop::main().performAfterDelay(sharedSelf<BTZENTA>(), kTransactionEndCall, {}, fnd::fromSeconds(seconds),
                                           [self] {
                                               if (auto adapter = self.lock()) adapter->transactionEndWaitOver();
                                           });
}

void BTZENTA::onZazuDadReturnAmountConfirmResult(bool isConfirmed) {
    fnd::RunLoop::main().cancelPerform(this, kAmountCall);
    if (!isConfirmed) {
        endRead(POSStateEnded, kCancelled);
        return;
    }
    // Only the read's own amount starts the card check; a confirmation inside the chip transaction does not.
    if (!std::exchange(read_.amountAsked, false)) return;
    startGetCardData();
}

void BTZENTA::onZazuDadRequestSelectApplication(const fnd::Array& applicationArray) {
    if (!applicationArray.empty()) controller_->selectApplication(0);
}

void BTZENTA::onZazuDadRequestPinEntry() {
    // The PIN of this model is typed on the phone afterwards; the reader's own PIN step is skipped, so the
    // card neither counts a wrong try nor waits for a PIN that never comes.
    if (model_->bypassReaderPin) {
        controller_->bypassPinEntry();
    } else if (read_.givenUp || transactionGivenUp_) {
        // The read was given up before its PIN was asked for: the PIN entry is cancelled at once, which ends the
        // transaction at the reader instead of leaving it waiting for a PIN nobody will type.
        controller_->cancelPinEntry();
    } else {
        padPinAsked_ = true;
    }
}

void BTZENTA::onZazuDadRequestFinalConfirm() {
    std::weak_ptr<BTZENTA> self = weakSelf<BTZENTA>();
    fnd::RunLoop::main().performAfterDelay(sharedSelf<BTZENTA>(), kConfirmCall, {},
                                           fnd::fromSeconds(kConfirmDelaySeconds), [self] {
                                               if (auto adapter = self.lock()) adapter->confirmApplication();
                                           });
}

void BTZENTA::onZazuDadRequestOnlineProcess(const std::string& tlv) {
    padPinAsked_ = false;
    if (transactionGivenUp_) {
        // The card data of a read given up pays nothing: the transaction is declined, which ends it at the reader.
        controller_->sendOnlineProcessResult(kDeclined);
        return;
    }
    auto controller = controller_;
    auto card = CardInfoString::zentaChip(model_->type, tlv,
                                          [controller](const std::string& t) { return controller->decodeTlv(t); });
    isIC_ = true;
    cardData(card);
}

void BTZENTA::onZazuDadReturnTransactionResult(int result, const fnd::Dictionary&) {
    padPinAsked_ = false;
    emvRunning_ = false;
    const bool givenUp = std::exchange(transactionGivenUp_, false);
    // The end of the last read's transaction: the read waiting for it is a new one, which it does not end.
    if (readWaits_) {
        printWhenDue();
        startRead();
        return;
    }
    // Nor does the end of a transaction given up, declined by the phone or ended at its PIN, end a read.
    if (const char* text = endText(kTransactionEnds, result); text && !givenUp) endRead(POSStateEnded, text);
    printWhenDue();
}

void BTZENTA::onZazuDadReturnEmvCardNumber(const std::string& cardNo) { cardNumber(cardNo); }

void BTZENTA::onZazuDadReturnMagStripeCardNumber(int, const std::string& cardNo) { cardNumber(cardNo); }

void BTZENTA::pinEntryResult(int result) {
    padPinAsked_ = false;
    const char* text = endText(kPinEnds, result);
    if (!text) return;
    // A transaction given up that ends at its PIN ends no read; the read asked for meanwhile still waits for
    // that transaction's end.
    if (transactionGivenUp_ && readWaits_) return;
    // A PIN that failed ends the chip transaction with it: older firmware sends no transaction end after it,
    // and the next read must not wait for one.
    emvRunning_ = false;
    endRead(POSStateEnded, text);
}

void BTZENTA::onZazuDadReturnPinEntryResult(int result, const fnd::Dictionary&) {
    if (model_->pinResultWithData) pinEntryResult(result);
}

void BTZENTA::onZazuDadReturnPinEntryResult(int result, const std::string&, const std::string&) {
    pinEntryResult(result);
}

void BTZENTA::onZazuDadRequestPrintData(int, bool) {
    if (!model_->printer) return;
    // Every receipt the reader asks for gets the same bytes.
    controller_->sendPrintData(getPrintData(printJson_, signImage_));
}

// --- the link ---

void BTZENTA::onZazuDadBTv4DeviceListRefresh(const fnd::Array& peripherals) {
    POSDeviceList found;
    for (const fnd::Value& entry : peripherals)
        if (auto peripheral = entry.handleAs<dev::BlePeripheral>()) found.push_back(std::move(peripheral));
    didFineNewDevices(found);
}

void BTZENTA::onZazuDadBTv4Connected(const std::shared_ptr<fnd::Object>&) {
    stopScan_();
    isBTConnected();
}

void BTZENTA::onZazuDadBTv4Disconnected() {
    setIsConnected(false);
    cancelRechecks();
    cancelConfirmation();
    // A receipt for a reader that is gone cannot be printed; the next link must not print it either.
    printPending_ = false;
    emvRunning_ = false;
    padPinAsked_ = false;
    fnd::RunLoop::main().cancelPerform(this, kPrintCall);
    // The read in progress ends here, or its prompt would wait for Cancel; so does a read whose PIN the phone
    // still asks for, whose reader can no longer hear the payment's outcome. A link cut by the phone's Bluetooth
    // being switched off says so: the reader is not at fault.
    if (read_.running != Read::None || std::exchange(read_.pinOnThePhone, false))
        endRead(POSStateEnded, controller_->bluetoothOff() ? kBluetoothOff : kDisconnected);
    // The link is already gone: asking the controller to drop it again would report a second disconnection.
    stopScan_();
    didGetKsnFaield(kDisconnected);
    controller_->startAudio();
}

void BTZENTA::onZazuDadBTv4ScanTimeout() {
    closeSearchWin();
    didPOSBTStateChange(POSBTStateScanTimeout, kScanTimedOut);
}

void BTZENTA::onZazuDadRequestEnableBluetoothInSettings() {
    posConnectCancel();
    fnd::showAlert({kBluetoothOff, "", {"确定"}, nullptr});
    didPOSBTStateChange(POSBTStatePoweredOff, kBluetoothOff);
}
