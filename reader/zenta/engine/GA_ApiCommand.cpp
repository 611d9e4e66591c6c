/*
 * Fills a command record from its dictionary form, copying the id and data when they come in the
 * expected type and converting the numbers and flags.
 */
#include "reader/zenta/engine/GA_ApiCommand.h"

#include "platform/foundation/Value.h"

namespace zenta {

GA_ApiCommand GA_ApiCommand::fromDictionary(const fnd::Dictionary& dict) {
    GA_ApiCommand command;
    if (auto* id = dict["apiCommandID"].text()) command.apiCommandID = *id;
    if (auto* data = dict["apiCommandData"].bytes()) command.apiCommandData = *data;
    // The cast keeps the low eight bits: 0x150 would be stored as 0x50. intChannelStatus below is
    // narrowed the same way.
    command.cCommandStatus = uint8_t(dict["cCommandStatus"].intValue());
    command.isResend = dict["isResend"].boolValue();
    command.isAudioCommand = dict["isAudioCommand"].boolValue();
    command.isRequireChannelEncryption = dict["isRequireChannelEncryption"].boolValue();
    command.maxBlockIndex = dict["maxBlockIndex"].intValue();
    command.currentBlockIndex = dict["currentBlockIndex"].intValue();
    command.intChannelStatus = uint8_t(dict["intChannelStatus"].intValue());
    command.isLogChannelCommand = dict["kKey_deviceProductDict_IsLogChannelCommand"].boolValue();
    return command;
}

}  // namespace zenta
