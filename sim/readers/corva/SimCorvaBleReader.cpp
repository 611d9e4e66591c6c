/*
 * Turns Bluetooth writes into calls on the reader model and the model's replies into timed
 * notifications. A write to kTransRx is checked and unwrapped by command(), answered by model_ and
 * handed to send(), which frames the replies and schedules them; presentCard() and enterPin() feed
 * the same send(). A write to kAirPatch goes to vendorCommand(), which works on memory_ and
 * notifies its event without a timer. Readers have to come from create(), since the constructor
 * alone connects no write handlers.
 */
#include "sim/readers/corva/SimCorvaBleReader.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/RunLoop.h"

namespace sim {

std::shared_ptr<SimCorvaBleReader> SimCorvaBleReader::create(std::string identifier, std::string name,
                                                             bool writeProperty) {
    auto reader = std::make_shared<SimCorvaBleReader>(std::move(identifier), std::move(name), writeProperty);
    // The reader owns the peripheral and the peripheral keeps the handlers, so capturing the
    // shared pointer would form a cycle that is never freed.
    std::weak_ptr<SimCorvaBleReader> weak = reader;
    reader->peripheral_->onWrite(kAirPatch, [weak](SimPeripheral& p, const fnd::Bytes& in, dev::BleWriteType) {
        if (auto self = weak.lock()) self->vendorCommand(p, in);
    });
    reader->peripheral_->onWrite(kTransRx, [weak](SimPeripheral&, const fnd::Bytes& in, dev::BleWriteType) {
        if (auto self = weak.lock()) self->command(in);
    });
    return reader;
}

// The name is copied, not moved, into the peripheral because the advertisement below uses it
// again.
SimCorvaBleReader::SimCorvaBleReader(std::string identifier, std::string name, bool writeProperty)
    : peripheral_(SimPeripheral::create(std::move(identifier), name)) {
    const uint8_t rx = writeProperty ? uint8_t(dev::kBlePropertyWrite)
                                     : uint8_t(dev::kBlePropertyWriteWithoutResponse);
    peripheral_->addService({kService,
                             {{kTransTx, dev::kBlePropertyNotify, {}},
                              {kTransRx, rx, {}},
                              {kConnectionParameter, uint8_t(dev::kBlePropertyRead | dev::kBlePropertyWrite), {}},
                              {kAirPatch, uint8_t(dev::kBlePropertyWrite | dev::kBlePropertyNotify), {}}}});
    peripheral_->addService({"180A",
                             {{"2A29", dev::kBlePropertyRead, fnd::Bytes{'C', 'V'}},
                              {"2A24", dev::kBlePropertyRead, {}},
                              {"2A25", dev::kBlePropertyRead, {}},
                              {"2A27", dev::kBlePropertyRead, fnd::Bytes{'H', 'W', '1'}},
                              {"2A26", dev::kBlePropertyRead, fnd::Bytes{'F', 'W', '1'}},
                              {"2A28", dev::kBlePropertyRead, {}},
                              {"2A23", dev::kBlePropertyRead, {}},
                              {"2A2A", dev::kBlePropertyRead, {}}}});
    peripheral_->setAdvertisement({.localName = name, .serviceUuids = {}, .manufacturerData = {}});
}

// 2A27 and 2A26 are the standard hardware and firmware revision characteristics; until this call
// they read HW1 and FW1.
void SimCorvaBleReader::setRevisions(const std::string& hardware, const std::string& firmware) {
    peripheral_->setValue("2A27", fnd::Bytes(hardware.begin(), hardware.end()));
    peripheral_->setValue("2A26", fnd::Bytes(firmware.begin(), firmware.end()));
}

void SimCorvaBleReader::setMemory(uint16_t address, fnd::Bytes bytes) {
    std::lock_guard lock(m_);
    // The cast wraps the address: two bytes written at 0xFFFF land at 0xFFFF and 0x0000.
    for (size_t i = 0; i < bytes.size(); ++i) memory_[uint16_t(address + i)] = bytes[i];
}

fnd::Bytes SimCorvaBleReader::memory(uint16_t address, size_t length) const {
    std::lock_guard lock(m_);
    fnd::Bytes out;
    for (size_t i = 0; i < length; ++i) {
        auto it = memory_.find(uint16_t(address + i));
        // An address that was never written reads as 0, so the result has exactly the requested
        // length.
        out.push_back(it == memory_.end() ? 0 : it->second);
    }
    return out;
}

void SimCorvaBleReader::setVendorStatus(uint8_t command, uint8_t status) {
    std::lock_guard lock(m_);
    vendorStatus_[command] = status;
}

void SimCorvaBleReader::setLayout(SimCorvaReader::Modem layout) {
    std::lock_guard lock(m_);
    layout_ = layout;
}

void SimCorvaBleReader::corruptNextReply(int skipping) {
    std::lock_guard lock(m_);
    corruptIn_ = skipping;
}

fnd::Bytes SimCorvaBleReader::replyFrame(fnd::ByteView data) {
    fnd::Bytes frame(3 + data.size());
    frame[0] = 0x6D;
    frame[1] = uint8_t(data.size() >> 8);
    frame[2] = uint8_t(data.size() & 0xFF);
    std::copy(data.begin(), data.end(), frame.begin() + 3);
    uint8_t x = 0;
    // The check byte is appended after this loop so that it does not cover itself: data 05 becomes
    // 6D 00 01 05 69.
    for (uint8_t b : frame) x ^= b;
    frame.push_back(x);
    return frame;
}

void SimCorvaBleReader::vendorCommand(SimPeripheral& p, const fnd::Bytes& in) {
    if (in.empty()) return;
    uint8_t status = 0;
    fnd::Bytes event;
    {
        // Held just for the lookup, because memory() and setMemory() below lock m_ themselves.
        std::lock_guard lock(m_);
        auto it = vendorStatus_.find(in[0]);
        if (it != vendorStatus_.end()) status = it->second;
    }
    event = {status, in[0]};
    // A read returns its data whatever the status: 08 12 34 02 gives the status, 08 12 34 02 and
    // the two bytes at 0x1234. The write below changes memory only when the status is 0.
    if (in[0] == 0x08 && in.size() >= 4) {
        const uint16_t address = uint16_t(in[1] << 8 | in[2]);
        fnd::Bytes data = memory(address, in[3]);
        event.insert(event.end(), {in[1], in[2], in[3]});
        event.insert(event.end(), data.begin(), data.end());
    } else if (in[0] == 0x09 && in.size() >= 4 && status == 0) {
        // The count byte may claim more than arrived; only the bytes present are stored.
        const size_t n = std::min<size_t>(in[3], in.size() - 4);
        setMemory(uint16_t(in[1] << 8 | in[2]), fnd::Bytes(in.begin() + 4, in.begin() + 4 + n));
    }
    p.notify(kAirPatch, event);
}

void SimCorvaBleReader::command(const fnd::Bytes& in) {
    // An 'M' frame: 0x4D, big-endian length, the command, XOR of all before.
    if (in.size() < 4 || in[0] != 0x4D) return;
    const size_t n = size_t(in[1] << 8 | in[2]);
    // The 4 is the marker, two length bytes and the check byte. A frame must arrive whole in one
    // write, and a bad one is dropped without a reply.
    if (in.size() != n + 4) return;
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < in.size(); ++i) x ^= in[i];
    if (x != in.back()) return;
    SimCorvaReader::Modem layout;
    {
        std::lock_guard lock(m_);
        layout = layout_;
    }
    send(model_->answer(fnd::ByteView(in).subspan(3, n), layout));
}

bool SimCorvaBleReader::presentCard() {
    // With the link gone (the reader switched off, the phone away) nobody ends the read that sent its card.
    if (!peripheral_->connected()) model_->endSentRead();
    const auto delivery = model_->presentCard();
    send(delivery.replies);
    return delivery.taken;
}

bool SimCorvaBleReader::enterPin(std::string pin) {
    const auto delivery = model_->enterPin(std::move(pin));
    send(delivery.replies);
    return delivery.taken;
}

void SimCorvaBleReader::send(const std::vector<SimCorvaReader::Reply>& replies) {
    std::weak_ptr<SimPeripheral> weak = peripheralPtr();
    std::weak_ptr<SimCorvaReader> model = model_;
    fnd::Duration at{};
    for (const auto& reply : replies) {
        // Delays add up because each counts from the reply before it, while the timers all start
        // now.
        at += reply.after;
        fnd::Bytes frame = replyFrame(reply.data);
        {
            std::lock_guard lock(m_);
            // Counted when a frame is scheduled, not when it is sent. With corruptIn_ at 1 the
            // first frame lowers it to 0, the second gets its check byte inverted, and -1 then
            // leaves later frames alone.
            if (corruptIn_ == 0) frame.back() ^= 0xFF;
            if (corruptIn_ >= 0) --corruptIn_;
        }
        fnd::Timer::schedule(at, false, [weak, model, frame, token = reply.waitToken](fnd::Timer&) {
            // A reader time-out must claim its read before it is sent. If a card, a PIN or another
            // command ended that read meanwhile, the claim fails and the frame is dropped.
            if (token != 0) {
                auto m = model.lock();
                if (!m || !m->timeOutWaitingRead(token)) return;
            }
            if (auto peripheral = weak.lock()) peripheral->notify(kTransTx, frame);
        });
    }
}

}  // namespace sim
