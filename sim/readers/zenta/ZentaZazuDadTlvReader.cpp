#include "sim/readers/zenta/ZentaZazuDadTlvReader.h"

#include <chrono>
#include <cstdio>

#include "sim/readers/zenta/ZentaBleReader.h"
#include "sim/readers/zenta/ZentaReaderCodec.h"

namespace sim::zenta {
namespace {

using Message = ZentaTlvBrain::Message;

// The reader's one application.
constexpr const char* kApplicationLabel = "444542495400";  // "DEBIT", zero-terminated
constexpr const char* kApproved = "8A023030";

std::string hex(fnd::ByteView bytes) { return fnd::toHex(bytes, true); }

// Top-level tags of host TLV (one- to three-byte tags, lengths of one byte or 81/82): tag hex to value.
std::vector<std::pair<std::string, fnd::Bytes>> readTlv(fnd::ByteView data) {
    std::vector<std::pair<std::string, fnd::Bytes>> out;
    size_t at = 0;
    while (at < data.size()) {
        const size_t tagStart = at;
        if ((data[at++] & 0x1F) == 0x1F)
            while (at < data.size() && (data[at++] & 0x80)) {}
        if (at >= data.size()) break;
        const fnd::ByteView tag = data.subspan(tagStart, at - tagStart);
        size_t length = data[at++];
        if (length == 0x81 || length == 0x82) {
            const size_t bytes = length - 0x80;
            if (data.size() - at < bytes) break;
            length = 0;
            for (size_t i = 0; i < bytes; ++i) length = length << 8 | data[at++];
        } else if (length > 0x7F) {
            break;
        }
        if (data.size() - at < length) break;
        out.emplace_back(hex(tag), fnd::Bytes(data.begin() + long(at), data.begin() + long(at + length)));
        at += length;
    }
    return out;
}

std::optional<fnd::Bytes> tagOf(fnd::ByteView data, const std::string& tag) {
    for (auto& [t, v] : readTlv(data))
        if (t == tag) return v;
    return std::nullopt;
}

int byteOf(fnd::ByteView data, const std::string& tag) {
    const auto v = tagOf(data, tag);
    return v && !v->empty() ? v->back() : 0;
}

std::string byteHex(int v) {
    char out[4];
    std::snprintf(out, sizeof out, "%02X", v & 0xFF);
    return out;
}

Message msg(uint16_t id, fnd::Bytes tlv = {}) { return Message{.id = id, .tlv = std::move(tlv)}; }

// A step held for the person at the reader; it gives up after the seconds the host's command gave in the tag,
// or after the reader's own seconds, as the reader's time-out: then nothing waits for the person.
Message gate(const char* limitTag = nullptr, int seconds = 0) {
    return Message{.id = 0, .held = true, .holdLimitTag = limitTag, .holdSeconds = seconds};
}

// The reader's PIN wait when the transaction gives none.
constexpr int kOwnPinSeconds = 120;

}  // namespace

ZentaZazuDadTlvReader::ZentaZazuDadTlvReader(std::string model, std::string serial, std::string identifier)
    : ZentaZazuDadReader(std::move(model), std::move(serial), std::move(identifier)) {
    // Blocks of up to 1024 bytes: a print data piece of the host goes in one frame.
    brain_->setInitAnswer({.blockSize = "0400"});
}

std::shared_ptr<SimPeripheral> ZentaZazuDadTlvReader::peripheral() {
    if (auto p = peripheral_.lock()) return p;
    auto p = ZentaBleReader::create(ZentaFamily::EmvDevice, shared_from_this(), identifier_, name());
    peripheral_ = p;
    return p;
}

void ZentaZazuDadTlvReader::setKsn(std::string emvKsn) {
    std::lock_guard guard(lock_);
    ksn_ = std::move(emvKsn);
}

ZentaZazuDadReader::Confirmed ZentaZazuDadTlvReader::confirm(bool yes) {
    std::vector<Message> instead;
    Confirmed done;
    {
        std::lock_guard guard(lock_);
        // A step the reader gave up on (its own time-out) waits for nothing.
        if (!pinOnKeypad() || !brain_->isHolding()) return Confirmed::Nothing;
        done = keyAt(holding_, yes);
        if (done == Confirmed::Nothing) return done;
        if (holding_ == Step::Amount) {
            instead = {msg(0x0208, tlvItems({{"DE", yes ? "00" : "01"}}))};
            // Refused, the read ends there: a card given from now is the next read's.
            if (!yes) amountRead_ = false;
        } else if (holding_ == Step::Card) {
            // The card check cancelled at the reader: the generic cancel of the check card command.
            instead = {msg(0x0011, tlvItems({{"DE", "00"}, {"DF59", "8100"}}))};
        } else if (std::exchange(swipePin_, false)) {
            instead = {swipeWithPin(cardInUse_.value_or(Card{}), kPinCancelled)};
        } else {
            instead = afterPin(kPinCancelled);
        }
        // A refusal at the card wait or the PIN ends the read there: a PIN typed after it serves nothing.
        if (holding_ != Step::Amount) readOver();
        holding_ = Step::None;
    }
    release(std::move(instead));
    return done;
}

bool ZentaZazuDadTlvReader::present(Card card) {
    std::vector<Message> instead;
    {
        std::lock_guard guard(lock_);
        // The read has its card (its keypad asks for the PIN, its transaction goes on, or the phone asks for the PIN
        // and charges): another card goes into no read, and is not kept for the next.
        if (readHasCard()) return false;
        readOn_ = false;
        // A check given up on (its own time-out) takes nothing: the card waits for the next check.
        if (!brain_->isHolding() || holding_ != Step::Card) {
            card_ = std::move(card);
            cardOfAmountRead_ = amountRead_;
            return true;
        }
        instead = cardTaken(card);
        if (instead.empty()) return true;
        holding_ = Step::None;
    }
    release(std::move(instead));
    return true;
}

bool ZentaZazuDadTlvReader::enterPin(int status) {
    std::vector<Message> instead;
    {
        std::lock_guard guard(lock_);
        if (!pinOnKeypad()) return false;
        if (!brain_->isHolding() || holding_ != Step::Pin) {
            // Typed ahead, the PIN serves only the PIN step still to come of the card this read has; a step given up
            // on, a read that ended or one still without its card never gets it.
            if (!cardInUse_ || pinAsked_) return false;
            pinAhead_ = status;
            return true;
        }
        pinAsked_ = true;
        instead = std::exchange(swipePin_, false) ? std::vector<Message>{swipeWithPin(cardInUse_.value_or(Card{}), status)}
                                                  : afterPin(status);
        holding_ = Step::None;
    }
    release(std::move(instead));
    return true;
}

std::vector<ZentaTlvBrain::Message> ZentaZazuDadTlvReader::cardTaken(const Card& card) {
    cardInUse_ = card;
    // A swipe it could not read leaves the check waiting for another card.
    readOn_ = !card.badSwipe;
    pinAsked_ = false;
    pinAhead_.reset();
    if (pinOnKeypad() && !card.chip && !card.badSwipe) {
        // The check's result waits for the swipe's PIN, within the check's own time-out.
        pinAsked_ = true;
        holding_ = Step::Pin;
        swipePin_ = true;
        return {};
    }
    return {cardMessage(card)};
}

void ZentaZazuDadTlvReader::release(std::vector<Message> instead) {
    {
        std::lock_guard guard(lock_);
        sending(instead);
    }
    auto replies = brain_->release(std::move(instead));
    if (auto p = peripheral_.lock()) ZentaBleReader::deliver(*p, replies);
}

ZentaTlvBrain::Message ZentaZazuDadTlvReader::cardMessage(const Card& card) const {
    if (card.badSwipe) return msg(0x0102, tlvItems({{"DF50", "FE"}}));
    if (card.chip) return msg(0x0102, tlvItems({{"DF50", "01"}}));
    // A swipe: the track data packet (format 61: the reader's data as TLV, then its CRC-8).
    const fnd::Bytes payload = tlvItems({{"C2", encryptedCardData(card)}});
    fnd::Bytes packet{0x61, uint8_t(payload.size())};
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet.push_back(crc8(packet));
    return msg(0x0102, tlvItems({{"DF50", "02"}, {"C4", hex(fnd::view(maskedPan(card.pan)))}, {"DF41", hex(packet)}}));
}

void ZentaZazuDadTlvReader::readOver() {
    pinAsked_ = true;
    pinAhead_.reset();
    readOn_ = false;
}

bool ZentaZazuDadTlvReader::readHasCard() const {
    if (!readOn_) return false;
    // A lost link ends the read: the phone hears nothing more of it.
    const auto p = peripheral_.lock();
    if (!p || !p->connected()) return false;
    // The keypad's PIN wait gave up, as the reader's own time-out: the read is over at the reader.
    return !(holding_ == Step::Pin && heldUntil_ && fnd::Clock::now() >= *heldUntil_);
}

void ZentaZazuDadTlvReader::sending(const std::vector<Message>& messages) {
    for (const Message& m : messages)
        if (m.id == 0x0226) readOver();
}

ZentaTlvBrain::Message ZentaZazuDadTlvReader::swipeWithPin(const Card& card, int status) const {
    if (status != kPinEntered) return msg(0x0102, tlvItems({{"DF51", byteHex(status)}}));
    Message m = cardMessage(card);
    const fnd::Bytes pin = tlvItems({{"DF51", byteHex(status)}});
    m.tlv.insert(m.tlv.begin(), pin.begin(), pin.end());
    return m;
}

ZentaTlvBrain::Message ZentaZazuDadTlvReader::pinResult(int status) const {
    return msg(0x0210, tlvItems({{"DF51", byteHex(status)}}));
}

std::vector<ZentaTlvBrain::Message> ZentaZazuDadTlvReader::afterPin(int status) const {
    // A PIN that was not entered ends the transaction (terminated).
    if (status != kPinEntered) return {pinResult(status), msg(0x0226, tlvItems({{"DF2A", "01"}}))};
    return {pinResult(status), online()};
}

ZentaTlvBrain::Message ZentaZazuDadTlvReader::online() const {
    return msg(0x0248, tlvItems({{"DF3B", onlineRequest(cardInUse_.value_or(Card{}))}}));
}

std::vector<ZentaTlvBrain::Message> ZentaZazuDadTlvReader::cardCheck() {
    std::vector<Message> out{msg(0x0101, tlvItems({{"DF0E", "03"}}))};
    // A new read: nothing of the last one's card or PIN is its.
    swipePin_ = false;
    amountRead_ = false;
    cardOfAmountRead_ = false;
    readOn_ = false;
    cardInUse_.reset();
    pinAhead_.reset();
    if (card_) {
        auto taken = cardTaken(*std::exchange(card_, std::nullopt));
        if (!taken.empty()) {
            out.push_back(std::move(taken.front()));
            return out;
        }
    } else {
        holding_ = Step::Card;
    }
    out.push_back(gate("DF60"));
    return out;
}

std::vector<ZentaTlvBrain::Message> ZentaZazuDadTlvReader::pinStep() {
    if (!pinOnKeypad()) return {msg(0x0212, tlvItems({{"DF8205", "00"}}))};
    // The keypad asks for the PIN now, of the card the read has; a PIN typed ahead for that card answers at once.
    pinAsked_ = true;
    swipePin_ = false;
    std::vector<Message> out{msg(0x0212, tlvItems({{"DF8205", "01"}}))};
    if (const auto ahead = std::exchange(pinAhead_, std::nullopt)) {
        for (auto& m : afterPin(*ahead)) out.push_back(std::move(m));
        return out;
    }
    holding_ = Step::Pin;
    heldUntil_ = fnd::Clock::now() + std::chrono::seconds(pinSeconds_);
    out.push_back(gate(nullptr, pinSeconds_));
    return out;
}

void ZentaZazuDadTlvReader::prepare(uint16_t id, const fnd::Bytes& tlv) {
    std::lock_guard guard(lock_);
    std::vector<Message> answer;
    switch (id) {
        case 0x8000:
            // The phone asks for the reader's number: whatever read it had is over.
            readOn_ = false;
            answer = {msg(0x0001, tlvItems({{"DF06", ksn_}}))};
            break;
        case 0x8206:
            amountShown_ = amountText(tagOf(tlv, "9F02").value_or(fnd::Bytes{}));
            if (!pinOnKeypad()) {
                // The M188 hears the amount only when it asks for it inside the chip transaction.
                answer = {msg(0x0207), msg(0x020A, tlvItems({{"DF27", kApplicationLabel}}))};
            } else {
                // The amount a keypad model shows starts the phone's next read: the last one is over, and a card
                // given to it, which it ended before checking, is no card of this one.
                readOn_ = false;
                if (std::exchange(cardOfAmountRead_, false)) card_.reset();
                amountRead_ = true;
                // Shown until the cardholder confirms or refuses it.
                holding_ = Step::Amount;
                answer = {msg(0x0207), gate()};
            }
            break;
        case 0x8100: {
            // The check's own time-out (DF60, decimal digits), which the gate keeps too.
            const std::string digits = hex(tagOf(tlv, "DF60").value_or(fnd::Bytes{}));
            heldUntil_.reset();
            if (!digits.empty() && digits.size() <= 8 && digits.find_first_not_of("0123456789") == std::string::npos)
                heldUntil_ = fnd::Clock::now() + std::chrono::seconds(std::stoi(digits));
            answer = cardCheck();
            break;
        }
        case 0x8010: {
            // The generic cancel of the step the reader waits at (the amount shown, the card check, the PIN on its
            // keypad) ends that wait, and is answered so; a PIN entry cancelled ends the transaction, terminated.
            // Any other cancel is answered as before, as a command it does not take.
            const std::string cancelled = hex(tagOf(tlv, "DF59").value_or(fnd::Bytes{}));
            const bool waits = brain_->isHolding();
            // The phone ended its read (a cancel comes only so), whether or not the reader still waited at a step: a
            // card given from now is the next read's.
            amountRead_ = false;
            readOn_ = false;
            // A swipe's PIN is a step of the card check: the check's cancel ends it.
            const bool check = waits && (holding_ == Step::Card || (holding_ == Step::Pin && swipePin_));
            const bool pin = waits && holding_ == Step::Pin && !swipePin_ && cancelled == "8214";
            if (!(check && cancelled == "8100") && !(waits && holding_ == Step::Amount && cancelled == "8206") && !pin)
                return;
            holding_ = Step::None;
            swipePin_ = false;
            if (!(waits && cancelled == "8206")) readOver();
            std::vector<Message> answer{msg(0x0011, tlvItems({{"DE", "00"}, {"DF59", cancelled}}))};
            if (pin) answer.push_back(msg(0x0226, tlvItems({{"DF2A", "01"}})));
            brain_->scriptOnce(id, std::move(answer));
            return;
        }
        case 0x8200: {
            // The transaction's PIN wait (DF61), or the reader's own.
            const auto seconds = tagOf(tlv, "DF61");
            const std::string digits = seconds ? hex(*seconds) : std::string();
            pinSeconds_ = !digits.empty() && digits.size() <= 8 && digits.find_first_not_of("0123456789") == std::string::npos
                              ? std::stoi(digits)
                              : kOwnPinSeconds;
            if (!pinOnKeypad()) answer = {msg(0x0201), msg(0x0240)};
            else answer = {msg(0x0201), msg(0x020A, tlvItems({{"DF27", kApplicationLabel}}))};
            break;
        }
        case 0x820C:
            answer = {msg(0x020D)};
            for (auto& m : pinStep()) answer.push_back(std::move(m));
            break;
        case 0x8214: {
            const auto pin = tagOf(tlv, "DF28");
            pinBypassed_ = pin && pin->empty();
            hostSentPin_ = pin && !pin->empty();
            answer = {msg(0x0215), online()};
            break;
        }
        case 0x8218: {
            const auto result = tagOf(tlv, "DF3B");
            onlineResult_ = result ? hex(*result) : "";
            answer = {msg(0x0219), msg(0x0228)};
            break;
        }
        case 0x822A:
            answer = {msg(0x022B), msg(0x0226, tlvItems({{"DF2A", onlineResult_ == kApproved ? "00" : "02"}}))};
            break;
        case 0x8108:
            receiptCount_ = byteOf(tlv, "DF19");
            receiptNo_ = 1;
            printing_.clear();
            answer = {msg(0x0109)};
            if (hasPrinter() && receiptCount_ > 0)
                answer.push_back(msg(0x010A, tlvItems({{"DF1A", "00"}, {"DF1B", "01"}, {"DF8222", "00"}})));
            break;
        case 0x8116: {
            const int block = byteOf(tlv, "DF8222"), last = byteOf(tlv, "DF8223");
            const auto piece = tagOf(tlv, "DF1C").value_or(fnd::Bytes{});
            printing_.insert(printing_.end(), piece.begin(), piece.end());
            answer = {msg(0x0117)};
            if (block < last) {
                answer.push_back(msg(0x010A, tlvItems({{"DF1A", "00"}, {"DF1B", byteHex(receiptNo_)}, {"DF8222", byteHex(block + 1)}})));
            } else {
                receipts_.push_back(std::exchange(printing_, {}));
                if (receiptNo_ < receiptCount_) {
                    ++receiptNo_;
                    answer.push_back(msg(0x010A, tlvItems({{"DF1A", "00"}, {"DF1B", byteHex(receiptNo_)}, {"DF8222", "00"}})));
                } else {
                    answer.push_back(msg(0x010C, tlvItems({{"DF52", "00"}})));
                    answer.push_back(msg(0x0118, tlvItems({{"DF8216", "00"}})));
                }
            }
            break;
        }
        default:
            return;
    }
    sending(answer);
    brain_->script(id, std::move(answer));
}

std::optional<ZentaReply> ZentaZazuDadTlvReader::onCommand(const ZentaCommand& command) {
    auto replies = onCommandReplies(command);
    if (replies.empty()) return std::nullopt;
    return replies.front();
}

std::vector<ZentaReply> ZentaZazuDadTlvReader::onCommandReplies(const ZentaCommand& command) {
    if (command.format == ZentaCommand::Format::C11 && command.crcOk && !command.data.empty()) {
        std::optional<fnd::Bytes> whole;
        {
            std::lock_guard guard(lock_);
            const int last = command.channelBlock >> 4, index = command.channelBlock & 0x0F;
            if (index == 0) hostBlocks_.clear();
            hostBlocks_.insert(hostBlocks_.end(), command.data.begin(), command.data.end());
            if (index == last) whole = std::exchange(hostBlocks_, {});
        }
        const auto message = whole ? parseChannelData(*whole) : std::nullopt;
        if (message && message->crcOk) prepare(message->id, message->data);
    }
    return brain_->onCommandReplies(command);
}

ZentaZazuDadReader::Step ZentaZazuDadTlvReader::holding() const {
    std::lock_guard guard(lock_);
    return brain_->isHolding() ? holding_ : Step::None;
}
std::string ZentaZazuDadTlvReader::cardInUse() const {
    std::lock_guard guard(lock_);
    return cardInUse_ ? cardInUse_->pan : std::string();
}
std::string ZentaZazuDadTlvReader::amountShown() const {
    std::lock_guard guard(lock_);
    return amountShown_;
}
std::string ZentaZazuDadTlvReader::onlineResult() const {
    std::lock_guard guard(lock_);
    return onlineResult_;
}
bool ZentaZazuDadTlvReader::pinBypassed() const {
    std::lock_guard guard(lock_);
    return pinBypassed_;
}
bool ZentaZazuDadTlvReader::hostSentPin() const {
    std::lock_guard guard(lock_);
    return hostSentPin_;
}
std::vector<fnd::Bytes> ZentaZazuDadTlvReader::receipts() const {
    std::lock_guard guard(lock_);
    return receipts_;
}

}  // namespace sim::zenta
