/*
 * Shows a single order record: the panel is added to the view first and then filled from the first
 * record, if the opener handed one over.
 */
#include "features/personal/alipay/OrderDetailVC.h"

#include "features/personal/alipay/AlipayOrderRecord.h"
#include "platform/foundation/Registry.h"

void OrderDetailVC::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<OrderDetailVC>("OrderDetailVC");
}

void OrderDetailVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("订单列表");
    initBackTitle("back");
    alipay::addOrderPanel(*view(), view()->bounds().size.width);
    if (!reponseData.empty()) alipay::fillOrderPanel(*view(), reponseData.front());
}
