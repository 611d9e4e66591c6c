// The type 4 adapter against a recording PadSwiper controller: what each operation asks of the controller,
// the report each callback makes in a detection and in both card reads, and that every read ends once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/ModelQmOrder.h"
#include "reader/manager/AudioZENTA.h"
#include "reader/manager/tests/AdapterReports.h"

namespace {

using Lines = std::vector<std::string>;
using Read = AudioBaseManager::Read;

struct RecordingSwiper : AudioZENTA::Swiper {
    void setDelegate(std::weak_ptr<zenta::PadSwiperControllerDelegate> d) override {
        calls.push_back(d.lock() ? "delegate" : "delegate none");
    }
    void getPadSwiperKsn() override { calls.push_back("getKsn"); }
    void startPadSwiper(const std::string& order, const std::string& random) override {
        calls.push_back("start " + order + " " + random);
        state = 2;
    }
    void stopPadSwiper() override {
        calls.push_back("stop");
        state = 0;
    }
    void isDeviceHere() override {
        calls.push_back("probe");
        state = 1;
    }
    int getPadSwiperControllerState() override { return state; }
    void startAudio() override { calls.push_back("startAudio"); }
    void stopAudio() override { calls.push_back("stopAudio"); }
    Lines take() { return std::exchange(calls, {}); }

    int state = 0;
    Lines calls;
};

class AudioZENTATest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioZENTA::useSwiper(swiper);
        adapter = AudioZENTA::sharedAudioPosInstance();
        adapter->setListener(reports);
        auto order = ModelQmOrder::shareModelOrder();
        order->setOrderId("12");
        order->transLogo = "000123";
    }
    // A read of the kind on an idle controller, its starting calls forgotten.
    void open(Read read) {
        swiper->state = 0;
        adapter->stopSwipe();
        swiper->state = 0;  // the probe of a read given up, if any, answered
        if (read == Read::Ksn) adapter->getKsn();
        if (read == Read::CardNo) adapter->getCardNo();
        if (read == Read::CardData) adapter->getCardData();
        swiper->take();
        reports->take();
    }

    std::shared_ptr<RecordingSwiper> swiper = std::make_shared<RecordingSwiper>();
    std::shared_ptr<AdapterReports> reports = std::make_shared<AdapterReports>();
    std::shared_ptr<AudioZENTA> adapter;
};

TEST_F(AudioZENTATest, CreationListensToTheControllerAndDetachingClearsIt) {
    EXPECT_EQ(swiper->take(), (Lines{"delegate", "delegate"}));
    EXPECT_EQ(adapter->currentPosType(), 4);
    adapter->setListener(nullptr);
    EXPECT_EQ(swiper->take(), (Lines{"delegate none", "stopAudio"}));
}

// Detached when another jack reader is chosen, the controller gives the audio up (its unit would otherwise
// go on recording and playing beside the next reader's library) and takes it again when attached once more.
TEST_F(AudioZENTATest, DetachingStopsTheAudioAndAttachingAgainStartsIt) {
    swiper->take();
    adapter->setListener(reports);
    EXPECT_EQ(swiper->take(), Lines{"delegate"}) << "never released: nothing to start";
    adapter->setListener(nullptr);
    EXPECT_EQ(swiper->take(), (Lines{"delegate none", "stopAudio"}));
    adapter->setListener(reports);
    EXPECT_EQ(swiper->take(), (Lines{"delegate", "startAudio"}));
    adapter->setListener(reports);
    EXPECT_EQ(swiper->take(), Lines{"delegate"});
}

TEST_F(AudioZENTATest, OperationsAskTheController) {
    struct Case {
        const char* name;
        int state;
        std::function<void(AudioZENTA&)> op;
        Lines calls;
    };
    const Case kCases[] = {
        {"reader number", 0, [](AudioZENTA& a) { a.getKsn(); }, {"getKsn"}},
        {"card number, no stop", 2, [](AudioZENTA& a) { a.getCardNo(); }, {"start 30303030303030303030303030303030 000000"}},
        // Order "12": each character's code less 18 in decimal digits.
        {"card data stops first", 0, [](AudioZENTA& a) { a.getCardData(); }, {"stop", "start 3132 000123"}},
        {"card data over a running swipe", 2, [](AudioZENTA& a) { a.getCardData(); }, {"stop", "start 3132 000123"}},
        // A card read given up is ended at the reader by the probe, the next command it hears; with no read
        // left, nothing is sent.
        {"cancel of a card read", 2, [](AudioZENTA& a) { a.stopSwipe(); }, {"stop", "probe"}},
        {"cancel again", 0, [](AudioZENTA& a) { a.stopSwipe(); }, {"stop"}},
        {"card number while the probe waits", 1, [](AudioZENTA& a) { a.getCardNo(); },
         {"stop", "start 30303030303030303030303030303030 000000"}},
        {"cancel of a card-number read", 2, [](AudioZENTA& a) { a.stopSwipe(); }, {"stop", "probe"}},
        {"reader number while the probe waits", 1, [](AudioZENTA& a) { a.getKsn(); }, {"stop", "getKsn"}},
        {"cancel during the reader number", 1, [](AudioZENTA& a) { a.stopSwipe(); }, {"stop"}},
    };
    swiper->take();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        swiper->state = c.state;
        c.op(*adapter);
        EXPECT_EQ(swiper->take(), c.calls);
        EXPECT_EQ(reports->take(), Lines{});
    }
}

TEST_F(AudioZENTATest, TheStopOfACardDataReadInterruptsNothing) {
    open(Read::CardNo);
    swiper->state = 2;
    adapter->getCardData();
    adapter->onInterrupted();  // the stopped card-number read's interruption
    adapter->onWaitingForCardSwipe();
    adapter->onDecodeCompleted({{"finalMessage", "61AA"}});
    EXPECT_EQ(reports->take(), (Lines{"state 1 请刷卡", "cardData 4 FF61AA pin none"}));
}

// The stop of a card read given up and the probe that ends it at the reader are the adapter's own: their
// interruptions say nothing, and the next read reports only its own.
TEST_F(AudioZENTATest, ACardReadGivenUpEndsQuietly) {
    open(Read::CardData);
    swiper->state = 2;
    adapter->stopSwipe();
    adapter->onInterrupted();  // the swipe's
    ASSERT_EQ(swiper->state, 1) << "the probe waits for its answer";
    adapter->getCardData();
    adapter->onInterrupted();  // the probe's
    adapter->onWaitingForCardSwipe();
    adapter->onDecodeCompleted({{"finalMessage", "61AA"}});
    EXPECT_EQ(reports->take(), (Lines{"state 1 请刷卡", "cardData 4 FF61AA pin none"}));
}

// A card swiped in the instant the person cancels a read reaches the next read before its reader has said it
// waits for a card: that card goes with the read cancelled, and the next read asks the reader again and takes
// only the card swiped for it. Given up by the screen instead (an order dropped), the next read takes a card
// that comes first, as one swiped for it.
TEST_F(AudioZENTATest, ACardSwipedForTheReadThePersonCancelledIsNotTheNextReads) {
    const struct Case {
        const char* name;
        bool byPerson;
        Read next;
        Lines reports;
    } cases[] = {
        {"cancelled, card data", true, Read::CardData, {"state 1 请刷卡", "cardData 4 FF61BB pin none"}},
        {"cancelled, card number", true, Read::CardNo, {"state 1 请刷卡", "cardNo 4 622202******0456"}},
        {"given up, card data", false, Read::CardData, {"cardData 4 FF61AA pin none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(Read::CardData);
        swiper->state = 2;
        adapter->stopSwipe();
        if (c.byPerson) adapter->dropCardInFlight();
        swiper->state = 0;
        if (c.next == Read::CardNo) adapter->getCardNo();
        if (c.next == Read::CardData) adapter->getCardData();
        swiper->take();
        adapter->onDecodeCompleted({{"maskedPAN", "622202******0123"}, {"finalMessage", "61AA"}});
        if (c.byPerson) {
            EXPECT_EQ(swiper->take(), c.next == Read::CardNo ? Lines{"start 30303030303030303030303030303030 000000"}
                                                              : (Lines{"stop", "start 3132 000123"}))
                << "the read is asked again";
        }
        adapter->onWaitingForCardSwipe();
        adapter->onDecodeCompleted({{"maskedPAN", "622202******0456"}, {"finalMessage", "61BB"}});
        EXPECT_EQ(reports->take(), c.reports);
    }
}

TEST_F(AudioZENTATest, ReaderNumberTakesFourToNineteenOfTwentyOrMoreCharacters) {
    struct Case {
        const char* ksn;
        const char* report;
    };
    for (const Case& c : {Case{"FFFF0123456789E00001", "ksn 4 0123456789E00001"},
                          Case{"FFFF0123456789E00001ABCD", "ksn 4 0123456789E00001"},
                          Case{"FFFF0123456789E0000", "ksnFail 获取失败"}, Case{"", "ksnFail 获取失败"}}) {
        open(Read::Ksn);
        adapter->onGetKsnCompleted(c.ksn);
        adapter->onGetKsnCompleted(c.ksn);
        EXPECT_EQ(reports->take(), Lines{c.report}) << c.ksn;
    }
}

TEST_F(AudioZENTATest, CallbacksInEachRead) {
    const fnd::Dictionary swipe{{"maskedPAN", "622202******0123"}, {"finalMessage", "61AA"}};
    struct Case {
        const char* name;
        std::function<void(AudioZENTA&)> callback;
        Lines ksn, cardNo, cardData;
        bool stops = false;          // the open read is stopped on the controller
        bool endsCardReads = true;   // an identity failure belongs to the detection alone
    };
    const Case kCases[] = {
        {"waiting", [](AudioZENTA& a) { a.onWaitingForCardSwipe(); }, {}, {"state 1 请刷卡"}, {"state 1 请刷卡"}},
        {"swipe", [&](AudioZENTA& a) { a.onDecodeCompleted(swipe); }, {}, {"cardNo 4 622202******0123"},
         {"cardData 4 FF61AA pin none"}},
        {"short number, no data", [](AudioZENTA& a) { a.onDecodeCompleted({{"maskedPAN", "62220212"}}); }, {},
         {"cardNoFail 卡号数据错误，请重试"}, {"state 2 数据解析出错"}},
        {"interrupted", [](AudioZENTA& a) { a.onInterrupted(); }, {"ksnFail 获取失败"}, {"state 2 中断，已取消"},
         {"state 2 中断，已取消"}},
        {"time-out", [](AudioZENTA& a) { a.onTimeout(); }, {"ksnFail 获取失败"}, {"state 2 超时，请重试"},
         {"state 2 超时，请重试"}},
        {"decode 0", [](AudioZENTA& a) { a.onDecodeError(0); }, {"ksnFail 获取失败"}, {"state 2 刷卡失败"}, {"state 2 刷卡失败"}},
        {"decode 1", [](AudioZENTA& a) { a.onDecodeError(1); }, {"ksnFail 获取失败"}, {"state 2 CRC校验出错"},
         {"state 2 CRC校验出错"}},
        {"decode 2", [](AudioZENTA& a) { a.onDecodeError(2); }, {"ksnFail 获取失败"}, {"state 2 指令出错"}, {"state 2 指令出错"}},
        {"decode 4", [](AudioZENTA& a) { a.onDecodeError(4); }, {"ksnFail 获取失败"}, {"state 2 磁道解析出错"},
         {"state 2 磁道解析出错"}},
        {"decode 9", [](AudioZENTA& a) { a.onDecodeError(9); }, {"ksnFail 获取失败"}, {"state 2 数据解析出错"},
         {"state 2 数据解析出错"}},
        {"identity error", [](AudioZENTA& a) { a.onError(-3, "ERROR"); }, {"ksnFail 获取失败"}, {"ksnFail 获取失败"},
         {"ksnFail 获取失败"}, false, false},
        {"other error", [](AudioZENTA& a) { a.onError(-12, "ERROR_INVALID_INPUT_DATA"); }, {"ksnFail 获取失败"},
         {"state 2 超时，请重试"}, {"state 2 超时，请重试"}, true},
        {"refused command", [](AudioZENTA& a) { a.onIllegalStateError(); }, {"ksnFail 获取失败"},
         {"state 2 超时，请重试"}, {"state 2 超时，请重试"}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        for (Read read : {Read::Ksn, Read::CardNo, Read::CardData}) {
            open(read);
            c.callback(*adapter);
            const Lines& expected = read == Read::Ksn ? c.ksn : read == Read::CardNo ? c.cardNo : c.cardData;
            EXPECT_EQ(reports->take(), expected);
            EXPECT_EQ(swiper->take(), c.stops ? Lines{"stop"} : Lines{});
            if (expected.empty() || expected[0].starts_with("state 1") || (read != Read::Ksn && !c.endsCardReads)) continue;
            // The read has ended: nothing more of it is reported.
            adapter->onTimeout();
            adapter->onDecodeCompleted(swipe);
            EXPECT_EQ(reports->take(), Lines{});
        }
    }
}

}  // namespace
