// Creation, hand-over of settings to the link engine, resets and release, link events, and the helpers
// every other part of the engine uses to reach the host, the delegate and the worker threads.
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvcommon/LegacyCoreOperations.h"

namespace zenta {
namespace {

constexpr int kModeUnknown = 0, kModeAudio = 1, kModeBTv2 = 2, kModeBTv4 = 3;

}  // namespace

template class LegacyCore<ZazuDad0Controller, ZazuDad0Family>;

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

// ===== Host =====

int ZazuDad0Controller::commMode() const {
    const auto h = host();
    return h ? h->commMode() : kModeUnknown;
}

void ZazuDad0Controller::setCommMode(int mode) {
    if (auto h = host()) h->setCommMode(mode);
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

// ===== Reset and release =====

void ZazuDad0Controller::cancelAllCallbackSelector() { fnd::cancelPreviousPerformRequests(target()); }

void ZazuDad0Controller::ResetTimerAndResetTempData() {
    cancelAllCallbackSelector();
    stopTimerInAllThread();
    updateCmdTempData([](ZazuDad0_CmdTempData& t) {
        t.clearCmdTempData();
        // A request the reader made is over with the command it belonged to.
        t.isRequestSetAmountByDevice = false;
    });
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
        // A reply that fails its length or format check is lost as one that fails its checksum: the command waiting
        // for it is over, and the engine takes the next one.
        case 13:
            ResetTimerAndResetTempData();
            triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Command format error 1.");
            break;
        case 14:
            ResetTimerAndResetTempData();
            triggerCallback_onError(ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Command format error 2.");
            break;
        default:
            break;
    }
}

}  // namespace zenta
