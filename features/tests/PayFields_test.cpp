// What each business sends with its card and account payments, field by field and in order, from the order
// its own screen makes: the payment screen adds a business's fields without knowing the business.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/road/OrderForm.h"
#include "app/web/Fundelo.h"
#include "features/life/Netflow/NetflowOrderViewController.h"
#include "features/life/PubicPay/PublicPayViewController.h"
#include "features/life/ShoppingCard/ShoppingCardPayViewController.h"
#include "features/mall/gifts/GiftSendingVC.h"
#include "features/mall/goldpoints/GoldenPointsNextVC.h"
#include "features/mall/shop/MallRecords.h"
#include "payment/JiSuShouKuanMainViewController.h"
#include "payment/PayDeviceViewController.h"
#include "payment/RequestOrderViewController.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

using PayFieldList = std::vector<std::pair<std::string, std::string>>;

// Copies the fields into a vector of pairs, because comparing two vectors checks order as well as
// content. A field sent twice, missing or out of place fails the row, where a lookup by key would
// miss the order.
PayFieldList payFieldList(const fnd::Dictionary& params) {
    PayFieldList out;
    // Values are compared as text, so an amount held as a number and one held as a string look the
    // same here.
    for (const auto& [key, value] : params) out.emplace_back(key, value.stringValue());
    return out;
}

// The fields every card payment carries ahead of the business's own, for the order's codes and amount.
PayFieldList cardPayHead(const std::string& merchantId, const std::string& productId, const std::string& fen) {
    return {{"application", "DravikCardPay"}, {"mobileNo", "13800138000"}, {"cardInfo", "FF01"},
            {"cardPassword", "123456"},       {"merchantId", merchantId},   {"productId", productId},
            {"orderAmt", fen},                {"orderId", "P0001"},        {"posType", "ZENTA_EMV"},
            {"transLogNo", "000042"},         {"encodetype", "bankpassword"}};
}

// The account counterpart of the card head: it has no posType or transLogNo, and it closes with an
// empty obj_loading. A business's own fields must come after that empty one, because the
// comparison is by position.
PayFieldList accountPayHead(const std::string& merchantId, const std::string& productId, const std::string& fen) {
    return {{"application", "DravikAcctPay"}, {"mobileNo", "13800138000"}, {"password", "135790"},
            {"mobileMac", "246810"},          {"merchantId", merchantId},   {"productId", productId},
            {"orderAmt", fen},                {"orderId", "P0001"},        {"acctType", "00"},
            {"encodetype", "userpassword"},   {"obj_loading", ""}};
}

// The head is taken by value, so a row can pass a temporary and the append changes only this copy.
PayFieldList withTail(PayFieldList head, const PayFieldList& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Both heads spell out this same number as mobileNo, so the two must change together.
constexpr const char* kPayer = "13800138000";

TEST(PayFields, EachBusinessSendsItsOwnFieldsWithTheCardAndAccountPayments) {
    // The first seven values come back joined by # in blesstype, as
    // 11#1101#c2680#U01#P9#6688#C001, and the last one, 12.50, becomes an orderAmt of 1250 fen.
    PublicPayViewController::Bill bill{"11", "1101", "c2680", "U01", "P9", "6688", "C001", "12.50"};
    // The bill has to be one that billOrder accepts, because its result is dereferenced while the
    // table is being built, before any row runs.
    std::string refusal;
    struct Case {
        const char* business;
        // Run inside the loop, not when the table is built, so that it fills the order just
        // cleared for its own row.
        std::function<bool()> makeOrder;
        PayFieldList card;
        PayFieldList account;
    };
    // The inner lambda keeps its own copy of the form, since the parameter is gone by the time the
    // row runs. Only fillOrder is delayed; the forms themselves are all built with the table.
    const auto formOrder = [](road::OrderForm form) { return [form] { return road::fillOrder(form); }; };
    // A business may send its fields with one way of paying only: the gift pack adds blesstype and
    // sendword to the card payment and nothing to the account payment, while the utility bill adds
    // blesstype to both. Empty input differs too: without words the gift pack drops sendword
    // altogether, but mobile data without a package id keeps the comma and sends "139,".
    const std::vector<Case> cases = {
        {"gift pack", formOrder(GiftSendingVC::giftOrder(kPayer, 5000, "13900139000", "2", "生日快乐")),
         withTail(cardPayHead("0002000007", "0000000005", "5000"), {{"blesstype", "2"}, {"sendword", "生日快乐"}}),
         accountPayHead("0002000007", "0000000005", "5000")},
        {"gift pack without words", formOrder(GiftSendingVC::giftOrder(kPayer, 5000, "13900139000", "2", "")),
         withTail(cardPayHead("0002000007", "0000000005", "5000"), {{"blesstype", "2"}}),
         accountPayHead("0002000007", "0000000005", "5000")},
        {"gold points", formOrder(GoldenPointsNextVC::pointsOrder(kPayer, 10000, "100.00", "A100")),
         withTail(cardPayHead("0010000002", "0000000000", "10000"), {{"blesstype", "A100"}}),
         accountPayHead("0010000002", "0000000000", "10000")},
        {"mall goods", formOrder(mall::goodsPayment(kPayer, 5998, "13900139000", "MO000001")),
         withTail(cardPayHead("0002000002", "0000000002", "5998"), {{"cardPayType", "01"}, {"c2corderid", "MO000001"}}),
         accountPayHead("0002000002", "0000000002", "5998")},
        {"utility bill", formOrder(*PublicPayViewController::billOrder(bill, refusal)),
         withTail(cardPayHead("0017000002", "0000000000", "1250"), {{"blesstype", "11#1101#c2680#U01#P9#6688#C001"}}),
         withTail(accountPayHead("0017000002", "0000000000", "1250"), {{"blesstype", "11#1101#c2680#U01#P9#6688#C001"}})},
        {"shopping card", formOrder(ShoppingCardPayViewController::cardOrder(kPayer, "京东E卡", 10000, "6523#C1#1")),
         withTail(cardPayHead("0012000001", "0000000000", "10000"), {{"blesstype", "6523#C1#1"}}),
         withTail(accountPayHead("0012000001", "0000000000", "10000"), {{"blesstype", "6523#C1#1"}})},
        {"mobile data", formOrder(NetflowOrderViewController::packageOrder(kPayer, 1000, "13900139000", "P10")),
         withTail(cardPayHead("0003000015", "0000000000", "1000"), {{"blesstype", "13900139000,P10"}}),
         withTail(accountPayHead("0003000015", "0000000000", "1000"), {{"blesstype", "13900139000,P10"}})},
        {"mobile data without a package id", formOrder(NetflowOrderViewController::packageOrder(kPayer, 1000, "139", "")),
         withTail(cardPayHead("0003000015", "0000000000", "1000"), {{"blesstype", "139,"}}),
         withTail(accountPayHead("0003000015", "0000000000", "1000"), {{"blesstype", "139,"}})},
        {"express collection",
         formOrder(JiSuShouKuanMainViewController::collectionOrder(kPayer, 1250, "6222 0000 1111 2222", "701")),
         withTail(cardPayHead("0002000006", "0000000000", "1250"), {{"cardIdx", "701"}}),
         accountPayHead("0002000006", "0000000000", "1250")},
        {"wealth product",
         formOrder(Fundelo::productOrder(fnd::Value{{"amt", 1000}, {"productNo", "F9"}, {"orderId", "W1"}, {"appuser", "u"}},
                                        kPayer, 1000)),
         withTail(cardPayHead("0014000004", "0000000000", "1000"), {{"blesstype", "F9"}}),
         withTail(accountPayHead("0014000004", "0000000000", "1000"), {{"blesstype", "F9"}})},
        {"terminal collection", formOrder(PayDeviceViewController::terminalOrder(1, kPayer, 500, "0211234567")),
         cardPayHead("0009000001", "0000000000", "500"), accountPayHead("0009000001", "0000000000", "500")},
    };
    // The rows share one order and one logged-in user, so each row sets up both again before it
    // makes its order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.business);
        // Without this, a field left by the row before, such as the gift pack's sendword, could
        // show up in the next row's payment.
        ModelQmOrder::clearOrder();
        ModelUserInfo::userDidLogin({{"mobileNo", kPayer}});
        // A refused order ends the whole test, not just this row, since the field lists below
        // would mean nothing without an order.
        ASSERT_TRUE(c.makeOrder());
        auto order = ModelQmOrder::shareModelOrder();
        // What the registration and the payment screen add.
        order->setOrderId("P0001");
        // Comes out as transLogNo in the card payment; the account payment has no such field.
        order->transLogo = "000042";
        // The three literals must match cardInfo, cardPassword and posType in the card head.
        EXPECT_EQ(payFieldList(RequestOrderViewController::dravikCardPayParams(*order, "FF01", "123456", "ZENTA_EMV")),
                  c.card);
        // Built from the very order the card check used, so a field meant for the card alone has
        // to be left out by the account builder itself. The literals are the head's password and
        // mobileMac.
        EXPECT_EQ(payFieldList(RequestOrderViewController::dravikAcctPayParams(*order, "135790", "246810")), c.account);
    }
}

}  // namespace
