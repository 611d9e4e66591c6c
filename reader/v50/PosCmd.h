#pragma once
// Builders of every reader command: each assembles the payload (command byte first) and returns it framed
// for the link, or nothing when the arguments do not fit a payload (a length byte over 255 or more than
// 501 bytes in all).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace v50 {

using Command = std::optional<fnd::Bytes>;

class PosCmd {
public:
    // A0, the key, then the local time "yyyyMMddHHmmss" at the time of the call.
    static Command buildSetWorkKeyCmd(fnd::ByteView key);
    static Command buildQueryV50VersionCmd();
    static Command buildSwitchUpdateModeCmd(uint8_t mode);
    static Command buildSetPlaintextMagsStateCmd(uint8_t state);
    static Command buildGetSwipeStatusCmd();
    static Command buildGetCardInsertStatusCmd();
    static Command buildICPowerStateCmd(uint8_t state);
    static Command buildTransmitApduCmd(fnd::ByteView apdu);
    static Command buildCaptureCancelCmd();
    static Command buildCaptureDataCmd(uint8_t kind, uint8_t inputLen);
    static Command buildGetEncryptTrackDataCmd();
    static Command buildInjectWkCmd(uint8_t kind, fnd::ByteView key);
    static Command buildGetPinBlockCmd(uint8_t argument);
    static Command buildCancelPassAmtAndGetPlaintextPinCmd();
    static Command buildPassAmtAndGetPlaintextPinCmd(int32_t amount);
    static Command buildSetEncryptMagsStateCmd(uint8_t state);
    static Command buildPassAmtAndGetEncryptPinBlockCmd(int32_t amount);
    static Command buildGetCpuIdCmd();
    static Command buildGetKeyCodeCmd();
    static Command buildGetDE55DataCmd(std::string_view text);
    static Command buildGetPinBlockExCmd();
    static Command buildGetPinBlockMagCmd();
    static Command buildGetField23PanSeqNoCmd();
    static Command buildGetReversalDataCmd();
    static Command buildFinishTransactionCmd(std::string_view authData, std::string_view authCode,
                                             std::string_view rspCode, std::string_view issuerScript,
                                             std::string_view emvResult, std::string_view reverFlag);
    static Command buildGetTrack2Cmd();
    static Command buildSetPassAmtCmd(int32_t amount);
    static Command buildSetPassVisualPinCmd(std::string_view pin);
    static Command buildGetMasterKeyCmd();
    static Command buildSetMasterKeyCmd(fnd::ByteView key);
    static Command buildShowBalanceCmd(uint32_t amount);

    // Frames a payload; logs only its command byte and length.
    static Command frame(const fnd::Bytes& payload);
};

}  // namespace v50
