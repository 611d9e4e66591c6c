#pragma once
// The calls the legacy ZazuDad core makes into the EMV device core, which implements them: one controller
// state for every engine, the reset, and the communication mode it moves on its Bluetooth events.
namespace zenta {

class ZazuDadHost {
public:
    virtual ~ZazuDadHost() = default;
    virtual void updateControllerState(int state) = 0;
    virtual void resetEmvDeviceController(bool isSwitchBack) = 0;
    virtual void setCommMode(int mode) = 0;
};

}  // namespace zenta
