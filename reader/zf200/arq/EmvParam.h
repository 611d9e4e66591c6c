#pragma once
// The EMV transaction request handed to the reader's kernel: mode, type, amounts, the host's answer and
// PIN parameters.
#include <array>
#include <cstdint>

#include "platform/foundation/Bytes.h"

namespace zf200 {

class EmvParam {
public:
    static constexpr int kField55Capacity = 512;
    // Wire codes of the transaction types; the type is an index into it.
    static const std::array<uint8_t, 33> TransTypeTable;

    // Setters of the enumerated fields refuse 0 (-1) and otherwise store the value (0).
    int setTransMode(int mode) { return store(transMode_, mode); }
    // Also refuses a type outside the table.
    int setTransType(int type);
    int setTransEmvSeq(int seq) { return store(emvSeq_, seq); }
    int setTransReqAmt(int reqAmt) { return store(reqAmt_, reqAmt); }
    int setRfTransId(int id) { return store(rfTransId_, id); }
    int setTransOnlineResult(int result) { return store(onlineResult_, result); }
    void setForceOnline(bool on) { forceOnline_ = on; }
    void setAccounSel(bool on) { accountSel_ = on; }
    // In yuan; sent in fen, rounded to the nearest fen.
    void setCash(double cash) { cash_ = cash; }
    // The two code bytes at bytes[offset] of a buffer of `length` bytes; -1 when they are not all inside it.
    int setAuthRespCode(const uint8_t* bytes, int length, int offset);
    // The host's chip data: n bytes from data[offset], at most 512; -1 for null data or a bad length.
    int setRecvField55(const uint8_t* data, int offset, int n);
    void setPinAlgorithm(int algorithm) { pinAlgorithm_ = algorithm; }
    // Copies the PIN parameter bytes.
    void setPinParam(const uint8_t* bytes, int length);

    // The request bytes (34 + field 55 length, plus the PIN parameter bytes when set).
    fnd::Bytes outEmvParam() const;

private:
    static int store(int& field, int value) {
        if (value == 0) return -1;
        field = value;
        return 0;
    }

    int transMode_ = 0;
    int transType_ = 0;
    int emvSeq_ = 8;
    int reqAmt_ = 0;
    int rfTransId_ = 0;
    bool forceOnline_ = false;
    bool accountSel_ = false;
    double cash_ = 0;
    double secondAmount_ = 0;
    std::array<uint8_t, 7> block_{};
    std::array<uint8_t, 2> authRespCode_{};
    int onlineResult_ = 0;
    fnd::Bytes field55_;
    int pinAlgorithm_ = 0;
    fnd::Bytes pinParam_;
};

}  // namespace zf200
