// The order payment screen: the request fields it builds, the pay ways of "下一步", the picker, the reply
// dispatch and the footer, against the back-end simulator.
#include "payment/RequestOrderViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "payment/AccountPayViewController.h"
#include "payment/CardNotPresent.h"
#include "payment/PayDeviceViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/TableView.h"

namespace {

// Calls the two field builders straight on an order made here, with no screen or back end, first
// without cardPayFields and accountPayFields and then with them, so the two halves show where the
// extra fields come from.
TEST(CardPayFields, TheOrdersOwnFieldsFollowInTheirOrderAndTheMerchantAloneAddsNothing) {
    auto order = fnd::make<ModelQmOrder>();
    // A business's detail fields without its payment fields: nothing of them is sent, whatever the merchant.
    order->merchantId = "0002000007";
    order->blesstype = "B";
    order->sendWord = "W";
    order->c2corderid = "C9";
    order->orderAmount = 1234;
    order->transLogo = "000042";
    order->setOrderId("P0001");
    // At this point both field dictionaries are still empty while the order's own blesstype,
    // sendWord and c2corderid are set, so a builder that copied those members would fail the loop
    // below.
    for (const fnd::Dictionary& p : {RequestOrderViewController::dravikCardPayParams(*order, "FF01", "123456", "ZENTA_EMV"),
                                     RequestOrderViewController::dravikAcctPayParams(*order, "pw", "246810")}) {
        for (const char* key : {"blesstype", "sendword", "cardIdx", "c2corderid", "cardPayType"}) {
            EXPECT_FALSE(p.contains(key)) << p["application"].stringValue() << " " << key;
        }
        // The amount goes out as plain fen in decimal text: 1234 stays "1234" and is not turned
        // into 12.34.
        EXPECT_EQ(p["orderAmt"].stringValue(), "1234");
    }
    // The empty sendword sits between two filled fields to show that it is dropped without
    // disturbing its neighbours, and blesstype differs between the dictionaries ("B" and "A") to
    // tell which one a builder read.
    order->cardPayFields = {{"cardIdx", "7"}, {"sendword", ""}, {"blesstype", "B"}};
    order->accountPayFields = {{"blesstype", "A"}};
    const auto card = RequestOrderViewController::dravikCardPayParams(*order, "FF01", "123456", "ZENTA_EMV");
    std::vector<std::string> keys;
    for (const auto& [key, value] : card) keys.push_back(key);
    // Two of the three card fields survive, so the last three keys are the final common one,
    // encodetype, followed by cardIdx and blesstype. This relies on the dictionary iterating in
    // the order its fields were added.
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"encodetype", "cardIdx", "blesstype"}))
        << "after the common fields, in the order's order, an empty one left out";
    // The log number is sent as text, so the leading zeros of "000042" must survive.
    EXPECT_EQ(card["transLogNo"].stringValue(), "000042");
    const auto account = RequestOrderViewController::dravikAcctPayParams(*order, "pw", "246810");
    EXPECT_EQ(account["blesstype"].stringValue(), "A");
    // cardIdx was given for the card way alone, so the account request must not carry it.
    EXPECT_FALSE(account.contains("cardIdx"));
}

TEST(SignatureFields, HexOfTheBytesAndTheUpperCaseDigestOfTheBytes) {
    // MD5("abc") from RFC 1321.
    const std::string abc = "abc";
    // Both results come from the raw bytes: 'a', 'b', 'c' are 0x61, 0x62, 0x63, hence "616263",
    // and the digest is of those three bytes, not of the six hex characters.
    const auto [ascii, sign] = RequestOrderViewController::signatureFields(fnd::view(abc));
    EXPECT_EQ(ascii, "616263");
    EXPECT_EQ(sign, "900150983CD24FB0D6963F7D28E17F72");
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, and each test still
// gets a freshly set up world.
class OrderScreen : public PaymentWorld {};

TEST_F(OrderScreen, TheRowsAndWhatNextStepDoesWithEachWay) {
    struct Case {
        const char* name;
        int realAmount;
        fnd::Dictionary ways;
        std::vector<std::string> alerts;
        bool accountScreen;
        const char* wayRow;
    };
    // The user has 1000 fen, so 1000 and 1001 are the two sides of the balance check: the first
    // opens the account screen, the second raises the alert. A single way is already chosen when
    // the screen opens and names itself in its row, whereas two ways leave the row blank. The card
    // case is stopped for want of a position because this test does not call locate().
    const std::vector<Case> cases = {
        {"two ways, none chosen", 500, {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}, {"提示/请先选择支付方式"}, false, ""},
        {"balance equal to the amount", 1000, {{"0000001", "账户支付"}}, {}, true, "账户支付"},
        {"one fen over the balance", 1001, {{"0000001", "账户支付"}}, {"提示/账户余额不足"}, false, "账户支付"},
        {"card without a location fix", 500, {{"0000000", "刷卡支付"}}, {"提示/正在定位，请稍后重试!"}, false, "刷卡支付"},
        {"the code of no way", 500, {{"0000004", "暂不支付"}}, {}, false, "暂不支付"},
        {"an unknown code", 500, {{"0000009", "其他"}}, {}, false, "其他"},
    };
    for (const Case& c : cases) {
        auto screen = pushPaymentScreen(c.realAmount, c.ways);
        ASSERT_TRUE(screen) << c.name;
        const auto rows = driver.rows();
        // Asserted before the indexing below, which needs all six rows to exist.
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].detail, "话费充值");
        EXPECT_EQ(rows[1].detail, kMobileNo);
        // The row shows the user's balance, 1000 fen as ￥10.00, and not the amount of the case.
        EXPECT_EQ(rows[2].detail, "￥10.00");
        EXPECT_EQ(rows[3].detail, "P0001");
        EXPECT_EQ(rows[5].text, "支付方式");
        EXPECT_EQ(rows[5].detail, c.wayRow) << c.name;

        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        EXPECT_EQ(alertTexts(), c.alerts) << c.name;
        EXPECT_EQ(std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController()) != nullptr,
                  c.accountScreen)
            << c.name;
        // The cases share one world, so alerts are dismissed and the stack is taken back to the
        // seller; an alert left up would turn up in the next case's alertTexts().
        for (const auto& a : ui::Application::shared()->visibleAlerts()) a->pressButton(0);
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
}

// The balance row is the screen's own enquiry's answer, or nothing until it comes: never the amount an earlier
// enquiry left, which a payment since has made stale.
TEST_F(OrderScreen, TheBalanceShownIsTheEnquirysAnswerOrNone) {
    NEEDS_VIRTUAL_TIME();
    // This first screen's enquiry is answered with 1000 fen, which leaves the older amount that
    // the second screen must not show.
    pushPaymentScreen(500, {{"0000001", "账户支付"}});
    EXPECT_EQ(driver.rows().at(2).detail, "￥10.00");
    navigation->popToRootViewControllerAnimated(false);
    driver.settle();
    // 1.00 paid from the balance since; the next enquiry's answer is held back a while.
    ASSERT_TRUE(backend->debit(kMobileNo, 100));
    // The answer carries the balance after the debit, 1000 - 100 = 900 fen, and waits until
    // releaseHungRequests() lets it go.
    auto held = sim::ScriptedReply::hang(
        sim::BackendReply::success("DravikAcctEnquiry").field("availableAmt", "900").field("cashAvailableAmt", "900"));
    held.once = true;
    backend->script("DravikAcctEnquiry", held);
    // Pushed by hand because pushPaymentScreen() returns only once the overlays are gone, and this
    // test has to look at the row before the answer arrives.
    auto screen = std::dynamic_pointer_cast<RequestOrderViewController>(
        ui::LayoutRegistry::createScreen("RequestOrderViewController"));
    navigation->pushViewController(screen, false);
    // The first screen sent one enquiry, so a count of two means the second screen's own request
    // is out and still unanswered.
    ASSERT_TRUE(waitFor([&] { return sent("DravikAcctEnquiry") == 2; }));
    driver.settle();
    EXPECT_EQ(driver.rows().at(2).text, "账户余额");
    // The row itself is present with its title, and its detail alone stays empty until the answer
    // comes.
    EXPECT_EQ(driver.rows().at(2).detail, "") << "the last enquiry's ￥10.00 is not shown";
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
    EXPECT_EQ(driver.rows().at(2).detail, "￥9.00");
}

// An order whose pay link named no merchant still says what is paid.
TEST_F(OrderScreen, AnOrderWithoutMerchantNameIsAnOrdersPayment) {
    for (const char* name : {"", "话费充值"}) {
        // The name is set before the push, and pushPaymentScreen() leaves it alone, so the screen
        // opens with exactly this value.
        ModelQmOrder::shareModelOrder()->merchantName = name;
        pushPaymentScreen(500, {{"0000000", "刷卡支付"}});
        ASSERT_FALSE(driver.rows().empty());
        EXPECT_EQ(driver.rows()[0].text, "交易名称");
        // An empty name falls back to "订单支付"; a given one is shown unchanged.
        EXPECT_EQ(driver.rows()[0].detail, *name ? name : "订单支付");
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
}

TEST_F(OrderScreen, TheWayIsChosenInThePicker) {
    // Two ways are needed here: with one the screen chooses it by itself, as the row cases above
    // show.
    auto screen = pushPaymentScreen(500, {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}});
    ASSERT_TRUE(driver.selectRow("支付方式")) << driver.lastError();
    ASSERT_TRUE(driver.pick("账户支付")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    // What the screen keeps is the code of the chosen entry, while the row shows its text; "下一步"
    // then goes by that choice.
    EXPECT_EQ(screen->payTypeCode, "0000001");
    EXPECT_EQ(driver.rows()[5].detail, "账户支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_TRUE(std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController()));
}

TEST_F(OrderScreen, OnlyTheTerminalPaymentHasTheFooterNote) {
    // Built from the bundle's display name, so the expected text follows the app's name.
    const std::string note = "注：" + fnd::Bundle::infoValue("CFBundleDisplayName").stringValue() +
                             "终端至付款开通T+90天止，便民缴费刷满30万的用户可享有300元的现金返还奖励。";
    for (const int flag : {3, 1}) {
        // The order is shared by the whole process, so it is cleared before being filled again;
        // otherwise fields of the flag 3 order could remain in the flag 1 round.
        ModelQmOrder::clearOrder();
        ASSERT_TRUE(road::fillOrder(PayDeviceViewController::terminalOrder(flag, kMobileNo, 500, "0211234567")));
        // Replaces the order's id, real amount and ways, but keeps the rest of what
        // terminalOrder() filled in, which is what the footer depends on.
        auto screen = pushPaymentScreen(500, {{"0000000", "刷卡支付"}});
        const bool terminal = flag != 1;
        EXPECT_EQ(driver.isVisible(note), terminal) << flag;
        // The height has to agree with the note: 60 for flag 3, and 0 for flag 1 so that no blank
        // strip is left.
        EXPECT_EQ(screen->tableViewHeightForFooterInSection(*screen->tableView_, 0), terminal ? 60 : 0);
        navigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
}

TEST_F(OrderScreen, AClearedOrdersScreenClosesWhenSeenAgain) {
    auto screen = pushPaymentScreen(500, {{"0000000", "刷卡支付"}});
    // A plain screen covers the payment screen, so the order is cleared while it is out of sight
    // and the pop below makes it appear again.
    navigation->pushViewController(fnd::make<ui::ViewController>(), false);
    driver.settle();
    ModelQmOrder::clearOrder();
    navigation->popViewControllerAnimated(false);
    // The pop uncovers the payment screen, not the seller; reaching the seller shows that the
    // payment screen then closed itself.
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == seller; }));
}

// The partner's page, as the order screen drives it.
struct PartnerPage : VarnelViewController, NoCardPayPage {
    std::string url;
    // Both start as the opposite of what the test expects, so the checks pass only if the order
    // screen really called the setters.
    bool hideNavBar = true, urlNotEncode = false;
    // Kept so that the test can call it and play the page reporting the end of the payment.
    Result result;
    void setRootUrl(std::string u) override { url = std::move(u); }
    void setHideNavBar(bool h) override { hideNavBar = h; }
    void setUrlNotEncode(bool n) override { urlNotEncode = n; }
    void setResult(Result r) override { result = std::move(r); }
};

struct CardForm : VarnelViewController, HXNoCardPayInfoReceiver {
    PayInfo payInfo;
    // Keeps the callback the order screen hands over; calling it plays the user submitting the
    // form.
    void setHxNoCardPayInfo(PayInfo p) override { payInfo = std::move(p); }
};

TEST_F(OrderScreen, CardNotPresentRepliesAreDispatchedByTheirReqNames) {
    // Registered before "下一步" is tapped, since the order screen gets the page's class by this
    // name.
    fnd::Registry::define<PartnerPage>("NoCardPayVC");
    // The request is named NoCardPay but its reply NoCardPay.Req, and the dispatch goes by the
    // reply's name. The id in it, B77, must come back as the bankId of the second request.
    auto first = sim::BackendReply::success("NoCardPay.Req");
    first.field("RESULT", "0000").field("id", "B77");
    backend->script("NoCardPay", sim::ScriptedReply::of(first));
    sim::BackendReply second = sim::BackendReply::success("NoCardNC0002");
    // Unlike the first reply, this one carries its result as JSON, with RESULT and url nested
    // under resultBean.
    second.jsonData(fnd::Value{{"resultBean", {{"RESULT", "0000"}, {"url", "https://pay.example/nc?id=B77"}}}});
    backend->script("NoCardNC0002", sim::ScriptedReply::of(second));

    pushPaymentScreen(500, {{"0000005", "无卡支付"}});
    ASSERT_TRUE(driver.tap("下一步"));
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<PartnerPage>(navigation->topViewController()) != nullptr; }));
    // The amount sent is the order's orderAmount, 1234 from fillOrder(), not the real amount of
    // 500 given to the push.
    EXPECT_EQ(last("NoCardPay")->field("orderAmt"), "1234");
    EXPECT_EQ(last("NoCardNC0002")->field("bankId"), "B77");
    auto page = std::dynamic_pointer_cast<PartnerPage>(navigation->topViewController());
    EXPECT_EQ(page->url, "https://pay.example/nc?id=B77");
    EXPECT_FALSE(page->hideNavBar);
    EXPECT_TRUE(page->urlNotEncode);
    // Reports success as the page would; the message passed here becomes the text of the alert,
    // and confirming that alert leads back to the seller.
    page->result(true, "支付成功", {});
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易成功/支付成功"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
}

TEST_F(OrderScreen, RepliesThatAreNotTheirsOrCannotBeReadOnlyShowAShortMessage) {
    struct Case {
        const char* name;
        sim::ScriptedReply reply;
        std::vector<std::string> alerts;
        const char* overlay;
    };
    // The server's part succeeds and the bank's RESULT is what refuses, so the alert must take its
    // text from RESULT_MSG.
    auto refused = sim::BackendReply::success("NoCardPay.Req");
    refused.field("RESULT", "0009").field("RESULT_MSG", "该卡暂不支持");
    // Named without ".Req", so it matches no known reply, and its message is shown in an overlay
    // instead of an alert.
    sim::BackendReply bare = sim::BackendReply::success("NoCardPay", "未知应答");
    const std::vector<Case> cases = {
        {"the bank refuses", sim::ScriptedReply::of(refused), {"提示/该卡暂不支持"}, nullptr},
        {"the server refuses", sim::ScriptedReply::of(sim::BackendReply::failure("NoCardPay.Req", "0031", "商户未开通")),
         {"提示/商户未开通"}, nullptr},
        {"the bare name is no card-not-present reply", sim::ScriptedReply::of(bare), {}, "未知应答"},
        {"an unreadable reply", sim::ScriptedReply::raw(200, "<not xml"), {}, "网络错误，请稍后重试"},
    };
    // One screen serves all the cases: a failed attempt must leave it on top and ready for another
    // tap on "下一步".
    auto screen = pushPaymentScreen(500, {{"0000005", "无卡支付"}});
    for (const Case& c : cases) {
        backend->clearScripts();
        backend->script("NoCardPay", c.reply);
        // Requests add up over the cases, so each case waits for the count to pass its own
        // starting point.
        const size_t before = sent("NoCardPay");
        ASSERT_TRUE(driver.tap("下一步")) << c.name << driver.lastError();
        // Waits for the loading overlay by its text and not for all overlays to go, because in two
        // of the cases a message overlay is the expected result.
        ASSERT_TRUE(waitFor([&] {
            const auto shown = overlayTexts();
            return sent("NoCardPay") > before && std::find(shown.begin(), shown.end(), "加载中，请稍后...") == shown.end();
        })) << c.name;
        driver.settle();
        EXPECT_EQ(alertTexts(), c.alerts) << c.name;
        if (c.overlay) {
            const auto shown = overlayTexts();
            EXPECT_NE(std::find(shown.begin(), shown.end(), c.overlay), shown.end()) << c.name;
        }
        // None of these replies may lead on to the second request.
        EXPECT_EQ(sent("NoCardNC0002"), 0u);
        EXPECT_EQ(navigation->topViewController(), screen);
        for (const auto& a : ui::Application::shared()->visibleAlerts()) a->pressButton(0);
        advance(2);
    }
}

TEST_F(OrderScreen, TheCardNotPresentFormEndsAtTheRootWithTheOrderCleared) {
    fnd::Registry::define<CardForm>("HXNoCardViewController");
    backend->script("HXNoCardPay", sim::ScriptedReply::of(sim::BackendReply::success("HXNoCardPay.Req", "支付成功")));
    auto screen = pushPaymentScreen(500, {{"0000006", "信用卡无卡支付"}});
    ASSERT_TRUE(driver.tap("下一步"));
    auto form = std::dynamic_pointer_cast<CardForm>(navigation->topViewController());
    ASSERT_TRUE(form && form->payInfo);
    // The card number is passed with spaces, as a form would show it; the request below must carry
    // it without them, in blesstype.
    form->payInfo("ENC0123", "6222 0200 0000 0000", "pw");
    // Looked up on the order screen's view, though the form is on top, and before any waiting,
    // while the payment is still under way.
    auto paying = ui::ProgressHUD::HUDForView(screen->view());
    ASSERT_TRUE(paying);
    EXPECT_EQ(paying->labelText, "正在支付，请稍候...");
    EXPECT_FALSE(paying->isUserInteractionEnabled()) << "touches pass through";
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    const auto request = last("HXNoCardPay");
    EXPECT_EQ(request->field("blesstype"), "6222020000000000");
    EXPECT_EQ(request->field("sendword"), "pw");
    EXPECT_EQ(request->field("cardInfo"), "ENC0123");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/支付成功"});
    // The alert has not been pressed yet: here the return to the seller and the clearing of the
    // order do not wait for it, unlike the partner page's ending.
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
}

}  // namespace
