/*
 * Builds the fields of the two payment requests from an order and checks the picture address that
 * comes back. Both public builders go through paymentFields and differ in application name, trade
 * code, amount, dynamic id and flag. The helper derives each amount text from the one fen value it
 * is given, so the texts agree within a request. No state is kept and the order is only read.
 */
#include "features/personal/alipay/AlipayGoodsDetail.h"

#include <cctype>

#include "common/FieldJoin.h"
#include "common/Money.h"

#include "protocol/ModelQmOrder.h"

namespace alipay {

std::string priceText(int32_t fen) { return Money::yuanText(fen); }

std::string AlipayGoodsDetail(const ModelQmOrder& order, int32_t amountFen) {
    // Every value comes from the order (the pay URL's merchant name among them): a "|" in one is encoded.
    return *FieldJoin::join("|", {FieldJoin::received(order.merchantName), FieldJoin::received("1"),
                                  FieldJoin::received("支付宝支付"), FieldJoin::received(priceText(amountFen)),
                                  FieldJoin::received(order.mobileNo), FieldJoin::received(order.merchantId),
                                  FieldJoin::received(order.mobileNo), FieldJoin::received(order.merchantId)})
                .text;
}

namespace {

fnd::Dictionary paymentFields(const char* application, const char* tradeCode, const ModelQmOrder& order,
                              int32_t amountFen, const std::string& dynamicId, const std::optional<std::string>& flag,
                              const std::string& userMobileNo) {
    fnd::Dictionary p;
    p.set("application", application);
    p.set("productId", order.productId);
    p.set("merchantId", order.merchantId);
    p.set("TRADE_CODE", tradeCode);
    p.set("subject", order.merchantName);
    p.set("totalFee", "1");
    p.set("price", priceText(amountFen));
    p.set("goodsDetail", AlipayGoodsDetail(order, amountFen));
    p.set("dynamicId", dynamicId);
    // No flag and an empty flag differ: the QR request passes nullopt and has no such key, while a
    // payment code with a type other than 0 or 1 sends the key with an empty text.
    if (flag) p.set("flag", *flag);
    // This is the amount in plain fen: for 12345 it is "12345", while "price" and the goods text
    // carry "123.45".
    p.set("orderAmt", std::to_string(amountFen));
    p.set("orderId", order.orderId());
    // The user's own number goes here; the order's mobile number travels inside the goods text.
    p.set("mobileNo", userMobileNo);
    p.set("orderDesc", order.orderDesc);
    p.set("obj_loading", kLoadingText);
    return p;
}

}  // namespace

fnd::Dictionary qrPaymentFields(const ModelQmOrder& order, const std::string& userMobileNo) {
    return paymentFields("DravikAlipay2", "HL0002", order, order.orderAmount, order.orderId(), std::nullopt,
                         userMobileNo);
}

fnd::Dictionary codePaymentFields(const ModelQmOrder& order, const std::string& userMobileNo,
                                  const std::string& buyerCode, int32_t payType) {
    const char* flag = payType == 0 ? "2" : payType == 1 ? "1" : "";
    return paymentFields("DravikAlipay1", "HL0001", order, order.realAmount, buyerCode, std::string(flag),
                         userMobileNo);
}

std::optional<std::string> pictureUrl(const fnd::Value& picUrl) {
    const std::string* text = picUrl.text();
    if (!text) return std::nullopt;
    const auto colon = text->find("://");
    if (colon == std::string::npos) return std::nullopt;
    std::string scheme = text->substr(0, colon);
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "https") return std::nullopt;
    // A host must follow, and nothing in the address may be a blank or a control character.
    const std::string rest = text->substr(colon + 3);
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return std::nullopt;
    // The loop reads bytes as unsigned, so UTF-8 bytes above 0x7f are not mistaken for negative
    // values below 0x20 and do not cause a refusal.
    for (unsigned char c : *text)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    return *text;
}

}  // namespace alipay
