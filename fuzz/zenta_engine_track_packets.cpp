// Reader bytes through the track data packet decoders: the input as a packet under each client code, as a
// 0x65 packet and as one-byte-tag records, and, so that the encrypted layouts are explored past their
// CRCs, its tail encrypted as the inner block of a 0x60 and a 0x65 packet whose header bytes it also gives.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"

using zenta::GA_TrackDataPackets;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool setUp = [] {  // malformed input is expected here: keep its log lines out of the output
        fnd::Log::setSink([](const fnd::LogLine&) {});
        fnd::Settings::current().set(zenta::kSetting_TransportKey, "A1B2C3D4E5F60718293A4B5C6D7E8F90");
        return true;
    }();
    (void)setUp;
    const fnd::ByteView bytes(data, size);
    for (int client : {0, 4, 13}) GA_TrackDataPackets::decodeTrackDataPacketFormat(bytes, client);
    GA_TrackDataPackets::decodeTrackDataPacketFormat_0x65(bytes);
    GA_TrackDataPackets::decodeTlv_FID65_PadSwiper(bytes);
    if (size < 3) return 0;

    fnd::Bytes block(bytes.begin() + 3, bytes.end());
    while ((block.size() + 1) % 8 != 0) block.push_back(0);
    block.push_back(zenta::GA_getCRC8_CCITT(block));
    const fnd::Bytes encrypted = GA_TrackDataPackets::getTempData3(block);
    const uint8_t hi = uint8_t(encrypted.size() >> 8), lo = uint8_t(encrypted.size());

    fnd::Bytes p60 = {0x60, uint8_t(data[0] % 3), 0x00, hi, lo, data[1], data[2]};
    p60.insert(p60.end(), encrypted.begin(), encrypted.end());
    p60.push_back(zenta::GA_getCRC8_CCITT(p60));
    GA_TrackDataPackets::decodeTrackDataPacketFormat(p60, 4);

    fnd::Bytes p65 = {0x65, uint8_t(data[0] & 1), 0x00, 0x00, 0x00, hi, lo};
    p65.insert(p65.end(), encrypted.begin(), encrypted.end());
    p65.push_back(zenta::GA_getCRC8_CCITT(p65));
    GA_TrackDataPackets::decodeTrackDataPacketFormat(p65, 0);
    return 0;
}
