#include "features/life/GongJiao/BarCodeBill.h"

#include "app/road/ReplyCheck.h"
#include "platform/foundation/Text.h"

namespace gongjiao {

namespace txt = fnd::text;

namespace {

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<CodeRange> codeRange(std::string_view text, size_t codeLength) {
    const auto parts = txt::split(text, "-");
    if (parts.size() != 2) return std::nullopt;
    const std::string from = txt::trimWhitespace(parts[0]);
    const std::string to = txt::trimWhitespace(parts[1]);
    if (!allDigits(from) || !allDigits(to) || from.size() > 9 || to.size() > 9) return std::nullopt;
    const size_t a = size_t(txt::intValue(from));
    const size_t b = size_t(txt::intValue(to));
    if (a > b || b >= codeLength) return std::nullopt;
    return CodeRange{a, b - a + 1};
}

std::optional<BillCut> cutBarCode(const fnd::Value& organisation, std::string_view code, std::string_view thisMonth) {
    const int32_t clength = txt::intValue(road::textAt(organisation, {"clength"}));
    const size_t length = txt::utf16Length(code);
    if (clength <= 0 || size_t(clength) != length) return std::nullopt;
    // The code travels between "|" in the order's remark.
    if (code.find('|') != std::string_view::npos) return std::nullopt;
    const auto money = codeRange(road::textAt(organisation, {"cmoney"}), length);
    const auto date = codeRange(road::textAt(organisation, {"cdate"}), length);
    if (!money || !date || thisMonth.size() < 7) return std::nullopt;

    BillCut cut;
    // The amount's digits in fen, every one of them: a code with anything else there is no bill.
    const std::string digits = txt::substring(code, money->location, money->length);
    const auto amount = allDigits(digits) ? Money::exactFen(digits, true) : std::nullopt;
    if (!amount) return std::nullopt;
    cut.amount = *amount;

    const std::string period = txt::substring(code, date->location, date->length);
    switch (date->length) {
        case 4:  // year without century, and month
            cut.period = std::string(thisMonth.substr(0, 2)) + period;
            break;
        case 3: {  // last digit of the year, and month: this year or the one before, in this decade
            const int g = txt::intValue(txt::substring(period, 0, 1));
            const int y = thisMonth[3] - '0';
            if (g > y || y - g > 1) return std::nullopt;
            cut.period = std::string(thisMonth.substr(0, 3)) + period;
            break;
        }
        case 6:
            cut.period = period;
            break;
        default:
            return std::nullopt;
    }
    if (txt::utf16Length(cut.period) != 6) return std::nullopt;
    // A period in a later month is refused; one that does not read as a month stays as it is.
    const std::string now = std::string(thisMonth.substr(0, 4)) + std::string(thisMonth.substr(5, 2));
    const int month = allDigits(cut.period) ? txt::intValue(cut.period.substr(4)) : 0;
    if (month >= 1 && month <= 12 && cut.period > now) return std::nullopt;
    return cut;
}

std::string amountLabel(Money::Fen amount) { return "金额：" + Money::yuanText(amount) + "元"; }

std::string periodLabel(const std::string& period) { return "账期：" + period; }

}  // namespace gongjiao
