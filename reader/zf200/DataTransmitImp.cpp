/*
 * Queues a private copy of each frame for the shared Bluetooth manager, so the caller may reuse
 * its buffer at once.
 */
#include "reader/zf200/DataTransmitImp.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Shared.h"
#include "reader/zf200/ZkBTManager.h"

namespace zf200 {

std::shared_ptr<DataTransmitImp> DataTransmitImp::sharedInstance() { return fnd::Shared<DataTransmitImp>::instance(); }

int32_t DataTransmitImp::_arq_send_frame(const uint8_t* bytes, int32_t len) {
    // Nothing is queued for these; a zero length still queues an empty frame.
    if (bytes == nullptr || len < 0) return len;
    fnd::Bytes copy(bytes, bytes + len);
    fnd::DispatchQueue::global().async(
        [copy = std::move(copy)] { ZkBTManager::sharedBTManager()->sendToDevice(copy); });
    return len;
}

}  // namespace zf200
