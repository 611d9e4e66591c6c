#include "sim/readers/zenta/ZentaBleReader.h"

#include <mutex>

namespace sim::zenta {
namespace {

constexpr uint8_t kStart = 0xAA, kEnd = 0xBB, kEscape = 0xCC;

fnd::Bytes stuff(fnd::ByteView frame) {
    fnd::Bytes out{kStart};
    for (uint8_t b : frame) {
        if (b == kStart || b == kEnd || b == kEscape) out.push_back(kEscape);
        out.push_back(b);
    }
    out.push_back(kEnd);
    return out;
}

// The reader's receive buffer: bytes up to each unescaped BB form one stuffed command.
struct Receiver {
    std::mutex lock;
    fnd::Bytes body;
    bool inFrame = false;
    bool escaped = false;

    std::vector<fnd::Bytes> take(fnd::ByteView data) {
        std::lock_guard guard(lock);
        std::vector<fnd::Bytes> frames;
        for (uint8_t b : data) {
            if (!inFrame) {
                inFrame = b == kStart;
                body.clear();
            } else if (escaped) {
                body.push_back(b);
                escaped = false;
            } else if (b == kEscape) {
                escaped = true;
            } else if (b == kEnd) {
                frames.push_back(body);
                inFrame = false;
            } else {
                body.push_back(b);
            }
        }
        return frames;
    }
};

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
    auto receiver = std::make_shared<Receiver>();
    auto onWrite = [family, brain, receiver](SimPeripheral& self, const fnd::Bytes& data, dev::BleWriteType) {
        for (const auto& frame : receiver->take(data)) {
            // A frame built with its audio lead-in (zero bytes, then the 01 sync byte) is read after the sync.
            size_t start = 0;
            while (start < frame.size() && frame[start] == 0x00) ++start;
            if (start > 0 && start < frame.size() && frame[start] == 0x01) ++start; else start = 0;
            const auto command = parseCommand(family, fnd::ByteView(frame).subspan(start));
            if (!command) continue;
            for (const auto& reply : brain->onCommandReplies(*command)) {
                if (reply.fault == ZentaReply::Fault::Silence) continue;
                self.notify(dev::BleUuid("FFA1"), stuff(reply.frame));
            }
        }
    };
    p->onWrite("FFA2", onWrite);
    p->onWrite("FFA3", onWrite);
    return p;
}

}  // namespace sim::zenta
