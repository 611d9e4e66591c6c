// A multi-block EMV reply (an online request of 600 bytes in three channel frames) through the EMV device
// core's receive path, block reassembly with its acknowledgements, frame validation and decoding, up to
// the scheduled callback report; the recording engine stands in for the link.
#include <benchmark/benchmark.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/tests/EmvReplyEngine.h"

namespace {

using namespace zenta;

void BM_MultiBlockEmvReply(benchmark::State& state) {
    fnd::Log::setSink([](const fnd::LogLine&) {});
    fnd::World world;
    auto engine = std::make_shared<replytest::ReplyEngine>();
    EmvDeviceController::registerClass();
    EmvDevice_EngineApi::install(engine);
    auto core = EmvDeviceController::sharedController();
    auto delegate = std::make_shared<EmvDeviceControllerDelegate>();
    core->setDelegate(delegate);
    auto data = EmvDeviceController::cmdTempData();
    data->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0C000001");
    EmvDeviceController::commModeController()->setCommMode(CommunicationMode_Audio);

    const fnd::Bytes frame = replytest::apiFrame(0x0248, 0, replytest::tlv({{"DF3B", std::string(1200, 'A')}}));
    const size_t third = frame.size() / 3;
    const fnd::Dictionary blocks[] = {
        replytest::channelResult(fnd::Bytes(frame.begin(), frame.begin() + third), 0, 2),
        replytest::channelResult(fnd::Bytes(frame.begin() + third, frame.begin() + 2 * third), 1, 2),
        replytest::channelResult(fnd::Bytes(frame.begin() + 2 * third, frame.end()), 2, 2),
    };
    for (auto _ : state) {
        core->resetAllCommandDataDict();
        data->setAllCommandData("apiCommandName", "HostCmd_StartEmv_0x8200");
        for (const auto& block : blocks) core->onDataReceived(block);
        world.runUntilIdle();
        core->ResetTimerAndResetTempData();
        benchmark::DoNotOptimize(engine->take());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_MultiBlockEmvReply);

}  // namespace
