#pragma once
// The listener of the Corva audio-jack controller (vcom). Each callback comes on the thread the controller
// documents for it: plug events and the missing-microphone error on the caller's thread (route events on
// the main thread), decoded results and reply time-outs on the main thread, waiting, reader errors and
// dataArrive on the audio capture thread. Every callback has a no-op default.
#include <string>
#include <vector>

#include "reader/corva/CorvaReplyOwner.h"
#include "reader/corva/CorvaReplyRecord.h"

namespace corva {

class PadSwiperStateChangedListener {
public:
    virtual ~PadSwiperStateChangedListener() = default;

    virtual void onDevicePlugged() {}
    virtual void onDeviceUnPlugged() {}
    virtual void onDeviceReady() {}
    virtual void onWaitingForCardSwipe() {}
    virtual void onWaitingForCardSwipeForDeZero() {}
    virtual void secondReturnDataFromDeZero() {}
    virtual void onError(int /*errorCode*/, const std::string& /*ErrorMessage*/) {}
    virtual void onTimeout() {}
    virtual void onGetKsnCompleted(const std::string& /*ksn*/) {}
    virtual void onGetKsnAndVersionCompleted(const std::vector<std::string>& /*ksnAndVersion*/) {}
    virtual void onDecodeCompleted(const CorvaDecodeResult& /*result*/) {}
    virtual void EmvOperationWaitiing() {}
    virtual void onDeviceKind(int /*kind*/) {}
    virtual void onLoadParam(const std::string& /*param*/) {}
    // Optional: false when the listener does not implement it.
    virtual bool didfinishICUpdate() { return false; }
    virtual void onICResponse(int /*result*/, const std::string& /*resScript*/, const std::string& /*data*/) {}
    // The record (or none) and the status: 0 reply, -1 unreadable reply, -2 no microphone, -3 time-out,
    // -4 print job refused.
    virtual void dataArrive(const CorvaReplyRecord* /*record*/, int /*status*/) {}

    // Part of the interface; this controller never sends them.
    virtual void onWaitingForDevice() {}
    virtual void onNoDeviceDetected() {}
    virtual void onCardSwipeDetected() {}
    virtual void onDecodingStart() {}
    virtual void onICcardInput() {}
    virtual void onInterrupted() {}
    virtual void onDecodeDrror(int /*error*/) {}
    virtual void onMicInOut(int /*inout*/) {}
};

}  // namespace corva
