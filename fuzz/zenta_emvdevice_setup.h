#pragma once
// The run of an EMV device core fuzz target: one world for the whole run (ended at exit, before the statics
// it refers to), the recording engine installed in place of the link and a delegate that hears nothing.
// Each input ends with endInput(), which leaves the core as the run found it: what one input allocates is
// freed before the next, so the leak check does not run after every input, and an input replays alone.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/tests/EmvReplyEngine.h"

namespace zenta::fuzzing {

struct EmvDeviceRun {
    fnd::World* world = nullptr;
    std::shared_ptr<EmvDeviceControllerDelegate> delegate = std::make_shared<EmvDeviceControllerDelegate>();
    std::shared_ptr<replytest::ReplyEngine> engine;

    static EmvDeviceRun& shared() {
        static EmvDeviceRun run;
        return run;
    }

    // No timer or queued call, the command record and the core's data as before the first input, nothing
    // left unread in the engine.
    void endInput() {
        auto core = EmvDeviceController::sharedController();
        core->ResetTimerAndResetTempData();
        core->resetSessionTokenData();
        auto t = EmvDeviceController::cmdTempData();
        t->clearPresetAmountData();
        t->clearTarvoBatchExApduTempData();
        t->clearDeviceProductDict();
        t->setTimerInfoDict({});
        t->setAllCommandDataDict({});
        t->setAllReceivedDataDict({});
        t->setAmountDataDict({});
        t->setAckCommandDataDict({});
        t->setAllBlockData({});
        t->setPrinterCommandDataDict({});
        t->setEmvTransactionLogResultArray({});
        t->setOneTimeCallbackDict({});
        t->setInjectMasterKeyInputDict({});
        t->setPrintModeDict({});
        t->setCurrApiCore(apiCore);
        t->setCallbackType(callbackType);
        t->setContinuousNackCounter(0);
        world->runUntilIdle();
        engine->take();
    }

private:
    std::string apiCore;
    int callbackType = 0;
    EmvDeviceRun() {
        fnd::Log::setSink([](const fnd::LogLine&) {});  // malformed replies are expected here
        world = new fnd::World();
        engine = std::make_shared<replytest::ReplyEngine>();
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(engine);
        EmvDeviceController::sharedController()->setDelegate(delegate);
        apiCore = EmvDeviceController::cmdTempData()->currApiCore();
        callbackType = EmvDeviceController::cmdTempData()->callbackType();
        // The crypto library starts now, so that its exit handler runs after the one below: started later on
        // a worker thread, it would clean up before the world ends that thread, whose state it would leave.
        (void)fnd::crypto::sha256({});
        std::atexit([] {
            auto& run = shared();
            delete run.world;
            run.world = nullptr;
        });
    }
};

}  // namespace zenta::fuzzing
