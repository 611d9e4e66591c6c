#include "reader/zenta/engine/GA_GenericBTv2Controller.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/engine/GA_DeviceNameFilter.h"
#include "reader/zenta/engine/GA_EADSessionController.h"
#include "reader/zenta/engine/GA_ReleasableShared.h"

namespace zenta {
namespace {
constexpr char kLogTag[] = "GA_GenericBTv2Controller";
constexpr size_t kClassicHeaderSize = 8;
constexpr size_t kClassicTrailerSize = 1;
constexpr size_t kClassicMinimumSize = 10;
}  // namespace

std::shared_ptr<GA_GenericBTv2Controller> GA_GenericBTv2Controller::sharedInstance() {
    return GA_ReleasableShared<GA_GenericBTv2Controller>::instance();
}

void GA_GenericBTv2Controller::releaseSharedController() { GA_ReleasableShared<GA_GenericBTv2Controller>::release(); }

GA_GenericBTv2Controller::~GA_GenericBTv2Controller() { closeBTv2SessionAndReset(); }

void GA_GenericBTv2Controller::setDelegate(std::weak_ptr<GA_GenericBTv2ControllerDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<GA_GenericBTv2ControllerDelegate> GA_GenericBTv2Controller::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

void GA_GenericBTv2Controller::setTargetDeviceNameArray(std::vector<std::string> names) {
    std::lock_guard guard(lock_);
    targetDeviceNameArray_ = std::move(names);
}

std::vector<std::string> GA_GenericBTv2Controller::targetDeviceNameArray() const {
    std::lock_guard guard(lock_);
    return targetDeviceNameArray_;
}

void GA_GenericBTv2Controller::setTargetProtocolStringArray(std::vector<std::string> protocols) {
    std::lock_guard guard(lock_);
    targetProtocolStringArray_ = std::move(protocols);
}

std::vector<std::string> GA_GenericBTv2Controller::targetProtocolStringArray() const {
    std::lock_guard guard(lock_);
    return targetProtocolStringArray_;
}

void GA_GenericBTv2Controller::startpollingScan_BTv2() {
    std::weak_ptr<GA_GenericBTv2Controller> weak = weakSelf<GA_GenericBTv2Controller>();
    fnd::performAfterDelay(shared_from_this(), "handlePollingScanTimeout_BTv2", {},
                           std::chrono::seconds(pollingScanTimeout_.load()), [weak] {
                               if (auto self = weak.lock()) self->handlePollingScanTimeout_BTv2();
                           });
    fnd::performAfterDelay(shared_from_this(), "pollingScan_BTv2", {}, std::chrono::seconds(1), [weak] {
        if (auto self = weak.lock()) self->pollingScan_BTv2();
    });
}

void GA_GenericBTv2Controller::stopPollingScan_BTv2() {
    fnd::cancelPreviousPerformRequests(this, "handlePollingScanTimeout_BTv2");
    fnd::cancelPreviousPerformRequests(this, "pollingScan_BTv2");
}

void GA_GenericBTv2Controller::closeBTv2SessionAndReset() {
    stopPollingScan_BTv2();
    removeObserver_BTv2();
    {
        std::lock_guard guard(lock_);
        targetDeviceNameArray_.clear();
        targetProtocolStringArray_.clear();
    }
    pollingScanTimeout_.store(1);
    isConnectedBTv2Device_.store(false);
}

void GA_GenericBTv2Controller::performSelector_onBTv2DeviceConnectedAndOpenedSession() {
    isConnectedBTv2Device_.store(true);
    if (auto d = delegate()) d->onBTv2DeviceConnectedAndOpenedSession();
}

void GA_GenericBTv2Controller::onBTv2Error(int error) {
    fnd::cancelPreviousPerformRequests(this, "performSelector_onBTv2DeviceConnectedAndOpenedSession");
    if (error == 0 || error == 1) isConnectedBTv2Device_.store(false);
    if (auto d = delegate()) d->onBTv2Error(error);
}

void GA_GenericBTv2Controller::onBTv2RawDataReceived(const fnd::Bytes& data) {
    const int code = objClientCode_.load();
    fnd::Bytes reply;
    if (isConnectedBTv2DeviceWithProtocolOfZENTA()) {
        if (code != 7 && code != 13) return fnd::Log::info(kLogTag, "*** Not yet implemented ***");
        reply = data;
    } else {
        if (data.size() < kClassicMinimumSize)
            return fnd::Log::error(kLogTag, "ERROR - BTv2 - Invalid command format (9519)");
        reply.assign(data.begin() + kClassicHeaderSize, data.end() - kClassicTrailerSize);
        if (code != 5 && code != 7 && code != 13) return fnd::Log::info(kLogTag, "*** Not yet implemented ***");
    }
    if (auto d = delegate()) d->onBTv2DataReceived(reply);
}

void GA_GenericBTv2Controller::sendBTv2Data(const fnd::Bytes& data, int maxSendDataBlockSize) {
    if (!isConnectedBTv2DeviceWithProtocolOfZENTA()) return;
    GA_EADSessionController::sharedController()->writeData(data, maxSendDataBlockSize);
}

bool GA_GenericBTv2Controller::isAccessoryNameValid(const std::string& name) const {
    std::lock_guard guard(lock_);
    return GA_isDeviceNameAccepted(name, targetDeviceNameArray_);
}

}  // namespace zenta
