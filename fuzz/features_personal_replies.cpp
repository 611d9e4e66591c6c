// Server replies of any bytes through the personal screens' own reply handlers: the personal centre's balance
// and user information, the points balance, the senior certification, and the Alipay order records: the
// list's page, an order's detail behind its row, and an order's state as its screen shows it.
#include <cstddef>
#include <cstdint>

#include "features/personal/PersonalClasses.h"
#include "features/personal/alipay/OrderListVC.h"
#include "features/personal/alipay/OrderStatusVC.h"
#include "fuzz/app_fuzz_screens.h"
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

}  // namespace

// A screen shown for each input.
extern "C" long posFuzzReplayRuns() { return 300; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness().play(data, size,
                   {{{"DravikAcctEnquiry", "UserInfoQuery"}, [] { harness().show("PersonalViewController"); }},
                    {{"DravikAcctEnquiry"}, [] { harness().show("MyPointsViewController"); }},
                    {{"SeniorRealNameAuth"}, [] { harness().show("SeniorCertificationViewController"); }},
                    {{"HomeLifeHL0006", "HomeLifeHL0007"}, orderList},
                    {{"HomeLifeHL0005"}, [data, size] { orderState(data, size); }}});
    return 0;
}
