// Reader bytes through every TLV and mapping-byte reader of the engine.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/engine/GA_MappingByteCommandFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zenta::GA_DataConversions;
    static const bool quiet = [] {  // malformed input is expected here: keep its log lines out of the output
        fnd::Log::setSink([](const fnd::LogLine&) {});
        return true;
    }();
    (void)quiet;
    fnd::ByteView bytes(data, size);
    GA_DataConversions::convertTlvDataToDict(bytes);
    GA_DataConversions::convertTlvUnsignedCharDataToDict(data, int(size), 1);
    const std::string hex = fnd::toHex(bytes);
    GA_DataConversions::convertTlvHexStringToArrayOfDict(hex);
    GA_DataConversions::decodeTlv(hex);
    GA_DataConversions::filterTlv(hex, {"5A", "9F02", "C4"});
    // The same bytes read as text exercise the lenient hexadecimal readers.
    const std::string text(reinterpret_cast<const char*>(data), size);
    GA_DataConversions::hexStringToBytes(text);
    GA_DataConversions::hexStringToInt(text);
    GA_DataConversions::hexStringToAscii(text);
    GA_DataConversions::asciiStringToHexString(text);
    GA_DataConversions::convertTlvHexStringToDict(text);
    static const fnd::Array description = {fnd::Value{{"a", 1}}, fnd::Value{{"b", -1}}, fnd::Value{{"c", 3}},
                                           fnd::Value{{"d", -1}}, fnd::Value{{"e", 2}}, fnd::Value{{"f", -1}},
                                           fnd::Value{{"g", 1}}, fnd::Value{{"h", 8}}, fnd::Value{{"i", -1}}};
    zenta::GA_MappingByteCommandFormat::decodeMappingByteCommandFormat(bytes, description);
    return 0;
}
