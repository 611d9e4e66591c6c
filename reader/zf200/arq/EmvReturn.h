#pragma once
// The EMV kernel's outcome of a transaction start: results, the PIN block when one was entered, and the chip
// data for the authorisation request.
#include <array>
#include <cstdint>

#include "platform/foundation/Bytes.h"

namespace zf200 {

class EmvReturn {
public:
    static constexpr int kDataCapacity = 512;

    // Reads the outcome (two status bytes first) from bytes[offset .. len): the count consumed, or -1 when it
    // runs past the end or its data would not fit. The record changes only on success.
    int inEmvReturn(const uint8_t* bytes, int len, int offset);

    int getTransRet() const { return transRet_; }
    int getResult() const { return result_; }
    bool isPinExist() const { return pinExist_; }
    const std::array<uint8_t, 8>& getPin() const { return pin_; }
    // The chip data the card flow sends to the host.
    fnd::ByteView getData() const { return fnd::ByteView(data_.data(), size_t(dataLen_)); }

private:
    int32_t transRet_ = 0;
    int32_t result_ = -1;
    std::array<bool, 3> flags_{};
    bool pinExist_ = false;
    std::array<uint8_t, 8> pin_{};
    int32_t dataLen_ = 0;
    std::array<uint8_t, kDataCapacity> data_{};
};

}  // namespace zf200
