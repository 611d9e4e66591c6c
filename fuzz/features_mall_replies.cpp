// Server replies of any bytes through the mall screens' own reply handlers: the shop's goods, the order list
// and an order's detail (opened from the list and on its own) with its cancellation, the gift packs sent and
// received, and the golden points account lookup.
#include <cstddef>
#include <cstdint>

#include "features/mall/MallClasses.h"
#include "features/mall/gifts/GiftSearchVC.h"
#include "features/mall/goldpoints/GoldenPointsVC.h"
#include "features/mall/shop/GoodsOrderDetailViewController.h"
#include "fuzz/app_fuzz_screens.h"
#include "platform/ui/TextField.h"

namespace {

fuzz_screens::Harness& harness() {
    static fuzz_screens::Harness h("features_mall_replies_fuzz", registerMallClasses);
    return h;
}

void giftSearch(int giftType) {
    harness().show<GiftSearchVC>("GiftSearchVC", [giftType](GiftSearchVC& search) {
        if (!search.txtFeildStartDate || !search.txtFeildEndDate) return;
        search.giftType = giftType;
        search.txtFeildStartDate->setText("2026-12-01");
        search.txtFeildEndDate->setText("2026-12-14");
        search.searchGift();
    });
}

}  // namespace

// A screen shown for each input.
extern "C" long posFuzzReplayRuns() { return 300; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness().play(
        data, size,
        {{{"QmCommodityQuery"}, [] { harness().show("QmEMBViewController"); }},
         {{"QmOrderQuery", "QmOrderQueryDetail"},
          [] { harness().show<ui::ViewController>("GoodsOrderListViewController", [](ui::ViewController&) {
                   harness().pickFirstRow();
               }); }},
         {{"QmOrderQueryDetail", "QmUpdateOrder"},
          [] { harness().show<GoodsOrderDetailViewController>("GoodsOrderDetailViewController",
                                                              [](GoodsOrderDetailViewController& detail) {
                                                                  detail.orderId = "MO900001";
                                                                  detail.requestOrderDetail();
                                                                  detail.requestOrderCancel();
                                                              }); }},
         {{"DVGetSenderTradeInfo"}, [] { giftSearch(0); }},
         {{"DVGetRecverTradeInfo"}, [] { giftSearch(1); }},
         {{"GoldGO0001"}, [] {
              harness().show<GoldenPointsVC>("GoldenPointsVC", [](GoldenPointsVC& points) {
                  if (!points.txtFeildPoints) return;
                  points.txtFeildPoints->setText("13800138000");
                  points.nextBtnClick();
              });
          }}});
    return 0;
}
