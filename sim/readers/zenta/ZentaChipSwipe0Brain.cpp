/*
 * Plays a card reader that answers commands, runs an EMV transaction step by step and holds
 * messages back until the host acknowledges the one before. onCommandReplies records a command,
 * takes a scripted answer or lets play() make one, and fills outbox_; flush() releases messages up
 * to the first that needs an F1, and onAck() calls it again. In a transaction nextStep() queues a
 * request, playEmv() matches the host's answer against awaiting_, and finishTransaction() closes
 * it. One lock guards this state: the entry points and the timer's cardWaitOver() take it, and the
 * helpers they call expect it held.
 */
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace sim::zenta {
namespace {

constexpr uint8_t kAck = 0xF1;
constexpr uint8_t kRefused = 0xF1;  // acknowledgement status: command not available

// The chip's answer to reset and the reader's key serial numbers.
const fnd::Bytes kAtr = {0x3B, 0x68, 0x00, 0x00, 0x00, 0x73, 0xC8, 0x40, 0x13, 0x00, 0x90, 0x00};
const fnd::Bytes kPinKsn = {0x88, 0x88, 0x88, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07};
const fnd::Bytes kTrackKsn = {0xFF, 0xFF, 0x02, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x00, 0x01};
const fnd::Bytes kEmvKsn = {0xFF, 0xFF, 0x03, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x00, 0x01};
const fnd::Bytes kUid = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x41, 0x42};
const fnd::Bytes kCsn = {0x43, 0x53, 0x4E, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31};

std::string hex2(uint8_t v) {
    char out[4];
    std::snprintf(out, sizeof out, "%02X", v);
    return out;
}

void append(fnd::Bytes& to, fnd::ByteView from) { to.insert(to.end(), from.begin(), from.end()); }

// Cuts instead of failing: a start past the end gives empty bytes, and a count past the end gives
// what is left. Callers pass b.size() as the count to mean "the rest".
fnd::Bytes slice(fnd::ByteView b, size_t from, size_t count) {
    if (from >= b.size()) return {};
    return fnd::Bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(std::min(b.size(), from + count)));
}

// A BER-TLV item with a one-byte, 81 or 82 length.
void appendTlv(fnd::Bytes& out, const std::string& tagHex, fnd::ByteView value) {
    append(out, fnd::fromHex(tagHex).value_or(fnd::Bytes()));
    const size_t n = value.size();
    // The prefix bytes come first and the low length byte is pushed below for all three forms: 300
    // bytes give 82 01 2C, 200 give 81 C8, 20 give 14.
    if (n >= 256) {
        out.push_back(0x82);
        out.push_back(uint8_t(n >> 8));
    } else if (n >= 128) {
        out.push_back(0x81);
    }
    out.push_back(uint8_t(n));
    append(out, value);
}

// Digits (and '=' as the separator D) as packed nibbles, padded with F.
fnd::Bytes packDigits(const std::string& digits) {
    std::string hex;
    for (char c : digits) hex += c == '=' ? 'D' : c;
    if (hex.size() % 2) hex += 'F';
    return fnd::fromHex(hex).value_or(fnd::Bytes());
}

// Keeps the last two decimal digits: 26 becomes 0x26, and 126 does too.
uint8_t bcd(uint8_t number) { return uint8_t(((number / 10) % 10) << 4 | number % 10); }

// The plain divisible-by-four rule holds for 2000 to 2099, the years chipTlv() asks about. A month
// outside 1 to 12 gives 31.
int lastDayOfMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    if (month == 2 && year % 4 == 0) return 29;
    return kDays[month - 1];
}

bool contains(fnd::ByteView data, fnd::ByteView part) {
    return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

}  // namespace

// Runs a CRC-16 (polynomial 0x1021, high bit first) twice over the data from two start values,
// adds the results modulo 65536 and folds the sum to one byte by XOR. With no data the sum is
// 0x1234 + 0x5678 = 0x68AC, so the check byte is 0xAC ^ 0x68 = 0xC4.
uint8_t chipSwipe0CheckByte(fnd::ByteView data) {
    auto crc = [&](uint16_t c) {
        for (uint8_t b : data) {
            c ^= uint16_t(b << 8);
            for (int bit = 0; bit < 8; ++bit) c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
        }
        return c;
    };
    const uint16_t sum = uint16_t(crc(0x1234) + crc(0x5678));
    return uint8_t((sum & 0xFF) ^ (sum >> 8));
}

// Frames data as FF 61, a two-byte length with the high byte first, the data and a CRC-8. The CRC
// starts at the 61 and leaves out the FF, so 300 bytes of data are checked from 61 01 2C onwards.
fnd::Bytes chipSwipe0Format61(fnd::ByteView data) {
    fnd::Bytes out = {0xFF, 0x61, uint8_t(data.size() >> 8), uint8_t(data.size())};
    append(out, data);
    out.push_back(crc8(fnd::ByteView(out).subspan(1)));
    return out;
}

// Builds a packet of fixed-width fields, so each resize below keeps the later fields at their
// offsets. With a four-digit expiry and a three-digit service code the packet has 184 bytes.
fnd::Bytes chipSwipe0TrackPacket(const ChipSwipe0Card& card, fnd::ByteView trackKsn) {
    std::string pan = card.pan;
    // Keeps the first six and last four digits: of 16 digits, indexes 6 to 11 become F. Written as
    // i + 4 < size because size - 4 would wrap round for a very short number.
    for (size_t i = 6; i + 4 < pan.size(); ++i) pan[i] = 'F';
    fnd::Bytes packet{0x46, uint8_t(card.pan.size())};
    fnd::Bytes panField = packDigits(pan);
    // A 16-digit number packs into 8 bytes and gets two bytes of FF; the true digit count stands
    // in the byte before.
    panField.resize(10, 0xFF);
    append(packet, panField);
    append(packet, packDigits(card.expiry));
    fnd::Bytes ksn(trackKsn.begin(), trackKsn.end());
    ksn.resize(10, 0x00);
    append(packet, ksn);
    packet.push_back(uint8_t(card.track2.size()));
    packet.push_back(0x00);
    // Track 2 under the reader's key, as capital letters.
    fnd::Bytes track2;
    // Each letter depends on the character and its position, so equal characters at different
    // places usually differ: '1' at index 0 is 49 % 26 = 23, an X, and '2' at index 1 is (50 + 3)
    // % 26 = 1, a B.
    for (size_t i = 0; i < card.track2.size(); ++i) track2.push_back(uint8_t('A' + (uint8_t(card.track2[i]) + 3 * i) % 26));
    track2.resize(40, 0x00);
    append(packet, track2);
    packet.resize(packet.size() + 108, 0x00);
    append(packet, ZentaChipSwipe0Brain::encipher(fnd::Bytes(8, 0x00)));
    append(packet, packDigits(card.serviceCode + "F"));
    return packet;
}

ZentaChipSwipe0Brain::ZentaChipSwipe0Brain() {
    // Device information of 76 bytes: tracks 1-3, hardware 1.0, boot loader 1.05, firmware 8.4 with
    // suffix A and last digit 02, battery 3.871 V, contactless, the three KSNs, the unique id and the CSN.
    deviceInfo_ = {0x00, 0x7B, 1, 0, 1, 5, 8, 4, 0, 0, 0x46, 0x50, 'A', 0x10};
    append(deviceInfo_, kPinKsn);
    append(deviceInfo_, kTrackKsn);
    append(deviceInfo_, kEmvKsn);
    append(deviceInfo_, kUid);
    // The fields so far take 14 + 30 + 12 = 56 bytes; the padding puts the CSN at offset 64, and
    // 64 + 10 + 2 makes the 76.
    deviceInfo_.resize(64, 0x00);
    append(deviceInfo_, kCsn);
    deviceInfo_.push_back(0x00);
    deviceInfo_.push_back(0x02);
    // KSN reply of 53 bytes, the variable CSN empty.
    append(ksnReply_, kPinKsn);
    // The order matters beyond this reply: other answers cut their KSN out of ksnReply_ by offset,
    // PIN at 0, track at 10, EMV at 20.
    append(ksnReply_, kTrackKsn);
    append(ksnReply_, kEmvKsn);
    append(ksnReply_, kUid);
    append(ksnReply_, kCsn);
    ksnReply_.push_back(0x00);
    capks_ = {{"01", "A000000999", "01"}, {"02", "A000000999", "02"}};
}

// --- Settings ---------------------------------------------------------------------------------------------

void ZentaChipSwipe0Brain::insertCard(ChipSwipe0Card card) {
    // Only places the card for the next card check; a check already waiting is answered by
    // insertCardNow().
    std::lock_guard guard(lock_);
    card_ = std::move(card);
    swiped_ = false;
}

void ZentaChipSwipe0Brain::swipeCard(ChipSwipe0Card card) {
    std::lock_guard guard(lock_);
    card_ = std::move(card);
    swiped_ = true;
}

void ZentaChipSwipe0Brain::removeCard() {
    std::lock_guard guard(lock_);
    card_.reset();
}

void ZentaChipSwipe0Brain::setCardPerRead(bool on) {
    std::lock_guard guard(lock_);
    cardPerRead_ = on;
}

// Used as the latency of the 0x7B message when the card is already there as the check arrives.
void ZentaChipSwipe0Brain::setCardDelay(double seconds) {
    std::lock_guard guard(lock_);
    cardDelay_ = seconds;
}

void ZentaChipSwipe0Brain::setApplications(std::vector<std::string> names) {
    std::lock_guard guard(lock_);
    applications_ = std::move(names);
}

void ZentaChipSwipe0Brain::setStartWithDataSupported(bool supported) {
    std::lock_guard guard(lock_);
    startWithData_ = supported;
}

void ZentaChipSwipe0Brain::setOnlineRequestPieces(size_t count) {
    std::lock_guard guard(lock_);
    onlinePieces_ = std::clamp<size_t>(count, 1, 255);
}

void ZentaChipSwipe0Brain::setRepeatOnlineRequest(bool repeat) {
    std::lock_guard guard(lock_);
    repeatOnline_ = repeat;
}

void ZentaChipSwipe0Brain::setAckStatus(uint8_t status) {
    std::lock_guard guard(lock_);
    ackStatus_ = status;
}

// Holds for one message: flush() erases the fault when it meets the first message with this id. A
// second fault set for the same id before then replaces the first.
void ZentaChipSwipe0Brain::fault(uint8_t messageID, Fault fault) {
    std::lock_guard guard(lock_);
    faults_[messageID] = fault;
}

// Numbers count from 1 and the order is used up by the next record with this id. A piece left out
// is never sent and one named twice goes out twice.
void ZentaChipSwipe0Brain::setPieceOrder(uint8_t messageID, std::vector<int> order) {
    std::lock_guard guard(lock_);
    pieceOrder_[messageID] = std::move(order);
}

void ZentaChipSwipe0Brain::setPieceCount(uint8_t messageID, size_t count) {
    std::lock_guard guard(lock_);
    pieceCount_[messageID] = std::clamp<size_t>(count, 1, 255);
}

void ZentaChipSwipe0Brain::setDeviceInfo(fnd::Bytes data) {
    std::lock_guard guard(lock_);
    deviceInfo_ = std::move(data);
}

// Also changes the KSNs in track packets, PIN blocks, power-on answers and encrypted data, which
// are cut from these bytes at offsets 0, 10 and 20.
void ZentaChipSwipe0Brain::setKsnReply(fnd::Bytes data) {
    std::lock_guard guard(lock_);
    ksnReply_ = std::move(data);
}

void ZentaChipSwipe0Brain::setFelicaCard(std::optional<fnd::Bytes> data) {
    std::lock_guard guard(lock_);
    felica_ = std::move(data);
}

void ZentaChipSwipe0Brain::setContactlessCard(std::optional<fnd::Bytes> answerToSelect) {
    std::lock_guard guard(lock_);
    contactless_ = std::move(answerToSelect);
}

void ZentaChipSwipe0Brain::setCapks(std::vector<std::array<std::string, 3>> capks) {
    std::lock_guard guard(lock_);
    capks_ = std::move(capks);
}

// A scripted answer takes the place of play() altogether, so the command moves no transaction step
// and changes no stored setting or key.
void ZentaChipSwipe0Brain::answer(uint8_t cmdID, Answer answer) {
    std::lock_guard guard(lock_);
    answers_[cmdID] = std::move(answer);
}

// The empty answer stays in the table and keeps play() from running, so the command is heard but
// draws neither acknowledgement nor message. clearAnswer() brings the built-in behaviour back.
void ZentaChipSwipe0Brain::silence(uint8_t cmdID) {
    std::lock_guard guard(lock_);
    answers_[cmdID] = Answer{};
}

void ZentaChipSwipe0Brain::clearAnswer(uint8_t cmdID) {
    std::lock_guard guard(lock_);
    answers_.erase(cmdID);
}

// --- Queries ----------------------------------------------------------------------------------------------

std::vector<ZentaCommand> ZentaChipSwipe0Brain::heard() const {
    std::lock_guard guard(lock_);
    return heard_;
}

// Counts what arrived, including commands with a bad CRC or in another format, since they are
// recorded before those checks.
size_t ZentaChipSwipe0Brain::heardCount(uint8_t cmdID) const {
    std::lock_guard guard(lock_);
    return size_t(std::count_if(heard_.begin(), heard_.end(), [&](const ZentaCommand& c) { return c.cmdID == cmdID; }));
}

// Ids in the order flush() let the messages out. Dropped messages and the reader's own F1 frames
// are not among them, and a repeated message is listed twice.
std::vector<uint8_t> ZentaChipSwipe0Brain::sent() const {
    std::lock_guard guard(lock_);
    return sent_;
}

std::vector<std::string> ZentaChipSwipe0Brain::ackErrors() const {
    std::lock_guard guard(lock_);
    return ackErrors_;
}

// True only after the right digits; a PIN step passed with 0xFF leaves it false, and a new
// transaction clears it.
bool ZentaChipSwipe0Brain::pinAccepted() const {
    std::lock_guard guard(lock_);
    return pinAccepted_;
}

fnd::Bytes ZentaChipSwipe0Brain::onlineResult() const {
    std::lock_guard guard(lock_);
    return onlineResult_;
}

fnd::Bytes ZentaChipSwipe0Brain::encryptedInput() const {
    std::lock_guard guard(lock_);
    return encryptedInput_;
}

fnd::Bytes ZentaChipSwipe0Brain::loadedCapk() const {
    std::lock_guard guard(lock_);
    return capkLoaded_;
}

// XORs each byte with 0xA5 plus its position, so eight zero bytes become A5 A6 … AC and a second
// pass gives the input back. The position starts at 0 on each call, so data enciphered in pieces
// differs from the same data enciphered whole.
fnd::Bytes ZentaChipSwipe0Brain::encipher(fnd::ByteView data) {
    fnd::Bytes out(data.begin(), data.end());
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(out[i] ^ uint8_t(0xA5 + i));
    return out;
}

// --- Hearing and answering --------------------------------------------------------------------------------

std::optional<ZentaReply> ZentaChipSwipe0Brain::onCommand(const ZentaCommand& command) {
    // The exchange moves on by the full list, but only the first frame is handed back. A caller
    // that needs the messages behind an acknowledgement calls onCommandReplies(). The lock is
    // taken there, not here.
    auto replies = onCommandReplies(command);
    if (replies.empty()) return std::nullopt;
    return replies.front();
}

// Gives the frames to send now, the acknowledgement first and then what flush() releases. Messages
// behind an unacknowledged one stay in outbox_ until onAck() or are discarded by the next command.
std::vector<ZentaReply> ZentaChipSwipe0Brain::onCommandReplies(const ZentaCommand& command) {
    std::lock_guard guard(lock_);
    // Recorded before the checks, so tests can also see commands that draw no answer.
    heard_.push_back(command);
    if (command.format != ZentaCommand::Format::C05 || !command.crcOk) return {};
    // Must branch off before the clearing below, which would throw away the very messages this
    // acknowledgement is to release.
    if (command.cmdID == kAck) return onAck(command);
    // A command while messages still wait for their acknowledgement: the reader drops its exchange.
    if (!awaitedAcks_.empty()) {
        ackErrors_.push_back("expected F1 [" + hex2(awaitedAcks_.front()) + " 00] got " + hex2(command.cmdID));
        awaitedAcks_.clear();
    }
    // What is left belongs to the exchange before; kept, it would go out as part of this command's
    // answer.
    outbox_.clear();
    // The phone has moved on: a card wait is over (a new card check waits again).
    cardAwaited_ = false;

    std::optional<Answer> a;
    if (const auto it = answers_.find(command.cmdID); it != answers_.end()) {
        a = it->second;
        queue(a->replies);
    } else {
        a = play(command);
    }
    // No answer at all, not even an acknowledgement; an Answer without a status still lets the
    // queued messages go out.
    if (!a) return {};
    std::vector<ZentaReply> out;
    if (a->ackStatus) out.push_back(ackFrame(command.cmdID, *a->ackStatus));
    if (a->ackStatus == 0xF6) outbox_.clear();  // a critically low battery carries nothing out
    auto more = flush();
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// Accepts exactly two data bytes, the awaited id and 00: after a 0x7B message the host must send
// F1 [7B 00]. Only that releases the next message.
std::vector<ZentaReply> ZentaChipSwipe0Brain::onAck(const ZentaCommand& command) {
    const fnd::Bytes& d = command.data;
    const std::string got = "F1 [" + (d.size() > 0 ? hex2(d[0]) : "") + (d.size() > 1 ? " " + hex2(d[1]) : "") + "]";
    if (awaitedAcks_.empty()) {
        ackErrors_.push_back("unexpected " + got);
        return {};
    }
    // A wrong acknowledgement is noted and the wait stays as it is, so the right one can still
    // follow.
    if (d.size() != 2 || d[0] != awaitedAcks_.front() || d[1] != 0x00) {
        ackErrors_.push_back("expected F1 [" + hex2(awaitedAcks_.front()) + " 00] got " + got);
        return {};
    }
    awaitedAcks_.pop_front();
    return flush();
}

ZentaReply ZentaChipSwipe0Brain::frame(uint8_t id, uint8_t resendByte, fnd::ByteView data, double latency) const {
    fnd::Bytes body(data.begin(), data.end());
    // The chip's power-on answer and the encrypted data close with the special check byte.
    if ((id == 0x27 || id == 0x43) && !body.empty()) body.push_back(chipSwipe0CheckByte(body));
    return {.frame = replyFrameC05(id, resendByte, body), .latency = latency, .bitRate = bitRate};
}

ZentaReply ZentaChipSwipe0Brain::ackFrame(uint8_t id, uint8_t status) const {
    fnd::Bytes ack{kAck, id, status};  // acknowledgements carry no resend byte or length
    ack.push_back(crc8(ack));
    return {.frame = std::move(ack), .latency = 0.05, .bitRate = bitRate};
}

// Only lines messages up; nothing leaves before flush(). The latency and the need for an
// acknowledgement apply to each frame of the list alike.
void ZentaChipSwipe0Brain::queue(std::vector<Frame> frames, double latency, bool acked) {
    for (auto& f : frames) outbox_.push_back({f.id, std::move(f.data), latency, acked, 0x00});
}

// Splits a record into pieces and queues them, each as a message of its own that flush() handles
// separately.
void ZentaChipSwipe0Brain::queueRecord(uint8_t id, const fnd::Bytes& content) {
    size_t count = id == 0x0F ? onlinePieces_ : 1;
    // A count set for this id wins over both defaults, onlinePieces_ for 0x0F and 1 for the
    // others, and stays in force for later records.
    if (const auto it = pieceCount_.find(id); it != pieceCount_.end()) count = it->second;
    auto all = pieces(id, content, count);
    // With three pieces and the order {3, 1, 1} the third goes first, then the first twice; the
    // second is lost, and a number such as 0 or 4 is skipped.
    if (const auto it = pieceOrder_.find(id); it != pieceOrder_.end()) {
        std::vector<Frame> ordered;
        for (int n : it->second)
            if (n >= 1 && size_t(n) <= all.size()) ordered.push_back(all[size_t(n - 1)]);
        all = std::move(ordered);
        pieceOrder_.erase(it);
    }
    queue(std::move(all));
}

// Moves messages from outbox_ to the caller until one needs an acknowledgement. Because the loop
// runs only while none is awaited, awaitedAcks_ holds one id at most; messages that need none pass
// straight through.
std::vector<ZentaReply> ZentaChipSwipe0Brain::flush() {
    std::vector<ZentaReply> out;
    while (awaitedAcks_.empty() && !outbox_.empty()) {
        Outgoing m = std::move(outbox_.front());
        outbox_.pop_front();
        bool lost = false;
        if (const auto f = faults_.find(m.id); f != faults_.end()) {
            lost = f->second == Fault::Drop;
            if (f->second == Fault::Repeat) {
                // The copy goes to the head of the queue with resend byte 01, so it follows the
                // original before any other message, once the original is acknowledged if it has
                // to be.
                Outgoing again = m;
                again.resendByte = 0x01;
                outbox_.push_front(std::move(again));
            }
            // Erased at once, or the repeated copy would meet the same fault and repeat without
            // end.
            faults_.erase(f);
        }
        // A lost message still waits for its acknowledgement, which never comes.
        if (m.acked) awaitedAcks_.push_back(m.id);
        // If the lost message needed an acknowledgement, the loop ends here and the exchange
        // stalls until the host sends another command; otherwise the next message follows.
        if (lost) continue;
        out.push_back(frame(m.id, m.resendByte, m.data, m.latency));
        sent_.push_back(m.id);
    }
    return out;
}

// Needs card_ to be set. The first byte of 0x7B tells the outcome: 01 a chip card, 02 an inserted
// card without a chip, 04 a swipe followed by its track packet; the expired wait uses 00. An
// inserted card stays for the transaction that may follow.
void ZentaChipSwipe0Brain::queueCardResult(double latency) {
    if (!swiped_) {
        queue({{0x7B, {uint8_t(card_->chip ? 0x01 : 0x02)}}}, latency);
        return;
    }
    fnd::Bytes swipe{0x04};
    // A packet given with the card goes out unchanged; otherwise one is built with the track KSN,
    // bytes 10 to 19 of the KSN reply.
    append(swipe, card_->trackPacket.empty() ? chipSwipe0TrackPacket(*card_, slice(ksnReply_, 10, 10)) : card_->trackPacket);
    queue({{0x7B, std::move(swipe)}}, latency);
    card_.reset();  // a swipe reads the card once
}

// With a callback set, a card check without a card really waits and is ended by a card or by the
// timer. Without one, the "no card" answer is made at once and carries the time-out as its
// latency.
void ZentaChipSwipe0Brain::setDeliver(Deliver deliver) {
    std::lock_guard guard(lock_);
    deliver_ = std::move(deliver);
}

// Places the card and, if a card check is waiting, answers it: the caller must send the returned
// frames. With no check waiting the list is empty and the card is found by the next check.
std::vector<ZentaReply> ZentaChipSwipe0Brain::insertCardNow(ChipSwipe0Card card) {
    std::lock_guard guard(lock_);
    card_ = std::move(card);
    swiped_ = false;
    // Reads and clears the flag in one step, so the timer of this wait later finds nothing to end.
    if (!std::exchange(cardAwaited_, false)) return {};
    queueCardResult(0.05);
    return flush();
}

// Runs on the dispatch queue when a card check's time is up.
void ZentaChipSwipe0Brain::cardWaitOver(uint64_t wait) {
    std::vector<ZentaReply> out;
    Deliver deliver;
    {
        std::lock_guard guard(lock_);
        // The number tells waits apart: if wait 1 was ended by a card and wait 2 is running, the
        // timer of wait 1 sees 2 in cardWaits_ and leaves the newer wait alone.
        if (!cardAwaited_ || wait != cardWaits_) return;
        cardAwaited_ = false;
        queue({{0x7B, {0x00}}});
        out = flush();
        deliver = deliver_;
    }
    // Called after the lock is released, so the callback may use the brain again without locking
    // itself out. The list is empty when a fault dropped the message.
    if (deliver && !out.empty()) deliver(std::move(out));
}

// Makes the built-in answer. Messages go into outbox_ through queue(), and the returned Answer
// only says whether the command is acknowledged first and with which status. nullopt means that
// the command is ignored.
std::optional<ZentaChipSwipe0Brain::Answer> ZentaChipSwipe0Brain::play(const ZentaCommand& command) {
    const fnd::Bytes& d = command.data;
    const std::optional<uint8_t> ok = ackStatus_;
    // A swiped card never counts as a chip in the slot, even if the card has one.
    const bool chipIn = card_ && card_->chip && !swiped_;
    switch (command.cmdID) {
        case 0x50:  // the newer readers' init: old firmware does not know it
            return Answer{.ackStatus = kRefused};
        case 0x08:
            queue({{0x09, deviceInfo_}});
            return Answer{.ackStatus = ok};
        case 0x2A:
            queue({{0x2B, ksnReply_}});
            return Answer{};
        case 0x7A: {
            // A card check abandons a running transaction without a result message; late answers
            // to its steps are then acknowledged but do nothing.
            inTransaction_ = false;
            awaiting_ = Awaiting::None;
            // Seconds from bytes 1 and 2, high byte first: 00 3C is 60. Shorter data means 120.
            const double timeout = d.size() >= 3 ? double(d[1] << 8 | d[2]) : 120.0;
            if (card_) {
                queueCardResult(cardDelay_);
            } else if (deliver_) {
                cardAwaited_ = true;
                const uint64_t wait = ++cardWaits_;
                // The timer holds only a weak pointer, so a pending wait does not keep the brain
                // alive. This needs a brain owned by a shared_ptr; otherwise the pointer is empty
                // and the time-out does nothing.
                const std::weak_ptr<ZentaChipSwipe0Brain> weak = weak_from_this();
                fnd::DispatchQueue::global().after(fnd::fromSeconds(timeout), [weak, wait] {
                    if (auto brain = weak.lock()) brain->cardWaitOver(wait);
                });
            } else {
                queue({{0x7B, {0x00}}}, timeout);
            }
            return Answer{.ackStatus = ok};
        }
        case 0x7E:
            inTransaction_ = false;
            return Answer{.ackStatus = ok};
        case 0x86:
        case 0x87:
            if (command.cmdID == 0x87 && !startWithData_) return Answer{.ackStatus = kRefused};
            if (!chipIn) {
                // Without a chip the answer is the result message 0x11 with code 01 alone, with no
                // batch record before it.
                finishTransaction(false, 0x01);
                return Answer{.ackStatus = ok};
            }
            startTransaction(command.cmdID == 0x87, d);
            return Answer{.ackStatus = ok};
        // playEmv() acts on six of these; 24, 44 and 1C are only acknowledged.
        case 0x80: case 0x0C: case 0x04: case 0x06: case 0x0A: case 0x12: case 0x24: case 0x44: case 0x1C:
            return playEmv(command);
        // With a chip: the EMV KSN (10 bytes), the length 00 0C and the 12 bytes of kAtr, to which
        // frame() adds a check byte, 25 in all. Without one the message is empty and gets no check
        // byte.
        case 0x26: {
            fnd::Bytes answer;
            if (chipIn) {
                append(answer, slice(ksnReply_, 20, 10));
                answer.push_back(uint8_t(kAtr.size() >> 8));
                answer.push_back(uint8_t(kAtr.size()));
                append(answer, kAtr);
            }
            queue({{0x27, std::move(answer)}});
            return Answer{};
        }
        case 0x28:
            queue({{0x29, {0x00}}});
            return Answer{};
        case 0x78: {
            if (!chipIn || d.size() < 2) {
                queue({{0x79, {}}});
                return Answer{};
            }
            // The chip answers every APDU with 90 00; a length field of zero asks for the padded form.
            const fnd::Bytes response = {0x90, 0x00};
            // The top bit marks the padded form: two zero length bytes in the command give 80 02,
            // any other length gives 00 02. The check byte below covers this word too.
            const uint16_t word = uint16_t((d[0] == 0 && d[1] == 0 ? 0x8000 : 0) | response.size());
            fnd::Bytes record{uint8_t(word >> 8), uint8_t(word)};
            append(record, response);
            record.push_back(chipSwipe0CheckByte(record));
            queueRecord(0x79, record);
            return Answer{};
        }
        case 0x40: {
            fnd::Bytes answer = slice(ksnReply_, 0, 10);
            fnd::Bytes block = encipher(slice(d, 1, d.size()));
            // Sized after enciphering, so a short input is filled with plain zero bytes and a long
            // one is cut to 8.
            block.resize(8, 0x00);
            append(answer, block);
            queue({{0x41, std::move(answer)}});
            return Answer{};
        }
        // Bytes 1 and 2 are echoed so that the host can match the answer to its piece. Fewer than
        // three bytes draw no answer at all. frame() adds the check byte.
        case 0x42: {
            if (d.size() < 3) return std::nullopt;
            const fnd::Bytes piece = slice(d, 3, d.size());
            append(encryptedInput_, piece);
            fnd::Bytes answer{d[1], d[2]};
            // Only the piece numbered 1 carries the EMV KSN ahead of its enciphered bytes.
            if (d[2] == 1) append(answer, slice(ksnReply_, 20, 10));
            append(answer, encipher(piece));
            queue({{0x43, std::move(answer)}});
            return Answer{};
        }
        // Built from the inside out, since each outer length needs the finished content. A key
        // with a one-byte location, five-byte RID and one-byte index takes 5 + 9 + 4 = 18 bytes,
        // 22 with its FF8242 header; two such keys give FF8241 the length 2C.
        case 0x60: {
            fnd::Bytes list;
            for (const auto& [location, rid, index] : capks_) {
                fnd::Bytes key;
                appendTlv(key, "DF824A", fnd::fromHex(location).value_or(fnd::Bytes()));
                appendTlv(key, "DF824B", fnd::fromHex(rid).value_or(fnd::Bytes()));
                appendTlv(key, "9F22", fnd::fromHex(index).value_or(fnd::Bytes()));
                appendTlv(list, "FF8242", key);
            }
            fnd::Bytes content;
            appendTlv(content, "FF8241", list);
            queueRecord(0x61, content);
            return Answer{};
        }
        case 0x68: {
            if (d.size() < 3) return std::nullopt;
            // Piece 1 starts a new key, so a load broken off earlier leaves nothing behind.
            if (d[2] == 1) capkLoaded_.clear();
            append(capkLoaded_, slice(d, 3, d.size()));
            // Only the piece whose number equals the total brings the 0x69 result; earlier ones
            // are just acknowledged.
            if (d[2] == d[1]) queue({{0x69, {0x00}}});
            return Answer{.ackStatus = ok};
        }
        case 0x6A:
            queueRecord(0x6B, {});
            return Answer{};
        case 0x36: {
            fnd::Bytes answer;
            if (contactless_) {
                answer = {uint8_t(contactless_->size() >> 8), uint8_t(contactless_->size())};
                append(answer, *contactless_);
            }
            queue({{0x37, std::move(answer)}});
            return Answer{.ackStatus = ok};
        }
        case 0x38:
            queue({{0x39, {0x00}}});
            return Answer{.ackStatus = ok};
        case 0x3A:
        case 0x3E: {
            // A card in the field answers 90 00; none: the single byte 00.
            fnd::Bytes answer = contactless_ ? fnd::Bytes{0x00, 0x02, 0x90, 0x00} : fnd::Bytes{0x00};
            // The fast exchange is neither acknowledged by the reader nor its answer by the phone.
            const bool fast = command.cmdID == 0x3E;
            queue({{0x3B, std::move(answer)}}, 0.05, !fast);
            return fast ? Answer{} : Answer{.ackStatus = ok};
        }
        case 0x3C: {
            fnd::Bytes answer = felica_ ? *felica_ : fnd::Bytes{0x00, 0x01, 0x01};
            // Added here because frame() puts this check byte on 0x27 and 0x43 only.
            answer.push_back(chipSwipe0CheckByte(answer));
            queue({{0x3D, std::move(answer)}}, 0.05, false);
            return Answer{.ackStatus = ok};
        }
        case 0x46: {
            // Tag (1 or 2 bytes), one-byte length, value; a malformed list is refused with status 2.
            uint8_t status = 0x00;
            for (size_t i = 1; i < d.size();) {
                // A first byte whose low five bits are all set has a second tag byte: 9F36 takes
                // two, 5A takes one.
                const size_t tagLength = (d[i] & 0x1F) == 0x1F ? 2 : 1;
                // The length byte must exist before it is read, and then the value must fit. For
                // four bytes of data with 5A 02 at index 1, the value would end at 1 + 1 + 1 + 2 =
                // 5, past the end, so the list is refused.
                if (i + tagLength >= d.size() || i + tagLength + 1 + d[i + tagLength] > d.size()) {
                    status = 0x02;
                    break;
                }
                const fnd::Bytes tag = slice(d, i, tagLength);
                // Stored as it goes: settings ahead of a malformed item keep their new values
                // although the answer is status 2.
                settings_[fnd::toHex(tag)] = slice(d, i + tagLength + 1, d[i + tagLength]);
                i += tagLength + 1 + d[i + tagLength];
            }
            queue({{0x47, {status}}});
            return Answer{.ackStatus = ok};
        }
        case 0x48: {
            fnd::Bytes answer{0x00};
            for (size_t i = 1; i < d.size();) {
                const size_t tagLength = (d[i] & 0x1F) == 0x1F ? 2 : 1;
                const fnd::Bytes tag = slice(d, i, tagLength);
                i += tagLength;
                const auto it = settings_.find(fnd::toHex(tag));
                if (it == settings_.end()) {
                    // One unknown tag replaces everything gathered so far, so the host gets either
                    // all the values it asked for or the single byte 02.
                    answer = {0x02};
                    break;
                }
                appendTlv(answer, fnd::toHex(tag), it->second);
            }
            queue({{0x49, std::move(answer)}});
            return Answer{.ackStatus = ok};
        }
        case 0x2C: {
            fnd::Bytes record;
            if (chipIn) {
                record = chipTlv();
                // The number always ends in at least one F: 15 digits get one from packDigits()
                // and fill 8 bytes, while 16 digits get one here and one there and fill 9.
                appendTlv(record, "C4", packDigits(card_->pan + (card_->pan.size() % 2 ? "" : "F")));
            }
            if (record.empty()) queue({{0x2D, {}}});
            else queueRecord(0x2D, record);
            return Answer{};
        }
        default:
            return std::nullopt;
    }
}

// --- The EMV transaction ----------------------------------------------------------------------------------

void ZentaChipSwipe0Brain::startTransaction(bool withData, const fnd::Bytes& payload) {
    // Expects a chip card in card_. Clears what the last transaction left, lists the steps this
    // card and these settings call for, and queues the first request.
    inTransaction_ = true;
    pinAccepted_ = false;
    pinTries_ = 0;
    onlineResult_.clear();
    amountBlock_.clear();
    terminalTime_.clear();
    steps_.clear();
    if (withData) {
        // 10, option, 6 time bytes, preset flag [, 15-byte amount block], 01, five time-outs, order id, random.
        terminalTime_ = slice(payload, 2, 6);
        // Flag at index 8, amount block at 9 to 23. Without the flag, or with the block cut short,
        // the host is asked for the amount as in a plain start.
        if (payload.size() > 8 && payload[8] == 0x01) amountBlock_ = slice(payload, 9, 15);
        if (amountBlock_.size() != 15) {
            amountBlock_.clear();
            steps_.push_back(Awaiting::Amount);
        }
    } else {
        steps_ = {Awaiting::TerminalTime, Awaiting::Connectivity, Awaiting::Amount};
    }
    // A single application is taken without asking, and a card with an empty PIN skips the PIN
    // step.
    if (applications_.size() >= 2) steps_.push_back(Awaiting::Application);
    if (!card_->pin.empty()) steps_.push_back(Awaiting::Pin);
    // Last in each list: its answer ends the transaction, so no step may follow it.
    steps_.push_back(Awaiting::OnlineResult);
    nextStep();
}

// Takes the next step off the list, notes it in awaiting_ and queues its request. The host's
// answer comes back through playEmv(), which calls this again.
void ZentaChipSwipe0Brain::nextStep() {
    if (steps_.empty()) return;
    awaiting_ = steps_.front();
    steps_.erase(steps_.begin());
    switch (awaiting_) {
        case Awaiting::TerminalTime: queue({{0x81, {}}}); break;
        case Awaiting::Connectivity: queue({{0x0D, {}}}); break;
        case Awaiting::Amount: queue({{0x05, {}}}); break;
        // Two names make three pieces: 03 01, then 03 02 and 03 03, each followed by a name and a
        // closing 00.
        case Awaiting::Application: {
            // One application per piece after a first piece without a name.
            const uint8_t total = uint8_t(applications_.size() + 1);
            std::vector<Frame> list{{0x07, {total, 1}}};
            for (size_t i = 0; i < applications_.size(); ++i) {
                Frame f{0x07, {total, uint8_t(i + 2)}};
                f.data.insert(f.data.end(), applications_[i].begin(), applications_[i].end());
                f.data.push_back(0x00);
                list.push_back(std::move(f));
            }
            // The same one-time reordering as in queueRecord(), repeated here because this list is
            // not cut by pieces().
            if (const auto it = pieceOrder_.find(0x07); it != pieceOrder_.end()) {
                std::vector<Frame> ordered;
                for (int n : it->second)
                    if (n >= 1 && size_t(n) <= list.size()) ordered.push_back(list[size_t(n - 1)]);
                list = std::move(ordered);
                pieceOrder_.erase(it);
            }
            queue(std::move(list));
            break;
        }
        case Awaiting::Pin: queue({{0x0B, {}}}); break;
        case Awaiting::OnlineResult: queueRecord(0x0F, chipSwipe0Format61(onlineRequestTlv())); break;
        case Awaiting::None: break;
    }
}

// Takes a command only if it answers the step awaited now. One that comes early, late or outside a
// transaction is acknowledged all the same and changes nothing.
std::optional<ZentaChipSwipe0Brain::Answer> ZentaChipSwipe0Brain::playEmv(const ZentaCommand& command) {
    const fnd::Bytes& d = command.data;
    const Answer accepted{.ackStatus = ackStatus_};
    const uint8_t id = command.cmdID;
    auto answers = [&](Awaiting step) { return inTransaction_ && awaiting_ == step; };
    if (id == 0x80 && answers(Awaiting::TerminalTime)) {
        terminalTime_ = d;
        nextStep();
    } else if (id == 0x0C && answers(Awaiting::Connectivity)) {
        nextStep();
    } else if (id == 0x04 && answers(Awaiting::Amount)) {
        // The single byte F4 in place of an amount cancels; code 01 ends the exchange without a
        // batch record.
        if (d == fnd::Bytes{0xF4}) finishTransaction(false, 0x01);
        else {
            amountBlock_ = d;
            nextStep();
        }
    } else if (id == 0x06 && answers(Awaiting::Application)) {
        // Choices count from 1: with two names, 1 and 2 go on, while 0, 3 and empty data end the
        // transaction.
        if (d.empty() || d[0] == 0x00 || d[0] > applications_.size()) finishTransaction(false, 0x01);
        else nextStep();
    } else if (id == 0x0A && answers(Awaiting::Pin)) {
        if (d == fnd::Bytes{0xFE}) {
            finishTransaction(false, 0x01);
        } else if (d == fnd::Bytes{0xFF}) {
            // 0xFF goes on without a PIN, whereas 0xFE above cancels.
            nextStep();
        } else {
            std::string digits;
            // Digits come as the values 0 to 9: 01 02 03 04 reads as 1234. Any larger byte, such
            // as the character code 31, becomes '?' and cannot match a PIN of digits.
            for (uint8_t b : d) digits += b <= 9 ? char('0' + b) : '?';
            pinAccepted_ = digits == card_->pin;
            if (pinAccepted_) {
                nextStep();
            } else if (++pinTries_ >= 3) {
                // The third wrong PIN declines with code 02. After the first two awaiting_ stays
                // at Pin, so the next 0x0A is taken as a new try.
                finishTransaction(false, 0x02);
            } else {
                // "Incorrect PIN" on the display, then the PIN again.
                queue({{0x21, {0x0A}}, {0x0B, {}}});
            }
        }
    } else if (id == 0x12 && answers(Awaiting::OnlineResult)) {
        onlineResult_ = d;
        // Sends the request once more and stays at this step, so the host's second 0x12 overwrites
        // the stored result and decides.
        if (repeatOnline_) {
            repeatOnline_ = false;
            queueRecord(0x0F, chipSwipe0Format61(onlineRequestTlv()));
        } else {
            // Looks for the item 8A 02 30 30 (response code "00") anywhere in the data; with any
            // other code, or none, the result is 02, declined.
            const bool approved = contains(d, fnd::Bytes{0x8A, 0x02, 0x30, 0x30});
            finishTransaction(approved, approved ? 0x00 : 0x02);
        }
    }
    return accepted;
}

// Ends the exchange with 0x11 and code 00 approved, 02 declined or 01 not carried through. The
// state is reset first, so further step answers have no effect.
void ZentaChipSwipe0Brain::finishTransaction(bool approved, uint8_t code) {
    const bool ran = inTransaction_;
    inTransaction_ = false;
    awaiting_ = Awaiting::None;
    steps_.clear();
    if (ran && code != 0x01) {
        // The batch record of the card's dialogue comes before the result, which ends the exchange.
        fnd::Bytes batch;
        appendTlv(batch, "9F27", fnd::Bytes{uint8_t(approved ? 0x40 : 0x00)});
        // Stands in for a cryptogram with eight bytes made from the start of the card's own data,
        // so it needs card_ and must come before the reset at the end.
        appendTlv(batch, "9F26", encipher(slice(onlineRequestTlv(), 0, 8)));
        appendTlv(batch, "8A", approved ? fnd::Bytes{0x30, 0x30} : fnd::Bytes{0x30, 0x35});
        appendTlv(batch, "9F02", amountBlock_.size() == 15 ? slice(amountBlock_, 0, 6) : fnd::Bytes(6, 0x00));
        queueRecord(0x15, chipSwipe0Format61(batch));
    }
    // Queued after the record, so the host sees the result only once it has acknowledged each
    // piece of the batch.
    queue({{0x11, {code}}});
    // The transaction's end is the end of the card's read: the person takes the card back.
    if (cardPerRead_) card_.reset();
}

// Gives the card's data as TLV items: its own records if it has some, otherwise a number and
// expiry date made from the plain fields.
fnd::Bytes ZentaChipSwipe0Brain::chipTlv() const {
    fnd::Bytes out;
    if (!card_) return out;
    bool hasTrack2 = false;
    for (const auto& [tag, value] : card_->chipRecords) {
        appendTlv(out, tag, fnd::fromHex(value).value_or(fnd::Bytes()));
        // Remembered so that the Track 2 item is not added a second time below.
        hasTrack2 = hasTrack2 || tag == "57";
    }
    if (card_->chipRecords.empty()) {
        appendTlv(out, "5A", packDigits(card_->pan));
        if (card_->expiry.size() == 4) {
            const int yy = std::atoi(card_->expiry.substr(0, 2).c_str());
            const int mm = std::atoi(card_->expiry.substr(2, 2).c_str());
            // The card has only year and month, so the day is the last of that month: 2802 becomes
            // 280229, as 2028 is a leap year.
            appendTlv(out, "5F24", packDigits(card_->expiry + std::to_string(lastDayOfMonth(2000 + yy, mm))));
        }
    }
    if (!hasTrack2 && !card_->track2.empty()) appendTlv(out, "57", packDigits(card_->track2));
    return out;
}

// Gathers the card's items and the terminal's values for the online request; finishTransaction()
// also takes its eight cryptogram bytes from here. Until a full 15-byte amount block is known,
// amount and currency are zeros of the same length.
fnd::Bytes ZentaChipSwipe0Brain::onlineRequestTlv() const {
    fnd::Bytes out = chipTlv();
    const bool amount = amountBlock_.size() == 15;
    appendTlv(out, "9F02", amount ? slice(amountBlock_, 0, 6) : fnd::Bytes(6, 0x00));
    // In the amount block the amount takes bytes 0 to 5 and the currency bytes 12 and 13.
    appendTlv(out, "5F2A", amount ? slice(amountBlock_, 12, 2) : fnd::Bytes(2, 0x00));
    fnd::Bytes date;
    // The first three time bytes are plain numbers and are packed as decimal digits: 26, 7, 15
    // become 26 07 15. With fewer bytes the item is shorter, and empty if there are none.
    for (size_t i = 0; i < 3 && i < terminalTime_.size(); ++i) date.push_back(bcd(terminalTime_[i]));
    appendTlv(out, "9A", date);
    appendTlv(out, "9C", fnd::Bytes{0x00});
    appendTlv(out, "9F27", fnd::Bytes{0x80});
    appendTlv(out, "9F36", fnd::Bytes{0x00, 0x01});
    return out;
}

}  // namespace sim::zenta
