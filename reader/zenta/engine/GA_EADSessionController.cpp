/*
 * Holds incoming accessory bytes in a first-in, first-out buffer behind one mutex: bufferIncoming
 * appends at the back and readData takes from the front. The stream event leads to readIn, whose
 * body is empty, so bytes enter through bufferIncoming alone.
 */
#include "reader/zenta/engine/GA_EADSessionController.h"

#include <mutex>

#include "platform/foundation/Shared.h"

namespace zenta {

std::shared_ptr<GA_EADSessionController> GA_EADSessionController::sharedController() {
    return fnd::Shared<GA_EADSessionController>::instance();
}

GA_EADSessionController::~GA_EADSessionController() { closeSession(); }

void GA_EADSessionController::setProtocolString(std::string protocol) {
    std::lock_guard guard(lock_);
    protocolString_ = std::move(protocol);
}

std::string GA_EADSessionController::protocolString() const {
    std::lock_guard guard(lock_);
    return protocolString_;
}

void GA_EADSessionController::setDelegate(std::weak_ptr<GA_EADSessionControllerDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

void GA_EADSessionController::closeSession() {
    std::lock_guard guard(lock_);
    // Both buffers are emptied, while the protocol string and the delegate stay for later use.
    writeData_.clear();
    readData_.clear();
}

std::optional<fnd::Bytes> GA_EADSessionController::readData(size_t count) {
    std::lock_guard guard(lock_);
    // All or nothing: with 5 bytes buffered, readData(8) returns nullopt and leaves the 5 in
    // place, while readData(0) returns an empty value.
    if (readData_.size() < count) return std::nullopt;
    fnd::Bytes out(readData_.begin(), readData_.begin() + long(count));
    readData_.erase(readData_.begin(), readData_.begin() + long(count));
    return out;
}

size_t GA_EADSessionController::readBytesAvailable() const {
    std::lock_guard guard(lock_);
    return readData_.size();
}

void GA_EADSessionController::streamHandleEvent(int event) {
    if (event == kStreamEventHasBytesAvailable) readIn();
}

void GA_EADSessionController::bufferIncoming(const fnd::Bytes& bytes) {
    std::lock_guard guard(lock_);
    readData_.insert(readData_.end(), bytes.begin(), bytes.end());
}

}  // namespace zenta
