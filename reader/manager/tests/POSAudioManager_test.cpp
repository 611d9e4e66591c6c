// The audio-jack manager's reads: how each adapter report reaches the caller's blocks, the phone PIN,
// cancelling, unplugging, and the payment outcome and printing by reader type.
#include "reader/manager/POSAudioManager.h"

#include <gtest/gtest.h>

#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/tests/ReaderWorld.h"

namespace {

using State = std::pair<std::string, POSStateType>;

// Each test starts with the headset plugged in and kPOSTypeDefault as the current type; if that
// fails, gtest skips the test body. The `fake` adapter plays the reader: its fields choose what it
// answers, how late and on which thread.
class AudioReads : public ReaderWorld {
protected:
    void SetUp() override {
        ReaderWorld::SetUp();
        facade();
        plug();
        ASSERT_EQ(facade()->currentPOSType(), kPOSTypeDefault);
    }
    // When the fake answers without delay, `out` already holds the outcome on return. With a
    // delay, or with answersReads off, it holds only the waiting state.
    void readCardData(Outcome& out) {
        facade()->getCardData(out.stateBlock(), out.cardDataBlock());
        settle();
    }
    void readCardNumber(Outcome& out) {
        facade()->getCardNumber(out.stateBlock(), out.textBlock());
        settle();
    }
};

// In the text block the flag is true on failure, the opposite of the card data block, where true
// means success. Both the number and the error message arrive in the same text argument.
TEST_F(AudioReads, ReaderNumberReadsAnswerTheNumberOrTheFailure) {
    struct Case {
        std::optional<std::string> ksn;
        std::string text;
        bool failed;
    };
    const Case cases[] = {{"6101000012345678", "6101000012345678", false}, {std::nullopt, "PSAM卡号获取失败", true}};
    for (const Case& c : cases) {
        fake->ksn = c.ksn;
        Outcome out;
        facade()->getPsamNumber(out.textBlock());
        settle();
        EXPECT_EQ(out.results, 1);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.flag, c.failed);
    }
    EXPECT_FALSE(POSAudioManager::sharedPOSAudioManager()->detected());
}

// The waiting state comes once, before the answer. A failed read is told through the text block
// alone and adds no ended state.
TEST_F(AudioReads, CardNumberReadsReportStatesThenTheNumberOrTheFailure) {
    struct Case {
        std::optional<std::string> cardNo;
        std::string text;
        bool failed;
    };
    const Case cases[] = {{"6222021234567890123", "6222021234567890123", false},
                          {std::nullopt, "卡号数据错误，请重试", true}};
    for (const Case& c : cases) {
        fake->cardNo = c.cardNo;
        Outcome out;
        readCardNumber(out);
        EXPECT_EQ(out.states, (std::vector<State>{{"请刷卡", POSStateWaitingForCard}}));
        EXPECT_EQ(out.results, 1);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.flag, c.failed);
    }
}

// There is no settle() after the call, so the refusal has to reach the block before getCardNumber
// returns.
TEST_F(AudioReads, ACardNumberForATypeWithoutAdapterIsRefusedAtOnce) {
    POSAdapterTable::setAdapter(kPOSTypeDefault, nullptr);
    Outcome out;
    facade()->getCardNumber(out.stateBlock(), out.textBlock());
    EXPECT_EQ(out.results, 1);
    EXPECT_EQ(out.text, "请重新连接刷卡器");
    EXPECT_TRUE(out.flag);
}

// A password delivered with the card data means the PIN is already there, so the result goes out
// without a PIN screen. A failure skips the screen too and leaves the password unset.
TEST_F(AudioReads, CardDataWithItsPinOrAFailureGoesStraightToTheResult) {
    struct Case {
        std::optional<CardInfo> data;
        std::string text;
        std::optional<std::string> password;
        bool ok;
    };
    const Case cases[] = {
        {CardInfo{"FB0102", "000000"}, "FB0102", "000000", true},
        {std::nullopt, "数据传输错误，请重试", std::nullopt, false},
    };
    for (const Case& c : cases) {
        fake->cardData = c.data;
        Outcome out;
        readCardData(out);
        EXPECT_EQ(out.results, 1);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.password, c.password);
        EXPECT_EQ(out.flag, c.ok);
        EXPECT_EQ(pinScreens, 0);
    }
}

// The fake's card data is left as it is, without a password, which makes the manager hold the card
// and ask for the PIN. The block is called only once the PIN screen answers: with the typed PIN,
// or with a failed result if the person cancelled there.
TEST_F(AudioReads, CardDataWithoutPinAsksForItOnThePhone) {
    struct Case {
        std::optional<std::string> typed;
        bool cancelled;
        std::string text;
        std::optional<std::string> password;
        bool ok;
    };
    const Case cases[] = {{"123456", false, "FF0102030405", "123456", true},
                          {std::nullopt, true, "已取消", std::nullopt, false}};
    for (const Case& c : cases) {
        Outcome out;
        readCardData(out);
        ASSERT_TRUE(pinResult);
        EXPECT_TRUE(pinOnMain);
        EXPECT_EQ(out.results, 0) << "nothing before the PIN";
        // Emptying pinResult before calling it makes the ASSERT of the next row pass only if that
        // row opens a PIN screen of its own. The block is answered within this call, so no
        // settle() is needed.
        std::exchange(pinResult, nullptr)(c.typed, c.cancelled);
        EXPECT_EQ(out.results, 1);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.password, c.password);
        EXPECT_EQ(out.flag, c.ok);
    }
}

// The fake reports from its own run loop thread 1.5 seconds late, so the result is missing after
// the first settle and arrives with advance(1.5). Both kinds of block, card data and text, must be
// called on the main thread.
TEST_F(AudioReads, ReportsFromAReaderThreadReachTheBlocksOnTheMainThread) {
    fake->reportThread = fnd::Thread::startWithRunLoop("reader.io");
    fake->delay = fnd::fromSeconds(1.5);
    fake->cardData = CardInfo{"FA0001", "000000"};
    Outcome data;
    readCardData(data);
    EXPECT_EQ(data.states.size(), 1u);
    EXPECT_EQ(data.results, 0);
    advance(1.5);
    EXPECT_EQ(data.results, 1);
    EXPECT_TRUE(data.onMain);

    Outcome number;
    readCardNumber(number);
    advance(1.5);
    EXPECT_EQ(number.results, 1);
    EXPECT_TRUE(number.onMain);
    fake->reportThread.cancel();
}

// Cancel stops the adapter in every command; only a waiting card read hears of it, and what the reader
// still delivers for it is dropped.
TEST_F(AudioReads, CancelStopsTheAdapterAndEndsOnlyACardRead) {
    struct Case {
        POSCOMMType command;
        std::vector<State> states;
    };
    const Case cases[] = {
        {POSCOMMDetect, {}},
        {POSCOMMGetPsam, {}},
        {POSCOMMGetCardNo, {{"请刷卡", POSStateWaitingForCard}, {"已取消", POSStateEnded}}},
        {POSCOMMGetCardData, {{"请刷卡", POSStateWaitingForCard}, {"已取消", POSStateEnded}}},
    };
    // The 5 second delay keeps every command unanswered until it is cancelled; without it the fake
    // would answer during settle() and there would be nothing to cancel.
    fake->delay = fnd::fromSeconds(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome out;
        std::optional<POSType> detected;
        switch (c.command) {
            case POSCOMMDetect:
                facade()->startDetect(kPOSTypeDefault, [&](POSType t) { detected = t; });
                detected.reset();  // the answer at once for the detected type
                break;
            case POSCOMMGetPsam: facade()->getPsamNumber(out.textBlock()); break;
            case POSCOMMGetCardNo: facade()->getCardNumber(out.stateBlock(), out.textBlock()); break;
            default: facade()->getCardData(out.stateBlock(), out.cardDataBlock()); break;
        }
        settle();
        facade()->cancelSwipeAction();
        settle();
        EXPECT_EQ(fake->calls().back().name, "stopSwipe");
        EXPECT_EQ(out.states, c.states);
        // A result the reader sends after all is taken only by the commands that were not cancelled.
        fake->didGetCardNo("6222021234567890123");
        fake->didGetCardData("FF0102", std::string("000000"));
        settle();
        // A cancelled card read ends by its state alone, so the result count stays 0 even after
        // the late reports. The detection row hands no block of `out` to the manager; its answer
        // is watched through `detected`.
        EXPECT_EQ(out.results, 0);
        if (c.command == POSCOMMDetect) {
            // The reader number still answers a detection; the fake's pending one was dropped by the stop.
            fake->didGetKsn("0123456789ABCDEF");
            settle();
            EXPECT_FALSE(detected) << "answered at once before, forgotten since";
        }
    }
}

// Unplugging ends a waiting read as a cancel does, with an ended state and no result, but with its
// own message. The manager also goes back to POSCOMMNone with no reader detected.
TEST_F(AudioReads, PullingTheHeadsetOutCancelsTheReadAndForgetsItsBlocks) {
    fake->answersReads = false;
    Outcome out;
    readCardData(out);
    ASSERT_EQ(out.states.size(), 1u);
    unplug();
    // The person did not cancel: the read says the reader was pulled out.
    EXPECT_EQ(out.states.back(), (State{"设备已拔出", POSStateEnded}));
    fake->didGetCardData("FF0102");
    settle();
    EXPECT_EQ(out.results, 0);
    // The late card carries no password, so it would open the PIN screen if the manager still took
    // it.
    EXPECT_EQ(pinScreens, 0);
    EXPECT_FALSE(POSAudioManager::sharedPOSAudioManager()->detected());
    EXPECT_EQ(POSAudioManager::sharedPOSAudioManager()->currentPOSCOMMType(), POSCOMMNone);
}

// The PIN screen's callback outlives the read and can still be called after the cancel. The
// manager must then drop the PIN: the read has already ended with its state, and a result now
// would end it a second time.
TEST_F(AudioReads, APinTypedAfterTheReadWasCancelledGoesNowhere) {
    Outcome out;
    readCardData(out);
    ASSERT_TRUE(pinResult);
    facade()->cancelSwipeAction();
    settle();
    EXPECT_EQ(out.states.back(), (State{"已取消", POSStateEnded}));
    std::exchange(pinResult, nullptr)(std::string("123456"), false);
    EXPECT_EQ(out.results, 0);
}

// Each report names the read it belongs to: a card, a failure or a word of a read that ended (cancelled here)
// never serves the read after it, which takes only its own.
TEST_F(AudioReads, AReportOfAnEndedReadNeverServesTheNextRead) {
    // With the fake silent, the test sends every report by hand and chooses the read number it
    // carries.
    fake->answersReads = false;
    Outcome first;
    readCardData(first);
    const ReadNumber ended = fake->read();
    ASSERT_NE(ended, kNoRead);
    facade()->cancelSwipeAction();
    settle();
    Outcome next;
    readCardData(next);
    ASSERT_NE(fake->read(), ended);
    ASSERT_EQ(next.states, (std::vector<State>{{"请刷卡", POSStateWaitingForCard}}));
    // Four late reports carry the old number: an ended state, a failure, a card with a PIN and a
    // card without one. The last would open a PIN screen if it were taken for the new read.
    fake->didPOSStateTypeChange(ended, POSStateEnded, "超时，请重试");
    fake->didGetCardDataFaield(ended, "数据格式错误");
    fake->didGetCardData(ended, "FF0102", std::string("000000"));
    fake->didGetCardData(ended, "FF0102", std::nullopt);
    settle();
    EXPECT_EQ(first.results, 0);
    EXPECT_EQ(next.results, 0);
    EXPECT_EQ(next.states.size(), 1u);
    EXPECT_EQ(pinScreens, 0) << "no PIN is asked for the ended read's card";
    // The same kind of report under the current number is accepted, so it is the number that
    // decides. The password it brings lets it go straight to the result.
    fake->didGetCardData(fake->read(), "FF0304", std::string("000000"));
    settle();
    EXPECT_EQ(next.results, 1);
    EXPECT_EQ(next.text, "FF0304");
}

// A second card given while the phone asks for the PIN of the card its read took: the PIN typed is for neither,
// so the read ends with a word (the reader hears that its card's read is over) and the PIN goes nowhere.
TEST_F(AudioReads, ASecondCardWhileThePinIsAskedEndsTheReadWithAWord) {
    Outcome out;
    readCardData(out);
    ASSERT_TRUE(pinResult);
    // Keeps the first card's PIN callback so that it can be called after the second card has ended
    // the read.
    auto typed = std::exchange(pinResult, nullptr);
    fake->didGetCardData("FF0999");
    settle();
    // Unlike a cancel, which is told as a state, this end comes through the card data block as a
    // failed result, so the count is 1. It must still be 1 after the PIN is typed.
    EXPECT_EQ(out.results, 1);
    EXPECT_FALSE(out.flag);
    EXPECT_EQ(out.text, "检测到另一张卡，本次交易已取消，请重新刷卡");
    EXPECT_EQ(pinScreens, 1) << "no PIN is asked for the second card";
    typed(std::string("123456"), false);
    settle();
    EXPECT_EQ(out.results, 1);
    bool stopped = false, told = false;
    for (const auto& call : fake->calls()) {
        stopped = stopped || call.name == "stopSwipe";
        // The fake records the success flag as the first character of the argument, so a leading
        // "0 " means the reader was told of a failure, whatever message follows.
        told = told || (call.name == "posPaySucceed" && call.argument.rfind("0 ", 0) == 0);
    }
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(told);
}

// Types 1, 2, 3 and 6 are told the payment outcome, only type 3 prints, and types 4 and 5 get
// neither. The calls are made for every type, so it is the manager that filters them.
TEST_F(AudioReads, PaymentOutcomeAndPrintingReachOnlyTheReadersThatUseThem) {
    struct Case {
        POSType type;
        bool outcome;
        bool prints;
    };
    const Case cases[] = {{1, true, false}, {2, true, false}, {3, true, true},
                          {4, false, false}, {5, false, false}, {6, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new fake for each row keeps the calls of earlier types out of the comparison.
        auto reader = fnd::make<sim::FakeAdapter>(c.type);
        sim::FakeAdapter::install(reader, {c.type});
        ASSERT_EQ(detect(c.type), c.type);
        facade()->posPaySucceed(false, "交易失败");
        // An empty text is never passed on, not even to type 3, which is why at most one print is
        // expected.
        facade()->posPrint("", nullptr);
        facade()->posPrint("商户名称:测试", nullptr);
        std::vector<sim::FakeAdapter::Call> expected;
        if (c.outcome) expected.push_back({"posPaySucceed", "0 交易失败"});
        if (c.prints) expected.push_back({"print", "2 商户名称:测试"});
        auto calls = reader->calls();
        // Detection leaves two calls at the front of the list. They are dropped so that the
        // comparison covers just the outcome and the printing; a change in how detection talks to
        // the adapter has to change this count too.
        calls.erase(calls.begin(), calls.begin() + 2);  // the detection's
        EXPECT_EQ(calls, expected);
    }
}

}  // namespace
