#pragma once
// The brain of a simulated swipe reader with PIN pad. It ignores the 1000 Hz lead-in, takes each command
// frame and each mode tone (5000 Hz swipe, 7000 Hz PIN entry) as one step of its script, and answers the
// step with the script's replies in order, each at the reader's 2000 bit/s. Generic frames of variant 2
// are deciphered under the transport key, so a test sees the data the phone meant to send.
//
//   auto brain = std::make_shared<ZentaPadSwiperBrain>();
//   brain->push({padSwiperReply(padSwiperAck(1, 0), 0.05), padSwiperReply(cardData, 2.0)});
//   auto reader = ZentaAudioReader::create({ZentaFamily::PadSwiper, 4000}, brain);
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/Sync.h"
#include "sim/readers/zenta/ZentaAudioReader.h"

namespace sim::zenta {

class ZentaPadSwiperBrain : public ZentaReaderBrain {
public:
    static constexpr double kReplyBitRate = 2000;

    // The replies to the next step (an empty list: the reader stays silent).
    void push(std::vector<ZentaReply> replies);
    // The transport key (16 bytes) for deciphering variant-2 generic frames; without it they stay as heard.
    void setTransportKey(fnd::Bytes key);
    // Answers the steps that the script has no replies for: a reader model instead of a queue.
    using Responder = std::function<std::vector<ZentaReply>(const ZentaCommand& step)>;
    void setResponder(Responder responder);

    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    std::vector<ZentaReply> onCommandReplies(const ZentaCommand& command) override;
    // The steps heard so far: commands (generic ones deciphered) and mode tones, never the lead-in.
    std::vector<ZentaCommand> heard() const;
    // Lead-in tones heard, alone or before a command.
    size_t leadInsHeard() const;

private:
    mutable fnd::Mutex lock_;
    std::deque<std::vector<ZentaReply>> script_;
    std::vector<ZentaCommand> heard_;
    fnd::Bytes transportKey_;
    size_t leadIns_ = 0;
    Responder responder_;
};

// A reply as the swipe reader sends it: the frame, after `latency` seconds, at 2000 bit/s.
ZentaReply padSwiperReply(fnd::Bytes frame, double latency);
// The acknowledgement F1 [status, detail].
fnd::Bytes padSwiperAck(uint8_t status, uint8_t detail);
// A card-data reply of a layout format: the layout's bytes (format byte first) and its CRC-8 checksum byte.
fnd::Bytes padSwiperCardData(fnd::ByteView layoutWithoutChecksum);
// A flagged reply: id, FF, payload length, payload (flag byte first), CRC-8.
fnd::Bytes padSwiperFlaggedReply(uint8_t cmdID, fnd::ByteView payload);
// A format-0x61 packet as the swipe reader sends it: the message in a 143-byte area (zeros after it),
// closed with the CRC-8 of id, length and area.
fnd::Bytes padSwiperPacket61(fnd::ByteView message);
// The KSN reply to command 0x02.
fnd::Bytes padSwiperKsnReply(fnd::ByteView ksn);
// A format-0x60 track packet: its inner fields padded, closed with their CRC-8 and enciphered (3DES-CBC,
// zero IV) under the transport key, framed with the flag bytes and the outer CRC-8.
fnd::Bytes padSwiperPacket60(fnd::ByteView transportKey, uint8_t f1, uint8_t f2, fnd::Bytes fields);
// The data a variant-2 generic frame carried: deciphered, with its FF, pad count, padding and CRC-8 checked
// and removed; nothing when the block does not hold together.
std::optional<fnd::Bytes> padSwiperVariant2Data(fnd::ByteView transportKey, fnd::ByteView enciphered);

}  // namespace sim::zenta
