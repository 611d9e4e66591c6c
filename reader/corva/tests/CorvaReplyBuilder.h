#pragma once
// Reader replies for the Corva parser and transport tests: class, code, status and payload in, the bytes
// that a transport hands to the parser out ('m', frame length, 0x00, class, code, status, payload length,
// payload, XOR check), plus a small payload writer.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaCommandContext.h"
#include "reader/corva/tests/LoopbackHarness.h"

namespace corva::testing {

// The transports a reply can arrive on, short for the tables of cases.
inline constexpr auto A = CorvaTransport::Audio;
inline constexpr auto B = CorvaTransport::Bluetooth;

inline fnd::Bytes corvaReplyData(uint8_t commandClass, uint8_t code, uint8_t status, fnd::ByteView payload) {
    fnd::Bytes data{0x00, commandClass, code, status, uint8_t(payload.size() >> 8), uint8_t(payload.size() & 0xFF)};
    data.insert(data.end(), payload.begin(), payload.end());
    return data;
}

inline fnd::Bytes corvaReply(uint8_t commandClass, uint8_t code, uint8_t status, fnd::ByteView payload = {}) {
    return replyFrame(corvaReplyData(commandClass, code, status, payload));
}

// Payload bytes written field by field.
class Payload {
public:
    Payload& u8(std::initializer_list<uint8_t> values) {
        bytes_.insert(bytes_.end(), values);
        return *this;
    }
    Payload& raw(fnd::ByteView data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    Payload& text(std::string_view data) { return raw(fnd::view(data)); }
    Payload& fill(size_t count, uint8_t value) {
        bytes_.insert(bytes_.end(), count, value);
        return *this;
    }
    // One length byte, then the bytes.
    Payload& lv(fnd::ByteView data) {
        bytes_.push_back(uint8_t(data.size()));
        return raw(data);
    }
    Payload& lv(std::string_view data) { return lv(fnd::view(data)); }
    Payload& be16(size_t value) { return u8({uint8_t(value >> 8), uint8_t(value & 0xFF)}); }

    const fnd::Bytes& bytes() const { return bytes_; }
    operator fnd::ByteView() const { return bytes_; }

private:
    fnd::Bytes bytes_;
};

// Bytes 1, 2, 3, ... count (a recognisable run).
inline fnd::Bytes counting(size_t count, uint8_t first = 1) {
    fnd::Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(first + i);
    return out;
}

}  // namespace corva::testing
