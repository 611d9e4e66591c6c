#include "features/banking/account/CardNumberText.h"

namespace banking {

std::string groupedCardNumber(const std::string& number) {
    std::string out = number;
    const size_t groups = number.size() / 4;
    for (size_t i = 0; i < groups; ++i) out.insert(5 * i + 4, " ");
    return out;
}

std::string withoutSpaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

}  // namespace banking
