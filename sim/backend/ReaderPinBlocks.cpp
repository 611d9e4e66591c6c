#include "sim/backend/ReaderPinBlocks.h"

#include <cctype>

#include "platform/foundation/Crypto.h"

namespace sim {

namespace {

constexpr size_t kBlock = 8;
constexpr uint8_t kPinTag = 0x0C;

// The bytes after a 4-character marker and 4 hexadecimal digits of byte count, when they are that many.
std::optional<fnd::Bytes> counted(std::string_view cardInfo) {
    if (cardInfo.size() < 8) return std::nullopt;
    const auto count = fnd::fromHex(cardInfo.substr(4, 4));
    const auto body = fnd::fromHex(cardInfo.substr(8));
    if (!count || !body || body->size() != (size_t((*count)[0]) << 8 | (*count)[1])) return std::nullopt;
    return body;
}

std::optional<fnd::Bytes> blockAt(const fnd::Bytes& b, size_t at) {
    if (at > b.size() || b.size() - at < kBlock) return std::nullopt;
    return fnd::Bytes(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + kBlock));
}

// The zf200's records: the stripe's leads with 00, the track and the two track counts, 04, the device
// information's and the card number's lengths, then the tracks, 4 random bytes, the device information and
// the card number before the PIN tag; the chip's with the chip data's 2-byte count, 04 04, the device
// information's and the encrypted card number's lengths, then the chip data, 4 random bytes, the device
// information, the encrypted card number, 4 random bytes and the 3-character card sequence before it.
std::optional<fnd::Bytes> zf200Block(std::string_view marker, const fnd::Bytes& b) {
    if (b.size() < 6) return std::nullopt;
    size_t at = 0;
    if (marker == "FB00") {
        if (b[0] != 0x00 || b[3] != 0x04) return std::nullopt;
        at = 6 + size_t(b[1]) + b[2] + 4 + b[4] + b[5];
    } else if (marker == "FA00") {
        if (b[2] != 0x04 || b[3] != 0x04) return std::nullopt;
        at = 6 + (size_t(b[0]) << 8 | b[1]) + 4 + b[4] + b[5] + 4 + 3;
    } else {
        return std::nullopt;
    }
    if (at >= b.size() || b[at] != kPinTag) return std::nullopt;
    return blockAt(b, at + 1);
}

// The Corva Bluetooth reader's payload ends with the PIN block's length, the block, 4 bytes of expiry and
// 8 of MAC.
std::optional<fnd::Bytes> corvaBleBlock(const fnd::Bytes& b) {
    constexpr size_t kTail = kBlock + 4 + 8;
    if (b.size() < kTail + 1 || b[b.size() - kTail - 1] != kBlock) return std::nullopt;
    return blockAt(b, b.size() - kTail);
}

// The Corva card-read reply: its data's 2-byte length, flags, then length-led fields.
std::optional<fnd::Bytes> corvaAudioBlock(const fnd::Bytes& b) {
    if (b.size() < 3 || (size_t(b[0]) << 8 | b[1]) != b.size() - 2) return std::nullopt;
    const uint8_t flags = b[2];
    size_t at = 3;
    auto skip = [&]() {
        if (at >= b.size() || b.size() - at - 1 < b[at]) return false;
        at += 1 + b[at];
        return true;
    };
    if ((flags & 0x08) && !skip()) return std::nullopt;  // the encrypted card number
    if (!skip()) return std::nullopt;                    // the track data
    if (at >= b.size() || b[at] != kBlock) return std::nullopt;
    return blockAt(b, at + 1);
}

// The V50's record ends with the PIN part's length (12), the block, its random text, the expiry, the MAC and
// the MAC's random text.
constexpr size_t kV50PinPart = kBlock + 4;
constexpr size_t kV50Tail = kV50PinPart + 4 + 4 + 4;

std::optional<fnd::Bytes> v50Block(const fnd::Bytes& b) {
    if (b.size() < kV50Tail + 1 || b[b.size() - kV50Tail - 1] != kV50PinPart) return std::nullopt;
    return blockAt(b, b.size() - kV50Tail);
}

// The V50 block's work key: the random text, "FF" and the trace's first six digits (filled with "0"), packed,
// followed by their complement, encrypted under the master key.
std::optional<fnd::Bytes> v50WorkKey(std::string_view cardInfo, fnd::ByteView masterKey, std::string_view trace) {
    const auto body = counted(cardInfo);
    if (!body || !v50Block(*body)) return std::nullopt;
    const fnd::ByteView random(body->data() + body->size() - kV50Tail + kBlock, 4);
    std::string six(trace.substr(0, 6));
    six.resize(6, '0');
    auto text = fnd::fromHex(fnd::toHex(random, true) + "FF" + six);
    if (!text || text->size() != kBlock) return std::nullopt;
    for (size_t i = 0; i < kBlock; ++i) text->push_back(uint8_t(~(*text)[i]));
    return fnd::crypto::tdesEncrypt(masterKey, *text);
}

}  // namespace

std::optional<fnd::Bytes> readerPinBlock(std::string_view posType, std::string_view cardInfo) {
    if (cardInfo.size() < 4) return std::nullopt;
    std::string marker(cardInfo.substr(0, 4));
    for (char& c : marker) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (posType == "ZF_ZF200") {
        const auto body = counted(cardInfo);
        return body ? zf200Block(marker, *body) : std::nullopt;
    }
    if (posType == "CORVA_BTDFB") {
        if (marker != "FA00" && marker != "FB00") return std::nullopt;
        const auto body = counted(cardInfo);
        return body ? corvaBleBlock(*body) : std::nullopt;
    }
    if (posType == "V50") {
        if (marker != "FA00" && marker != "FB00") return std::nullopt;
        const auto body = counted(cardInfo);
        return body ? v50Block(*body) : std::nullopt;
    }
    if (posType == "CORVA_DFB" || posType == "CORVA_PRINT") {
        if (marker != "FE00" && marker != "FD00") return std::nullopt;
        const auto body = fnd::fromHex(cardInfo.substr(4));
        return body ? corvaAudioBlock(*body) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> readReaderPin(std::string_view posType, std::string_view cardInfo, fnd::ByteView key,
                                         std::string_view cardNumber, std::string_view trace) {
    const auto block = readerPinBlock(posType, cardInfo);
    if (!block) return std::nullopt;
    if (posType != "V50") return readFormat0PinBlock(*block, key, cardNumber);
    const auto workKey = v50WorkKey(cardInfo, key, trace);
    return workKey ? readFormat0PinBlock(*block, *workKey, cardNumber) : std::nullopt;
}

std::optional<std::string> readFormat0PinBlock(fnd::ByteView block, fnd::ByteView key, std::string_view cardNumber) {
    if (block.size() != kBlock || cardNumber.size() < 13) return std::nullopt;
    auto clear = fnd::crypto::tdesDecrypt(key, block);
    const auto account = fnd::fromHex("0000" + std::string(cardNumber.substr(cardNumber.size() - 13, 12)));
    if (!clear || clear->size() != kBlock || !account) return std::nullopt;
    for (size_t i = 0; i < kBlock; ++i) (*clear)[i] ^= (*account)[i];
    const std::string digits = fnd::toHex(*clear, true);
    const size_t length = size_t(fnd::hexDigitValue(digits[1]));
    if (digits[0] != '0' || length < 4 || length > 12) return std::nullopt;
    const std::string pin = digits.substr(2, length);
    if (pin.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (digits.find_first_not_of('F', 2 + length) != std::string::npos) return std::nullopt;
    return pin;
}

}  // namespace sim
