// Runs every reader reply validator, the old-protocol checks and the unstuffing on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace {

// A published valid result never holds more bytes than the frame it came from.
void checkResult(const zenta::GA_ValidateSignalResult& v, size_t frameSize) {
    if (v.commandDataResult.size() > frameSize) std::abort();
}

}  // namespace

// One validator object serves the whole input, so whatever an earlier call leaves in it is still
// there when the next one runs; a new input starts with a fresh one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fnd::ByteView frame(data, size);
    auto v = fnd::make<zenta::GA_ValidateSignalResult>();
    v->cmdSetDict = fnd::Dictionary{{"kFormatID_Fuzz", 0x60}, {"kSwipeError_Fuzz", 0x61}};
    // Stands in for a timer: the delay is ignored and one slot holds the latest scheduled call, so
    // a newer call replaces an older one and the returned function cancels by emptying the slot.
    std::function<void()> pending;
    v->setDelayedCallScheduler([&pending](double, std::function<void()> call) {
        pending = std::move(call);
        return std::function<void()>([&pending] { pending = nullptr; });
    });
    v->setValidateFinishedObserver([&](int state) {
        if (state < 1 || state > 5) std::abort();
    });

    v->validateSignalResult_C01(frame);
    checkResult(*v, size);
    v->validateSignalResult_C03(frame);
    checkResult(*v, size);
    v->validateSignalResult_C04(frame);
    checkResult(*v, size);
    v->validateSignalResult_C05(frame);
    checkResult(*v, size);
    v->validateSignalResult_C05_WithoutSpecialChecking(frame);
    checkResult(*v, size);
    v->validateSignalResult_C06(frame, false, false);
    checkResult(*v, size);
    v->validateSignalResult_C07(frame);
    checkResult(*v, size);
    v->validateSignalResult_C08(frame, 0);
    checkResult(*v, size);
    v->validateSignalResult_C08(frame, 1);
    checkResult(*v, size);
    // The next three calls have no check of their own; the one after the PadSwiper call sees
    // whatever commandDataResult holds by then.
    v->validateSignalResult_C09(frame);
    v->validateSignalResult_C10(frame);
    v->validateSignalResult_C11(frame, false);
    v->validateSignalResult_PadSwiperGenericCommand(frame);
    checkResult(*v, size);

    // Classic-Bluetooth collection: the input in two pieces, then the delayed final validation.
    const size_t half = size / 2;
    // The half rounds down: 5 bytes split into 2 and 3, and a single byte gives an empty first
    // piece.
    v->validateSignalResult_C06(frame.first(half), true, false);
    v->validateSignalResult_C06(frame.subspan(half), true, false);
    // The slot is emptied before the call runs, so the call may schedule or cancel without
    // destroying the function being executed.
    if (auto call = std::exchange(pending, nullptr)) call();

    // The facade's dispatch for every client code (and the codes without a format), audio and classic.
    for (int code = 0; code <= 15; ++code) {
        for (bool classic : {false, true}) {
            // The parity of the code supplies the fourth argument, so code 4 passes 0 and code 5
            // passes 1.
            zenta::GA_GenericAudioController::dispatchValidation(*v, code, code % 2, frame, classic);
            checkResult(*v, size);
        }
    }
    // Only the last call still scheduled after the 32 dispatches runs here.
    if (auto call = std::exchange(pending, nullptr)) call();

    (void)zenta::GA_ValidateSignalResult::isOldCommandProtocolPrefix(frame);
    (void)zenta::GA_ValidateSignalResult::isValidOldCommandProtocol(frame);
    if (zenta::GA_ValidateSignalResult::removeByteStuffing(frame).size() > size) std::abort();
    (void)zenta::GA_ValidateSignalResult::getExpectedCommandLength_C11(frame);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Two digits make one byte, so 5 characters may give at most 2.
    if (zenta::GA_ValidateSignalResult::hexStringToBytes(text).size() > size / 2) std::abort();
    return 0;
}
