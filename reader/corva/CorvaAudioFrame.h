#pragma once
// The audio frame of the Corva reader link: 'M' command frames (F2F, 4k and FSK variants), the 'm' reply
// frame check, the asynchronous bit framing shared by the demodulators, and the hex helpers of the modems.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace corva {

inline constexpr uint8_t kCommandMark = 0x4D;  // 'M'
inline constexpr uint8_t kReplyMark = 0x6D;    // 'm'

enum class FrameVariant { F2F, F2F4k, Fsk };

// Decodes hex text of either case into out without allocating; an odd last character is ignored.
// Nothing when a character is not a hex digit or out is too small.
std::optional<size_t> HexToBinInto(std::string_view hex, std::span<uint8_t> out);
// As HexToBinInto, into a new buffer.
std::optional<fnd::Bytes> HexToBin(std::string_view hex);
// Lower-case hex text, two digits per byte.
std::string BinToHex(fnd::ByteView bytes);

class CorvaAudioFrame {
public:
    // Size of the frame buffer of every modulator: no command frame is longer.
    static constexpr size_t kMaxFrame = 1000;

    // Builds the command frame of hex text: 'M', big-endian length, payload (four zero bytes appended for
    // F2F and FSK when the text is 496 to 503 characters long), for FSK the 4-byte MAC under macKey, and
    // the XOR of every preceding byte. Returns the frame length, or nothing when the text is not hex, the
    // frame does not fit out, or the MAC cannot be computed.
    static std::optional<size_t> MakeCmd(FrameVariant variant, std::string_view hex, std::span<uint8_t> out,
                                         fnd::ByteView macKey = {});

    // The reply frame starting at the first 'm' of decoded bytes, when its length fits and its XOR check
    // byte matches. Only the first 'm' is tried.
    static std::optional<fnd::ByteView> CheckReply(fnd::ByteView bytes);

    // Turns one bit per entry (0 or 1) into bytes: a 0 start bit, 8 data bits least significant first, a
    // stop bit that is skipped unchecked; a byte cut off by the end is dropped. With discardAfterIdle, a
    // start bit after 20 or more consecutive 1 bits drops the bytes collected so far. Returns the number
    // of bytes, or nothing when out fills up.
    static std::optional<size_t> getrecdata(std::span<const uint8_t> bits, std::span<uint8_t> out,
                                            bool discardAfterIdle = false);
};

}  // namespace corva
