#include "sim/readers/zenta/ZentaZazuDadOldReader.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "sim/readers/zenta/ZentaBleReader.h"
#include "sim/readers/zenta/ZentaReaderCodec.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace sim::zenta {
namespace {

constexpr uint8_t kAck = 0xF1;
constexpr uint8_t kSetAmount = 0x04, kHostPin = 0x0A;
// The phone's answer to the transaction's ask for the amount when its order is gone.
constexpr uint8_t kAmountCancelled = 0xF4;
// The phone's commands that end the read at the reader: the online result (the reader answers with the
// transaction's result), the amount set ahead and the device information (the phone's next read), the card check
// cancelled, the power-off.
constexpr uint8_t kReadEnds[] = {0x12, 0x7C, 0x08, 0x7E, 0x34};
// The host's answers at the reader's PIN step: skipped, cancelled.
constexpr uint8_t kBypassPin = 0xFF, kCancelPin = 0xFE;
// PIN results: entered, cancelled, time-out, incorrect PIN, other failure.
constexpr uint8_t kPinEnteredStatus = 0xF8, kPinCancelledStatus = 0xFE, kPinTimeoutStatus = 0xFD,
                  kPinIncorrectStatus = 0xFC, kPinFailedStatus = 0xFF;
constexpr const char* kKsn = "FFFF9876543210E00001";
// How long the keypad waits for the PIN before it gives up on its own.
constexpr auto kPinWait = std::chrono::seconds(120);

std::string hex(fnd::ByteView bytes) { return fnd::toHex(bytes, true); }

}  // namespace

ZentaZazuDadOldReader::ZentaZazuDadOldReader(std::string model, std::string serial, std::string identifier)
    : ZentaZazuDadReader(std::move(model), std::move(serial), std::move(identifier)) {
    brain_->answerStartUp(kKsn);
    // The printer asks for one receipt after the result.
    if (hasPrinter()) brain_->setReceiptRequest(fnd::Bytes{0x01, 0x00});
}

std::shared_ptr<SimPeripheral> ZentaZazuDadOldReader::peripheral() {
    if (auto p = peripheral_.lock()) return p;
    // The brain asks the person at each step that waits for them (on the reader's side of the link).
    const std::weak_ptr<ZentaZazuDadOldReader> weak = weak_from_this();
    brain_->setCardSource([weak]() -> std::optional<ZentaZazuDadBrain::Card> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        std::lock_guard guard(self->lock_);
        // A new card wait: nothing of the last read's card or PIN is this read's.
        self->cardInUse_.reset();
        self->pinAhead_.reset();
        self->readOn_ = false;
        if (!self->card_) {
            self->holding_ = Step::Card;
            return std::nullopt;
        }
        self->cardInUse_ = std::exchange(self->card_, std::nullopt);
        self->pinAsked_ = false;
        self->readOn_ = !self->cardInUse_->badSwipe;
        return self->brainCard(*self->cardInUse_);
    });
    brain_->setOnlineRequestSource([weak] {
        auto self = weak.lock();
        if (!self) return fnd::Bytes{};
        std::lock_guard guard(self->lock_);
        return fnd::fromHex(self->onlineRequest(self->cardInUse_.value_or(Card{}))).value_or(fnd::Bytes{});
    });
    if (pinOnKeypad()) {
        // The amount shown waits for the cardholder's key.
        brain_->setConfirmationSource([weak]() -> std::optional<bool> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            std::lock_guard guard(self->lock_);
            self->holding_ = Step::Amount;
            return std::nullopt;
        });
    }
    // The M188's PIN step waits for the host's answer, the others' for the keypad.
    brain_->setPinSource([weak]() -> std::optional<uint8_t> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        std::lock_guard guard(self->lock_);
        // The keypad asks for the PIN now, of the card the read has; a PIN typed ahead for that card answers at once.
        self->pinAsked_ = true;
        if (const auto ahead = std::exchange(self->pinAhead_, std::nullopt); ahead && self->pinOnKeypad()) {
            self->pinResultGoes(pinStatus(*ahead));
            return pinStatus(*ahead);
        }
        self->holding_ = Step::Pin;
        if (self->pinOnKeypad()) {
            // The keypad does not wait for good: once its wait is over it says so, as a PIN result.
            const uint64_t wait = ++self->pinWaits_;
            fnd::DispatchQueue::global().after(kPinWait, [weak, wait] {
                if (auto reader = weak.lock()) reader->pinWaitOver(wait);
            });
        }
        return std::nullopt;
    });
    auto p = ZentaBleReader::create(ZentaFamily::ChipSwipe, shared_from_this(), identifier_, name());
    peripheral_ = p;
    return p;
}

ZentaZazuDadReader::Confirmed ZentaZazuDadOldReader::confirm(bool yes) {
    Step step;
    Confirmed done;
    {
        std::lock_guard guard(lock_);
        step = holding_;
        done = pinOnKeypad() ? keyAt(step, yes) : Confirmed::Nothing;
        if (done == Confirmed::Nothing) return done;
        holding_ = Step::None;
        // A refusal at the card wait or the PIN ends the read there: a PIN typed after it serves nothing.
        if (step != Step::Amount) {
            pinAsked_ = true;
            pinAhead_.reset();
            readOn_ = false;
        }
    }
    if (step == Step::Amount) {
        deliver(brain_->answerAmount(yes));
    } else {
        deliver(step == Step::Card ? brain_->cancelCard() : brain_->answerPin(pinStatus(kPinCancelled)));
    }
    return done;
}

bool ZentaZazuDadOldReader::present(Card card) {
    {
        std::lock_guard guard(lock_);
        // The read has its card (its keypad asks for the PIN, its transaction goes on, or the phone asks for the PIN
        // and charges): another card goes into no read, and is not kept for the next.
        if (readHasCard()) return false;
        readOn_ = false;
        if (holding_ != Step::Card) {
            card_ = std::move(card);
            return true;
        }
        holding_ = Step::None;
        cardInUse_ = card;
        pinAsked_ = false;
        pinAhead_.reset();
        readOn_ = !card.badSwipe;
    }
    deliver(brain_->answerCard(brainCard(card)));
    return true;
}

bool ZentaZazuDadOldReader::enterPin(int status) {
    {
        std::lock_guard guard(lock_);
        if (!pinOnKeypad()) return false;
        if (holding_ != Step::Pin) {
            // Typed ahead, the PIN serves only the PIN step still to come of the card this read has; a step given up
            // on, a read that ended or one still without its card never gets it.
            if (!cardInUse_ || pinAsked_) return false;
            pinAhead_ = status;
            return true;
        }
        holding_ = Step::None;
        pinResultGoes(pinStatus(status));
    }
    deliver(brain_->answerPin(pinStatus(status)));
    return true;
}

std::string ZentaZazuDadOldReader::cardInUse() const {
    std::lock_guard guard(lock_);
    return cardInUse_ ? cardInUse_->pan : std::string();
}

void ZentaZazuDadOldReader::pinWaitOver(uint64_t wait) {
    {
        std::lock_guard guard(lock_);
        if (holding_ != Step::Pin || pinWaits_ != wait) return;
        holding_ = Step::None;
        pinResultGoes(kPinTimeoutStatus);
    }
    deliver(brain_->answerPin(kPinTimeoutStatus));
}

void ZentaZazuDadOldReader::pinResultGoes(uint8_t status) {
    if (status != kPinEnteredStatus) readOn_ = false;
}

bool ZentaZazuDadOldReader::readHasCard() const {
    if (!readOn_) return false;
    // A lost link ends the read: the phone hears nothing more of it.
    const auto p = peripheral_.lock();
    return p && p->connected();
}

void ZentaZazuDadOldReader::deliver(const std::vector<ZentaReply>& replies) {
    // The host writes its commands stuffed, and reads the reader's frames so.
    if (auto p = peripheral_.lock()) ZentaBleReader::deliver(*p, replies, true);
}

uint8_t ZentaZazuDadOldReader::pinStatus(int status) {
    switch (status) {
        case kPinEntered: return kPinEnteredStatus;
        case kPinIncorrect: return kPinIncorrectStatus;
        case kPinCancelled: return kPinCancelledStatus;
        case 2: return kPinTimeoutStatus;
        default: return kPinFailedStatus;
    }
}

ZentaZazuDadBrain::Card ZentaZazuDadOldReader::brainCard(const Card& card) {
    // A swipe it could not read sends no track data, which the host cannot decode.
    if (card.chip || card.badSwipe) return {.chip = card.chip, .trackPacket = {}};
    // A swipe: the track data packet of format 61 (the reader's data as TLV, then its CRC-8).
    const fnd::Bytes payload = tlvItems({{"C4", hex(fnd::view(maskedPan(card.pan)))}, {"CB", encryptedCardData(card)}});
    fnd::Bytes packet{0x61, uint8_t(payload.size())};
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet.push_back(crc8(packet));
    return {.chip = false, .trackPacket = std::move(packet)};
}

std::optional<ZentaReply> ZentaZazuDadOldReader::onCommand(const ZentaCommand& command) {
    auto replies = onCommandReplies(command);
    if (replies.empty()) return std::nullopt;
    return replies.front();
}

std::vector<ZentaReply> ZentaZazuDadOldReader::onCommandReplies(const ZentaCommand& command) {
    std::optional<uint8_t> hostPin;
    if (command.format != ZentaCommand::Format::StartUp && command.cmdID != kAck) {
        std::lock_guard guard(lock_);
        const fnd::Bytes& d = command.data;
        if (command.cmdID == kHostPin && holding_ == Step::Pin && !pinOnKeypad() && !d.empty()) {
            // The host's answer at the M188's PIN step: skipped or a PIN from the phone goes online.
            pinBypassed_ = d[0] == kBypassPin;
            hostPin = d[0] == kCancelPin ? kPinCancelledStatus : kPinEnteredStatus;
            pinResultGoes(*hostPin);
        }
        if (std::find(std::begin(kReadEnds), std::end(kReadEnds), command.cmdID) != std::end(kReadEnds)) readOn_ = false;
        // The amount the transaction asked for, cancelled: the transaction ends there.
        if (command.cmdID == kSetAmount && d.size() == 1 && d[0] == kAmountCancelled) readOn_ = false;
        // The host has moved on: a held step no longer waits (an action then answers the next one).
        holding_ = Step::None;
        if (command.cmdID == kSetAmount && d.size() >= 6) amountShown_ = amountText(fnd::ByteView(d).first(6));
    }
    auto replies = brain_->onCommandReplies(command);
    if (hostPin) {
        auto more = brain_->answerPin(*hostPin);
        replies.insert(replies.end(), more.begin(), more.end());
    }
    return replies;
}

std::string ZentaZazuDadOldReader::amountShown() const {
    std::lock_guard guard(lock_);
    return amountShown_;
}

ZentaZazuDadOldReader::Step ZentaZazuDadOldReader::holding() const {
    std::lock_guard guard(lock_);
    return holding_;
}

bool ZentaZazuDadOldReader::pinBypassed() const {
    std::lock_guard guard(lock_);
    return pinBypassed_;
}

std::vector<fnd::Bytes> ZentaZazuDadOldReader::receipts() const {
    // Print chunks are [prefix, count, number, bytes...], numbered from 1; a chunk sent again is skipped.
    std::vector<fnd::Bytes> out;
    fnd::Bytes printing;
    size_t next = 1;
    for (const auto& chunk : brain_->printed()) {
        const size_t count = chunk[1], number = chunk[2];
        if (number == 1) {
            printing.clear();
            next = 1;
        }
        if (number != next) continue;
        printing.insert(printing.end(), chunk.begin() + 3, chunk.end());
        ++next;
        if (number == count) out.push_back(std::exchange(printing, {}));
    }
    return out;
}

}  // namespace sim::zenta
