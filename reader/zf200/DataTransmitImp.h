#pragma once
// The frame sender the link library is given: each frame is copied and written by the Bluetooth link on
// a global queue, so the send returns at once and never delivers a reply from inside the call.
#include <memory>

#include "reader/zf200/arq/DataTransmit.h"

namespace zf200 {

class DataTransmitImp : public DataTransmit {
public:
    static std::shared_ptr<DataTransmitImp> sharedInstance();
    // Returns the length at once; the write happens later.
    int32_t _arq_send_frame(const uint8_t* bytes, int32_t len) override;
};

}  // namespace zf200
