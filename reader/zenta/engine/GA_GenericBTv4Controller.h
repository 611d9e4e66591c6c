#pragma once
// The engine's Bluetooth LE link controller, the surface the facade uses: one shared instance that can be
// released, a settable delegate and client code, the connected peripheral and its identifier text. It has
// no transport of its own, so no peripheral is ever connected through it.
#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"

namespace zenta {

// The receiver of the LE link's callbacks (the engine facade).
class GA_GenericBTv4ControllerDelegate {
public:
    virtual ~GA_GenericBTv4ControllerDelegate() = default;
};

class GA_GenericBTv4Controller : public fnd::Object {
public:
    static std::shared_ptr<GA_GenericBTv4Controller> sharedInstance();
    // Forgets the shared instance; the next sharedInstance() creates a new one.
    static void releaseSharedController();

    void setDelegate(std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate);
    std::shared_ptr<GA_GenericBTv4ControllerDelegate> delegate() const;
    void setBTv4ObjClientCode(int code) { objClientCode_.store(code); }
    int objClientCode() const { return objClientCode_.load(); }
    bool isConnectedBTv4Device() const { return false; }
    // The connected reader's peripheral, or nothing.
    std::shared_ptr<fnd::Object> getConnectedPeripheral() const { return nullptr; }
    // The peripheral's identifier as text; empty for no peripheral.
    std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) const;

private:
    mutable fnd::Mutex lock_;
    std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate_;  // under lock_
    std::atomic<int> objClientCode_{7};
};

}  // namespace zenta
