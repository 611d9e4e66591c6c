#pragma once
// The engine's two Bluetooth link controllers as far as the facade needs them: one shared instance each,
// a settable delegate and client code, a release that forgets the instance, the connected accessory or
// peripheral, and the identifier text. The classic link carries nothing in this system; the LE link gains
// its transport separately and keeps this surface.
#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"

namespace zenta {

// Receivers of the link controllers' callbacks (the engine facade). The callbacks themselves belong to the
// transport; this is the type the controllers hold, weakly.
class GA_GenericBTv2ControllerDelegate {
public:
    virtual ~GA_GenericBTv2ControllerDelegate() = default;
};
class GA_GenericBTv4ControllerDelegate {
public:
    virtual ~GA_GenericBTv4ControllerDelegate() = default;
};

class GA_GenericBTv2Controller : public fnd::Object {
public:
    static std::shared_ptr<GA_GenericBTv2Controller> sharedInstance();
    // Forgets the shared instance; the next sharedInstance() creates a new one.
    static void releaseSharedController();

    void setDelegate(std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate);
    std::shared_ptr<GA_GenericBTv2ControllerDelegate> delegate() const;
    void setObjClientCode(int code) { objClientCode_.store(code); }
    int objClientCode() const { return objClientCode_.load(); }
    bool isConnectedBTv2Device() const { return false; }
    // No accessory is ever connected over the classic link.
    std::shared_ptr<fnd::Object> getConnectedEAAccessory() const { return nullptr; }

private:
    mutable fnd::Mutex lock_;
    std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate_;  // under lock_
    std::atomic<int> objClientCode_{5};
};

class GA_GenericBTv4Controller : public fnd::Object {
public:
    static std::shared_ptr<GA_GenericBTv4Controller> sharedInstance();
    static void releaseSharedController();

    void setDelegate(std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate);
    std::shared_ptr<GA_GenericBTv4ControllerDelegate> delegate() const;
    void setBTv4ObjClientCode(int code) { objClientCode_.store(code); }
    int objClientCode() const { return objClientCode_.load(); }
    bool isConnectedBTv4Device() const { return false; }
    // The connected reader's peripheral, or nothing.
    virtual std::shared_ptr<fnd::Object> getConnectedPeripheral() const { return nullptr; }
    // The peripheral's identifier as text; empty for no peripheral.
    virtual std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) const;

private:
    mutable fnd::Mutex lock_;
    std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate_;  // under lock_
    std::atomic<int> objClientCode_{7};
};

}  // namespace zenta
