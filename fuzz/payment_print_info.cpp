// Outside text through the sales receipt's print-text lookup and the partner page's answer to
// "getPayResult()": the lookup gives a piece of the print text without its separators, and an answer that
// is not a JSON object is always a cancelled payment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "payment/NoCardPayVC.h"
#include "payment/OrderReceiptViewController.h"
#include "platform/foundation/Json.h"

// Layout: the print text, then the key after the first 0 byte; the whole input is also the page's answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string printInfo = input.substr(0, split);
    const std::string key = split == std::string::npos ? std::string() : input.substr(split + 1);
    const std::string value = OrderReceiptViewController::getValueFromPrintInfoByKey(printInfo, key);
    if (value.find(',') != std::string::npos || value.find(' ') != std::string::npos) std::abort();
    if (!value.empty() && printInfo.find(value) == std::string::npos) std::abort();

    const auto [success, message] = NoCardPayVC::payResultOfAnswer(input);
    const auto parsed = fnd::Json::read(input);
    const bool object = parsed && parsed->isDictionary();
    if (!object && (success || message != "支付取消")) std::abort();
    if (success && (*parsed)["RESULT"].stringValue() != "0000") std::abort();
    return 0;
}
