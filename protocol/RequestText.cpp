#include "protocol/RequestText.h"

#include "platform/foundation/Text.h"

bool requestCarries(std::string_view text) {
    // Well-formed UTF-8 holds no surrogate and nothing beyond U+10FFFF; of what XML leaves out, that leaves the
    // C0 controls other than tab and the line ends, and U+FFFE and U+FFFF, whose lead byte EF starts nothing else.
    if (!fnd::text::isValidUtf8(text)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c != 0xEF) continue;
        const std::string_view rest = text.substr(i + 1, 2);
        if (rest == "\xBF\xBE" || rest == "\xBF\xBF") return false;
    }
    return true;
}
