#pragma once
// The calls the legacy ZazuDad core makes into the EMV device core, which implements them: one controller
// state for every engine, the reset, and the communication mode it owns (read on every send, moved to
// unknown on two audio-session failures).
namespace zenta {

class ZazuDadHost {
public:
    virtual ~ZazuDadHost() = default;
    // 0 CommLinkUninitialized, 1 Idle, 2 WaitingForResponse, 3 Printing.
    virtual void updateControllerState(int state) = 0;
    virtual void resetEmvDeviceController(bool isSwitchBack) = 0;
    // 0 unknown, 1 audio, 2 classic Bluetooth (BTv2), 3 Bluetooth LE (BTv4).
    virtual int commMode() const = 0;
    virtual void setCommMode(int mode) = 0;
};

}  // namespace zenta
