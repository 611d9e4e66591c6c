#pragma once
// What the Corva command set and reply parser need of the driver that owns them (the audio controller or
// the Bluetooth command manager): the state that decides a reply's layout, the send path, the audio
// capture stop, and the listener callbacks. The parser chooses the thread of each callback; the owner
// forwards it to its listener as it stands.
#include <string>
#include <vector>

#include "reader/corva/CorvaReplyRecord.h"

namespace corva {

// The arguments of the swipe and EMV result callback (onDecodeCompleted), in order.
struct CorvaDecodeResult {
    std::string formatId;
    std::string ksn;
    std::string encTracks;
    int track1Length = 0;
    int track2Length = 0;
    int track3Length = 0;
    std::string randomNumber;
    std::string cardNumber;
    std::string pan;
    std::string expiryDate;
    std::string cardHolderName;
    std::string mac;
    std::string qtPlayReadBuf;
    int cardType = 0;
    std::string cardserial;
    std::string emvDataInfo;
    std::string cvmData;

    friend bool operator==(const CorvaDecodeResult&, const CorvaDecodeResult&) = default;
};

class CorvaReplyOwner {
public:
    virtual ~CorvaReplyOwner() = default;

    // Audio: the player's send mode, 0 F2F, 1 FSK.
    virtual int getSendMode() const { return 0; }
    // Audio: the communication mode (cMode).
    virtual int getCommunicationMode() const { return 0; }
    // Bluetooth: the device kind; 5 selects the alternative reply layouts.
    virtual int getDeviceKind() const { return -1; }

    // Sends a command given as hex text (playCmd on audio, mySendData on Bluetooth).
    virtual int sendCommand(const std::string& hex) = 0;
    // Audio: stops the capture after a reply that ends an operation.
    virtual void StopRec() {}

    // Listener callbacks.
    virtual void dataArrive(const CorvaReplyRecord* /*record*/, int /*status*/) {}
    virtual void onDecodeCompleted(const CorvaDecodeResult& /*result*/) {}
    virtual void onGetKsnCompleted(const std::string& /*ksn*/) {}
    virtual void onGetKsnAndVersionCompleted(const std::vector<std::string>& /*ksnAndVersion*/) {}
    virtual void onICResponse(int /*result*/, const std::string& /*resScript*/, const std::string& /*data*/) {}
    virtual void onLoadParam(const std::string& /*param*/) {}
    // Optional for the listener: false when it does not implement it.
    virtual bool didfinishICUpdate() { return false; }
    virtual void onDeviceKind(int /*kind*/) {}
    virtual void EmvOperationWaitiing() {}
};

}  // namespace corva
