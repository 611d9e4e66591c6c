#pragma once
// The magnetic read's request (which tracks, how long to wait) and its reply (card fields and tracks).
#include <array>
#include <cstdint>
#include <optional>

#include "platform/foundation/Bytes.h"
#include "reader/zf200/arq/ArqTransceiver.h"

namespace zf200 {

class MagcCard {
public:
    static constexpr int kDefaultTimeout = 5000;

    void setReadFlag(uint8_t flag) { readFlag_ = flag; }
    // Zero or less restores the default.
    void setTimeout(int ms) { timeout_ = ms > 0 ? ms : kDefaultTimeout; }
    int getTimeout() const { return timeout_; }

    // Appends the request: 1, or 0 without a transceiver.
    int buildTransceiver(ArqTransceiver* t) const;
    // Reads the reply data into the record: 0, -1 (no reply held) or -2 (a field past the reply's end).
    // The record changes only when the whole reply was read.
    int analyseTransceiver(const ArqTransceiver* t);

    const std::array<uint8_t, 10>& getMainAccount() const { return account_; }
    const std::array<uint8_t, 4>& getExpireDate() const { return expiry_; }
    const std::array<uint8_t, 3>& getSvr() const { return service_; }
    const std::optional<fnd::Bytes>& getTrack2Data() const { return track2_; }
    const std::optional<fnd::Bytes>& getTrack3Data() const { return track3_; }

private:
    uint8_t readFlag_ = 7;
    std::array<uint8_t, 10> block_{};
    int timeout_ = kDefaultTimeout;
    uint8_t request1_ = 0;
    fnd::Bytes requestData_;
    uint8_t request2_ = 0;

    std::array<uint8_t, 10> account_{};
    std::array<uint8_t, 4> expiry_{};
    std::array<uint8_t, 3> service_{};
    std::optional<fnd::Bytes> track1_, track2_, track3_;
};

}  // namespace zf200
