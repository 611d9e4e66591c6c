#pragma once
// One command's request package and reply: parameters are appended, the package is built, and the reply
// frame found by the receive state machine lands in the same package buffer for the command to read.
#include <array>
#include <cstdint>

#include "platform/foundation/Bytes.h"

namespace zf200 {

class ArqTransceiver {
public:
    static constexpr int kMaxParameters = 1024;
    static constexpr int kPackageSize = kMaxParameters + 4;
    static constexpr int kDefaultTimeOut = 3000;

    virtual ~ArqTransceiver() = default;

    void appendParameter(uint8_t b) { accumulator_.push_back(b); }
    void write(int value) { accumulator_.push_back(uint8_t(value)); }
    void appendParameter(const uint8_t* bytes, int n);
    void appendParameterDec2Bcd(long value, int n);
    const fnd::Bytes& toByteArray() const { return accumulator_; }
    void clearParameters() { accumulator_.clear(); }

    void setArqTimeOut(int ms) {
        if (ms >= 0) timeOut_ = ms;
    }
    void setArqTimeOut() { timeOut_ = kDefaultTimeOut; }
    int getArqTimeOut() const { return timeOut_; }

    void setReceiveFlag(bool flag) { receiveFlag_ = flag; }
    bool getReceiveFlag() const { return receiveFlag_; }

    // The package (type, id, BCD length, parameters) and its length, or null when it cannot be built.
    virtual uint8_t* buildSendPackage(uint8_t type, uint8_t id, int& len) = 0;

    // Parses one complete frame into the package buffer: n + 4, or -1.
    int receiveframe(const uint8_t* bytes, int len);

    // The reply status as a signed 16-bit value, or -1 when no reply is held.
    int getFrameRespond() const;
    // -(3000 + status byte 1) for a 0x83-class reply, else 0.
    int check83TypeRespond() const;
    // -(5000 + status byte 1) for a 0x50-class reply, else 0.
    int check50TypeRespond() const;
    int getFrameDataLen() const;
    // Copies count reply data bytes from data offset `offset`: count, -1 (no reply) or -2 (does not fit).
    int getFrameData(uint8_t* dst, int capacity, int offset, int count) const;
    // The reply data value of `count` BCD bytes at data offset `offset`, or the failed copy's result.
    int getFrameBcd(int offset, int count, long& value) const;

    uint8_t* getTransceiverBuffer() { return package_.data(); }
    uint8_t getCurrentCmdType() const { return cmdType_; }
    uint8_t getCurrentCmdId() const { return cmdId_; }

protected:
    std::array<uint8_t, kPackageSize> package_{};
    fnd::Bytes accumulator_;
    bool receiveFlag_ = false;
    int timeOut_ = kDefaultTimeOut;
    uint8_t cmdType_ = 0;
    uint8_t cmdId_ = 0;
};

class ArqSimpleTransceiver : public ArqTransceiver {
public:
    uint8_t* buildSendPackage(uint8_t type, uint8_t id, int& len) override;
};

}  // namespace zf200
