#pragma once
// The simulated ZENTA reader's LE front end: service FFA0 with FFA1 (notify), FFA2 (write) and FFA3 (write
// without response) on a SimPeripheral. Commands arrive as stuffed frames (AA … BB, CC escapes) in any number of
// writes; each is unstuffed by the reader's own code, parsed with the audio reader's command parser, answered
// by the same brain, and its reply frame is notified stuffed, cut by the peripheral into payload-sized chunks.
#include <memory>
#include <string>

#include "sim/ble/SimPeripheral.h"
#include "sim/readers/zenta/ZentaAudioReader.h"

namespace sim::zenta {

class ZentaBleReader {
public:
    // family ChipSwipe reads C05 commands; EmvDevice its stuffed start-up command 0x50.
    static std::shared_ptr<SimPeripheral> create(ZentaFamily family, std::shared_ptr<ZentaReaderBrain> brain,
                                                 std::string identifier, std::string name = "M368 1234");
};

}  // namespace sim::zenta
