#include "reader/corva/vcom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/device/AudioSession.h"
#include "platform/device/SystemVolume.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Shared.h"

namespace corva {

namespace {

constexpr const char* kTag = "corva";
constexpr const char* kNoHeadset = "耳机未插入";
constexpr const char* kCommandFailed = "命令获取失败";
constexpr uint8_t kStatusCancelled = 0x0A;
constexpr uint8_t kStatusReaderTimeout = 0x01;
// Past a card read's own wait, counted from the reader's "waiting" reply: the reader's own time-out reply
// comes first when the line carries it.
constexpr int kCardWaitMargin = 5;

// The reader's time-out in seconds: command byte 3, hex characters 7 and 8.
int commandTimeout(const std::string& hex) {
    uint8_t timeout[1] = {0};
    if (hex.size() < 8 || !HexToBinInto(std::string_view(hex).substr(6, 2), timeout)) return 0;
    return timeout[0];
}

}  // namespace

std::shared_ptr<vcom> vcom::getInstance() { return fnd::Shared<vcom>::instance(); }

vcom::vcom()
    : session_(dev::AudioSession::shared()),
      commands_(std::make_shared<CorvaCommandSet>(CorvaTransport::Audio, *this)),
      parser_(commands_),
      playThread_(fnd::Thread::startWithRunLoop("corva.play")),
      fskModulator_(fnd::Settings::current().hexBytes("corva.fskMacKey").value_or(fnd::Bytes{})),
      recorder_(corva_f2f4k_),
      record_(std::make_unique<CorvaReplyRecord>()) {
    log(fnd::format("SDK version == %s\n", GetSDKVerson()));
    setUpSession();
}

vcom::~vcom() {
    // The player reads the modulators' buffers: its queue goes first.
    player_.DisposeQueue();
    recorder_.StopRecord();
    session_->removePropertyListener(dev::SessionProperty::AudioRouteChange, this);
    stopReplyTimer();
    playThread_.cancel();
}

std::string vcom::GetSDKVerson() { return "vovuze sdk ver 5.10 2015-02-09"; }

void vcom::setUpSession() {
    // An interruption needs nothing of the controller.
    if (auto status = session_->initialize([](dev::InterruptionState) {}, fnd::Thread::main())) {
        fnd::Log::error(kTag, fnd::format("ERROR INITIALIZING AUDIO SESSION! %d\n", status));
        return;
    }
    if (session_->setCategory(dev::AudioCategory::PlayAndRecord)) fnd::Log::error(kTag, "Couldn't Set Audio Category!");
    if (session_->setActive(true)) fnd::Log::error(kTag, "AudioSessionSetActive (true) failed");
}

// --- Headset and audio session ---

void vcom::open() {
    std::weak_ptr<vcom> weak = weak_from_this();
    if (auto status = session_->addPropertyListener(dev::SessionProperty::AudioRouteChange, this,
                                                   [weak](const dev::SessionEvent& event) {
                                                       if (auto self = weak.lock()) self->routeChanged(event);
                                                   },
                                                   fnd::Thread::main()))
        fnd::Log::error(kTag, fnd::format("ERROR ADDING AUDIO SESSION PROP LISTENER! %ld\n", long(status)));
    session_->setActive(false);
    session_->setActive(true);
    if (hasHeadset() == 1) {
        corva_micin_.store(true);
        notify([](auto& l) { l.onDevicePlugged(); });
    } else {
        notify([](auto& l) { l.onDeviceUnPlugged(); });
    }
}

void vcom::close() {
    stopRecord();
    session_->removePropertyListener(dev::SessionProperty::AudioRouteChange, this);
    session_->setActive(false);
}

int vcom::hasHeadset() {
    std::string route;
    if (session_->getRouteName(route) != dev::kNoErr || route.empty()) return 0;
    return route.find(dev::kRouteHeadsetInOut) != std::string::npos ? 1 : 0;
}

void vcom::MicIn() {
    corva_micin_.store(true);
    notify([](auto& l) { l.onDevicePlugged(); });
}

void vcom::MicOut() {
    corva_micin_.store(false);
    notify([](auto& l) { l.onDeviceUnPlugged(); });
}

// The first route event after start-up is the session's own; plug events count from the second. A
// category change to play-and-record counts twice.
void vcom::routeChanged(const dev::SessionEvent& event) {
    const int count = corva_micint_.fetch_add(1) + 1;
    switch (event.reason) {
    case dev::RouteChangeReason::NewDeviceAvailable:
        corva_micin_.store(true);
        if (count >= 2) notify([](auto& l) { l.onDevicePlugged(); });
        break;
    case dev::RouteChangeReason::OldDeviceUnavailable:
        if (count >= 2) notify([](auto& l) { l.onDeviceUnPlugged(); });
        corva_micin_.store(false);
        break;
    case dev::RouteChangeReason::CategoryChange: {
        dev::AudioCategory category = dev::AudioCategory::None;
        if (session_->getCategory(category) == dev::kNoErr &&
            category == dev::AudioCategory::PlayAndRecord) {
            corva_micint_.fetch_add(1);
            notify([](auto& l) { l.onDeviceReady(); });
        }
        break;
    }
    default:
        break;
    }
}

void vcom::setEventListener(std::weak_ptr<PadSwiperStateChangedListener> listener) {
    std::lock_guard lock(listenerLock_);
    listener_ = std::move(listener);
}

std::shared_ptr<PadSwiperStateChangedListener> vcom::eventListener() const {
    std::lock_guard lock(listenerLock_);
    return listener_.lock();
}

void vcom::setVloumn(int volume) { dev::SystemVolume::shared()->setVolume(float(volume) / 100.0f); }

float vcom::getVloumn() const { return dev::SystemVolume::shared()->volume() * 100.0f; }

// --- Modems ---

void vcom::setCommmunicatinMode(int mode) {
    cMode_.store(mode);
    switch (mode) {
    case 0:
        setF2F4k(false);
        setMode(1, 0);
        break;
    case 1:
    case 2:
        setMode(0, 0);
        setF2F4k(true);
        break;
    case 3:
        setF2F4k(false);
        setMode(1, 1);
        break;
    default:
        break;
    }
}

void vcom::setMode(int sendMode, int recvMode) {
    player_.setSendMode(sendMode);
    recorder_.setRecvMode(recvMode);
}

void vcom::setF2F4k(bool on) {
    corva_f2f4k_.store(on);
    if (on) setMode(0, 0);
}

// --- Playback and the reply timer ---

int vcom::playCmd(const std::string& hex) {
    if (corvaLog_.load()) log("Excute cmd start.");
    if (!corva_micin_.load()) {
        if (cMode_.load() != 2) dataArrive(nullptr, -2);
        notify([](auto& l) { l.onError(-2, kNoHeadset); });
        return -1;
    }
    stopReplyTimer();
    const int timeout = commandTimeout(hex);
    if (corvaLog_.load()) log(fnd::format("超时时间：%f", double(timeout)));

    bool played = false;
    fnd::performOnThread(playThread_, [&] { played = play(hex); }, true);
    if (!played) {
        fnd::Log::warning(kTag, fnd::format("command of %d characters refused by the modem", int(hex.size())));
        std::weak_ptr<vcom> weak = weak_from_this();
        fnd::performOnMainThread([weak] {
            if (auto self = weak.lock()) self->replyTimedOut();
        });
        return -1;
    }
    {
        std::lock_guard lock(timerLock_);
        commandSeconds_ = timeout;
    }
    armReplyTimer(timeout);
    return 0;
}

// On the playing thread: the player reads the modulator's buffer in place, so it stops before the next
// command is modulated into it.
bool vcom::play(const std::string& hex) {
    player_.StopQueue();
    const bool fourK = corva_f2f4k_.load();
    mbuf_ = fourK                      ? fourKModulator_.GetCmdData(hex)
            : player_.sendMode() == 1 ? fskModulator_.GetCmdData(hex)
                                      : f2fModulator_.GetCmdData(hex);
    if (mbuf_.empty()) return false;
    const uint32_t rate = fourK ? 32000 : 16000;
    if (dropBeforeNextCommand_.exchange(false))
        commandPlayedBy_.store(fnd::Clock::now().time_since_epoch().count() +
                               int64_t(std::ceil(double(mbuf_.size()) * 1e9 / rate)));
    if (player_.StartQueue(mbuf_, rate) != dev::kNoErr) fnd::Log::error(kTag, "OSStatus Error");
    return true;
}

int vcom::playVocBuf(std::span<const int16_t> samples) {
    fnd::performOnThread(playThread_, [this, copy = std::vector<int16_t>(samples.begin(), samples.end())]() mutable {
        player_.StopQueue();
        vocBuf_ = std::move(copy);
        if (player_.StartQueue(vocBuf_, corva_f2f4k_.load() ? 32000 : 16000) != dev::kNoErr)
            fnd::Log::error(kTag, "OSStatus Error");
    }, false);
    return 0;
}

void vcom::stopPlayQueue() {
    fnd::performOnThread(playThread_, [this] { player_.StopQueue(); }, true);
}

void vcom::pausePlayQueue() {
    fnd::performOnThread(playThread_, [this] { player_.PauseQueue(); }, true);
}

void vcom::armReplyTimer(int seconds) {
    std::weak_ptr<vcom> weak = weak_from_this();
    const fnd::TimePoint due = fnd::Clock::now() + std::chrono::seconds(seconds);
    auto timer = fnd::Timer::schedule(fnd::RunLoop::main(), std::chrono::seconds(seconds), true, [weak](fnd::Timer& t) {
        if (auto self = weak.lock()) self->updateStatus1(t);
        else t.invalidate();
    });
    std::lock_guard lock(timerLock_);
    if (itTimer_) itTimer_->invalidate();
    itTimer_ = std::move(timer);
    replyDue_ = due;
    setAwaitingCapture(false);
    ++replyTimerGeneration_;
    ++commandGeneration_;
}

void vcom::keepCardWait() {
    int seconds = 0;
    {
        std::lock_guard lock(timerLock_);
        seconds = commandSeconds_;
    }
    armReplyTimer(seconds + kCardWaitMargin);
}

void vcom::stopReplyTimer() {
    std::shared_ptr<fnd::Timer> timer;
    {
        std::lock_guard lock(timerLock_);
        timer = std::move(itTimer_);
        setAwaitingCapture(false);
        ++replyTimerGeneration_;
    }
    if (timer) timer->invalidate();
}

bool vcom::replyTimerArmed() const {
    std::lock_guard lock(timerLock_);
    return (itTimer_ && itTimer_->isValid()) || awaitingCapture_;
}

// The timer's time has come on the main run loop. While a capture runs that has not yet handed over the audio
// up to the time-out (its thread is late), a reply may still be in that audio: the time-out waits for the
// capture, which reports it from heardThrough, with this timer re-armed as a backstop for a capture that
// stays behind. A second firing (the backstop) times out.
void vcom::updateStatus1(fnd::Timer& timer) {
    timer.invalidate();
    {
        std::lock_guard lock(timerLock_);
        if (itTimer_.get() == &timer) itTimer_.reset();
        if (!awaitingCapture_ && recorder_.capturing() && recorder_.heardThrough() < replyDue_) {
            setAwaitingCapture(true);
            std::weak_ptr<vcom> weak = weak_from_this();
            itTimer_ = fnd::Timer::schedule(fnd::RunLoop::main(), std::chrono::seconds(AQRecorder::kMaxLagSeconds), false,
                                            [weak](fnd::Timer& t) {
                                                if (auto self = weak.lock()) self->updateStatus1(t);
                                            });
            return;
        }
        setAwaitingCapture(false);
        ++replyTimerGeneration_;
    }
    replyTimedOut();
}

void vcom::setAwaitingCapture(bool awaiting) {
    awaitingCapture_ = awaiting;
    awaitedDue_.store(awaiting ? replyDue_.time_since_epoch().count() : INT64_MAX, std::memory_order_release);
}

// On the capture thread, after every buffer: nothing is locked until a buffer reaches an awaited time-out.
void vcom::heardThrough(fnd::TimePoint through) {
    if (through.time_since_epoch().count() < awaitedDue_.load(std::memory_order_acquire)) return;
    endAwaitedTimeOut(through);
}

// The capture has reached the time-out (or stopped): the time-out is decided here, with what it reports, so
// that a reply the capture decodes after it, before the main thread has reported it, is still a reply that
// came too late. Only a new command drops the report.
void vcom::endAwaitedTimeOut(std::optional<fnd::TimePoint> through) {
    std::shared_ptr<fnd::Timer> backstop;
    uint64_t command = 0;
    {
        std::lock_guard lock(timerLock_);
        if (!awaitingCapture_ || (through && *through < replyDue_)) return;
        setAwaitingCapture(false);
        ++replyTimerGeneration_;
        command = commandGeneration_;
        backstop = std::move(itTimer_);
    }
    if (backstop) backstop->invalidate();
    const TimeOutReport report = timeOutReport();
    std::weak_ptr<vcom> weak = weak_from_this();
    fnd::performOnMainThread([weak, command, report] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->timerLock_);
            if (self->commandGeneration_ != command) return;  // a new command went out meanwhile
        }
        self->reportTimeOut(report);
    });
}

void vcom::replyTimedOut() { reportTimeOut(timeOutReport()); }

// A KSN request fails with -3 (and is no longer outstanding), mode 2 hears onTimeout, the others dataArrive -3.
vcom::TimeOutReport vcom::timeOutReport() {
    bool ksnOutstanding = false;
    commands_->context().update([&](CorvaCommandValues& v) {
        ksnOutstanding = v.corva_getksn;
        v.corva_getksn = false;
    });
    if (ksnOutstanding) return TimeOutReport::KsnFailed;
    return cMode_.load() != 2 ? TimeOutReport::DataArrive : TimeOutReport::OnTimeout;
}

// The reader stayed silent (or the command never played).
void vcom::reportTimeOut(TimeOutReport report) {
    switch (report) {
    case TimeOutReport::KsnFailed:
        log("getksn error\n");
        notify([](auto& l) { l.onError(-3, kCommandFailed); });
        break;
    case TimeOutReport::DataArrive:
        dataArrive(nullptr, -3);
        break;
    case TimeOutReport::OnTimeout:
        notify([](auto& l) { l.onTimeout(); });
        break;
    }
}

// --- Capture ---

void vcom::StartRec() {
    if (!corva_micin_.load()) {
        fnd::Log::info(kTag, "Mic Not In,Recording Not Start");
        notify([](auto& l) { l.onError(-2, kNoHeadset); });
        return;
    }
    recorder_.StopRecord();
    endAwaitedTimeOut(std::nullopt);
    recorder_.StartRecord(*this);
}

void vcom::StopRec() {
    recorder_.StopRecord();
    endAwaitedTimeOut(std::nullopt);
}

void vcom::stopRecord() { StopRec(); }

void vcom::captureStarted() {
    f2fDemodulator_.restart();
    fourKDemodulator_.restart();
    fskDemodulator_.restart();
    fskOutcome_ = 0;
    inLeadIn_ = true;
    quietRun_ = 0;
    leadInSkipped_ = 0;
}

void vcom::captureLost(uint32_t) { captureStarted(); }

// A capture (or the audio after a gap in one) that begins inside a burst hears the end of something sent
// before it listened: the rest of a reply to an earlier command, such as a card read for a read the phone had
// already ended, still on the line when this command went out. That tail is no reply to this command, and
// read as one it would fail this read as garbled, so the audio is taken from the first stretch of quiet on.
// A reply to this command comes after its command has been played, well after the capture began, from a
// quiet line. After dropReplyInFlight, whatever the line carries before the command has been played out
// began before the reader could hear it (a card swiped for the read the person cancelled), and is skipped
// with the burst it belongs to. A line that stays loud for longer than the longest reply carries none, and is
// taken as it is.
size_t vcom::skipLeadIn(std::span<const int16_t> samples, uint32_t rate) {
    // Five bit times (8 samples a bit in both capture rates) below the level no reply is read under.
    constexpr size_t kQuietSamples = 40;
    constexpr int kQuietLevel = int(CorvaF2FDemodulator::kThresholdFloor);
    if (!inLeadIn_) return 0;
    // The buffer starts where the audio handed over so far ends (the capture's start for its first buffer).
    const int64_t start = recorder_.heardThrough().time_since_epoch().count();
    const int64_t playedBy = commandPlayedBy_.load();
    size_t beforeReply = 0;
    if (playedBy > start && rate > 0)
        beforeReply = size_t(std::min<double>(std::ceil(double(playedBy - start) * rate / 1e9), double(samples.size())));
    for (size_t i = 0; i < samples.size(); ++i) {
        quietRun_ = std::abs(int(samples[i])) < kQuietLevel ? quietRun_ + 1 : 0;
        if (i < beforeReply) continue;
        if (quietRun_ >= kQuietSamples) {
            inLeadIn_ = false;
            return i + 1 - std::min(quietRun_, i + 1);
        }
        if (++leadInSkipped_ >= CorvaF2FDemodulator::kMaxBurstSamples) {
            inLeadIn_ = false;
            return i + 1;
        }
    }
    return samples.size();
}

void vcom::captured(std::span<const int16_t> samples, AQRecorder::Path path) {
    samples = samples.subspan(skipLeadIn(samples, path == AQRecorder::Path::F2F4k ? 32000 : 8000));
    switch (path) {
    case AQRecorder::Path::F2F4k:
        for (size_t at = 0; at < samples.size(); at += CorvaF2F4kDemodulator::kMaxBlock) {
            fourKDemodulator_.inputsample(samples.subspan(at, std::min(CorvaF2F4kDemodulator::kMaxBlock, samples.size() - at)));
            fourKDemodulator_.getsamples();
            // One queued frame is taken per block; the others wait for the next ones.
            const int outcome = fourKDemodulator_.GetFskData();
            if (outcome == CorvaF2F4kDemodulator::DECODEOK) replyDecoded(fourKDemodulator_.result(), CorvaLink::Audio4k);
            if (outcome == CorvaF2F4kDemodulator::DECODEERR) replyGarbled();
        }
        break;
    case AQRecorder::Path::Fsk:
        for (size_t at = 0; at < samples.size(); at += CorvaFskDemodulator::kMaxBlock) {
            fskDemodulator_.inputsample(samples.subspan(at, std::min(CorvaFskDemodulator::kMaxBlock, samples.size() - at)));
            const int outcome = fskDemodulator_.getsamples();
            if (outcome == 2) replyDecoded(fskDemodulator_.GetFskData(), CorvaLink::AudioFsk);
            if (outcome == 3 && fskOutcome_ != 3) replyGarbled();
            fskOutcome_ = outcome;
        }
        break;
    case AQRecorder::Path::F2F:
        for (size_t at = 0; at < samples.size(); at += CorvaF2FDemodulator::kMaxBlock) {
            f2fDemodulator_.inputsample(samples.subspan(at, std::min(CorvaF2FDemodulator::kMaxBlock, samples.size() - at)));
            const int outcome = f2fDemodulator_.getsamples();
            if (outcome == CorvaF2FDemodulator::DECODEOK) replyDecoded(f2fDemodulator_.result(), CorvaLink::AudioF2F);
            if (outcome == CorvaF2FDemodulator::DECODEERR) replyGarbled();
        }
        break;
    }
}

// A checked reply frame on the capture thread. The F2F modem answers a cancel (0x0A) and a reader time-out
// (0x01) without the parser. The reply timer is stopped before any listener call, so a command the
// listener sends from its callback keeps its own timer.
void vcom::replyDecoded(fnd::ByteView frame, CorvaLink link) {
    log(fnd::format("recv f2f len=%d\n", int(frame.size())));
    setRetdata(frame);
    const fnd::Bytes reply = retdata();
    stopReplyTimer();
    if (link == CorvaLink::AudioF2F && reply.size() > 6) {
        if (reply[6] == kStatusCancelled) {
            std::memset(record_.get(), 0, sizeof(CorvaReplyRecord));
            record_->status = 10;
            dataArrive(record_.get(), 0);
            return;
        }
        if (reply[6] == kStatusReaderTimeout) {
            notify([](auto& l) { l.onTimeout(); });
            return;
        }
    }
    const int result = ParseResult(reply, *record_);
    // A reply too short to read is reported, not dropped: the caller would otherwise wait for ever.
    if (result == -1) {
        dataArrive(nullptr, -1);
        return;
    }
    const CorvaReaction reaction = corvaReaction(link, result, reply);
    // Before the listener hears it, so that a command the listener sends keeps its own timer.
    if (reaction.callback == CorvaReaction::Callback::WaitingForCardSwipe ||
        reaction.callback == CorvaReaction::Callback::WaitingForCardSwipeForDeZero)
        keepCardWait();
    react(reaction);
}

void vcom::replyGarbled() {
    log("recv bad frame\n");
    stopReplyTimer();
    commands_->context().update([](CorvaCommandValues& v) { v.corva_getksn = false; });
    dataArrive(nullptr, -1);
}

void vcom::react(const CorvaReaction& reaction) {
    using C = CorvaReaction::Callback;
    if (reaction.logTimerCancel) log("SDK Timer Cancelded");
    switch (reaction.callback) {
    case C::None:
        break;
    case C::DataArrive:
        dataArrive(record_.get(), 0);
        break;
    case C::OnTimeout:
        notify([](auto& l) { l.onTimeout(); });
        break;
    case C::WaitingForCardSwipe:
        notify([](auto& l) { l.onWaitingForCardSwipe(); });
        break;
    case C::WaitingForCardSwipeForDeZero:
        notify([](auto& l) { l.onWaitingForCardSwipeForDeZero(); });
        break;
    case C::SecondReturnDataFromDeZero:
        notify([](auto& l) { l.secondReturnDataFromDeZero(); });
        break;
    case C::EmvOperationWaitiing:
        notify([](auto& l) { l.EmvOperationWaitiing(); });
        break;
    case C::OnError:
        notify([&](auto& l) { l.onError(reaction.errorCode, reaction.errorMessage); });
        break;
    }
}

// --- Replies ---

void vcom::setRetdata(fnd::ByteView reply) {
    std::lock_guard lock(replyLock_);
    retdatalen_ = std::min(reply.size(), retdata_.size());
    std::copy_n(reply.begin(), retdatalen_, retdata_.begin());
}

fnd::Bytes vcom::retdata() const {
    std::lock_guard lock(replyLock_);
    return fnd::Bytes(retdata_.begin(), retdata_.begin() + std::ptrdiff_t(retdatalen_));
}

int vcom::retdatalen() const {
    std::lock_guard lock(replyLock_);
    return int(retdatalen_);
}

std::string vcom::GetKsnRetData() const { return HexValue(retdata()); }

bool vcom::GetExtKsnRetData(std::array<uint8_t, 8>& ksn, std::array<uint8_t, 10>& hardNo) const {
    const auto reply = retdata();
    ksn.fill(0);
    hardNo.fill(0);
    if (reply.size() < 27) return false;
    std::copy_n(reply.begin() + 9, ksn.size(), ksn.begin());
    std::copy_n(reply.begin() + 17, hardNo.size(), hardNo.begin());
    return true;
}

fnd::Bytes vcom::SetNullToRetData() {
    std::lock_guard lock(replyLock_);
    std::fill_n(retdata_.begin(), 25, uint8_t(0));
    return fnd::Bytes(retdata_.begin(), retdata_.begin() + std::ptrdiff_t(retdatalen_));
}

int vcom::GetEnPinData(fnd::ByteView reply, std::span<uint8_t> pin) {
    if (reply.size() < 9) return 0;
    const size_t length = size_t(reply[7]) << 8 | reply[8];
    if (9 + length > reply.size() || length > pin.size()) return -1;
    std::copy_n(reply.begin() + 9, length, pin.begin());
    return int(length);
}

int vcom::getEn23CiDao(fnd::ByteView reply, std::span<uint8_t> cdbuf, int& cdbufLen, std::span<uint8_t, 8> pan,
                       std::span<uint8_t> rand, int& randLen) {
    cdbufLen = randLen = 0;
    if (reply.size() < 9) return -1;
    const size_t length = size_t(reply[7]) << 8 | reply[8];
    if (17 + length > reply.size() || length > cdbuf.size()) return -1;
    size_t randomLength = 0;
    if (length + 18 < reply.size()) {
        randomLength = reply[17 + length];
        if (18 + length + randomLength > reply.size() || randomLength > rand.size()) return -1;
    }
    std::copy_n(reply.begin() + 9, length, cdbuf.begin());
    std::copy_n(reply.begin() + 9 + std::ptrdiff_t(length), pan.size(), pan.begin());
    std::copy_n(reply.begin() + 18 + std::ptrdiff_t(length), randomLength, rand.begin());
    cdbufLen = int(length);
    randLen = int(randomLength);
    return 0;
}

// --- Listener forwarding ---

void vcom::dataArrive(const CorvaReplyRecord* record, int status) {
    notify([&](auto& l) { l.dataArrive(record, status); });
}
void vcom::onDecodeCompleted(const CorvaDecodeResult& result) {
    notify([&](auto& l) { l.onDecodeCompleted(result); });
}
void vcom::onGetKsnCompleted(const std::string& ksn) {
    notify([&](auto& l) { l.onGetKsnCompleted(ksn); });
}
void vcom::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
    notify([&](auto& l) { l.onGetKsnAndVersionCompleted(ksnAndVersion); });
}
void vcom::onICResponse(int result, const std::string& resScript, const std::string& data) {
    notify([&](auto& l) { l.onICResponse(result, resScript, data); });
}
void vcom::onLoadParam(const std::string& param) {
    notify([&](auto& l) { l.onLoadParam(param); });
}
bool vcom::didfinishICUpdate() {
    auto listener = eventListener();
    return listener && listener->didfinishICUpdate();
}
void vcom::onDeviceKind(int kind) {
    notify([&](auto& l) { l.onDeviceKind(kind); });
}
void vcom::EmvOperationWaitiing() {
    notify([](auto& l) { l.EmvOperationWaitiing(); });
}

void vcom::log(const std::string& line) const {
    if (corvaLog_.load()) fnd::Log::debug(kTag, line);
}

// --- Commands ---

int vcom::send(const std::optional<std::string>& command) { return command ? playCmd(*command) : -1; }

int vcom::Request_GetKsn() { return send(commands_->Request_GetKsn()); }
int vcom::f2f_getksn() { return send(commands_->f2f_getksn()); }
int vcom::Request_GetExtKsn() { return send(commands_->Request_GetExtKsn()); }
int vcom::Request_GetRandom(int length) { return send(commands_->Request_GetRandom(length)); }
int vcom::Request_VT() { return send(commands_->Request_VT()); }
int vcom::Request_Exit() { return send(commands_->Request_Exit()); }
int vcom::Request_BatLevel() { return send(commands_->Request_BatLevel()); }
int vcom::Request_PrtState() { return send(commands_->Request_PrtState()); }
int vcom::getTerminalType() { return send(commands_->getTerminalType()); }
int vcom::Request_GetCardNo(int timeout) { return send(commands_->Request_GetCardNo(timeout)); }
int vcom::Request_GetTrackPlaintext(int timeout) { return send(commands_->Request_GetTrackPlaintext(timeout)); }
int vcom::cashboxControl(int value) { return send(commands_->cashboxControl(value)); }
int vcom::display(std::string_view text, int timer) { return send(commands_->display(text, timer)); }
int vcom::Request_GetDes(int mode, int keyIndex, fnd::ByteView random, int time) {
    return send(commands_->Request_GetDes(mode, keyIndex, random, time));
}
int vcom::Request_GetPin(int mode, int keyIndex, fnd::ByteView cash, fnd::ByteView random, fnd::ByteView panData,
                         int time) {
    return send(commands_->Request_GetPin(mode, keyIndex, cash, random, panData, time));
}
int vcom::Request_GetMac(int mode, int keyIndex, fnd::ByteView random, fnd::ByteView data) {
    return send(commands_->Request_GetMac(mode, keyIndex, random, data));
}
int vcom::Request_CheckMac(int mode, int keyIndex, fnd::ByteView random, fnd::ByteView data) {
    return send(commands_->Request_CheckMac(mode, keyIndex, random, data));
}
int vcom::Request_ConOper(int mode, fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time) {
    return send(commands_->Request_ConOper(mode, random, cash, appendData, time));
}
int vcom::Request_ExtConOper(int mode, fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time) {
    return send(commands_->Request_ExtConOper(mode, random, cash, appendData, time));
}
int vcom::Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                                 fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time) {
    return send(commands_->Request_ExtCtrlConOper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, random, cash,
                                                  appendData, time));
}
int vcom::startDetector(int ctrlMode, fnd::ByteView random, fnd::ByteView data, int time) {
    return send(commands_->startDetector(ctrlMode, random, data, time));
}
int vcom::stat_ChipSwiper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, fnd::ByteView CtrlMode,
                          fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time,
                          const Transactioninfo& info) {
    return send(commands_->stat_ChipSwiper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, random, cash,
                                           appendData, time, info));
}
int vcom::Request_DataEnc(int first, int TimeOut, int Mode, fnd::ByteView random, fnd::ByteView data) {
    return send(commands_->Request_DataEnc(first, TimeOut, Mode, random, data));
}
int vcom::UpdateTerminalParameters(int first, int pageNum, fnd::ByteView data, int time) {
    return send(commands_->UpdateTerminalParameters(first, pageNum, data, time));
}
int vcom::secondIssuance(fnd::ByteView prefix, fnd::ByteView data, int time) {
    return send(commands_->secondIssuance(prefix, data, time));
}
int vcom::rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen) {
    return commands_->rmPrint3(lines, pCnt, pakLen);
}

}  // namespace corva
