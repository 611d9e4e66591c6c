// The Alipay way of paying an order, in the launched application against the simulator, in virtual time:
// an order from a pay URL, the payment screen with the Alipay way added, the way choice, the QR screen with
// its picture, state and list, the detail of a listed order, and the buyer's code read by the scan screen.
// The current order is only read throughout.
#include <gtest/gtest.h>

#include <chrono>

#include "app/road/tests/GateProbe.h"
#include "features/personal/alipay/AlipayOrderRecord.h"
#include "features/personal/alipay/AplipayViewController.h"
#include "features/personal/alipay/OrderDetailVC.h"
#include "features/personal/alipay/OrderListVC.h"
#include "features/personal/alipay/OrderStatusVC.h"
#include "features/personal/alipay/QRViewController.h"
#include "features/personal/alipay/SonicWaveNFCVC.h"
#include "features/tests/FeatureWorld.h"
#include "payment/ZbarScanViewController.h"
#include "platform/device/Capture.h"
#include "platform/foundation/Settings.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/QrCode.h"
#include "platform/ui/TableViewCell.h"

namespace {

// "演示商户", percent-encoded in the pay URL.
constexpr const char* kPayURL =
    "varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=12345&orderDesc=demo"
    "&merchantName=%E6%BC%94%E7%A4%BA%E5%95%86%E6%88%B7";
constexpr const char* kBuyerCode = "281234567890123456";

// A 640 x 480 camera frame holding the QR code of the text.
dev::GreyFrame cameraFrame(const std::string& text) {
    dev::GreyFrame frame{640, 480, std::vector<uint8_t>(640 * 480, 235)};
    const auto code = media::encodeQr(text, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) frame.luminance[size_t(40 + y) * 640 + size_t(120 + x)] = code.image->pixel(x, y).r;
    return frame;
}

// What the Alipay screens may not change of the current order.
struct OrderSnapshot {
    std::string orderId, merchantId, productId, merchantName, mobileNo, orderDesc;
    int32_t orderAmount = 0, realAmount = 0;
    fnd::Dictionary payTypeDics;
    bool cleared = false;
    static OrderSnapshot now() {
        const auto o = ModelQmOrder::shareModelOrder();
        return {o->orderId(), o->merchantId, o->productId, o->merchantName, o->mobileNo, o->orderDesc,
                o->orderAmount, o->realAmount, o->payTypeDics, o->hasClear()};
    }
    bool operator==(const OrderSnapshot&) const = default;
};

class AlipayRoad : public FeatureWorld {
protected:
    // What the demo account reads of the end of its earlier order of the pay URL's amount.
    static std::string alipayEnd(const std::string& orderId, bool paid) {
        return std::string("提示/") + (paid ? "上一笔订单已支付" : "上一笔订单未支付") + "\n订单号：" + orderId +
               "\n金额：123.45元";
    }
    // The order of the pay URL on the payment screen, with the Alipay way added and chosen, then "下一步".
    std::shared_ptr<AplipayViewController> openAlipay() {
        EXPECT_TRUE(ui::Application::shared()->receiveURL(kPayURL, "test"));
        EXPECT_TRUE(paymentScreen());
        ModelQmOrder::shareModelOrder()->payTypeDics.set("0000003", "支付宝支付");
        before = OrderSnapshot::now();
        chooseWay("支付宝支付");
        EXPECT_TRUE(driver.tap("下一步")) << driver.lastError();
        advance(1);
        return std::dynamic_pointer_cast<AplipayViewController>(navigation->topViewController());
    }
    // The way picked from the list, confirmed.
    void pickWay(const std::string& way) {
        auto screen = std::dynamic_pointer_cast<AplipayViewController>(navigation->topViewController());
        ASSERT_TRUE(screen);
        ASSERT_TRUE(driver.tap(screen->txtFieldPayType)) << driver.lastError();
        if (!way.empty()) {
            ASSERT_TRUE(driver.pick(way)) << driver.lastError();
        }
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
        advance(1);
    }
    template <class T>
    std::shared_ptr<T> topAfter(const std::function<bool()>& sentWhen) {
        EXPECT_TRUE(waitFor([&] { return sentWhen() && std::dynamic_pointer_cast<T>(navigation->topViewController()); }))
            << driver.screenText();
        advance(1);
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    std::string message() const {
        const auto texts = overlayTexts();
        return texts.empty() ? "<none>" : texts.back();
    }
    // The buyer-code screen of the way choice, with the buyer's code scanned.
    std::shared_ptr<SonicWaveNFCVC> scannedCode() {
        EXPECT_TRUE(driver.tap("下一步")) << driver.lastError();
        advance(1);
        auto code = std::dynamic_pointer_cast<SonicWaveNFCVC>(navigation->topViewController());
        if (!code) return nullptr;
        EXPECT_TRUE(driver.tap(code->accountTextField)) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        dev::CameraSimulator::pushFrame(cameraFrame(kBuyerCode));
        EXPECT_TRUE(waitFor([&] { return navigation->topViewController() == code; })) << driver.screenText();
        return code;
    }
    // "下一步" on the buyer-code screen, up to the alert it ends with.
    std::vector<std::string> nextStepAlert() {
        EXPECT_TRUE(driver.tap("下一步")) << driver.lastError();
        EXPECT_TRUE(fnd::World::current()->runUntil([&] { return !alertTexts().empty(); }, std::chrono::seconds(90)))
            << driver.screenText();
        return alertTexts();
    }

    // The user's session begins as a login's does, at once (a charge's own time-out does not run out meanwhile).
    void sessionOf(const std::string& mobileNo) {
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", mobileNo},
                                                    {"userName", mobileNo},
                                                    {"token", backend->openSession(mobileNo)}});
        road::Charge::sessionStarted();
        fnd::World::current()->runUntilIdle();
    }
    // "网络连接失败" shows over a screen.
    bool networkFailureShown() const {
        for (const auto& hud : driver.overlays()) {
            if (hud->labelText == "网络连接失败" || hud->detailsLabelText == "网络连接失败") return true;
        }
        return false;
    }

    // The payer's buyer-code charge goes and no answer comes; the payer logs out and another user (kOther), logged
    // in at once, has an order charged without a known outcome as the current one, while the charge is still out.
    static constexpr const char* kOther = "13900139000";
    void codeChargeOutThenAnotherUsersOrder(std::string& orderId, std::string& otherId) {
        ASSERT_TRUE(openAlipay()) << driver.screenText();
        pickWay("条码支付");
        ASSERT_TRUE(scannedCode()) << driver.screenText();
        orderId = ModelQmOrder::shareModelOrder()->orderId();
        backend->script("DravikAlipay1", sim::ScriptedReply::hang());
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay1") == 1; }));

        app->openLoginViewController();
        advance(0.5);
        backend->addUser({.mobileNo = kOther, .password = "other135", .userName = kOther, .balance = 5000});
        sessionOf(kOther);
        sim::SimulatedOrder theirs;
        theirs.mobileNo = kOther;
        theirs.merchantId = "0000000002";
        theirs.productId = "0000000001";
        theirs.amount = 100;
        otherId = backend->addOrder(theirs);
        ModelQmOrder::Form form;
        form.merchantId = theirs.merchantId;
        form.productId = theirs.productId;
        form.orderAmount = 100;
        form.orderId = otherId;
        ModelQmOrder::shareModelOrder()->fill(form);
        road::GateProbe::keepUnknown(
            road::OrderGate::Record{otherId, 100, "0000000002", "0000000001", "", kOther, "card"});
    }

    // The buyer-code screen on top.
    std::shared_ptr<SonicWaveNFCVC> code() const {
        return std::dynamic_pointer_cast<SonicWaveNFCVC>(navigation->topViewController());
    }

    OrderSnapshot before;
};

TEST_F(AlipayRoad, TheQrWayWithItsPictureStateListAndDetail) {
    NEEDS_VIRTUAL_TIME();
    auto alipay = openAlipay();
    ASSERT_TRUE(alipay) << driver.screenText();
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    EXPECT_EQ(driver.title(), "支付宝支付");
    EXPECT_EQ(alipay->orderIdLbl->text(), orderId);
    EXPECT_EQ(alipay->realAmtLbl->text(), "123.45元");

    // No way chosen yet.
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_EQ(message(), "请选择支付宝支付方式");
    advance(3);
    // Confirming the list without moving it takes the first way.
    pickWay("");
    EXPECT_EQ(alipay->txtFieldPayType->text(), "二维码支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto qr = topAfter<QRViewController>([&] { return sent("DravikAlipay2") == 1; });
    ASSERT_TRUE(qr);
    EXPECT_TRUE(expectRequest("DravikAlipay2",
                              {{"productId", "0000000001"},
                               {"merchantId", "0000000002"},
                               {"TRADE_CODE", "HL0002"},
                               {"subject", "演示商户"},
                               {"totalFee", "1"},
                               {"price", "123.45"},
                               {"goodsDetail", "演示商户|1|支付宝支付|123.45|13800138000|0000000002|13800138000|0000000002"},
                               {"dynamicId", orderId},
                               {"orderAmt", "12345"},
                               {"orderId", orderId},
                               {"mobileNo", kMobileNo},
                               {"orderDesc", "demo"}}));
    EXPECT_EQ(last("DravikAlipay2")->field("flag"), std::nullopt);
    EXPECT_EQ(driver.title(), "支付宝二维码");

    // The picture, fetched once the screen shows, is the QR code of the pre-order.
    ASSERT_TRUE(waitFor([&] { return qr->imageView->image() != nullptr; })) << driver.screenText();
    const auto bitmap = qr->imageView->image()->bitmap();
    ASSERT_TRUE(bitmap);
    const auto symbol = media::decodeQrImage(*bitmap);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->text, "SIMQR" + orderId);
    EXPECT_EQ(sent("alipayQr"), 1u);

    // Refresh: the state in an alert, then the state screen.
    ASSERT_TRUE(driver.tap("刷新")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("HomeLifeHL0005") == 1 && !alertTexts().empty(); })) << driver.screenText();
    EXPECT_TRUE(expectRequest("HomeLifeHL0005", {{"outTradeNo", orderId}}));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"/预下单成功"});
    ASSERT_TRUE(driver.pressAlertButton("查看交易状态")) << driver.lastError();
    advance(1);
    auto status = std::dynamic_pointer_cast<OrderStatusVC>(navigation->topViewController());
    ASSERT_TRUE(status) << driver.screenText();
    EXPECT_EQ(driver.title(), "订单状态");
    auto cell = status->_tableView->cellForRow({0, 0});
    ASSERT_TRUE(cell);
    const auto request = last("HomeLifeHL0005");
    const std::string when = alipay::orderDateText(request->field("transDate").value_or(""),
                                                   request->field("transTime").value_or(""));
    EXPECT_FALSE(when.empty());
    const std::vector<std::string> shown{when, "预下单成功", orderId, "123.45", "123.45"};
    for (int tag = 6; tag <= 10; ++tag) EXPECT_EQ(alipay::panelText(*cell->contentView(), tag), shown[size_t(tag - 6)]);
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    ASSERT_EQ(navigation->topViewController(), qr);

    // The list: the QR screen's first page, then the list's own request for page "0" at once.
    ASSERT_TRUE(driver.tap("订单列表")) << driver.lastError();
    auto list = topAfter<OrderListVC>([&] { return sent("HomeLifeHL0006") == 2; });
    ASSERT_TRUE(list) << driver.screenText();
    for (const auto& r : backend->requests()) {
        if (r.name != "HomeLifeHL0006" || r.field("page") != "0") continue;
        EXPECT_EQ(r.field("cmobile"), "demo");
        EXPECT_EQ(r.field("flag"), "0");
        EXPECT_EQ(r.field("page"), "0");
    }
    EXPECT_EQ(driver.title(), "订单列表");
    ASSERT_EQ(list->reponseData.size(), 1u);
    // Its pages change no row: a pull asks for page "0" again, a pull up for page "1".
    sim::BackendReply more = sim::BackendReply::success("HomeLifeHL0006");
    more.jsonData(fnd::Value{{"resultBean", {{"orderList", fnd::Array{fnd::Value{{"out_trade_no", "X1"}},
                                                                      fnd::Value{{"out_trade_no", "X2"}}}}}}});
    backend->script("HomeLifeHL0006", sim::ScriptedReply::of(more));
    ASSERT_TRUE(driver.pullToRefresh()) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("HomeLifeHL0006") == 3 && driver.overlays().empty(); }));
    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("HomeLifeHL0006") == 4 && driver.overlays().empty(); }));
    EXPECT_EQ(last("HomeLifeHL0006")->field("page"), "1");
    backend->clearScripts();
    advance(1);
    EXPECT_EQ(driver.rows().size(), 1u);
    EXPECT_EQ(list->reponseData.size(), 1u);
    ASSERT_TRUE(driver.selectRow(orderId)) << driver.lastError();
    auto detail = topAfter<OrderDetailVC>([&] { return sent("HomeLifeHL0007") == 1; });
    ASSERT_TRUE(detail) << driver.screenText();
    EXPECT_TRUE(expectRequest("HomeLifeHL0007", {{"outTradeNo", orderId}, {"flag", "1"}}));
    EXPECT_EQ(driver.title(), "订单列表");
    EXPECT_EQ(alipay::panelText(*detail->view(), alipay::kNumberTag), orderId);
    EXPECT_EQ(alipay::panelText(*detail->view(), alipay::kStatusTag), "预下单成功");
    EXPECT_EQ(alipay::panelText(*detail->view(), alipay::kPriceTag), "123.45");
    EXPECT_EQ(alipay::panelText(*detail->view(), alipay::kTotalTag), "123.45");

    // The QR screen's back item skips the way choice and the payment screen.
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    ASSERT_EQ(navigation->topViewController(), qr);
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);
    EXPECT_EQ(OrderSnapshot::now(), before);
}

TEST_F(AlipayRoad, TheBarCodeWayChargesTheShownAmountWithTheScannedCode) {
    NEEDS_VIRTUAL_TIME();
    // The server registers the held demo order at the amount shown.
    backend->script("RequestOrder", sim::ScriptedReply::of(sim::BackendReply::success("RequestOrder")
                                                               .field("orderId", sim::kDemoOrderId)
                                                               .field("orderAmt", "12345")
                                                               .field("realAmt", "12345")
                                                               .field("merchantName", sim::kDemoShopName)));
    auto alipay = openAlipay();
    ASSERT_TRUE(alipay) << driver.screenText();
    EXPECT_EQ(alipay->realAmtLbl->text(), "123.45元");
    pickWay("条码支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    advance(1);
    auto code = std::dynamic_pointer_cast<SonicWaveNFCVC>(navigation->topViewController());
    ASSERT_TRUE(code) << driver.screenText();
    EXPECT_EQ(driver.title(), "条码支付");
    EXPECT_TRUE(driver.isVisible(code->btnBarCode));
    EXPECT_FALSE(driver.isVisible(code->btnStartReceive));
    EXPECT_FALSE(driver.isVisible(code->statusText));

    // The field takes no typing: a tap clears it and opens the scan screen.
    code->accountTextField->setText("typed");
    ASSERT_TRUE(driver.tap(code->accountTextField)) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    ASSERT_TRUE(std::dynamic_pointer_cast<ZbarScanViewController>(navigation->topViewController())) << driver.screenText();
    EXPECT_EQ(code->accountTextField->text(), "");
    dev::CameraSimulator::pushFrame(cameraFrame(kBuyerCode));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == code; })) << driver.screenText();
    EXPECT_EQ(code->accountTextField->text(), kBuyerCode);

    // "下一步" twice: the second while the charge is out, whatever the overlay does.
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    code->rightAction();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay1") == 1 && !alertTexts().empty(); })) << driver.screenText();
    code->rightAction();  // and once more after the charge was taken
    advance(1);
    EXPECT_EQ(sent("DravikAlipay1"), 1u);
    EXPECT_TRUE(expectRequest("DravikAlipay1",
                              {{"productId", "0000000001"},
                               {"merchantId", "0000000002"},
                               {"TRADE_CODE", "HL0001"},
                               {"subject", "演示商户"},
                               {"totalFee", "1"},
                               {"price", "123.45"},
                               {"goodsDetail", "演示商户|1|支付宝支付|123.45|13800138000|0000000002|13800138000|0000000002"},
                               {"dynamicId", kBuyerCode},
                               {"flag", "2"},
                               {"orderAmt", "12345"},
                               {"orderId", sim::kDemoOrderId},
                               {"mobileNo", kMobileNo},
                               {"orderDesc", "demo"}}));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"/支付成功"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);
    EXPECT_EQ(OrderSnapshot::now(), before);
    EXPECT_EQ(backend->order(sim::kDemoOrderId)->status, "paid");
}

// A charge of the buyer's code that ends without its verdict (a lost or unreadable reply, the reply of
// another request, none before the time-out) may have been taken: the order's state is asked, and the code
// is charged again only once the back end says the order is unpaid.
TEST_F(AlipayRoad, ACodeChargeWithoutItsVerdictIsChargedAgainOnlyOnceTheOrderIsKnownUnpaid) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openAlipay()) << driver.screenText();
    pickWay("条码支付");
    auto code = scannedCode();
    ASSERT_TRUE(code) << driver.screenText();
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    sim::BackendReply noCode = sim::BackendReply::success("DravikAlipay1.Req", "支付成功");
    noCode.respCode = "";
    struct Case {
        const char* what;
        sim::ScriptedReply reply;
    };
    const Case kCases[] = {
        {"a lost reply", sim::ScriptedReply::drop()},
        {"an unreadable reply", sim::ScriptedReply::raw(200, "<lost")},
        {"another request's reply", sim::ScriptedReply::of(sim::BackendReply::success("DravikAlipay1", "支付成功"))},
        {"its own reply without a response code", sim::ScriptedReply::of(noCode)},
        {"no reply before the time-out", sim::ScriptedReply::hang()},
    };
    size_t charges = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        backend->script("DravikAlipay1", c.reply);
        const size_t asked = sent("EnquiryOrder");
        EXPECT_EQ(nextStepAlert(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
        EXPECT_FALSE(networkFailureShown()) << "one message: the back end's word alone";
        EXPECT_EQ(sent("DravikAlipay1"), ++charges) << "the charge went once";
        EXPECT_EQ(sent("EnquiryOrder"), asked + 1);
        EXPECT_EQ(last("EnquiryOrder")->field("orderId"), orderId);
        EXPECT_FALSE(SonicWaveNFCVC::outcomeUnknown());
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        EXPECT_EQ(navigation->topViewController(), code);
        backend->releaseHungRequests();
    }
    // The screen's own query of the order's state has just failed ("网络连接失败" shows over it) when the charge
    // ends: the end's alert is still the one message.
    backend->clearScripts();
    backend->script("DravikAlipay1", sim::ScriptedReply::drop());
    backend->script("HomeLifeHL0005", sim::ScriptedReply::drop());
    code->checkOrderState();
    ASSERT_TRUE(waitFor([&] { return networkFailureShown(); })) << driver.screenText();
    EXPECT_EQ(nextStepAlert(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
    EXPECT_FALSE(networkFailureShown()) << "one message: the back end's word alone";
    EXPECT_EQ(sent("DravikAlipay1"), ++charges);
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    // Known unpaid: the same code is charged, once.
    backend->clearScripts();
    EXPECT_EQ(nextStepAlert(), std::vector<std::string>{"/支付成功"});
    EXPECT_EQ(sent("DravikAlipay1"), charges + 1);
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);
    EXPECT_EQ(backend->order(orderId)->status, "paid");
}

// A charge the back end took whose answer was lost: while the back end cannot be asked the outcome stays
// unknown, and "下一步" asks again instead of charging, also on a buyer-code screen opened anew for the order;
// once the back end says paid, the payment ends as paid.
TEST_F(AlipayRoad, ACodeChargeTakenWhoseAnswerWasLostIsNeverChargedAgain) {
    NEEDS_VIRTUAL_TIME();
    auto alipay = openAlipay();
    ASSERT_TRUE(alipay) << driver.screenText();
    pickWay("条码支付");
    auto code = scannedCode();
    ASSERT_TRUE(code) << driver.screenText();
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    auto charged = backend->order(orderId);
    ASSERT_TRUE(charged);
    charged->status = "paid";
    backend->updateOrder(*charged);
    backend->script("DravikAlipay1", sim::ScriptedReply::drop());
    backend->script("EnquiryOrder", sim::ScriptedReply::drop());
    const std::vector<std::string> unknown{"提示/支付结果未知，请稍后点“下一步”查询订单状态"};
    EXPECT_EQ(nextStepAlert(), unknown);
    EXPECT_TRUE(SonicWaveNFCVC::outcomeUnknown());
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_EQ(nextStepAlert(), unknown);
    EXPECT_EQ(sent("EnquiryOrder"), 2u);
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();

    // Back to the way choice and the bar code again: the new screen asks too.
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    ASSERT_EQ(navigation->topViewController(), alipay);
    code = scannedCode();
    ASSERT_TRUE(code) << driver.screenText();
    EXPECT_EQ(nextStepAlert(), unknown);
    EXPECT_EQ(sent("EnquiryOrder"), 3u);
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_EQ(sent("DravikAlipay1"), 1u) << "no second charge";

    backend->clearScripts();
    EXPECT_EQ(nextStepAlert(), std::vector<std::string>{"提示/订单已支付"});
    EXPECT_FALSE(SonicWaveNFCVC::outcomeUnknown());
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);
    EXPECT_EQ(sent("DravikAlipay1"), 1u);
    EXPECT_EQ(sent("EnquiryOrder"), 4u);
}

// A buyer-code charge with no known outcome holds the shared order as a card payment's does: once its screens
// are left, the same pay URL waits while the back end is asked, is refused with the reason while it does not
// answer, and goes on to a new order only once the back end has told what became of the charged one (which
// the person is told, once); nothing else settles it.
TEST_F(AlipayRoad, ABuyerCodeChargeWithNoKnownOutcomeHoldsTheOrderUntilTheBackEndTells) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        bool charged;  // the back end took the code charge, which the person is then told
    };
    const Case kCases[] = {{"not charged", false}, {"charged", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const size_t orders = sent("RequestOrder");
        const size_t charges = sent("DravikAlipay1");
        ASSERT_TRUE(openAlipay()) << driver.screenText();
        pickWay("条码支付");
        ASSERT_TRUE(scannedCode()) << driver.screenText();
        const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
        if (c.charged) {
            auto taken = *backend->order(orderId);
            taken.status = "paid";
            backend->updateOrder(taken);
        }
        backend->script("DravikAlipay1", sim::ScriptedReply::drop());
        backend->script("EnquiryOrder", sim::ScriptedReply::drop());
        EXPECT_EQ(nextStepAlert(), std::vector<std::string>{"提示/支付结果未知，请稍后点“下一步”查询订单状态"});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        // The Alipay state of the order is no answer to whether it was charged.
        code()->checkOrderState();
        advance(1);
        EXPECT_TRUE(road::GateProbe::hasUnknownOutcome());

        // Every screen of the order left (the order screen asks again on the way, in vain): the same pay URL
        // waits, and is refused while the back end is silent.
        while (navigation->topViewController() != centre) {
            ASSERT_TRUE(driver.goBack()) << driver.lastError() << driver.screenText();
            advance(1);
            if (alertTexts().empty()) continue;
            EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/支付结果未知，请稍后点“下一步”查询订单状态"});
            ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        }
        size_t asked = sent("EnquiryOrder");
        ASSERT_TRUE(ui::Application::shared()->receiveURL(kPayURL, "test"));
        ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1 && !alertTexts().empty(); }))
            << driver.screenText();
        advance(1);
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/上一笔订单支付结果未知，请先查询"});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        advance(1);
        EXPECT_EQ(sent("RequestOrder"), orders + 1) << "no second order for the purchase";
        EXPECT_EQ(navigation->topViewController(), centre);

        // The back end tells: the person reads what became of the charge, then the URL's order goes on.
        backend->clearScripts();
        asked = sent("EnquiryOrder");
        ASSERT_TRUE(ui::Application::shared()->receiveURL(kPayURL, "test"));
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        advance(1);
        EXPECT_EQ(alertTexts(), std::vector<std::string>{alipayEnd(orderId, c.charged)});
        EXPECT_EQ(sent("EnquiryOrder"), asked + 1);
        EXPECT_EQ(sent("RequestOrder"), orders + 1);
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        ASSERT_TRUE(paymentScreen());
        EXPECT_EQ(sent("RequestOrder"), orders + 2);
        EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
        EXPECT_EQ(sent("DravikAlipay1"), charges + 1) << "the code charged once";
        ASSERT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
    }
}

// A buyer-code charge whose approval comes once the cashier is back on the order screen is told as an earlier
// order's, and what is still open of that order closes with it: the next pay URL of the purchase is not offered
// "an unpaid order is open", and nothing reads a card for the paid order.
TEST_F(AlipayRoad, ACodeChargeToldAsAnEarlierOrdersClosesWhatIsStillOpenOfItsOrder) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openAlipay()) << driver.screenText();
    pickWay("条码支付");
    ASSERT_TRUE(scannedCode()) << driver.screenText();
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    backend->script("DravikAlipay1", sim::ScriptedReply::hang(sim::BackendReply::success("DravikAlipay1")));
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay1") == 1; }));
    auto taken = *backend->order(orderId);
    taken.status = "paid";
    backend->updateOrder(taken);
    while (!std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController())) {
        ASSERT_TRUE(driver.goBack()) << driver.lastError() << driver.screenText();
        advance(1);
    }
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{alipayEnd(orderId, true)});
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre) << "the paid order's screen closed";

    const size_t orders = sent("RequestOrder");
    ASSERT_TRUE(ui::Application::shared()->receiveURL(kPayURL, "test"));
    advance(1);
    EXPECT_TRUE(alertTexts().empty()) << "no open order offered";
    ASSERT_TRUE(paymentScreen()) << driver.screenText();
    EXPECT_EQ(sent("RequestOrder"), orders + 1);
    EXPECT_NE(ModelQmOrder::shareModelOrder()->orderId(), orderId);
    EXPECT_EQ(sent("DravikAlipay1"), 1u);
}

// Every way of paying an order passes the order's one gate: while a buyer-code charge is out, the order
// screen's card payment (and an Alipay pre-order) is refused; once its outcome is unknown, the card way asks
// the back end first and pays only an order known unpaid; the back end never takes a code charge, a pre-order
// or a QR of an order paid by card.
TEST_F(AlipayRoad, ACardPaymentWaitsForABuyerCodeChargeOfTheSameOrder) {
    NEEDS_VIRTUAL_TIME();
    auto alipay = openAlipay();
    ASSERT_TRUE(alipay) << driver.screenText();
    pickWay("条码支付");
    auto code = scannedCode();
    ASSERT_TRUE(code) << driver.screenText();
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();

    // The code charge is out: back on the order screen, the card way is refused, and so is a pre-order.
    backend->script("DravikAlipay1", sim::ScriptedReply::hang(
                                         sim::BackendReply::failure("DravikAlipay1.Req", "0082", "付款码无效")));
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay1") == 1; }));
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    ASSERT_EQ(navigation->topViewController(), alipay);
    alipay->txtFieldPayType->setText("二维码支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    advance(1);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/当前有订单正在支付"});
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    auto screen = std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    ASSERT_TRUE(screen) << driver.screenText();
    chooseWay("刷卡支付");
    locate();
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    advance(1);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/当前有订单正在支付"});
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_EQ(navigation->topViewController(), screen) << "no card is read";
    EXPECT_EQ(sent("DravikAlipay2"), 0u);

    // Refused by the back end: nothing was charged, and the charge is no longer out; its screen gone, the person
    // reads it as an earlier order's end.
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !road::GateProbe::chargeOut(); }));
    advance(3);
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{alipayEnd(orderId, false)});
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    backend->clearScripts();

    // A code charge whose outcome is unknown: the card way asks first, and pays once the order is unpaid.
    chooseWay("支付宝支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    advance(1);
    pickWay("条码支付");
    ASSERT_TRUE(scannedCode()) << driver.screenText();
    backend->script("DravikAlipay1", sim::ScriptedReply::drop());
    backend->script("EnquiryOrder", sim::ScriptedReply::drop());
    EXPECT_EQ(nextStepAlert(), std::vector<std::string>{"提示/支付结果未知，请稍后点“下一步”查询订单状态"});
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    // Back on the order screen, the order's outcome is its own: the screen asks, and "下一步" asks again.
    size_t asked = sent("EnquiryOrder");
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1 && !alertTexts().empty(); }));
    ASSERT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(screen->outcomeUnknown());
    const std::vector<std::string> stillUnknown{"提示/支付结果未知，请稍后点“下一步”查询订单状态"};
    EXPECT_EQ(alertTexts(), stillUnknown);
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    asked = sent("EnquiryOrder");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == asked + 1 && !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), stillUnknown);
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_EQ(sent("DravikCardPay"), 0u);
    backend->clearScripts();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    advance(3);  // the message of the enquiry that came to nothing goes
    chooseWay("刷卡支付");
    cardWay();
    resultToRoot();
    EXPECT_EQ(sent("DravikCardPay"), 1u);
    EXPECT_EQ(backend->order(orderId)->status, "paid");
}

TEST_F(AlipayRoad, TheWaysRouteByLabelAndFailuresPushNothing) {
    NEEDS_VIRTUAL_TIME();
    auto alipay = openAlipay();
    ASSERT_TRUE(alipay) << driver.screenText();

    // The sound-wave way scans too; its screen hides the bar-code button instead.
    pickWay("声波支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    advance(1);
    auto sonic = std::dynamic_pointer_cast<SonicWaveNFCVC>(navigation->topViewController());
    ASSERT_TRUE(sonic) << driver.screenText();
    EXPECT_EQ(sonic->payType, 1);
    EXPECT_EQ(driver.title(), "声波支付");
    EXPECT_FALSE(driver.isVisible(sonic->btnBarCode));
    EXPECT_FALSE(driver.isVisible(sonic->btnStopReceive));
    EXPECT_TRUE(driver.isVisible(sonic->btnStartReceive));
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    ASSERT_EQ(navigation->topViewController(), alipay);

    // Any other text does nothing.
    alipay->txtFieldPayType->setText("银联支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), alipay);
    EXPECT_TRUE(overlayTexts().empty());

    // Pre-order replies that are no success push nothing: the back end's refusal shows its text; a reply that
    // is no verdict on the pre-order (another request's, one without a response code, an unreadable one) leaves
    // it unknown, and the order's state is asked before another pre-order may go.
    sim::BackendReply bare = sim::BackendReply::success("DravikAlipay2", "预下单成功(无后缀)");
    bare.jsonData(fnd::Value{{"pic_url", "http://127.0.0.1/qr.png"}});
    sim::BackendReply noCode = sim::BackendReply::success("DravikAlipay2.Req", "预下单成功");
    noCode.respCode = "";
    noCode.jsonData(fnd::Value{{"pic_url", "http://127.0.0.1/qr.png"}});
    struct Case {
        sim::ScriptedReply reply;
        const char* shown;  // the refusal shown, or nothing: the order's state is asked, and told
    };
    const Case kCases[] = {
        {sim::ScriptedReply::of(sim::BackendReply::failure("DravikAlipay2.Req", "0080", "订单不存在")), "订单不存在"},
        {sim::ScriptedReply::of(bare), nullptr},
        {sim::ScriptedReply::of(noCode), nullptr},
        {sim::ScriptedReply::raw(200, "not xml"), nullptr},
    };
    alipay->txtFieldPayType->setText("二维码支付");
    size_t asked = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shown ? c.shown : "no verdict");
        const size_t enquiries = sent("EnquiryOrder");
        backend->script("DravikAlipay2", c.reply);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        if (c.shown) {
            ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay2") == asked + 1 && message() == c.shown; }))
                << driver.screenText();
            EXPECT_EQ(sent("EnquiryOrder"), enquiries);
        } else {
            ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay2") == asked + 1 && !alertTexts().empty(); }))
                << driver.screenText();
            EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
            EXPECT_EQ(sent("EnquiryOrder"), enquiries + 1);
            ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        }
        ++asked;
        advance(3);
        backend->clearScripts();
        EXPECT_EQ(navigation->topViewController(), alipay);
    }

    // While the back end cannot tell, a pre-order without its verdict is asked about again, never sent again.
    backend->script("DravikAlipay2", sim::ScriptedReply::of(noCode));
    backend->script("EnquiryOrder", sim::ScriptedReply::drop());
    for (int tap = 0; tap < 2; ++tap) {
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/支付结果未知，请稍后点“下一步”查询订单状态"});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    }
    EXPECT_EQ(sent("DravikAlipay2"), asked + 1) << "no second pre-order";
    backend->clearScripts();
    EXPECT_EQ(OrderSnapshot::now(), before);
}

TEST_F(AlipayRoad, APictureThatIsNoHttpImageLeavesThePictureEmpty) {
    NEEDS_VIRTUAL_TIME();
    // Each QR left is unpaid for good a little after its second of validity.
    fnd::Settings::current().set("payment.qrValiditySeconds", "1");
    auto alipay = openAlipay();
    ASSERT_TRUE(alipay) << driver.screenText();
    pickWay("");
    const std::string echo = backend->echoUrl();
    // A picture of noise whose PNG is over 1 MB, and a small one.
    auto picturePage = [](int side) {
        return [side](const sim::BackendRequest&, sim::BackendSimulator&) {
            media::Bitmap noise(side, side);
            uint32_t seed = 12345;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    noise.setPixel(x, y, {uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), 255});
                }
            const fnd::Bytes png = media::encodePng(noise);
            sim::BackendSimulator::Answer a;
            a.contentType = "image/png";
            a.body.assign(png.begin(), png.end());
            return a;
        };
    };
    backend->setNewsHandler("big.png", picturePage(700));
    backend->setNewsHandler("small.png", picturePage(60));
    struct Case {
        std::string picUrl;
        bool fetched;
    };
    const Case kCases[] = {
        {"file:///etc/hostname", false},   // no other scheme is read
        {"http" + backend->newsUrl().substr(5) + "small.png", false},  // nor plain http
        {echo, true},                      // a page that is no picture
        {backend->newsUrl() + "alipayQr?outTradeNo=404", true},  // not found
        {backend->newsUrl() + "big.png", true},                   // over 1 MB
    };
    for (const auto& c : kCases) {
        sim::BackendReply reply = sim::BackendReply::success("DravikAlipay2.Req");
        reply.jsonData(fnd::Value{{"pic_url", c.picUrl}});
        backend->script("DravikAlipay2", sim::ScriptedReply::of(reply));
        const size_t gets = backend->requests().size();
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        auto qr = topAfter<QRViewController>([&] { return backend->requests().size() > gets; });
        ASSERT_TRUE(qr) << c.picUrl;
        advance(5);
        EXPECT_EQ(qr->imageView->image(), nullptr) << c.picUrl;
        EXPECT_EQ(backend->requests().size() - gets, c.fetched ? 2u : 1u) << c.picUrl;
        backend->clearScripts();
        navigation->popToViewController(alipay, false);
        qr.reset();
        driver.settle();
        // The QR left, the back end is asked how its order stands until it can no longer be paid: unpaid.
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/订单未支付，可重新支付"});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    }
    sim::BackendReply small = sim::BackendReply::success("DravikAlipay2.Req");
    small.jsonData(fnd::Value{{"pic_url", backend->newsUrl() + "small.png"}});
    backend->script("DravikAlipay2", sim::ScriptedReply::of(small));
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto qr = topAfter<QRViewController>([&] { return sent("small.png") == 1; });
    ASSERT_TRUE(qr);
    ASSERT_TRUE(waitFor([&] { return qr->imageView->image() != nullptr; }));
    EXPECT_EQ(qr->imageView->image()->bitmap()->width(), 60);
}

// Each Alipay way takes its charge from the order's gate: while one is out it is kept as that way's, with its
// payer, and the other way's charge does not go; the back end's verdict ends it.
TEST_F(AlipayRoad, EachAlipayWaysChargeIsTheGatesAndHoldsTheOtherWhileItIsOut) {
    NEEDS_VIRTUAL_TIME();
    auto alipay = openAlipay();
    ASSERT_TRUE(alipay) << driver.screenText();
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    const auto gate = road::OrderGate::shared();

    // The QR pre-order is out: it is kept as the QR way's, and the buyer's code is not charged meanwhile (its
    // screen, opened before, is asked to charge while the pre-order's overlay covers the way choice).
    pickWay("条码支付");
    auto code = scannedCode();
    ASSERT_TRUE(code) << driver.screenText();
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(1);
    ASSERT_EQ(navigation->topViewController(), alipay);
    backend->script("DravikAlipay2", sim::ScriptedReply::hang(
                                         sim::BackendReply::failure("DravikAlipay2.Req", "0080", "订单不存在")));
    alipay->txtFieldPayType->setText("二维码支付");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay2") == 1; }));
    EXPECT_EQ(keptCharges(), std::vector<std::string>{std::string("qr ") + kMobileNo + " " + orderId});
    code->rightAction();
    advance(1);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/当前有订单正在支付"});
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_EQ(sent("DravikAlipay1"), 0u);
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !road::GateProbe::chargeOut(); }));
    advance(3);
    EXPECT_TRUE(keptCharges().empty()) << "the back end refused it";

    // The buyer's code charged: kept as the buyer-code way's until the back end's verdict.
    pickWay("条码支付");
    ASSERT_TRUE(scannedCode()) << driver.screenText();
    backend->script("DravikAlipay1", sim::ScriptedReply::hang(
                                         sim::BackendReply::failure("DravikAlipay1.Req", "0082", "付款码无效")));
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay1") == 1; }));
    EXPECT_EQ(keptCharges(), std::vector<std::string>{std::string("buyerCode ") + kMobileNo + " " + orderId});
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !road::GateProbe::chargeOut(); }));
    EXPECT_TRUE(keptCharges().empty());
    EXPECT_EQ(sent("EnquiryOrder"), 0u);
}

// A buyer-code charge out when its payer logs out stays that payer's charge: nobody is asked about it while it is
// out, another user is not held by it, the payer back again waits for it, and its own late reply settles it: paid
// once.
TEST_F(AlipayRoad, ACodeChargeOutAtALogoutIsSettledByItsOwnLateReply) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openAlipay()) << driver.screenText();
    pickWay("条码支付");
    ASSERT_TRUE(scannedCode()) << driver.screenText();
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    const auto gate = road::OrderGate::shared();
    backend->script("DravikAlipay1", sim::ScriptedReply::hang(sim::BackendReply::success("DravikAlipay1.Req", "支付成功")));
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("DravikAlipay1") == 1; }));

    // The payer logs out (the login screen ends the session); another user logs in: not held, not asked.
    app->openLoginViewController();
    advance(0.5);
    constexpr const char* kOther = "13900139000";
    backend->addUser({.mobileNo = kOther, .password = "other135", .userName = kOther, .balance = 5000});
    sessionOf(kOther);
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());
    EXPECT_EQ(road::GateProbe::chargeRefusal(), road::Refusal::None);

    // The payer is back while the charge is still out: not asked about it, and held by it.
    ModelUserInfo::ClearUserInfoDic();
    sessionOf(kMobileNo);
    EXPECT_EQ(sent("EnquiryOrder"), 0u) << "the back end is not done with it";
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(gate->refusal(), road::Refusal::OrderBusy);

    // Its own reply comes late: it settles the charge, and the payer, whose screens went with the session the
    // login screen ended, reads what became of that earlier order.
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{alipayEnd(orderId, true)});
    EXPECT_TRUE(keptCharges().empty());
    EXPECT_EQ(gate->refusal(), road::Refusal::None);
    EXPECT_EQ(sent("DravikAlipay1"), 1u);
    EXPECT_EQ(sent("EnquiryOrder"), 0u);
}

// A buyer-code charge of an earlier session that ends without an answer is asked about by its own order, once its
// payer is back; the order current meanwhile (another user's, kept without a known outcome) is neither asked
// about nor settled by it.
TEST_F(AlipayRoad, ACodeChargeOfAnEarlierSessionAsksAboutItsOwnOrder) {
    NEEDS_VIRTUAL_TIME();
    std::string orderId, otherId;
    ASSERT_NO_FATAL_FAILURE(codeChargeOutThenAnotherUsersOrder(orderId, otherId));

    // The payer's charge runs out of time with no answer.
    advance(61);
    EXPECT_EQ(sent("EnquiryOrder"), 0u) << "neither the current order nor, with its payer away, its own";
    EXPECT_TRUE(alertTexts().empty()) << driver.screenText();
    EXPECT_EQ(keptCharges(), (std::vector<std::string>{std::string("buyerCode ") + kMobileNo + " " + orderId,
                                                       std::string("card ") + kOther + " " + otherId}));

    // Its payer back: asked about its own order.
    logIn(kMobileNo, kAccountPassword);
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1 && !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), orderId);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{alipayEnd(orderId, false)});
    EXPECT_EQ(keptCharges(), std::vector<std::string>{std::string("card ") + kOther + " " + otherId});
}

// Such a charge that ends once its payer is back, the other user's order still the current one, asks about its own
// order then.
TEST_F(AlipayRoad, ACodeChargeOfAnEarlierSessionEndingWithItsPayerBackAsksAboutItsOwnOrder) {
    NEEDS_VIRTUAL_TIME();
    std::string orderId, otherId;
    ASSERT_NO_FATAL_FAILURE(codeChargeOutThenAnotherUsersOrder(orderId, otherId));
    ModelUserInfo::ClearUserInfoDic();
    sessionOf(kMobileNo);
    EXPECT_EQ(sent("EnquiryOrder"), 0u) << "its request is still out";
    ASSERT_EQ(ModelQmOrder::shareModelOrder()->orderId(), otherId);

    advance(61);
    ASSERT_TRUE(waitFor([&] { return sent("EnquiryOrder") == 1 && !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), orderId);
    EXPECT_EQ(keptCharges(), std::vector<std::string>{std::string("card ") + kOther + " " + otherId});
}

// A QR shown is the order's charge: no other way pays the purchase while it is up; once it is left the back end
// is asked how the order stands, and a QR the buyer's wallet paid is told as paid.
TEST_F(AlipayRoad, AQrShownIsAChargeOutUntilTheBackEndSaysHowItsOrderStands) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openAlipay()) << driver.screenText();
    pickWay("二维码支付");
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    const auto gate = road::OrderGate::shared();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    auto qr = topAfter<QRViewController>([&] { return sent("DravikAlipay2") == 1; });
    ASSERT_TRUE(qr) << driver.screenText();
    EXPECT_TRUE(road::GateProbe::chargeOut());
    EXPECT_EQ(keptCharges(), std::vector<std::string>{std::string("qr ") + kMobileNo + " " + orderId});
    EXPECT_FALSE(gate->mayTake()) << "no other way pays the purchase";
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/当前有订单正在支付"});
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_EQ(sent("EnquiryOrder"), 0u);

    // The buyer's wallet pays it; the person leaves the QR.
    auto paidByWallet = *backend->order(orderId);
    paidByWallet.status = "paid";
    backend->updateOrder(paidByWallet);
    qr->leftAction();
    qr.reset();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{alipayEnd(orderId, true)});
    EXPECT_EQ(sent("EnquiryOrder"), 1u);
    EXPECT_EQ(last("EnquiryOrder")->field("orderId"), orderId);
    EXPECT_TRUE(keptCharges().empty());
    EXPECT_FALSE(road::GateProbe::chargeOut());
}

// With the back end down a QR asked for is no charge: "网络连接失败", nothing kept, nothing asked; the next tap,
// with the back end up again, makes the QR.
TEST_F(AlipayRoad, AQrAskedWhileTheBackEndIsDownIsNoCharge) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openAlipay()) << driver.screenText();
    pickWay("二维码支付");
    backend->stop();
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    advance(3);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/网络连接失败"});
    EXPECT_FALSE(networkFailureShown()) << "one message";
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_TRUE(keptCharges().empty());
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome());

    ASSERT_TRUE(backend->start());
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_TRUE(topAfter<QRViewController>([&] { return sent("DravikAlipay2") == 1; })) << driver.screenText();
    EXPECT_EQ(sent("EnquiryOrder"), 0u);
}


// A QR pre-order the back end refuses because it has ended the session makes no QR: nothing is out for a buyer to
// pay. Once its payer has logged in again its order is asked about at once and told unpaid, and the same purchase
// makes a new order, not refused as one still being paid.
TEST_F(AlipayRoad, AQrPreOrderRefusedForAnEndedSessionIsNoQrOut) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openAlipay()) << driver.screenText();
    pickWay("二维码支付");
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    backend->endSessions(kMobileNo);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([] { return !ModelUserInfo::userDidLogin(); })) << driver.screenText();
    advance(1);
    EXPECT_EQ(sent("DravikAlipay2"), 1u);
    EXPECT_TRUE(backend->alipayOrders().empty()) << "no QR was made";

    logIn(kMobileNo, kAccountPassword);
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{alipayEnd(orderId, false)});
    EXPECT_EQ(sent("EnquiryOrder"), 1u) << "asked once, not watched as a QR out";
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_TRUE(keptCharges().empty());
    ASSERT_TRUE(ui::Application::shared()->receiveURL(kPayURL, "test"));
    EXPECT_TRUE(paymentScreen()) << driver.screenText();
}
}  // namespace
