// The card read of the payment screen from the reader's side: whatever way the card road ends, the reader
// that handed over its card hears the outcome once and the card data are gone. The real request client
// against the back-end simulator, the real reader facade with a fake reader reporting from its own thread.
#include "payment/CardRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "payment/PasswordInputViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "sim/backend/BackendReply.h"

namespace {

const std::string kCardReadCardData = "FF0011223344556677";

class CardReadOutcomes : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        payByCard();
        locate();
    }
};

TEST_F(CardReadOutcomes, ThePaymentScreensReaderHearsEveryEndOnce) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        const char* scripted;  // the request the back end answers as scripted
        std::optional<sim::ScriptedReply> reply;
        bool signs;            // the order takes the cardholder's signature
        bool leavesMidRead;    // the navigation goes back to the seller while the swipe prompt is up
        std::vector<std::string> readerHears;
        std::vector<std::string> alerts;
    };
    const Case kCases[] = {
        {"approved", "", std::nullopt, false, false, {"1 交易成功"}, {"交易成功/交易成功"}},
        {"declined", "DravikCardPay", sim::ScriptedReply::of(sim::BackendReply::failure("DravikCardPay", "0051", "余额不足")),
         false, false, {"0 余额不足"}, {"交易失败/余额不足"}},
        {"failed request", "UserSignatureUpload", sim::ScriptedReply::raw(500, "oops", "text/plain"), true, false,
         {"0 网络错误，请稍后重试"}, {"提示/网络错误，请稍后重试"}},
        // The back end, asked about the order, finds it unpaid.
        {"no reply", "DravikCardPay", sim::ScriptedReply::hang(), false, false, {"0 支付结果未知"},
         {"提示/订单未支付，可重新支付"}},
        {"leaving mid-read", "", std::nullopt, false, true, {"0 已取消"}, {}},
    };
    plugReader(kPOSTypeDefault, CardInfo{kCardReadCardData, std::string("000000")});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        backend->clearScripts();
        if (c.reply) backend->script(c.scripted, *c.reply);
        // The seller's order again, after an approval cleared it.
        fillOrder();
        payByCard();
        ModelQmOrder::shareModelOrder()->needHandsign = c.signs;
        seller->ownOrder();
        const size_t heard = fake->calls().size(), pays = sent("DravikCardPay");
        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController())) << driver.screenText();
        if (c.leavesMidRead) {
            navigation->popToViewController(seller, false);
            advance(5);
            EXPECT_EQ(sent("DravikCardPay"), pays) << "nothing is paid for a screen that has gone";
        } else {
            advance(1);  // the card
            if (c.signs) sign();
            // The request client gives up on an unanswered request after its time-out.
            ASSERT_TRUE(fnd::World::current()->runUntil([&] { return !alertTexts().empty(); }, std::chrono::seconds(90)));
        }
        EXPECT_EQ(alertTexts(), c.alerts) << driver.screenText();
        while (!driver.alerts().empty()) ASSERT_TRUE(driver.pressAlertButton(driver.alerts().front()->buttonTitles().front()));
        // Leaving the screen after the end tells the reader nothing more.
        if (navigation->topViewController() != seller) {
            ASSERT_TRUE(driver.goBack()) << driver.lastError();
        }
        advance(1);
        EXPECT_EQ(navigation->topViewController(), seller);
        EXPECT_EQ(readerOutcomesSince(heard), c.readerHears);
        EXPECT_FALSE(screen->cardRead().holdsCard());
        EXPECT_FALSE(screen->cardRead().awaitsOutcome());
        backend->releaseHungRequests();
    }
}

// A read that ends without card data leaves the reader nothing to hear, whatever its reason says; only a
// cancel after the card was handed over (the PIN entry on the phone given up) tells the reader.
TEST_F(CardReadOutcomes, OnlyACancelAfterTheCardWasHandedOverTellsTheReader) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        std::optional<CardInfo> card;  // none: the reader fails with the reason
        std::vector<std::string> readerHears;
    };
    const Case kCases[] = {
        {"the reader fails with the words of a cancel", std::nullopt, {}},
        {"the phone's PIN entry cancelled", CardInfo{kCardReadCardData, std::nullopt}, {"0 已取消"}},
    };
    plugReader(kPOSTypeDefault, CardInfo{kCardReadCardData, std::nullopt});
    ModelQmOrder::shareModelOrder()->needHandsign = false;
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fake->cardData = c.card;
        fake->cardDataFailure = "已取消";
        const size_t heard = fake->calls().size();
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        advance(1);
        if (c.card) {
            ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen()) != nullptr; }));
            ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
            advance(1);
        }
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/已取消"});
        ASSERT_TRUE(driver.pressAlertButton("知道了"));
        EXPECT_EQ(readerOutcomesSince(heard), c.readerHears);
        EXPECT_EQ(navigation->topViewController(), screen);
        EXPECT_EQ(sent("DravikCardPay"), 0u);
    }
}

// Once the card data and PIN have gone into the request they are overwritten where the read held them, and a
// second send hands nothing; the reader still waits for the outcome.
TEST_F(CardReadOutcomes, TheCardDataAndPinAreWipedOnceSent) {
    NEEDS_VIRTUAL_TIME();
    const std::string pin = "246810";
    plugReader(kPOSTypeDefault, CardInfo{kCardReadCardData, pin});
    CardRead read;
    bool ready = false;
    read.readCardData(seller, [&ready] { ready = true; });
    ASSERT_TRUE(waitFor([&] { return ready; })) << driver.screenText();
    ASSERT_TRUE(read.holdsCard());

    // Where the read holds them, and what the request got.
    const std::string* heldInfo = nullptr;
    const std::string* heldPin = nullptr;
    const char* infoBytes = nullptr;
    const char* pinBytes = nullptr;
    std::string sentInfo, sentPin;
    EXPECT_TRUE(read.send([&](const std::string& cardInfo, const std::string& cardPin) {
        heldInfo = &cardInfo;
        heldPin = &cardPin;
        infoBytes = cardInfo.data();
        pinBytes = cardPin.data();
        sentInfo = cardInfo;
        sentPin = cardPin;
        return true;
    }));
    EXPECT_EQ(sentInfo, kCardReadCardData);
    EXPECT_EQ(sentPin, pin);
    ASSERT_TRUE(heldInfo && heldPin);
    EXPECT_TRUE(heldInfo->empty());
    EXPECT_TRUE(heldPin->empty());
    // The bytes themselves are overwritten, not only forgotten.
    EXPECT_TRUE(std::all_of(infoBytes, infoBytes + sentInfo.size(), [](char c) { return c == '\0'; }));
    EXPECT_TRUE(std::all_of(pinBytes, pinBytes + sentPin.size(), [](char c) { return c == '\0'; }));
    EXPECT_FALSE(read.holdsCard());
    bool again = false;
    EXPECT_FALSE(read.send([&again](const std::string&, const std::string&) { return again = true; }));
    EXPECT_FALSE(again) << "nothing is handed twice";
    EXPECT_TRUE(read.awaitsOutcome());
    read.end(CardRead::Outcome::Approved, "交易成功");
    EXPECT_FALSE(read.awaitsOutcome());
}

}  // namespace
