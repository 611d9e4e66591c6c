/*
 * Assembles the payload of each reader command, command byte first, and passes it on to be framed
 * and encrypted for the link. Commands made only of single bytes go through fixed, those with
 * text, keys or other variable data are built up in a Payload, and both end in build and
 * PosCmd::frame. Nothing is sent from here: the caller gets the finished frame, or nothing when
 * the payload cannot be carried. No state is kept between calls.
 */
#include "reader/v50/PosCmd.h"

#include <cstdio>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "reader/v50/Crypto.h"

namespace v50 {

namespace {

// A payload under construction; a field that cannot be written marks it unusable.
struct Payload {
    fnd::Bytes bytes;
    // Cleared when a length does not fit its byte; build then returns nothing instead of a frame
    // the reader would split wrongly.
    bool ok = true;

    explicit Payload(std::initializer_list<uint8_t> head) : bytes(head) {}
    Payload& add(fnd::ByteView more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Payload& add(std::string_view text) { return add(fnd::view(text)); }
    // A one-byte length, then the field.
    Payload& field(fnd::ByteView more) {
        // A length of 256 would be stored as 0, so the payload is marked unusable; the bytes are
        // still appended and build discards them.
        if (more.size() > 0xFF) ok = false;
        bytes.push_back(uint8_t(more.size()));
        return add(more);
    }
    Payload& field(std::string_view text) { return field(fnd::view(text)); }
    // Ends the payload's life: the plain bytes, which may hold a key or PIN, are wiped once the
    // frame exists, so call it once and last.
    Command build() {
        Command framed = ok ? PosCmd::frame(bytes) : std::nullopt;
        wipe(bytes);
        return framed;
    }
};

Command fixed(std::initializer_list<uint8_t> bytes) { return Payload(bytes).build(); }

// The wide parameter takes both signed and unsigned 32-bit amounts without changing their value.
std::string decimal(long long value) { return std::to_string(value); }

}  // namespace

Command PosCmd::frame(const fnd::Bytes& payload) {
    // Must come first, since the log line below reads payload[0].
    if (payload.empty()) return std::nullopt;
    char line[64];
    std::snprintf(line, sizeof line, "command %02X, %zu bytes", payload[0], payload.size());
    fnd::Log::debug("v50", line);
    return Crypto::GetSendBytes(payload);
}

Command PosCmd::buildSetWorkKeyCmd(fnd::ByteView key) {
    const std::string now = fnd::DateFormatter::posix("yyyyMMddHHmmss").format(fnd::Clock::date());
    // Neither part carries a length byte: an 8-byte key gives 1 + 8 + 14 = 23 bytes.
    return Payload({0xA0}).add(key).add(now).build();
}

Command PosCmd::buildQueryV50VersionCmd() { return fixed({0xA1}); }
Command PosCmd::buildSwitchUpdateModeCmd(uint8_t mode) { return fixed({0xA2, mode}); }
Command PosCmd::buildSetPlaintextMagsStateCmd(uint8_t state) { return fixed({0xA3, state}); }
Command PosCmd::buildGetSwipeStatusCmd() { return fixed({0xA4}); }
Command PosCmd::buildGetCardInsertStatusCmd() { return fixed({0xA6}); }
Command PosCmd::buildICPowerStateCmd(uint8_t state) { return fixed({0xA7, state}); }
// The APDU has no length byte and may be 500 bytes at most, because the command byte counts
// towards the 501.
Command PosCmd::buildTransmitApduCmd(fnd::ByteView apdu) { return Payload({0xA8}).add(apdu).build(); }
Command PosCmd::buildCaptureCancelCmd() { return fixed({0xAC, 0x00}); }
Command PosCmd::buildCaptureDataCmd(uint8_t kind, uint8_t inputLen) { return fixed({0xAC, kind, inputLen}); }
Command PosCmd::buildGetEncryptTrackDataCmd() { return fixed({0xAD}); }
Command PosCmd::buildInjectWkCmd(uint8_t kind, fnd::ByteView key) { return Payload({0xAE, kind}).add(key).build(); }
Command PosCmd::buildGetPinBlockCmd(uint8_t argument) { return fixed({0xAF, 0x01, argument}); }
Command PosCmd::buildCancelPassAmtAndGetPlaintextPinCmd() { return fixed({0xB1, 0x00}); }

Command PosCmd::buildPassAmtAndGetPlaintextPinCmd(int32_t amount) {
    // The amount travels as decimal text: 1234 gives B1 06 04 31 32 33 34.
    return Payload({0xB1, 0x06}).field(decimal(amount)).build();
}

Command PosCmd::buildSetEncryptMagsStateCmd(uint8_t state) { return fixed({0xB2, state}); }
Command PosCmd::buildPassAmtAndGetEncryptPinBlockCmd(int32_t amount) { return fixed({0xB3, uint8_t(amount)}); }
Command PosCmd::buildGetCpuIdCmd() { return fixed({0xB5}); }
Command PosCmd::buildGetKeyCodeCmd() { return fixed({0xC1}); }
Command PosCmd::buildGetDE55DataCmd(std::string_view text) { return Payload({0xC3}).field(text).build(); }
Command PosCmd::buildGetPinBlockExCmd() { return fixed({0xC4, 0x01}); }
Command PosCmd::buildGetPinBlockMagCmd() { return fixed({0xC4, 0x02}); }
Command PosCmd::buildGetField23PanSeqNoCmd() { return fixed({0xC5}); }
Command PosCmd::buildGetReversalDataCmd() { return fixed({0xC6}); }

Command PosCmd::buildFinishTransactionCmd(std::string_view authData, std::string_view authCode,
                                          std::string_view rspCode, std::string_view issuerScript,
                                          std::string_view emvResult, std::string_view reverFlag) {
    // The four lengths stand together ahead of the four values, so field, which puts each length
    // next to its value, does not fit here. With both flags empty, 10 characters of authData, no
    // script, a 6-character authCode and a 2-character rspCode, the payload is C7, "0000", 0A 00
    // 06 02, then 18 bytes of values.
    Payload p({0xC7});
    // This and the next item have no length byte, so an empty one is replaced by "00" to keep a
    // place in the payload.
    p.add(emvResult.empty() ? std::string_view("00") : emvResult);
    p.add(reverFlag.empty() ? std::string_view("00") : reverFlag);
    for (std::string_view f : {authData, issuerScript, authCode, rspCode}) {
        if (f.size() > 0xFF) p.ok = false;
        p.bytes.push_back(uint8_t(f.size()));
    }
    // Must keep the order of the length loop above, which differs from the parameter order.
    p.add(authData).add(issuerScript).add(authCode).add(rspCode);
    return p.build();
}

Command PosCmd::buildGetTrack2Cmd() { return fixed({0xC8}); }
Command PosCmd::buildSetPassAmtCmd(int32_t amount) { return Payload({0xD1}).field(decimal(amount)).build(); }
Command PosCmd::buildSetPassVisualPinCmd(std::string_view pin) { return Payload({0xD2}).field(pin).build(); }
Command PosCmd::buildGetMasterKeyCmd() { return fixed({0xD3, 0x01}); }
Command PosCmd::buildSetMasterKeyCmd(fnd::ByteView key) { return Payload({0xD3, 0x00}).field(key).build(); }
Command PosCmd::buildShowBalanceCmd(uint32_t amount) { return Payload({0xD4}).field(decimal(amount)).build(); }

}  // namespace v50
