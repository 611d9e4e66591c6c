// Paying a registered order end to end: the real request client against the back-end simulator, the real
// reader facade with a fake reader reporting from its own thread, and the screens driven as a person would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "payment/AccountPayViewController.h"
#include "payment/PasswordInputViewController.h"
#include "payment/SignatureViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Settings.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/BackendReply.h"
#include "accounts/SMSButton.h"
#include "accounts/ZkButtonSMS.h"

namespace {

// Compared with the payment's cardInfo field to show that the reader's data arrives unchanged.
const std::string kSwipedCardData = "FF0011223344556677";

// Fixture for paying by card. A test plugs in the fake reader, opens the payment screen and calls
// swipe(); depending on the reader and the order, a PIN screen and a signature follow before the
// payment is sent. The results are then read in four places: the requests the simulator received,
// the calls the reader heard, the alert shown, and the outcome recorded by the seller screen
// underneath.
class CardPayment : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        payByCard();
        locate();
    }
    // "下一步" on the payment screen, the swipe prompt, and the card data after the reader's delay.
    void swipe(const std::shared_ptr<RequestOrderViewController>& screen) {
        ASSERT_TRUE(screen);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        // The prompt has to be on the stack before the clock moves, because the reader answers
        // within the second that follows. The assertions here end this helper and not the calling
        // test, so callers go on to check what should have come next.
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController())) << driver.screenText();
        advance(1);
    }
    // Matches the name and the whole argument of a call, joined by a space, for example
    // "posPaySucceed 0 余额不足". Part of a text is not enough.
    bool readerHeard(const std::string& call) const {
        for (const auto& c : fake->calls())
            if (c.name + " " + c.argument == call) return true;
        return false;
    }
    size_t prints() const {
        const auto names = fake->callNames();
        return static_cast<size_t>(std::count(names.begin(), names.end(), "print"));
    }
};

TEST_F(CardPayment, SwipePhonePinSignatureAndApproval) {
    NEEDS_VIRTUAL_TIME();
    // The second value is the PIN entered on the reader. Without one the phone has to ask for it,
    // which is why this test meets the PIN screen and the tests that pass "000000" do not.
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::nullopt});
    auto screen = openPaymentScreen();
    swipe(screen);
    ASSERT_TRUE(std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen())) << driver.screenText();
    typePhonePin("123456");
    EXPECT_EQ(navigation->topViewController(), screen);

    // The signature is looked up apart from the navigation stack, whose top is still the payment
    // screen.
    auto signature = signatureScreen();
    ASSERT_TRUE(signature) << "the signature lies over the window";
    const ui::Rect frame = signature->view()->frame(), screenBounds = ui::Screen::bounds();
    EXPECT_NEAR(frame.origin.x, screenBounds.origin.x, 1e-9);
    EXPECT_NEAR(frame.origin.y, screenBounds.origin.y, 1e-9);
    EXPECT_NEAR(frame.size.width, screenBounds.size.width, 1e-9);
    EXPECT_NEAR(frame.size.height, screenBounds.size.height, 1e-9);
    // In the transform's matrix b is the sine of the angle, so a quarter turn anticlockwise gives
    // sin(-90°) = -1. The frame is the box around the turned view, and it can equal the screen
    // only if the view's own width and height are swapped.
    EXPECT_NEAR(signature->view()->transform().b, -1, 1e-9) << "a quarter turn anticlockwise";
    ASSERT_TRUE(driver.stroke(signature->drawingView, {{40, 90}, {200, 60}, {420, 120}})) << driver.lastError();
    ASSERT_TRUE(driver.tap("确认")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));

    const auto upload = last("UserSignatureUpload");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->problem, "");
    ASSERT_TRUE(screen->sigImage);
    const auto png = media::encodePng(*screen->sigImage->bitmap());
    // The picture travels as hex text, two characters for each byte of the PNG, so 1000 bytes
    // would give 2000 characters. The length is compared, not the content.
    EXPECT_EQ(upload->field("signPicAscii")->size(), 2 * png.size());
    EXPECT_EQ(upload->field("latitude"), ZkLocation::sharedZkLocation()->latitudeStr());

    const auto pay = last("DravikCardPay");
    ASSERT_TRUE(pay);
    // Two separate checks: that the PIN was encrypted on its way, and that it decrypts to what was
    // typed.
    EXPECT_TRUE(pay->arrivedEncrypted("cardPassword"));
    EXPECT_EQ(pay->field("cardPassword"), "123456");
    EXPECT_EQ(pay->field("cardInfo"), kSwipedCardData);
    EXPECT_EQ(pay->field("transLogNo"), ModelQmOrder::shareModelOrder()->transLogo);
    EXPECT_EQ(pay->field("posType"), "ZENTA_EMV");
    EXPECT_EQ(pay->field("orderAmt"), "1234");
    EXPECT_FALSE(screen->cardRead().holdsCard()) << "card data and PIN are dropped once sent";

    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    EXPECT_EQ(seller->outcomes, std::vector<bool>{true});
    // The seller records what had already happened when its outcome came. By then the reader had
    // been told of the approval and one alert was up, so the seller is not the first to hear.
    EXPECT_NE(std::find(seller->readerCallsAtOutcome.begin(), seller->readerCallsAtOutcome.end(), "posPaySucceed"),
              seller->readerCallsAtOutcome.end());
    EXPECT_TRUE(readerHeard("posPaySucceed 1 交易成功"));
    EXPECT_EQ(seller->alertsAtOutcome, 1u) << "the reader heard the approval before the alert went up";

    // The approval ends the road only when its alert is closed: the seller's screen comes back and
    // the shared order is cleared.
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
}

TEST_F(CardPayment, ADeclineTellsTheReaderNoAndPrintsNothing) {
    NEEDS_VIRTUAL_TIME();
    // With no signature needed and the PIN coming from the reader, the payment goes out straight
    // after the swipe.
    ModelQmOrder::shareModelOrder()->needHandsign = false;
    backend->script("DravikCardPay", sim::ScriptedReply::of(sim::BackendReply::failure("DravikCardPay", "0051", "余额不足")));
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    swipe(openPaymentScreen());
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(sent("UserSignatureUpload"), 0u);
    EXPECT_EQ(last("DravikCardPay")->field("cardPassword"), "000000");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易失败/余额不足"});
    EXPECT_TRUE(readerHeard("posPaySucceed 0 余额不足"));
    EXPECT_EQ(prints(), 0u);
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // A decline is final for this order: the screen goes back to the seller and the order is
    // cleared. A refused signature, by contrast, leaves the person on the payment screen.
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
}

TEST_F(CardPayment, TheReaderWithAPrinterSkipsTheSignatureAndPrintsTheReceipt) {
    NEEDS_VIRTUAL_TIME();
    // The order's signature setting is left as in the first test, where the signature did appear,
    // so it is the kind of reader that makes the difference here.
    plugReader(kPOSTypeCorvaPrint, CardInfo{kSwipedCardData, std::string("000000")});
    swipe(openPaymentScreen());
    EXPECT_FALSE(signatureScreen());
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(sent("UserSignatureUpload"), 0u);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    const auto order = ModelQmOrder::shareModelOrder();
    // The receipt's lines as the back end wrote them for this reader, each led by its format: a heading, its
    // terminal, the payment's date and time, a masked card, the trace and the amount.
    const auto pay = last("DravikCardPay");
    ASSERT_TRUE(pay);
    const std::string date = pay->field("transDate").value_or(""), time = pay->field("transTime").value_or("");
    // The lengths are checked before the texts are cut: eight digits for the date and six for the
    // time.
    ASSERT_EQ(date.size(), 8u);
    ASSERT_EQ(time.size(), 6u);
    // The amount is sent in fen and printed in yuan: 1234 gives 12 and 34, so 12.34. The two-digit
    // remainder keeps 1205 from printing as 12.5.
    const long long fen = std::stoll(pay->field("orderAmt").value_or("0"));
    char yuan[32];
    std::snprintf(yuan, sizeof yuan, "%lld.%02lld", fen / 100, fen % 100);
    // The date and time are taken from the payment request, so the receipt has to agree with what
    // was sent: 20240131 is printed as 2024-01-31 and 090507 as 09:05:07. The whole text is
    // compared, so a changed line, order or separator fails.
    EXPECT_TRUE(readerHeard("print 2 11银行卡签购单,00交易类型 消费,00终端编号 10000001,00日期 " + date.substr(0, 4) + "-" +
                            date.substr(4, 2) + "-" + date.substr(6) + ",00时间 " + time.substr(0, 2) + ":" +
                            time.substr(2, 2) + ":" + time.substr(4) + ",00持卡人卡号 ************,00交易流水号 " +
                            order->transLogo + ",00金额 RMB:" + yuan))
        << fake->callNames().size();
}

TEST_F(CardPayment, ARefusedSignatureSendsNoPayment) {
    NEEDS_VIRTUAL_TIME();
    backend->script("UserSignatureUpload",
                    sim::ScriptedReply::of(sim::BackendReply::failure("UserSignatureUpload", "0062", "签名图片校验失败")));
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    auto screen = openPaymentScreen();
    swipe(screen);
    auto signature = signatureScreen();
    ASSERT_TRUE(signature);
    ASSERT_TRUE(driver.stroke(signature->drawingView, {{40, 90}, {300, 100}}));
    ASSERT_TRUE(driver.tap("确认"));
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/签名图片校验失败"});
    // The payment waits for the upload to be accepted. After a refusal nothing is charged, the
    // card data is dropped all the same, and the next attempt begins with a new swipe.
    EXPECT_EQ(sent("DravikCardPay"), 0u);
    EXPECT_FALSE(screen->cardRead().holdsCard());
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(CardPayment, AnApprovalTheBusinessTakesOverOpensItsScreenAfterTellingTheReader) {
    NEEDS_VIRTUAL_TIME();
    // A type of its own lets the test recognise the business's screen on the stack.
    struct Detail : VarnelViewController {
        fnd::Value record;
    };
    auto order = ModelQmOrder::shareModelOrder();
    order->merchantId = "0012000001";
    order->needHandsign = false;
    // The shopping card's purchase record ("trace#date#time") opens the business's own screen.
    order->afterApproval = [](const fnd::Dictionary& reply, ui::ViewController& paymentScreen) {
        auto detail = fnd::make<Detail>();
        detail->record = reply["printInfo"];
        paymentScreen.navigationController()->pushViewController(detail, true);
        // True says that the business has taken over the ending. The payment screen then shows no
        // approval alert and tells the seller no outcome, as the last checks confirm.
        return true;
    };
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    swipe(openPaymentScreen());
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<Detail>(navigation->topViewController()) != nullptr; }));
    auto detail = std::dynamic_pointer_cast<Detail>(navigation->topViewController());
    // Searching backwards from position 0 is a prefix test. The "#" is included so that a longer
    // trace number starting with the same digits does not match.
    EXPECT_EQ(detail->record.stringValue().rfind(order->transLogo + "#", 0), 0u) << detail->record.stringValue();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_TRUE(readerHeard("posPaySucceed 1 交易成功")) << "a chip card gets its second step";
    EXPECT_EQ(prints(), 0u);
    EXPECT_TRUE(seller->outcomes.empty()) << "the business's screen is the end";
}

TEST_F(CardPayment, CancelOnThePromptAfterTwoWaitingReportsEndsTheRoad) {
    NEEDS_VIRTUAL_TIME();
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    fake->states = {{POSStateWaitingForCard, "请刷卡"}, {POSStateWaitingForCard, "请刷卡"}};
    // The reader reports waiting twice and gives no card, so the prompt stays up until the person
    // goes back.
    fake->answersReads = false;
    auto screen = openPaymentScreen();
    ASSERT_TRUE(driver.tap("下一步"));
    fnd::World::current()->runUntilIdle();
    const auto stack = navigation->viewControllers();
    // The whole stack is counted, because a second prompt would lie on top of the first and the
    // top screen alone would look right.
    EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                            [](const auto& c) { return std::dynamic_pointer_cast<SwipeViewController>(c) != nullptr; }),
              1)
        << "a repeated waiting report pushes no second prompt";
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/已取消"});
    EXPECT_EQ(sent("DravikCardPay"), 0u);
}

TEST_F(CardPayment, APaymentWithoutAnAnswerIsAskedAboutAndPaidAgainOnlyWhenKnownUnpaid) {
    NEEDS_VIRTUAL_TIME();
    ModelQmOrder::shareModelOrder()->needHandsign = false;
    backend->script("DravikCardPay", sim::ScriptedReply::drop());
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    auto screen = openPaymentScreen();
    swipe(screen);
    // The overlay is seen first, so that the wait below proves that it went away and not merely
    // that it was absent.
    ASSERT_TRUE(ui::ProgressHUD::HUDForView(screen->view()));
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1 && !ui::ProgressHUD::HUDForView(screen->view()); }));
    EXPECT_FALSE(screen->cardRead().holdsCard());
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    // The back end answers the order's state: not paid. The same order may be paid again, once.
    EXPECT_EQ(sent("EnquiryOrder"), 1u);
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), ModelQmOrder::shareModelOrder()->orderId());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
    // The reader waits for an ending too, so it is told "0" with an unknown result, even before
    // the order's state is known.
    EXPECT_TRUE(readerHeard("posPaySucceed 0 支付结果未知"));
    EXPECT_FALSE(screen->outcomeUnknown());
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    // Without the scripts the back end handles the second payment itself and approves it. The
    // count of two below includes the payment whose answer was dropped.
    backend->clearScripts();
    swipe(screen);
    approved();
    EXPECT_EQ(sent("DravikCardPay"), 2u);
    EXPECT_EQ(seller->outcomes, std::vector<bool>{true});
}

TEST_F(CardPayment, APaymentChargedWhoseAnswerWasLostEndsAsApprovedAndIsNeverSentAgain) {
    NEEDS_VIRTUAL_TIME();
    ModelQmOrder::shareModelOrder()->needHandsign = false;
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    auto screen = openPaymentScreen();
    // The back end charges the order, and its answer never reaches the phone.
    auto charged = backend->order(ModelQmOrder::shareModelOrder()->orderId());
    ASSERT_TRUE(charged);
    // The order is marked paid before the swipe, as a charge would have left it, so that a later
    // enquiry finds it paid although the phone got no usable reply.
    charged->status = "paid";
    backend->updateOrder(*charged);
    backend->script("DravikCardPay", sim::ScriptedReply::raw(200, "<lost"));
    backend->script("EnquiryOrder", sim::ScriptedReply::drop());
    swipe(screen);
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    // Neither answer came: the outcome stays unknown, and "下一步" asks again instead of paying.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/支付结果未知，请稍后点“下一步”查询订单状态"});
    EXPECT_TRUE(screen->outcomeUnknown());
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    // While the outcome is unknown the same button leads to an enquiry. The payments counted here
    // must not grow however often it is pressed.
    const size_t payments = sent("DravikCardPay");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(sent("DravikCardPay"), payments) << "no second payment";
    // One enquiry followed the lost payment by itself, the other came from the button.
    EXPECT_EQ(sent("EnquiryOrder"), 2u);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/支付结果未知，请稍后点“下一步”查询订单状态"});
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    backend->clearScripts();
    // The enquiry now gets through and finds the order paid. The ending is that of an approval,
    // except that nothing is printed, since the receipt's text comes with the payment's reply.
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单已支付"});
    EXPECT_EQ(seller->outcomes, std::vector<bool>{true});
    EXPECT_EQ(prints(), 0u) << "no receipt text came";
    ASSERT_TRUE(driver.pressAlertButton("知道了"));
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
}

// A payment answered with anything but its own verdict (under another request's name, or without a code)
// leaves its outcome unknown, like no answer at all: the overlay goes, the reader hears it, the order's state
// is asked, and the order is paid again only when the back end says it is unpaid.
TEST_F(CardPayment, APaymentAnsweredWithoutItsVerdictIsAskedAboutAndNeverPaidTwice) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        sim::ScriptedReply reply;
        bool charged;  // the back end did charge the order
    };
    const std::string noCode =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VoPay application=\"DravikCardPay.Rsp\"><respDesc>处理中</respDesc>"
        "</VoPay>";
    // The first two rows share one reply and differ in whether the order was charged, which shows
    // that the ending follows from the enquiry and not from the reply. Their code even says
    // success, but under another name it is not the payment's verdict.
    const Case kCases[] = {
        {"under its name with \".Req\"", sim::ScriptedReply::of(sim::BackendReply::success("DravikCardPay.Req")), false},
        {"under its name with \".Req\", charged", sim::ScriptedReply::of(sim::BackendReply::success("DravikCardPay.Req")),
         true},
        {"under the signature upload's name", sim::ScriptedReply::of(sim::BackendReply::failure("UserSignatureUpload", "0062", "签名图片校验失败")),
         false},
        {"without a code", sim::ScriptedReply::raw(200, noCode), false},
        {"with an empty code, charged", sim::ScriptedReply::of(sim::BackendReply::failure("DravikCardPay", "", "处理中")), true},
    };
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The seller's order again, after the last one ended.
        fillOrder();
        payByCard();
        ModelQmOrder::shareModelOrder()->needHandsign = false;
        seller->ownOrder();
        // One reader and one back end serve all rows, so the counts and the position in the
        // reader's calls are noted before each row begins.
        const size_t pays = sent("DravikCardPay"), enquiries = sent("EnquiryOrder"), heard = fake->calls().size();
        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen);
        if (c.charged) {
            auto order = backend->order(ModelQmOrder::shareModelOrder()->orderId());
            ASSERT_TRUE(order);
            order->status = "paid";
            backend->updateOrder(*order);
        }
        backend->clearScripts();
        backend->script("DravikCardPay", c.reply);
        swipe(screen);
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(sent("DravikCardPay"), pays + 1);
        EXPECT_EQ(sent("EnquiryOrder"), enquiries + 1) << "the order's state is asked";
        for (const auto& hud : driver.overlays()) EXPECT_NE(hud->labelText, "正在支付，请稍候...") << "the paying overlay goes";
        const auto calls = fake->calls();
        // The search starts at the calls made since this row began; the same report from an
        // earlier row would satisfy it otherwise.
        EXPECT_NE(std::find(calls.begin() + static_cast<std::ptrdiff_t>(heard), calls.end(),
                            sim::FakeAdapter::Call{"posPaySucceed", "0 支付结果未知"}),
                  calls.end());
        backend->clearScripts();
        if (c.charged) {
            // Paid after all: the order ends as approved and "下一步" is never pressed on it again.
            EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单已支付"});
            ASSERT_TRUE(driver.pressAlertButton("知道了"));
            EXPECT_EQ(navigation->topViewController(), seller);
            EXPECT_EQ(sent("DravikCardPay"), pays + 1);
            // A charged order is finished and its screen closed, so the second swipe below is for
            // the unpaid rows.
            continue;
        }
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
        ASSERT_TRUE(driver.pressAlertButton("知道了"));
        swipe(screen);
        approved();
        // The payment with the unusable reply and the one repeated after the back end called the
        // order unpaid.
        EXPECT_EQ(sent("DravikCardPay"), pays + 2);
    }
}

TEST_F(CardPayment, ASwitchedOffCardPaymentSendsNothingAndShowsTheReason) {
    NEEDS_VIRTUAL_TIME();
    ModelQmOrder::shareModelOrder()->needHandsign = false;
    // The entry is keyed by the request's name, so it concerns card payments; status "1" together
    // with a reason stops them. The stop takes effect after the swipe, when the payment is about
    // to be sent, so the card data already read has to be dropped too.
    ModelTradeControl::setModelTradeControlData(
        fnd::Dictionary{{"DravikCardPay.Req_0000000001_0000000002", fnd::Value{{"status", "1"}, {"reason", "刷卡业务维护中"}}}});
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    auto screen = openPaymentScreen();
    swipe(screen);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/刷卡业务维护中"});
    EXPECT_EQ(sent("DravikCardPay"), 0u);
    EXPECT_FALSE(screen->cardRead().holdsCard());
}

// The card way takes its charge from the order's gate: while the payment is out it is kept, with its payer, so
// that a run ended now (a crash, a quit) leaves it to be asked about; the back end's verdict ends it.
TEST_F(CardPayment, TheCardChargeIsTheGatesAndKeptWhileItIsOut) {
    NEEDS_VIRTUAL_TIME();
    ModelQmOrder::shareModelOrder()->needHandsign = false;
    // A hanging reply holds the payment in flight until releaseHungRequests(), which gives the
    // test time to look at the kept charge.
    backend->script("DravikCardPay", sim::ScriptedReply::hang(sim::BackendReply::success("DravikCardPay")));
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    auto screen = openPaymentScreen();
    swipe(screen);
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    // One line for each kept charge: the way of paying, the payer's phone and the order's id. A
    // later run needs all three to ask about the right order for the right person.
    EXPECT_EQ(keptCharges(), std::vector<std::string>{std::string("card ") + kMobileNo + " " + orderId});
    EXPECT_TRUE(road::GateProbe::chargeOut());
    backend->releaseHungRequests();
    approved();
    EXPECT_TRUE(keptCharges().empty());
}

// A charge that hangs, then a back end that does not answer the question about it: the person reads one
// message, the outcome's, and nothing covers the screen once it is read.
TEST_F(CardPayment, AnUnknownOutcomeIsToldInOneMessageThatLeavesTheScreenFree) {
    NEEDS_VIRTUAL_TIME();
    ModelQmOrder::shareModelOrder()->needHandsign = false;
    backend->script("DravikCardPay", sim::ScriptedReply::hang());
    backend->script("EnquiryOrder", sim::ScriptedReply::drop());
    plugReader(kPOSTypeDefault, CardInfo{kSwipedCardData, std::string("000000")});
    auto screen = openPaymentScreen();
    swipe(screen);
    // The hung payment is given up by the client after its own time limit, and the enquiry comes
    // after that, so the wait allows up to 300 seconds.
    ASSERT_TRUE(fnd::World::current()->runUntil([&] { return !alertTexts().empty(); }, std::chrono::seconds(300)))
        << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/支付结果未知，请稍后点“下一步”查询订单状态"});
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{}) << "one message at a time";
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    const size_t asked = sent("EnquiryOrder");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    // That the button can be tapped and an enquiry leaves shows that no overlay is left over the
    // screen. The payment count stays at one.
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1; }));
    EXPECT_EQ(sent("DravikCardPay"), 1u);
    backend->releaseHungRequests();
}

// Paying from the account balance needs no reader and no location, so the tests start from the
// plain world and offer the account as the order's way to pay.
class AccountPayment : public PaymentWorld {};

// The account way takes its charge from the order's gate, kept while it is out.
TEST_F(AccountPayment, TheAccountChargeIsTheGatesAndKeptWhileItIsOut) {
    NEEDS_VIRTUAL_TIME();
    // Fixes the code that the simulator sends by text message, so that the test can type it.
    fnd::Settings::current().set("backend.sim.mobileMac", "731904");
    ModelQmOrder::shareModelOrder()->payTypeDics = fnd::Dictionary{{"0000001", "账户支付"}};
    // The balance is in fen and covers the order's 1234.
    backend->addUser({.mobileNo = kMobileNo, .password = kAccountPassword, .balance = 5000});
    backend->script("DravikAcctPay", sim::ScriptedReply::hang(sim::BackendReply::success("DravikAcctPay")));
    auto screen = openPaymentScreen();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto account = std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController());
    ASSERT_TRUE(account);
    driver.settle();
    ASSERT_TRUE(driver.type("请输入账户支付密码", kAccountPassword));
    ASSERT_TRUE(driver.tap(account->smsButton->button())) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("GetMobileMac") == 1; }));
    advance(2);
    ASSERT_TRUE(driver.type("请输入短信验证码", "731904"));
    ASSERT_TRUE(driver.tap("确认支付"));
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctPay") == 1; }));
    // The same form of line as for a card, with "account" as the way.
    EXPECT_EQ(keptCharges(),
              std::vector<std::string>{std::string("account ") + kMobileNo + " " + ModelQmOrder::shareModelOrder()->orderId()});
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    EXPECT_TRUE(keptCharges().empty());
}

TEST_F(AccountPayment, CodeByTextMessagePasswordAndDebit) {
    NEEDS_VIRTUAL_TIME();
    fnd::Settings::current().set("backend.sim.mobileMac", "731904");
    ModelQmOrder::shareModelOrder()->payTypeDics = fnd::Dictionary{{"0000001", "账户支付"}};
    backend->addUser({.mobileNo = kMobileNo, .password = kAccountPassword, .balance = 5000});
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    // The payment screen already shows the balance on its third row: 5000 fen is ￥50.00.
    EXPECT_EQ(driver.rows()[2].detail, "￥50.00");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto account = std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController());
    ASSERT_TRUE(account);
    driver.settle();
    EXPECT_TRUE(driver.isVisible("12.34元"));
    EXPECT_TRUE(driver.isVisible("50.00元"));
    EXPECT_TRUE(account->psdInputTextField->isSecureTextEntry());

    // Next with a missing field shows that field's placeholder; nothing is sent.
    ASSERT_TRUE(driver.type("请输入账户支付密码", kAccountPassword));
    ASSERT_TRUE(driver.tap("确认支付"));
    EXPECT_TRUE(driver.isVisible("请输入短信验证码"));
    EXPECT_EQ(navigation->topViewController(), account);

    ASSERT_TRUE(driver.tap(account->smsButton->button())) << driver.lastError();
    // Asking for a code by text also blocks asking by voice: that button is dimmed to half and
    // takes no touches.
    ASSERT_TRUE(waitFor([&] { return sent("GetMobileMac") == 1 && account->voiceButton->alpha() == 0.5; }));
    // The code is asked for in the name of this kind of payment, not just for the phone number.
    EXPECT_EQ(last("GetMobileMac")->field("appType"), "DravikAcctPay");
    EXPECT_EQ(last("GetMobileMac")->field("mobileNo"), kMobileNo);
    EXPECT_FALSE(account->voiceButton->isUserInteractionEnabled());

    advance(2);
    ASSERT_TRUE(driver.type("请输入短信验证码", "731904"));
    ASSERT_TRUE(driver.tap("确认支付"));
    // The account screen closes as soon as the entry is complete. The payment screen is back on
    // top before the answer comes, and the result is shown there.
    EXPECT_EQ(navigation->topViewController(), screen);
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    const auto pay = last("DravikAcctPay");
    EXPECT_TRUE(pay->arrivedEncrypted("password"));
    EXPECT_EQ(pay->field("password"), kAccountPassword);
    EXPECT_EQ(pay->field("mobileMac"), "731904");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    // The debit is taken once and in full: 5000 - 1234 leaves 3766 fen.
    EXPECT_EQ(backend->user(kMobileNo)->balance, 5000 - 1234);
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    EXPECT_EQ(navigation->topViewController(), seller);
}

TEST_F(AccountPayment, BackSendsNothing) {
    ModelQmOrder::shareModelOrder()->payTypeDics = fnd::Dictionary{{"0000001", "账户支付"}};
    backend->addUser({.mobileNo = kMobileNo, .password = kAccountPassword, .balance = 5000});
    openPaymentScreen();
    ASSERT_TRUE(driver.tap("下一步"));
    ASSERT_TRUE(std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController()));
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    // A second passes so that a request sent late would still be counted. Leaving this screen
    // shows no message, while cancelling at the swipe prompt says "已取消".
    advance(1);
    EXPECT_EQ(sent("DravikAcctPay"), 0u);
    EXPECT_TRUE(alertTexts().empty());
}

}  // namespace
