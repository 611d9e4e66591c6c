#include "features/life/WebViewController/PartnerShopViewController.h"

#include "app/web/WebSettings.h"
#include "platform/foundation/Log.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {
std::string mobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }
}  // namespace

void PartnerShopViewController::useStartPage() { rootUrl = web::setting(startUrlSetting()); }

void PartnerShopViewController::answerUser() { answer(kAnswerUser, pageorder::userInfoAnswer(mobileNo())); }

void PartnerShopViewController::makeOrder(const fnd::Value& order) {
    std::string refusal;
    auto form = pageorder::orderForm(order, shop(), mobileNo(), pageorder::maxFen(), &refusal);
    if (!form) {
        if (!refusal.empty()) showErrorMsg(refusal);
        fnd::Log::info("web", "a page order was refused");
        const fnd::Value id = order.isDictionary() ? order["orderid"] : fnd::Value();
        answer(kAnswerOrder, pageorder::payAnswer(false, pageorder::orderIdOf(id).value_or("")));
        return;
    }
    form->viewController = sharedSelf<ui::ViewController>();
    form->outcome = [weak = weakSelf<PartnerShopViewController>()](bool success) {
        if (auto self = weak.lock()) self->orderPaySucceed(success);
    };
    // A page order while another is being paid is refused, and the page hears so.
    if (!road::pay(*this, *form)) {
        answer(kAnswerOrder, pageorder::payAnswer(false, form->orderDesc));
        return;
    }
    orderId_ = form->orderDesc;
}

void PartnerShopViewController::orderPaySucceed(bool success) {
    // The order may have been cleared by now: the page hears the id of the order it handed over.
    const std::string current = ModelQmOrder::shareModelOrder()->orderDesc;
    answer(kAnswerOrder, pageorder::payAnswer(success, current.empty() ? orderId_ : current));
}
