#pragma once
// The simulated ZENTA reader's LE front end: service FFA0 with FFA1 (notify), FFA2 (write) and FFA3 (write
// without response) on a SimPeripheral, named "M368 1234" unless told. Commands arrive in any number of
// writes. Stuffed frames (AA … BB, CC escapes) are unstuffed by the reader's own code and parsed with the
// audio reader's command parser; the EMV reader also reads unstuffed channel frames by their length field,
// and every reader the bare start-up command 0x55 by its length byte. The brain answers each command, and
// its replies are notified in the framing the command came in (stuffed for stuffed commands, plain
// otherwise), cut by the peripheral into payload-sized chunks. A command left unfinished for a second is
// forgotten.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/ble/SimPeripheral.h"
#include "sim/readers/zenta/ZentaAudioReader.h"

namespace sim::zenta {

class ZentaBleReader {
public:
    static constexpr fnd::Duration kForgetPartialCommand = std::chrono::seconds(1);

    // family ChipSwipe reads C05 commands and the bare start-up command 0x55; EmvDevice also 0x50 and channel
    // frames.
    static std::shared_ptr<SimPeripheral> create(ZentaFamily family, std::shared_ptr<ZentaReaderBrain> brain,
                                                 std::string identifier, std::string name = "M368 1234");

    // Frames the reader sends of its own accord (a brain's held message released), as channel notifications;
    // stuffed (AA … BB) for a reader whose host writes stuffed commands.
    static void deliver(SimPeripheral& reader, const std::vector<ZentaReply>& replies, bool stuffed = false);

    // The reader's signal strength over time: each step's value holds from `at` after this call until the
    // next step (advertisements and RSSI reads report it).
    struct RssiStep {
        fnd::Duration at;
        int rssi;
    };
    static void scheduleRssi(const std::shared_ptr<SimPeripheral>& reader, const std::vector<RssiStep>& steps);
};

}  // namespace sim::zenta
