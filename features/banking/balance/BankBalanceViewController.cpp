#include "features/banking/balance/BankBalanceViewController.h"

#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "reader/manager/QmPOSManager.h"

namespace banking {

std::string balanceText(const std::string& fen) {
    // Read exactly, its sign kept (a card may be overdrawn); no balance is 0, and a text that is no whole fen
    // is shown as no number at all.
    if (fen.empty()) return "￥0.00";
    const auto value = Money::fenOf(fnd::Value(fen), true);
    return value ? "￥" + Money::yuanText(*value) : std::string("--");
}

}  // namespace banking

namespace {

using Layer = road::ReplyCheck::Layer;

// Every message of the enquiry is an alert: a failed request under "提示", a refusal under "失败", and the
// reply of another request as the title of an empty one.
const road::ReplyCheck& balanceCheck() {
    static const road::ReplyCheck check =
        road::ReplyCheck(BankBalanceViewController::kRequest)
            .sink(road::alert("提示", "知道了"))
            .sink({Layer::OtherRequest}, [](const std::string& title) { MsgHelp::alertTitle(title, ""); })
            .sink({Layer::RespCode}, road::alert("失败", "知道了"));
    return check;
}

}  // namespace

void BankBalanceViewController::registerClass() {
    fnd::Registry::define<BankBalanceViewController>("BankBalanceViewController");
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
    nextBtn->addAction([this] { nextBtnClick(); });
    view()->addSubview(nextBtn);
    auto weak = weakSelf<BankBalanceViewController>();
    fnd::performAfterDelay(sharedSelf(), "nextBtnClick:", {}, fnd::fromSeconds(kStartDelaySeconds), [weak] {
        if (auto self = weak.lock()) self->nextBtnClick();
    });
}

void BankBalanceViewController::viewWillDisappear(bool animated) {
    VarnelViewController::viewWillDisappear(animated);
    if (parentViewController()) return;  // covered by a screen above it, not left
    cardRead_.stop();
    if (!enquiring()) cardRead_.cancel();
}

void BankBalanceViewController::nextBtnClick() {
    // The reader runs an enquiry for an order of that kind; nothing of an earlier order rides on it. An
    // enquiry of this screen still out gives way to the new one.
    cardRead_.keepWhileOut(nullptr);
    road::OrderForm enquiry;
    enquiry.orderType = 2;
    enquiry.transLogo = QmPOSManager::getTransLogo();
    enquiry.orderId = kNoOrderId;
    if (!road::fillEnquiry(enquiry, road::shortMessage())) return;
    balanceView->setHidden(true);
    balanceLbl->setText("");
    std::weak_ptr<BankBalanceViewController> weak = weakSelf<BankBalanceViewController>();
    cardRead_.readCardData(sharedSelf<ui::ViewController>(), [weak] {
        if (auto self = weak.lock()) self->cardReady();
    });
    // The reader and the enquiry read the order: no other order replaces it until the reader is done.
    cardRead_.keepWhileOut(road::OrderGate::shared()->hold());
}

void BankBalanceViewController::cardReady() {
    if (road::switchedOff(ModelTradeControl::TradeControlKey(kRequest))) {
        cardRead_.cancel();
        return;
    }
    const bool sent = cardRead_.send(
        [this](const std::string& cardInfo, const std::string& password) { return readFinished(cardInfo, password); });
    if (!sent) cardRead_.end(CardRead::Outcome::RequestFailed, kEnquiryFailed);
}

bool BankBalanceViewController::readFinished(const std::string& cardInfo, const std::string& password) {
    auto order = ModelQmOrder::shareModelOrder();
    // The switch was asked before the card was read.
    const road::Request request =
        road::Request(kRequest, {{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                 {"cardInfo", cardInfo},
                                 {"cardPassword", password},
                                 {"transLogNo", order->transLogo},
                                 {"orderId", order->orderId()},
                                 {"obj_loading", "发送请求中,请稍候..."},
                                 {"encodetype", "bankpassword"}})
            .check(balanceCheck())
            .unswitched();
    return road::send(
        *this, request, [this](const road::Reply& reply) { enquiryReplied(reply); },
        [this] {
            // No reply, not even after the request client's time-out: the request client says so, and the
            // reader hears that the enquiry failed rather than waiting for its own time-out.
            cardRead_.end(CardRead::Outcome::NoReply, kEnquiryFailed);
        });
}

bool BankBalanceViewController::enquiring() { return requestGate().out(kRequest); }

void BankBalanceViewController::enquiryReplied(const road::Reply& reply) {
    // The reader waits for the outcome of its read: a refusal and a reply that brings no balance are failures.
    if (reply.outcome.layer == Layer::RespCode) {
        cardRead_.end(CardRead::Outcome::Declined, kEnquiryFailed);
    } else if (!reply.passed()) {
        cardRead_.end(CardRead::Outcome::RequestFailed, kEnquiryFailed);
    }
    reply.show();
    if (reply.passed()) handleBankCardBalance(reply.outcome.payload);
}

void BankBalanceViewController::handleBankCardBalance(const fnd::Value& reply) {
    const std::string balance = reply["balance"].stringValue();
    cardRead_.end(CardRead::Outcome::Approved, balance);
    balanceView->setHidden(false);
    balanceLbl->setText(banking::balanceText(balance));
}
