/*
 * Turns each command from the phone into the frames a card reader would send back. A command is
 * looked up among the standing answers first and, failing that, played as a transaction step;
 * either way an acknowledgement goes ahead of the replies. Pacing rests on two shared stores: the
 * ids sent but not yet acknowledged, and follow-up frames keyed by the id whose acknowledgement
 * releases them. Steps answered late by a person go through the same stores. One lock guards all
 * state, and the private helpers expect it to be held.
 */
#include "sim/readers/zenta/ZentaZazuDadBrain.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "sim/readers/zenta/ZentaChannelBrain.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace sim::zenta {
namespace {

constexpr uint8_t kAck = 0xF1;
constexpr uint8_t kPowerOff = 0x34;

}  // namespace

void ZentaZazuDadBrain::answerStartUp(const std::string& emvKsn) {
    answer(0x50, {.ackStatus = 0xF1, .replies = {}});
    // Device information: 17 bytes of versions and battery, four empty fields, then the key serial numbers.
    fnd::Bytes info(17, 0x01);
    info.insert(info.end(), 4, 0x00);
    const fnd::Bytes ksn = tlvItems({{"DF06", emvKsn}});
    // The length sits at offset 21 (17 + 4) and is a single byte, so the TLV after it must stay
    // within 255 bytes.
    info.push_back(uint8_t(ksn.size()));
    info.insert(info.end(), ksn.begin(), ksn.end());
    answer(0x08, {.ackStatus = 0x00, .replies = {{0x09, info}}});
}

void ZentaZazuDadBrain::answer(uint8_t cmdID, Answer answer) {
    std::lock_guard guard(lock_);
    answers_[cmdID] = std::move(answer);
}

void ZentaZazuDadBrain::silence(uint8_t cmdID) {
    std::lock_guard guard(lock_);
    answers_.erase(cmdID);
}

std::vector<ZentaZazuDadBrain::Frame> ZentaZazuDadBrain::pieces(uint8_t replyID, fnd::ByteView content, size_t count) {
    // Count and piece number travel as one byte each, and a count of 0 would divide by zero below.
    count = std::clamp<size_t>(count, 1, 255);
    std::vector<Frame> out;
    // Rounded up so that no byte is left over: 5 bytes in 2 pieces give 3 and 2. With 5 bytes in 4
    // pieces the size is 2 and the parts are 2, 2, 1 and 0; the last piece is still sent, with its
    // numbering alone.
    const size_t size = (content.size() + count - 1) / count;
    for (size_t n = 0; n < count; ++n) {
        const size_t from = std::min(content.size(), n * size);
        const size_t to = std::min(content.size(), from + size);
        Frame f{replyID, {uint8_t(count), uint8_t(n + 1)}};
        f.data.insert(f.data.end(), content.begin() + from, content.begin() + to);
        out.push_back(std::move(f));
    }
    return out;
}

// Runs the command in full, state changes included, but hands back just the first frame, usually
// the acknowledgement.
std::optional<ZentaReply> ZentaZazuDadBrain::onCommand(const ZentaCommand& command) {
    auto replies = onCommandReplies(command);
    if (replies.empty()) return std::nullopt;
    return replies.front();
}

std::vector<ZentaReply> ZentaZazuDadBrain::onCommandReplies(const ZentaCommand& command) {
    std::lock_guard guard(lock_);
    // Checked before the command is recorded, so heard() and heardCount() leave out whatever
    // arrives after the power-off.
    if (poweredOff_) return {};
    heard_.push_back(command);
    if (command.format == ZentaCommand::Format::StartUp) return {ZentaReply{.frame = startUpNotice()}};
    std::vector<ZentaReply> out;
    if (command.cmdID == kAck) {
        // An acknowledgement is [id, status]. One with a status other than 0 leaves the id
        // unacknowledged and its follow-ups waiting.
        if (command.data.size() < 2 || command.data[1] != 0x00) return {};
        // Erased before the follow-ups go out, because send() may note the same id again. Pieces
        // share one id, so the first acknowledgement counts for all of them.
        unacknowledged_.erase(command.data[0]);
        const auto next = followUps_.find(command.data[0]);
        if (next == followUps_.end()) return {};
        // Follow-ups are taken out once, so a repeated acknowledgement sends nothing more.
        const std::vector<Frame> frames = std::move(next->second);
        followUps_.erase(next);
        return send(frames);
    }
    const auto it = answers_.find(command.cmdID);
    std::optional<Answer> played;
    // A standing answer keeps play() from running at all: no source is asked and no follow-up is
    // queued for that step.
    if (it == answers_.end()) played = play(command);
    if (it == answers_.end() && !played) return {};
    const Answer& a = it != answers_.end() ? it->second : *played;
    if (a.ackStatus) {
        fnd::Bytes ack{kAck, command.cmdID, *a.ackStatus};  // acknowledgements carry no resend byte or length
        ack.push_back(crc8(ack));
        out.push_back({.frame = std::move(ack)});
        // play() has no case for the power-off, so the reader switches off only through a standing
        // answer with status 0. Replies of this same answer still go out.
        if (command.cmdID == kPowerOff && *a.ackStatus == 0x00) poweredOff_ = true;
    }
    for (auto& r : send(a.replies)) out.push_back(std::move(r));
    if (a.repeatLast && !a.replies.empty())
        for (auto& r : send({a.replies.back()}, 0x01)) out.push_back(std::move(r));
    return out;
}

// Frames already waiting on the same id are replaced, not added to.
void ZentaZazuDadBrain::after(uint8_t ackedID, std::vector<Frame> frames) { followUps_[ackedID] = std::move(frames); }

std::vector<ZentaReply> ZentaZazuDadBrain::afterOrNow(uint8_t ackedID, std::vector<Frame> frames) {
    // An id that was never sent also counts as not waiting, and the frames go out at once.
    if (!unacknowledged_.count(ackedID)) return send(frames);
    after(ackedID, std::move(frames));
    return {};
}

std::vector<ZentaReply> ZentaZazuDadBrain::send(const std::vector<Frame>& frames, uint8_t resendByte) {
    std::vector<ZentaReply> out;
    for (const auto& f : frames) {
        unacknowledged_.insert(f.id);
        out.push_back({.frame = replyFrameC05(f.id, resendByte, f.data)});
    }
    return out;
}

std::vector<ZentaZazuDadBrain::Frame> ZentaZazuDadBrain::cardFrames(const Card& card) {
    fnd::Bytes content{uint8_t(card.chip ? 0x01 : 0x04)};
    if (!card.chip) content.insert(content.end(), card.trackPacket.begin(), card.trackPacket.end());
    // A chip card gives one frame, [1, 1, 01]. A swipe is cut in two; with an empty track packet
    // these are [2, 1, 04] and [2, 2].
    return pieces(0x7B, content, card.chip ? 1 : 2);
}

void ZentaZazuDadBrain::afterPinResult(uint8_t status) {
    // An entered PIN lets the transaction go online; any other result ends it on the reader.
    if (status == 0xF8)
        after(0x33, pieces(0x0F, onlineRequestSource_ ? onlineRequestSource_() : onlineRequest_, onlinePieces_));
}

std::optional<ZentaZazuDadBrain::Answer> ZentaZazuDadBrain::play(const ZentaCommand& command) {
    const fnd::Bytes& d = command.data;
    switch (command.cmdID) {
        case 0x7C:  // amount set ahead: a reader that confirms it asks for it at once
            if (!amountConfirmation_ && !confirmationSource_) return Answer{.ackStatus = 0x00, .replies = {}};
            // Decides how the next 0x04 is read: as the amount asked for ahead, or as the start of
            // the application list.
            amountAsked_ = true;
            return Answer{.ackStatus = 0x00, .replies = {{0x05, {0x01}}}};
        case 0x7E:  // card check cancelled
        case 0x0C: case 0x24: case 0x44: case 0x1C: case 0x0A:
            return Answer{.ackStatus = 0x00, .replies = {}};
        case 0x7A:
        case 0xFA: {
            const bool swipeOnly = command.cmdID == 0xFA || (d.size() > 1 && d[1] == 0x02);
            // The card comes once the phone has taken the card wait.
            std::optional<Card> card = cardSource_ ? cardSource_() : std::nullopt;
            // Queued before 0x32 itself is sent, which happens after play() returns. A chip card
            // in a swipe-only wait gets no card frame.
            if (card && !(swipeOnly && card->chip)) after(0x32, cardFrames(*card));
            return Answer{.ackStatus = 0x00, .replies = {{0x32, {}}}};
        }
        case 0x86:
            return Answer{.ackStatus = 0x00, .replies = {{0x05, {0x01}}}};
        case 0x04: {
            if (d.size() == 1 && d[0] == 0xF4) return Answer{.ackStatus = 0x00, .replies = {}};
            // The amount it asked for ahead of the card check: shown, then confirmed or refused by the cardholder.
            if (std::exchange(amountAsked_, false)) {
                const std::optional<bool> yes =
                    confirmationSource_ ? confirmationSource_() : std::optional<bool>(amountConfirmation_.value_or(true));
                // Held: only the acknowledgement goes out now, and answerAmount() sends 0x30
                // later.
                if (!yes) return Answer{.ackStatus = 0x00, .replies = {}};
                return Answer{.ackStatus = 0x00, .replies = {{0x30, {uint8_t(*yes ? 0x00 : 0x01)}}}};
            }
            // The application list: a header record, then one record per application.
            std::vector<Frame> list{{0x07, {1, 1, uint8_t(applications_.size() + 1), 1}}};
            for (size_t i = 0; i < applications_.size(); ++i) {
                Frame f{0x07, {1, 1, uint8_t(applications_.size() + 1), uint8_t(i + 2)}};
                f.data.insert(f.data.end(), applications_[i].begin(), applications_[i].end());
                list.push_back(std::move(f));
            }
            return Answer{.ackStatus = 0x00, .replies = std::move(list)};
        }
        case 0x06:
            if (d.empty() || d[0] == 0x00) return Answer{.ackStatus = 0x00, .replies = {}};
            // A source that is set decides alone, even when it returns none; pinStatus_ is not a
            // fallback for it.
            if (const auto status = pinSource_ ? pinSource_() : pinStatus_) {
                // This forms a chain: the acknowledgement of 0x0B releases 0x33, and that of 0x33
                // releases the online request.
                after(0x0B, {{0x33, {*status}}});
                afterPinResult(*status);
            }
            return Answer{.ackStatus = 0x00, .replies = {{0x0B, {}}}};
        case 0x70: {
            Frame result{0x71, {0x00}};
            result.data.insert(result.data.end(), swipePinBlock_.begin(), swipePinBlock_.end());
            return Answer{.ackStatus = 0x00, .replies = {std::move(result)}};
        }
        case 0x12:
            if (receiptRequest_) after(0x11, {{0x59, *receiptRequest_}});
            return Answer{.ackStatus = 0x00, .replies = {{0x11, transactionResult_}}};
        case 0x5E: {
            // Shorter chunks are not recorded, so each entry of printed() has at least 3 bytes;
            // receipts() indexes them without a check.
            if (d.size() < 3) return std::nullopt;
            printed_.push_back(d);
            const uint8_t total = d[1], chunk = d[2];
            const bool stops = printerStopsAt_ == chunk;
            // The closing 0x5B follows the last chunk's acknowledgement. If the printer stops at
            // that chunk, 0x5B is not queued.
            if (chunk == total && !stops) after(0x5F, {{0x5B, {}}});
            return Answer{.ackStatus = 0x00, .replies = {{0x5F, {total, chunk, uint8_t(stops ? 0x01 : 0x00)}}}};
        }
        default:
            return std::nullopt;
    }
}

void ZentaZazuDadBrain::setConfirmationSource(ConfirmationSource source) {
    std::lock_guard guard(lock_);
    confirmationSource_ = std::move(source);
}

void ZentaZazuDadBrain::setPinSource(PinSource source) {
    std::lock_guard guard(lock_);
    pinSource_ = std::move(source);
}

void ZentaZazuDadBrain::setOnlineRequestSource(OnlineRequestSource source) {
    std::lock_guard guard(lock_);
    onlineRequestSource_ = std::move(source);
}

std::vector<ZentaReply> ZentaZazuDadBrain::answerAmount(bool confirmed) {
    std::lock_guard guard(lock_);
    // Sent at once, without looking at what is still unacknowledged.
    return send({{0x30, {uint8_t(confirmed ? 0x00 : 0x01)}}});
}

std::vector<ZentaReply> ZentaZazuDadBrain::answerCard(const Card& card) {
    std::lock_guard guard(lock_);
    // Returns nothing while 0x32 is unacknowledged; the frames then leave through
    // onCommandReplies().
    return afterOrNow(0x32, cardFrames(card));
}

std::vector<ZentaReply> ZentaZazuDadBrain::cancelCard() {
    std::lock_guard guard(lock_);
    const fnd::Bytes cancelled{0x0A};
    return afterOrNow(0x32, pieces(0x7B, cancelled, 1));
}

std::vector<ZentaReply> ZentaZazuDadBrain::answerPin(uint8_t status) {
    std::lock_guard guard(lock_);
    auto out = afterOrNow(0x0B, {{0x33, {status}}});
    // Queued under the same lock, before the caller can deliver 0x33, so its acknowledgement
    // cannot come too early to find the online request.
    afterPinResult(status);
    return out;
}

void ZentaZazuDadBrain::setCardSource(CardSource source) {
    std::lock_guard guard(lock_);
    cardSource_ = std::move(source);
}

void ZentaZazuDadBrain::setApplications(std::vector<std::string> names) {
    std::lock_guard guard(lock_);
    applications_ = std::move(names);
}

void ZentaZazuDadBrain::setPinStatus(std::optional<uint8_t> status) {
    std::lock_guard guard(lock_);
    pinStatus_ = status;
}

void ZentaZazuDadBrain::setSwipePinBlock(fnd::Bytes epbAndKsn) {
    std::lock_guard guard(lock_);
    swipePinBlock_ = std::move(epbAndKsn);
}

void ZentaZazuDadBrain::setOnlineRequest(fnd::Bytes tlv, size_t pieceCount) {
    std::lock_guard guard(lock_);
    onlineRequest_ = std::move(tlv);
    // Kept as given and clamped to 1 to 255 in pieces(). It also applies to a request that comes
    // from the source.
    onlinePieces_ = pieceCount;
}

void ZentaZazuDadBrain::setTransactionResult(fnd::Bytes data) {
    std::lock_guard guard(lock_);
    transactionResult_ = std::move(data);
}

void ZentaZazuDadBrain::setReceiptRequest(std::optional<fnd::Bytes> request) {
    std::lock_guard guard(lock_);
    receiptRequest_ = std::move(request);
}

void ZentaZazuDadBrain::setAmountConfirmation(std::optional<bool> confirmed) {
    std::lock_guard guard(lock_);
    // Even false makes the reader ask ahead, since it is an answer; only none turns the asking
    // off, unless a confirmation source is set.
    amountConfirmation_ = confirmed;
}

void ZentaZazuDadBrain::setPrinterStopsAt(int chunk) {
    std::lock_guard guard(lock_);
    printerStopsAt_ = chunk;
}

std::vector<fnd::Bytes> ZentaZazuDadBrain::printed() const {
    std::lock_guard guard(lock_);
    // A copy, so the caller can walk through it while further chunks arrive.
    return printed_;
}

std::vector<ZentaCommand> ZentaZazuDadBrain::heard() const {
    std::lock_guard guard(lock_);
    return heard_;
}

size_t ZentaZazuDadBrain::heardCount(uint8_t cmdID) const {
    std::lock_guard guard(lock_);
    return size_t(std::count_if(heard_.begin(), heard_.end(), [cmdID](const auto& c) { return c.cmdID == cmdID; }));
}

bool ZentaZazuDadBrain::isPoweredOff() const {
    std::lock_guard guard(lock_);
    return poweredOff_;
}

}  // namespace sim::zenta
