/*
 * Runs a card-reading session on top of PoseeyCtrl and reports its progress and results to one
 * listener. A plugged reader gives state 1, a successful detection 2 and a running read 3; the
 * answer leads back to 2, and unplugging to 0. startSwipe and getPan are accepted only in state 2.
 * A read is limited by msrTimer_, and when that runs out the reader is told to stop; isTimeout
 * then links the timer with the cancel answer, so that whichever comes first tells the listener.
 */
#include "reader/poseey/SwiperCtrl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "reader/poseey/PoseeyErrorCode.h"

namespace poseey {

namespace {
// The track length padded to whole 8-byte blocks of its packed digits; a full extra block when it fills
// them exactly.
uint8_t paddedLength(int digits) {
    // Two digits go into a byte, rounded up: 37 digits make 19 bytes and are padded to 24, while
    // 16 digits make exactly 8 and become 16.
    const int t = (digits + 1) / 2;
    return uint8_t(t + 8 - t % 8);
}

// The leading decimal digits of a text as a number; 0 when there are none.
int decimalValue(const std::string& text) {
    // Reading stops at the first character that is not a digit: "0102" gives 102 and "1A05" gives
    // 1.
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string batteryText(uint8_t battery) {
    char text[8];
    // At least two digits, so 7 becomes "07"; the largest byte, 255, still fits the buffer.
    std::snprintf(text, sizeof text, "%02d", battery);
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// The boot and plug delegates are taken once here, while those for swipe, card number and cancel
// are set right before their request.
void SwiperCtrl::init() {
    swiperTimeout = 30;
    isTimeout = false;
    poseey = PoseeyCtrl::getPoseeyCtrl();
    poseey->bootDelegate = weakSelf<SwiperCtrl>();
    poseey->poseeyPluggedDelegate = weakSelf<SwiperCtrl>();
    poseey->poseeyUnpluggedDelegate = weakSelf<SwiperCtrl>();
}

SwiperCtrl::~SwiperCtrl() {
    if (msrTimer_) msrTimer_->invalidate();
}

void SwiperCtrl::setSwiperCtrlListener(std::weak_ptr<SwiperListener> listener) {
    // Stored before mediaInit, which can report an already plugged reader during the call.
    swiperCtrlListener = std::move(listener);
    poseey->mediaInit();
}

void SwiperCtrl::setDetectTimeout(int seconds) { poseey->detectTimeout = seconds; }

void SwiperCtrl::startConn() { poseey->startConn(); }

// `count` is in characters, two for each output byte. Returns -1 at the first missing or
// non-hexadecimal character, with the bytes before it already written: "12A" with count 4 stores
// 0x12 and then fails.
int SwiperCtrl::str2hex(const std::string& text, uint8_t* output, size_t count) {
    for (size_t i = 0; i + 1 < count; i += 2) {
        const int hi = i < text.size() ? hexDigit(text[i]) : -1;
        if (hi < 0) return -1;
        const int lo = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
        if (lo < 0) return -1;
        output[i / 2] = uint8_t(hi << 4 | lo);
    }
    return 0;
}

int SwiperCtrl::startSwipe(const std::string& orderId, const std::string& traceNo) {
    if (state != 2) return -1;
    setState(3);
    startMsrTimer();
    // 16 bytes of order id, cut or padded with zeros, then 3 bytes packed from six digits of the
    // trace number: "000123" becomes 00 01 23.
    uint8_t block[19] = {};
    std::memcpy(block, orderId.data(), std::min<size_t>(orderId.size(), 16));
    str2hex(traceNo, block + 16, 6);
    poseey->desMsrDelegate = weakSelf<SwiperCtrl>();
    if (!poseey->getDesMsrRequest(block, sizeof block)) return refused();
    return 0;
}

int SwiperCtrl::getPan() {
    if (state != 2) return -1;
    setState(3);
    startMsrTimer();
    poseey->getPanDelegate = weakSelf<SwiperCtrl>();
    if (!poseey->getPanRequest()) return refused();
    return 0;
}

// The reader took no request (its queue was busy or it is gone): back to idle at once, not after the
// swipe time-out.
int SwiperCtrl::refused() {
    stopMsrTimer();
    setState(2);
    return -1;
}

// The delegate is set first so that the reader's answer to the cancel reaches cancelCmdCallback,
// which restores the state; the state is not changed here.
void SwiperCtrl::stop() {
    poseey->cancelCmdDelegate = weakSelf<SwiperCtrl>();
    poseey->cancelMsrRequest();
    stopMsrTimer();
}

std::optional<std::string> SwiperCtrl::getKsn() const {
    // In state 0 there is no detected reader whose number could be given.
    if (state == 0) return std::nullopt;
    return std::string(ksn.data());
}

std::optional<std::string> SwiperCtrl::getBattery() const {
    if (state == 0) return std::nullopt;
    return batteryText(iBattery);
}

void SwiperCtrl::releaseSwiper() { poseey->close(); }

std::string SwiperCtrl::getErrMsg(int code) { return poseeyErrorMessage(code); }

// The listener is told on every call, even if the state stays the same.
void SwiperCtrl::setState(int newState) {
    state = newState;
    tell([&](SwiperListener& l) { l.onStatusChange(newState); });
}

void SwiperCtrl::startMsrTimer() {
    if (msrTimer_) msrTimer_->invalidate();
    std::weak_ptr<SwiperCtrl> weak = weakSelf<SwiperCtrl>();
    msrTimer_ = fnd::Timer::schedule(std::chrono::seconds(swiperTimeout), false, [weak](fnd::Timer& t) {
        if (auto self = weak.lock()) self->msrTimeout(t);
    });
}

void SwiperCtrl::stopMsrTimer() {
    if (!msrTimer_) return;
    msrTimer_->invalidate();
    msrTimer_.reset();
}

void SwiperCtrl::msrTimeout(fnd::Timer&) {
    msrTimer_.reset();
    stop();
    // Set after stop, and the new timer is started after it too, because stop cancels msrTimer_.
    isTimeout = true;
    // The time-out is told once the reader has answered the cancel; a reader that answers nothing any more
    // would leave it untold and the read waiting for good, so it is told after a second without the answer.
    std::weak_ptr<SwiperCtrl> weak = weakSelf<SwiperCtrl>();
    msrTimer_ = fnd::Timer::schedule(std::chrono::seconds(1), false, [weak](fnd::Timer&) {
        auto self = weak.lock();
        if (!self) return;
        self->msrTimer_.reset();
        // Read and cleared in one step: if the cancel answer came first there is nothing left to
        // tell, and if it comes later it finds the flag down.
        if (!std::exchange(self->isTimeout, false)) return;
        self->tell([](SwiperListener& l) { l.onTimeout(); });
    });
}

void SwiperCtrl::bootCallback(uint8_t status, fnd::ByteView psamNo, uint8_t battery, const std::string& softVersion,
                              const std::string& hardwareVersion) {
    // Any status but 0, including the 0xFF of a detection time-out, puts the state back to 0.
    setState(status == 0 ? 2 : 0);
    isPoseeyPlugged = true;
    ksn.fill(0);
    // At most 8 bytes become 16 characters; the zero fill above ends the text and clears an
    // earlier number when none is supplied.
    const std::string hex = fnd::toHex(psamNo.first(std::min<size_t>(psamNo.size(), 8)), true);
    std::copy(hex.begin(), hex.end(), ksn.begin());
    iBattery = battery;
    hwVer = decimalValue(hardwareVersion);
    sfVer = decimalValue(softVersion);
    const std::string ksnText(ksn.data());
    const std::string battText = batteryText(battery);
    tell([&](SwiperListener& l) { l.onDetectedComplete(status, ksnText, battText); });
}

void SwiperCtrl::getPanCallback(uint8_t status, const uint8_t* pan, uint8_t panLen) {
    stopMsrTimer();
    setState(2);
    std::optional<std::string> text;
    if (status == 0) text = std::string(reinterpret_cast<const char*>(pan), std::min<size_t>(panLen, 20));
    tell([&](SwiperListener& l) { l.onGetPanComplete(status, text); });
}

fnd::Bytes SwiperCtrl::trackRecord(const TrackFields& f) {
    const size_t e = f.encrypTracks.size(), m = f.maskedPan.size();
    fnd::Bytes r;
    r.reserve(43 + e + m);
    // Counts what comes after the first three bytes. The fixed part is 40: six header bytes, 4 of
    // track random, 2 of filler, the serial number twice at 8, 4 expiry characters, 4 of MAC and 4
    // of MAC random. With 24 track bytes and a 16-character number it is 80, sent high byte first
    // as 00 50, and the record is 83 bytes long.
    const size_t following = 40 + e + m;
    r.push_back(0x00);
    r.push_back(uint8_t(following >> 8));
    r.push_back(uint8_t(following));
    r.push_back(0x00);
    r.push_back(paddedLength(f.track2Len));
    // A length of 0 stands for no third track; paddedLength would turn it into 8.
    r.push_back(f.track3Len > 0 ? paddedLength(f.track3Len) : 0x00);
    r.push_back(0x04);
    r.push_back(0x12);
    r.push_back(uint8_t(m));
    r.insert(r.end(), f.encrypTracks.begin(), f.encrypTracks.end());
    r.insert(r.end(), f.trackRandom.begin(), f.trackRandom.end());
    r.push_back(0xAA);
    r.push_back(0xAA);
    r.insert(r.end(), f.ksn.begin(), f.ksn.end());
    r.insert(r.end(), f.ksn.begin(), f.ksn.end());
    r.insert(r.end(), f.maskedPan.begin(), f.maskedPan.end());
    // The two expiry bytes go in as four hexadecimal characters, unlike the fields around them.
    const std::string expiry = fnd::toHex(f.expiryDate, true);
    r.insert(r.end(), expiry.begin(), expiry.end());
    r.insert(r.end(), f.mac.begin(), f.mac.end());
    r.insert(r.end(), f.macRandom.begin(), f.macRandom.end());
    return r;
}

void SwiperCtrl::desMsrCallback(uint8_t status, int track2Len, int track3Len, const uint8_t* expiryDate,
                                const uint8_t* maskedPan, const uint8_t* trackRandom, const uint8_t* macRandom,
                                const uint8_t* mac, const uint8_t* encrypTracks, int encrypTracksLen) {
    stopMsrTimer();
    setState(2);
    std::optional<std::string> pan, encryptTrack;
    if (status == 0) {
        // The masked number ends at its first zero byte, or takes all 20 when there is none.
        const size_t m = std::find(maskedPan, maskedPan + 20, 0) - maskedPan;
        uint8_t ksnBytes[8] = {};
        // ksn is kept as hexadecimal text and the record needs its 8 raw bytes.
        str2hex(ksn.data(), ksnBytes, 16);
        TrackFields f;
        f.track2Len = track2Len;
        f.track3Len = track3Len;
        f.expiryDate = {expiryDate, 2};
        f.maskedPan = {maskedPan, m};
        f.trackRandom = {trackRandom, 4};
        f.macRandom = {macRandom, 4};
        f.mac = {mac, 4};
        // 256 is the size of the track buffer PoseeyCtrl passes in.
        f.encrypTracks = {encrypTracks, size_t(std::clamp(encrypTracksLen, 0, 256))};
        f.ksn = {ksnBytes, 8};
        pan = std::string(reinterpret_cast<const char*>(maskedPan), m);
        encryptTrack = fnd::toHex(trackRecord(f), true);
    }
    tell([&](SwiperListener& l) { l.onGetTrackInfoComplete(status, pan, encryptTrack); });
}

void SwiperCtrl::desPinCallback(uint8_t status, const uint8_t* data, uint8_t) {
    setState(2);
    stopMsrTimer();
    std::optional<std::string> random, encryptPin;
    if (status == 0) {
        // The first 8 bytes are the random and the next 8 the encrypted PIN; PoseeyCtrl supplies a
        // zeroed 20-byte buffer, so both can be read whatever the length of the reply.
        random = fnd::toHex({data, 8}, true);
        encryptPin = fnd::toHex({data + 8, 8}, true);
    }
    tell([&](SwiperListener& l) { l.onEncryptPinComplete(status, random, encryptPin); });
}

void SwiperCtrl::initialCallback(uint8_t status) {
    stopMsrTimer();
    setState(2);
    const int result = status == 28 ? -1 : status == 30 ? -2 : 0;
    tell([&](SwiperListener& l) { l.onInitialComplete(result); });
}

void SwiperCtrl::cancelCmdCallback(uint8_t) {
    setState(isPoseeyPlugged ? 2 : 0);
    // Set only when the cancel came from msrTimeout; after a plain stop the listener gets just the
    // state change.
    if (isTimeout) {
        isTimeout = false;
        tell([](SwiperListener& l) { l.onTimeout(); });
    }
}

void SwiperCtrl::poseeyPluggedCallback() {
    setState(1);
    tell([](SwiperListener& l) { l.onPlugged(); });
}

void SwiperCtrl::poseeyUnpluggedCallback() {
    isPoseeyPlugged = false;
    // Cleared before the state is announced, so a listener that reacts to the change no longer
    // sees the old number.
    ksn.fill(0);
    setState(0);
    stopMsrTimer();
    tell([](SwiperListener& l) { l.onUnplugged(); });
}

}  // namespace poseey
