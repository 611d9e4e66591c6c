#pragma once
// The simulated ZENTA reader's own signal and frame handling, written from the link's description and kept
// apart from the phone-side engine so that each checks the other: decoders for what the phone plays
// (Manchester by edge timing, the 11,025 bit/s slot shapes, frequency shift, tones by zero crossings), the
// command parser of formats C04, C05 and C11, the CRC-8 and the Manchester encoder of its replies.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace sim::zenta {

inline constexpr double kSampleRate = 44100.0;

// CRC-8, polynomial x^8 + x^2 + x + 1, initial value 0, most significant bit first.
uint8_t crc8(fnd::ByteView bytes);

// Bits (0 or 1) of a Manchester signal at bitRate, found from the spacing of its level changes: a change at
// least three quarters of a bit after the last mid-bit change is the next mid-bit change; rising is 1.
std::vector<uint8_t> decodeManchesterBits(std::span<const int16_t> samples, double bitRate);
// Bits of the 11,025 bit/s shapes: four frames per bit, a full cycle repeats the previous bit and a
// half-cycle hump flips it.
std::vector<uint8_t> decodeSlotBits(std::span<const int16_t> samples);
// Bits of the frequency-shift coding: a four-frame cycle is 0, a six-frame cycle is 1.
std::vector<uint8_t> decodeFskBits(std::span<const int16_t> samples);
// The frequency of a tone from its zero crossings; 0 when there are too few.
double toneFrequency(std::span<const int16_t> samples);
// Whether a signal is in the 11,025 bit/s shapes or the frequency-shift coding: every symbol of these holds
// a silent frame, which no Manchester signal or tone does.
bool isSlotShaped(std::span<const int16_t> samples);
// The bit rate of a Manchester signal, measured on its preamble of 0 bits, where each level lasts half a
// bit; 0 when the signal holds too few level changes to tell.
double manchesterBitRate(std::span<const int16_t> samples);

// The bytes after the sync: at least eight 0 bits, then a 1; nothing when there is no sync.
std::optional<fnd::Bytes> bytesAfterSync(std::span<const uint8_t> bits);

// A command as the reader understood it.
struct ZentaCommand {
    // StartUp: the bare start-up command 0x55 of the LE link, unframed (data: all of it).
    enum class Format { C04, C05, C11, PadSwiperGeneric, Tone, StartUp };
    Format format = Format::C05;
    uint8_t cmdID = 0;
    uint8_t resendByte = 0;       // C05
    fnd::Bytes data;              // C04/C05 data; C11 channel payload; generic: set id and data
    bool crcOk = false;
    uint8_t channelHeader = 0;    // C11
    uint8_t channelBlock = 0;     // C11
    double toneHz = 0;            // Tone
    double toneSeconds = 0;       // Tone
    double leadInHz = 0;          // the tone heard just before a command in the same signal
};

// A channel frame without the volume byte, as it comes over LE: header, block (high nibble the last block
// index, low nibble this block's), payload length (2 bytes, high first), payload, CRC-8 of all before; bytes
// after the CRC-8 are ignored. cmdID is the payload's first byte.
std::optional<ZentaCommand> parseChannelFrame(fnd::ByteView frame);

// The payload of a channel frame that carries a command or a reply: id (2 bytes, high first), status, data
// length (2 bytes, high first), data, CRC-8 of all before.
struct ZentaChannelData {
    uint16_t id = 0;
    uint8_t status = 0;
    fnd::Bytes data;
    bool crcOk = false;
};
fnd::Bytes channelData(uint16_t id, uint8_t status, fnd::ByteView data);
// Nothing when the length field does not match the payload's size.
std::optional<ZentaChannelData> parseChannelData(fnd::ByteView payload);

// Parses a frame of the reader family's format from the bytes after the sync; nothing when it does not
// fit. C11 frames open with the volume byte 0x10; a first byte 0x50 is the C05 start-up command.
enum class ZentaFamily { PadSwiper, ChipSwipe, EmvDevice };
std::optional<ZentaCommand> parseCommand(ZentaFamily family, fnd::ByteView bytes);

// The reply signal: 16 zero bytes, 0x01, the frame, a zero dummy byte, as Manchester at bitRate (1 is low
// then high), written into out; returns the samples written (the signal is cut at out's end).
size_t encodeReply(fnd::ByteView frame, double bitRate, int16_t amplitude, std::span<int16_t> out);
size_t replySamples(size_t frameBytes, double bitRate);

// Reply frames with their CRC-8.
fnd::Bytes replyFrameC05(uint8_t cmdID, uint8_t resendByte, fnd::ByteView data);
fnd::Bytes replyFrameC04(uint8_t cmdID, fnd::ByteView data);
fnd::Bytes replyFrameC11(uint8_t header, uint8_t block, fnd::ByteView payload);

}  // namespace sim::zenta
