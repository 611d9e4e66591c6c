// Fuzz target: the JSON reader on arbitrary bytes; whatever it accepts must write and read back equal.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = fnd::Json::read(fnd::ByteView(data, size), /*allowFragments=*/true);
    if (!value) return 0;
    std::string text = fnd::Json::write(*value);
    auto again = fnd::Json::read(text, true);
    if (!again || !(*again == *value)) std::abort();
    return 0;
}
