#include "reader/zenta/engine/GA_BTFraming.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace zenta {
namespace {

constexpr uint8_t kStart = 0xAA, kEnd = 0xBB, kEscape = 0xCC;
constexpr size_t kNone = static_cast<size_t>(-1);

bool isEscapable(uint8_t b) { return b == kStart || b == kEnd || b == kEscape; }

// Index of the first BB at or after `from` that is not the second byte of an escape pair; npos when none.
size_t findUnescapedEnd(fnd::ByteView bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] == kEscape && i + 1 < bytes.size() && isEscapable(bytes[i + 1])) {
            ++i;
        } else if (bytes[i] == kEnd) {
            return i;
        }
    }
    return kNone;
}

// Index of the last AA after the first byte that is not the second byte of an escape pair; 0 when none. Such
// an AA starts a new frame: the bytes before it are a frame cut short on its way.
size_t lastUnescapedStart(fnd::ByteView bytes) {
    size_t last = 0;
    for (size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i] == kEscape && i + 1 < bytes.size() && isEscapable(bytes[i + 1])) {
            ++i;
        } else if (bytes[i] == kStart) {
            last = i;
        }
    }
    return last;
}

// Escape pairs CC AA, CC BB, CC CC become their second byte; every other byte is copied as it is.
fnd::Bytes unstuff(fnd::ByteView body) {
    fnd::Bytes out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == kEscape && i + 1 < body.size() && isEscapable(body[i + 1])) ++i;
        out.push_back(body[i]);
    }
    return out;
}

bool isShortC10Code(uint8_t code) {
    return code == 0x11 || code == 0x13 || code == 0x21 || code == 0xD1 || code == 0xD5 || code == 0xF1;
}
bool isVariableC10Code(uint8_t code) { return code == 0x15 || code == 0x23 || code == 0xD3; }

}  // namespace

uint8_t calculateC08_BleChecksum(const uint8_t* bytes, int length) {
    uint8_t sum = 0;
    for (int i = 0; bytes && i < length; ++i) sum = uint8_t(sum + bytes[i]);
    return uint8_t(0x100 - sum);
}

std::vector<fnd::Bytes> repackageForC08_BLE_Array(fnd::ByteView frame, int subDataSize) {
    std::vector<fnd::Bytes> packets;
    if (frame.size() < 2) return packets;
    const fnd::ByteView s = frame.subspan(1);
    auto close = [&packets](fnd::Bytes packet) {
        packet.push_back(calculateC08_BleChecksum(packet.data(), int(packet.size())));
        packets.push_back(std::move(packet));
    };
    if (s[0] == 0xF1) {
        close(fnd::Bytes(s.begin(), s.end() - 1));
        return packets;
    }
    // A size below 1 would never advance; one byte per packet is the smallest that does.
    const size_t step = size_t(std::clamp(subDataSize, 1, 0xFF));
    for (size_t offset = 0; offset < s.size(); offset += step) {
        const size_t n = std::min(step, s.size() - offset);
        fnd::Bytes packet{0xF0, uint8_t(n)};
        packet.insert(packet.end(), s.begin() + offset, s.begin() + offset + n);
        close(std::move(packet));
    }
    return packets;
}

bool isCompleteStuffedFrame(fnd::ByteView buffer) {
    if (buffer.size() < 2 || buffer.back() != kEnd) return false;
    size_t run = 0;
    for (size_t i = buffer.size() - 2; i >= 1 && buffer[i] == kEscape; --i) ++run;
    return run % 2 == 0;
}

std::vector<fnd::Bytes> cutIntoBlocks(fnd::ByteView frame, size_t blockSize) {
    std::vector<fnd::Bytes> blocks;
    blockSize = std::max<size_t>(blockSize, 1);
    for (size_t offset = 0; offset < frame.size(); offset += blockSize) {
        const size_t n = std::min(blockSize, frame.size() - offset);
        blocks.emplace_back(frame.begin() + offset, frame.begin() + offset + n);
    }
    return blocks;
}

void GA_BTReplyAssembler::append(fnd::Bytes& target, fnd::ByteView piece) {
    target.insert(target.end(), piece.begin(), piece.end());
    if (target.size() > kMaxBuffer) {
        const size_t drop = target.size() - kMaxBuffer;
        fnd::Log::info("GA", "BTv4Log buffer full, dropped " + std::to_string(drop) + " bytes");
        target.erase(target.begin(), target.begin() + ptrdiff_t(drop));
    }
}

void GA_BTReplyAssembler::trim(size_t consumed) {
    if (consumed == 0) return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(std::min(consumed, buffer_.size())));
}

void GA_BTReplyAssembler::feedC11(fnd::ByteView piece, Output& out) {
    append(buffer_, piece);
    while (true) {
        const fnd::ByteView b(buffer_);
        if (b.size() >= 3 && b[0] == kStart && (b[1] == 0x51 || (b[1] == 0xF1 && b[2] == 0x50))) {
            const size_t end = findUnescapedEnd(b, 1);
            if (end == kNone) return;
            out.replies.emplace_back(b.begin(), b.begin() + ptrdiff_t(end + 1));
            trim(end + 1);
            continue;
        }
        const size_t expected = size_t(GA_ValidateSignalResult::getExpectedCommandLength_C11(b));
        if (expected == 0 || b.size() < expected) return;
        out.replies.emplace_back(b.begin(), b.begin() + ptrdiff_t(expected));
        // A damaged frame may have named a wrong length, or been a reply cut short that the next one was
        // appended to: what follows it need not begin a frame, and kept it would swallow every later reply.
        // The buffer starts over; the reader sends its reply again for the NACK the damaged frame gets.
        if (GA_ValidateSignalResult::isDamagedChannelFrame_C11(out.replies.back())) {
            buffer_.clear();
            return;
        }
        trim(expected);
    }
}

bool GA_BTReplyAssembler::feedAABB(fnd::ByteView piece) {
    if (buffer_.empty() && !piece.empty() && piece[0] != kStart) return false;
    append(buffer_, piece);
    return buffer_.size() >= 3 && isCompleteStuffedFrame(buffer_);
}

bool GA_BTReplyAssembler::checkAABB(Output& out) {
    if (buffer_.empty()) return false;
    const fnd::ByteView b(buffer_);
    // Frames end at an unescaped BB that is followed by AA or by the end of the buffer.
    size_t start = 0;
    size_t keepFrom = b.size();
    bool anyValid = false;
    int number = 0;
    while (start < b.size()) {
        size_t end = start;
        size_t stop = kNone;
        while ((end = findUnescapedEnd(b, end)) != kNone) {
            if (end + 1 == b.size() || b[end + 1] == kStart) {
                stop = end;
                break;
            }
            ++end;
        }
        const size_t pieceEnd = stop == kNone ? b.size() : stop + 1;
        fnd::ByteView frame = b.subspan(start, pieceEnd - start);
        // A frame cut short is followed by the start of the next one: it is dropped, and the next one read whole.
        if (frame.size() >= 2 && frame[0] == kStart) {
            if (const size_t next = lastUnescapedStart(frame); next > 0) {
                fnd::Log::info("GA", "BTv4Log frame cut short, dropped " + std::to_string(next) + " bytes");
                start += next;
                frame = frame.subspan(next);
            }
        }
        const bool header = frame.size() >= 2 && frame[0] == kStart;
        const bool footer = frame.size() >= 2 && isCompleteStuffedFrame(frame);
        if (header && footer) {
            if (frame.size() <= 2) {
                fnd::Log::info("GA", "BTv4Log LenErr " + std::to_string(number));
            } else {
                out.replies.push_back(unstuff(frame.subspan(1, frame.size() - 2)));
                anyValid = true;
            }
        } else if (!frame.empty() && frame[0] == kStart && pieceEnd == b.size()) {
            keepFrom = start;  // an unfinished last frame waits for its tail
        }
        start = pieceEnd;
        ++number;
    }
    if (anyValid || (keepFrom > 0 && keepFrom < b.size())) {
        fnd::Bytes rest(b.begin() + ptrdiff_t(std::min(keepFrom, b.size())), b.end());
        buffer_ = std::move(rest);
    }
    return !buffer_.empty();
}

void GA_BTReplyAssembler::feedC08(fnd::ByteView piece, int subProtocolVersion, Output& out) {
    append(buffer_, piece);
    if (buffer_.empty()) return;
    const fnd::Bytes b = buffer_;
    size_t consumed = 0;
    for (size_t i = 0; i < b.size();) {
        if (b[i] != 0xF0 && b[i] != 0xF1) {
            ++i;
            continue;
        }
        if (i + 1 >= b.size() || i + size_t(b[i + 1]) + 2 >= b.size()) break;
        const size_t size = size_t(b[i + 1]) + 3;
        level2C08(fnd::ByteView(b).subspan(i, size), subProtocolVersion, out);
        i += size;
        consumed = i;
    }
    trim(consumed);
}

void GA_BTReplyAssembler::level2C08(fnd::ByteView p, int subProtocolVersion, Output& out) {
    if (p[0] == 0xF1) return validateByteStuffing_C08(p, out);
    if (p[0] != 0xF0) return level2_.clear();
    const fnd::ByteView payload = p.subspan(2, p.size() - 3);
    if (level2_.empty()) {
        size_t needed = 0;
        if (subProtocolVersion == 1 && p.size() > 2 && (p[2] & 0xFE) == 0xD0) {
            needed = 8 + (p.size() >= 6 ? size_t(p[4]) * 256 + p[5] : 0);
        } else {
            needed = 6 + (p.size() >= 4 ? size_t(p[3]) : 0);
        }
        if (p.size() >= needed) return validateByteStuffing_C08(p, out);
        append(level2_, payload);
        return;
    }
    append(level2_, payload);
    const fnd::ByteView b(level2_);
    size_t complete = 0;
    if (subProtocolVersion == 1 && (b[0] & 0xFE) == 0xD0) {
        complete = (b.size() >= 4 ? size_t(b[2]) * 256 + b[3] : 0) + 5;
    } else {
        complete = (p.size() >= 4 && b.size() >= 2 ? size_t(b[1]) : 0) + 3;
    }
    if (b.size() < complete) return;
    out.replies.push_back(level2_);
    level2_.clear();
}

void GA_BTReplyAssembler::validateByteStuffing_C08(fnd::ByteView packet, Output& out) {
    if (packet.empty()) return;
    if ((packet[0] & 0xFE) == 0xF0) {
        out.replies.emplace_back(packet.begin(), packet.end());
    } else {
        ++out.markerErrors;
    }
}

void GA_BTReplyAssembler::feedC10(fnd::ByteView piece, Output& out) {
    append(buffer_, piece);
    if (buffer_.empty()) return;
    const fnd::ByteView b(buffer_);
    size_t consumed = 0;
    for (size_t i = 0; i < b.size();) {
        if (b[i] != 0x00 || i + 1 >= b.size()) {
            ++i;
            continue;
        }
        const uint8_t code = b[i + 1];
        size_t size = 0;
        if (isShortC10Code(code)) {
            size = 4;
        } else if (isVariableC10Code(code)) {
            if (i + 3 >= b.size()) break;  // X and Y not here yet
            if (b[i + 2] != 0x00 || b[i + 3] != 0x00) {
                size = 4;
            } else {
                if (i + 5 >= b.size()) break;
                size = 6 + size_t(b[i + 4]) * 256 + b[i + 5];
            }
        } else {
            ++i;
            continue;
        }
        if (i + size > b.size()) break;
        out.replies.emplace_back(b.begin() + ptrdiff_t(i), b.begin() + ptrdiff_t(i + size));
        i += size;
        consumed = i;
    }
    trim(consumed);
}

}  // namespace zenta
