#pragma once
// The engine's classic-Bluetooth link controller as far as the facade needs it: one shared instance that
// can be released, a settable delegate and client code, and the connected accessory. The classic link
// carries nothing in this system: no accessory ever connects.
#include <atomic>
#include <memory>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"

namespace zenta {

// The receiver of the classic link's callbacks (the engine facade).
class GA_GenericBTv2ControllerDelegate {
public:
    virtual ~GA_GenericBTv2ControllerDelegate() = default;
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
    std::shared_ptr<fnd::Object> getConnectedEAAccessory() const { return nullptr; }

private:
    mutable fnd::Mutex lock_;
    std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate_;  // under lock_
    std::atomic<int> objClientCode_{5};
};

}  // namespace zenta
