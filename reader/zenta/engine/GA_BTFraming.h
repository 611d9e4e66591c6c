#pragma once
// The byte work of the Bluetooth road: C08 sub-packets for writes, and the reassembly of replies that arrive in
// pieces (one notification, one accessory read) back into whole frames. The assembler only cuts bytes; the
// facade owns the threads and timers around it and hands every reply it yields to validation.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace zenta {

// The checksum that makes every byte of a C08 sub-packet add up to 0 mod 256.
uint8_t calculateC08_BleChecksum(const uint8_t* bytes, int length);

// Cuts a C08 frame (01, command, length, data, CRC-8) into sub-packets F0 n payload checksum of at most
// subDataSize payload bytes. An acknowledgement (command F1) is one packet, its CRC-8 replaced by the checksum.
std::vector<fnd::Bytes> repackageForC08_BLE_Array(fnd::ByteView frame, int subDataSize);

// True when a stuffed buffer ends with its unescaped closing BB: the run of CC bytes just before the final BB,
// counted back at most to index 1, has even length.
bool isCompleteStuffedFrame(fnd::ByteView buffer);

// Cuts classic blocks of blockSize bytes (the last shorter) out of a frame.
std::vector<fnd::Bytes> cutIntoBlocks(fnd::ByteView frame, size_t blockSize);

class GA_BTReplyAssembler {
public:
    // The largest frame of any format (a 16-bit length plus its header) stuffed, plus a margin; a buffer that
    // grows past it while no frame forms loses its oldest bytes.
    static constexpr size_t kMaxBuffer = 2 * (0xFFFF + 6) + 64;

    struct Output {
        std::vector<fnd::Bytes> replies;  // in arrival order, each for validation
        int markerErrors = 0;             // C08 packets without an F0/F1 marker
    };

    // Channel frames by length; stuffed replies to command 0x50 (AA 51 …, AA F1 50 …) up to their closing BB.
    void feedC11(fnd::ByteView piece, Output& out);
    // Appends a piece of stuffed frames; true when the buffer now ends a complete frame, which the caller checks
    // at once with checkAABB (otherwise after its re-check delay).
    bool feedAABB(fnd::ByteView piece);
    // Splits the buffer at each unescaped BB followed by AA and yields every whole frame unstuffed. A trailing
    // unfinished frame stays. Returns true when bytes remain (the caller re-arms its check).
    bool checkAABB(Output& out);
    void feedC08(fnd::ByteView piece, int subProtocolVersion, Output& out);
    void feedC10(fnd::ByteView piece, Output& out);

    void clear() { buffer_.clear(); }
    void clearLevel2() { level2_.clear(); }
    const fnd::Bytes& buffer() const { return buffer_; }
    const fnd::Bytes& level2() const { return level2_; }

private:
    void append(fnd::Bytes& target, fnd::ByteView piece);
    void level2C08(fnd::ByteView packet, int subProtocolVersion, Output& out);
    static void validateByteStuffing_C08(fnd::ByteView packet, Output& out);
    // Keeps the bytes after `consumed` (all of them when nothing was consumed).
    void trim(size_t consumed);

    fnd::Bytes buffer_;
    fnd::Bytes level2_;
};

}  // namespace zenta
