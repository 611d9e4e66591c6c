#pragma once
// What the two Alipay payment requests carry for the current order: the goods text "AlipayGoodsDetail", the
// price in yuan beside the amount in fen, and the fields of "DravikAlipay2" (the QR way, on the order
// amount) and "DravikAlipay1" (the buyer's payment code, on the real amount). Also the check of the QR
// picture's address the server hands back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class ModelQmOrder;

namespace alipay {

inline constexpr const char* kLoadingText = "发送请求中,请稍候...";
// Every request of the Alipay screens waits this long for its reply.
inline constexpr double kTimeoutSeconds = 30;
// The largest QR picture the QR screen takes.
inline constexpr size_t kMaxPictureBytes = 1024 * 1024;

// The amount in yuan with two decimals: 12345 fen is "123.45".
std::string priceText(int32_t fen);

// "<merchantName>|1|支付宝支付|<yuan>|<mobileNo>|<merchantId>|<mobileNo>|<merchantId>" of the order, a "|"
// inside a value percent-encoded.
std::string AlipayGoodsDetail(const ModelQmOrder& order, int32_t amountFen);

// "DravikAlipay2" for the order: the order amount, the order id as the dynamic id, the user's number.
fnd::Dictionary qrPaymentFields(const ModelQmOrder& order, const std::string& userMobileNo);

// "DravikAlipay1" for the order: the real amount, the buyer's code as it stands, and the flag of the way
// (0 the bar code "2", 1 the sound wave "1", any other "").
fnd::Dictionary codePaymentFields(const ModelQmOrder& order, const std::string& userMobileNo,
                                  const std::string& buyerCode, int32_t payType);

// The address of the QR picture when it is a text of an https URL with a host; nothing otherwise (a picture
// over plain http could be swapped on the way).
std::optional<std::string> pictureUrl(const fnd::Value& picUrl);

}  // namespace alipay
