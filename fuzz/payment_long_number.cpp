// Arbitrary current text, range and inserted text through the grouping rule of the long-number field: an
// accepted change gives digits in groups of four separated by single spaces, at most 39 characters, and
// a caret within the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "payment/LongNumberField.h"

namespace {

bool wellGrouped(std::string_view text) {
    if (text.size() > LongNumberFieldDelegate::kMaxLength) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool space = i % 5 == 4;
        if (space ? text[i] != ' ' : (text[i] < '0' || text[i] > '9')) return false;
    }
    return text.empty() || text.back() != ' ';
}

}  // namespace

// Layout: range location, range length, then the current text and the inserted text split at the first 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const fnd::text::Range range{data[0], data[1]};
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t split = rest.find('\0');
    const std::string_view current = rest.substr(0, split);
    const std::string_view inserted = split == std::string_view::npos ? std::string_view{} : rest.substr(split + 1);
    if (const auto edit = LongNumberFieldDelegate::edit(current, range, inserted)) {
        if (!wellGrouped(edit->text) || edit->caret > edit->text.size()) std::abort();
    }
    return 0;
}
