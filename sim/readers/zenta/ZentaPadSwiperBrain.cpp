/*
 * Decides what the simulated reader says to each thing it hears, and builds the reply frames that
 * go into its script. onCommandReplies is the centre: it sets lead-ins aside, deciphers what it
 * can, records the step, then takes the next script entry or, once the script is empty, asks the
 * responder. Script, responder, key and records share lock_, so a test may push or read while the
 * reader runs. The free functions below hold no state and close their frames with the CRC-8 of the
 * reader codec.
 */
#include "sim/readers/zenta/ZentaPadSwiperBrain.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "platform/foundation/Crypto.h"

namespace sim::zenta {
namespace {

// The window is open at both ends: 701 to 1299 Hz counts as lead-in, and the 5000 and 7000 Hz mode
// tones fall far outside it.
bool isLeadIn(const ZentaCommand& command) {
    return command.format == ZentaCommand::Format::Tone && std::abs(command.toneHz - 1000) < 300;
}

}  // namespace

void ZentaPadSwiperBrain::push(std::vector<ZentaReply> replies) {
    std::lock_guard guard(lock_);
    script_.push_back(std::move(replies));
}

void ZentaPadSwiperBrain::setTransportKey(fnd::Bytes key) {
    std::lock_guard guard(lock_);
    transportKey_ = std::move(key);
}

std::optional<ZentaReply> ZentaPadSwiperBrain::onCommand(const ZentaCommand& command) {
    // This uses up a whole script entry but hands on just its first reply.
    auto replies = onCommandReplies(command);
    if (replies.empty()) return std::nullopt;
    return replies.front();
}

std::vector<ZentaReply> ZentaPadSwiperBrain::onCommandReplies(const ZentaCommand& command) {
    std::lock_guard guard(lock_);
    // A lone lead-in returns before the script is touched; otherwise it would eat the replies
    // meant for the command after it.
    if (isLeadIn(command)) {
        ++leadIns_;
        return {};
    }
    // A lead-in can also arrive as part of the command it precedes. It is counted, and the command
    // still goes on as a step.
    if (std::abs(command.leadInHz - 1000) < 300) ++leadIns_;
    ZentaCommand step = command;
    // Generic frames: the set id 00 0v, then the data (enciphered for variant 2).
    if (step.format == ZentaCommand::Format::PadSwiperGeneric && step.data.size() >= 2 && step.data[1] == 0x02 &&
        !transportKey_.empty()) {
        // If the data do not decipher to a block that holds together, the step stays as heard, so
        // a test can still see the raw bytes.
        if (auto plain = padSwiperVariant2Data(transportKey_, fnd::ByteView(step.data).subspan(2))) {
            fnd::Bytes data = {step.data[0], step.data[1]};
            data.insert(data.end(), plain->begin(), plain->end());
            step.data = std::move(data);
        }
    }
    heard_.push_back(step);
    // An empty script differs from an empty entry: the first goes to the responder, the second is
    // one silent step. The responder runs with lock_ held, so it should work from the step it is
    // given and not call back into this brain.
    if (script_.empty()) return responder_ ? responder_(step) : std::vector<ZentaReply>{};
    auto replies = std::move(script_.front());
    script_.pop_front();
    return replies;
}

void ZentaPadSwiperBrain::setResponder(Responder responder) {
    std::lock_guard guard(lock_);
    responder_ = std::move(responder);
}

size_t ZentaPadSwiperBrain::leadInsHeard() const {
    std::lock_guard guard(lock_);
    return leadIns_;
}

std::vector<ZentaCommand> ZentaPadSwiperBrain::heard() const {
    std::lock_guard guard(lock_);
    return heard_;
}

ZentaReply padSwiperReply(fnd::Bytes frame, double latency) {
    ZentaReply reply;
    reply.frame = std::move(frame);
    reply.latency = latency;
    reply.bitRate = ZentaPadSwiperBrain::kReplyBitRate;
    return reply;
}

// The message has to fit the 143-byte area. Ten bytes give 61 0A, the message and 133 zeros, 145
// bytes in all, and the checksum makes 146.
fnd::Bytes padSwiperPacket61(fnd::ByteView message) {
    fnd::Bytes layout = {0x61, uint8_t(message.size())};
    layout.insert(layout.end(), message.begin(), message.end());
    layout.resize(2 + 143, 0);
    return padSwiperCardData(layout);
}

fnd::Bytes padSwiperKsnReply(fnd::ByteView ksn) { return replyFrameC04(0x02, ksn); }

fnd::Bytes padSwiperAck(uint8_t status, uint8_t detail) { return replyFrameC04(0xF1, fnd::Bytes{status, detail}); }

fnd::Bytes padSwiperCardData(fnd::ByteView layoutWithoutChecksum) {
    fnd::Bytes frame(layoutWithoutChecksum.begin(), layoutWithoutChecksum.end());
    frame.push_back(crc8(frame));
    return frame;
}

fnd::Bytes padSwiperFlaggedReply(uint8_t cmdID, fnd::ByteView payload) {
    fnd::Bytes frame(3 + payload.size());
    frame[0] = cmdID;
    frame[1] = 0xFF;
    frame[2] = uint8_t(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 3);
    frame.push_back(crc8(frame));
    return frame;
}

// Zeros are added until fields and CRC together fill whole 8-byte cipher blocks: 13 field bytes
// get two zeros and the CRC, 16 in all. The inner CRC covers those zeros, the outer one the head
// and the enciphered block.
fnd::Bytes padSwiperPacket60(fnd::ByteView transportKey, uint8_t f1, uint8_t f2, fnd::Bytes fields) {
    while ((fields.size() + 1) % 8 != 0) fields.push_back(0);
    fields.push_back(crc8(fields));
    const fnd::Bytes block = fnd::crypto::tdesEncrypt(transportKey, fields, fnd::crypto::CipherMode::CBC).value_or(fnd::Bytes{});
    const uint8_t head[] = {0x60, 0x00, 0x00, uint8_t(block.size() >> 8), uint8_t(block.size()), f1, f2};
    fnd::Bytes packet(std::begin(head), std::end(head));
    packet.resize(sizeof head + block.size());
    std::copy(block.begin(), block.end(), packet.begin() + sizeof head);
    packet.push_back(crc8(packet));
    return packet;
}

std::optional<fnd::Bytes> padSwiperVariant2Data(fnd::ByteView transportKey, fnd::ByteView enciphered) {
    auto block = fnd::crypto::tdesDecrypt(transportKey, enciphered, fnd::crypto::CipherMode::CBC);
    if (!block || block->size() < 3) return std::nullopt;
    const fnd::Bytes& b = *block;
    const size_t n = b.size();
    // The CRC is checked before the padding, since a wrong key deciphers to noise that rarely
    // passes it.
    if (crc8(fnd::ByteView(b).first(n - 1)) != b[n - 1]) return std::nullopt;
    // data, FF, 9 - r, (8 - r) zero bytes, CRC-8
    for (size_t zeros = 0; zeros <= 8 && zeros + 3 <= n; ++zeros) {
        // The count byte is one more than the zeros after it, so it is never 0 and cannot be taken
        // for padding. Three data bytes in an 8-byte block leave FF at 3, count 3 at 4, zeros at 5
        // and 6 and the CRC at 7; the search matches at two zeros and returns bytes 0 to 2.
        const size_t countAt = n - 2 - zeros;
        if (b[countAt] != zeros + 1 || b[countAt - 1] != 0xFF) continue;
        bool padded = true;
        for (size_t i = countAt + 1; i < n - 1; ++i) padded = padded && b[i] == 0;
        if (padded) return fnd::Bytes(b.begin(), b.begin() + ptrdiff_t(countAt - 1));
    }
    return std::nullopt;
}

}  // namespace sim::zenta
