/*
 * Builds command frames for the reader, sends them as sound and matches the decoded replies to
 * them. Each builder goes through build, which numbers and checksums the frame, and done, which
 * queues it; execCmd encodes the head of the queue and plays it. Recorded blocks come back through
 * readComplete, first to calibration and then to the reply decoder, and parseAtCmd frees the queue
 * before the delegate hears of the reply. initAtCmd must run first, since sending relies on mIO
 * and pcm_.
 */
#include "reader/poseey/AtCmd.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Shared.h"
#include "reader/poseey/AudDecode.h"
#include "reader/poseey/AudEncode.h"
#include "reader/poseey/ComCali.h"
#include "reader/poseey/PoseeyCtrl.h"

namespace poseey {

namespace {
PoseeyCmd_T recordOf(const uint8_t* bytes, size_t len) {
    PoseeyCmd_T rsp;
    std::memcpy(&rsp, bytes, std::min(len, PoseeyCmd_T::kSize));
    return rsp;
}
}  // namespace

std::shared_ptr<AtCmd> AtCmd::getAtCmd() { return fnd::Shared<AtCmd>::instance(); }

AtCmd::~AtCmd() { auddecode_decode_close(); }

void AtCmd::initAtCmd() {
    if (!mIO) mIO = AudioIO::getAudioIO();
    serialNo_ = 0;
    readFrequency = 8000;
    poseeyCmdCount = 0;
    auddecode_decode_init(kDecodeBlock, kRecordRate);
    pcm_.assign(kPcmSamples, 0);
    pcmLen = 0;
    mIO->readCompleteDelegate = weakSelf<AtCmd>();
    // While this is set, readComplete gives every block to calibration and no reply is decoded.
    isFirstCali = true;
}

void AtCmd::startAudioCalibrate() {
    isFirstCali = true;
    comcali_decode_init(kCaliBlock, kRecordRate);
}

// A reply uses the command's serial plus one, so commands advance by two: command 2 is answered by
// 3, execNextCmd moves on to 3, and the next command is 5. A sum that wraps to 0, as 254 + 2 does,
// becomes 1.
uint8_t AtCmd::plusSerial() {
    serialNo_ = uint8_t(serialNo_ + 2);
    if (serialNo_ == 0) serialNo_ = 1;
    return serialNo_;
}

// A payload that is empty or too long gives a blank record and uses up no serial. The checksum
// covers head, serial, length and payload, hence len + 3, and is also stored right behind the
// payload, where it goes out with the frame. The record is returned even when done does not queue
// it.
template <class Fill>
PoseeyCmd_T AtCmd::build(size_t len, Fill fill) {
    PoseeyCmd_T cmd;
    if (len == 0 || len > kMaxCmdLen) return cmd;
    cmd.head = getCmdHead();
    cmd.Serial = plusSerial();
    cmd.len = uint8_t(len);
    fill(cmd.data);
    cmd.checksum = lrc(cmd.bytes(), len + 3);
    cmd.data[len] = cmd.checksum;
    done(cmd);
    return cmd;
}

PoseeyCmd_T AtCmd::audioLevelCmd(int) {
    return build(5, [](uint8_t* d) {
        const uint8_t p[] = {kCmdAudioLevel, 0x0F, 0x00, 0x01, 0x55};
        std::memcpy(d, p, sizeof p);
    });
}

PoseeyCmd_T AtCmd::getPoseeyStatusCmd() {
    const uint8_t mode = readFrequency == 16000 ? 0x00 : 0x01;
    return build(2, [mode](uint8_t* d) { d[0] = kCmdStatus, d[1] = mode; });
}

PoseeyCmd_T AtCmd::desMsrCmd(uint8_t b) {
    return build(2, [b](uint8_t* d) { d[0] = kCmdDesMsr, d[1] = b; });
}

PoseeyCmd_T AtCmd::msrBeginCmd(uint8_t mode, fnd::ByteView orderId, size_t len) {
    // The length is cut to what the view holds, so the copy cannot read past its end.
    len = std::min(len, orderId.size());
    return build(len + 3, [&](uint8_t* d) {
        d[0] = kCmdMsrBegin, d[1] = mode, d[2] = 0xFD;
        std::copy_n(orderId.begin(), len, d + 3);
    });
}

// Shares its command code with msrBeginCmd, so the swipe handling in execCmd, readComplete and
// parseAtCmd applies to it as well.
PoseeyCmd_T AtCmd::getPanCmd() {
    return build(3, [](uint8_t* d) { d[0] = kCmdMsrBegin, d[1] = 0x00, d[2] = 0xFF; });
}

PoseeyCmd_T AtCmd::encryptDataCmd(uint8_t type, uint8_t index, fnd::ByteView data, size_t len) {
    len = std::min(len, data.size());
    return build(len + 4, [&](uint8_t* d) {
        d[0] = kCmdEncryptData, d[1] = type, d[2] = index, d[3] = uint8_t(len);
        std::copy_n(data.begin(), len, d + 4);
    });
}

PoseeyCmd_T AtCmd::updateRecordCmd(uint8_t count, const PSAMRecord_T* recordList) {
    if (count == 0 || !recordList) return {};
    size_t len = 2;
    // Each record adds a number byte and a length byte to its data: two records of 3 and 5 bytes
    // give 2 + 5 + 7 = 14.
    for (uint8_t i = 0; i < count; ++i) len += 2 + recordList[i].length;
    return build(len, [&](uint8_t* d) {
        d[0] = kCmdUpdateRecord, d[1] = count;
        uint8_t* p = d + 2;
        for (uint8_t i = 0; i < count; ++i) {
            *p++ = recordList[i].recordNo;
            *p++ = recordList[i].length;
            p = std::copy_n(recordList[i].data, recordList[i].length, p);
        }
    });
}

PoseeyCmd_T AtCmd::updateTKeyCmd(fnd::ByteView key, fnd::ByteView inKey) {
    // Shorter keys are refused and longer ones cut to 16 bytes, so the payload is always 1 + 16 +
    // 16 = 0x21 bytes.
    if (key.size() < 16 || inKey.size() < 16) return {};
    return build(0x21, [&](uint8_t* d) {
        d[0] = kCmdUpdateTKey;
        std::copy_n(key.begin(), 16, d + 1);
        std::copy_n(inKey.begin(), 16, d + 17);
    });
}

PoseeyCmd_T AtCmd::generateTKeyCmd(fnd::ByteView psamNo, size_t len) {
    len = std::min(len, psamNo.size());
    return build(len + 1, [&](uint8_t* d) {
        d[0] = kCmdGenerateTKey;
        std::copy_n(psamNo.begin(), len, d + 1);
    });
}

PoseeyCmd_T AtCmd::sendPsamCmd(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, uint8_t lc, uint8_t,
                               fnd::ByteView data) {
    // Short data is refused rather than cut, because lc itself is sent and must match the bytes
    // that follow.
    if (data.size() < lc) return {};
    return build(size_t(lc) + 6, [&](uint8_t* d) {
        d[0] = kCmdSendPsam, d[1] = cla, d[2] = ins, d[3] = p1, d[4] = p2, d[5] = lc;
        std::copy_n(data.begin(), lc, d + 6);
    });
}

PoseeyCmd_T AtCmd::devicePowerOffCmd() {
    return build(2, [](uint8_t* d) { d[0] = kCmdPowerOff, d[1] = 0x00; });
}

PoseeyCmd_T AtCmd::setPoseeyIDCmd(fnd::ByteView id, size_t len) {
    len = std::min(len, id.size());
    return build(len + 1, [&](uint8_t* d) {
        d[0] = kCmdSetId;
        std::copy_n(id.begin(), len, d + 1);
    });
}

PoseeyCmd_T AtCmd::getPoseeyIDCmd() {
    return build(2, [](uint8_t* d) { d[0] = kCmdGetId, d[1] = 0x00; });
}

PoseeyCmd_T AtCmd::getRsaPublicKeyCmd(uint8_t b) {
    return build(2, [b](uint8_t* d) { d[0] = kCmdRsaPublicKey, d[1] = b; });
}

PoseeyCmd_T AtCmd::initialCmd(fnd::ByteView data, size_t len) {
    len = std::min(len, data.size());
    return build(len + 2, [&](uint8_t* d) {
        d[0] = kCmdInitial, d[1] = uint8_t(len);
        std::copy_n(data.begin(), len, d + 2);
    });
}

PoseeyCmd_T AtCmd::confirmRecvCmd() {
    return build(3, [](uint8_t* d) { d[0] = kCmdConfirmRecv, d[1] = 0x00, d[2] = 0x00; });
}

PoseeyCmd_T AtCmd::stopSwiper() {
    return build(2, [](uint8_t* d) { d[0] = kCmdStop, d[1] = 0x01; });
}

PoseeyCmd_T AtCmd::cancelCmd() {
    // Names the command being cancelled by the code and serial it was sent with. With an empty
    // queue these come from the blank record that cmdListRemove and clearAllCmd leave in slot 0.
    const uint8_t code = poseeyCmdList[0].code(), serial = poseeyCmdList[0].Serial;
    return build(3, [&](uint8_t* d) { d[0] = kCmdStop, d[1] = code, d[2] = serial; });
}

// One command is handled at a time: while one is queued, any other than a stop is dropped. A stop
// queues up behind it, and execCmd then removes the older command so that the stop goes out at
// once.
void AtCmd::done(const PoseeyCmd_T& cmd) {
    if (poseeyCmdCount != 0 && cmd.code() != kCmdStop) return;
    if (poseeyCmdCount >= kQueueSize) return;
    poseeyCmdList[poseeyCmdCount++] = cmd;
    execCmd();
}

void AtCmd::execCmd() {
    if (poseeyCmdCount > 1 && poseeyCmdList[1].code() == kCmdStop) cmdListRemove();
    if (poseeyCmdCount == 0) return;
    PoseeyCmd_T& cmd = poseeyCmdList[0];
    // The queued copy must hold the serial really sent, since parseAtCmd compares replies with it;
    // the checksum covers the serial and is computed again.
    cmd.Serial = serialNo_;
    cmd.checksum = lrc(cmd.bytes(), size_t(cmd.len) + 3);
    cmd.data[cmd.len] = cmd.checksum;
    if (cmd.code() == kCmdMsrBegin) auddecode_mgcardread_mark();
    // The player reads pcm in place: it must have stopped before the samples are rewritten.
    mIO->stopPlayback();
    pcmLen = uint16_t(audencode_encode_old(cmd.frame(), pcm_));
    // A confirmation waits for no reply, so it leaves the queue as soon as it is sent.
    if (cmd.code() == kCmdConfirmRecv) {
        mIO->send(pcm_.data(), pcmLen, false);
        cmdListRemove();
        return;
    }
    mIO->send(pcm_.data(), pcmLen, true);
    if (cmd.code() == kCmdStop) {
        std::weak_ptr<AtCmd> weak = weakSelf<AtCmd>();
        // Copied because cmd refers to slot 0, which may hold another command when the timer
        // fires. The weak pointer keeps the timer from prolonging this object's life.
        const uint8_t serial = cmd.Serial;
        fnd::Timer::schedule(fnd::fromSeconds(kStopSeconds), false, [weak, serial](fnd::Timer& t) {
            auto self = weak.lock();
            if (!self) return;
            self->stopSerial_ = serial;
            self->stopResend(t);
        });
    }
}

void AtCmd::execNextCmd() {
    serialNo_ = uint8_t(serialNo_ + 1);
    execCmd();
}

void AtCmd::cmdListRemove() {
    if (poseeyCmdCount == 0) return;
    --poseeyCmdCount;
    for (uint32_t i = 0; i < poseeyCmdCount; ++i) poseeyCmdList[i] = poseeyCmdList[i + 1];
    // Blanking the freed slot keeps an old code or serial from being read there later.
    poseeyCmdList[poseeyCmdCount] = {};
}

void AtCmd::clearAllCmd() {
    poseeyCmdCount = 0;
    poseeyCmdList.fill({});
}

// Ends the stop that went out 0.3 s ago. Only that stop leaves the queue (a command queued after the reader
// already answered it goes on), and the stop reply follows in every case.
void AtCmd::stopResend(fnd::Timer&) {
    if (poseeyCmdCount > 0 && poseeyCmdList[0].code() == kCmdStop && poseeyCmdList[0].Serial == stopSerial_) {
        cmdListRemove();
        mIO->stopResend();
    }
    deliver(recordOf(kStopReply, sizeof kStopReply));
}

void AtCmd::deliver(const PoseeyCmd_T& rsp) {
    if (auto delegate = cmdRspDelegate.lock()) delegate->cmdRspDelegate(rsp);
}

void AtCmd::readComplete(const int16_t* samples, unsigned long count) {
    const std::span<const int16_t> block(samples, count);
    if (dumpPcm) writePcmFile(samples, count);
    if (isFirstCali.load()) {
        uint8_t outcome = 0;
        size_t outcomeLen = 0;
        if (comcali_decode(block, &outcome, &outcomeLen) == 1) {
            comcali_decode_close();
            // Cleared before the level request, so that the blocks that follow go to the reply
            // decoder.
            isFirstCali = false;
            PoseeyCtrl::getPoseeyCtrl()->audioLevelRequest(30);
        }
        return;
    }
    uint8_t out[256] = {};
    size_t len = 0;
    switch (auddecode_decode(block, out, &len)) {
        case AudDecode::kFrame:
            parseAtCmd(out, std::min(len, sizeof out));
            break;
        case AudDecode::kHighTone:
            // The tone only ends the resending; the command stays queued until its reply arrives.
            mIO->stopResend();
            break;
        case AudDecode::kFailures:
            // Failures count only while a swipe command is at the head. The delegate gets a
            // ready-made failure reply, and the command stays queued.
            if (poseeyCmdCount > 0 && poseeyCmdList[0].code() == kCmdMsrBegin) {
                plusSerial();
                auddecode_mgcardread_unmark();
                deliver(recordOf(kSwipeFailureReply, sizeof kSwipeFailureReply));
            }
            break;
        default:
            break;
    }
}

void AtCmd::parseAtCmd(const uint8_t* bytes, size_t len) {
    if (len == 0 || !bytes) return;
    if (lrc(bytes, len - 1) != bytes[len - 1]) return;
    if (poseeyCmdCount == 0 || bytes[0] != kReplyHead) return;
    // The reply's serial is one byte: the answer to serial 255 carries 0.
    if (bytes[1] != uint8_t(poseeyCmdList[0].Serial + 1)) return;
    // Must come before the removal, which takes away the code tested here.
    if (poseeyCmdList[0].code() == kCmdMsrBegin) auddecode_mgcardread_unmark();
    mIO->stopResend();
    cmdListRemove();
    execNextCmd();
    // Comes last, so that a delegate sending its next command from this call finds the answered
    // one gone and the serial advanced.
    deliver(recordOf(bytes, len));
}

void AtCmd::close() {
    clearAllCmd();
    mIO->close();
}

void AtCmd::writePcmFile(const int16_t* samples, size_t count) {
    const std::string path = fnd::Sandbox::documents() + "/PcmRecord.pcm";
    // Appends by reading the whole file and writing it back, so each block costs more as the file
    // grows. The samples are stored raw, two bytes each, without a header.
    fnd::Bytes data = fnd::Sandbox::readFile(path).value_or(fnd::Bytes{});
    const auto* raw = reinterpret_cast<const uint8_t*>(samples);
    data.insert(data.end(), raw, raw + 2 * count);
    fnd::Sandbox::writeFile(path, data);
}

}  // namespace poseey
