/*
 * Builds a simulated BLE peripheral that joins written bytes into commands, has the brain answer
 * them and sends the replies as notifications on FFA1. Each write goes through Receiver::take,
 * which keeps an unfinished command for the next write, then through parse to the brain, and a
 * reply is framed the way its command was. The write handler owns the receiver and shares the
 * brain, so both live as long as it does. deliver and scheduleRssi act on the peripheral without
 * any command.
 */
#include "sim/readers/zenta/ZentaBleReader.h"

#include <mutex>

#include "platform/foundation/DispatchQueue.h"

namespace sim::zenta {
namespace {

constexpr uint8_t kStart = 0xAA, kEnd = 0xBB, kEscape = 0xCC, kStartUp = 0x55;
constexpr size_t kChannelHeader = 4;  // header, block, two length bytes

// Marker bytes inside the frame get an escape before them and stay unchanged: 02 BB 01 becomes AA
// 02 CC BB 01 BB.
fnd::Bytes stuff(fnd::ByteView frame) {
    fnd::Bytes out{kStart};
    for (uint8_t b : frame) {
        if (b == kStart || b == kEnd || b == kEscape) out.push_back(kEscape);
        out.push_back(b);
    }
    out.push_back(kEnd);
    return out;
}

// The reader's receive buffer: it cuts whole commands out of the bytes written, in whatever pieces they come.
class Receiver {
public:
    enum class Kind { None, Stuffed, Channel, StartUp };
    struct Command {
        Kind kind;
        fnd::Bytes bytes;  // a stuffed frame's body already unstuffed
    };

    explicit Receiver(ZentaFamily family) : family_(family) {}

    // One write may finish several commands, or none, so a list is returned. The lock is released
    // on return, before the brain runs.
    std::vector<Command> take(fnd::ByteView data) {
        std::lock_guard guard(lock_);
        const auto now = fnd::Clock::now();
        // Measured from the previous write, not from the command's start, so a long command
        // survives as long as no single pause is too long. Resetting kind_ is enough, as begin
        // clears the rest.
        if (kind_ != Kind::None && now - lastWrite_ > ZentaBleReader::kForgetPartialCommand) kind_ = Kind::None;
        lastWrite_ = now;
        std::vector<Command> commands;
        for (uint8_t b : data) {
            if (kind_ == Kind::None) {
                begin(b);
            } else if (kind_ == Kind::Stuffed) {
                unstuff(b, commands);
            } else {
                body_.push_back(b);
            }
            // After unstuff has ended a frame, kind_ is None and this is false, so a stuffed
            // command is not added twice.
            if (complete()) {
                commands.push_back({kind_, std::move(body_)});
                kind_ = Kind::None;
            }
        }
        return commands;
    }

private:
    void begin(uint8_t b) {
        body_.clear();
        escaped_ = false;
        // Tested before the family, so AA opens a stuffed frame even for EmvDevice, whose channel
        // frames may start with any byte but AA and 55.
        if (b == kStart) {
            kind_ = Kind::Stuffed;
        } else if (b == kStartUp || family_ == ZentaFamily::EmvDevice) {
            kind_ = b == kStartUp ? Kind::StartUp : Kind::Channel;
            body_.push_back(b);
        }  // other readers pass over other bytes outside a frame
    }

    void unstuff(uint8_t b, std::vector<Command>& commands) {
        // The byte after an escape is taken as it is, so CC BB adds BB instead of ending the
        // frame. The flag outlives the call, so the pair may be split between two writes.
        if (escaped_) {
            body_.push_back(b);
            escaped_ = false;
        } else if (b == kEscape) {
            escaped_ = true;
        } else if (b == kEnd) {
            commands.push_back({Kind::Stuffed, std::move(body_)});
            kind_ = Kind::None;
        } else {
            body_.push_back(b);
        }
    }

    // Channel frames end after their length field says, the start-up command after its length byte says
    // (id, length n, n bytes, check byte).
    bool complete() const {
        // Length bytes 00 03 make 4 + 3 + 1 = 8 bytes in all. Testing for equality is enough
        // because the check follows every byte and the shortest total, 5, is more than the header.
        if (kind_ == Kind::Channel && body_.size() >= kChannelHeader)
            return body_.size() == kChannelHeader + (size_t(body_[2]) << 8 | body_[3]) + 1;
        if (kind_ == Kind::StartUp && body_.size() >= 2) return body_.size() == size_t(body_[1]) + 3;
        return false;
    }

    const ZentaFamily family_;
    std::mutex lock_;
    Kind kind_ = Kind::None;
    fnd::Bytes body_;
    bool escaped_ = false;
    fnd::TimePoint lastWrite_{};
};

std::optional<ZentaCommand> parse(ZentaFamily family, const Receiver::Command& in) {
    switch (in.kind) {
        case Receiver::Kind::Stuffed: {
            // A frame built with its audio lead-in (zero bytes, then the 01 sync byte) is read after the sync.
            const fnd::Bytes& frame = in.bytes;
            size_t start = 0;
            while (start < frame.size() && frame[start] == 0x00) ++start;
            // Zeros are skipped only when 01 follows them: 00 00 01 02 is read from the 02, while
            // 00 00 02 is read from its first byte.
            if (start > 0 && start < frame.size() && frame[start] == 0x01) ++start; else start = 0;
            return parseCommand(family, fnd::ByteView(frame).subspan(start));
        }
        case Receiver::Kind::Channel: return parseChannelFrame(in.bytes);
        case Receiver::Kind::StartUp:
            // data holds the whole command, with its id, length and check byte.
            return ZentaCommand{.format = ZentaCommand::Format::StartUp, .cmdID = kStartUp, .data = in.bytes,
                                .crcOk = true};
        case Receiver::Kind::None: break;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<SimPeripheral> ZentaBleReader::create(ZentaFamily family, std::shared_ptr<ZentaReaderBrain> brain,
                                                      std::string identifier, std::string name) {
    auto p = SimPeripheral::create(std::move(identifier), name);
    p->addService({"FFA0",
                   {{"FFA1", dev::kBlePropertyNotify, {}},
                    {"FFA2", dev::kBlePropertyWrite, {}},
                    {"FFA3", dev::kBlePropertyWriteWithoutResponse, {}}}});
    p->setAdvertisement({.localName = name, .serviceUuids = {"FFA0"}, .manufacturerData = {}});
    p->setMtu(103);
    // Both write characteristics share this receiver, so a command begun on FFA2 may be finished
    // on FFA3.
    auto receiver = std::make_shared<Receiver>(family);
    // The peripheral comes in as self; capturing p in a handler that p itself stores would make it
    // keep itself alive.
    auto onWrite = [family, brain, receiver](SimPeripheral& self, const fnd::Bytes& data, dev::BleWriteType) {
        for (const auto& in : receiver->take(data)) {
            const auto command = parse(family, in);
            if (!command) continue;
            for (const auto& reply : brain->onCommandReplies(*command)) {
                if (reply.fault == ZentaReply::Fault::Silence) continue;
                // Only an answer to a stuffed command is stuffed, unless the reply asks to go as
                // it is. It is notified at once; the reply's latency is not used here.
                self.notify(dev::BleUuid("FFA1"), in.kind == Receiver::Kind::Stuffed && !reply.unstuffed ? stuff(reply.frame) : reply.frame);
            }
        }
    };
    p->onWrite("FFA2", onWrite);
    p->onWrite("FFA3", onWrite);
    return p;
}

// With no command to take the framing from, the caller says whether the replies are stuffed.
void ZentaBleReader::deliver(SimPeripheral& reader, const std::vector<ZentaReply>& replies, bool stuffed) {
    for (const auto& reply : replies)
        if (reply.fault != ZentaReply::Fault::Silence)
            reader.notify(dev::BleUuid("FFA1"), stuffed && !reply.unstuffed ? stuff(reply.frame) : reply.frame);
}

void ZentaBleReader::scheduleRssi(const std::shared_ptr<SimPeripheral>& reader, const std::vector<RssiStep>& steps) {
    // Steps still waiting hold only a weak reference, so they do not keep the peripheral alive and
    // do nothing once it is gone.
    const std::weak_ptr<SimPeripheral> weak = reader;
    for (const auto& step : steps) {
        if (step.at <= fnd::Duration::zero()) {
            reader->setRssi(step.rssi);
            continue;
        }
        // Each delay counts from this call, not from the step before: steps at 1 s and 3 s take
        // effect 1 s and 3 s from now.
        fnd::DispatchQueue::global().after(step.at, [weak, rssi = step.rssi] {
            if (auto p = weak.lock()) p->setRssi(rssi);
        });
    }
}

}  // namespace sim::zenta
