#pragma once
// Link settings that each client code starts from: waveform callback, frequencies, volume and which links
// and the command history the engine enables.
#include <optional>

namespace zenta {

struct GA_ClientCodeSettings {
    int audioCallbackCode = 0;
    double outputFrequency = 0;  // Hz
    double inputFrequency = 0;   // Hz (decoder data rate of single-decoder clients)
    double audioVolume = 1.0;    // 0.0 to 1.0
    bool isEnableCommandHistory = false;
    bool isEnableAudio = false;
    bool isEnableBTv2 = false;
    bool isEnableBTv4 = false;
};

// The default row of a client code; nothing for codes without one (negative, or 14 and above).
std::optional<GA_ClientCodeSettings> GA_ClientCodeDefaultSettings(int clientCode);

}  // namespace zenta
