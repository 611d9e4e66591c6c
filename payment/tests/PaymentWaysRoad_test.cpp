// The rest of the payment flow end to end against the back-end simulator: the two card-not-present ways
// from the order screen, a terminal paid by card after a balance enquiry, and a signed card payment that
// ends on its sales receipt.
#include <gtest/gtest.h>

#include "payment/HXNoCardViewController.h"
#include "payment/NoCardPayVC.h"
#include "payment/OrderReceiptViewController.h"
#include "payment/PayDeviceViewController.h"
#include "payment/TradeRecordViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/ImagePickerController.h"
#include "sim/web/SimulatedSites.h"

namespace {

class PaymentWays : public PaymentWorld {
protected:
    // The base world comes first, because the visit handler uses its back end. The handler stays
    // in force until a test sets another.
    void SetUp() override {
        PaymentWorld::SetUp();
        sites = sim::SimulatedSites::install();
        // The partner takes the payment on its page and tells the back end.
        sites->setVisitHandler([this](const std::string& url) { backend->noCardPagePaid(url); });
    }
    // Replaces the order's ways, code to label, before the screen opens. The tests that use it
    // offer a single way and go straight to "下一步" without the picker.
    std::shared_ptr<RequestOrderViewController> openWith(fnd::Dictionary ways) {
        ModelQmOrder::shareModelOrder()->payTypeDics = std::move(ways);
        return openPaymentScreen();
    }
    // Opens the picker from its row, picks by label and confirms with "完成". Needed where the test
    // has not narrowed the order to one way.
    void chooseWay(const std::string& label) {
        ASSERT_TRUE(driver.selectRow("支付方式")) << driver.lastError();
        ASSERT_TRUE(driver.pick(label)) << driver.lastError();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    }
    // Fills the card-not-present form with the test card's holder and pays.
    void payWithTheForm() {
        // Fields are found by their placeholder text, so a reworded placeholder breaks this
        // helper. A failed ASSERT returns from here but not from the test, which is why the
        // callers check HasFatalFailure afterwards.
        ASSERT_TRUE(driver.type("请输入银行预留手机号", "13800138000"));
        ASSERT_TRUE(driver.type("请输入持卡人姓名", "王芳"));
        ASSERT_TRUE(driver.type("请输入持卡人身份证号", "11010119900307001X"));
        ASSERT_TRUE(driver.type("请输入银行卡号", "6222020000000001"));
        ASSERT_TRUE(driver.type("请输入卡背面末三位数字", "123"));
        // Month first, then year: 0928 is September 2028.
        ASSERT_TRUE(driver.type("请输入卡片有效期(月年)", "0928"));
        ASSERT_TRUE(driver.tap("确认支付")) << driver.lastError();
    }
    // Waits until the partner's page is on top and its web view has finished loading. A web view
    // that has not begun is not loading either, so the address is checked as well. A timeout is
    // recorded as a failure, and callers must still test the result for null if the page never
    // came up.
    std::shared_ptr<NoCardPayVC> partnerPage() {
        EXPECT_TRUE(waitFor([&] {
            auto page = std::dynamic_pointer_cast<NoCardPayVC>(navigation->topViewController());
            return page && page->webViewRoot() && !page->webViewRoot()->isLoading() &&
                   !page->webViewRoot()->currentURL().empty();
        })) << driver.screenText();
        return std::dynamic_pointer_cast<NoCardPayVC>(navigation->topViewController());
    }
    // Kept in the fixture so that a test can change the visit handler or a page's content, as the
    // back-arrow test does.
    std::shared_ptr<sim::SimulatedSites> sites;
};

TEST_F(PaymentWays, TheCardNotPresentFormPaysWithDataOnlyTheBackEndReads) {
    openWith({{"0000006", "无卡支付"}});
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto form = std::dynamic_pointer_cast<HXNoCardViewController>(navigation->topViewController());
    ASSERT_TRUE(form) << driver.screenText();
    // The order's 1234 hundredths, shown in yuan.
    EXPECT_TRUE(driver.isVisible("12.34元"));
    payWithTheForm();
    // Stops here if the form could not be filled in; otherwise the wait below would run out and
    // hide the real cause.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    const auto request = last("HXNoCardPay");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->problem, "");
    EXPECT_EQ(request->field("blesstype"), "6222020000000001");
    EXPECT_EQ(request->field("orderAmt"), "1234");
    // 6222 are the first digits of the card number typed into the form, so finding them here would
    // mean the block went out readable.
    EXPECT_EQ(request->field("cardInfo")->find("6222"), std::string::npos) << "the card data travel encrypted";
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/支付成功"});
    // Checked while the alert is still up: this road returns to the seller and clears the order
    // without waiting for the button.
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    // The id is taken from the request that was sent, because the shared order has been cleared by
    // now.
    EXPECT_EQ(backend->order(request->field("orderId").value_or(""))->status, "paid");
}

// The form's payment is the order's charge, taken from its gate: kept while it is out, until the back end's
// verdict (here a refusal) ends it.
TEST_F(PaymentWays, TheCardNotPresentFormsChargeIsTheGatesAndKeptWhileItIsOut) {
    NEEDS_VIRTUAL_TIME();
    // The refusal is prepared now but held back until releaseHungRequests, which leaves a stretch
    // in which the payment is out and its charge can be inspected.
    backend->script("HXNoCardPay",
                    sim::ScriptedReply::hang(sim::BackendReply::failure("HXNoCardPay.Req", "0051", "余额不足")));
    openWith({{"0000006", "无卡支付"}});
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(std::dynamic_pointer_cast<HXNoCardViewController>(navigation->topViewController())) << driver.screenText();
    payWithTheForm();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return sent("HXNoCardPay") == 1; }));
    // A kept charge reads as its kind, the user's mobile number and the order id, separated by
    // spaces.
    EXPECT_EQ(keptCharges(), std::vector<std::string>{std::string("noCardForm ") + kMobileNo + " " +
                                                      last("HXNoCardPay")->field("orderId").value_or("")});
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/余额不足"});
    EXPECT_TRUE(keptCharges().empty());
    // A refusal is a definite answer, so the back end is not asked about the order, unlike after a
    // payment that got no reply.
    EXPECT_EQ(sent("EnquiryOrder"), 0u);
}

TEST_F(PaymentWays, ThePartnerPageReportsTheOutcome) {
    openWith({{"0000005", "无卡网页支付"}});
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto page = partnerPage();
    ASSERT_TRUE(page);
    // While the page is up it is the order's charge, taken from its gate and kept.
    EXPECT_EQ(keptCharges(), std::vector<std::string>{std::string("noCardPage ") + kMobileNo + " " +
                                                      last("NoCardPay")->field("orderId").value_or("")});
    // The configured address followed by "?id=NC" and the order id: order 42 would open the
    // address ending in ?id=NC42.
    EXPECT_EQ(page->webViewRoot()->currentURL(),
              fnd::Settings::current().text("backend.sim.noCardPayUrl").value_or("") + "?id=NC" +
                  last("NoCardPay")->field("orderId").value_or(""));
    EXPECT_EQ(driver.title(), "无卡支付");
    // Stands in for the page's script calling the app by function name, with its result as JSON
    // text.
    ASSERT_TRUE(QmPayScript::pageCalls(*page->webViewRoot(), NoCardPayVC::kScriptFunctions, "noCardPayResult",
                                       R"({"RESULT":"0000","MSG":"支付成功"})"));
    // The page's word is confirmed with the back end first.
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    // The enquiry must concern the order the page was opened for.
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), last("NoCardPay")->field("orderId"));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/支付成功"});
    EXPECT_EQ(seller->outcomes, std::vector<bool>{true});
    EXPECT_TRUE(keptCharges().empty()) << "the back end's answer ends the charge";
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // The return to the seller has to finish before the top screen is read.
    driver.settle();
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
}

// The back arrow takes the page's answer, or "支付取消" without one, as the back end holds the order: a page
// that answers nothing may still have taken the payment, and then the order ends paid.
TEST_F(PaymentWays, BackOnThePartnerPageTakesItsAnswerOrCancels) {
    struct Case {
        const char* name;
        // True leaves the page its usual result; false swaps in a page that has a title but no
        // result to read.
        bool json;
        // Whether visiting the page makes the back end count the order as paid, independently of
        // what the page says.
        bool partnerTakesPayment;
        const char* alert;
    };
    // The second case shows who decides: the page gives no result, which alone would mean "支付取消",
    // but the back end holds the order as paid, so the alert reads "交易成功/订单已支付". In the third
    // neither side knows of a payment, and the cancel stands.
    for (const Case& c : {Case{"the page's result", true, true, "交易成功/支付成功"},
                          Case{"no JSON, paid on the page", false, true, "交易成功/订单已支付"},
                          Case{"no JSON, nothing paid", false, false, "交易失败/支付取消"}}) {
        SCOPED_TRACE(c.name);
        // The previous case ended its order, so each pass needs a new one.
        fillOrder();
        if (c.partnerTakesPayment) {
            sites->setVisitHandler([this](const std::string& url) { backend->noCardPagePaid(url); });
        } else {
            // The handler must be emptied explicitly, or the one from SetUp or the previous case
            // would still mark the order paid.
            sites->setVisitHandler({});
        }
        const std::string url = fnd::Settings::current().text("backend.sim.noCardPayUrl").value_or("");
        // Set before the page is opened. Nothing in the loop puts the usual page back, so the case
        // that needs it has to come first.
        if (!c.json) sites->setPage(url, sim::titledPage("无卡支付"));
        openWith({{"0000005", "无卡网页支付"}});
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        ASSERT_TRUE(partnerPage());
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{c.alert});
        ASSERT_TRUE(driver.pressAlertButton("确定"));
        driver.settle();
        EXPECT_EQ(navigation->topViewController(), seller);
    }
}

TEST_F(PaymentWays, ATerminalIsPaidByCardAfterABalanceEnquiry) {
    NEEDS_VIRTUAL_TIME();
    locate();
    // The card data bring their PIN block along, so the phone does not ask for a PIN on this road.
    plugReader(kPOSTypeDefault, CardInfo{"FF0011223344556677", std::string("000000")});
    ModelQmOrder::clearOrder();
    // Left over on purpose: the terminal's order must still be registered and paid as a card
    // payment despite the old type.
    ModelQmOrder::shareModelOrder()->orderType = 2;  // a bank-card balance enquiry, never cleared
    auto screen = std::dynamic_pointer_cast<PayDeviceViewController>(ui::LayoutRegistry::createScreen("PayDeviceViewController"));
    navigation->pushViewController(screen, false);
    // The status request must have been sent and the overlay gone before the row can be used.
    ASSERT_TRUE(waitFor([&] { return sent("QmGetPsamStatus") > 0 && driver.overlays().empty(); }));
    driver.settle();
    ModelQmOrder::shareModelOrder()->viewController = seller;
    // The confirm button is a table row, and its label has a space between the two characters.
    ASSERT_TRUE(driver.selectRow("确 定")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] {
        return std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()) && driver.overlays().empty();
    }));
    EXPECT_EQ(last("RequestOrder")->field("merchantId"), "0009000001");
    // 300.00 yuan in hundredths. The test sets neither this amount nor the merchant; both come
    // from the terminal screen.
    EXPECT_EQ(last("RequestOrder")->field("orderAmt"), "30000");
    // The test did not choose this order's ways, so the card has to be picked from the list.
    chooseWay("刷卡支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    // Moves past the reader's delay, after which the card data arrive and the payment goes out.
    advance(1);
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/交易成功"});
    const auto pay = last("DravikCardPay");
    ASSERT_TRUE(pay);
    // The payment must carry the same merchant and amount that were registered, not values from
    // the earlier enquiry.
    EXPECT_EQ(pay->field("merchantId"), "0009000001");
    EXPECT_EQ(pay->field("orderAmt"), "30000");
}

TEST_F(PaymentWays, ASignedCardPaymentEndsOnItsReceipt) {
    NEEDS_VIRTUAL_TIME();
    locate();
    payByCard();
    plugReader(kPOSTypeDefault, CardInfo{"FF0011223344556677", std::string("000000")});
    ui::ImagePickerSimulator::setLibrary({});
    // The refusal comes first because the album's count carries over: 0 pictures after the refused
    // save, then 1 after the accepted one. In the other order the refused pass would find the
    // picture already there.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "the album refuses" : "the album takes it");
        // The first pass ends with the order cleared, so it is filled in and set to card payment
        // again.
        fillOrder();
        payByCard();
        // With no screen named, "确定" leads on to the receipt; an order that names the seller goes
        // back there instead.
        ModelQmOrder::shareModelOrder()->viewController = nullptr;  // a screen that does not wait to hear the end
        ui::ImagePickerSimulator::setAlbumRefusal(refused ? std::optional<std::string>("denied") : std::nullopt);
        // The second pass starts with the first one's enquiry already counted, so the wait below
        // looks for an increase and not for a fixed number.
        const size_t enquiries = sent("DravikAcctEnquiry");
        seller->goOrderView();
        ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") > enquiries && driver.overlays().empty(); }));
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        // The card data must have arrived before the signature can be asked for.
        advance(1);
        sign();
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        ASSERT_TRUE(driver.pressAlertButton("确定"));
        driver.settle();
        auto receipt = std::dynamic_pointer_cast<OrderReceiptViewController>(navigation->topViewController());
        ASSERT_TRUE(receipt) << driver.screenText();
        EXPECT_EQ(receipt->transTypeLabel->text(), "消费");
        EXPECT_EQ(receipt->transSiteNoLabel->text(), "10000001");
        EXPECT_EQ(receipt->transAmountLabel->text(), "12.34");
        EXPECT_EQ(receipt->receiveAccountLabel->text(), "话费充值");
        // The serial number is the one the payment request carried, which ties the receipt to that
        // payment.
        EXPECT_EQ(receipt->transSerialLabel->text(), last("DravikCardPay")->field("transLogNo"));
        EXPECT_TRUE(receipt->signImg);
        EXPECT_FALSE(receipt->mapView->isHidden());
        // The receipt goes on showing its values although the shared order behind them is already
        // cleared.
        EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
        ASSERT_TRUE(driver.tap("保存")) << driver.lastError();
        driver.settle();
        // A refused save keeps the receipt open with a message, and the person leaves by "完成". A
        // successful save closes it without a further tap.
        if (refused) {
            EXPECT_EQ(overlayTexts(), std::vector<std::string>{"保存失败!"});
            EXPECT_EQ(navigation->topViewController(), receipt);
            // Gives the failure message time to go before the next tap.
            advance(3);
            ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
        }
        driver.settle();
        EXPECT_EQ(navigation->topViewController(), seller);
        EXPECT_EQ(ui::ImagePickerSimulator::pictures(ui::ImagePickerSourceType::SavedPhotosAlbum).size(), refused ? 0u : 1u);
    }
}

TEST_F(PaymentWays, TheRecordsPageThroughTheSimulatorsThreePages) {
    auto list = std::dynamic_pointer_cast<TradeRecordViewController>(ui::LayoutRegistry::createScreen("TradeRecordViewController"));
    navigation->pushViewController(list, false);
    // Opening the screen fetches the first page, and two pulls fetch the others. The pull waits
    // until the reply is in and the list is no longer loading.
    for (size_t pages = 1; pages <= 3; ++pages) {
        ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == pages && !list->isLoading; }));
        advance(0.8);
        if (pages < 3) { ASSERT_TRUE(driver.pullToLoadMore(list->tableView_())) << driver.lastError(); }
    }
    EXPECT_EQ(list->listArray.size(), 25u);
    // The offset counts pages from zero, not records: the third page asks for 2, although the list
    // ends with 25 rows.
    EXPECT_EQ(last("getDravikDetailNew")->field("offset"), "2");
    // The gesture itself still works at the end of the list; what must not happen is a fourth
    // request.
    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_()));
    advance(0.8);
    EXPECT_EQ(sent("getDravikDetailNew"), 3u) << "no page past the last";
}

}  // namespace
