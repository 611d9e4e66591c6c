#include "protocol/ModelQmOrder.h"

#include "common/Money.h"
#include "protocol/RecordText.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/ViewController.h"

std::optional<int32_t> ModelQmOrder::fenAmount(std::string_view text) {
    // The amount reader's exact fen, written without a point.
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    const auto fen = Money::exactFen(text, true);
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    return static_cast<int32_t>(*fen);
}

std::shared_ptr<ModelQmOrder> ModelQmOrder::shareModelOrder() { return fnd::Shared<ModelQmOrder>::instance(); }

void ModelQmOrder::clearOrder() { shareModelOrder()->clearOrderElements(); }

void ModelQmOrder::clearOrderElements() {
    for (std::string* text : {&merchantName, &merchantId, &productId, &mobileNo, &orderId_, &transLogo, &orderDesc,
                              &orderRemark, &c2corderid, &cardPayType, &cardid, &cardnum, &blesstype, &sendWord,
                              &feeCode}) {
        text->clear();
    }
    viewController.reset();
    cardPayFields = {};
    accountPayFields = {};
    payNote.clear();
    outcome = nullptr;
    afterApproval = nullptr;
    orderType = 0;
    realAmount = 0;
    orderAmount = 0;
    needHandsign = false;
    orderDescIsCardNo = false;
    outside = false;
    hasClear_ = true;
}

void ModelQmOrder::setOrderId(std::string orderId) {
    orderId_ = std::move(orderId);
    hasClear_ = false;
}

bool ModelQmOrder::fill(const Form& form) {
    if (admit()) return false;
    clearOrderElements();
    ++serial_;
    orderType = form.orderType;
    merchantId = form.merchantId;
    productId = form.productId;
    merchantName = form.merchantName;
    mobileNo = form.mobileNo;
    orderAmount = form.orderAmount;
    orderDesc = form.orderDesc;
    orderDescIsCardNo = form.orderDescIsCardNo;
    orderRemark = form.orderRemark;
    payTypeDics = form.payTypeDics;
    needHandsign = form.needHandsign;
    outside = form.outside;
    if (form.orderId) setOrderId(*form.orderId);
    transLogo = form.transLogo;
    feeCode = form.feeCode;
    blesstype = form.blesstype;
    sendWord = form.sendWord;
    cardPayType = form.cardPayType;
    c2corderid = form.c2corderid;
    cardid = form.cardid;
    cardnum = form.cardnum;
    cardPayFields = form.cardPayFields;
    accountPayFields = form.accountPayFields;
    payNote = form.payNote;
    viewController = form.viewController;
    outcome = form.outcome;
    afterApproval = form.afterApproval;
    return true;
}

const char* ModelQmOrder::admit() {
    if (askOutcome_) {
        // A copy: the enquiry may settle the outcome at once.
        const AskOutcome ask = askOutcome_;
        ask();
    }
    return refusal();
}

const char* ModelQmOrder::refusal() const {
    if (askOutcome_) return kOutcomeUnknown;
    return busy() ? kOrderBusy : nullptr;
}

bool ModelQmOrder::busy() const {
    if (askOutcome_ || !registration_.expired()) return true;
    return !holder_.expired() && heldSerial_ == serial_ && !hasClear_;
}

std::shared_ptr<void> ModelQmOrder::hold() {
    auto token = std::make_shared<int>(0);
    holder_ = token;
    heldSerial_ = serial_;
    return token;
}

std::shared_ptr<void> ModelQmOrder::registering() {
    auto token = std::make_shared<int>(0);
    registration_ = token;
    return token;
}

void ModelQmOrder::outcomeUnknown(AskOutcome ask) { askOutcome_ = std::move(ask); }

void ModelQmOrder::outcomeSettled() { askOutcome_ = nullptr; }

void ModelQmOrder::takeRegistration(const fnd::Dictionary& reply) {
    if (outside) merchantName = recordText(reply["merchantName"]).value_or("");
}
