/*
 * Writes command frames into a caller's buffer, checks reply frames and packs demodulated bits
 * into bytes, keeping no state between calls. MakeCmd works out the whole size first, decodes the
 * hex straight behind the three header bytes, and adds the MAC before the check byte because the
 * check byte covers it too. CheckReply returns a view into its input, so that input must outlive
 * the result.
 */
#include "reader/corva/CorvaAudioFrame.h"

#include "reader/corva/CorvaFskMac.h"

namespace corva {

std::optional<size_t> HexToBinInto(std::string_view hex, std::span<uint8_t> out) {
    const size_t count = hex.size() / 2;
    if (count > out.size()) return std::nullopt;
    for (size_t i = 0; i < count; ++i) {
        const int hi = fnd::hexDigitValue(hex[2 * i]);
        const int lo = fnd::hexDigitValue(hex[2 * i + 1]);
        // Bytes ahead of the bad digit are already in out by now, so its contents mean nothing
        // after a failure.
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = uint8_t(hi << 4 | lo);
    }
    return count;
}

std::optional<fnd::Bytes> HexToBin(std::string_view hex) {
    fnd::Bytes out(hex.size() / 2);
    if (!HexToBinInto(hex, out)) return std::nullopt;
    return out;
}

std::string BinToHex(fnd::ByteView bytes) { return fnd::toHex(bytes, false); }

std::optional<size_t> CorvaAudioFrame::MakeCmd(FrameVariant variant, std::string_view hex,
                                               std::span<uint8_t> out, fnd::ByteView macKey) {
    // 500 characters make 250 bytes, and the four zeros bring the payload to 254. For FSK the
    // length field then reads 258, sent as 0x01 0x02.
    const bool pad = variant != FrameVariant::F2F4k && hex.size() >= 496 && hex.size() <= 503;
    const size_t macBytes = variant == FrameVariant::Fsk ? 4 : 0;
    const size_t commandBytes = hex.size() / 2;
    const size_t payload = commandBytes + (pad ? 4 : 0);
    const size_t total = payload + macBytes + 4;
    if (total > out.size() || payload + macBytes > 0xFFFF) return std::nullopt;

    if (!HexToBinInto(hex, out.subspan(3, commandBytes))) return std::nullopt;
    for (size_t i = commandBytes; i < payload; ++i) out[3 + i] = 0;
    const size_t lengthField = payload + macBytes;
    out[0] = kCommandMark;
    out[1] = uint8_t(lengthField >> 8);
    out[2] = uint8_t(lengthField & 0xFF);
    if (macBytes) {
        // The MAC covers the payload with its appended zeros, but not the mark or the length.
        auto mac = js_calmac(out.subspan(3, payload), macKey);
        if (!mac) return std::nullopt;
        for (size_t i = 0; i < 4; ++i) out[3 + payload + i] = (*mac)[i];
    }
    uint8_t check = 0;
    for (size_t i = 0; i < total - 1; ++i) check ^= out[i];
    out[total - 1] = check;
    return total;
}

std::optional<fnd::ByteView> CorvaAudioFrame::CheckReply(fnd::ByteView bytes) {
    size_t start = 0;
    while (start < bytes.size() && bytes[start] != kReplyMark) ++start;
    if (start == bytes.size()) return std::nullopt;
    const size_t available = bytes.size() - start;
    if (available < 4) return std::nullopt;
    const size_t length = size_t(bytes[start + 1]) << 8 | bytes[start + 2];
    if (length + 4 > available) return std::nullopt;
    uint8_t check = 0;
    for (size_t i = 0; i < length + 3; ++i) check ^= bytes[start + i];
    if (check != bytes[start + length + 3]) return std::nullopt;
    return bytes.subspan(start, length + 4);
}

std::optional<size_t> CorvaAudioFrame::getrecdata(std::span<const uint8_t> bits, std::span<uint8_t> out,
                                                  bool discardAfterIdle) {
    size_t count = 0;
    size_t ones = 0;  // consecutive 1 bits before the current position
    size_t pos = 0;
    while (pos < bits.size()) {
        if (bits[pos] != 0) {
            ++ones;
            ++pos;
            continue;
        }
        if (discardAfterIdle && ones >= 20) count = 0;
        ones = 0;
        // All eight data bits must be there; a missing stop bit after them is tolerated.
        if (pos + 8 >= bits.size()) break;  // the byte is cut off
        uint8_t value = 0;
        for (size_t k = 0; k < 8; ++k) {
            const uint8_t bit = bits[pos + 1 + k] != 0;
            value |= uint8_t(bit << k);
            // Ones inside a byte count towards the idle run: 0xFF and its stop bit give nine, so
            // eleven more reach the 20 that discard.
            ones = bit ? ones + 1 : 0;
        }
        if (pos + 9 < bits.size()) ones = bits[pos + 9] != 0 ? ones + 1 : 0;
        if (count == out.size()) return std::nullopt;
        out[count++] = value;
        pos += 10;
    }
    return count;
}

}  // namespace corva
