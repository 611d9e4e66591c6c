#include "protocol/ModelQmOrder.h"

#include <functional>
#include <utility>

#include "common/Money.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/RecordText.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ViewController.h"

namespace {

// The orders whose payment has no known outcome, of each user who paid one, as a list of
// {"mobileNo", "orderId", "orderAmt", "merchantId", "productId", "merchantName"}, all texts; a charge that
// is out has "out" "1" besides.
constexpr const char* kUnsettledKey = "UnsettledOrders";
constexpr const char* kOutKey = "out";

std::string sessionMobileNo() { return recordText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")).value_or(""); }

fnd::Array keptOrders() {
    const fnd::Value kept = fnd::UserDefaults::standard().arrayForKey(kUnsettledKey);
    return kept.array() ? *kept.array() : fnd::Array{};
}

// Written at once, so that the order is kept whatever ends the process next.
void keepOrders(fnd::Array orders) {
    auto& defaults = fnd::UserDefaults::standard();
    if (orders.empty()) {
        defaults.removeObjectForKey(kUnsettledKey);
    } else {
        defaults.setObject(fnd::Value(std::move(orders)), kUnsettledKey);
    }
    defaults.synchronize();
}

// An entry that is not such a record is passed over.
std::optional<ModelQmOrder::Unsettled> readKept(const fnd::Value& entry) {
    if (!recordText(entry["orderId"]) || !recordText(entry["mobileNo"])) return std::nullopt;
    const auto text = [&entry](const char* key) { return recordText(entry[key]).value_or(""); };
    return ModelQmOrder::Unsettled{text("orderId"),    ModelQmOrder::fenAmount(text("orderAmt")).value_or(0),
                                   text("merchantId"), text("productId"),
                                   text("merchantName"), text("mobileNo")};
}

fnd::Value keptEntry(const ModelQmOrder::Unsettled& order, bool out) {
    fnd::Dictionary entry{{"mobileNo", order.mobileNo},     {"orderId", order.orderId},
                          {"orderAmt", std::to_string(order.orderAmount)}, {"merchantId", order.merchantId},
                          {"productId", order.productId},   {"merchantName", order.merchantName}};
    if (out) entry.set(kOutKey, "1");
    return fnd::Value(std::move(entry));
}

bool isOut(const fnd::Value& entry) { return recordText(entry[kOutKey]) == "1"; }

using Drops = std::function<bool(const fnd::Value& entry, const ModelQmOrder::Unsettled&)>;

// The kept entries less the records `drops` names, and whether any was.
std::pair<fnd::Array, bool> keptWithout(const Drops& drops) {
    fnd::Array kept;
    bool dropped = false;
    for (const fnd::Value& entry : keptOrders()) {
        const auto read = readKept(entry);
        if (read && drops(entry, *read)) {
            dropped = true;
        } else {
            kept.push_back(entry);
        }
    }
    return {std::move(kept), dropped};
}

// The kept records `drops` names go (written only when one does).
void dropKept(const Drops& drops) {
    auto [kept, dropped] = keptWithout(drops);
    if (dropped) keepOrders(std::move(kept));
}

bool sameOrder(const ModelQmOrder::Unsettled& a, const ModelQmOrder::Unsettled& b) {
    return a.mobileNo == b.mobileNo && a.orderId == b.orderId;
}

// Keeps the order of the user, in place of what was kept of it before.
void keep(const ModelQmOrder::Unsettled& order, bool out) {
    fnd::Array kept =
        keptWithout([&](const fnd::Value&, const ModelQmOrder::Unsettled& read) { return sameOrder(read, order); }).first;
    kept.push_back(keptEntry(order, out));
    keepOrders(std::move(kept));
}

// A charge that was out has ended: kept no longer, unless its outcome has been found unknown meanwhile.
struct ChargeOut {
    ModelQmOrder::Unsettled order;

    ~ChargeOut() {
        dropKept([this](const fnd::Value& entry, const ModelQmOrder::Unsettled& read) {
            return isOut(entry) && sameOrder(read, order);
        });
    }
};

}  // namespace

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
    askOutcome();
    return refusal();
}

const char* ModelQmOrder::refusal() const {
    if (hasUnknownOutcome()) return kOutcomeUnknown;
    return busy() ? kOrderBusy : nullptr;
}

bool ModelQmOrder::busy() const {
    return hasUnknownOutcome() || !registration_.expired() || chargeOut() || held();
}

const char* ModelQmOrder::chargeRefusal() const {
    if (hasUnknownOutcome()) return kOutcomeUnknown;
    return chargeOut() ? kOrderBusy : nullptr;
}

std::shared_ptr<void> ModelQmOrder::charging() {
    auto token = std::make_shared<ChargeOut>(
        ChargeOut{Unsettled{orderId_, orderAmount, merchantId, productId, merchantName, sessionMobileNo()}});
    keep(token->order, true);
    charge_ = token;
    chargedOrderId_ = orderId_;
    return token;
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

void ModelQmOrder::outcomeUnknown(AskOutcome ask) {
    outcomeUnknown(Unsettled{orderId_, orderAmount, merchantId, productId, merchantName, sessionMobileNo()},
                   std::move(ask));
}

void ModelQmOrder::outcomeUnknown(const Unsettled& order, AskOutcome ask) {
    keep(order, false);
    askOutcome_ = std::move(ask);
    askedFor_ = order;
    askedSerial_ = serial_;
}

void ModelQmOrder::outcomeSettled(const std::string& orderId) {
    const std::string owner = sessionMobileNo();
    const auto settles = [&](const std::string& mobileNo, const std::string& id) {
        return mobileNo == owner && (orderId.empty() || id == orderId);
    };
    dropKept([&](const fnd::Value&, const Unsettled& order) { return settles(order.mobileNo, order.orderId); });
    if (askedFor_ && settles(askedFor_->mobileNo, askedFor_->orderId)) {
        askOutcome_ = nullptr;
        askedFor_.reset();
    }
}

std::optional<ModelQmOrder::Unsettled> ModelQmOrder::unsettled() const {
    const std::string owner = sessionMobileNo();
    for (const fnd::Value& entry : keptOrders()) {
        const auto order = readKept(entry);
        if (!order || order->mobileNo != owner) continue;
        // A charge this run has out is out, not unknown; one an earlier run left out is unknown.
        if (isOut(entry) && chargeOut() && order->orderId == chargedOrderId_) continue;
        return order;
    }
    return std::nullopt;
}

bool ModelQmOrder::asksFor(const Unsettled& order) const {
    // A screen's way of asking is for the order it paid, as long as no other order was made since.
    return askOutcome_ && askedFor_ == order && askedSerial_ == serial_;
}

bool ModelQmOrder::askOutcome() {
    const auto order = unsettled();
    if (!order || !asksFor(*order)) return false;
    // A copy: the enquiry may settle the outcome at once.
    const AskOutcome ask = askOutcome_;
    ask();
    return true;
}

bool ModelQmOrder::awaitOutcome(GoOn goOn, Refused refused) {
    const auto order = unsettled();
    if (!order || !asksFor(*order)) return false;
    waitingGoOn_ = std::move(goOn);
    waitingRefused_ = std::move(refused);
    askOutcome();
    return true;
}

void ModelQmOrder::goOnWaiting() {
    waitingRefused_ = nullptr;
    if (const GoOn goOn = std::exchange(waitingGoOn_, nullptr)) goOn();
}

void ModelQmOrder::outcomeStillUnknown(bool tell) {
    waitingGoOn_ = nullptr;
    const Refused refused = std::exchange(waitingRefused_, nullptr);
    if (tell && refused) refused(kOutcomeUnknown);
}

void ModelQmOrder::takeRegistration(const fnd::Dictionary& reply) {
    if (outside) merchantName = recordText(reply["merchantName"]).value_or("");
}
