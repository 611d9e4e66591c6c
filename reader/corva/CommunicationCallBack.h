#pragma once
// The listeners of the Corva Bluetooth command manager: the command and link listener (replies, time-outs,
// errors, close) and the search listener (found peripherals, end of a search). Every operation defaults to
// doing nothing.
#include <map>
#include <string>
#include <vector>

#include "platform/device/BlePeripheral.h"
#include "reader/corva/CorvaReplyOwner.h"

namespace corva {

class CommunicationCallBack {
public:
    virtual ~CommunicationCallBack() = default;
    virtual void dataArrive(const CorvaReplyRecord* /*record*/, int /*status*/) {}
    virtual void onTimeout() {}
    virtual void onWaitingForCardSwipe() {}
    virtual void EmvOperationWaitiing() {}
    virtual void onGetKsnCompleted(const std::string& /*ksn*/) {}
    virtual void onGetKsnAndVersionCompleted(const std::vector<std::string>& /*ksnAndVersion*/) {}
    virtual void onDecodeCompleted(const CorvaDecodeResult& /*result*/) {}
    virtual void onDeviceKind(int /*kind*/) {}
    virtual void onLoadParam(const std::string& /*param*/) {}
    virtual void onICResponse(int /*result*/, const std::string& /*resScript*/, const std::string& /*data*/) {}
    // Optional: false when not implemented.
    virtual bool didfinishICUpdate() { return false; }
    virtual void onError(int /*code*/, const std::string& /*msg*/) {}
    virtual void closeOk() {}
};

class DeviceSearchListener {
public:
    virtual ~DeviceSearchListener() = default;
    virtual void discoverOneDevice(const dev::BlePeripheralPtr& /*peripheral*/) {}
    virtual void discoverComplete() {}
    // Identifier → advertised name, plus "mainKey" → identifier.
    virtual void discoverBLeDevice(const std::map<std::string, std::string>& /*device*/) {}
};

// Where the link hands each complete, checked reply frame (the command manager parses it).
class CorvaBleReplySink {
public:
    virtual ~CorvaBleReplySink() = default;
    virtual void replyFrameArrived(fnd::ByteView frame) = 0;
};

}  // namespace corva
