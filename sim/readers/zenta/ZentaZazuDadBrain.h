#pragma once
// The brain of a simulated ZazuDad reader with older firmware (client code 7, one-byte commands in C05
// frames). Each command id has a standing answer: an acknowledgement F1 [id, status] (accepted, refused, or
// none), then the replies that follow it, each one frame, optionally cut into numbered pieces and with the
// last one sent again as a repeat. A command without an answer is met with silence, so the phone resends
// it. The phone's acknowledgements are heard and answered by nothing; an accepted power-off switches the
// reader off, after which it hears nothing.
//
//   auto brain = std::make_shared<ZentaZazuDadBrain>();
//   brain->answer(0x78, {.ackStatus = 0x00, .replies = ZentaZazuDadBrain::pieces(0x79, response, 2)});
//   auto reader = ZentaBleReader::create(ZentaFamily::ChipSwipe, brain, identifier);
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/foundation/Sync.h"
#include "sim/readers/zenta/ZentaAudioReader.h"

namespace sim::zenta {

class ZentaZazuDadBrain : public ZentaReaderBrain {
public:
    struct Frame {
        uint8_t id = 0;
        fnd::Bytes data;
    };
    struct Answer {
        std::optional<uint8_t> ackStatus;  // F1 [command id, status] first; none: no acknowledgement
        std::vector<Frame> replies;        // the replies that follow, in order
        bool repeatLast = false;           // the last reply comes again with resend byte 1
    };

    // The standing answer to every command with this id.
    void answer(uint8_t cmdID, Answer answer);
    void silence(uint8_t cmdID);
    // A reply's content cut into `count` numbered pieces of the same id ([count, n, part]).
    static std::vector<Frame> pieces(uint8_t replyID, fnd::ByteView content, size_t count);

    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    std::vector<ZentaReply> onCommandReplies(const ZentaCommand& command) override;

    // Every frame heard, acknowledgements included.
    std::vector<ZentaCommand> heard() const;
    size_t heardCount(uint8_t cmdID) const;
    bool isPoweredOff() const;

private:
    mutable fnd::Mutex lock_;
    std::map<uint8_t, Answer> answers_;
    std::vector<ZentaCommand> heard_;
    bool poweredOff_ = false;
};

}  // namespace sim::zenta
