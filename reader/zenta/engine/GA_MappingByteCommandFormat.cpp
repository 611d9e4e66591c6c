/*
 * Packs optional fields into a bitmap-led command and unpacks bitmap-led replies; no state is kept
 * between calls. Both directions walk the fields in the same order, so an index alone fixes a
 * field's map byte and bit. A command has a 0x10 byte ahead of its header byte, while a reply
 * starts at the header, so built output is not valid decoder input.
 */
#include "reader/zenta/engine/GA_MappingByteCommandFormat.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

constexpr size_t kMaxMaps = 5;
constexpr size_t kMaxFields = kMaxMaps * 8;

// The data a field contributes; empty for an absent field.
fnd::Bytes fieldData(const fnd::Value& field) {
    if (const fnd::Bytes* bytes = field.bytes()) return *bytes;
    if (const std::string* text = field.text()) return GA_DataConversions::hexStringToBytes(*text);
    return {};
}

}  // namespace

fnd::Bytes GA_MappingByteCommandFormat::buildMappingByteCommandFormat(const fnd::Array& fields, bool isRequireAck) {
    const size_t described = std::min(fields.size(), kMaxFields);
    // Rounds up to whole map bytes but writes at least one: 0 fields give 1, 8 give 1, 9 give 2.
    const size_t maps = std::max<size_t>(1, (described + 7) / 8);
    uint8_t mapBytes[kMaxMaps] = {};
    fnd::Bytes data;
    for (size_t i = 0; i < described; ++i) {
        fnd::Bytes field = fieldData(fields[i]);
        if (field.empty()) continue;
        // Field 9 sets 0x80 >> 1 = 0x40 in the second map byte.
        mapBytes[i / 8] |= uint8_t(0x80 >> (i % 8));
        data.insert(data.end(), field.begin(), field.end());
    }
    fnd::Bytes out(2 + maps + data.size());
    out[0] = 0x10;
    // The map count is at most 5 and stays in the low four bits, clear of the acknowledge bit: two
    // maps with acknowledge give 0x12.
    out[1] = uint8_t(maps | (isRequireAck ? 0x10 : 0x00));
    std::copy(mapBytes, mapBytes + maps, out.begin() + 2);
    std::copy(data.begin(), data.end(), out.begin() + 2 + std::ptrdiff_t(maps));
    return out;
}

std::optional<fnd::Dictionary> GA_MappingByteCommandFormat::decodeMappingByteCommandFormat(
    fnd::ByteView reply, const fnd::Array& dataKeyAndLengthArray) {
    if (reply.size() < 2) return std::nullopt;
    fnd::Dictionary result;
    const uint8_t header = reply[0];
    result.set("isRequireAck", header > 15);
    // Capped by the bytes that arrived, so a header claiming too many maps cannot cause a read
    // past the end.
    const size_t maps = std::min({size_t(header & 0x0F), kMaxMaps, reply.size() - 1});
    size_t at = 1 + maps;
    size_t field = 0;
    for (size_t m = 0; m < maps; ++m) {
        const uint8_t map = reply[1 + m];
        for (int bit = 7; bit >= 0; --bit, ++field) {
            // The loop header advances the field index for clear bits too, which keeps
            // descriptions aligned with bits.
            if (field >= dataKeyAndLengthArray.size()) return result;
            if (!(map & (1 << bit))) continue;
            const fnd::Dictionary* description = dataKeyAndLengthArray[field].dictionary();
            if (description == nullptr || description->empty()) continue;
            const auto& [name, lengthValue] = *description->begin();
            int64_t length = lengthValue.integerValue();
            bool fits = true;
            // Consumes the length prefix first: 03 AA BB CC yields "AABBCC" and moves on by four
            // bytes.
            if (length == -1) {
                if (at < reply.size()) {
                    length = reply[at++];
                } else {
                    fits = false;
                }
            }
            // The position cannot exceed the reply size, so the subtraction does not wrap. Fields
            // decoded earlier stay in the result.
            if (!fits || length < 0 || reply.size() - at < size_t(length)) {
                fnd::Log::error("GA_GenericAudioController", fnd::format("Error - %d%d invalid length", {int(m), bit}));
                return result;
            }
            result.set(name, fnd::toHex(reply.subspan(at, size_t(length))));
            at += size_t(length);
        }
    }
    return result;
}

}  // namespace zenta
