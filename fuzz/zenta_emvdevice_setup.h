#pragma once
// The run of an EMV device core fuzz target: one world for the whole run (ended at exit, before the statics
// it refers to), the recording engine installed in place of the link and a delegate that hears nothing.
#include <cstdlib>
#include <memory>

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

private:
    EmvDeviceRun() {
        fnd::Log::setSink([](const fnd::LogLine&) {});  // malformed replies are expected here
        world = new fnd::World();
        engine = std::make_shared<replytest::ReplyEngine>();
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(engine);
        EmvDeviceController::sharedController()->setDelegate(delegate);
        std::atexit([] {
            auto& run = shared();
            delete run.world;
            run.world = nullptr;
        });
    }
};

}  // namespace zenta::fuzzing
