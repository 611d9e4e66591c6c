// Reader bytes through the V50 link: packet cutting, frame unwrapping, reply classification, and the
// texts a reply carries (track text, chip track, device information) through their parsers and the
// phone-side encryption.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Log.h"
#include "reader/v50/BlueToothSDK.h"
#include "reader/v50/Crypto.h"
#include "reader/v50/PosUtils.h"
#include "reader/v50/QmEMVEx.h"
#include "reader/v50/TransClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {  // malformed input is expected here: keep its log lines out of the output
        fnd::Log::setSink([](const fnd::LogLine&) {});
        return true;
    }();
    (void)quiet;
    static const fnd::Bytes masterKey = fnd::fromHex("0123456789ABCDEFFEDCBA9876543210").value();
    const fnd::ByteView bytes(data, size);

    // As received notifications: cut into packets, each unwrapped and classified.
    fnd::Bytes received(bytes.begin(), bytes.end());
    while (auto packet = v50::cutPacket(received)) {
        v50::Crypto::GetRecvBytes(*packet);
        v50::Rsp rsp = v50::TransClient::getRsp({v50::kLinkPacketRead, std::move(*packet)});
        (void)rsp;
    }
    // As one frame whose checks pass: the inner frame is whatever the input decrypts to.
    if (size >= 3) {
        fnd::Bytes frame(bytes.begin(), bytes.end());
        frame.back() = v50::CommCalcXOR(fnd::ByteView(frame).first(frame.size() - 1));
        v50::Crypto::GetRecvBytes(frame);
    }

    // As the text of a reply.
    const std::string text(reinterpret_cast<const char*>(data), size);
    v50::Tracks tracks = v50::GetTrack2AndTrack3(text);
    v50::GetEncryptMagsData(tracks.track2.value_or(""), tracks.track3.value_or(""), "12345678", "000001", masterKey);
    if (tracks.track2) v50::GetCardInfo(*tracks.track2);
    const std::string chipTrack = v50::GetTrack(text).value_or(text);
    if (auto chip = v50::GetEncryptICCData(chipTrack, v50::lowerHex(size, 2), "12345678", "000001", masterKey)) {
        v50::GetEncryptCardNo(chip->pan, "12345678", "000001", masterKey);
        v50::GetEncryptPinData("123456", "12345678", "000001", masterKey, chip->pan);
    }
    if (auto info = v50::splitDeviceInfo(text))
        v50::checkedMasterKey(info->encryptedKey, info->checkValue, masterKey);
    return 0;
}
