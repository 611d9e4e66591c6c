// The type 6 adapter against a recording ChipSwipe controller: what each operation asks of the controller,
// the report each callback makes in each kind of read, the chip transaction's steps, and that every read
// ends once (a failure resets the controller, and later reports say nothing).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/AudioZENTAIC.h"
#include "reader/manager/PasswordEntry.h"
#include "reader/manager/tests/AdapterReports.h"

namespace {

using Lines = std::vector<std::string>;
using Read = AudioBaseManager::Read;

// " key=value" for each entry, in order.
std::string flat(const fnd::Dictionary& dict) {
    std::string out;
    // Each entry brings its own leading space, so the text can be appended straight to a call's
    // name, and an empty dictionary adds nothing. description() turns numbers into text, as in
    // checkCardTimeout=15.
    for (const auto& [key, value] : dict) out += " " + key + "=" + value.description();
    return out;
}

// Writes down what the adapter asks, in order, and answers nothing by itself; the tests make the
// controller's callbacks on the adapter. Requests whose arguments matter carry them in the
// recorded line.
struct RecordingChip : AudioZENTAIC::Controller {
    void setDelegate(std::weak_ptr<zenta::ChipSwipeControllerDelegate> d) override {
        calls.push_back(d.lock() ? "delegate" : "delegate none");
    }
    void setDetectDeviceChange(bool detect) override { calls.push_back(detect ? "detect YES" : "detect NO"); }
    // The audio link comes up every time here, so the tests do not cover an adapter whose
    // startAudio is refused.
    bool startAudio() override {
        calls.push_back("startAudio");
        return true;
    }
    void stopAudio() override { calls.push_back("stopAudio"); }
    void getKsn() override { calls.push_back("getKsn"); }
    void checkCard(const fnd::Dictionary& input) override { calls.push_back("checkCard" + flat(input)); }
    void cancelCheckCard() override { calls.push_back("cancelCheck"); }
    void getEmvCardNumber() override { calls.push_back("getEmvCardNumber"); }
    // The input is kept aside instead of being written into the line, because it holds the
    // terminal time, which changes with the clock; the recorded call stays comparable as plain
    // "startEmv".
    void startEmvWithData(const fnd::Dictionary& input) override {
        calls.push_back("startEmv");
        emvInput = input;
    }
    // The bars keep the four arguments apart, so a field that is left out still shows its place in
    // the line.
    void setAmount(const std::string& amount, const std::string& cashback, const std::string& currency, int type) override {
        calls.push_back("setAmount " + amount + "|" + cashback + "|" + currency + "|" + std::to_string(type));
    }
    void selectApplication(int index) override { calls.push_back("select " + std::to_string(index)); }
    void sendPinEntryResult(const std::string& pin) override { calls.push_back("pin " + pin); }
    void cancelPinEntry() override { calls.push_back("cancelPin"); }
    void sendOnlineProcessResult(const std::string& tlv) override { calls.push_back("online " + tlv); }
    void sendFinalConfirmResult(bool yes) override { calls.push_back(yes ? "confirm YES" : "confirm NO"); }
    void resetChipSwipeController() override { calls.push_back("reset"); }
    // Empties the record while returning it, so each expectation sees just what happened since the
    // last take or open.
    Lines take() { return std::exchange(calls, {}); }

    Lines calls;
    fnd::Dictionary emvInput;
};

// Folds an alert into title/message/first button. at(0) throws when an alert comes without a
// button, which fails the test instead of reading past the end.
struct RecordingAlerts : fnd::AlertPresenter {
    void presentAlert(fnd::AlertRequest r) override { alerts.push_back(r.title + "/" + r.message + "/" + r.buttons.at(0)); }
    Lines alerts;
};

// The text for check result 2, shared by both kinds of card read; the expectations put the failing
// read's name in front of it.
constexpr const char* kNoChip = "未识别到IC芯片\n请确认您插入的带有IC芯片的银行卡IC芯片表面洁净，卡片位置正确，并重试";

class AudioZENTAICTest : public ::testing::Test {
protected:
    // The controller is installed before the shared instance is asked for, so the adapter's
    // creation calls are recorded too. PIN screens are not shown: the opener stores the callback
    // of each, and a test plays the person by calling it, even long after the adapter has lost
    // interest. The order's values reappear in the requests, 1234 fen as 12.34 and id 12 as 3132.
    void SetUp() override {
        AudioZENTAIC::useController(chip);
        PasswordEntry::setOpener([this](PasswordEntry::Result result) { pinScreens.push_back(std::move(result)); });
        adapter = AudioZENTAIC::sharedAudioPosInstance();
        adapter->setListener(reports);
        auto order = ModelQmOrder::shareModelOrder();
        order->setOrderId("12");
        order->transLogo = "000123";
        order->realAmount = 1234;
        order->orderType = 1;
    }
    // A read of the kind, its starting calls forgotten.
    void open(Read read) {
        // Read::None matches none of these lines, so it opens nothing and just clears the two
        // records. An operation left open by an earlier step stays open in that case.
        if (read == Read::Ksn) adapter->getKsn();
        if (read == Read::CardNo) adapter->getCardNo();
        if (read == Read::CardData) adapter->getCardData();
        chip->take();
        reports->take();
    }
    // A card-data read whose chip transaction has started.
    void chipTransaction() {
        // Result 1 says a chip card is in, and in a card-data read this moves the adapter from the
        // card check to the chip transaction. A failed ASSERT here leaves this helper alone; the
        // calling test runs on.
        open(Read::CardData);
        adapter->onReturnCheckCardResult(1, {});
        ASSERT_EQ(chip->take(), Lines{"startEmv"});
    }
    // Expects exactly one screen since the list was last cleared, so a test that loops has to
    // clear pinScreens before each round. The false says that the person did not cancel.
    void typePin(const std::string& pin) {
        adapter->onRequestPinEntry();
        ASSERT_EQ(pinScreens.size(), 1u);
        pinScreens.back()(pin, false);
    }

    std::shared_ptr<RecordingChip> chip = std::make_shared<RecordingChip>();
    std::shared_ptr<AdapterReports> reports = std::make_shared<AdapterReports>();
    std::shared_ptr<AudioZENTAIC> adapter;
    std::vector<PasswordEntry::Result> pinScreens;
};

// The first three calls belong to the adapter's creation and the last one to the fixture attaching
// its reports. Audio is already running by then, so attaching does not start it again.
TEST_F(AudioZENTAICTest, CreationListensDetectsPlugsAndStartsTheAudioLink) {
    EXPECT_EQ(chip->take(), (Lines{"delegate", "detect YES", "startAudio", "delegate"}));
    EXPECT_EQ(adapter->currentPosType(), 6);
    adapter->setListener(nullptr);
    EXPECT_EQ(chip->take(), (Lines{"delegate none", "stopAudio"}));
}

// Detached when another jack reader is chosen, the controller gives the audio up (its unit would otherwise
// go on recording and playing beside the next reader's library) and takes it again when attached once more.
TEST_F(AudioZENTAICTest, DetachingStopsTheAudioAndAttachingAgainStartsIt) {
    chip->take();
    adapter->setListener(reports);
    EXPECT_EQ(chip->take(), Lines{"delegate"}) << "never released: nothing to start";
    adapter->setListener(nullptr);
    EXPECT_EQ(chip->take(), (Lines{"delegate none", "stopAudio"}));
    adapter->setListener(reports);
    EXPECT_EQ(chip->take(), (Lines{"delegate", "startAudio"}));
    // Attaching twice in a row without a detach between must not start the audio a second time.
    adapter->setListener(reports);
    EXPECT_EQ(chip->take(), Lines{"delegate"});
}

TEST_F(AudioZENTAICTest, OperationsAskTheController) {
    struct Case {
        const char* name;
        std::function<void(AudioZENTAIC&)> op;
        Lines calls;
    };
    // The rows share one adapter and run in order: the first cancel ends the read opened by the
    // row before it, and the next cancel finds none left. For order 12 the codes 49 and 50 less 18
    // give 31 and 32, hence 3132. A card-number read belongs to no payment, so it sends fixed
    // values in place of the order's id and trace number.
    const Case kCases[] = {
        {"reader number", [](AudioZENTAIC& a) { a.getKsn(); }, {"getKsn"}},
        {"card number", [](AudioZENTAIC& a) { a.getCardNo(); },
         {"checkCard checkCardTimeout=15 orderID=30303030303030303030303030303030 randomNumber=000000"}},
        // Order "12": each character's code less 18 in decimal digits.
        {"card data", [](AudioZENTAIC& a) { a.getCardData(); },
         {"checkCard checkCardTimeout=15 orderID=3132 randomNumber=000123"}},
        // A card check given up while it waits for the card is cancelled at the reader too; with no read left,
        // the controller is only reset.
        {"cancel of the card-data read", [](AudioZENTAIC& a) { a.stopSwipe(); }, {"reset", "cancelCheck"}},
        {"cancel again", [](AudioZENTAIC& a) { a.stopSwipe(); }, {"reset"}},
        {"cancel of a card-number read",
         [](AudioZENTAIC& a) {
             a.getCardNo();
             a.stopSwipe();
         },
         {"checkCard checkCardTimeout=15 orderID=30303030303030303030303030303030 randomNumber=000000", "reset",
          "cancelCheck"}},
        {"cancel during the reader number",
         [](AudioZENTAIC& a) {
             // No card check is out during a reader-number read, so the stop resets the controller
             // without cancelCheck.
             a.getKsn();
             a.stopSwipe();
         },
         {"getKsn", "reset"}},
        {"payment outcome without a chip transaction", [](AudioZENTAIC& a) { a.posPaySucceed(true, ""); }, {}},
    };
    chip->take();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.op(*adapter);
        EXPECT_EQ(chip->take(), c.calls);
        // None of these operations reports anything by itself, not even a cancel; reports come
        // from the controller's callbacks.
        EXPECT_EQ(reports->take(), Lines{});
    }
}

TEST_F(AudioZENTAICTest, EmvStartInputAndAmountKnownAnswers) {
    // 2026-01-01 00:00:00 UTC is 08:00 in China (computed independently).
    const fnd::Dictionary input = AudioZENTAIC::emvStartInput(fnd::Date{1767225600});
    // The date is passed in, so the terminal time can be checked exactly: two digits each for
    // year, month, day, hour, minute and second, in China's time. The card check waits 30 s here
    // against 15 s in the plain checkCard request, and PIN entry gets 120 s.
    EXPECT_EQ(flat(input),
              " terminalTime=260101080000 checkCardTimeout=30 setAmountTimeout=30 selectApplicationTimeout=30"
              " onlineProcessTimeout=30 finalConfirmTimeout=30 pinEntryTimeout=120 orderID=3132 randomNumber=000123");
    struct Case {
        int fen;
        uint32_t orderType;
        const char* amount;
    };
    // The amount is in fen and is shown in yuan with two decimals, padded below one yuan: 5
    // becomes 0.05. The largest int must pass without overflow. Order type 2 gives 0.01 whatever
    // the order's amount is.
    for (const Case& c : {Case{1234, 1, "12.34"}, Case{5, 1, "0.05"}, Case{100, 1, "1.00"}, Case{1234, 2, "0.01"},
                          Case{2147483647, 1, "21474836.47"}}) {
        ModelQmOrder::shareModelOrder()->realAmount = c.fen;
        ModelQmOrder::shareModelOrder()->orderType = c.orderType;
        EXPECT_EQ(AudioZENTAIC::amountText(), c.amount) << c.fen;
    }
}

TEST_F(AudioZENTAICTest, ReaderNumberTakesFourToNineteenOfExactlyTwentyCharacters) {
    struct Case {
        fnd::Dictionary ksn;
        Lines reports;
    };
    // FFFF0123456789E00001 has 20 characters; the first four are dropped and the 16 from index 4
    // to 19 are reported. With 19 or 21 characters nothing is cut out and the read fails, as it
    // does for a number in place of text or a missing entry.
    const Case kCases[] = {
        {{{"emvKsn", "FFFF0123456789E00001"}}, {"ksn 6 0123456789E00001"}},
        {{{"emvKsn", "FFFF0123456789E0000"}}, {"ksnFail 获取失败"}},
        {{{"emvKsn", "FFFF0123456789E000012"}}, {"ksnFail 获取失败"}},
        {{{"emvKsn", 12345}}, {"ksnFail 获取失败"}},
        {{}, {"ksnFail 获取失败"}},
    };
    for (const Case& c : kCases) {
        open(Read::Ksn);
        adapter->onReturnKsn(c.ksn);
        adapter->onReturnKsn(c.ksn);  // a second answer to the same detection says nothing
        EXPECT_EQ(reports->take(), c.reports) << fnd::Value(c.ksn).description();
    }
    // With no reader plugged in, the read ends with its own text and the controller is reset, so a
    // later read starts afresh.
    open(Read::Ksn);
    adapter->onNoDeviceDetected();
    EXPECT_EQ(reports->take(), Lines{"ksnFail 未检测到设备插入"});
    EXPECT_EQ(chip->take(), Lines{"reset"});
}

TEST_F(AudioZENTAICTest, CheckCardResultsInBothReads) {
    const fnd::Dictionary stripe{{"maskedPAN", "622202******0123"}, {"finalMessage", "AABB"}};
    struct Case {
        int result;
        fnd::Dictionary card;
        // A card-number read and a card-data read answer the same result differently, so each row
        // holds the calls and reports of both.
        Lines cardNoCalls, cardNoReports, cardDataCalls, cardDataReports;
    };
    // Results 0, 6, 7 and 8 end the read with a state report and no reset, while 2, 3, 5, 9 and 10
    // fail it and reset the controller. Result 4 is a swipe: a card-number read needs nine
    // characters of maskedPAN, and a card-data read sends finalMessage behind FF. A bad number
    // fails without a reset, missing card data with one.
    const Case kCases[] = {
        {0, {}, {}, {"state 2 超时，请重试"}, {}, {"state 2 超时，请重试"}},
        {7, {}, {}, {"state 2 超时，请重试"}, {}, {"state 2 超时，请重试"}},
        {8, {}, {}, {"state 2 超时，请重试"}, {}, {"state 2 超时，请重试"}},
        {1, {}, {"getEmvCardNumber"}, {}, {"startEmv"}, {}},
        {2, {}, {"reset"}, {std::string("cardNoFail ") + kNoChip}, {"reset"}, {std::string("cardDataFail ") + kNoChip}},
        {3, {}, {"reset"}, {"cardNoFail 刷卡失败,请重试！"}, {"reset"}, {"cardDataFail 刷卡失败,请重试！"}},
        {4, stripe, {}, {"cardNo 6 622202******0123"}, {}, {"cardData 6 FFAABB pin none"}},
        {4, {{"maskedPAN", "62220201"}, {"finalMessage", ""}}, {}, {"cardNoFail 卡号数据错误，请重试"}, {"reset"},
         {"cardDataFail 刷卡失败,请重试！"}},
        {4, {}, {}, {"cardNoFail 卡号数据错误，请重试"}, {"reset"}, {"cardDataFail 刷卡失败,请重试！"}},
        {6, {}, {}, {"state 2 设备无应答"}, {}, {"state 2 设备无应答"}},
        {5, {}, {"reset"}, {"cardNoFail 数据传输错误，请重试"}, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
        {9, {}, {"reset"}, {"cardNoFail 数据传输错误，请重试"}, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
        {10, {}, {"reset"}, {"cardNoFail 数据传输错误，请重试"}, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.result);
        for (Read read : {Read::CardNo, Read::CardData}) {
            // After the row for result 1 the read is still open, and this opens a new one over it.
            // open clears the calls that makes, so they do not count for the next row.
            open(read);
            adapter->onReturnCheckCardResult(c.result, c.card);
            // A read that the result ended says nothing more.
            if (c.result != 1) {
                // Both a time-out and a repeat of the same result would be reported if the read
                // were still open. Result 1 is left out because there the read goes on.
                adapter->onReturnCheckCardResult(0, {});
                adapter->onReturnCheckCardResult(c.result, c.card);
            }
            EXPECT_EQ(chip->take(), read == Read::CardNo ? c.cardNoCalls : c.cardDataCalls);
            EXPECT_EQ(reports->take(), read == Read::CardNo ? c.cardNoReports : c.cardDataReports);
        }
    }
}

TEST_F(AudioZENTAICTest, ChipCardNumberNeedsNineCharacters) {
    // Eight and nine characters stand on the two sides of the limit. The chip path takes the
    // number from its own callback after result 1, yet applies the same minimum as a swipe.
    for (const auto& [number, line] : {std::pair{"62220212", "cardNoFail 卡号数据错误，请重试"},
                                       std::pair{"622202123", "cardNo 6 622202123"}}) {
        open(Read::CardNo);
        adapter->onReturnCheckCardResult(1, {});
        adapter->onReturnEmvCardNumber(number);
        // The first answer ended the read, so the repeat must add no second report.
        adapter->onReturnEmvCardNumber(number);
        EXPECT_EQ(reports->take(), Lines{line});
    }
}

TEST_F(AudioZENTAICTest, ChipTransactionHandsTheTypedPinOutOnceWithTheChipData) {
    NEEDS_VIRTUAL_TIME();
    open(Read::CardData);
    adapter->onWaitingForCard();
    adapter->onReturnCheckCardResult(1, {});
    adapter->onRequestSetAmount();
    // Two selection requests are made but a single "select 0" is expected: an empty list offers
    // nothing to choose, and from a list of two the first application is taken.
    adapter->onRequestSelectApplication({});
    adapter->onRequestSelectApplication(fnd::Array{"A000000333010101", "A000000333010102"});
    typePin("123456");
    // The PIN has gone to the controller by now, but the adapter keeps it until the chip data
    // arrives, because both go up in one report. Afterwards it must hold the PIN no longer.
    EXPECT_TRUE(adapter->holdsPin());
    // Tag 70 with length 05 wraps tag CB with length 03 and the value AABBCC. That value is
    // reported behind the marker FC, where a swipe has FF.
    adapter->onRequestOnlineProcess("7005CB03AABBCC");
    EXPECT_FALSE(adapter->holdsPin());
    EXPECT_EQ(chip->take(), (Lines{"startEmv", "setAmount 12.34||156|0", "select 0", "pin 123456"}));
    EXPECT_EQ(reports->take(), (Lines{"state 1 请刷卡", "cardData 6 FCAABBCC pin 123456"}));
    EXPECT_EQ(chip->emvInput["orderID"].stringValue(), "3132");

    // The server's answer goes to the card once; the final confirmation follows 0.3 s after the request.
    adapter->posPaySucceed(true, "");
    // The first outcome has been sent, so this contrary one must not reach the card: the approval
    // stays the sole "online" line.
    adapter->posPaySucceed(false, "");
    adapter->onRequestFinalConfirm();
    EXPECT_EQ(chip->take(), Lines{"online 8A023030"});
    // At exactly 0.3 s the confirmation must not be out yet; it follows within the latency checked
    // next. Sending it at once in the callback would fail here.
    fnd::testing::world().advance(fnd::fromSeconds(0.3));
    EXPECT_EQ(chip->take(), Lines{});
    fnd::testing::world().advance(fnd::kDeadlineLatency);
    EXPECT_EQ(chip->take(), Lines{"confirm YES"});
    // Before the online request, result 2 would be reported as a declined transaction. Here it
    // just closes the transaction.
    adapter->onReturnTransactionResult(2, {});
    EXPECT_EQ(reports->take(), Lines{}) << "the outcome after the chip data is the payment screen's";
    EXPECT_FALSE(adapter->inTransaction());
}

TEST_F(AudioZENTAICTest, OnlineDataKnownAnswersAndFailures) {
    struct Case {
        const char* tlv;
        bool typedPin;
        bool approved;
        Lines calls;
        Lines reports;
    };
    // The CB value is found with or without the 70 wrapper. A CB of length 00, a lone 70 with no
    // length, and data without CB all fail the read and reset the controller. In the answer 8A is
    // the tag and 02 the length; approval sends 3030 and decline 3035.
    const Case kCases[] = {
        {"7005CB03AABBCC", true, true, {"online 8A023030"}, {"cardData 6 FCAABBCC pin 123456"}},
        {"CB03AABBCC", false, false, {"online 8A023035"}, {"cardData 6 FCAABBCC pin none"}},
        // No card data in the chip's answer: the marker alone never goes up.
        {"9F0202000000001234", true, true, {"reset"}, {"cardDataFail 刷卡失败,请重试！"}},
        {"CB00", false, true, {"reset"}, {"cardDataFail 刷卡失败,请重试！"}},
        {"70", false, true, {"reset"}, {"cardDataFail 刷卡失败,请重试！"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tlv);
        pinScreens.clear();
        chipTransaction();
        if (c.typedPin) typePin("123456");
        // Drops the "pin" call of typePin, so the row lists just what the online request and the
        // outcome cause.
        chip->take();
        adapter->onRequestOnlineProcess(c.tlv);
        // The second request finds the first one handled or the transaction failed, and must bring
        // neither a second payment report nor a second reset.
        adapter->onRequestOnlineProcess(c.tlv);
        adapter->posPaySucceed(c.approved, "");
        EXPECT_EQ(chip->take(), c.calls);
        EXPECT_EQ(reports->take(), c.reports);
        EXPECT_FALSE(adapter->holdsPin());
    }
}

// The manager the adapter reported to is gone when the chip's data comes: no payment is made with it, so
// the transaction ends there and the card is never told of an approval or a decline.
TEST_F(AudioZENTAICTest, ChipDataThatReachesNoListenerEndsTheTransaction) {
    {
        // Replaces the fixture's listener. The adapter does not keep this one alive, so it is gone
        // at the closing brace while the transaction it watched is still open.
        auto gone = std::make_shared<AdapterReports>();
        adapter->setListener(gone);
        chipTransaction();
    }
    adapter->onRequestOnlineProcess("7005CB03AABBCC");
    EXPECT_FALSE(adapter->inTransaction());
    // Both states must end together: if the adapter still awaited an outcome, the calls below
    // would send "online" to the card for a payment nobody made.
    EXPECT_FALSE(adapter->awaitsOnlineResult());
    adapter->posPaySucceed(true, "");
    adapter->posPaySucceed(false, "");
    EXPECT_EQ(chip->take(), Lines{"reset"});
    EXPECT_EQ(reports->take(), Lines{});
}

TEST_F(AudioZENTAICTest, TransactionResultsBeforeTheOnlineRequestEndTheRead) {
    struct Case {
        int result;
        Lines calls;
        Lines reports;
    };
    // Results 1, 2 and 3 end the read with a state report and leave the controller alone. The
    // others, 0 among them, fail the read and reset it, since no chip data has gone up at this
    // point.
    const Case kCases[] = {
        {1, {}, {"state 2 数据处理已终止"}},
        {2, {}, {"state 2 交易被拒绝"}},
        {3, {}, {"state 2 超时，请重试"}},
        {0, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
        {4, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
        {14, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.result);
        pinScreens.clear();
        chipTransaction();
        // Leaves a PIN screen open on purpose, so that the result arrives while the person could
        // still be typing.
        adapter->onRequestPinEntry();
        adapter->onReturnTransactionResult(c.result, {});
        adapter->onReturnTransactionResult(c.result, {});
        // The PIN screen went with the transaction: a PIN typed now goes nowhere.
        ASSERT_EQ(pinScreens.size(), 1u);
        pinScreens[0]("123456", false);
        // The read ended before its chip data went up, so the outcome has no transaction to go to
        // and no "online" call may appear.
        adapter->posPaySucceed(true, "");
        EXPECT_EQ(chip->take(), c.calls);
        EXPECT_EQ(reports->take(), c.reports);
        EXPECT_FALSE(adapter->holdsPin());
    }
}

TEST_F(AudioZENTAICTest, ErrorsEndTheOpenOperationOnce) {
    struct Case {
        int code;
        Read read;
        Lines calls;
        Lines reports;
    };
    // Code 10 starts the audio again before the reset, and with no read open that start is all it
    // does. Code 7 reports a reader-number failure even with nothing open. Codes 6 and 17 are
    // ignored and the read stays open. A failed reader-number read has its own text, except for
    // code 3, which gives the transmission text.
    const Case kCases[] = {
        {7, Read::Ksn, {"reset"}, {"ksnFail 获取失败"}},
        // A reader that stops answering a card read fails that read only: it stays the detected reader.
        {7, Read::CardData, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
        {7, Read::CardNo, {"reset"}, {"cardNoFail 数据传输错误，请重试"}},
        {7, Read::None, {}, {"ksnFail 获取失败"}},
        {10, Read::Ksn, {"startAudio", "reset"}, {"ksnFail 获取失败"}},
        {10, Read::CardNo, {"startAudio", "reset"}, {"cardNoFail 数据传输错误，请重试"}},
        {10, Read::None, {"startAudio"}, {}},
        {0, Read::CardData, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
        {5, Read::CardNo, {"reset"}, {"cardNoFail 数据传输错误，请重试"}},
        {3, Read::Ksn, {"reset"}, {"ksnFail 数据传输错误，请重试"}},
        {3, Read::None, {}, {}},
        {8, Read::Ksn, {"reset"}, {"ksnFail 获取失败"}},
        {11, Read::CardData, {"reset"}, {"cardDataFail 数据传输错误，请重试"}},
        {16, Read::CardNo, {"reset"}, {"cardNoFail 数据传输错误，请重试"}},
        {6, Read::CardData, {}, {}},
        {17, Read::CardData, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        // Ends whatever the row before left open, so that a Read::None row really runs with no
        // operation.
        adapter->stopSwipe();
        open(c.read);
        adapter->onError(c.code, "");
        EXPECT_EQ(chip->take(), c.calls);
        EXPECT_EQ(reports->take(), c.reports);
        // Nothing more comes of the ended operation.
        adapter->onReturnKsn({{"emvKsn", "FFFF0123456789E00001"}});
        adapter->onReturnCheckCardResult(4, {{"finalMessage", "AABB"}, {"maskedPAN", "622202123"}});
        // No report together with an opened read means that the code was ignored, as with 6 and
        // 17; the card result just given then ends that read with one report. In the other rows
        // nothing may come.
        const bool stillOpen = c.reports.empty() && c.read != Read::None;
        EXPECT_EQ(reports->take().size(), stillOpen ? 1u : 0u);
    }
}

// Once the chip data went up, the payment has its outcome whatever the reader does after: a reader that stops
// answering the transaction's tail leaves its detection as it was, and the next read gives that tail up at the
// controller before its card check, which the controller would otherwise refuse while it waits for the reader.
TEST_F(AudioZENTAICTest, TheTransactionsTailGivesWayToTheNextRead) {
    struct Case {
        const char* name;
        std::function<void(AudioZENTAIC&)> tail;
        Lines tailCalls;
        Lines tailReports;
    };
    // In the row of the silent reader, code 7 must stay without a report, although the same code
    // with nothing open says that the reader number failed. The last row leaves a 0.3 s
    // confirmation pending when the next read begins.
    const Case kCases[] = {
        {"the outcome not yet told", [](AudioZENTAIC&) {}, {}, {}},
        {"the outcome told", [](AudioZENTAIC& a) { a.posPaySucceed(true, ""); }, {"online 8A023030"}, {}},
        {"the reader silent after the outcome",
         [](AudioZENTAIC& a) {
             a.posPaySucceed(true, "");
             a.onError(7, "");
         },
         {"online 8A023030"}, {}},
        {"the final confirmation asked", [](AudioZENTAIC& a) { a.onRequestFinalConfirm(); }, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        pinScreens.clear();
        chipTransaction();
        typePin("123456");
        adapter->onRequestOnlineProcess("CB03AABBCC");
        chip->take();
        ASSERT_EQ(reports->take(), Lines{"cardData 6 FCAABBCC pin 123456"});
        c.tail(*adapter);
        EXPECT_EQ(chip->take(), c.tailCalls);
        EXPECT_EQ(reports->take(), c.tailReports);
        adapter->getCardData();
        // The reset has to come before the new checkCard; in the other order it would throw away
        // the check just asked for.
        EXPECT_EQ(chip->take(), (Lines{"reset", "checkCard checkCardTimeout=15 orderID=3132 randomNumber=000123"}));
        EXPECT_FALSE(adapter->inTransaction());
        // Nothing of the given-up tail reaches the card or the new read.
        fnd::testing::world().advance(fnd::fromSeconds(1));
        // The second that has passed outlasts the 0.3 s confirmation, and this outcome belongs to
        // the payment given up. Neither may reach the controller, which is now busy with the new
        // card check.
        adapter->posPaySucceed(true, "");
        EXPECT_EQ(chip->take(), Lines{});
        EXPECT_EQ(reports->take(), Lines{});
        adapter->stopSwipe();
        chip->take();
    }
}

// A card inserted in the instant the person cancels a read: its result reaches the next read before the reader
// has said it waits for that read's card. It goes with the read cancelled, and the next read checks again and
// takes only the result that follows its wait. Given up by the screen instead (an order dropped), the next read
// takes a result that comes first, as its own.
TEST_F(AudioZENTAICTest, ACardGivenToTheReadThePersonCancelledIsNotTheNextReads) {
    const struct Case {
        const char* name;
        bool byPerson;
        Read next;
        Lines calls;  // after the result that comes first
    } cases[] = {
        {"cancelled, card data", true, Read::CardData,
         {"reset", "checkCard checkCardTimeout=15 orderID=3132 randomNumber=000123"}},
        {"cancelled, card number", true, Read::CardNo,
         {"reset", "checkCard checkCardTimeout=15 orderID=30303030303030303030303030303030 randomNumber=000000"}},
        {"given up, card data", false, Read::CardData, {"startEmv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(Read::CardData);
        adapter->onWaitingForCard();
        reports->take();
        adapter->stopSwipe();
        // A plain stop does not say who ended the read. This call marks a cancel by the person,
        // and it comes after the stop and before the next read, which is the one that must pass
        // over the early result.
        if (c.byPerson) adapter->dropCardInFlight();
        if (c.next == Read::CardNo) adapter->getCardNo();
        if (c.next == Read::CardData) adapter->getCardData();
        chip->take();
        // The result arrives before the new read's onWaitingForCard. After a cancel by the person
        // it is dropped, and the check is asked again with the new read's own order id and random
        // number.
        adapter->onReturnCheckCardResult(1, {});
        EXPECT_EQ(chip->take(), c.calls);
        EXPECT_EQ(reports->take(), Lines{});
        if (!c.byPerson) {
            adapter->stopSwipe();
            chip->take();
            continue;
        }
        // From here on a result belongs to the new read, so the same result 1 that was passed over
        // above now moves it on.
        adapter->onWaitingForCard();
        EXPECT_EQ(reports->take(), Lines{"state 1 请刷卡"});
        adapter->onReturnCheckCardResult(1, {});
        EXPECT_EQ(chip->take(), c.next == Read::CardNo ? Lines{"getEmvCardNumber"} : Lines{"startEmv"});
        adapter->stopSwipe();
        chip->take();
        reports->take();
    }
}

TEST_F(AudioZENTAICTest, CancelledPinCancelsOnTheReaderAndEndsTheRead) {
    chipTransaction();
    adapter->onRequestPinEntry();
    // No PIN and a true flag play the person cancelling. The reader is told through cancelPin,
    // without a reset, and the read ends at once; the chip data and the result that follow must
    // add nothing.
    pinScreens.at(0)(std::nullopt, true);
    adapter->onRequestOnlineProcess("CB03AABBCC");
    adapter->onReturnTransactionResult(1, {});
    EXPECT_EQ(chip->take(), Lines{"cancelPin"});
    EXPECT_EQ(reports->take(), Lines{"state 2 已取消"});
}

TEST_F(AudioZENTAICTest, StopAndDetachDropThePinScreenAndTheConfirmation) {
    NEEDS_VIRTUAL_TIME();
    // Stopping and detaching have to drop the same pending things but make different calls: a stop
    // resets the controller, a detach takes the delegate away and stops the audio.
    for (bool detach : {false, true}) {
        SCOPED_TRACE(detach);
        pinScreens.clear();
        adapter->setListener(reports);
        chipTransaction();
        adapter->onRequestFinalConfirm();
        adapter->onRequestPinEntry();
        adapter->onRequestPinEntry();  // a second request replaces the first screen
        ASSERT_EQ(pinScreens.size(), 2u);
        // The PIN comes from the second screen, the one still valid, so the adapter really holds
        // one when it is stopped or detached.
        pinScreens[1]("123456", false);
        chip->take();
        if (detach) {
            adapter->setListener(nullptr);
        } else {
            adapter->stopSwipe();
        }
        EXPECT_FALSE(adapter->holdsPin());
        // The replaced screen answers late. Its PIN must not go to the controller, just as the
        // confirmation due after 0.3 s must not go out in the second that follows.
        pinScreens[0]("654321", false);
        fnd::testing::world().advance(fnd::fromSeconds(1));
        adapter->posPaySucceed(true, "");
        EXPECT_EQ(chip->take(), detach ? (Lines{"delegate none", "stopAudio"}) : Lines{"reset"});
        EXPECT_EQ(reports->take(), Lines{});
    }
}

TEST_F(AudioZENTAICTest, PaymentOutcomeAfterASwipeStaysOffTheReader) {
    open(Read::CardData);
    // There is no maskedPAN here: a card-data read manages with finalMessage alone. The swipe
    // opened no chip transaction, so the outcome after it makes no call at all.
    adapter->onReturnCheckCardResult(4, {{"finalMessage", "AABB"}});
    adapter->posPaySucceed(true, "");
    EXPECT_EQ(chip->take(), Lines{});
    EXPECT_EQ(reports->take(), Lines{"cardData 6 FFAABB pin none"});
}

TEST_F(AudioZENTAICTest, LowBatteryAlertsWithoutEndingTheRead) {
    auto alerts = std::make_shared<RecordingAlerts>();
    fnd::setAlertPresenter(alerts);
    open(Read::CardData);
    // 0 and 1 have titles of their own; 7 stands for other values, whose title shows the raw
    // number.
    for (int status : {0, 1, 7}) adapter->onBatteryLow(status);
    // The alerts are presented by queued work, so it has to run before they can be compared.
    fnd::testing::world().runUntilIdle();
    const std::string message = "/为了不影响您的正常使用，请将设备充电后使用/确定";
    EXPECT_EQ(alerts->alerts, (Lines{"电量低" + message, "电量极低" + message, "batteryStatus==7" + message}));
    // A time-out is reported just for an open read, so this report proves that the alerts did not
    // end it.
    adapter->onReturnCheckCardResult(0, {});
    EXPECT_EQ(reports->take(), Lines{"state 2 超时，请重试"});
}

}  // namespace
