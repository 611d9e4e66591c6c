// Card entries and step flags as the server sends them, through what the express-payment screens make of
// them: a masked number never cuts a character and hides all but the first six and last four of a long
// one, a status always has one of the five texts, a bank id never leaves its query value, the default
// card is the last one flagged, every listed card is kept in the collection list, and the two step
// buttons follow their steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "payment/AddCardAndSetViewController.h"
#include "payment/CreditCardAnthedList.h"
#include "payment/JiSuShouKuanMainViewController.h"
#include "payment/YiJianQiDongViewController.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace {

std::vector<std::string> scalars(const std::string& text) {
    std::vector<std::string> out;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80 || out.empty()) {
            out.emplace_back(1, char(c));
        } else {
            out.back().push_back(char(c));
        }
    }
    return out;
}

// A list entry's text as the card record reads it: text or a number.
std::string recordTextOf(const fnd::Value& value) {
    return value.isText() || value.isNumber() ? value.stringValue() : std::string();
}

void checkCreditEntry(const fnd::Value& entry) {
    const std::string number = entry["cardNo"].stringValue();
    const std::string shown = CreditCardAnthedList::maskedCardNo(number);
    if (!fnd::text::isValidUtf8(shown)) std::abort();
    const auto in = scalars(fnd::text::toValidUtf8(number));
    if (in.size() > 12) {
        const auto out = scalars(shown);
        if (out.size() != 16) std::abort();
        for (size_t i = 0; i < 6; ++i)
            if (out[i] != in[i] || out[6 + i] != "*") std::abort();
        for (size_t i = 0; i < 4; ++i)
            if (out[12 + i] != in[in.size() - 4 + i]) std::abort();
    } else if (shown != number) {
        std::abort();
    }
    static const std::set<std::string> kTexts{"待审核", "审核中", "已认证", "审核驳回", "审核异常"};
    if (!kTexts.count(CreditCardAnthedList::statusText(entry["status"]))) std::abort();
    const std::string url = CreditCardAnthedList::logoURL("http://news/", entry["bankId"].stringValue());
    const std::string value = url.substr(std::string("http://news/showBankPic?bankid=").size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '%') continue;
        if (fnd::text::kUnreservedCharacters.find(c) == std::string_view::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reply = fnd::Json::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    const fnd::Value& credit = (*reply)["jsonList"];
    for (size_t i = 0; i < credit.count(); ++i) checkCreditEntry(credit[i]);

    const fnd::Value& bound = (*reply)["resultBean"];
    size_t dictionaries = 0;
    std::optional<std::string> lastFlagged;
    for (size_t i = 0; i < bound.count(); ++i) {
        if (!bound[i].isDictionary()) continue;
        ++dictionaries;
        if (recordTextOf(bound[i]["isDefault"]) == "1") lastFlagged = recordTextOf(bound[i]["cardIdx"]);
    }
    const auto chosen = JiSuShouKuanMainViewController::defaultCard(bound);
    if (bool(chosen) != bool(lastFlagged) || (chosen && chosen->cardIdx != *lastFlagged)) std::abort();
    const auto ordered = AddCardAndSetViewController::orderedCards(bound);
    if (ordered.size() != dictionaries) std::abort();
    if (lastFlagged && ordered.front().cardIdx.value_or("") != *lastFlagged) std::abort();

    const auto steps = YiJianQiDongViewController::stepsFor((*reply)["flag"]);
    if (steps.btn2 != steps.unlocked[1] || steps.btn4 != steps.unlocked[4]) std::abort();
    return 0;
}
