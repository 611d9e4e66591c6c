// Server replies of any bytes through the personal screens' own reply handlers: the personal centre's balance
// and user information, the points balance, the senior certification, the Alipay order records (the list's
// page, an order's detail behind its row, and an order's state as its screen shows it), and the three Alipay
// payment screens: the way choice's QR pre-order ("DravikAlipay2"), the QR's state ("HomeLifeHL0005") and list
// ("HomeLifeHL0006"), and the buyer's code's charge ("DravikAlipay1") and its state.
#include <cstddef>
#include <cstdint>

#include "features/personal/PersonalClasses.h"
#include "features/personal/alipay/AplipayViewController.h"
#include "features/personal/alipay/OrderListVC.h"
#include "features/personal/alipay/OrderStatusVC.h"
#include "features/personal/alipay/QRViewController.h"
#include "features/personal/alipay/SonicWaveNFCVC.h"
#include "fuzz/app_fuzz_screens.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/PyConn.h"

namespace {

fuzz_screens::Harness& harness() {
    static fuzz_screens::Harness h("features_personal_replies_fuzz", registerPersonalClasses);
    return h;
}

void orderList() {
    harness().show<OrderListVC>("OrderListVC", [](OrderListVC& list) {
        list.reponseData = fnd::Array{fnd::Value{{"out_trade_no", "SIM000000000001"},
                                                 {"order_status", "2"},
                                                 {"order_date", "20261214"},
                                                 {"order_time", "101502"},
                                                 {"price", "123"},
                                                 {"totalfee", "123.45"}}};
        if (list.tableView_()) list.tableView_()->reloadData();
        harness().pickFirstRow();
    });
}

// The state reply as the screen is handed it.
void orderState(const uint8_t* data, size_t size) {
    const auto reply = PyConn::parseReply(200, fnd::ByteView(data, size));
    harness().show<OrderStatusVC>("OrderStatusVC", [&reply](OrderStatusVC& status) {
        status.reponseData = reply ? fnd::Value(*reply) : fnd::Value(fnd::Dictionary{});
        if (status._tableView) status._tableView->reloadData();
    });
}

// The order the Alipay screens charge, made afresh with no payment kept: an earlier input's charge of unknown
// outcome would hold every later one.
void makeOrder() {
    fnd::UserDefaults::standard().removeObjectForKey("UnsettledOrders");
    ModelQmOrder::Form form;
    form.orderType = 1;
    form.merchantId = "0000000002";
    form.productId = "0000000001";
    form.mobileNo = "13800138000";
    form.orderAmount = 12345;
    form.orderId = "202600001250";
    ModelQmOrder::shareModelOrder()->fill(form);
}

// The way choice's QR: its pre-order, then the QR screen it opens, its state and its list, and back.
void qrWay() {
    makeOrder();
    harness().show<AplipayViewController>("AplipayViewController", [](AplipayViewController& way) {
        way.toQR();
        harness().settle();
        auto navigation = way.navigationController();
        if (const auto qr = navigation ? std::dynamic_pointer_cast<QRViewController>(navigation->topViewController()) : nullptr) {
            qr->checkOrderState();
            harness().settle();
            qr->orderList();
            harness().settle();
            qr->leftAction();
        }
    });
    fnd::UserDefaults::standard().removeObjectForKey("UnsettledOrders");
}

// The QR screen as the pre-order's reply opens it: its state and its list.
void qrScreen() {
    makeOrder();
    auto qr = fnd::make<QRViewController>();
    qr->responseData = fnd::Value{{"pic_url", "http://127.0.0.1/qr.png"}};
    harness().show<QRViewController>(qr, [](QRViewController& screen) {
        screen.checkOrderState();
        harness().settle();
        screen.orderList();
    });
}

// The buyer's code scanned and charged, then its state asked.
void codeWay() {
    makeOrder();
    auto code = fnd::make<SonicWaveNFCVC>();
    harness().show<SonicWaveNFCVC>(code, [](SonicWaveNFCVC& screen) {
        if (screen.accountTextField) screen.accountTextField->setText("281234567890123456");
        screen.rightAction();
        harness().settle();
        screen.checkOrderState();
    });
    fnd::UserDefaults::standard().removeObjectForKey("UnsettledOrders");
}

}  // namespace

// A screen shown for each input.
extern "C" long posFuzzReplayRuns() { return 300; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness().play(data, size,
                   {{{"DravikAcctEnquiry", "UserInfoQuery"}, [] { harness().show("PersonalViewController"); }},
                    {{"DravikAcctEnquiry"}, [] { harness().show("MyPointsViewController"); }},
                    {{"SeniorRealNameAuth"}, [] { harness().show("SeniorCertificationViewController"); }},
                    {{"HomeLifeHL0006", "HomeLifeHL0007"}, orderList},
                    {{"HomeLifeHL0005"}, [data, size] { orderState(data, size); }},
                    {{"DravikAlipay2.Req", "EnquiryOrder"}, qrWay},
                    {{"HomeLifeHL0005", "HomeLifeHL0006"}, qrScreen},
                    {{"DravikAlipay1.Req", "HomeLifeHL0005", "EnquiryOrder"}, codeWay}});
    return 0;
}
