#pragma once
// The application's byte sender to the reader, and the wrapper through which the link service calls it.
#include <cstdint>
#include <memory>

namespace zf200 {

class DataTransmit {
public:
    virtual ~DataTransmit() = default;
    // Sends one frame; returns the count of bytes accepted.
    virtual int32_t _arq_send_frame(const uint8_t* bytes, int32_t len) = 0;
};

class DataTransmitWrapper {
public:
    explicit DataTransmitWrapper(std::shared_ptr<DataTransmit> sender) : sender_(std::move(sender)) {}
    int32_t _arq_send_frame(const uint8_t* bytes, int32_t len) {
        return sender_ ? sender_->_arq_send_frame(bytes, len) : 0;
    }

private:
    std::shared_ptr<DataTransmit> sender_;
};

}  // namespace zf200
