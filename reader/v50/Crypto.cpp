/*
 * Wraps payloads in encrypted frames and opens the frames received. GetSendBytes puts a length and
 * an XOR check byte around the payload, encrypts this with DES under a key shared by the process,
 * and frames the result the same way; GetRecvBytes goes back through these layers and gives
 * nothing if a check fails. SetWorkKey changes the key for both directions at once. The helpers
 * below convert digits, combine bytes and wipe secrets.
 */
#include "reader/v50/Crypto.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"

namespace v50 {

namespace {

// The process's link key; read from the settings on first use.
struct LinkKey {
    fnd::Mutex m;
    // Unless it is exactly 8 bytes long, Des returns nothing and no frame can be built or opened
    // until SetWorkKey supplies a key.
    fnd::Bytes key = fnd::bytesOf(fnd::Settings::current().text("v50.CommunicateKey").value_or(std::string()));
};

fnd::Bytes padded(fnd::ByteView input) {
    fnd::Bytes block(input.begin(), input.end());
    // Sizes 1 to 8 give 8 and 9 gives 16; a whole multiple gets no padding.
    block.resize((block.size() + 7) / 8 * 8, 0);
    return block;
}

// 'A' and 'a' both give 10. Letters past F are not refused: 'G' gives 16, more than a nibble
// holds.
uint8_t nibbleValue(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a') return uint8_t(u - 87);
    if (u >= 'A') return uint8_t(u - 55);
    if (u < '0') return 0;
    return uint8_t(u - '0');
}

}  // namespace

// A 5-byte payload gives an inner frame 00 06, payload, check of 8 bytes; its 8 cipher bytes get
// 00 09 and a check, 11 in all.
std::optional<fnd::Bytes> Crypto::GetSendBytes(fnd::ByteView payload) {
    if (payload.empty() || payload.size() > kMaxSendPayload) return std::nullopt;
    const size_t n = payload.size();
    fnd::Bytes inner;
    // Room for everything up front avoids a reallocation that would leave plaintext behind where
    // wipe cannot reach it.
    inner.reserve(n + 10);
    inner.push_back(uint8_t((n + 1) >> 8));
    inner.push_back(uint8_t(n + 1));
    inner.insert(inner.end(), payload.begin(), payload.end());
    inner.push_back(CommCalcXOR(inner));
    fnd::Bytes cipher = Des(CommunicateKey(), inner, 0);
    wipe(inner);
    if (cipher.empty()) return std::nullopt;
    fnd::Bytes outer;
    outer.reserve(cipher.size() + 3);
    outer.push_back(uint8_t((cipher.size() + 1) >> 8));
    outer.push_back(uint8_t(cipher.size() + 1));
    outer.insert(outer.end(), cipher.begin(), cipher.end());
    outer.push_back(CommCalcXOR(outer));
    return outer;
}

std::optional<fnd::Bytes> Crypto::GetRecvBytes(fnd::ByteView frame) {
    const size_t m = frame.size();
    if (m < kMinRecvFrame || (m - 3) % 8 != 0 || m - 3 > kMaxRecvCipher) return std::nullopt;
    if (CommCalcXOR(frame.first(m - 1)) != frame[m - 1]) return std::nullopt;
    fnd::Bytes inner = Des(CommunicateKey(), frame.subspan(2, m - 3), 1);
    std::optional<fnd::Bytes> payload;
    // With zero padding a sound frame's bytes XOR to zero however much padding follows the check byte.
    if (!inner.empty() && CommCalcXOR(inner) == 0) {
        const size_t length = size_t(inner[0]) << 8 | inner[1];
        // The length counts the check byte: 00 06 means 5 payload bytes, and 1 means an empty
        // payload, which is still a result. Ruling out 0 keeps length - 1 from wrapping.
        if (length >= 1 && length + 2 <= inner.size() && length - 1 <= kMaxRecvPayload)
            payload = fnd::Bytes(inner.begin() + 2, inner.begin() + 2 + std::ptrdiff_t(length - 1));
    }
    wipe(inner);
    return payload;
}

// A shorter key is ignored and the old one stays; of a longer one the first 8 bytes count.
void Crypto::SetWorkKey(fnd::ByteView key) {
    if (key.size() < 8) return;
    auto link = fnd::Shared<LinkKey>::instance();
    std::lock_guard lock(link->m);
    wipe(link->key);
    link->key.assign(key.begin(), key.begin() + 8);
}

fnd::Bytes Crypto::CommunicateKey() {
    auto link = fnd::Shared<LinkKey>::instance();
    std::lock_guard lock(link->m);
    // Returned as a copy, so the lock is not held while a frame is encrypted.
    return link->key;
}

namespace {

using Cipher = std::optional<fnd::Bytes> (*)(fnd::ByteView, fnd::ByteView, fnd::crypto::CipherMode, fnd::ByteView);

// ECB over the zero-padded input with a key of `keySize` bytes.
fnd::Bytes ecb(fnd::ByteView key, size_t keySize, fnd::ByteView input, Cipher cipher) {
    if (key.size() != keySize) return {};
    fnd::Bytes block = padded(input);
    auto out = cipher(key, block, fnd::crypto::CipherMode::ECB, {});
    wipe(block);
    return out.value_or(fnd::Bytes{});
}

}  // namespace

// Mode 0 encrypts and any other value decrypts, here and in Des3_2.
fnd::Bytes Des(fnd::ByteView key, fnd::ByteView input, int mode) {
    return ecb(key, 8, input, mode == 0 ? &fnd::crypto::desEncrypt : &fnd::crypto::desDecrypt);
}

fnd::Bytes Des3_2(fnd::ByteView key, fnd::ByteView input, int mode) {
    return ecb(key, 16, input, mode == 0 ? &fnd::crypto::tdesEncrypt : &fnd::crypto::tdesDecrypt);
}

uint8_t CommCalcXOR(fnd::ByteView bytes) {
    uint8_t x = 0;
    for (uint8_t b : bytes) x ^= b;
    return x;
}

fnd::Bytes CalcXor(fnd::ByteView a, fnd::ByteView b) {
    fnd::Bytes out(std::min(a.size(), b.size()));
    for (size_t i = 0; i < out.size(); ++i) out[i] = a[i] ^ b[i];
    return out;
}

fnd::Bytes asc2bcd(std::string_view text, size_t digits, bool alignRight) {
    auto at = [&](size_t i) { return i < text.size() ? nibbleValue(text[i]) : uint8_t(0); };
    fnd::Bytes out((digits + 1) / 2, 0);
    // An odd count leaves one nibble free: "123" becomes 01 23 aligned right and 12 30 otherwise.
    const size_t shift = (digits % 2 == 1 && alignRight) ? 1 : 0;
    for (size_t i = 0; i < digits; ++i) {
        const size_t slot = i + shift;
        const uint8_t v = at(i);
        // A value above 15 spills into the neighbouring nibble, as the byte arithmetic gives it.
        if (slot % 2 == 0)
            out[slot / 2] = uint8_t(out[slot / 2] | (v << 4));
        else
            out[slot / 2] = uint8_t(out[slot / 2] | v);
    }
    return out;
}

std::string bcd2asc(fnd::ByteView bcd, size_t digits, bool alignRight) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(digits);
    const size_t shift = (digits % 2 == 1 && alignRight) ? 1 : 0;
    for (size_t i = 0; i < digits; ++i) {
        const size_t slot = i + shift;
        // Stops where the input ends, so the text can be shorter than digits.
        if (slot / 2 >= bcd.size()) break;
        const uint8_t b = bcd[slot / 2];
        out.push_back(kDigits[slot % 2 == 0 ? b >> 4 : b & 0x0F]);
    }
    return out;
}

std::string lowerHex(size_t value, int width) {
    char buf[24];
    // The width is a minimum: 26 at width 4 gives "001a".
    std::snprintf(buf, sizeof buf, "%0*zx", width, value);
    return buf;
}

void wipe(fnd::Bytes& bytes) {
    // Writing through volatile keeps the compiler from dropping the zeros as dead stores; clear()
    // alone would leave the bytes in memory.
    volatile uint8_t* p = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
    bytes.clear();
}

void wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace v50
