// Arbitrary text into the format-61 envelope check and both field splitters of the older ChipSwipe
// readers. Byte 0 picks the form: odd, the rest as raw text; even, the rest as upper-case hex, with the
// marker FF61 in front when bit 1 is set, so that envelopes and field layouts are reached often.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/ChipSwipe0_Format61.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const fnd::ByteView rest(data + 1, size - 1);
    std::string text;
    if (data[0] & 1) {
        text.assign(rest.begin(), rest.end());
    } else {
        text = zenta::GA_DataConversions::nsDataToHexString(rest);
        if (data[0] & 2) text.insert(0, "FF61");
    }
    using zenta::ChipSwipe0_Format61;
    // The answer is the input, the refusal, or a part of the input.
    const std::string unwrapped = ChipSwipe0_Format61::validateFormat61(text);
    check(unwrapped == text || unwrapped == ChipSwipe0_Format61::kInvalidChecksum ||
          text.find(unwrapped) != std::string::npos);
    for (auto decode : {&ChipSwipe0_Format61::decodeFID61_EMV, &ChipSwipe0_Format61::decodeFID61_Track}) {
        for (const std::string& input : {text, unwrapped}) {
            const auto fields = decode(input);
            if (fields) check((*fields)["finalMessage"].stringValue() == input);
        }
    }
    return 0;
}
