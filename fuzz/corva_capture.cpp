// Arbitrary reply frames through the Corva audio controller's capture path: the F2F status pre-checks,
// the audio reply parser and the mapping of its result to a listener callback. The first byte chooses the
// state: bits 0-1 the modem (4k, F2F, FSK; 3 is F2F too), bits 2-3 the communication mode, bit 4 the send
// mode (F2F or FSK). The rest is the frame as a demodulator hands it on.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "reader/corva/vcom.h"

namespace {

class CheckingListener : public corva::PadSwiperStateChangedListener {
public:
    void dataArrive(const corva::CorvaReplyRecord* record, int status) override {
        if (record && (record->rawLen < 0 || record->rawLen > 1024)) __builtin_trap();
        if (!record && status == 0) __builtin_trap();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // One world for the whole run: each input drains what it left before returning.
    static fnd::World& world = *new fnd::World;
    static auto listener = std::make_shared<CheckingListener>();
    fnd::Log::setMinimumLevel(fnd::LogLevel::Error);
    auto controller = corva::vcom::getInstance();
    controller->setEventListener(listener);
    controller->setCommmunicatinMode((data[0] >> 2) & 0x03);
    controller->setMode((data[0] >> 4) & 0x01, 0);
    static constexpr corva::CorvaLink kLinks[] = {corva::CorvaLink::Audio4k, corva::CorvaLink::AudioF2F,
                                                   corva::CorvaLink::AudioFsk, corva::CorvaLink::AudioF2F};
    controller->replyDecoded(fnd::ByteView(data + 1, size - 1), kLinks[data[0] & 0x03]);
    world.runUntilIdle();
    return 0;
}
