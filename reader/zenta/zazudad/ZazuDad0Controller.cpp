// Creation, hand-over of settings to the link engine, resets and release, link events, and the helpers
// every other part of the engine uses to reach the host, the delegate and the worker threads.
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"

namespace zenta {
namespace {

constexpr int kModeUnknown = 0, kModeAudio = 1, kModeBTv2 = 2, kModeBTv4 = 3;

// The shared engine over the shared link engine.
struct SharedZazuDad0 {
    std::shared_ptr<ZazuDad0Controller> controller =
        ZazuDad0Controller::create(std::make_shared<ZazuDad0_GALinkEngine>());
};

}  // namespace

std::shared_ptr<ZazuDad0Controller> ZazuDad0Controller::sharedController() {
    return fnd::Shared<SharedZazuDad0>::instance()->controller;
}

std::shared_ptr<ZazuDad0Controller> ZazuDad0Controller::create(std::shared_ptr<ZazuDad0_LinkEngine> link) {
    return fnd::make<ZazuDad0Controller>(std::move(link));
}

ZazuDad0Controller::ZazuDad0Controller(std::shared_ptr<ZazuDad0_LinkEngine> link) : link_(std::move(link)) {}

ZazuDad0Controller::~ZazuDad0Controller() {
    // The release without this object's own delayed calls (none can be pending: each holds its target).
    bool released = false;
    {
        std::lock_guard guard(lock_);
        released = std::exchange(temp_.isReleasedAudioResource, true);
    }
    if (released) return;
    link_->stopGA_GenericAudioController();
    link_->setDelegate({});
    link_->releaseSharedController();
}

void ZazuDad0Controller::init() {
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.connectRetryCountBTv4 = 0; });
    initAllObject();
}

// ===== Host, delegate, threads =====

void ZazuDad0Controller::setHost(std::weak_ptr<ZazuDadHost> host) {
    std::lock_guard guard(lock_);
    host_ = std::move(host);
}

std::shared_ptr<ZazuDad0ControllerDelegate> ZazuDad0Controller::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

int ZazuDad0Controller::commMode() const {
    std::shared_ptr<ZazuDadHost> host;
    {
        std::lock_guard guard(lock_);
        host = host_.lock();
    }
    return host ? host->commMode() : kModeUnknown;
}

void ZazuDad0Controller::setCommMode(int mode) {
    std::shared_ptr<ZazuDadHost> host;
    {
        std::lock_guard guard(lock_);
        host = host_.lock();
    }
    if (host) host->setCommMode(mode);
}

void ZazuDad0Controller::updateControllerState(int state) {
    std::shared_ptr<ZazuDadHost> host;
    {
        std::lock_guard guard(lock_);
        host = host_.lock();
    }
    if (host) host->updateControllerState(state);
}

void ZazuDad0Controller::report(std::function<void(ZazuDad0ControllerDelegate&)> call) {
    fnd::DispatchQueue::main().async([w = weakSelf<ZazuDad0Controller>(), call = std::move(call)] {
        auto self = w.lock();
        if (!self) return;
        if (auto d = self->delegate()) call(*d);
    });
}

void ZazuDad0Controller::postToMain(std::function<void(ZazuDad0Controller&)> block) {
    fnd::DispatchQueue::main().async([w = weakSelf<ZazuDad0Controller>(), block = std::move(block)] {
        if (auto self = w.lock()) block(*self);
    });
}

void ZazuDad0Controller::onThread(const fnd::Thread& thread, std::function<void(ZazuDad0Controller&)> work) {
    if (!thread) return;
    fnd::performOnThread(
        thread,
        [w = weakSelf<ZazuDad0Controller>(), work = std::move(work)] {
            if (auto self = w.lock()) work(*self);
        },
        false);
}

ZazuDad0_CmdTempData ZazuDad0Controller::cmdTempData() const {
    std::lock_guard guard(lock_);
    return temp_;
}

void ZazuDad0Controller::updateCmdTempData(const std::function<void(ZazuDad0_CmdTempData&)>& change) {
    std::lock_guard guard(lock_);
    change(temp_);
}

void ZazuDad0Controller::triggerCallback_onError(int errorType, const std::string& message) {
    report([errorType, message](ZazuDad0ControllerDelegate& d) { d.onZazuDad0Error(errorType, message); });
}

// ===== Set-up and configuration =====

void ZazuDad0Controller::initAllObject() {
    updateCmdTempData([](ZazuDad0_CmdTempData& t) {
        t.isReleasedAudioResource = false;
        t.isConnectingBTv4Device = false;
        t.isRetryingConnectionBTv4 = false;
    });
    setAmountErrorType_.store(GlobalEmvEnum::ErrorType_InvalidInput);
    updateClientSetting();
    updateControllerState(1);
    // The communication mode belongs to the EMV device core, which sets it whenever it connects a link.
}

void ZazuDad0Controller::setDelegate(std::weak_ptr<ZazuDad0ControllerDelegate> delegate) {
    const bool detach = delegate.expired();
    {
        std::lock_guard guard(lock_);
        delegate_ = std::move(delegate);
    }
    if (detach) {
        link_->setDelegate({});
        return;
    }
    if (link_->isReleasedAudioResource()) initAllObject();
    updateClientSetting();
}

void ZazuDad0Controller::updateClientSetting() {
    if (!delegate()) return;
    link_->setDelegate(weakSelf<ZazuDad0Controller>());
    link_->setClientCode(kClientCode);
    link_->setCmdSetDictForValidation(ZazuDad0_FormatProtocol::GetCmdSetDict());
    link_->setDetectDeviceChange(true);
}

void ZazuDad0Controller::updateControllerDelegateSetting(int /*btGeneration*/) {
    if (delegate()) {
        link_->setDelegate(weakSelf<ZazuDad0Controller>());
        link_->setClientCode(kClientCode);
        link_->setCmdSetDictForValidation(ZazuDad0_FormatProtocol::GetCmdSetDict());
    }
    updateControllerState(1);
}

void ZazuDad0Controller::clearDeviceProductDict() {
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.unifiedDeviceInfoDict.set("firmwareVersion", "0"); });
}

bool ZazuDad0Controller::isDevicePresent() {
    switch (commMode()) {
        case kModeAudio: return link_->isDevicePresent();
        case kModeBTv2: return link_->isConnectedBTv2Device();
        case kModeBTv4: return link_->isBTv4DeviceConnected();
        default: return false;
    }
}

bool ZazuDad0Controller::isAllowMicrophoneUsage() { return link_->isAllowMicrophoneUsage(); }

// ===== Reset and release =====

void ZazuDad0Controller::cancelAllCallbackSelector() { fnd::cancelPreviousPerformRequests(target()); }

void ZazuDad0Controller::ResetTimerAndResetTempData() {
    cancelAllCallbackSelector();
    stopTimerInAllThread();
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.clearCmdTempData(); });
    link_->clearCommandHistory();
    updateControllerState(1);
}

void ZazuDad0Controller::resetZazuDad0Controller() {
    ResetTimerAndResetTempData();
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.clearPresetAmountData(); });
}

void ZazuDad0Controller::stopZazuDad0() {
    ResetTimerAndResetTempData();
    link_->stopGA_GenericAudioController();
}

void ZazuDad0Controller::releaseAudioResource() {
    bool released = false;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) { released = std::exchange(t.isReleasedAudioResource, true); });
    if (released) return;
    cancelAllCallbackSelector();
    link_->stopGA_GenericAudioController();
    link_->setDelegate({});
    link_->releaseSharedController();
}

void ZazuDad0Controller::triggerInvalidModeError_Unknown() {
    triggerCallback_onError(GlobalEmvEnum::ErrorType_CommLinkUninitialized,
                            "GlobalEmvEnum_ErrorType_CommLinkUninitialized");
}
void ZazuDad0Controller::triggerInvalidModeError_Audio() {
    triggerCallback_onError(GlobalEmvEnum::ErrorType_InvalidFunctionInAudioMode,
                            "GlobalEmvEnum_ErrorType_InvalidFunctionInAudioMode");
}
void ZazuDad0Controller::triggerInvalidModeError_BTv2() {
    triggerCallback_onError(GlobalEmvEnum::ErrorType_InvalidFunctionInBTv2Mode,
                            "GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode");
}
void ZazuDad0Controller::triggerInvalidModeError_BTv4() {
    triggerCallback_onError(GlobalEmvEnum::ErrorType_InvalidFunctionInBTv4Mode,
                            "GlobalEmvEnum_ErrorType_InvalidFunctionInBTv4Mode");
}

// ===== Link engine callbacks =====

void ZazuDad0Controller::onDevicePlugged() {
    if (commMode() == kModeAudio) {
        resetZazuDad0Controller();
        link_->clearCommandHistory();
    }
    report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0DevicePlugged(); });
}

void ZazuDad0Controller::onDeviceUnplugged() {
    if (commMode() == kModeAudio) {
        resetZazuDad0Controller();
        link_->clearCommandHistory();
    }
    report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0DeviceUnplugged(); });
}

void ZazuDad0Controller::onEvent(int event) {
    using namespace GlobalEmvEnum;
    switch (event) {
        case 0: case 3: case 7: case 8:
            ResetTimerAndResetTempData();
            break;
        case 1: case 2:
            ResetTimerAndResetTempData();
            setCommMode(kModeUnknown);
            break;
        case 5:
            ResetTimerAndResetTempData();
            report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0Interrupted(); });
            break;
        case 10:
            ResetTimerAndResetTempData();
            triggerCallback_onError(ErrorType_Unknown, "GlobalEmvEnum_ErrorType_Unknown: Err_UKN_4");
            break;
        case 12:
            ResetTimerAndResetTempData();
            triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: CRC");
            break;
        case 13:
            triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Command format error 1.");
            break;
        case 14:
            triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Command format error 2.");
            break;
        default:
            break;
    }
}

void ZazuDad0Controller::onAudioStateChange(int state) {
    if (state == GA_AudioState_Sent) handleWaitingForResultCmd();
}

void ZazuDad0Controller::onDataReceived(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte) {
    if (!delegate()) return;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.currReceivedCmdID = cmdID;
        t.currCmdResendByte = cResendByte;
    });
    // The id and resend byte travel with the frame: a second frame may arrive before the first is decoded.
    onThread(link_->sendAndDecodeThread(), [cmdID, data, cResendByte](ZazuDad0Controller& self) {
        self.ZazuDad0DecodeCommandData(cmdID, data, cResendByte);
    });
}

}  // namespace zenta
