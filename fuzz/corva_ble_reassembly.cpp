// Arbitrary notification chunks through the Corva Bluetooth reply reassembly and, for each complete frame,
// the command manager's reply dispatch (parser and listener callbacks). Each chunk is led by one byte giving
// its length (cut to what remains); byte 0 bit 0 selects device kind 5.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Log.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/World.h"
#include "reader/corva/CorvaBleFrame.h"
#include "reader/corva/CorvaCommunicationManagerBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static fnd::World& world = *new fnd::World;
    fnd::Log::setMinimumLevel(fnd::LogLevel::Error);
    auto manager = fnd::make<corva::CorvaCommunicationManagerBase>();
    manager->setDeviceKind((data[0] & 1) ? 5 : -1);
    corva::CorvaBleFrame frame;
    size_t at = 1;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        const fnd::ByteView chunk(data + at + 1, n);
        at += 1 + n;
        const auto outcome = frame.accept(chunk);
        if (outcome == corva::CorvaBleFrame::Outcome::Complete) {
            const auto& f = frame.frame();
            if (f.size() < 4 || f[0] != 0x6D || f.size() != (size_t(f[1]) << 8 | f[2]) + 4) __builtin_trap();
            manager->replyFrameArrived(f);
        }
    }
    world.runUntilIdle();
    return 0;
}
