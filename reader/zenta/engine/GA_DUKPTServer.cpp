/*
 * Derives DUKPT transaction keys from a 10-byte key serial number and a 16-byte base key. GetIPEK
 * makes the initial key, GetDukptKey advances it once for each set counter bit, and the remaining
 * getters turn the result into PIN or data keys. An empty result signals failure and is passed up
 * through each step.
 */
#include "reader/zenta/engine/GA_DUKPTServer.h"

#include "platform/foundation/Crypto.h"

namespace zenta {

namespace {

constexpr size_t kKsnLength = 10;
constexpr size_t kKeyLength = 16;

fnd::Bytes xorWith(fnd::ByteView a, fnd::ByteView b) {
    fnd::Bytes out(a.begin(), a.end());
    // The result has the length of a; where b is shorter, the remaining bytes stay unchanged.
    for (size_t i = 0; i < out.size() && i < b.size(); ++i) out[i] ^= b[i];
    return out;
}

fnd::Bytes tdesBlock(fnd::ByteView key16, fnd::ByteView block) {
    return fnd::crypto::tdesEncrypt(key16, block).value_or(fnd::Bytes{});
}

bool validInputs(fnd::ByteView ksn, fnd::ByteView bdk) {
    return ksn.size() == kKsnLength && bdk.size() == kKeyLength;
}

const uint8_t kKeyMask[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};
const uint8_t kPinVariant[16] = {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF};
const uint8_t kDataVariant[16] = {0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0};

}  // namespace

fnd::Bytes GA_DUKPTServer::GetIPEK(fnd::ByteView ksn, fnd::ByteView bdk) {
    if (!validInputs(ksn, bdk)) return {};
    fnd::Bytes block(ksn.begin(), ksn.begin() + 8);
    // Clears the five counter bits held in this byte, so every counter value of one device yields
    // the same initial key.
    block[7] &= 0xE0;
    fnd::Bytes left = tdesBlock(bdk, block);
    fnd::Bytes right = tdesBlock(xorWith(bdk, kKeyMask), block);
    if (left.size() != 8 || right.size() != 8) return {};
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

int GA_DUKPTServer::CountOne(uint8_t byte) {
    int count = 0;
    // Each step clears the lowest set bit: 0xB0, 0xA0, 0x80, 0 counts 3.
    for (; byte != 0; byte &= uint8_t(byte - 1)) ++count;
    return count;
}

uint8_t GA_DUKPTServer::SearchOneCore(uint8_t byte) {
    for (uint8_t bit = 0x80; bit != 0; bit >>= 1)
        if (byte & bit) return bit;
    return 0;
}

// Isolates the highest set bit of the whole counter: 00 05 00 gives 00 04 00, and all zeros give
// all zeros.
fnd::Bytes GA_DUKPTServer::SearchOne(fnd::ByteView threeBytes) {
    fnd::Bytes out(3, 0);
    for (size_t i = 0; i < 3 && i < threeBytes.size(); ++i) {
        if (threeBytes[i] != 0) {
            out[i] = SearchOneCore(threeBytes[i]);
            break;
        }
    }
    return out;
}

void GA_DUKPTServer::procCounter(fnd::Bytes& reg, fnd::Bytes& counter, fnd::ByteView bit) {
    if (reg.size() != 8 || counter.size() != 3 || bit.size() != 3) return;
    for (size_t i = 0; i < 3; ++i) {
        // The bit moves from the counter into the register's last three bytes. XOR clears it only
        // because SearchOne took it from this counter, and that is what ends the loop in
        // GetDukptKey.
        reg[5 + i] |= bit[i];
        counter[i] ^= bit[i];
    }
}

fnd::Bytes GA_DUKPTServer::NonRevKeyGen(fnd::ByteView reg, fnd::ByteView key) {
    if (reg.size() != 8 || key.size() != kKeyLength) return {};
    auto half = [&](fnd::ByteView kl, fnd::ByteView kr) {
        fnd::Bytes message = xorWith(reg, kr);
        fnd::Bytes out = fnd::crypto::desEncrypt(kl, message).value_or(fnd::Bytes{});
        return out.size() == 8 ? xorWith(out, kr) : fnd::Bytes{};
    };
    fnd::Bytes right = half(key.subspan(0, 8), key.subspan(8, 8));
    // The right half uses the key as it is, the left half the masked key; both start from the same
    // old key.
    fnd::Bytes masked = xorWith(key, kKeyMask);
    fnd::Bytes left = half(fnd::ByteView(masked).subspan(0, 8), fnd::ByteView(masked).subspan(8, 8));
    if (left.empty() || right.empty()) return {};
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

fnd::Bytes GA_DUKPTServer::GetDukptKey(fnd::ByteView ksn, fnd::ByteView bdk) {
    fnd::Bytes key = GetIPEK(ksn, bdk);
    if (key.empty()) return {};
    // The register is the last eight bytes of the serial number with its 21 counter bits cleared.
    fnd::Bytes reg(ksn.begin() + 2, ksn.end());
    reg[5] &= 0xE0;
    reg[6] = 0;
    reg[7] = 0;
    fnd::Bytes counter{uint8_t(ksn[7] & 0x1F), ksn[8], ksn[9]};
    // Bits are handled from high to low. Counter 5 takes two rounds, with register counter values
    // 4 and then 5; counter 0 returns the initial key itself.
    while (counter[0] != 0 || counter[1] != 0 || counter[2] != 0) {
        fnd::Bytes bit = SearchOne(counter);
        procCounter(reg, counter, bit);
        key = NonRevKeyGen(reg, key);
        if (key.empty()) return {};
    }
    return key;
}

fnd::Bytes GA_DUKPTServer::GetPinKeyVar(fnd::ByteView ksn, fnd::ByteView bdk) {
    fnd::Bytes key = GetDukptKey(ksn, bdk);
    return key.empty() ? key : xorWith(key, kPinVariant);
}

fnd::Bytes GA_DUKPTServer::GetDataKeyVar(fnd::ByteView ksn, fnd::ByteView bdk) {
    fnd::Bytes key = GetDukptKey(ksn, bdk);
    return key.empty() ? key : xorWith(key, kDataVariant);
}

fnd::Bytes GA_DUKPTServer::GetDataKey(fnd::ByteView ksn, fnd::ByteView bdk) {
    fnd::Bytes variant = GetDataKeyVar(ksn, bdk);
    if (variant.empty()) return {};
    // The data key is the variant encrypted under itself.
    return fnd::crypto::tdesEncrypt(variant, variant).value_or(fnd::Bytes{});
}

}  // namespace zenta
