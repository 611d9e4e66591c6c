// The Bluetooth road of the engine facade: commands framed, stuffed or cut into sub-packets and written over the
// LE or classic link; reply pieces cut back into frames on "cmdValidateThread" and validated as on the audio
// road; link events passed on to the two scan-and-connection delegates.
#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "reader/zenta/engine/GA_BTv4PeripheralService.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace zenta {
namespace {

// Builds command frames, hands them to the shared LE or classic link object, and turns incoming
// pieces into replies for validation. A send takes one snapshot of the child objects, stops if
// there is no builder or the link is down, frames the command by client code, and reports the Sent
// state. Most received pieces are queued to the validate thread, where handlers feed btAssembler_
// under lock_ and deliver the finished replies after releasing it. The client code picks the
// framing, the reassembly handler and which link events reach the delegate. isWritingValueBlock_
// ties a send to the link's write confirmation: it is set before the write and cleared by the
// confirmation event.
constexpr char kLogTag[] = "GA_GenericAudioController";
// Searched for as text in a hex dump, so it must keep the upper-case, separator-free form that the
// dump uses.
constexpr char kFixedReply[] = "6607003F000003E801BD";
// Wait between two checks of an AABB buffer that still holds unfinished bytes.
constexpr double kAABBRecheckSeconds = 0.15;
// Silence after the latest C11 piece before the collected bytes are dropped.
constexpr double kC11DropSeconds = 8.0;
// Bytes per block on the classic link when the caller gives no usable size. It is also forced on
// accessories without the ZENTA protocol, together with the longer delay below.
constexpr int kDefaultBlockSize = 100;
constexpr double kDefaultBlockDelay = 0.12;
constexpr double kOtherAccessoryBlockDelay = 0.15;
constexpr double kClient11Poll = 0.005;
constexpr double kClient12Poll = 0.2;

// File-level values, so they are shared by the whole process rather than held per controller. They
// are atomic because setters and senders may run on different threads.
std::atomic<int> subDataSizeInBle{80};
// 0 means write with response, 1 without. The packet loop for client code 11 reads it to decide
// whether to wait for confirmations.
std::atomic<int> writeResponseMode{0};

bool isCode11Or12(int code) { return code == 11 || code == 12; }

// Matches the pattern anywhere inside the piece, but only if it lies there whole; a pattern split
// over two pieces is not found.
bool hasFixedReply(fnd::ByteView piece) {
    return GA_DataConversions::nsDataToHexString(piece).find(kFixedReply) != std::string::npos;
}

std::shared_ptr<GA_GenericBTv4Controller> ble() { return GA_GenericBTv4Controller::sharedInstance(); }
std::shared_ptr<GA_GenericBTv2Controller> classic() { return GA_GenericBTv2Controller::sharedInstance(); }

// A negative or absent size gives 100, while 0 is accepted as given. In sendBTv2DataByBlock a size
// of 0 then leads to blocks of one byte for a frame that is not empty.
int blockSizeOf(const fnd::Dictionary& dict) {
    if (dict.contains("blockSize") && dict["blockSize"].intValue() >= 0) return int(dict["blockSize"].intValue());
    return kDefaultBlockSize;
}

}  // namespace

// --- Settings and conversions --------------------------------------------------------------------------------

void GA_GenericAudioController::setBleSubDataSize(int size) { subDataSizeInBle.store(size); }

int GA_GenericAudioController::bleSubDataSize() { return subDataSizeInBle.load(); }

// The mode is kept in two places that must agree: the copy here decides whether the sender waits,
// and the one in the peripheral service is for the link. Change both together, or the sender could
// wait for confirmations that do not come.
void GA_GenericAudioController::selectWriteWithOrWithoutResponse(bool withoutResponse) {
    writeResponseMode.store(withoutResponse ? 1 : 0);
    GA_BTv4PeripheralService::setWriteResponseMode(withoutResponse ? 1 : 0);
}

void GA_GenericAudioController::setDelayForWriteWithoutResponse(double units) {
    GA_BTv4PeripheralService::setWriteWithoutResponseDelayInterval(units);
}

fnd::Bytes GA_GenericAudioController::addByteStuffing(fnd::ByteView frame) {
    return GA_ValidateSignalResult::addByteStuffing(frame);
}

std::vector<fnd::Bytes> GA_GenericAudioController::repackageForC08_BLE_Array(fnd::ByteView frame) {
    // The size is read anew for each frame, so a change through setBleSubDataSize applies from the
    // next frame and not to packets already cut.
    return zenta::repackageForC08_BLE_Array(frame, subDataSizeInBle.load());
}

uint8_t GA_GenericAudioController::calculateC08_BleChecksum(const uint8_t* bytes, int length) {
    // The zenta:: prefix selects the namespace function. Without it the name would find this
    // member, which takes the same arguments, and the call would recurse without end.
    return zenta::calculateC08_BleChecksum(bytes, length);
}

// --- Send ----------------------------------------------------------------------------------------------------

GA_GenericAudioController::Children GA_GenericAudioController::beginBluetoothSend() {
    // Both debug strings are emptied before the link is checked, so a send that stops early still
    // leaves them cleared. Callers go on with the returned snapshot and must test its builder for
    // null before using it.
    Children c = children();
    if (c.validator) c.validator->Debug_ReceivedHexString.clear();
    if (c.builder) c.builder->Debug_SendHexString.clear();
    return c;
}

// Needs a non-null c.builder, which the callers check first. Only the EmvDevice client code is
// framed here; other codes get an empty result.
fnd::Bytes GA_GenericAudioController::frameForDictionary(const Children& c, const fnd::Dictionary& apiCommand) {
    if (objClientCode_.load() != GA_ClientCode_EmvDevice) {
        fnd::Log::info(kLogTag, "Do not yet implemented this part for other ClientCode");
        return {};
    }
    const std::string id = apiCommand["apiCommandID"].stringValue();
    fnd::Bytes bytes;
    // Command "55" carries its bytes ready-made and is neither framed nor stuffed; if
    // apiCommandData holds no bytes, the result stays empty. Other ids go through the builder, and
    // "50" is stuffed on top of that.
    if (id == "55") {
        if (const auto* data = apiCommand["apiCommandData"].bytes()) bytes = *data;
    } else {
        bytes = c.builder->getWholeCommandData_C11(apiCommand);
        if (id == "50") bytes = addByteStuffing(bytes);
    }
    if (id == "55" || id == "50") c.builder->Debug_SendHexString = fnd::toHex(bytes);
    return bytes;
}

void GA_GenericAudioController::sendBTv4Data(const fnd::Dictionary& apiCommand) {
    const Children c = beginBluetoothSend();
    if (!c.builder) return;
    auto link = ble();
    if (!link->isConnectedBTv4Device()) return;
    // A test command skips framing: the link gets the caller's whole dictionary unchanged.
    if (apiCommand["isBluetoothTesting"].boolValue()) {
        fnd::Log::info(kLogTag, "isBluetoothTesting == YES");
        link->sendBTv4DataWithDict(apiCommand);
        TriggerCallback_AudioStateChange(GA_AudioState_Sent);
        return;
    }
    const fnd::Bytes bytes = frameForDictionary(c, apiCommand);
    // The choice of write type is passed on only if the caller made one; otherwise the link's
    // plain send decides.
    if (apiCommand.contains("isWithResponse")) {
        link->sendBTv4DataWithDict({{"data", bytes}, {"isWithResponse", apiCommand["isWithResponse"]}});
    } else {
        link->sendBTv4Data(bytes);
    }
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

// Uses command format 0 and asks for a write with response.
void GA_GenericAudioController::sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data) {
    sendBTv4Data(cmdID, isResend, data, 0, true);
}

// Blocks the caller until onBTv4DidWriteValue clears the flag, the link drops or the timeout
// passes. It returns nothing, so the caller cannot tell these apart and must check the connection
// itself. The step sets how long each turn of the run loop may last, and so how soon a change is
// noticed.
void GA_GenericAudioController::waitForWriteConfirmation(double step) {
    auto link = ble();
    auto& loop = fnd::RunLoop::current();
    const auto deadline = fnd::Clock::now() + GA_BTv4PeripheralService::kWriteConfirmationTimeout;
    while (isWritingValueBlock_.load() && link->isConnectedBTv4Device()) {
        if (fnd::Clock::now() > deadline) {
            fnd::Log::error(kLogTag, "write not confirmed in time; waiting no longer");
            // Clears the flag by hand, since no confirmation did; the send then carries on as if
            // the write had been confirmed.
            isWritingValueBlock_.store(false);
            return;
        }
        // Turns the run loop instead of sleeping, so that events due on this thread are still
        // handled, the awaited confirmation among them. Other work on the loop can therefore run
        // in the middle of a send.
        loop.runUntil(fnd::Clock::now() + fnd::fromSeconds(step));
    }
}

// Three roads by client code: 11 cuts the frame into packets and may wait after each, 12 writes it
// whole and waits once, and the others write it whole without waiting here. Codes 11 and 12 report
// Sent before the first write, the others after the write and the history entry.
void GA_GenericAudioController::sendBTv4Data(uint8_t cmdID, bool isResend, fnd::ByteView data, int commandFormat,
                                             bool isWithResponse) {
    const Children c = beginBluetoothSend();
    if (!c.builder) return;
    auto link = ble();
    if (!link->isConnectedBTv4Device()) return;
    const int code = objClientCode_.load();
    fnd::Bytes frame = c.builder->getWholeCommandData(cmdID, isResend, data, false, false, commandFormat)
                           .value_or(fnd::Bytes());
    if (code == 11) {
        TriggerCallback_AudioStateChange(GA_AudioState_Sent);
        for (const auto& packet : repackageForC08_BLE_Array(frame)) {
            // Must be set before the write. If the confirmation came between the write and a later
            // store, the store would overwrite it and the wait would run to its timeout.
            isWritingValueBlock_.store(true);
            link->sendBTv4Data(packet);
            // In mode 1 the packets follow one another without a pause here, because the wait only
            // makes sense for writes that are confirmed.
            if (writeResponseMode.load() == 0) waitForWriteConfirmation(kClient11Poll);
            // Once the link is lost the remaining packets are given up; the history entry below is
            // still made.
            if (!link->isConnectedBTv4Device()) break;
        }
    } else if (code == 12) {
        TriggerCallback_AudioStateChange(GA_AudioState_Sent);
        isWritingValueBlock_.store(true);
        link->sendBTv4Data(frame);
        // Unlike the packet road, this waits whatever writeResponseMode says.
        waitForWriteConfirmation(kClient12Poll);
    } else {
        // Only these two client codes use byte stuffing, and command 0x55 is left out of it, as in
        // sendBTv2Data_OldCmdFormat.
        if ((code == GA_ClientCode_ZazuDad || code == GA_ClientCode_EmvDevice) && cmdID != 0x55)
            frame = addByteStuffing(frame);
        link->sendBTv4DataWithDict({{"data", frame}, {"isWithResponse", isWithResponse}});
    }
    // Reached even after a broken packet loop or a wait that timed out, so an entry records a send
    // that was tried, not one that was confirmed.
    addHistory({{"cCmdID", int(cmdID)}, {"isReceived", false}, {"isResend", isResend}});
    if (code == 11) {
        // Selects the acknowledgements the delegate hears about: a single byte 0x01, or nine bytes
        // starting with 0x07, sent as command 0xF1. For example, 0xF1 with data 01 is reported
        // while the link is up, but 0xF1 with data 02 is not.
        const bool ackOfInterest =
            (data.size() == 1 && data[0] == 0x01) || (data.size() == 9 && data[0] == 0x07);
        if (cmdID == 0xF1 && link->isConnectedBTv4Device() && ackOfInterest)
            callBTv4Delegate<GA_BTv4Delegate::OnDidWriteData>([](auto& d) { d.onBTv4DidWriteData(); });
    } else if (code != 12) {
        TriggerCallback_AudioStateChange(GA_AudioState_Sent);
    }
}

// Hands the whole frame to the link along with the block size, unlike the old-format send, which
// cuts and times the blocks in this class.
void GA_GenericAudioController::sendBTv2Data(const fnd::Dictionary& apiCommand) {
    const Children c = beginBluetoothSend();
    if (!c.builder) return;
    auto link = classic();
    if (!link->isConnectedBTv2Device()) {
        fnd::Log::info(kLogTag, "BTv2 device has not yet been connected to the App.");
        return;
    }
    link->sendBTv2Data(frameForDictionary(c, apiCommand), blockSizeOf(apiCommand));
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

void GA_GenericAudioController::sendBTv2Data_OldCmdFormat(const fnd::Dictionary& command) {
    const Children c = beginBluetoothSend();
    if (!c.builder) return;
    if (!classic()->isConnectedBTv2Device()) return;
    const auto cmdID = uint8_t(command["cCmdID"].intValue());
    const bool isResend = command["isResend"].boolValue();
    // Null when the dictionary holds no bytes under this key; the command is then framed with
    // empty data.
    const fnd::Bytes* data = command["data"].bytes();
    fnd::Bytes frame =
        c.builder->getWholeCommandData(cmdID, isResend, data ? fnd::ByteView(*data) : fnd::ByteView(), false, false)
            .value_or(fnd::Bytes());
    const int code = objClientCode_.load();
    if ((code == GA_ClientCode_ZazuDad || code == GA_ClientCode_EmvDevice) && cmdID != 0x55)
        frame = addByteStuffing(frame);
    double delay = kDefaultBlockDelay;
    // A delay of 0 is accepted and makes all blocks due at once; a negative or absent value keeps
    // 0.12 seconds.
    if (command.contains("sendNextBlockDelay") && command["sendNextBlockDelay"].doubleValue() >= 0)
        delay = float(command["sendNextBlockDelay"].doubleValue());
    // Only schedules the blocks when there is more than one, so the history entry and the Sent
    // state below come before the last bytes are written.
    sendBTv2DataByBlock(frame, blockSizeOf(command), float(delay));
    addHistory({{"cCmdID", int(cmdID)}, {"isReceived", false}, {"isResend", isResend}, {"isSentAck", cmdID == 0xF1}});
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

// Spreads a long frame over timed writes. With 250 bytes, a block size of 100 and a delay of 0.12,
// blocks fall due after 0.12, 0.24 and 0.36 seconds. An accessory without the ZENTA protocol has
// both values replaced, giving 0.15, 0.30 and 0.45 seconds.
void GA_GenericAudioController::sendBTv2DataByBlock(fnd::ByteView frame, int blockSize, float sendNextBlockDelay) {
    double delay = sendNextBlockDelay;
    if (!classic()->isConnectedBTv2DeviceWithProtocolOfZENTA()) {
        blockSize = kDefaultBlockSize;
        delay = kOtherAccessoryBlockDelay;
    }
    // A frame that fits in one block, or an empty one, is written at once with no delay.
    if (frame.size() <= size_t(std::max(blockSize, 0))) {
        classic()->sendBTv2Data(fnd::Bytes(frame.begin(), frame.end()), blockSize);
        return;
    }
    const auto self = sharedSelf<GA_GenericAudioController>();
    int k = 0;
    // Each delay counts from now, not from the block before, hence the factor k; with equal delays
    // the blocks would fall due together. The closure owns its block and a reference to the
    // controller, so both outlive this call.
    for (auto& block : cutIntoBlocks(frame, size_t(std::max(blockSize, 1)))) {
        ++k;
        fnd::performAfterDelay(self, "performSelector_sendBTv2Data:", fnd::CallArgument(block),
                               fnd::fromSeconds(k * delay),
                               [self, block] { self->performSelector_sendBTv2Data(block); });
    }
}

void GA_GenericAudioController::performSelector_sendBTv2Data(const fnd::Bytes& block) {
    // The block is already cut to size, so -1 stands in place of a block size.
    classic()->sendBTv2Data(block, -1);
}

// --- Receive -------------------------------------------------------------------------------------------------

void GA_GenericAudioController::runOnValidateThread(std::string_view selector, const fnd::Bytes& piece) {
    // The handler is chosen by a string that the compiler cannot check. If a handler is renamed,
    // the names passed by the receive callbacks must follow.
    addToThread(shared_from_this(), "cmdValidateThread", selector, fnd::Value(piece));
}

// Replies are validated before marker errors are reported, with one error 8 for each marker error.
// The handlers call this after leaving their lock_ scope, so validation and delegate code do not
// run while the assembler is locked. Errors go to the BTv4 delegate whichever link the bytes came
// over.
void GA_GenericAudioController::deliverReplies(const GA_BTReplyAssembler::Output& out, bool isBTv2Data) {
    for (const auto& reply : out.replies) validateSignalResult(int(reply.size()), reply, isBTv2Data);
    for (int i = 0; i < out.markerErrors; ++i)
        callBTv4Delegate<GA_BTv4Delegate::OnError>([](auto& d) { d.onBTv4Error(8); });
}

void GA_GenericAudioController::onBTv4DataReceived(const fnd::Bytes& data) {
    const int code = objClientCode_.load();
    if (code == GA_ClientCode_ZazuDad || code == GA_ClientCode_EmvDevice) {
        // The fixed reply needs no reassembly, so it is validated right on the calling thread and
        // does not touch the assembler's buffer.
        if (hasFixedReply(data)) {
            validateSignalResult(int(data.size()), data, false);
            return;
        }
        runOnValidateThread(code == GA_ClientCode_ZazuDad ? "handleAnalyseByteStuffingData_AABB:"
                                                          : "handleAnalyseByteStuffingData_C11:",
                            data);
    } else if (code == 12) {
        runOnValidateThread("handleAnalyseByteStuffingData_C10:", data);
    } else {
        // Client code 11 lands here, along with the codes not named above.
        runOnValidateThread("handleAnalyseByteStuffingData_C08:", data);
    }
}

// Only the ZazuDad and EmvDevice codes reassemble replies on the classic link; for the others each
// piece is validated as a whole reply.
void GA_GenericAudioController::onBTv2DataReceived(const fnd::Bytes& data) {
    const int code = objClientCode_.load();
    if (hasFixedReply(data)) {
        // The buffer is cleared on the validate thread, where pieces are assembled, while the
        // fixed reply itself is validated on the calling thread.
        fnd::performOnThread(cmdValidateThread_, [self = sharedSelf<GA_GenericAudioController>()] {
            self->clearTempReceivedBTData();
        }, false);
        validateSignalResult(int(data.size()), data, true);
    } else if (code == GA_ClientCode_ZazuDad) {
        runOnValidateThread("handleAnalyseByteStuffingData_AABB:", data);
    } else if (code == GA_ClientCode_EmvDevice) {
        runOnValidateThread("handleAnalyseByteStuffingData_C11:", data);
    } else {
        validateSignalResult(int(data.size()), data, true);
    }
}

void GA_GenericAudioController::handleAnalyseByteStuffingData_C11(const fnd::Bytes& piece) {
    const auto self = sharedSelf<GA_GenericAudioController>();
    // Each piece restarts the drop timer, so it measures silence and not total time: pieces at 0
    // and 5 seconds put the drop at 13. The name must match the one scheduled below, or old timers
    // would stay alive and clear a later reply midway. After a finished reply the timer still
    // fires, but finds nothing to report if the buffer is empty.
    fnd::cancelPreviousPerformRequests(this, "clearTempReceivedBTDataAfterDelay");
    fnd::performAfterDelay(self, "clearTempReceivedBTDataAfterDelay", {}, fnd::fromSeconds(kC11DropSeconds),
                           [self] { self->clearTempReceivedBTDataAfterDelay(); });
    GA_BTReplyAssembler::Output out;
    {
        std::lock_guard guard(lock_);
        btAssembler_.feedC11(piece, out);
    }
    deliverReplies(out, false);
}

// Checks the buffer at once when the assembler calls it complete; otherwise it waits 0.15 seconds
// for more bytes and then checks anyway.
void GA_GenericAudioController::handleAnalyseByteStuffingData_AABB(const fnd::Bytes& piece) {
    bool complete = false;
    {
        std::lock_guard guard(lock_);
        complete = btAssembler_.feedAABB(piece);
    }
    const auto self = sharedSelf<GA_GenericAudioController>();
    // Removes the check left by an earlier piece, so the wait starts again from this one.
    fnd::cancelPreviousPerformRequests(this, "validateByteStuffingForBT_AABB");
    if (complete) {
        validateByteStuffingForBT_AABB();
        return;
    }
    fnd::performAfterDelay(self, "validateByteStuffingForBT_AABB", {}, fnd::fromSeconds(kAABBRecheckSeconds),
                           [self] { self->validateByteStuffingForBT_AABB(); });
}

void GA_GenericAudioController::validateByteStuffingForBT_AABB() {
    // This method is called directly as well as by timer, so a pending timer is dropped first to
    // avoid a second check in parallel.
    fnd::cancelPreviousPerformRequests(this, "validateByteStuffingForBT_AABB");
    GA_BTReplyAssembler::Output out;
    bool remaining = false;
    {
        std::lock_guard guard(lock_);
        remaining = btAssembler_.checkAABB(out);
    }
    // The buffer does not say which link filled it, so the state of the classic link at this
    // moment decides how the replies are marked.
    deliverReplies(out, classic()->isConnectedBTv2Device());
    // Bytes left over bring another check after the same delay, and this repeats until the
    // assembler reports none remaining.
    if (!remaining) return;
    const auto self = sharedSelf<GA_GenericAudioController>();
    fnd::performAfterDelay(self, "validateByteStuffingForBT_AABB", {}, fnd::fromSeconds(kAABBRecheckSeconds),
                           [self] { self->validateByteStuffingForBT_AABB(); });
}

void GA_GenericAudioController::handleAnalyseByteStuffingData_C08(const fnd::Bytes& piece) {
    const Children c = children();
    // Without a builder the sub-protocol version counts as 0.
    const int subProtocol = c.builder ? c.builder->subProtocolVersion : 0;
    GA_BTReplyAssembler::Output out;
    {
        std::lock_guard guard(lock_);
        btAssembler_.feedC08(piece, subProtocol, out);
    }
    deliverReplies(out, false);
}

void GA_GenericAudioController::handleAnalyseByteStuffingData_C10(const fnd::Bytes& piece) {
    GA_BTReplyAssembler::Output out;
    {
        std::lock_guard guard(lock_);
        btAssembler_.feedC10(piece, out);
    }
    deliverReplies(out, false);
}

// Takes lock_ itself, so it must be called with the lock free.
void GA_GenericAudioController::clearTempReceivedBTData() {
    std::lock_guard guard(lock_);
    btAssembler_.clear();
}

void GA_GenericAudioController::cleartempReceivedLevel2_BTData() {
    std::lock_guard guard(lock_);
    btAssembler_.clearLevel2();
}

void GA_GenericAudioController::clearTempReceivedBTDataAfterDelay() {
    bool unfinished = false;
    {
        std::lock_guard guard(lock_);
        // Has to be read before the clear, and under the same lock, so that no piece can arrive
        // between the test and the clearing.
        unfinished = !btAssembler_.buffer().empty();
        btAssembler_.clear();
    }
    // A reply that began and never ended was cut off on its way: it is told as a damaged frame, which the
    // core NACKs and counts as the reader having spoken, rather than dropped unseen.
    if (!unfinished || objClientCode_.load() != GA_ClientCode_EmvDevice) return;
    if (const auto validator = children().validator) validator->reportUnfinishedFrame_C11();
}

void GA_GenericAudioController::clearBuffersOnValidateThread() {
    // Used on connect and disconnect, so that bytes from one connection are not joined to those of
    // the next. Both buffer levels are cleared on the thread that fills them.
    fnd::performOnThread(cmdValidateThread_, [self = sharedSelf<GA_GenericAudioController>()] {
        self->clearTempReceivedBTData();
        self->cleartempReceivedLevel2_BTData();
    }, false);
}

// --- Link events ---------------------------------------------------------------------------------------------

void GA_GenericAudioController::deliverBTv4(std::function<void()> event) {
    // Client codes 11 and 12 get the event on the thread that raised it, the others on the main
    // thread. Since the event may run after the caller has returned, it must own what it captures.
    if (isCode11Or12(objClientCode_.load())) {
        event();
    } else {
        fnd::performOnMainThread(std::move(event));
    }
}

void GA_GenericAudioController::onBTv4DeviceConnected() {
    clearBuffersOnValidateThread();
    deliverBTv4([self = sharedSelf<GA_GenericAudioController>()] {
        self->callBTv4Delegate<GA_BTv4Delegate::OnDeviceConnected>([](auto& d) { d.onBTv4DeviceConnected(); });
    });
}

void GA_GenericAudioController::onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& peripherals,
                                                  const std::vector<int>& rssi) {
    // The lists are captured by copy because the caller's references may be gone when the main
    // thread runs this.
    deliverBTv4([self = sharedSelf<GA_GenericAudioController>(), peripherals, rssi] {
        self->callBTv4Delegate<GA_BTv4Delegate::OnScanTimeout>(
            [&](auto& d) { d.onBTv4ScanTimeout(peripherals, rssi); });
    });
}

void GA_GenericAudioController::onBTv4Error(int error) {
    deliverBTv4([self = sharedSelf<GA_GenericAudioController>(), error] {
        self->callBTv4Delegate<GA_BTv4Delegate::OnError>([error](auto& d) { d.onBTv4Error(error); });
    });
}

void GA_GenericAudioController::onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& dict) {
    clearBuffersOnValidateThread();
    const int code = objClientCode_.load();
    // Passes the event only for these three client codes. Codes 11 and 12 are told through
    // onBTv4DeviceDisconnected instead, so a link that raises both events does not notify the
    // delegate twice.
    if (code != GA_ClientCode_Initial && code != GA_ClientCode_ZazuDad && code != GA_ClientCode_EmvDevice) return;
    callBTv4Delegate<GA_BTv4Delegate::OnDeviceDisconnectedWithDict>(
        [&](auto& d) { d.onBTv4DeviceDisconnectedWithDict(dict); });
}

void GA_GenericAudioController::onBTv4DeviceDisconnected(const std::string& identifier) {
    clearBuffersOnValidateThread();
    if (!isCode11Or12(objClientCode_.load())) return;
    // The local pointer is used for both casts. A delegate with both interfaces gets only the call
    // that carries the identifier, and with no delegate both casts give null and nothing happens.
    auto d = BTv4ScanAndConnectionDelegate();
    if (auto* withId = dynamic_cast<GA_BTv4Delegate::OnDeviceDisconnectedIdentifier*>(d.get())) {
        withId->onBTv4DeviceDisconnected(std::string(identifier));
    } else if (auto* plain = dynamic_cast<GA_BTv4Delegate::OnDeviceDisconnected*>(d.get())) {
        plain->onBTv4DeviceDisconnected();
    }
}

void GA_GenericAudioController::onBTv4DidWriteValue() {
    // Releases waitForWriteConfirmation. Only codes 11 and 12 set the flag when sending, so the
    // others have nothing to clear.
    if (isCode11Or12(objClientCode_.load())) isWritingValueBlock_.store(false);
}

// This and the BTv4 events after it go to the delegate without passing through deliverBTv4, so no
// switch to the main thread is made here for any client code.
void GA_GenericAudioController::onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals) {
    callBTv4Delegate<GA_BTv4Delegate::OnPeripheralRetrievedByUUID>(
        [&](auto& d) { d.onBTv4PeripheralRetrievedByUUID(peripherals); });
}

void GA_GenericAudioController::onBTv4ReceivedRSSI(int rssi) {
    callBTv4Delegate<GA_BTv4Delegate::OnReceivedRSSI>([rssi](auto& d) { d.onBTv4ReceivedRSSI(rssi); });
}

void GA_GenericAudioController::onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& dict) {
    callBTv4Delegate<GA_BTv4Delegate::OnDeviceListRefreshWithDict>(
        [&](auto& d) { d.onBTv4DeviceListRefreshWithDict(dict); });
}

void GA_GenericAudioController::onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& connected,
                                                        const std::vector<dev::BlePeripheralPtr>& foundDevices,
                                                        const std::vector<int>& rssi) {
    callBTv4Delegate<GA_BTv4Delegate::OnDeviceListRefresh>(
        [&](auto& d) { d.onBTv4DeviceListRefresh(connected, foundDevices, rssi); });
}

void GA_GenericAudioController::onBTv4DidUpdateState(int state) {
    callBTv4Delegate<GA_BTv4Delegate::OnDidUpdateState>([state](auto& d) { d.onBTv4DidUpdateState(state); });
}

// The classic link counts as connected for the delegate only when its session is open as well.
void GA_GenericAudioController::onBTv2DeviceConnectedAndOpenedSession() {
    callBTv2Delegate<GA_BTv2Delegate::OnDeviceConnected>([](auto& d) { d.onBTv2DeviceConnected(); });
}

void GA_GenericAudioController::onBTv2Error(int error) {
    callBTv2Delegate<GA_BTv2Delegate::OnError>([error](auto& d) { d.onBTv2Error(error); });
}

// --- Forwarded link operations -------------------------------------------------------------------------------

bool GA_GenericAudioController::isConnectedBTv4Device() const { return ble()->isConnectedBTv4Device(); }
bool GA_GenericAudioController::isFoundCharacteristic_SendDataWithoutResponse() const {
    return ble()->isFoundCharacteristic_SendDataWithoutResponse();
}
void GA_GenericAudioController::stopScanBTv4() { ble()->stopScanBTv4(); }
void GA_GenericAudioController::disconnectBTv4() { ble()->disconnectBTv4(); }
void GA_GenericAudioController::clearFoundPeripherals() { ble()->clearFoundPeripherals(); }
bool GA_GenericAudioController::isConnectingPeripheral() const { return ble()->isConnectingPeripheral(); }
void GA_GenericAudioController::readRssiOfConnectedDevice() { ble()->readRssiOfConnectedDevice(); }
bool GA_GenericAudioController::isBluetoothEnabled() const { return ble()->isBluetoothEnabled(); }
bool GA_GenericAudioController::isBluetoothUnsupported() const { return ble()->isBluetoothUnsupported(); }
bool GA_GenericAudioController::isCBCentralManagerStatePoweredOff() const {
    return ble()->isCBCentralManagerStatePoweredOff();
}
std::optional<std::vector<dev::BlePeripheralPtr>> GA_GenericAudioController::retrievePeripheralsWithUUID(
    const std::string& identifier) {
    return ble()->retrievePeripheralsWithUUID(identifier);
}
std::optional<std::vector<dev::BlePeripheralPtr>> GA_GenericAudioController::retrieveConnectedPeripheralsWithServices(
    const dev::BleUuid& service) {
    return ble()->retrieveConnectedPeripheralsWithServices(service);
}
void GA_GenericAudioController::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral) {
    ble()->connectBTv4(peripheral);
}
void GA_GenericAudioController::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout,
                                            int characteristicNotFoundTimeout) {
    ble()->connectBTv4(peripheral, connectTimeout, characteristicNotFoundTimeout);
}
void GA_GenericAudioController::scanBTv4Devices(const std::vector<std::string>& deviceNames, int scanTimeout,
                                                int minRSSI, float refreshInterval) {
    // The client settings are refreshed before the scan starts; connectBTv2 does the same before
    // connecting, while the connectBTv4 calls go straight to the link.
    updateClientSetting();
    ble()->scanBTv4(deviceNames, scanTimeout, minRSSI, refreshInterval);
}
bool GA_GenericAudioController::isConnectedBTv2Device() const { return classic()->isConnectedBTv2Device(); }
bool GA_GenericAudioController::isConnectedBTv2DeviceWithProtocolOfZENTA() const {
    return classic()->isConnectedBTv2DeviceWithProtocolOfZENTA();
}
void GA_GenericAudioController::closeBTv2SessionAndReset() { classic()->closeBTv2SessionAndReset(); }
void GA_GenericAudioController::stopScanBTv2() { classic()->stopScanBTv2(); }
void GA_GenericAudioController::connectBTv2(const std::shared_ptr<fnd::Object>& accessory) {
    updateClientSetting();
    classic()->connectBTv2Device(accessory);
}
// Ignores its arguments and only writes a log line, so callers should not wait for a scan result.
// connectBTv2 still passes an accessory to the link.
void GA_GenericAudioController::scanBTv2Device(const std::vector<std::string>&, const std::vector<std::string>&, int) {
    fnd::Log::info(kLogTag, "BTv2 is disabled.");
}

}  // namespace zenta
