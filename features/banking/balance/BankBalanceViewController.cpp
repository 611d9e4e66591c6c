#include "features/banking/balance/BankBalanceViewController.h"

#include <cstdlib>

#include "common/Money.h"
#include "common/MsgHelp.h"
#include "features/kit/OrderForm.h"
#include "features/kit/ReplyCheck.h"
#include "payment/SwipeViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "reader/manager/QmPOSManager.h"

namespace banking {

std::string balanceText(const std::string& fen) {
    // The integer value of the text: leading digits after an optional sign, 0 when there are none.
    const long long value = std::strtoll(fen.c_str(), nullptr, 10);
    return "￥" + Money::yuanText(value);
}

}  // namespace banking

namespace {

using Layer = kit::ReplyCheck::Layer;

// Every message of the enquiry is an alert: a failed request under "提示", a refusal under "失败", and the
// reply of another request as the title of an empty one.
const kit::ReplyCheck& balanceCheck() {
    static const kit::ReplyCheck check =
        kit::ReplyCheck(BankBalanceViewController::kRequest)
            .sink(kit::alert("提示", "知道了"))
            .sink({Layer::OtherRequest}, [](const std::string& title) { MsgHelp::alertTitle(title, ""); })
            .sink({Layer::RespCode}, kit::alert("失败", "知道了"));
    return check;
}

}  // namespace

void BankBalanceViewController::registerClass() {
    fnd::Registry::define<BankBalanceViewController>("BankBalanceViewController")
        .method("nextBtnClick:", [](BankBalanceViewController& s, const fnd::Arguments&) { s.nextBtnClick(); });
}

void BankBalanceViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("余额查询");
    initBackTitle("back");
    balanceView = ui::makeView<ui::View>(ui::Rect(10, 20, 300, 60));
    auto caption = ui::makeView<ui::Label>(ui::Rect(10, 5, 100, 50));
    caption->setText("卡内余额：");
    balanceView->addSubview(caption);
    balanceLbl = ui::makeView<ui::Label>(ui::Rect(110, 5, 180, 50));
    balanceView->addSubview(balanceLbl);
    balanceView->setHidden(true);
    balanceLbl->setText("");
    view()->addSubview(balanceView);
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 100, 300, 40));
    nextBtn->setTitle(std::string(kButton));
    nextBtn->setTitleColor(ui::Color::white());
    nextBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    nextBtn->layer().cornerRadius = 2;
    nextBtn->addTarget(sharedSelf(), "nextBtnClick:", ui::ControlEventTouchUpInside);
    view()->addSubview(nextBtn);
    auto weak = weakSelf<BankBalanceViewController>();
    fnd::performAfterDelay(sharedSelf(), "nextBtnClick:", {}, fnd::fromSeconds(kStartDelaySeconds), [weak] {
        if (auto self = weak.lock()) self->nextBtnClick();
    });
}

void BankBalanceViewController::nextBtnClick() {
    // The reader runs an enquiry for an order of that kind; nothing of an earlier order rides on it.
    kit::OrderForm enquiry;
    enquiry.orderType = 2;
    enquiry.transLogo = QmPOSManager::getTransLogo();
    enquiry.orderId = kNoOrderId;
    if (!kit::fillEnquiry(enquiry, kit::shortMessage())) return;
    balanceView->setHidden(true);
    balanceLbl->setText("");
    auto swipe = ui::LayoutRegistry::createScreen("SwipeViewController");
    MsgHelp::defaultMsgHelp()->startHUDmessage();

    // The reader's handlers may outlive the screen: they hold it weakly and act on the main queue.
    std::weak_ptr<BankBalanceViewController> weak = weakSelf<BankBalanceViewController>();
    auto popToSelf = [weak](bool animated) {
        auto self = weak.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        if (navigation && navigation->topViewController() != self) navigation->popToViewController(self, animated);
    };
    QmPOSManager::sharedQmPOSManager()->getCardData(
        [weak, swipe, popToSelf](const std::string& message, POSStateType state) {
            fnd::DispatchQueue::main().async([weak, swipe, popToSelf, message, state] {
                auto self = weak.lock();
                if (!self) return;
                auto navigation = self->navigationController();
                const bool swipeOnTop =
                    navigation && std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController());
                switch (state) {
                    case POSStateWaitingForCard:
                        MsgHelp::defaultMsgHelp()->stopHUDmessage();
                        if (navigation && !swipeOnTop && swipe) navigation->pushViewController(swipe, true);
                        break;
                    case POSStateEnded:
                        MsgHelp::defaultMsgHelp()->stopHUDmessage();
                        if (swipeOnTop) popToSelf(false);
                        MsgHelp::alertTitle("提示", message);
                        break;
                    case POSStateBusy: MsgHelp::defaultMsgHelp()->stopHUDmessage(); break;
                    default: break;
                }
            });
        },
        [weak, popToSelf](const std::string& text, const std::optional<std::string>& password, bool ok) {
            fnd::DispatchQueue::main().async([weak, popToSelf, text, password, ok] {
                auto self = weak.lock();
                if (!self) return;
                MsgHelp::defaultMsgHelp()->stopHUDmessage();
                popToSelf(true);
                if (!ok) {
                    MsgHelp::alertTitle("提示", text);
                    return;
                }
                self->readFinished(text, password.value_or(""));
            });
        });
}

void BankBalanceViewController::readFinished(const std::string& cardInfo, const std::string& password) {
    if (ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey(kRequest))) return;
    auto order = ModelQmOrder::shareModelOrder();
    PyConn::AsyncRequest(sharedSelf(), AppDelegateServices::apiURLString(),
                         fnd::Dictionary{{"application", kRequest},
                                         {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                         {"cardInfo", cardInfo},
                                         {"cardPassword", password},
                                         {"transLogNo", order->transLogo},
                                         {"orderId", order->orderId()},
                                         {"obj_loading", "发送请求中,请稍候..."},
                                         {"encodetype", "bankpassword"}});
}

void BankBalanceViewController::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    const auto outcome = balanceCheck().evaluate(parseRequest(*request));
    // The reader waits for the outcome of its read: it hears an unreadable reply and a refusal as a failure.
    if (outcome.layer == Layer::Unreadable || outcome.layer == Layer::RespCode) {
        QmPOSManager::sharedQmPOSManager()->posPaySucceed(false, "查询失败");
    }
    balanceCheck().show(outcome);
    if (outcome.passed()) handleBankCardBalance(outcome.payload);
}

void BankBalanceViewController::handleBankCardBalance(const fnd::Value& reply) {
    const std::string balance = reply["balance"].stringValue();
    QmPOSManager::sharedQmPOSManager()->posPaySucceed(true, balance);
    balanceView->setHidden(false);
    balanceLbl->setText(banking::balanceText(balance));
}
