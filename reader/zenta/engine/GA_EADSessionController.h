#pragma once
// The classic-Bluetooth accessory session. The classic link is switched off in this system: the session
// never opens and writes go nowhere; only the incoming buffer and its reads keep their rules.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"

namespace zenta {

class GA_EADSessionControllerDelegate {
public:
    virtual ~GA_EADSessionControllerDelegate() = default;
};

class GA_EADSessionController : public fnd::Object {
public:
    static std::shared_ptr<GA_EADSessionController> sharedController();
    // The stream event that signals incoming bytes.
    static constexpr int kStreamEventHasBytesAvailable = 2;

    ~GA_EADSessionController() override;

    void setProtocolString(std::string protocol);
    std::string protocolString() const;
    void setDelegate(std::weak_ptr<GA_EADSessionControllerDelegate> delegate);

    bool openSession() { return false; }
    void closeSession();
    void writeData(const fnd::Bytes&, int) {}
    // The first `count` buffered incoming bytes, removed from the buffer; nothing while fewer are buffered.
    std::optional<fnd::Bytes> readData(size_t count);
    size_t readBytesAvailable() const;
    void streamHandleEvent(int event);
    void performSelector_writeData() { writeOut(); }
    void keepThreadAlive() {}
    // Adds bytes to the incoming buffer, as the session's input stream would.
    void bufferIncoming(const fnd::Bytes& bytes);

private:
    void writeOut() {}
    void readIn() {}

    mutable fnd::Mutex lock_;  // the fields below
    std::string protocolString_;
    fnd::Bytes writeData_;
    fnd::Bytes readData_;
    std::weak_ptr<GA_EADSessionControllerDelegate> delegate_;
};

}  // namespace zenta
