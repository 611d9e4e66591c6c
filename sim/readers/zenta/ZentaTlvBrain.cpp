/*
 * Plays the reader's side of a scripted message exchange. onCommandReplies sorts each decoded
 * command into a start-up or init answer, a link ACK or NACK, or a host message, whole or joined
 * from blocks. A host message picks its script, answerWith copies that into queue_, and sendNext
 * and sendBlock feed it out, going on when onLinkAck or the awaited host acknowledgement leads to
 * delivered. The private helpers that touch this state take no lock and count on the caller
 * holding lock_. ZentaEmvSession writes card sessions as scripts, so they must be set before the
 * host commands they answer.
 */
#include "sim/readers/zenta/ZentaTlvBrain.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>

#include "sim/readers/zenta/ZentaChannelBrain.h"

namespace sim::zenta {
namespace {

// Reader messages and the host acknowledgement each needs (the id plus one with the direction bit set).
constexpr uint16_t kAcked[] = {0x0008, 0x023E, 0x0230, 0x0276, 0x027A, 0x027E, 0x023C, 0x0102, 0x0240,
                               0x0204, 0x0208, 0x0110, 0x020A, 0x0212, 0x0106, 0x0210, 0x0232, 0x0228,
                               0x0248, 0x0226, 0x010A, 0x010C, 0x0118, 0x0112, 0x0006};

std::string hex4(uint16_t v) {
    char out[8];
    std::snprintf(out, sizeof out, "%04X", v);
    return out;
}

// The value of a top-level tag of TLV data (tags of one or more bytes, lengths of one byte or 81/82).
std::optional<fnd::Bytes> tagValue(fnd::ByteView data, fnd::ByteView wanted) {
    size_t at = 0;
    while (at < data.size()) {
        const size_t tagStart = at;
        // Low five bits all set mean the tag goes on, through each further byte whose high bit is
        // set: DF 60 ends at 60, DF 82 05 ends at 05.
        if ((data[at++] & 0x1F) == 0x1F)
            while (at < data.size() && (data[at++] & 0x80)) {}
        if (at >= data.size()) return std::nullopt;
        const fnd::ByteView tag = data.subspan(tagStart, at - tagStart);
        size_t length = data[at++];
        if (length == 0x81 || length == 0x82) {
            const size_t bytes = length - 0x80;
            // at is never past the end here, so the subtraction cannot wrap. Data cut off inside a
            // length or a value ends the search with nothing.
            if (data.size() - at < bytes) return std::nullopt;
            length = 0;
            for (size_t i = 0; i < bytes; ++i) length = length << 8 | data[at++];
        } else if (length > 0x7F) {
            return std::nullopt;
        }
        if (data.size() - at < length) return std::nullopt;
        if (std::equal(tag.begin(), tag.end(), wanted.begin(), wanted.end()))
            return fnd::Bytes(data.begin() + long(at), data.begin() + long(at + length));
        // The value is skipped whole, so a tag nested inside a template is not found.
        at += length;
    }
    return std::nullopt;
}

// Seconds written as decimal digits in hexadecimal bytes ("0015" is 15); nothing when they are not digits.
std::optional<int> decimalSeconds(fnd::ByteView value) {
    const std::string digits = fnd::toHex(value);
    const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    // Eight digits at most keep stoi within int. A hexadecimal letter refuses the value, so "001E"
    // gives nothing rather than 30.
    if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
    return std::stoi(digits);
}

}  // namespace

// Text that fromHex cannot read counts as no bytes, so a bad value still leaves its tag with
// length 0. Lengths come out as 7F for 127 bytes, 81 C8 for 200 and 82 01 00 for 256.
fnd::Bytes tlvItems(std::initializer_list<std::pair<std::string, std::string>> items) {
    fnd::Bytes out;
    for (const auto& [tag, value] : items) {
        const fnd::Bytes t = fnd::fromHex(tag).value_or(fnd::Bytes());
        const fnd::Bytes v = fnd::fromHex(value).value_or(fnd::Bytes());
        out.insert(out.end(), t.begin(), t.end());
        const size_t n = v.size();
        if (n < 128) {
            out.push_back(uint8_t(n));
        } else if (n < 256) {
            out.push_back(0x81);
            out.push_back(uint8_t(n));
        } else {
            out.push_back(0x82);
            out.push_back(uint8_t(n >> 8));
            out.push_back(uint8_t(n));
        }
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

// 0x0110 needs 0x8111. Each real acknowledgement has bit 0x8000 set, which leaves 0 free to mean
// that none is needed.
uint16_t ZentaTlvBrain::hostAckFor(uint16_t id) {
    for (uint16_t a : kAcked)
        if (a == id) return uint16_t((id + 1) | 0x8000);
    return 0;
}

// Replaces the earlier script for this id, while messages already copied into queue_ go on
// unchanged. An empty list leaves the command unanswered; an id with no script at all draws a
// reply with status 0x0D.
void ZentaTlvBrain::script(uint16_t commandID, std::vector<Message> messages) {
    std::lock_guard guard(lock_);
    scripts_[commandID] = std::move(messages);
}

// Each command id holds one needle, so a second call replaces the first. A command without the
// needle falls through to the plain script.
void ZentaTlvBrain::scriptWhen(uint16_t commandID, fnd::Bytes needle, std::vector<Message> messages) {
    std::lock_guard guard(lock_);
    conditional_[commandID] = {std::move(needle), std::move(messages)};
}

void ZentaTlvBrain::scriptOnce(uint16_t commandID, std::vector<Message> messages) {
    std::lock_guard guard(lock_);
    once_[commandID] = std::move(messages);
}

// Only the scripts go: messages already in queue_ or current_ are still sent, and the state of a
// card read stays.
void ZentaTlvBrain::clearScripts() {
    std::lock_guard guard(lock_);
    scripts_.clear();
    conditional_.clear();
    once_.clear();
}

fnd::Bytes ZentaTlvBrain::hostData(uint16_t id) const {
    std::lock_guard guard(lock_);
    const auto found = hostData_.find(id);
    return found == hostData_.end() ? fnd::Bytes() : found->second;
}

void ZentaTlvBrain::setInitAnswer(InitAnswer answer) {
    std::lock_guard guard(lock_);
    init_ = std::move(answer);
}

void ZentaTlvBrain::setBlockSize(size_t bytes) {
    std::lock_guard guard(lock_);
    // sendNext divides by this size, so 0 is taken as 1.
    blockSize_ = bytes == 0 ? 1 : bytes;
}

// Keeps only the first reply, although the brain's state has moved on by all of them. It takes no
// lock because onCommandReplies takes it.
std::optional<ZentaReply> ZentaTlvBrain::onCommand(const ZentaCommand& command) {
    auto replies = onCommandReplies(command);
    if (replies.empty()) return std::nullopt;
    return replies.front();
}

ZentaReply ZentaTlvBrain::channelReply(uint8_t header, uint8_t block, fnd::ByteView payload, double latency) const {
    return {.frame = replyFrameC11(header, block, payload), .latency = latency, .bitRate = bitRate};
}

std::vector<ZentaReply> ZentaTlvBrain::onCommandReplies(const ZentaCommand& command) {
    std::lock_guard guard(lock_);
    switch (command.format) {
        case ZentaCommand::Format::StartUp: return {ZentaReply{.frame = startUpNotice(), .bitRate = bitRate}};
        case ZentaCommand::Format::C05: {
            if (command.cmdID != 0x50 || !command.crcOk || init_.silent) return {};
            if (init_.oldFormat) return {ZentaReply{.frame = replyFrameC05(0x51, 0x00, fnd::Bytes{0x01}), .bitRate = bitRate}};
            const fnd::Bytes result = tlvItems({{"D3", init_.productID}, {"DF3A", init_.blockSize}, {"DF25", init_.vendorID}});
            ZentaReply reply = channelReply(0x00, 0x00, channelData(0x5001, 0x00, result), 0.05);
            reply.unstuffed = true;  // a channel frame, whatever the command's framing
            return {reply};
        }
        case ZentaCommand::Format::C11: break;
        default: return {};
    }
    // A damaged frame is refused before its payload or block number is used, so it changes no
    // state.
    if (!command.crcOk) return {channelReply(0x01, 0x00, {}, 0.05)};
    // This test must come before the block count: an ACK of a long message also has a high nibble
    // above 0, as in 0x20 for block 0 of 3, and would otherwise be taken for a host block.
    if (command.data.empty()) return onLinkAck(command);
    if ((command.channelBlock >> 4) > 0) return onHostBlock(command);
    return onHostMessage(command.data);
}

// A host message in blocks: each block that comes in order is kept and acknowledged, a repeated one is
// acknowledged again, a block that skips one draws a NACK 6 for the missing block; the message is read
// once its last block is in.
std::vector<ZentaReply> ZentaTlvBrain::onHostBlock(const ZentaCommand& command) {
    const int last = command.channelBlock >> 4, index = command.channelBlock & 0x0F;
    // Block 0 starts afresh, so what was left of an unfinished message cannot end up in the next
    // one.
    if (index == 0) {
        hostBlocks_.clear();
        nextHostBlock_ = 0;
    }
    // With block 1 missing, a block byte of 0x22 is answered with NACK 6 and 0x21: the same last
    // index, but the block still wanted.
    if (index > nextHostBlock_) return {channelReply(0x06, uint8_t(last << 4 | nextHostBlock_), {}, 0.05)};
    std::vector<ZentaReply> replies{channelReply(0x00, command.channelBlock, {}, 0.05)};
    if (index < nextHostBlock_) return replies;
    hostBlocks_.insert(hostBlocks_.end(), command.data.begin(), command.data.end());
    // last is an index, not a count: for last 2 the message is complete when nextHostBlock_
    // reaches 3. Until then the block's ACK is the whole answer.
    if (++nextHostBlock_ <= last) return replies;
    const fnd::Bytes message = std::exchange(hostBlocks_, {});
    nextHostBlock_ = 0;
    auto answer = onHostMessage(message);
    replies.insert(replies.end(), answer.begin(), answer.end());
    return replies;
}

std::vector<ZentaReply> ZentaTlvBrain::onHostMessage(const fnd::Bytes& payload) {
    const auto message = parseChannelData(payload);
    if (!message || !message->crcOk) return {channelReply(0x02, 0x00, {}, 0.05)};
    hostMessages_.push_back(message->id);
    hostData_[message->id] = message->data;
    // The host moved on from the read that has its card: that read is over at the reader.
    if (cardRead_ && !isHostAck(message->id) &&
        std::find(cardReadSteps_.begin(), cardReadSteps_.end(), message->id) == cardReadSteps_.end())
        cardRead_ = false;
    // The wait ends whatever arrives. A wrong acknowledgement is noted but still moves the script
    // on; a command in its place is noted too and then handled below as a new command.
    if (awaitedAck_ != 0) {
        if (message->id != awaitedAck_) ackErrors_.push_back("expected " + hex4(awaitedAck_) + " got " + hex4(message->id));
        awaitedAck_ = 0;
        if (isHostAck(message->id)) return delivered();
    } else if (isHostAck(message->id)) {
        ackErrors_.push_back("unexpected " + hex4(message->id));
        return {};
    }
    // The one-time script goes before the others. It is moved out before the erase, because
    // answerWith works from a reference that the erase would leave dangling.
    if (const auto next = once_.find(message->id); next != once_.end()) {
        const std::vector<Message> messages = std::move(next->second);
        once_.erase(next);
        return answerWith(messages, message->data);
    }
    const std::vector<Message>* messages = nullptr;
    if (const auto when = conditional_.find(message->id); when != conditional_.end()) {
        const fnd::Bytes& needle = when->second.first;
        if (std::search(message->data.begin(), message->data.end(), needle.begin(), needle.end()) != message->data.end())
            messages = &when->second.second;
    }
    if (!messages) {
        const auto found = scripts_.find(message->id);
        if (found == scripts_.end()) return {channelReply(0x00, 0x00, channelData(message->id, 0x0D, {}), 0.05)};
        messages = &found->second;
    }
    return answerWith(*messages, message->data);
}

// Drops what was left of the previous command's answer, then queues copies, so faults used up
// while sending do not alter the script. The time limit comes from the first held message and runs
// from this command, not from the moment the hold is reached: DF60 with 0015 gives 15 seconds from
// now.
std::vector<ZentaReply> ZentaTlvBrain::answerWith(const std::vector<Message>& messages, fnd::ByteView hostData) {
    queue_.assign(messages.begin(), messages.end());
    current_.reset();
    holdEnds_.reset();
    for (const Message& m : messages) {
        if (!m.held) continue;
        const auto tag = m.holdLimitTag ? fnd::fromHex(m.holdLimitTag) : std::nullopt;
        const auto value = tag ? tagValue(hostData, *tag) : std::nullopt;
        std::optional<int> seconds = value ? decimalSeconds(*value) : std::nullopt;
        // A missing tag or a value that is not decimal falls back to the message's own limit. A
        // value of 0000 counts as given and ends the hold at once.
        if (!seconds && m.holdSeconds > 0) seconds = m.holdSeconds;
        if (seconds) holdEnds_ = fnd::Clock::now() + std::chrono::seconds(*seconds);
        break;
    }
    return sendNext();
}

bool ZentaTlvBrain::holdTimedOut() const { return holdEnds_ && fnd::Clock::now() >= *holdEnds_; }

// Worked out from kAcked, so one table serves both directions.
bool ZentaTlvBrain::isHostAck(uint16_t id) {
    for (uint16_t a : kAcked)
        if (hostAckFor(a) == id) return true;
    return false;
}

std::vector<ZentaReply> ZentaTlvBrain::onLinkAck(const ZentaCommand& command) {
    const int last = command.channelBlock >> 4, index = command.channelBlock & 0x0F;
    const int status = command.channelHeader & 0x07;
    linkAcks_.push_back(status == 0 ? "ACK " + std::to_string(index) + "/" + std::to_string(last)
                                    : "NACK " + std::to_string(status) + " " + std::to_string(index) + "/" +
                                          std::to_string(last));
    // A message that was given up stays in current_ as silent, so late ACKs and NACKs are logged
    // but draw nothing until a new command clears it.
    if (!current_ || current_->silent) return {};
    // With a limit of 3, the fourth NACK in a row gives up. An ACK sets the count back to 0.
    if (status != 0 && ++current_->nacks > kResendLimit) {
        current_->silent = true;
        queue_.clear();
        return {};
    }
    // Status 6 names the block the host wants, and sending resumes from there. Other NACKs repeat
    // the last block sent in order, next - 1.
    if (status == 6) return sendBlock(index);
    if (status != 0) return sendBlock(current_->next - 1);
    current_->nacks = 0;
    // Only the ACK of the latest block moves on. With next at 2, a repeated ACK of block 0 is
    // ignored, so no block is sent twice for it.
    if (index + 1 != current_->next) return {};
    if (current_->next < current_->blocks) return sendBlock(current_->next);
    return delivered();
}

// Reached both from the link ACK of the last block and from the host's acknowledgement. While the
// latter is still due, the link ACK alone does not start the next message.
std::vector<ZentaReply> ZentaTlvBrain::delivered() {
    if (awaitedAck_ != 0) return {};
    current_.reset();
    return sendNext();
}

// Stops at a held message, which only the release calls let go. Messages of one block that need no
// acknowledgement run on through sendBlock and delivered back to here, so one call can return
// several messages' replies.
std::vector<ZentaReply> ZentaTlvBrain::sendNext() {
    if (queue_.empty() || queue_.front().held) return {};
    Outgoing out;
    out.message = queue_.front();
    queue_.pop_front();
    if (out.message.card) cardRead_ = true;
    if (out.message.endsRead) cardRead_ = false;
    out.frame = channelData(out.message.id, out.message.status, out.message.tlv);
    // Rounds up: 450 bytes in blocks of 200 make 3 blocks of 200, 200 and 50. The block byte has
    // four bits for the last index, hence the cap of 16.
    out.blocks = int(std::min<size_t>((out.frame.size() + blockSize_ - 1) / blockSize_, 16));
    std::vector<ZentaReply> replies;
    for (int i = 0; i < out.message.nacksFirst; ++i) replies.push_back(channelReply(0x03, 0x00, {}, out.message.latency));
    current_ = std::move(out);
    auto first = sendBlock(0);
    replies.insert(replies.end(), first.begin(), first.end());
    return replies;
}

std::vector<ZentaReply> ZentaTlvBrain::sendBlock(int index) {
    if (!current_ || index < 0 || index >= current_->blocks) return {};
    Outgoing& out = *current_;
    Message& m = out.message;
    int send = index;
    // With skipBlock 0, block 2 goes out where block 1 was due. That needs a block after the
    // skipped one, so skipping the last block has no effect.
    if (m.skipBlock >= 0 && index == m.skipBlock + 1 && index + 1 < out.blocks) {
        send = index + 1;  // the block after goes first, once
        m.skipBlock = -1;
    }
    const size_t from = size_t(send) * blockSize_;
    // The last block takes all that remains, which keeps a message whole when the cap of 16 leaves
    // it more than one block size.
    const size_t to = send == out.blocks - 1 ? out.frame.size() : std::min(out.frame.size(), from + blockSize_);
    const fnd::ByteView payload(out.frame.data() + from, to - from);
    const uint8_t blockByte = uint8_t(((out.blocks - 1) << 4) | send);
    std::vector<ZentaReply> replies{channelReply(0x00, blockByte, payload, m.latency)};
    // The fault marks only this copy and is then cleared, so the repeat that the host's NACK draws
    // goes out without it.
    if (send == m.corruptBlock) {
        replies.back().fault = ZentaReply::Fault::BadCrc;
        m.corruptBlock = -1;
    }
    if (send == m.resendBlock) {
        replies.push_back(channelReply(0x40, blockByte, payload, m.latency));
        m.resendBlock = -1;
    }
    // current_ stays in place but silent, and with the queue emptied nothing of this script
    // follows.
    if (send == m.silentAfterBlock) {
        out.silent = true;
        queue_.clear();
        return replies;
    }
    // next is left alone after a block sent out of turn, so it still points at the skipped block,
    // which the host's NACK 6 then fetches.
    if (send != index) return replies;
    out.next = index + 1;
    if (out.next == out.blocks) {
        awaitedAck_ = hostAckFor(m.id);
        // A single frame is not acknowledged on the link: without a host acknowledgement the next message
        // follows at once.
        if (out.blocks == 1 && awaitedAck_ == 0) {
            // delivered resets current_, so out, m and payload must not be used from here on.
            auto more = delivered();
            replies.insert(replies.end(), more.begin(), more.end());
        }
    }
    return replies;
}

// Once the time limit has passed this returns nothing and leaves the held message where it is; the
// next scripted command replaces it.
std::vector<ZentaReply> ZentaTlvBrain::release() {
    std::lock_guard guard(lock_);
    if (queue_.empty() || !queue_.front().held || holdTimedOut()) return {};
    queue_.front().held = false;
    // A message still being delivered sends the released one after it.
    return current_ ? std::vector<ZentaReply>{} : sendNext();
}

// The rest of the old script is dropped along with the held message. An empty result can also mean
// that the new messages wait behind one still being delivered.
std::vector<ZentaReply> ZentaTlvBrain::release(std::vector<Message> instead) {
    std::lock_guard guard(lock_);
    if (queue_.empty() || !queue_.front().held || holdTimedOut()) return {};
    queue_.assign(instead.begin(), instead.end());
    return current_ ? std::vector<ZentaReply>{} : sendNext();
}

bool ZentaTlvBrain::isHolding() const {
    std::lock_guard guard(lock_);
    return !queue_.empty() && queue_.front().held && !holdTimedOut();
}

void ZentaTlvBrain::setCardReadSteps(std::vector<uint16_t> hostCommands) {
    std::lock_guard guard(lock_);
    cardReadSteps_ = std::move(hostCommands);
}

bool ZentaTlvBrain::readHasCard() const {
    std::lock_guard guard(lock_);
    return cardRead_;
}

std::vector<uint16_t> ZentaTlvBrain::hostMessages() const {
    std::lock_guard guard(lock_);
    return hostMessages_;
}

std::vector<std::string> ZentaTlvBrain::ackErrors() const {
    std::lock_guard guard(lock_);
    return ackErrors_;
}

std::vector<std::string> ZentaTlvBrain::linkAcks() const {
    std::lock_guard guard(lock_);
    return linkAcks_;
}

// --- a card session on current firmware ---

namespace {
using Msg = ZentaTlvBrain::Message;
constexpr uint16_t kGetKsn = 0x8238, kCheckCard = 0x8100, kStartEmv = 0x8200, kSetAmount = 0x8206,
                   kSelectApplication = 0x820C, kPinEntryResult = 0x8214, kOnlineResult = 0x8218, kFinalConfirm = 0x822A,
                   kGenericCancel = 0x8010;
const Msg kCheckAck{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})};
// The check's result, held until a card is presented, or until the check's time-out (DF60) passes.
const Msg kCardAwaited{.id = 0x0102, .held = true, .holdLimitTag = "DF60"};

// The check's result `result` (its latency as it follows the acknowledgement) for the card presented: sent
// at once when a check already waits for its card, otherwise scripted for the next check only. The card
// serves that one check; the checks after it wait for another.
std::vector<ZentaReply> answerCheck(ZentaTlvBrain& brain, Msg result) {
    // Setting the plain script does not disturb a check already waiting, because its messages are
    // copies in queue_. It makes later checks wait for a card of their own.
    brain.script(kCheckCard, {kCheckAck, kCardAwaited});
    if (!brain.isHolding()) {
        brain.scriptOnce(kCheckCard, {kCheckAck, std::move(result)});
        return {};
    }
    // The card is there now, so the delay meant to follow a future check's acknowledgement does
    // not apply.
    result.latency = 0.05;
    return brain.release({result});
}
}  // namespace

void ZentaEmvSession::answerKsn(ZentaTlvBrain& brain, fnd::ByteView ksn) {
    brain.script(kGetKsn, {Msg{.id = 0x0239, .tlv = tlvItems({{"DF06", fnd::toHex(ksn)}})}});
}

// A card already scripted for the next check stays, since scriptOnce entries are not touched. The
// cancel ends the wait because answerWith replaces the queue that holds it; its needle is the
// bytes DF 59 02 81 00.
void ZentaEmvSession::waitForCard(ZentaTlvBrain& brain) {
    brain.script(kCheckCard, {kCheckAck, kCardAwaited});
    brain.setCardReadSteps({kStartEmv, kSetAmount, kSelectApplication, kPinEntryResult, kOnlineResult, kFinalConfirm});
    // The generic cancel naming the check (DF59 81 00) ends its wait for the card, and is answered so.
    brain.scriptWhen(kGenericCancel, tlvItems({{"DF59", "8100"}}),
                     {Msg{.id = 0x0011, .tlv = tlvItems({{"DE", "00"}, {"DF59", "8100"}})}});
}

std::vector<ZentaReply> ZentaEmvSession::swipe(ZentaTlvBrain& brain, const std::string& maskedPan,
                                               fnd::ByteView message, bool badCrc, double after) {
    // The length is a single byte, so the message may have at most 255 bytes. The CRC-8 covers
    // 0x61 and the length too, and flipping all its bits makes it certain to be wrong, while the
    // channel frame around it keeps a good CRC.
    fnd::Bytes packet = {0x61, uint8_t(message.size())};
    packet.insert(packet.end(), message.begin(), message.end());
    packet.push_back(uint8_t(crc8(packet) ^ (badCrc ? 0xFF : 0x00)));
    const std::string pan = fnd::toHex(fnd::view(maskedPan));
    return answerCheck(brain, Msg{.id = 0x0102,
                                  .tlv = tlvItems({{"DF50", "02"}, {"C4", pan}, {"DF41", fnd::toHex(packet)}}),
                                  .latency = after,
                                  .card = true});
}

// Each step's script sends a message that needs no acknowledgement and then one that does, so both
// go out together and the brain waits for the host. The steps stay scripted until replaced and
// serve later transactions as well.
std::vector<ZentaReply> ZentaEmvSession::chip(ZentaTlvBrain& brain, fnd::ByteView cardData, const Msg& onlineFaults,
                                              double after) {
    // Built from the inside out: card data AA BB becomes CB 02 AA BB, then 70 04 CB 02 AA BB, then
    // DF3B 06 and those six bytes.
    const fnd::Bytes inner = tlvItems({{"CB", fnd::toHex(cardData)}});
    // Only the id and the data are overwritten; the caller's fault fields, status and latency
    // stay.
    Msg online = onlineFaults;
    online.id = 0x0248;
    online.tlv = tlvItems({{"DF3B", fnd::toHex(tlvItems({{"70", fnd::toHex(inner)}}))}});
    brain.script(kStartEmv, {Msg{.id = 0x0201}, Msg{.id = 0x0240}});
    brain.script(kSetAmount, {Msg{.id = 0x0207}, Msg{.id = 0x020A, .tlv = tlvItems({{"DF27", "5042414E4B00"}})}});
    brain.script(kSelectApplication, {Msg{.id = 0x020D}, Msg{.id = 0x0212, .tlv = tlvItems({{"DF8205", "00"}})}});
    brain.script(kPinEntryResult, {Msg{.id = 0x0215}, online});
    // The card approves only what the host approved; anything else it declines at once.
    brain.script(kOnlineResult,
                 {Msg{.id = 0x0219}, Msg{.id = 0x0226, .tlv = tlvItems({{"DF2A", "02"}}), .endsRead = true}});
    // Goes before the plain script above when these bytes stand anywhere in the host's data. This
    // branch does not end the read, which keeps its card until the final confirmation is answered.
    brain.scriptWhen(kOnlineResult, *fnd::fromHex("8A023030"), {Msg{.id = 0x0219}, Msg{.id = 0x0228}});
    brain.script(kFinalConfirm,
                 {Msg{.id = 0x022B}, Msg{.id = 0x0226, .tlv = tlvItems({{"DF2A", "00"}}), .endsRead = true}});
    // Comes last because the check's answer may go out at once, and the host's next step must then
    // find its script in place.
    return answerCheck(brain, Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}}), .latency = after, .card = true});
}

// The clearing must come first: conditional and one-time scripts would win over the empty ones set
// here. The empty scripts are needed because an unscripted command is answered with status 0x0D
// instead of silence.
void ZentaEmvSession::silent(ZentaTlvBrain& brain) {
    brain.clearScripts();
    for (uint16_t id : {kGetKsn, kCheckCard, kStartEmv, kSetAmount, kSelectApplication, kPinEntryResult, kOnlineResult,
                        kFinalConfirm})
        brain.script(id, {});
}

}  // namespace sim::zenta
