/*
 * Decides what the simulated reader replies to a command and after what delay. answer() records
 * the command and looks for a script for its class and code; without one, modelAnswer() builds the
 * replies from the configured fields. In card-per-read mode, a read that lacks its card or PIN is
 * parked in waitingRead_. presentCard() or enterPin() later completes it through deliverWaiting(),
 * or a time-out or a later unscripted command drops it. Public calls that touch state take m_, and
 * the private helpers rely on their caller holding it.
 */
#include "sim/readers/corva/SimCorvaReader.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"

namespace sim {

namespace {

constexpr uint8_t kSuccess = 0x00;
constexpr uint8_t kWaitingForCard = 0x80;
constexpr uint8_t kReaderTimeout = 0x01;

// Packs both bytes into one number that serves as map key and switch value: class 0x02 with code
// 0x93 gives 0x0293.
uint16_t key(uint8_t commandClass, uint8_t code) { return uint16_t(commandClass << 8 | code); }

bool isCardRead(uint16_t command) { return command == 0x0203 || command == 0x0293 || command == 0x02A0; }

// Makes filler bytes that count up from first, wrapping after 0xFF: run(8, 0x51) is 51 to 58 in
// hex.
fnd::Bytes run(size_t count, uint8_t first) {
    fnd::Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(first + i);
    return out;
}

// Appends bytes; lv() puts a length byte first.
struct Writer {
    fnd::Bytes out;
    Writer& u8(std::initializer_list<uint8_t> values) {
        out.insert(out.end(), values);
        return *this;
    }
    Writer& raw(fnd::ByteView data) {
        out.insert(out.end(), data.begin(), data.end());
        return *this;
    }
    Writer& text(const std::string& data) { return raw(fnd::view(data)); }
    // The single length byte holds at most 255. Fields with a two-byte length use be16() and raw()
    // instead.
    Writer& lv(fnd::ByteView data) {
        out.push_back(uint8_t(data.size()));
        return raw(data);
    }
    Writer& be16(size_t value) { return u8({uint8_t(value >> 8), uint8_t(value & 0xFF)}); }
};

}  // namespace

SimCorvaReader::SimCorvaReader() : ksn_(run(18, 0x01)), psamNo_(run(8, 0x51)), hardSerialNo_(run(10, 0x21)) {}

fnd::Bytes SimCorvaReader::replyData(uint8_t commandClass, uint8_t code, uint8_t status, fnd::ByteView payload) {
    fnd::Bytes data{0x00, commandClass, code, status, uint8_t(payload.size() >> 8), uint8_t(payload.size() & 0xFF)};
    data.insert(data.end(), payload.begin(), payload.end());
    return data;
}

std::vector<SimCorvaReader::Reply> SimCorvaReader::answer(fnd::ByteView command, Modem carriedBy) {
    std::lock_guard lock(m_);
    // Recorded before the size check, so commands() also lists commands too short to be answered.
    commands_.emplace_back(command.begin(), command.end());
    if (command.size() < 6) return {};
    const uint8_t commandClass = command[1], code = command[2];
    const size_t length = size_t(command[4]) << 8 | command[5];
    // The declared length is cut to what arrived: a command that claims 20 payload bytes but
    // carries 5 yields 5.
    const fnd::ByteView payload = command.subspan(6, std::min(length, command.size() - 6));
    // Whatever the phone says next ends the read that sent its card.
    readSentCard_ = false;
    // Returns before the print, card and PIN handling, so a scripted command uses up no presented
    // card and leaves a waiting read waiting.
    if (auto scripted = scripts_.find(key(commandClass, code)); scripted != scripts_.end()) return scripted->second;
    if (key(commandClass, code) == 0x0B01) takePrintPage(payload);
    if (cardPerRead_ && isCardRead(key(commandClass, code))) {
        // Any read waiting before is over, with the PIN typed for it; the pad now serves this one.
        if (waitingRead_) endWaitingUnanswered();
        // Has to come after the call above, which closes the pad.
        padClosed_ = false;
        // The card is taken out even when the PIN is still missing. It then travels in
        // waitingRead_ as hasCard, so the next read does not find it again.
        const bool card = std::exchange(cardPresented_, false);
        if (!card || !pinReady()) {
            // The reader now waits for this read (for its card, or with the card for its PIN), up to its time-out.
            const uint64_t token = ++waitTokens_;
            waitingRead_ = WaitingRead{.commandClass = commandClass,
                                       .code = code,
                                       .payload = fnd::Bytes(payload.begin(), payload.end()),
                                       .modem = carriedBy,
                                       .token = token,
                                       .hasCard = card,
                                       .card = currentCard()};
            std::vector<Reply> replies{{replyData(commandClass, code, kWaitingForCard), {}}};
            // A time-out byte of 30 adds a reply with status 0x01, due 30 seconds after the
            // waiting one. With 0 no such reply exists, and the read waits until it is completed
            // or something else ends it.
            if (command[3] > 0)
                replies.push_back({replyData(commandClass, code, kReaderTimeout), std::chrono::seconds(command[3]), token});
            return replies;
        }
        waitingRead_.reset();
        readSentCard_ = true;
        if (pinPad_) {
            // pinReady() has already established that a PIN was typed. Moving it out leaves
            // typedPin_ empty, so the next read needs a PIN of its own.
            pin_ = std::exchange(typedPin_, std::nullopt);
            padClosed_ = true;
        }
    } else if (cardPerRead_ && waitingRead_) {
        // Another command ends a read that was waiting.
        endWaitingUnanswered();
    }
    return modelAnswer(commandClass, code, payload, carriedBy);
}

// A print page: (page << 4 | total), the copies, then the page: its line count and each line as its format
// byte, its length and its text in GB 18030. The last page of a job prints the job's copies.
void SimCorvaReader::takePrintPage(fnd::ByteView payload) {
    if (payload.size() < 3) return;
    const int page = payload[0] >> 4, total = payload[0] & 0x0F;
    // Page 1 starts afresh and drops the lines of a job that never reached its last page.
    if (page == 1) printJob_.clear();
    const fnd::ByteView bytes = payload.subspan(2);
    size_t p = 1;
    // Line data starts at offset 1, after the line count. The loop also stops when fewer than two
    // bytes remain for format and length, so a page cut short gives just the lines it holds.
    for (int line = 0; line < bytes[0] && p + 2 <= bytes.size(); ++line) {
        const size_t length = std::min<size_t>(bytes[p + 1], bytes.size() - p - 2);
        const auto text = fnd::text::fromGB18030(bytes.subspan(p + 2, length));
        // A line that cannot be decoded is kept as "?", so the receipt still has its full number
        // of lines.
        printJob_.push_back(text.value_or("?"));
        p += 2 + length;
    }
    // A first byte of 0x12 is page 1 of 2 and leaves its lines in printJob_; 0x22 then completes
    // the job. Page 0 completes nothing. With a copy count of 0 the job is cleared without a
    // receipt.
    if (page == 0 || page != total) return;
    for (int copy = 0; copy < payload[1]; ++copy) printed_.push_back(printJob_);
    printJob_.clear();
}

std::vector<std::vector<std::string>> SimCorvaReader::printedReceipts() const {
    std::lock_guard lock(m_);
    return printed_;
}

// Switching in either direction forgets the presented card and the waiting read. A time-out still
// scheduled for that read then finds no matching token and is not sent.
void SimCorvaReader::setCardPerRead(bool on) {
    std::lock_guard lock(m_);
    cardPerRead_ = on;
    cardPresented_ = false;
    readSentCard_ = false;
    waitingRead_.reset();
}

bool SimCorvaReader::timeOutWaitingRead(uint64_t token) {
    std::lock_guard lock(m_);
    // A missing read or another token means the read was answered or replaced before its time-out
    // came due.
    if (!waitingRead_ || waitingRead_->token != token) return false;
    endWaitingUnanswered();
    return true;
}

// Dropping typedPin_ keeps a PIN meant for this read from answering the next one. Closing the pad
// makes enterPin() refuse further PINs until a new read or card opens it.
void SimCorvaReader::endWaitingUnanswered() {
    waitingRead_.reset();
    typedPin_.reset();
    padClosed_ = true;
}

SimCorvaReader::Delivery SimCorvaReader::presentCard() {
    std::lock_guard lock(m_);
    if (!cardPerRead_) return {};
    if ((waitingRead_ && waitingRead_->hasCard) || readSentCard_)
        return {.replies = {}, .carriedBy = Modem::F2F, .taken = false};
    // A card given opens the pad for the PIN of the read that takes it.
    padClosed_ = false;
    // With no read waiting, just the fact that a card is there is kept. Its number and expiry are
    // taken from the fields when the next read comes.
    if (!waitingRead_) {
        cardPresented_ = true;
        return {};
    }
    waitingRead_->hasCard = true;
    waitingRead_->card = currentCard();
    // With a PIN pad the read goes on waiting, now for the PIN.
    if (!pinReady()) return {};
    return deliverWaiting();
}

SimCorvaReader::Delivery SimCorvaReader::enterPin(std::string pin) {
    std::lock_guard lock(m_);
    // Typed once a read took its PIN or ended unanswered, before the next one: the cardholder answers a read
    // that is over.
    if (!waitingRead_ && padClosed_) return {.replies = {}, .carriedBy = Modem::F2F, .taken = false};
    typedPin_ = std::move(pin);
    // The PIN is stored even if the waiting read has no card yet; presentCard() finds it and
    // completes the read.
    if (!waitingRead_ || !waitingRead_->hasCard) return {};
    return deliverWaiting();
}

bool SimCorvaReader::waitsForPin() const {
    std::lock_guard lock(m_);
    return pinPad_ && waitingRead_ && waitingRead_->hasCard;
}

// Without this, presentCard() would go on refusing cards, since the flag is otherwise cleared by
// the next command or by setCardPerRead().
void SimCorvaReader::endSentRead() {
    std::lock_guard lock(m_);
    readSentCard_ = false;
}


// Discards a typed PIN that no read has taken and opens the pad. The PIN in pin_ stays, so replies
// go on carrying its block until another replaces it.
void SimCorvaReader::setPinPad(bool on) {
    std::lock_guard lock(m_);
    pinPad_ = on;
    typedPin_.reset();
    padClosed_ = false;
}

SimCorvaReader::Delivery SimCorvaReader::deliverWaiting() {
    // Callers must have checked that a read is waiting, as the optional is dereferenced unchecked.
    // Emptying it first means the read's time-out can no longer claim it.
    const WaitingRead read = *std::exchange(waitingRead_, std::nullopt);
    readSentCard_ = true;
    if (pinPad_) {
        pin_ = std::exchange(typedPin_, std::nullopt);
        padClosed_ = true;
    }
    // The read answers with the card it took, whatever card was set since.
    const ReadCard set = currentCard();
    // modelAnswer() reads the card from these fields, so the read's own card is swapped in for the
    // call and the current settings are put back afterwards. The caller's lock hides the swap from
    // other threads.
    cardNumber_ = read.card.number;
    expiry_ = read.card.expiry;
    emvCard_ = read.card.emv;
    Delivery delivery{modelAnswer(read.commandClass, read.code, read.payload, read.modem), read.modem};
    cardNumber_ = set.number;
    expiry_ = set.expiry;
    emvCard_ = set.emv;
    // The "waiting" reply went out when the read came; the card's replies follow now.
    std::erase_if(delivery.replies, [](const Reply& r) { return r.data.size() > 3 && r.data[3] == kWaitingForCard; });
    // The card delay was meant to follow the waiting reply just removed. The card is already
    // there, so the first remaining reply goes out at once.
    if (!delivery.replies.empty()) delivery.replies.front().after = {};
    return delivery;
}

std::vector<SimCorvaReader::Reply> SimCorvaReader::modelAnswer(uint8_t commandClass, uint8_t code,
                                                              fnd::ByteView payload, Modem carriedBy) const {
    auto one = [&](fnd::ByteView data, uint8_t status = kSuccess) {
        return std::vector<Reply>{{replyData(commandClass, code, status, data), {}}};
    };
    switch (key(commandClass, code)) {
    case 0x0200:  // KSN: with the version, or (asked over FSK) an 8-byte KSN and the serial number
        // With the default fields this is 8 KSN bytes and 10 serial bytes, 18 in all. The other
        // form has 18 KSN bytes and 7 version characters, 25 in all.
        if (carriedBy == Modem::Fsk)
            return one(Writer().raw(fnd::ByteView(ksn_).first(std::min<size_t>(8, ksn_.size()))).raw(hardSerialNo_).out);
        return one(Writer().raw(ksn_).text(version_).out);
    case 0x0280:  // extended KSN
        return one(Writer().raw(psamNo_).raw(hardSerialNo_).out);
    case 0x0300:  // card number
        return one(fnd::view(cardNumber_));
    case 0x0203:  // swipe
        if (swipeWaits_)
            return {{replyData(commandClass, code, kWaitingForCard), {}},
                    {replyData(commandClass, code, kSuccess, swipe(payload)), cardDelay_}};
        return one(swipe(payload));
    case 0x0293: {  // card read: waiting for the card, then its data
        // A card read without payload counts as mode 1.
        const int mode = payload.empty() ? 1 : payload[0];
        return {{replyData(commandClass, code, kWaitingForCard), {}},
                {replyData(commandClass, code, kSuccess, cardRead(mode)), cardDelay_}};
    }
    case 0x02A0:
        return {{replyData(commandClass, code, kWaitingForCard), {}},
                {replyData(commandClass, code, kSuccess, emv()), cardDelay_}};
    case 0x0B01: {  // print page: acknowledge it and ask for the next
        if (payload.empty()) return one({}, 0xFC);
        const int page = payload[0] >> 4, total = payload[0] & 0x0F;
        // The total stays and the page goes up by one: 0x12 is answered with 0x22. The lines
        // themselves were stored earlier by takePrintPage().
        return one(Writer().u8({uint8_t((page + 1) << 4 | total)}).out);
    }
    case 0x091B:
        return one(Writer().u8({deviceKind_}).out);
    case 0x0922:
        return one(Writer().u8({0x00, 0x01}).out);
    case 0x0923:  // second issuance: result 0, no script, response 9000
        return one(Writer().u8({0x00, 0x00, 0x90, 0x00}).out);
    // A command the model does not list is acknowledged with success and an empty payload.
    default:
        return one({});
    }
}

// Control-mode bit 0x08 adds the reported track lengths after the header; bit 0x02 a MAC after the expiry.
fnd::Bytes SimCorvaReader::swipe(fnd::ByteView payload) const {
    const int ctrlmode = payload.empty() ? 0 : payload[0];
    fnd::Bytes random;
    // The second payload byte is the length of the random bytes that follow, cut to what is
    // present. They are echoed in the reply after the tracks.
    if (payload.size() >= 2) random.assign(payload.begin() + 2, payload.begin() + 2 + std::min<size_t>(payload[1], payload.size() - 2));
    const fnd::Bytes tracks = run(24, 0xE1);
    const fnd::Bytes ksn(ksn_.begin(), ksn_.begin() + std::min<size_t>(10, ksn_.size()));
    Writer w;
    // The header gives the lengths of what follows: 16 + 8 + 0 make up the 24 track bytes, then
    // come the random bytes, the KSN (at most 10) and the card number. Changing the size of tracks
    // means changing these numbers too.
    w.u8({16, 8, 0, uint8_t(random.size()), uint8_t(ksn.size()), uint8_t(cardNumber_.size())});
    if (ctrlmode & 0x08) w.u8({37, 104, 0});
    w.raw(tracks).raw(random).raw(ksn).text(cardNumber_).text(expiry_);
    if (ctrlmode & 0x02) w.raw(run(8, 0xF1));
    return w.out;
}

fnd::Bytes SimCorvaReader::cardRead(int mode) const {
    // Mode 3 sends just the card number and the 24-byte field, so a PIN has no effect on it.
    if (mode == 3) return Writer().u8({0x08}).lv(fnd::view(cardNumber_)).lv(run(24, 0xD1)).out;
    return Writer()
        .u8({0x08})
        .lv(run(8, 0xC1))
        .lv(run(24, 0xD1))
        .lv(pin_ ? pinBlock(*pin_, cardNumber_) : run(8, 0x31))
        .lv(psamNo_)
        .lv(hardSerialNo_)
        .lv(run(8, 0xF1))
        .out;
}

// Used as it stands when there is no pad. With the pad on, the next read that takes a typed PIN
// overwrites it.
void SimCorvaReader::setPin(std::string pin) {
    std::lock_guard lock(m_);
    pin_ = std::move(pin);
}

fnd::Bytes SimCorvaReader::testPinKey() { return fnd::fromHex("0123456789ABCDEFFEDCBA9876543210").value_or(fnd::Bytes(16, 0)); }

fnd::Bytes SimCorvaReader::pinBlock(const std::string& pin, const std::string& pan) {
    // The PIN field is a 0, the PIN length, the PIN and F up to 16 digits: PIN 1234 gives
    // 041234FFFFFFFFFF.
    std::string block = (pin.size() < 10 ? "0" : "") + std::to_string(pin.size()) + pin;
    block.resize(16, 'F');
    // Takes the 12 digits before the last one, the check digit. The default card number gives
    // 0000202123456789; a number under 13 digits gives zeros.
    const std::string account = "0000" + (pan.size() >= 13 ? pan.substr(pan.size() - 13, 12) : std::string(12, '0'));
    fnd::Bytes clear = fnd::fromHex(block).value_or(fnd::Bytes(8, 0xFF));
    const fnd::Bytes digits = fnd::fromHex(account).value_or(fnd::Bytes(8, 0));
    // Mixes the card number into the PIN field, so the same PIN gives another block on another
    // card. The two examples above combine to 041214DEDCBA9876, which is then encrypted.
    for (size_t i = 0; i < 8; ++i) clear[i] ^= digits[i];
    return fnd::crypto::tdesEncrypt(testPinKey(), clear).value_or(fnd::Bytes(8, 0));
}

void SimCorvaReader::setEmvCard(EmvCard card) {
    std::lock_guard lock(m_);
    emvCard_ = card;
}

fnd::Bytes SimCorvaReader::emv() const {
    if (emvLayout_ == EmvLayout::A && emvCard_ != EmvCard::Short) {
        // Flags: MAC; card number, PSAM and serial; expiry (and the encrypted card number for a chip card).
        const bool chip = emvCard_ == EmvCard::Chip;
        Writer w;
        w.u8({0x02, 0x38, uint8_t(chip ? 0x44 : 0x04), 0x00, uint8_t(chip ? 0x01 : 0x00)});
        if (chip) w.u8({0x00}).lv(run(16, 0xA1));
        // The length 40 + 8 + 4 spans the two filler fields and the expiry, so it holds only while
        // the expiry has four characters.
        w.lv(fnd::view(cardNumber_)).u8({40 + 8 + 4}).raw(run(40, 0x11)).raw(run(8, 0x41)).text(expiry_);
        w.lv(pin_ ? pinBlock(*pin_, cardNumber_) : run(8, 0x81));
        if (chip) w.u8({0x00, 0x00}).lv(fnd::Bytes{0x01}).u8({0xC1, 0xC2, 0xC3}).be16(100).raw(run(100, 0x00));
        return w.lv(psamNo_).lv(hardSerialNo_).u8({0x00}).raw(run(8, 0x91)).out;
    }
    // The short answer. Its 16 likewise spans 4 + 8 filler bytes and a four-character expiry, and
    // its PIN field is fixed whatever pin_ holds.
    if (emvLayout_ == EmvLayout::A) {
        return Writer()
            .u8({0x02, 0x38, 0x04, 0x00, 0x01})
            .lv(fnd::view(cardNumber_))
            .u8({16})
            .u8({0xD1, 0xD2, 0xD3, 0xD4})
            .raw(run(8, 0x41))
            .text(expiry_)
            .lv(run(8, 0x31))
            .u8({0x00, 0x00})
            .lv(fnd::Bytes{0x01})
            .u8({0xC1, 0xC2, 0xC3})
            .be16(3)
            .u8({0x9F, 0x26, 0x01})
            .lv(psamNo_)
            .lv(hardSerialNo_)
            .u8({0x00})
            .raw(run(8, 0xF1))
            .out;
    }
    // Layout B ignores both emvCard_ and pin_. Here the 16 covers just the filler after it, and
    // the expiry comes before the card number without a length of its own.
    return Writer()
        .u8({0x0A, 0x00, 0x00, 0x00, 0x01})
        .u8({16})
        .raw(run(16, 0xB1))
        .u8({0x10, 0x20, 0x00})
        .text(expiry_)
        .lv(fnd::view(cardNumber_))
        .raw(run(8, 0x41))
        .lv(fnd::Bytes{0x01})
        .u8({0xC1, 0xC2, 0xC3})
        .be16(2)
        .u8({0xAA, 0xBB})
        .lv(fnd::ByteView(ksn_).first(std::min<size_t>(10, ksn_.size())))
        .raw(run(8, 0xF1))
        .out;
}

// Replaces an earlier script for the same command. The replies are stored whole and repeated each
// time the command comes.
void SimCorvaReader::script(uint8_t commandClass, uint8_t code, std::vector<Reply> replies) {
    std::lock_guard lock(m_);
    scripts_[key(commandClass, code)] = std::move(replies);
}

void SimCorvaReader::respondStatus(uint8_t commandClass, uint8_t code, uint8_t status) {
    // Takes no lock here because script() takes it.
    script(commandClass, code, {{replyData(commandClass, code, status), {}}});
}

// An empty list is still an entry, so answer() finds it and sends nothing; a missing entry would
// fall through to the model.
void SimCorvaReader::silence(uint8_t commandClass, uint8_t code) { script(commandClass, code, {}); }

void SimCorvaReader::clearScript(uint8_t commandClass, uint8_t code) {
    std::lock_guard lock(m_);
    scripts_.erase(key(commandClass, code));
}

// A value shorter than the default is accepted: replies that send part of the KSN cut at its
// actual size.
void SimCorvaReader::setKsn(fnd::Bytes value) {
    std::lock_guard lock(m_);
    ksn_ = std::move(value);
}
void SimCorvaReader::setVersion(std::string value) {
    std::lock_guard lock(m_);
    version_ = std::move(value);
}
void SimCorvaReader::setPsamNo(fnd::Bytes value) {
    std::lock_guard lock(m_);
    psamNo_ = std::move(value);
}
void SimCorvaReader::setHardSerialNo(fnd::Bytes value) {
    std::lock_guard lock(m_);
    hardSerialNo_ = std::move(value);
}
// A read that already has its card keeps the old number, because it holds its own copy of the card
// data.
void SimCorvaReader::setCardNumber(std::string value) {
    std::lock_guard lock(m_);
    cardNumber_ = std::move(value);
}
void SimCorvaReader::setExpiry(std::string value) {
    std::lock_guard lock(m_);
    expiry_ = std::move(value);
}
void SimCorvaReader::setDeviceKind(uint8_t value) {
    std::lock_guard lock(m_);
    deviceKind_ = std::move(value);
}
void SimCorvaReader::setEmvLayout(EmvLayout value) {
    std::lock_guard lock(m_);
    emvLayout_ = std::move(value);
}
// Applies to replies built from now on; those already returned by answer() keep their delay.
void SimCorvaReader::setCardDelay(fnd::Duration value) {
    std::lock_guard lock(m_);
    cardDelay_ = std::move(value);
}

void SimCorvaReader::setSwipeWaits(bool waits) {
    std::lock_guard lock(m_);
    swipeWaits_ = waits;
}

// Returns a copy made under the lock, so the caller can go through it while further commands
// arrive.
std::vector<fnd::Bytes> SimCorvaReader::commands() const {
    std::lock_guard lock(m_);
    return commands_;
}

}  // namespace sim
