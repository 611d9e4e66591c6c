#include "app/InAppPayURL.h"

#include "platform/foundation/Text.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/RequestText.h"
#include "protocol/URLParser.h"

namespace {

std::string_view trimSlashes(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string schemeFor(const fnd::Dictionary& schemes, const char* key) {
    const fnd::Value* scheme = schemes.find(key);
    return scheme ? scheme->stringValue() : std::string();
}

// Whether the text holds a character no order field takes: a control character (C0, DEL or, in UTF-8, C1), since
// a NUL or a line break escaped into a value would cut or split it on its way to the back end, or any character
// a request cannot carry at all (U+FFFE, U+FFFF, bytes that are no UTF-8).
bool holdsInvalid(std::string_view text) {
    if (!requestCarries(text)) return true;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the bytes a value's escapes stand for are UTF-8 (a '%' that starts no escape stands for itself): an
// escape that makes bytes no text is made of (%FF, an overlong %C0%80, a surrogate %ED%A0%80, a sequence cut
// short) leaves the value nothing an order can carry.
bool escapesMakeText(std::string_view raw) {
    std::string bytes;
    bytes.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && hexDigit(raw[i + 1]) >= 0 && hexDigit(raw[i + 2]) >= 0) {
            bytes += static_cast<char>(hexDigit(raw[i + 1]) << 4 | hexDigit(raw[i + 2]));
            i += 2;
        } else {
            bytes += raw[i];
        }
    }
    return fnd::text::isValidUtf8(bytes);
}

}  // namespace

std::optional<InAppPayURL> InAppPayURL::parse(std::string_view url, const fnd::Dictionary& schemes, Match* match) {
    if (match) *match = Match::OtherScheme;
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = url.substr(0, colon);
    const std::string sdk = schemeFor(schemes, "sdk");
    const std::string app = schemeFor(schemes, "app");
    Kind kind;
    if (!sdk.empty() && scheme == sdk) {
        kind = Kind::Sdk;
    } else if (!app.empty() && scheme == app) {
        kind = Kind::App;
    } else {
        return std::nullopt;
    }
    if (match) *match = Match::NotPay;
    std::string_view rest = url.substr(colon + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const size_t slash = rest.find('/');
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (trimSlashes(path) != "pay") return std::nullopt;
    if (match) *match = Match::Pay;

    // Every value is percent-decoded before it is read, so that an escaped digit counts as the digit. A value whose
    // escapes make bytes that are no UTF-8 is refused by its name; one with a '%' that starts no escape is kept as
    // it came (an amount so kept is refused).
    const URLParser query(url);
    InAppPayURL pay;
    pay.kind = kind;
    auto value = [&query, &pay](const char* name) {
        const std::string raw = query.valueForVariable(name).value_or(std::string());
        std::string text = fnd::text::percentDecode(raw).value_or(raw);
        if (pay.invalidIn.empty() && (!escapesMakeText(raw) || holdsInvalid(text))) pay.invalidIn = name;
        return text;
    };
    auto amount = [&pay](const std::string& text) {
        const auto fen = ModelQmOrder::fenAmount(text);
        pay.amountRefused = !fen;
        return fen.value_or(0);
    };
    if (kind == Kind::Sdk) {
        pay.merchantId = kSdkMerchantId;
        pay.productId = value("product_id");
        pay.orderAmount = amount(value("total_fee"));
        pay.orderDesc = value("out_trade_no");
        pay.orderRemark = value("memo");
        pay.feeCode = value("feeCode");
    } else {
        pay.merchantId = value("merchantId");
        pay.merchantName = value("merchantName");
        pay.productId = value("productId");
        pay.orderAmount = amount(value("orderAmt"));
        pay.orderDesc = value("orderDesc");
        pay.orderRemark = value("orderRemark");
    }
    return pay;
}

std::string InAppPayURL::refusal() const {
    if (amountRefused) return ModelQmOrder::kAmountRefused;
    if (!invalidIn.empty()) return std::string(kInvalidRefused) + "（" + invalidIn + "）";
    return {};
}

road::OrderForm InAppPayURL::orderForm(const std::string& sessionMobileNo) const {
    // Only this URL's fields: an abandoned order's fee code and signature flag must not reach this payment.
    road::OrderForm form;
    form.outside = true;
    form.orderType = 1;
    form.mobileNo = sessionMobileNo;
    form.payWays = {road::kCardWay, road::kAccountWay};
    form.merchantId = merchantId;
    form.productId = productId;
    form.amount = orderAmount;
    form.orderDesc = orderDesc;
    form.orderRemark = orderRemark;
    if (kind == Kind::Sdk) form.feeCode = feeCode;
    return form;
}
