#include "payment/LongNumberField.h"

#include <algorithm>

#include "common/Utils.h"

namespace txt = fnd::text;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string withoutSpaces(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// Groups of four separated by single spaces, none at either end.
std::string grouped(std::string_view digits) {
    std::string out;
    for (size_t at = 0; at < digits.size(); at += 4) {
        if (at) out += ' ';
        out.append(digits.substr(at, 4));
    }
    return out;
}

}  // namespace

std::optional<LongNumberFieldDelegate::Edit> LongNumberFieldDelegate::edit(std::string_view current,
                                                                           txt::Range range,
                                                                           std::string_view inserted) {
    const std::string ins = withoutSpaces(inserted);
    if (!std::all_of(ins.begin(), ins.end(), isDigit)) return std::nullopt;

    // The platform never proposes a range outside the text; a caller that does gets it cut to the text.
    const size_t oldLength = txt::utf16Length(current);
    const size_t p = std::min(range.found() ? range.location : oldLength, oldLength);
    const size_t end = std::min(p + std::min(range.length, oldLength - p), oldLength);

    // Only digits are kept, so a text set by code with other characters cannot break the grouping.
    std::string digits;
    for (char c : txt::substringTo(current, p) + ins + txt::substringFrom(current, end))
        if (isDigit(c)) digits += c;
    const std::string result = grouped(digits);
    if (result.size() > kMaxLength) return std::nullopt;

    const std::string prefix = txt::substringTo(current, p);
    const size_t prefixLength = txt::utf16Length(prefix);
    const std::string probe = inserted.empty() ? prefix : prefix + " " + ins;
    const long L = static_cast<long>(oldLength);
    const long length = static_cast<long>(result.size());
    const long step = result.starts_with(probe) ? length - L : 1;

    long caret;
    if (!ins.empty()) {
        caret = static_cast<long>(p) + step;
    } else if (L - length == 2 && L % 5 == 1 && oldLength == prefixLength + 1) {
        caret = static_cast<long>(p) - 1;  // the last digit stood alone in its group
    } else if (prefixLength % 5 == 0) {
        caret = static_cast<long>(p) - 1;  // the change began right after a group's space, or at the start
    } else {
        caret = static_cast<long>(p);
    }
    // Deleting the first character, or replacing a long selection, would put the caret outside the text.
    return Edit{result, static_cast<size_t>(std::clamp(caret, 0L, length))};
}

bool LongNumberFieldDelegate::textFieldShouldChangeCharacters(ui::TextField& field, txt::Range range,
                                                              const std::string& replacement) {
    const auto change = edit(field.text(), range, replacement);
    if (!change) return false;
    field.setText(change->text);
    if (field.selectedRange().found()) field.setSelectedRange({change->caret, 0});
    return false;
}

void LongNumberField::init() {
    ui::TextField::init();
    if (auto color = Utils::colorWithHexString("6f7278")) setTextColor(*color);
}

std::string LongNumberField::numberText() const { return withoutSpaces(text()); }

void LongNumberField::drawRect(ui::Rect) {
    numberDelegate_ = fnd::make<LongNumberFieldDelegate>();
    setDelegate(numberDelegate_);
}
