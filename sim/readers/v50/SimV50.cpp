#include "sim/readers/v50/SimV50.h"

#include "platform/foundation/RunLoop.h"
#include "reader/v50/Crypto.h"

namespace sim {

namespace {

constexpr uint8_t kOk = 0x00;

}  // namespace

std::shared_ptr<SimV50> SimV50::create(std::string identifier, std::string name) {
    auto p = SimPeripheral::create(std::move(identifier), name);
    p->addService({kService,
                   {{kReadCharacteristic, dev::kBlePropertyRead | dev::kBlePropertyNotify, fnd::Bytes{0x00}},
                    {kWriteCharacteristic, dev::kBlePropertyWrite, {}}}});
    p->setAdvertisement({.localName = name, .serviceUuids = {kService}, .manufacturerData = {}});
    auto reader = std::shared_ptr<SimV50>(new SimV50(p));
    p->onWrite(kWriteCharacteristic, [weak = std::weak_ptr<SimV50>(reader)](SimPeripheral&, const fnd::Bytes& in,
                                                                              dev::BleWriteType) {
        if (auto self = weak.lock()) self->received(in);
    });
    return reader;
}

SimV50::SimV50(std::shared_ptr<SimPeripheral> peripheral) : peripheral_(std::move(peripheral)) {}

void SimV50::setDeviceInfo(const std::string& terminalId, const std::string& psamId, fnd::ByteView masterKey,
                           fnd::ByteView transmitKey, size_t checkChars) {
    const std::string encrypted = fnd::toHex(v50::Des3_2(transmitKey, masterKey, 0));
    const std::string check = fnd::toHex(v50::Des3_2(masterKey, fnd::Bytes(8, 0), 0)).substr(0, checkChars);
    setDeviceInfoText(terminalId + "|" + psamId + "|" + encrypted + "|" + check);
}

void SimV50::setDeviceInfoText(std::string text) {
    std::lock_guard lock(m_);
    deviceInfo_ = std::move(text);
}

void SimV50::setCpuId(std::string cpuId) {
    std::lock_guard lock(m_);
    cpuId_ = std::move(cpuId);
}

void SimV50::setVersion(std::string version) {
    std::lock_guard lock(m_);
    version_ = std::move(version);
}

void SimV50::setPin(std::string pin) {
    std::lock_guard lock(m_);
    pin_ = std::move(pin);
}

void SimV50::setPinTypedOnPad(bool on) {
    std::lock_guard lock(m_);
    pinTypedOnPad_ = on;
    typedPin_.reset();
}

bool SimV50::typePin(std::string pin) {
    uint64_t token;
    fnd::Duration delay;
    {
        std::lock_guard lock(m_);
        if (waiting_ != Waiting::Pin || pinTypedFor_ == waitToken_) {
            // Typed once the read has its PIN, or after it ended, before the next read: the cardholder answers an
            // entry that is over, and the pad has cleared it.
            if (waiting_ == Waiting::Pin || pinGoesNowhere_) return false;
            typedPin_ = std::move(pin);
            return true;
        }
        token = waitToken_;
        pinTypedFor_ = token;
        pinGoesNowhere_ = true;
        delay = delay_;
    }
    later(delay, [token, data = fnd::bytesOf(pin)](SimV50& self) { self.secondReply(Waiting::Pin, token, data); });
    return true;
}

bool SimV50::waitsForPin() const {
    std::lock_guard lock(m_);
    return pinTypedOnPad_ && waiting_ == Waiting::Pin && pinTypedFor_ != waitToken_;
}

bool SimV50::readHasItsCard() const {
    const bool linked = peripheral_->connected();
    std::lock_guard lock(m_);
    return readHasCard_ && linked;
}

void SimV50::presentCard(Card card, fnd::Duration after) {
    fnd::Bytes event;
    uint64_t token;
    {
        std::lock_guard lock(m_);
        // A read that had its card is over (its link was lost, else the console would not give the card).
        readHasCard_ = false;
        card_ = std::move(card);
        cardTaken_ = false;
        cardDelay_ = after;
        // A card given starts the next read: a PIN typed after it is that read's.
        pinGoesNowhere_ = false;
        swipedForWait_ = 0;
        if (waiting_ != Waiting::Card) return;
        // The card wait reports this card, not one given before it and not reported yet.
        token = ++waitToken_;
        if (!card_->chip) swipedForWait_ = token;
        event = card_->chip ? fnd::Bytes{} : fnd::bytesOf(card_->trackText);
    }
    later(after, [token, event](SimV50& self) { self.secondReply(Waiting::Card, token, event); });
}

void SimV50::secondReply(Waiting which, uint64_t token, const fnd::Bytes& data) {
    {
        std::lock_guard lock(m_);
        if (waiting_ != which || waitToken_ != token) return;
        waiting_ = Waiting::None;
        // A card serves one transaction: the next reader-on waits for a card presented again. The read has its
        // card.
        if (which == Waiting::Card) {
            cardTaken_ = true;
            readHasCard_ = true;
        }
        // A swiped card's PIN is the last the reader gives its read: its part of the read is done.
        if (which == Waiting::Pin && card_ && !card_->chip) readHasCard_ = false;
    }
    reply(kOk, data);
}

void SimV50::setProcessingDelay(fnd::Duration delay) {
    std::lock_guard lock(m_);
    delay_ = delay;
}

void SimV50::setCancelResult(uint8_t result) {
    std::lock_guard lock(m_);
    cancelResult_ = result;
}

void SimV50::failNext(uint8_t command, uint8_t result, int times) {
    std::lock_guard lock(m_);
    for (int i = 0; i < times; ++i) failures_[command].push_back(result);
}

void SimV50::silence(uint8_t command, bool on) {
    std::lock_guard lock(m_);
    silent_[command] = on;
}

void SimV50::respondRaw(uint8_t command, fnd::Bytes bytes) {
    std::lock_guard lock(m_);
    raw_[command] = std::move(bytes);
}

std::vector<fnd::Bytes> SimV50::payloads() const {
    std::lock_guard lock(m_);
    return payloads_;
}

std::vector<uint8_t> SimV50::commandCodes() const {
    std::lock_guard lock(m_);
    std::vector<uint8_t> codes;
    for (auto& p : payloads_) codes.push_back(p.at(0));
    return codes;
}

size_t SimV50::rejectedFrames() const {
    std::lock_guard lock(m_);
    return rejected_;
}

void SimV50::clearRecord() {
    std::lock_guard lock(m_);
    payloads_.clear();
    rejected_ = 0;
}

void SimV50::later(fnd::Duration delay, std::function<void(SimV50&)> work) {
    fnd::RunLoop::current().performAfterDelay(delay, [weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void SimV50::reply(uint8_t result, const fnd::Bytes& data) {
    fnd::Bytes payload{result, 0x00};
    payload.insert(payload.end(), data.begin(), data.end());
    fnd::Duration delay;
    {
        std::lock_guard lock(m_);
        delay = delay_;
    }
    later(delay, [payload](SimV50& self) {
        if (auto frame = v50::Crypto::GetSendBytes(payload)) self.peripheral_->notify(kReadCharacteristic, *frame);
    });
}

bool SimV50::cancelWaiting(Waiting which) {
    uint8_t result;
    {
        std::lock_guard lock(m_);
        if (waiting_ != which) return false;
        // A swipe is read as it is made: one made for the card wait that ends here, not yet reported, goes
        // with it (a chip card stays in the slot for the next reader-on).
        if (which == Waiting::Card && swipedForWait_ == waitToken_) cardTaken_ = true;
        // The read ends: a PIN typed now is no PIN of it, nor of the next.
        pinGoesNowhere_ = true;
        waiting_ = Waiting::None;
        ++waitToken_;
        result = cancelResult_;
    }
    reply(result);
    return true;
}

void SimV50::received(const fnd::Bytes& frame) {
    auto payload = v50::Crypto::GetRecvBytes(frame);
    if (!payload || payload->empty()) {
        std::lock_guard lock(m_);
        ++rejected_;
        return;
    }
    handle(*payload);
}

void SimV50::handle(const fnd::Bytes& payload) {
    const uint8_t code = payload[0];
    const uint8_t sub = payload.size() > 1 ? payload[1] : 0;
    // The cancel commands end what waits, whatever else is scripted.
    const bool cancel = (code == 0xA3 || code == 0xAC || code == 0xB1) && sub == 0x00;
    // The card's transaction: its PIN entry and its chip data. Any other command (a new reader-on, a cancel, the
    // device information of a new link) comes once the phone is done with the read that has its card.
    const bool ofTheRead = !cancel && (code == 0xAC || code == 0xB1 || code == 0xD1 || code == 0xD2 || code == 0xC3 ||
                                       code == 0xC5 || code == 0xC8);
    {
        std::lock_guard lock(m_);
        payloads_.push_back(payload);
        if (!ofTheRead && readHasCard_) {
            readHasCard_ = false;
            pinGoesNowhere_ = true;
        }
    }
    if (cancel && cancelWaiting(code == 0xA3 ? Waiting::Card : Waiting::Pin)) return;

    std::optional<uint8_t> failure;
    std::optional<fnd::Bytes> raw;
    fnd::Bytes data;
    // A command answered twice: what it waits for, the second reply's delay and data.
    std::optional<Waiting> wait;
    std::optional<fnd::Bytes> second;
    fnd::Duration secondDelay{};
    uint64_t token = 0;
    bool silent;
    fnd::Duration delay;
    {
        std::lock_guard lock(m_);
        silent = silent_[code];
        delay = delay_;
        if (auto it = failures_.find(code); it != failures_.end() && !it->second.empty()) {
            failure = it->second.front();
            it->second.erase(it->second.begin());
        }
        if (auto it = raw_.find(code); it != raw_.end()) {
            raw = std::move(it->second);
            raw_.erase(it);
        }
        if (!failure && !raw) {
            switch (code) {
                case 0xA1: data = fnd::bytesOf(version_); break;
                case 0xA3:
                    if (sub != 0x01) break;
                    // A new card wait is a new read: the pad takes a PIN typed ahead for it again.
                    pinGoesNowhere_ = false;
                    wait = Waiting::Card;
                    secondDelay = cardDelay_;
                    if (card_ && !cardTaken_) second = card_->chip ? fnd::Bytes{} : fnd::bytesOf(card_->trackText);
                    break;
                case 0xAC:
                case 0xB1:
                    if (!((code == 0xAC && sub == 0x01) || (code == 0xB1 && sub == 0x06))) break;
                    wait = Waiting::Pin;
                    // A PIN typed on the pad: the one typed ahead, or none yet (the entry waits for it).
                    if (!pinTypedOnPad_) {
                        second = fnd::bytesOf(pin_);
                    } else if (typedPin_) {
                        second = fnd::bytesOf(*std::exchange(typedPin_, std::nullopt));
                    }
                    break;
                case 0xB5: data = fnd::bytesOf(cpuId_); break;
                case 0xC3:
                    if (card_) data = card_->de55;
                    break;
                case 0xC5:
                    if (card_) {
                        data.push_back(uint8_t(card_->field23.size()));
                        auto text = fnd::bytesOf(card_->field23);
                        data.insert(data.end(), text.begin(), text.end());
                    }
                    // The chip's last data: the reader's part of the read is done.
                    readHasCard_ = false;
                    break;
                case 0xC8:
                    if (card_) data = fnd::bytesOf(card_->track2);
                    break;
                case 0xD3:
                    if (sub == 0x01) data = fnd::bytesOf(deviceInfo_);
                    break;
                default: break;
            }
            if (wait) {
                waiting_ = *wait;
                token = ++waitToken_;
                if (*wait == Waiting::Pin && second) {
                    // The entry has its PIN already: one typed from here on goes nowhere.
                    pinTypedFor_ = token;
                    pinGoesNowhere_ = true;
                }
            }
        }
    }
    if (silent) return;
    if (raw) {
        later(delay, [bytes = *raw](SimV50& self) { self.peripheral_->notify(kReadCharacteristic, bytes); });
        return;
    }
    if (failure) return reply(*failure);
    // The PIN pad answers once, with the PIN; the card reader acknowledges, then reports the card.
    if (wait != Waiting::Pin) reply(kOk, data);
    if (!second) return;
    later(delay + secondDelay, [token, which = *wait, data = *second](SimV50& self) { self.secondReply(which, token, data); });
}

}  // namespace sim
