#pragma once
// The command record of the newest readers (client code 13): what the channel frame builder reads.
#include <cstdint>
#include <string>

#include "platform/foundation/Bytes.h"

namespace fnd {
class Dictionary;
}

namespace zenta {

struct GA_ApiCommand {
    std::string apiCommandID;           // hex digits; its bytes open the channel data, "50" is the start-up frame
    fnd::Bytes apiCommandData;          // the command's data, or one block of it
    uint8_t cCommandStatus = 0;         // status byte of the channel data
    bool isResend = false;              // resend flag of the channel header
    bool isAudioCommand = false;        // adds preamble, volume byte and trailer
    bool isRequireChannelEncryption = false;
    int maxBlockIndex = 0;              // highest block index of a multi-block transfer
    int currentBlockIndex = 0;
    uint8_t intChannelStatus = 0;       // channel status bits; an empty frame with status 0 acknowledges
    bool isLogChannelCommand = false;   // wording of the debug text only

    // Reads the record from the dictionary form ("apiCommandID", "apiCommandData", "cCommandStatus",
    // "isResend", "isAudioCommand", "isRequireChannelEncryption", "maxBlockIndex", "currentBlockIndex",
    // "intChannelStatus", "kKey_deviceProductDict_IsLogChannelCommand"); absent or mistyped entries keep
    // their defaults.
    static GA_ApiCommand fromDictionary(const fnd::Dictionary& dict);
};

}  // namespace zenta
