#include "payment/RequestOrderViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "protocol/ModelQmOrder.h"

namespace {

void tellOrderPaySucceed(const std::shared_ptr<fnd::Object>& target, bool success) {
    if (target && fnd::Registry::responds(*target, "orderPaySucceed:")) {
        fnd::Registry::call(*target, "orderPaySucceed:", {fnd::Value(success)});
    }
}

}  // namespace

void RequestOrderViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<RequestOrderViewController>("RequestOrderViewController")
        .method("paySucceed:msg:", [](RequestOrderViewController& self, const fnd::Arguments& a) {
            self.paySucceed(a.at(0).boolValue(), a.at(1).stringValue());
        });
}

void RequestOrderViewController::viewDidLoad() {
    setTitle("确认订单");
    VarnelViewController::viewDidLoad();
    const auto order = ModelQmOrder::shareModelOrder();
    const std::string lines[] = {order->orderDesc, amountHandle(order->orderAmount / 100.0), order->orderId()};
    double y = 20;
    for (const std::string& line : lines) {
        auto label = ui::makeView<ui::Label>(ui::Rect(20, y, 280, 30));
        label->setText(line);
        view()->addSubview(label);
        y += 40;
    }
}

void RequestOrderViewController::paySucceed(bool success, const std::string& msg) {
    tellOrderPaySucceed(std::dynamic_pointer_cast<fnd::Object>(ui::Application::shared()->delegate()), success);
    auto delegate = std::dynamic_pointer_cast<ui::AlertViewDelegate>(sharedSelf<RequestOrderViewController>());
    fnd::make<ui::AlertView>("提示", msg, delegate, std::string("确定"))->show();
    tellOrderPaySucceed(ModelQmOrder::shareModelOrder()->viewController, success);
}

void RequestOrderViewController::alertViewDidDismissWithButtonIndex(ui::AlertView&, int) {
    ModelQmOrder::clearOrder();
}
