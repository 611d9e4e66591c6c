#pragma once
// The byte pipe between the link library and the simulated reader: frames the library sends go to the
// reader; the reader's reply chunks reach the library's receive entry on the main queue.
#include <memory>
#include <optional>

#include "reader/zf200/arq/DataTransmit.h"
#include "sim/readers/zf200/SimArqReader.h"

namespace sim {

class SimArqPipe : public zf200::DataTransmit {
public:
    explicit SimArqPipe(SimArqReader& reader);
    int32_t _arq_send_frame(const uint8_t* bytes, int32_t len) override;
    // The count the next send reports, in place of the real one (a sender that accepts part of a frame).
    void failNextSend(int32_t accepted) { override_ = accepted; }

private:
    SimArqReader& reader_;
    std::optional<int32_t> override_;
};

}  // namespace sim
