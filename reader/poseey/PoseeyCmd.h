#pragma once
// The frame record of the Poseey reader link, used for commands and replies alike. A command on the air is
// head 0x9B, serial, len, `len` data bytes (code then parameters) and the XOR of everything before it; a
// reply is 0x5B, serial + 1, n, code, status, data and the XOR. The checksum of a command also sits in
// data[len], the byte that is transmitted after the data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/foundation/Bytes.h"

namespace poseey {

#pragma pack(push, 1)
struct PoseeyCmd_T {
    uint8_t head = 0;
    uint8_t Serial = 0;
    uint8_t len = 0;
    uint8_t data[255] = {};
    uint8_t checksum = 0;

    static constexpr size_t kSize = 259;
    // Byte k of the record (byte 3 is the command code, byte 4 a reply's status).
    uint8_t& at(size_t k) { return reinterpret_cast<uint8_t*>(this)[k]; }
    uint8_t at(size_t k) const { return reinterpret_cast<const uint8_t*>(this)[k]; }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t code() const { return data[0]; }
    // The frame as it goes on the air: len + 4 bytes, checksum included.
    fnd::ByteView frame() const { return {bytes(), size_t(len) + 4}; }
};

struct PSAMRecord_T {
    uint8_t recordNo = 0;
    uint8_t length = 0;
    uint8_t data[255] = {};
};
#pragma pack(pop)
static_assert(sizeof(PoseeyCmd_T) == PoseeyCmd_T::kSize);

// XOR of the first `count` bytes.
inline uint8_t lrc(const uint8_t* data, size_t count) {
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) x ^= data[i];
    return x;
}

// Command codes.
enum PoseeyCommandCode : uint8_t {
    kCmdAudioLevel = 0x00,
    kCmdStatus = 0x01,
    kCmdDesMsr = 0x02,
    kCmdMsrBegin = 0x03,
    kCmdEncryptData = 0x05,
    kCmdUpdateRecord = 0x06,
    kCmdUpdateTKey = 0x07,
    kCmdGenerateTKey = 0x08,
    kCmdSendPsam = 0x09,
    kCmdPowerOff = 0x0A,
    kCmdSetId = 0x0B,
    kCmdGetId = 0x0C,
    kCmdRsaPublicKey = 0x0E,
    kCmdInitial = 0x0F,
    kCmdConfirmRecv = 0xFD,
    kCmdStop = 0xFE,
};

inline constexpr uint8_t kCmdHead = 0x9B;
inline constexpr uint8_t kReplyHead = 0x5B;
// The longest `len` whose signal fits the command layer's sample buffer.
inline constexpr size_t kMaxCmdLen = 64;

}  // namespace poseey
