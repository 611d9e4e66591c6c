// Arbitrary reader replies through the Corva reply parser of both transports, in a fresh virtual-time world.
// The first 6 bytes choose the driver state and command context: byte 0 bit 0 the transport (audio,
// Bluetooth), bits 1-2 the send mode, bits 3-4 the communication mode, bit 5 device kind 5, bit 6 a key
// repair running, bit 7 an expected MAC; byte 1 ctrlmode; bytes 2 and 3 mode0293 and mode02A0 (low 2 bits);
// byte 4 the random length (low 4 bits); byte 5 the prepared print pages (low 2 bits) and the repair page
// counter (bits 2-3). The rest is the reply.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "reader/corva/CorvaReplyParser.h"
#include "reader/corva/CorvaResultCodes.h"

namespace {

class FuzzOwner : public corva::CorvaReplyOwner {
public:
    int sendMode = 0, communicationMode = 0, deviceKind = -1;
    int getSendMode() const override { return sendMode; }
    int getCommunicationMode() const override { return communicationMode; }
    int getDeviceKind() const override { return deviceKind; }
    int sendCommand(const std::string& hex) override {
        if (hex.size() % 2 != 0 || hex.size() > 2 * corva::CorvaCommandSet::kWorkArea) __builtin_trap();
        return 0;
    }
};

void checkLengths(const corva::CorvaReplyRecord& r) {
    if (r.rawLen < 0 || r.rawLen > 1024) __builtin_trap();
    const int32_t lengths[] = {r.psamNoLen, r.panLen, r.hardSerialNoLen, r.cardPlaintextLen, r.cardEncryptionLen,
                               r.trackEncryptionLen, r.trackPlaintextLen, r.trackALen, r.trackBLen, r.pinLen,
                               r.vendorLen, r.terminalIdLen, r.userInputLen, r.randomLen, r.cardNoLen, r.cdmwLen,
                               r.ksnLen, r.versionLen, r.macLen, r.expiryLen, r.icDataLen, r.cardSeqLen, r.cvmLen,
                               r.encDataLen, r.throughLen, r.scriptLen, r.icRespLen, r.paramLen, r.deviceKindLen,
                               r.cardTypeLen, r.bleNameLen, r.bleMacLen, r.bleVerLen, r.verDateLen};
    const size_t widths[] = {sizeof r.psamNo, sizeof r.pan, sizeof r.hardSerialNo, sizeof r.cardPlaintext,
                             sizeof r.cardEncryption, sizeof r.trackEncryption, sizeof r.trackPlaintext,
                             sizeof r.trackA, sizeof r.trackB, sizeof r.pin, sizeof r.vendor, sizeof r.terminalId,
                             sizeof r.userInput, sizeof r.random, sizeof r.cardNo, sizeof r.cdmw, sizeof r.ksn,
                             sizeof r.version, sizeof r.mac, sizeof r.expiry, sizeof r.icData, sizeof r.cardSeq,
                             sizeof r.cvm, sizeof r.encData, sizeof r.throughData, sizeof r.script, sizeof r.icResp,
                             sizeof r.param, sizeof r.deviceKind, sizeof r.cardType, sizeof r.bleName,
                             sizeof r.bleMac, sizeof r.bleVer, sizeof r.verDate};
    for (size_t i = 0; i < std::size(lengths); ++i)
        if (lengths[i] < 0 || size_t(lengths[i]) > widths[i]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // One world for the whole run: each input drains what it left before returning.
    static fnd::World& world = *new fnd::World;
    fnd::Log::setMinimumLevel(fnd::LogLevel::Error);
    FuzzOwner owner;
    const bool bluetooth = data[0] & 0x01;
    owner.sendMode = (data[0] >> 1) & 0x03;
    owner.communicationMode = (data[0] >> 3) & 0x03;
    owner.deviceKind = (data[0] & 0x20) ? 5 : -1;
    auto commands = std::make_shared<corva::CorvaCommandSet>(
        bluetooth ? corva::CorvaTransport::Bluetooth : corva::CorvaTransport::Audio, owner);
    commands->context().update([&](corva::CorvaCommandValues& v) {
        v.icNewUpdate = data[0] & 0x40;
        if (data[0] & 0x80) v.ac_check_mac = {1, 2, 3, 4, 0, 0, 0, 0};
        v.ctrlmode = data[1];
        v.mode0293 = data[2] & 0x03;
        v.mode02A0 = data[3] & 0x03;
        v.randLen = data[4] & 0x0F;
        v.prtList.assign(data[5] & 0x03, fnd::Bytes{0x01, 0x11, 0x00});
        v.PCnt = 1;
        v.pggNum = (data[5] >> 2) & 0x03;
    });
    corva::CorvaReplyParser parser(commands);
    auto record = std::make_unique<corva::CorvaReplyRecord>();
    const fnd::ByteView reply(data + 6, size - 6);
    const int result = parser.ParseResult(reply, *record);
    checkLengths(*record);
    for (auto link : {corva::CorvaLink::Audio4k, corva::CorvaLink::AudioF2F, corva::CorvaLink::AudioFsk,
                      corva::CorvaLink::Bluetooth})
        (void)corva::corvaReaction(link, result, record->rawBytes());
    world.runUntilIdle();
    return 0;
}
