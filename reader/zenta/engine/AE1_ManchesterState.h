#pragma once
// Bit-to-byte assembly of a received Manchester frame: the receive state (idle, preamble, data), the rules
// that end a frame (silence or the length in its header) and two fixed frame buffers, one being filled and
// one holding the last finished frame. Runs on the audio thread; nothing here allocates.
#include <array>
#include <cstdint>

namespace zenta {

enum AE1_ManchesterStateEnum : int {
    AE1_ManchesterState_Idle = 0,
    AE1_ManchesterState_Preamble = 1,
    AE1_ManchesterState_Data = 2,
};

enum AE1_ManchesterStateEndDetectingMethod : unsigned {
    AE1_EndDetectingMethod_BySilence = 0,
    AE1_EndDetectingMethod_ByLength = 1,
};

// Bit-period limits of one data rate, in samples: T = sample rate / data rate and its multiples.
struct AE1_ManchesterTiming {
    double T = 0, T0_2 = 0, T0_25 = 0, T0_4 = 0, T0_6 = 0, T0_7 = 0, T0_75 = 0, T0_8 = 0;
    double T1_25 = 0, T1_3 = 0, T1_75 = 0, T2 = 0, T2_25 = 0, T6 = 0;
};

class AE1_ManchesterState {
public:
    static constexpr unsigned kSampleRate = 44100;
    static constexpr int kBufferSize = 2048;
    static constexpr int kMaxByteCount = kBufferSize - 1;
    static constexpr int kMaxPayloadLength = 400;

    AE1_ManchesterState();

    // Takes the rate as the decoder's integer; the value is kept as an unsigned bit rate.
    void SetDataRate(int rate);
    // Back to idle with nothing waiting and an empty fill buffer; rate and end method stay.
    void Reset();
    // 0 clears and 1 sets the next bit (most significant first); 2 skips it.
    void ReceiveBit(unsigned bit);
    void CheckPacketComplete();
    void ChangeState(AE1_ManchesterStateEnum newState);
    // Copies min(frame length, maxLength) bytes of the finished frame and clears the ready flag.
    int GetPacket(unsigned char* destination, int maxLength);
    // Only 0 (silence) and 1 (length) are taken.
    void SetEndDetectingMethod(unsigned method);

    AE1_ManchesterStateEnum state() const { return state_; }
    bool frameReady() const { return frameReady_ != 0; }
    const AE1_ManchesterTiming& timing() const { return timing_; }
    unsigned dataRate() const { return dataRate_; }
    unsigned endMethod() const { return endMethod_; }
    int byteCount() const { return byteCount_; }
    int frameLength() const { return frameLength_; }

private:
    void finishFrame(int length);

    AE1_ManchesterStateEnum state_ = AE1_ManchesterState_Idle;
    uint8_t frameReady_ = 0;
    AE1_ManchesterTiming timing_;
    unsigned sampleRate_ = kSampleRate;
    unsigned dataRate_ = 4000;
    unsigned endMethod_ = AE1_EndDetectingMethod_BySilence;
    std::array<std::array<uint8_t, kBufferSize>, 2> buffers_{};
    int fillIndex_ = 0;  // buffers_[fillIndex_] is being filled, the other holds the finished frame
    int byteCount_ = 0;
    int frameLength_ = 0;
    uint8_t bitMask_ = 0x80;
    int payloadLength_ = 0;
    int frameKind_ = 0;
    uint8_t headerLength_ = 0;
};

}  // namespace zenta
