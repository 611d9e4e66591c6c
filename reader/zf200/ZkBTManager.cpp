#include "reader/zf200/ZkBTManager.h"

#include "platform/foundation/Shared.h"

std::shared_ptr<ZkBTManager> ZkBTManager::sharedBTManager() { return fnd::Shared<ZkBTManager>::instance(); }

bool ZkBTManager::BTIsEnable() {
    return sharedBTManager()->centralManager()->state() == dev::BleManagerState::PoweredOn;
}

void ZkBTManager::init() {
    centralManager_ = dev::BleCentral::create(std::static_pointer_cast<dev::BleCentralDelegate>(sharedSelf<ZkBTManager>()));
}
