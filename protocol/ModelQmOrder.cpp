/*
 * Holds the single payment order of the process and the rules for replacing it. fill clears the
 * order, counts a new serial and copies the form; setOrderId then gives it an id, and
 * takeRegistration marks that id as answered by the back end. That order of calls matters, because
 * setting an id drops an earlier registration.
 */
#include "protocol/ModelQmOrder.h"

#include <functional>
#include <utility>

#include "common/Money.h"
#include "protocol/RecordText.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/ViewController.h"

// The text "1250" gives 1250 fen, while "12.50" gives nothing.
std::optional<int32_t> ModelQmOrder::fenAmount(std::string_view text) {
    // The amount reader's exact fen, written without a point.
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    const auto fen = Money::exactFen(text, true);
    // The range check has to precede the cast to 32 bits below.
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    return static_cast<int32_t>(*fen);
}

std::shared_ptr<ModelQmOrder> ModelQmOrder::shareModelOrder() { return fnd::Shared<ModelQmOrder>::instance(); }

void ModelQmOrder::clearOrder() { shareModelOrder()->clearOrderElements(); }

// Leaves serial_, so that counting goes on across clearings, and also orderRequest and
// payTypeDics.
void ModelQmOrder::clearOrderElements() {
    // A new text member has to join this list, or its value carries over into the next order.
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
    registered_ = false;
    registration_ = 0;
}

void ModelQmOrder::setOrderId(std::string orderId) {
    orderId_ = std::move(orderId);
    hasClear_ = false;
    registered_ = false;
    registration_ = 0;
}

void ModelQmOrder::fill(const Form& form) {
    clearOrderElements();
    // From here on isCurrent fails for a screen that kept an earlier serial.
    ++serial_;
    orderType = form.orderType;
    merchantId = form.merchantId;
    productId = form.productId;
    merchantName = form.merchantName;
    mobileNo = form.mobileNo;
    // realAmount is not in the form and stays 0 from the clearing.
    orderAmount = form.orderAmount;
    orderDesc = form.orderDesc;
    orderDescIsCardNo = form.orderDescIsCardNo;
    orderRemark = form.orderRemark;
    payTypeDics = form.payTypeDics;
    needHandsign = form.needHandsign;
    outside = form.outside;
    // Without an id the order still counts as cleared, and isCurrent stays false until setOrderId
    // is called.
    if (form.orderId) {
        setOrderId(*form.orderId);
        // Must follow setOrderId, which resets the flag.
        registered_ = form.registered;
    }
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
}

namespace {
uint64_t g_registrationsTaken = 0;  // main thread only, as the order is
}  // namespace

uint64_t ModelQmOrder::registrationsTaken() { return g_registrationsTaken; }

void ModelQmOrder::takeRegistration(const fnd::Dictionary& reply) {
    registered_ = true;
    // Counting up first makes the first registration 1 and leaves 0 for none. Clearing resets the
    // order's number but not the counter: after 3 and a clearing, the next is 4.
    registration_ = ++g_registrationsTaken;
    if (outside) merchantName = recordText(reply["merchantName"]).value_or("");
}
