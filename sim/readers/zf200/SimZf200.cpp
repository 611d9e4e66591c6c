#include "sim/readers/zf200/SimZf200.h"

#include <algorithm>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/DispatchQueue.h"
#include "reader/zf200/arq/ArqConverts.h"

namespace sim {

namespace {

using zf200::ArqConverts;

constexpr uint16_t kUnknownSwipeStatus = 0x0307;  // the swipe command's answer while a chip card is inserted
constexpr uint16_t kSwipeTimeOut = 0x0302;
constexpr uint16_t kKeyTimeOut = 0x0202;
constexpr uint16_t kNoCardStatus = 0xE001;  // the kernel's answer without a card in the slot
constexpr auto kSwipeWait = std::chrono::seconds(15);
// From the last key of a PIN typed on the pad to its block on the link.
constexpr auto kTypedPinDelay = std::chrono::milliseconds(500);
// How long the chip kernel's PIN entry waits on the pad (the reader's own PIN wait), and its answer when no key
// came: the keypad's time-out.
constexpr auto kKernelPinWait = std::chrono::seconds(60);
constexpr uint16_t kPinTimeOutStatus = 0x0202;

fnd::Bytes hex(std::string text) {
    if (text.size() % 2 != 0) text += 'F';
    return fnd::fromHex(text).value_or(fnd::Bytes{});
}

fnd::Bytes zeroPadded(fnd::ByteView data) {
    fnd::Bytes out(data.begin(), data.end());
    while (out.empty() || out.size() % 8 != 0) out.push_back(0);
    return out;
}

// Index, data with its BCD(2) length, parameter with its BCD(2) length.
bool indexed(const fnd::Bytes& p, fnd::Bytes& data) {
    if (p.size() < 3) return false;
    const long n = ArqConverts::bcd2Dec(p.data(), 1, 2);
    if (n < 0 || p.size() < size_t(3 + n)) return false;
    data.assign(p.begin() + 3, p.begin() + 3 + n);
    return true;
}

void appendTlv(fnd::Bytes& out, int tag, const fnd::Bytes& value) {
    if (tag > 0xFF) out.push_back(uint8_t(tag >> 8));
    out.push_back(uint8_t(tag));
    out.push_back(uint8_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

}  // namespace

std::map<int, fnd::Bytes> SimZf200::Card::defaultField55() {
    return {{0x9F26, hex("1A2B3C4D5E6F7081")}, {0x9F27, hex("80")},     {0x9F10, hex("07010103A0A000010A0100000000009F1B2C")},
            {0x9F37, hex("5A6B7C8D")},         {0x9F36, hex("0012")},   {0x95, hex("0000000800")},
            {0x9A, hex("260101")},             {0x9C, hex("00")},       {0x9F02, hex("000000001234")},
            {0x5F2A, hex("0156")},             {0x82, hex("7C00")},     {0x9F1A, hex("0156")},
            {0x9F03, hex("000000000000")},     {0x9F33, hex("E0E1C8")}, {0x9F34, hex("420300")},
            {0x9F35, hex("22")},               {0x9F1E, hex("3132333435363738")}, {0x84, hex("A000000333010101")},
            {0x9F09, hex("0020")},             {0x9F41, hex("00000001")}};
}

std::shared_ptr<SimZf200> SimZf200::create(std::string identifier, std::string name) {
    auto p = SimPeripheral::create(std::move(identifier), name);
    SimService service;
    service.uuid = kService;
    service.characteristics.push_back(SimCharacteristic{kWriteCharacteristic, dev::kBlePropertyWriteWithoutResponse, {}});
    service.characteristics.push_back(SimCharacteristic{kNotifyCharacteristic, dev::kBlePropertyNotify, {}});
    p->addService(std::move(service));
    dev::BleAdvertisement adv;
    adv.localName = name;
    adv.serviceUuids = {kService};
    p->setAdvertisement(std::move(adv));
    p->setMtu(48);
    auto zf = std::shared_ptr<SimZf200>(new SimZf200(p));
    zf->install();
    return zf;
}

SimZf200::SimZf200(std::shared_ptr<SimPeripheral> peripheral) : peripheral_(std::move(peripheral)) {}

fnd::Bytes SimZf200::testKey() { return hex("00112233445566778899AABBCCDDEEFF"); }

void SimZf200::install() {
    std::weak_ptr<SimZf200> weak = shared_from_this();
    peripheral_->onWrite(kWriteCharacteristic, [weak](SimPeripheral&, const fnd::Bytes& in, dev::BleWriteType) {
        if (auto self = weak.lock()) self->reader_.receive(in);
    });
    reader_.setChunkSize(20);
    reader_.setOutput([weak](const fnd::Bytes& chunk) {
        if (auto self = weak.lock()) self->peripheral_->notify(kNotifyCharacteristic, chunk);
    });
    reader_.setSystemInfo(1, "\x01\x02");
    reader_.setSystemInfo(2, "12345678");
    reader_.setSystemInfo(3, "\x03\x04");
    reader_.setSystemInfo(4, "\x05");
    reader_.setSystemInfo(6, "1234567890ABCDEF");
    using Member = std::optional<ArqReply> (SimZf200::*)(const ArqRequest&);
    auto route = [this, weak](uint8_t type, uint8_t id, Member member) {
        reader_.on(type, id, [weak, member](const ArqRequest& r) -> std::optional<ArqReply> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            if (auto f = self->failure(r)) return f;
            return member ? ((*self).*member)(r) : ArqReply{};
        });
    };
    for (auto [type, id] : {std::pair<uint8_t, uint8_t>{0x0A, 0x05}, {0xE1, 0x01}, {0xE1, 0x03}, {0xE1, 0x06}})
        route(type, id, nullptr);
    // The display's commands, 0x01 to 0x0A.
    for (uint8_t id = 0x01; id <= 0x0A; ++id) route(0x01, id, &SimZf200::display);
    route(0xE2, 0x01, &SimZf200::emvInit);
    route(0xE0, 0x02, &SimZf200::stopEmv);
    route(0x03, 0x01, &SimZf200::magcRead);
    route(0x02, 0x01, &SimZf200::getKey);
    route(0x06, 0x0A, &SimZf200::encrypt);
    route(0x06, 0x09, &SimZf200::commMac);
    route(0x06, 0x08, &SimZf200::pinEntry);
    route(0xE0, 0x01, &SimZf200::startEmv);
    route(0xE0, 0x03, &SimZf200::emvData);
    reader_.on(0x04, 0x01, [weak](const ArqRequest&) -> std::optional<ArqReply> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        const bool chip = self->freshChip();
        const bool rf = chip && self->inserted_->contactless;
        return ArqReply{0, {uint8_t(chip ? 1 : 0), 0, 0, 0, uint8_t(rf ? 1 : 0)}};
    });
    reader_.on(0x0B, 0x0B, [weak](const ArqRequest&) -> std::optional<ArqReply> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        ArqReply reply{0, {uint8_t(self->appVersion_.size() + 1)}};
        reply.data.insert(reply.data.end(), self->appVersion_.begin(), self->appVersion_.end());
        return reply;
    });
}

void SimZf200::failNext(uint8_t type, uint8_t id, uint16_t status, int times) {
    for (int i = 0; i < times; ++i) failures_[{type, id}].push_back(status);
}

void SimZf200::setEmvInitStatus(uint16_t status) { emvInitStatus_ = status; }

bool SimZf200::readHasItsCard() const { return readHasCard_ && peripheral_->connected(); }

void SimZf200::endRead() {
    readHasCard_ = false;
    dataSent_ = false;
    pinGoesNowhere_ = true;
    pinEntryPan_.reset();
    kernelWaiting_ = false;
    kernelRunning_ = false;
    ++kernelToken_;
}

std::optional<ArqReply> SimZf200::failure(const ArqRequest& r) {
    auto it = failures_.find({r.type, r.id});
    if (it == failures_.end() || it->second.empty()) return std::nullopt;
    const uint16_t status = it->second.front();
    it->second.pop_front();
    return ArqReply{status, {}};
}

void SimZf200::later(uint8_t type, uint8_t id, ArqReply reply, fnd::Duration delay, uint64_t token) {
    std::weak_ptr<SimZf200> weak = shared_from_this();
    fnd::DispatchQueue::main().after(delay, [weak, type, id, reply = std::move(reply), token] {
        auto self = weak.lock();
        if (!self || (token != 0 && token != self->magcToken_)) return;
        if (token != 0) {
            self->magcWaiting_ = false;
            // The card wait ends with a card (swiped, or a chip found in the slot): the read has its card.
            if (reply.status != kSwipeTimeOut) {
                self->readHasCard_ = true;
                self->dataSent_ = false;
            }
        }
        self->reader_.sendUnsolicited(type, id, reply, fnd::Duration::zero());
    });
}

// Cards and keys.

ArqReply SimZf200::swipeReply(const Card& card) const {
    std::string account = card.pan;
    account.resize(20, 'F');
    ArqReply reply{0, {0x00}};
    auto& d = reply.data;
    const fnd::Bytes acc = hex(account);
    d.insert(d.end(), acc.begin(), acc.end());
    std::string expiry = card.expiry;
    expiry.resize(4, '0');
    std::string service = card.serviceCode;
    service.resize(3, '0');
    d.insert(d.end(), expiry.begin(), expiry.end());
    d.insert(d.end(), service.begin(), service.end());
    for (const std::string& t : {std::string(), card.track2, card.track3}) {
        d.push_back(uint8_t(t.size()));
        d.insert(d.end(), t.begin(), t.end());
    }
    return reply;
}

void SimZf200::swipe(Card card, fnd::Duration after) {
    // A card given starts the next read: a PIN typed after it is that read's. (A read that had its card is over:
    // its link was lost, else the console would not give the card.)
    pinGoesNowhere_ = false;
    readHasCard_ = false;
    if (magcWaiting_) {
        later(0x03, 0x01, swipeReply(card), after, ++magcToken_);
        return;
    }
    swiped_ = std::move(card);
    swipeAfter_ = after;
}

void SimZf200::insert(Card card) {
    pinGoesNowhere_ = false;
    readHasCard_ = false;
    card.chip = true;
    inserted_ = std::move(card);
    chipUsed_ = false;
    if (magcWaiting_) later(0x03, 0x01, ArqReply{kUnknownSwipeStatus, {}}, fnd::Duration::zero(), ++magcToken_);
}

void SimZf200::removeCard() {
    const bool kernelRan = kernelRunning_;
    inserted_.reset();
    chipUsed_ = false;
    swiped_.reset();
    kernelWaiting_ = false;
    kernelRunning_ = false;
    ++kernelToken_;
    // The kernel loses its card: it ends the transaction and says so, as it would for a card never inserted.
    if (kernelRan) reader_.sendUnsolicited(0xE0, 0x01, ArqReply{kNoCardStatus, {}}, kTypedPinDelay);
}

void SimZf200::kernelAnswer(ArqReply reply, fnd::Duration delay) {
    kernelRunning_ = true;
    std::weak_ptr<SimZf200> weak = shared_from_this();
    fnd::DispatchQueue::main().after(delay, [weak, reply = std::move(reply), token = kernelToken_] {
        auto self = weak.lock();
        if (!self || token != self->kernelToken_) return;
        if (self->kernelWaiting_) self->pinGoesNowhere_ = true;  // the PIN wait ran out
        self->kernelRunning_ = false;
        self->kernelWaiting_ = false;
        self->reader_.sendUnsolicited(0xE0, 0x01, reply, fnd::Duration::zero());
    });
}

void SimZf200::pressKeys(std::vector<KeyPress> presses) {
    for (auto& p : presses) keys_.push_back(p);
}

void SimZf200::setPin(std::optional<std::string> pin, fnd::Duration after) {
    pin_ = std::move(pin);
    pinAfter_ = after;
}

bool SimZf200::typePin(std::string pin) {
    if (pinEntryPan_) {
        later(0x06, 0x08, ArqReply{0, pinBlock(pin, *pinEntryPan_)}, kTypedPinDelay, 0);
        pinEntryPan_.reset();
        pinGoesNowhere_ = true;
        return true;
    }
    if (kernelWaiting_ && inserted_) {
        kernelWaiting_ = false;
        ++kernelToken_;  // the PIN wait's time-out is answered no more
        const Card& c = *inserted_;
        kernelAnswer(ArqReply{0, SimArqReader::emvOutcome(c.transRet, c.result, pinBlock(pin, c.pan), {})},
                     kTypedPinDelay);
        pinGoesNowhere_ = true;
        return true;
    }
    // Typed once the read has its PIN, or after it ended, before the next read: the cardholder answers a wait
    // that is over, and the pad has cleared it.
    if (pinGoesNowhere_) return false;
    typed_ = std::move(pin);
    return true;
}

std::optional<ArqReply> SimZf200::magcRead(const ArqRequest&) {
    // A new card wait ends whatever transaction the reader was still in; the pad takes a PIN typed ahead for the
    // new read again.
    pinGoesNowhere_ = false;
    readHasCard_ = false;
    dataSent_ = false;
    pinEntryPan_.reset();
    kernelWaiting_ = false;
    kernelRunning_ = false;
    ++kernelToken_;
    if (swiped_) {
        later(0x03, 0x01, swipeReply(*swiped_), swipeAfter_, ++magcToken_);
        magcWaiting_ = true;
        swiped_.reset();
        return std::nullopt;
    }
    if (freshChip()) {
        readHasCard_ = true;
        return ArqReply{kUnknownSwipeStatus, {}};
    }
    magcWaiting_ = true;
    later(0x03, 0x01, ArqReply{kSwipeTimeOut, {}}, kSwipeWait, ++magcToken_);
    return std::nullopt;
}

std::optional<ArqReply> SimZf200::getKey(const ArqRequest& r) {
    if (keys_.empty()) {
        const long ms = r.params.size() >= 4 ? ArqConverts::bcd2Dec(r.params.data(), 0, 4) : 0;
        later(0x02, 0x01, ArqReply{kKeyTimeOut, {}}, std::chrono::milliseconds(ms), 0);
        return std::nullopt;
    }
    const KeyPress press = keys_.front();
    keys_.pop_front();
    if (press.key) later(0x02, 0x01, ArqReply{0, {*press.key}}, press.after, 0);
    return std::nullopt;
}

// The secure module.

std::optional<ArqReply> SimZf200::encrypt(const ArqRequest& r) {
    fnd::Bytes data;
    if (!indexed(r.params, data)) return ArqReply{0x0601, {}};
    const auto cipher = fnd::crypto::tdesEncrypt(testKey(), zeroPadded(data));
    return ArqReply{0, fnd::bytesOf(fnd::toHex(cipher.value_or(fnd::Bytes{}), true))};
}

fnd::Bytes SimZf200::mac(fnd::ByteView data) {
    const auto chain = fnd::crypto::tdesEncrypt(testKey(), zeroPadded(data), fnd::crypto::CipherMode::CBC, fnd::Bytes(8, 0));
    fnd::Bytes out(4, 0);
    if (chain && chain->size() >= 8) std::copy(chain->end() - 8, chain->end() - 4, out.begin());
    return out;
}

std::optional<ArqReply> SimZf200::commMac(const ArqRequest& r) {
    fnd::Bytes data;
    if (!indexed(r.params, data)) return ArqReply{0x0601, {}};
    // The record's MAC is the last the read needs: the phone charges it, then shows the outcome.
    if (readHasCard_) dataSent_ = true;
    return ArqReply{0, fnd::bytesOf(fnd::toHex(mac(data), true))};
}

fnd::Bytes SimZf200::pinBlock(const std::string& pin, const std::string& pan) {
    std::string block = (pin.size() < 10 ? "0" : "") + std::to_string(pin.size()) + pin;
    block.resize(16, 'F');
    std::string account = "0000";
    const std::string digits = pan.size() >= 13 ? pan.substr(pan.size() - 13, 12) : std::string(12, '0');
    account += digits;
    fnd::Bytes clear = hex(block);
    const fnd::Bytes acc = hex(account);
    for (size_t i = 0; i < 8; ++i) clear[i] ^= acc[i];
    return fnd::crypto::tdesEncrypt(testKey(), clear).value_or(fnd::Bytes(8, 0));
}

std::optional<ArqReply> SimZf200::pinEntry(const ArqRequest& r) {
    // index, x, y, type, time-out, maximum length, PAN length, PAN, parameter
    if (r.params.size() < 7 || r.params.size() < size_t(7 + r.params[6])) return ArqReply{0x0608, {}};
    const std::string pan(r.params.begin() + 7, r.params.begin() + 7 + r.params[6]);
    if (pin_) {
        later(0x06, 0x08, ArqReply{0, pinBlock(*pin_, pan)}, pinAfter_, 0);
        pinGoesNowhere_ = true;
    } else if (typed_) {
        later(0x06, 0x08, ArqReply{0, pinBlock(*typed_, pan)}, kTypedPinDelay, 0);
        typed_.reset();
        pinGoesNowhere_ = true;
    } else {
        pinEntryPan_ = pan;
    }
    return std::nullopt;
}

// The chip kernel.

std::optional<ArqReply> SimZf200::startEmv(const ArqRequest&) {
    if (!inserted_) return ArqReply{kNoCardStatus, {}};
    // A run ends whatever run came before it; the card has served its transaction from now on.
    ++kernelToken_;
    kernelWaiting_ = false;
    chipUsed_ = true;
    readHasCard_ = true;
    // The kernel takes its PIN now, or asks for none: a PIN typed from here on is no PIN of this read's.
    pinGoesNowhere_ = true;
    const Card& c = *inserted_;
    std::optional<fnd::Bytes> block;
    if (c.pinEntered && pin_) {
        block = pinBlock(*pin_, c.pan);
    } else if (c.pinEntered && typed_) {
        block = pinBlock(*typed_, c.pan);
        typed_.reset();
    } else if (c.pinEntered) {
        // The kernel asks for the PIN on the pad and waits for it, as long as its PIN wait lasts.
        kernelAnswer(ArqReply{kPinTimeOutStatus, {}}, kKernelPinWait);
        kernelWaiting_ = true;
        pinGoesNowhere_ = false;
        return std::nullopt;
    }
    kernelAnswer(ArqReply{0, SimArqReader::emvOutcome(c.transRet, c.result, block, {})}, kernelTime_);
    return std::nullopt;
}

// The phone stops the transaction: the read is over, and a kernel run, or a swipe's PIN entry, still waiting for
// the PIN ends without an answer.
std::optional<ArqReply> SimZf200::stopEmv(const ArqRequest&) {
    endRead();
    return ArqReply{};
}

// The kernel's start, which the phone sends as it links the reader and as it starts each read: the read before
// is over.
std::optional<ArqReply> SimZf200::emvInit(const ArqRequest&) {
    if (readHasCard_) endRead();
    return ArqReply{emvInitStatus_, {}};
}

// The display: once the read has sent all it needs, what the phone shows next is the payment's outcome, and the
// read is over.
std::optional<ArqReply> SimZf200::display(const ArqRequest&) {
    if (readHasCard_ && dataSent_) endRead();
    return ArqReply{};
}

std::optional<ArqReply> SimZf200::emvData(const ArqRequest& r) {
    if (!inserted_ || r.params.empty() || r.params.size() < size_t(1 + 2 * r.params[0])) return ArqReply{0xE003, {}};
    const Card& c = *inserted_;
    std::map<int, fnd::Bytes> values = c.field55;
    values[0x5A] = hex(c.pan);
    values[0x5F34] = hex(c.panSequence);
    values[0x5F24] = hex(c.expiryDate);
    values[0x57] = hex(c.track2Equivalent);
    fnd::Bytes tlv;
    for (int i = 0; i < r.params[0]; ++i) {
        const int tag = (r.params[1 + 2 * i] << 8) | r.params[2 + 2 * i];
        if (std::find(c.missingTags.begin(), c.missingTags.end(), tag) != c.missingTags.end())
            return ArqReply{0xE003, {}};
        if (auto it = values.find(tag); it != values.end()) appendTlv(tlv, tag, it->second);
    }
    ArqReply reply;
    ArqConverts::appendBcd(reply.data, long(tlv.size()), 2);
    reply.data.insert(reply.data.end(), tlv.begin(), tlv.end());
    return reply;
}

}  // namespace sim
