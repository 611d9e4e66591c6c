/*
 * Packs bits into bytes and decides where a frame ends. The decoder drives it through ChangeState
 * and ReceiveBit: a new preamble clears the counters, and bits then fill one of two buffers. The
 * frame ends at the length read from its header or, in silence mode, when the data state is left.
 * finishFrame then swaps the buffers, so GetPacket reads one while the next frame fills the other.
 */
#include "reader/zenta/engine/AE1_ManchesterState.h"

#include <algorithm>
#include <cstring>

namespace zenta {

AE1_ManchesterState::AE1_ManchesterState() { SetDataRate(4000); }

void AE1_ManchesterState::SetDataRate(int rate) {
    dataRate_ = static_cast<unsigned>(rate);
    // A rate of 0 gives an infinite bit period: no interval ever fits, so nothing is decoded.
    const double t = double(sampleRate_) / double(dataRate_);
    // The values are assigned by position and must stay in the order of the struct's fields.
    timing_ = {t,          0.2 * t,   0.25 * t, 0.4 * t, 0.6 * t, 0.7 * t, 0.75 * t,
               0.8 * t,    1.25 * t,  1.3 * t,  1.75 * t, 2.0 * t, 2.25 * t, 6.0 * t};
}

void AE1_ManchesterState::Reset() {
    // The state is set directly, because ChangeState would finish a half-received frame in silence
    // mode. The buffers need no wiping, as ReceiveBit clears bits as well as setting them.
    state_ = AE1_ManchesterState_Idle;
    frameReady_ = 0;
    byteCount_ = 0;
    frameLength_ = 0;
    bitMask_ = 0x80;
    payloadLength_ = 0;
    frameKind_ = 0;
    headerLength_ = 0;
}

void AE1_ManchesterState::SetEndDetectingMethod(unsigned method) {
    if (method == AE1_EndDetectingMethod_BySilence || method == AE1_EndDetectingMethod_ByLength) endMethod_ = method;
}

void AE1_ManchesterState::ReceiveBit(unsigned bit) {
    uint8_t& byte = buffers_[fillIndex_][byteCount_];
    if (bit == 0) byte &= uint8_t(~bitMask_);
    else if (bit == 1) byte |= bitMask_;
    bitMask_ >>= 1;
    // The steps below run once per eight bits; 0, 1, 0, 1, 0, 1, 0, 1 fills a byte with 0x55.
    if (bitMask_ != 0) return;
    bitMask_ = 0x80;
    // A frame longer than the buffer keeps rewriting its last byte.
    if (byteCount_ < kMaxByteCount) ++byteCount_;
    if (endMethod_ == AE1_EndDetectingMethod_ByLength) CheckPacketComplete();
}

// Runs after each whole byte in length mode. The first byte selects the header length, and an
// unknown one drops the frame; the fourth fixes the payload length. For example, 0x20, 5, 0 and
// any fourth byte give payload 5 and header 4, so the frame ends at byte 9.
void AE1_ManchesterState::CheckPacketComplete() {
    const uint8_t* frame = buffers_[fillIndex_].data();
    if (byteCount_ == 1) {
        frameKind_ = frame[0];
        if ((frameKind_ >= 0x15 && frameKind_ <= 0x19) || frameKind_ == 0x20) headerLength_ = 4;
        else if (frameKind_ == 0x55) headerLength_ = 6;
        else if (frameKind_ == 0xF1) headerLength_ = 3;
        else ChangeState(AE1_ManchesterState_Idle);
    } else if (byteCount_ == 4) {
        if (frameKind_ == 0xF1) {
            payloadLength_ = frame[1];
        } else {
            payloadLength_ = frameKind_ == 0x55 ? frame[2] | frame[3] << 8 : frame[1] | frame[2] << 8;
            payloadLength_ = std::min(payloadLength_, kMaxPayloadLength);
        }
    } else if (byteCount_ > 4 && byteCount_ >= payloadLength_ + headerLength_) {
        ChangeState(AE1_ManchesterState_Idle);
        // If an earlier frame is still waiting, the buffers are not swapped and the new frame is
        // dropped.
        if (!frameReady_) finishFrame(payloadLength_ + headerLength_);
        byteCount_ = 0;
        bitMask_ = 0x80;
    }
}

void AE1_ManchesterState::finishFrame(int length) {
    fillIndex_ ^= 1;
    frameLength_ = length;
    frameReady_ = 1;
}

void AE1_ManchesterState::ChangeState(AE1_ManchesterStateEnum newState) {
    // Repeated calls with the same state do nothing, so goIdle cannot finish one frame twice.
    if (newState == state_) return;
    const AE1_ManchesterStateEnum old = state_;
    state_ = newState;
    switch (newState) {
        case AE1_ManchesterState_Data:
            break;
        case AE1_ManchesterState_Preamble:
            // A new preamble withdraws a frame that has not been fetched yet.
            frameReady_ = 0;
            payloadLength_ = 0;
            headerLength_ = 0;
            frameKind_ = 0;
            byteCount_ = 0;
            bitMask_ = 0x80;
            break;
        case AE1_ManchesterState_Idle:
            // Bits of an unfinished last byte are not counted, and a frame without a whole byte
            // gets length 0.
            if (old == AE1_ManchesterState_Data && endMethod_ == AE1_EndDetectingMethod_BySilence && !frameReady_)
                finishFrame(byteCount_);
            byteCount_ = 0;
            bitMask_ = 0x80;
            break;
    }
}

int AE1_ManchesterState::GetPacket(unsigned char* destination, int maxLength) {
    // A negative maxLength copies nothing, yet the frame still counts as taken.
    const int n = std::max(0, std::min(frameLength_, maxLength));
    if (n > 0) std::memcpy(destination, buffers_[fillIndex_ ^ 1].data(), size_t(n));
    frameReady_ = 0;
    return n;
}

}  // namespace zenta
