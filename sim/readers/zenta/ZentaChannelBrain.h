#pragma once
// The brain of a simulated EMV reader (client code 13) on the LE link. It answers the bare start-up command
// 0x55 with the start-up notice, the start-up command 0x50 with its 0x51 reply, and each channel command
// with a channel reply carrying the data scripted for the command's id (status 13, not supported, for an id
// without a script). A command sent in several blocks is acknowledged block by block and answered once
// joined; a missing block is asked for again (status 6). The host's own acknowledgements draw no answer; a
// channel frame with a bad CRC-8 draws a negative acknowledgement with status 1, a payload that is no
// command one with status 2.
//
//   auto brain = std::make_shared<ZentaChannelBrain>();
//   brain->answer(0x8000, {.replyID = 0x0001, .data = deviceInfo});
//   auto reader = ZentaBleReader::create(ZentaFamily::EmvDevice, brain, "7A0B…");
#include <map>
#include <optional>
#include <vector>

#include "platform/foundation/Sync.h"
#include "sim/readers/zenta/ZentaAudioReader.h"

namespace sim::zenta {

// 66 07 00 3F 00 00 03 E8 01 BD: what the reader sends when it hears the bare start-up command.
fnd::Bytes startUpNotice();

class ZentaChannelBrain : public ZentaReaderBrain {
public:
    struct Answer {
        uint16_t replyID = 0;
        uint8_t status = 0;
        fnd::Bytes data;
    };
    static constexpr uint8_t kStatusNotSupported = 13;

    // Every later command with this id is answered so.
    void answer(uint16_t commandID, Answer answer);
    // The data of the 0x51 reply to the start-up command 0x50.
    void setStartUpReply(fnd::Bytes data);

    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    // Every command as it came (channel frames one by one).
    std::vector<ZentaCommand> heard() const;
    // The channel commands understood, blocks joined.
    std::vector<ZentaChannelData> commands() const;

private:
    std::optional<ZentaReply> onChannelFrame(const ZentaCommand& frame);
    std::optional<ZentaReply> onChannelCommand(fnd::ByteView payload);

    mutable fnd::Mutex lock_;
    std::map<uint16_t, Answer> answers_;
    fnd::Bytes startUpReply_ = {0x01};
    std::vector<ZentaCommand> heard_;
    std::vector<ZentaChannelData> commands_;
    fnd::Bytes blocks_;    // the blocks of a command joined so far
    int nextBlock_ = 0;    // the block expected next
};

}  // namespace sim::zenta
