/*
 * Translates between audio samples and the framed bytes that phone and simulated reader exchange.
 * On the way in, one of the three bit decoders turns samples into bits, bytesAfterSync finds where
 * the bytes begin, and parseCommand picks the frame layout by reader family. On the way out, a
 * replyFrame function builds the bytes and encodeReply draws them as a Manchester wave into a
 * buffer sized by replySamples. Nothing is kept between calls. A wrong CRC does not make a parser
 * drop a frame: it is reported in crcOk, and the caller has to look at it.
 */
#include "sim/readers/zenta/ZentaReaderCodec.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sim::zenta {
namespace {

int signOf(int16_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// For pure silence this returns the size of the span, which callers compare against before they
// index.
size_t firstNonZero(std::span<const int16_t> samples) {
    size_t i = 0;
    while (i < samples.size() && samples[i] == 0) ++i;
    return i;
}

// High byte first, so 01 2C is 300. Neither this nor slice checks bounds; the caller must have
// done so.
size_t be16(fnd::ByteView b, size_t at) { return size_t(b[at]) << 8 | b[at + 1]; }

fnd::Bytes slice(fnd::ByteView b, size_t from, size_t count) {
    return fnd::Bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(from + count));
}

// The CRC at index `at` covers all the bytes before it, so `at` must be below the size.
bool crcAt(fnd::ByteView b, size_t at) { return crc8(b.first(at)) == b[at]; }

}  // namespace

// Polynomial 0x07, start value 0, highest bit first, no final XOR. The single byte 01 gives 07,
// and no bytes give 0.
uint8_t crc8(fnd::ByteView bytes) {
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

std::vector<uint8_t> decodeManchesterBits(std::span<const int16_t> samples, double bitRate) {
    std::vector<uint8_t> bits;
    const size_t start = firstNonZero(samples);
    if (start >= samples.size() || !(bitRate > 0)) return bits;
    const double bit = kSampleRate / bitRate;
    // Placed half a bit before the signal, as if a bit had just had its middle there, so that the
    // first real middle lies one full bit later and passes the test below.
    double lastMid = double(start) - bit / 2;
    int level = signOf(samples[start]);
    for (size_t i = start + 1; i < samples.size(); ++i) {
        const int s = signOf(samples[i]);
        if (s == 0 || s == level) continue;
        // Edges in the middle of a bit carry its value, rising for 1 and falling for 0; edges
        // between bits carry none. With 6 samples to a bit the limit is 4.5: an edge 3 samples
        // after the last middle is skipped, one 6 samples after it counts.
        if (double(i) - lastMid > 0.75 * bit) {
            bits.push_back(s > 0 ? 1 : 0);
            // Timing restarts from the edge as heard, so small errors in the bit rate do not add
            // up over a long frame.
            lastMid = double(i);
        }
        level = s;
    }
    return bits;
}

// Signals begin at their first loud sample, the second frame of the first bit's slot; positions before the
// start read as silence.
std::vector<uint8_t> decodeSlotBits(std::span<const int16_t> samples) {
    std::vector<uint8_t> bits;
    const size_t first = firstNonZero(samples);
    if (first >= samples.size()) return bits;
    uint8_t previous = 0;
    for (size_t p = first; p + 2 < samples.size(); p += 4) {
        const int a = signOf(samples[p]), b = signOf(samples[p + 2]);
        if (a == 0 || b == 0) break;
        // Equal signs in both halves of a slot flip the running bit, unequal signs keep it. From a
        // start of 0, the slots equal, unequal, equal read as 1, 1, 0.
        previous = uint8_t(previous ^ (a == b ? 1 : 0));
        bits.push_back(previous);
    }
    return bits;
}

std::vector<uint8_t> decodeFskBits(std::span<const int16_t> samples) {
    std::vector<uint8_t> bits;
    const size_t first = firstNonZero(samples);
    if (first >= samples.size()) return bits;
    // p is the second frame of a cycle: a four-frame cycle is silent one frame later, a six-frame one two.
    for (size_t p = first; p + 2 < samples.size();) {
        if (samples[p] == 0) break;
        if (samples[p + 1] == 0) {
            bits.push_back(0);
            // Stepping by the length of the cycle just read lands on the second frame of the next
            // one.
            p += 4;
        } else if (samples[p + 2] == 0) {
            bits.push_back(1);
            p += 6;
        } else {
            // A frame that fits neither cycle ends the decoding; the bits read so far are
            // returned.
            break;
        }
    }
    return bits;
}

double toneFrequency(std::span<const int16_t> samples) {
    int level = 0;
    size_t changes = 0, first = 0, last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int s = signOf(samples[i]);
        if (s == 0) continue;
        if (level != 0 && s != level) {
            if (changes++ == 0) first = i;
            last = i;
        }
        level = s;
    }
    if (changes < 3 || last == first) return 0;
    // N sign changes span N - 1 half cycles: 11 changes over 5 ms are 5 cycles, or 1000 Hz. With
    // fewer than three changes the result is 0, meaning no tone.
    return double(changes - 1) / 2.0 / (double(last - first) / kSampleRate);
}

bool isSlotShaped(std::span<const int16_t> samples) {
    // Two symbols' worth of frames after the first loud one.
    constexpr size_t kLook = 16;
    const size_t first = firstNonZero(samples);
    // A silent frame this close to the start tells a slot signal from one that swings between two
    // levels without a pause. All silence gives false, as the loop has nothing to look at.
    for (size_t i = first; i < samples.size() && i < first + kLook; ++i)
        if (samples[i] == 0) return true;
    return false;
}

double manchesterBitRate(std::span<const int16_t> samples) {
    // Levels of the preamble after the first (which the channel may shorten); the sync's longer level and
    // anything after it fall outside half to one and a half times the median and are left out.
    constexpr size_t kRuns = 24;
    std::array<size_t, kRuns> runs{};
    size_t count = 0, length = 0;
    int level = 0;
    bool first = true;
    for (size_t i = firstNonZero(samples); i < samples.size() && count < kRuns; ++i) {
        const int s = signOf(samples[i]);
        if (s == 0) break;
        if (level != 0 && s != level) {
            if (!first) runs[count++] = length;
            first = false;
            length = 0;
        }
        level = s;
        ++length;
    }
    // Under 12 measured levels there is no rate to trust, and 0 is returned; decodeManchesterBits
    // gives no bits for that.
    if (count < kRuns / 2) return 0;
    std::array<size_t, kRuns> sorted = runs;
    // Just the first `count` entries take part, as the unused ones are 0 and would pull the median
    // down.
    std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(count / 2), sorted.begin() + ptrdiff_t(count));
    const double median = double(sorted[count / 2]);
    double sum = 0;
    size_t used = 0;
    for (size_t k = 0; k < count; ++k) {
        if (double(runs[k]) < median / 2 || double(runs[k]) > median * 1.5) continue;
        sum += double(runs[k]);
        ++used;
    }
    // In the preamble each level lasts half a bit. Averaging recovers lengths that are not whole
    // samples: levels of 5 and 6 in turn give 5.5, thus 11 samples to a bit.
    return used == 0 ? 0 : kSampleRate / (2.0 * sum / double(used));
}

// The sync is a 1 after at least eight zeros; a 1 that comes sooner restarts the count, so stray
// bits ahead of the preamble do no harm. No sync gives nothing, while a sync with less than a byte
// after it gives an empty result.
std::optional<fnd::Bytes> bytesAfterSync(std::span<const uint8_t> bits) {
    size_t zeros = 0, i = 0;
    for (; i < bits.size(); ++i) {
        if (bits[i] == 0) {
            ++zeros;
        } else if (zeros >= 8) {
            break;
        } else {
            zeros = 0;
        }
    }
    if (i >= bits.size()) return std::nullopt;
    fnd::Bytes out;
    // Bytes start right after the sync's 1, highest bit first. Up to seven bits left at the end
    // are dropped.
    for (size_t at = i + 1; at + 8 <= bits.size(); at += 8) {
        uint8_t byte = 0;
        for (size_t k = 0; k < 8; ++k) byte = uint8_t(byte << 1 | bits[at + k]);
        out.push_back(byte);
    }
    return out;
}

namespace {

std::optional<ZentaCommand> parseC05(fnd::ByteView b) {
    ZentaCommand c;
    c.format = ZentaCommand::Format::C05;
    if (b.empty()) return std::nullopt;
    c.cmdID = b[0];
    // The acknowledgement has no resend byte and no length: its two data bytes are followed
    // directly by the CRC.
    if (c.cmdID == 0xF1) {
        if (b.size() < 4) return std::nullopt;
        c.data = slice(b, 1, 2);
        c.crcOk = crcAt(b, 3);
        return c;
    }
    if (b.size() < 5) return std::nullopt;
    c.resendByte = b[1];
    const size_t len = be16(b, 2);
    // The CRC sits at 4 + len and has to be there: two data bytes need at least 7 bytes. Anything
    // behind the CRC is ignored.
    if (4 + len >= b.size()) return std::nullopt;
    c.data = slice(b, 4, len);
    c.crcOk = crcAt(b, 4 + len);
    return c;
}

// The channel frame whose header is at `at`; its CRC-8 covers everything before it from byte 0 (over audio
// the volume byte comes first and is covered).
std::optional<ZentaCommand> parseChannelAt(fnd::ByteView b, size_t at) {
    if (b.size() < at + 5) return std::nullopt;
    ZentaCommand c;
    c.format = ZentaCommand::Format::C11;
    c.channelHeader = b[at];
    c.channelBlock = b[at + 1];
    const size_t len = be16(b, at + 2);
    if (at + 4 + len >= b.size()) return std::nullopt;
    c.data = slice(b, at + 4, len);
    // An empty payload has no command byte, so the id reads as 0.
    c.cmdID = len > 0 ? c.data[0] : 0;
    c.crcOk = crcAt(b, at + 4 + len);
    return c;
}

std::optional<ZentaCommand> parseC11(fnd::ByteView b) { return parseChannelAt(b, 1); }

std::optional<ZentaCommand> parseC04(fnd::ByteView b) {
    if (b.size() < 3) return std::nullopt;
    ZentaCommand c;
    c.cmdID = b[0];
    // This has to come before the plain layout, where FF in the second byte is a length marker.
    // Here the length stands at bytes 4 and 5 and the data start at 6.
    if (c.cmdID == 0x22 && b[1] == 0xFF) {
        if (b.size() < 7) return std::nullopt;
        c.format = ZentaCommand::Format::PadSwiperGeneric;
        const size_t len = be16(b, 4);
        if (6 + len >= b.size()) return std::nullopt;
        c.data = slice(b, 6, len);
        c.crcOk = crcAt(b, 6 + len);
        return c;
    }
    c.format = ZentaCommand::Format::C04;
    // Length 0xFF: the data run to the CRC-8, which the dummy byte follows.
    const size_t len = b[1] == 0xFF ? b.size() - 4 : b[1];
    if (2 + len >= b.size()) return std::nullopt;
    c.data = slice(b, 2, len);
    c.crcOk = crcAt(b, 2 + len);
    return c;
}

}  // namespace

std::optional<ZentaCommand> parseChannelFrame(fnd::ByteView b) { return parseChannelAt(b, 0); }

fnd::Bytes channelData(uint16_t id, uint8_t status, fnd::ByteView data) {
    fnd::Bytes d = {uint8_t(id >> 8), uint8_t(id), status, uint8_t(data.size() >> 8), uint8_t(data.size())};
    d.insert(d.end(), data.begin(), data.end());
    d.push_back(crc8(d));
    return d;
}

std::optional<ZentaChannelData> parseChannelData(fnd::ByteView b) {
    if (b.size() < 6) return std::nullopt;
    const size_t len = be16(b, 3);
    // The size must match exactly, unlike in the command parsers, which allow bytes after the CRC:
    // three data bytes make 9 in all.
    if (b.size() != len + 6) return std::nullopt;
    return ZentaChannelData{uint16_t(be16(b, 0)), b[2], slice(b, 5, len), crcAt(b, 5 + len)};
}

std::optional<ZentaCommand> parseCommand(ZentaFamily family, fnd::ByteView bytes) {
    if (bytes.empty()) return std::nullopt;
    switch (family) {
        case ZentaFamily::PadSwiper: return parseC04(bytes);
        case ZentaFamily::ChipSwipe: return parseC05(bytes);
        case ZentaFamily::EmvDevice:
            // This family speaks two layouts, told apart by the first byte; any other first byte
            // gives nothing.
            if (bytes[0] == 0x50) return parseC05(bytes);
            if (bytes[0] == 0x10) return parseC11(bytes);
            return std::nullopt;
    }
    return std::nullopt;
}

size_t replySamples(size_t frameBytes, double bitRate) {
    // Counts the bytes encodeReply puts round the frame, so the two must change together: 16 zeros
    // and the sync byte before it, one zero after. A 5-byte frame is 184 bits; at 6 samples to a
    // bit that makes 1104 samples, plus one to spare for rounding.
    const size_t bits = (16 + 1 + frameBytes + 1) * 8;
    return size_t(std::ceil(double(bits) * kSampleRate / bitRate)) + 1;
}

size_t encodeReply(fnd::ByteView frame, double bitRate, int16_t amplitude, std::span<int16_t> out) {
    // The zeros give an even preamble, and the 01 after them is the sync form that bytesAfterSync
    // looks for.
    fnd::Bytes bytes(16, 0x00);
    bytes.push_back(0x01);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    bytes.push_back(0x00);
    const double perBit = kSampleRate / bitRate;
    size_t written = 0;
    size_t k = 0;
    for (uint8_t byte : bytes) {
        for (int b = 7; b >= 0; --b, ++k) {
            const bool one = (byte >> b) & 1;
            // Both ends are rounded from the bit's number, not from the bit before, so errors do
            // not build up. At 5.5 samples to a bit the bounds are 0, 6, 11, 17.
            const size_t begin = size_t(std::llround(double(k) * perBit));
            const size_t end = size_t(std::llround(double(k + 1) * perBit));
            const size_t mid = begin + (end - begin) / 2;
            // A buffer that is too short cuts the signal off, and the returned count tells how
            // much was written.
            for (size_t i = begin; i < end && i < out.size(); ++i) {
                const bool firstHalf = i < mid;
                // A 1 is low then high, a 0 high then low, which matches the edges
                // decodeManchesterBits reads.
                out[i] = (firstHalf != one) ? amplitude : int16_t(-amplitude);
                written = i + 1;
            }
        }
    }
    return written;
}

fnd::Bytes replyFrameC05(uint8_t cmdID, uint8_t resendByte, fnd::ByteView data) {
    fnd::Bytes f = {cmdID, resendByte, uint8_t(data.size() >> 8), uint8_t(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(crc8(f));
    return f;
}

// The length is a single byte, so the data may not exceed 255 bytes; the other two reply layouts
// have two length bytes.
fnd::Bytes replyFrameC04(uint8_t cmdID, fnd::ByteView data) {
    fnd::Bytes f = {cmdID, uint8_t(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(crc8(f));
    return f;
}

// The header comes first with no byte ahead of it, so parseChannelFrame reads this layout back,
// while parseC11 expects the header at index 1.
fnd::Bytes replyFrameC11(uint8_t header, uint8_t block, fnd::ByteView payload) {
    fnd::Bytes f = {header, block, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(crc8(f));
    return f;
}

}  // namespace sim::zenta
