#pragma once
// The process-wide Bluetooth LE central of the Bluetooth readers. The reader facade creates it at start so
// that the radio's power state is known by the time a Bluetooth reader is asked for.
#include <memory>

#include "platform/device/BleCentral.h"
#include "platform/foundation/Object.h"

class ZkBTManager : public fnd::Object, public dev::BleCentralDelegate {
public:
    static std::shared_ptr<ZkBTManager> sharedBTManager();
    // The shared central reports the powered-on state (unknown until the radio's first report).
    static bool BTIsEnable();

    const std::shared_ptr<dev::BleCentral>& centralManager() const { return centralManager_; }

protected:
    void init() override;

private:
    std::shared_ptr<dev::BleCentral> centralManager_;
};
