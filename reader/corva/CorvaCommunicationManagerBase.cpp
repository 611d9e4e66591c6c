/*
 * Carries commands from the application to the Corva reader over Bluetooth LE and turns the reply
 * frames into listener calls. A builder of the command set makes hex text, send() passes it to
 * mySendData(), and that arms the reply timer and hands the bytes to the link. The link later
 * calls replyFrameArrived(), which ends the wait, parses the frame and notifies the listener. The
 * timers, the awaited command and the listener are used from several threads and guarded by m_;
 * listeners are called without that lock held. init() has to run before use, because it creates
 * the link.
 */
#include "reader/corva/CorvaCommunicationManagerBase.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "reader/corva/CorvaAudioFrame.h"
#include "reader/corva/CorvaResultCodes.h"

namespace corva {
namespace {

constexpr const char* kTag = "corva.ble";
// Seconds added to the reader's own time-out, so that the host gives up after the reader does.
constexpr int kReplyGrace = 5;

}  // namespace

std::shared_ptr<CorvaCommunicationManagerBase> CorvaCommunicationManagerBase::getInstance() {
    return fnd::Shared<CorvaCommunicationManagerBase>::instance();
}

CorvaCommunicationManagerBase::CorvaCommunicationManagerBase()
    : commands_(std::make_shared<CorvaCommandSet>(CorvaTransport::Bluetooth, *this)),
      parser_(commands_),
      record_(std::make_unique<CorvaReplyRecord>()) {}

// The link gets a weak reference, so that it and the manager do not own each other. Methods such
// as setDebug() and openDevice() use link_ without a null check and depend on this having run.
void CorvaCommunicationManagerBase::init() {
    link_ = std::make_shared<ITBluetoothController>(weakSelf<CorvaCommunicationManagerBase>());
    link_->open();
}

// The timer handlers hold weak references, so one that fires late finds no manager and does
// nothing.
CorvaCommunicationManagerBase::~CorvaCommunicationManagerBase() {
    std::lock_guard lock(m_);
    if (itTimer_) itTimer_->invalidate();
    if (ttimer_) ttimer_->invalidate();
}

void CorvaCommunicationManagerBase::setDebug(int debug) {
    corvaLog1_.store(debug);
    link_->setDebug(debug);
}

void CorvaCommunicationManagerBase::setCommunication(std::weak_ptr<CommunicationCallBack> listener) {
    link_->setCommunication(listener);
    std::lock_guard lock(m_);
    communication_ = std::move(listener);
}

// Null when the listener is gone, and notify() then drops the call. The strong reference returned
// keeps the listener alive while it is being called.
std::shared_ptr<CommunicationCallBack> CorvaCommunicationManagerBase::communication() const {
    std::lock_guard lock(m_);
    return communication_.lock();
}

// --- Search, open, close ---

int CorvaCommunicationManagerBase::searchDevices(std::shared_ptr<DeviceSearchListener> listener, int timeoutMs) {
    link_->startScan();
    std::weak_ptr<CorvaCommunicationManagerBase> weak = weakSelf<CorvaCommunicationManagerBase>();
    // Integer division drops the part second: 2500 ms gives 2 s, and less than 1000 ms gives a
    // timer that is due at once.
    auto timer = fnd::Timer::schedule(fnd::RunLoop::main(), std::chrono::seconds(timeoutMs / 1000), false,
                                      [weak](fnd::Timer&) {
                                          if (auto self = weak.lock()) self->stopSearching();
                                      });
    {
        std::lock_guard lock(m_);
        // The timer of an earlier search would otherwise end this one too soon.
        if (ttimer_) ttimer_->invalidate();
        ttimer_ = std::move(timer);
    }
    link_->setItdeviceListener(std::move(listener));
    return 0;
}

// Reached from the search timer, the application or openDevice(). ttimer_ is cleared first, so
// searching() is already false when the listener hears discoverComplete().
void CorvaCommunicationManagerBase::stopSearching() {
    {
        std::lock_guard lock(m_);
        if (ttimer_) ttimer_->invalidate();
        ttimer_.reset();
    }
    link_->stopScan();
    if (auto listener = link_->itdeviceListener()) listener->discoverComplete();
}

bool CorvaCommunicationManagerBase::searching() const {
    std::lock_guard lock(m_);
    return ttimer_ != nullptr;
}

int CorvaCommunicationManagerBase::openDevice(const dev::BlePeripheralPtr& device,
                                              std::weak_ptr<CommunicationCallBack> cb, int timeoutMs) {
    if (searching()) stopSearching();
    // The open blocks, so m_ is not held across it. The manager's own listener is replaced
    // afterwards, whether or not the open succeeded.
    const int result = link_->openDevice(device, cb, timeoutMs);
    std::lock_guard lock(m_);
    communication_ = std::move(cb);
    return result;
}

int CorvaCommunicationManagerBase::openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> cb,
                                              int timeoutMs) {
    if (searching()) stopSearching();
    const int result = link_->openDevice(identifier, cb, timeoutMs);
    std::lock_guard lock(m_);
    communication_ = std::move(cb);
    return result;
}

void CorvaCommunicationManagerBase::closeDevice() { link_->closeDevice(); }

bool CorvaCommunicationManagerBase::isConnected() const { return link_->getCommState(); }

// --- Commands and the reply timer ---

int CorvaCommunicationManagerBase::send(const std::optional<std::string>& command) {
    if (!command) return -1;
    return mySendData(*command);
}

int CorvaCommunicationManagerBase::mySendData(const std::string& hex) {
    const auto bytes = HexToBin(hex);
    // Offset 3 of the header is the reader's time-out: 0x3C gives 60 + 5 = 65 s. A command too
    // short to hold that byte, or text that is not hex, gets 5 s.
    const int timeout = (bytes && bytes->size() > 3 ? (*bytes)[3] : 0) + kReplyGrace;
    if (corvaLog1_.load()) fnd::Log::debug(kTag, fnd::format("reply time-out %d s", timeout));
    std::weak_ptr<CorvaCommunicationManagerBase> weak = weakSelf<CorvaCommunicationManagerBase>();
    auto timer = fnd::Timer::schedule(fnd::RunLoop::main(), std::chrono::seconds(timeout), false, [weak](fnd::Timer& t) {
        if (auto self = weak.lock()) self->updateStatus(t);
    });
    {
        std::lock_guard lock(m_);
        // Installed before the bytes go out, so a fast reply finds the timer and awaited_ in
        // place. The previous command's timer is cancelled, since one reply is awaited at a time.
        if (itTimer_) itTimer_->invalidate();
        itTimer_ = std::move(timer);
        awaited_.reset();
        // Offsets 1 and 2 are class and code, which a reply carries at 4 and 5. When awaited_
        // stays empty, whatever frame comes next ends the wait.
        if (bytes && bytes->size() > 2) awaited_ = std::pair{(*bytes)[1], (*bytes)[2]};
    }
    if (bytes) link_->sendTransparentData(*bytes, timeout * 1000);
    return 0;
}

void CorvaCommunicationManagerBase::updateStatus(fnd::Timer& timer) {
    {
        std::lock_guard lock(m_);
        // A timer can fire just as mySendData() replaces it. Comparing addresses keeps that late
        // call from reporting a time-out for the newer command.
        if (itTimer_.get() != &timer) return;
        itTimer_.reset();
    }
    if (getDeviceKind() == kDeviceKindAlternative) notify([](auto& l) { l.onTimeout(); });
    else notify([](auto& l) { l.dataArrive(nullptr, -3); });
}

bool CorvaCommunicationManagerBase::replyTimerArmed() const {
    std::lock_guard lock(m_);
    return itTimer_ && itTimer_->isValid();
}

void CorvaCommunicationManagerBase::stopReplyTimer() {
    std::lock_guard lock(m_);
    if (itTimer_) itTimer_->invalidate();
    itTimer_.reset();
    awaited_.reset();
}

void CorvaCommunicationManagerBase::replyFrameArrived(fnd::ByteView frame) {
    // Only a reply to the command in flight (its class and code) ends the wait for it. A frame that answers
    // nothing asked, such as one glued together from the remains of a reply cut short and the start of the
    // next, leaves the timer running: otherwise the read would wait with no time-out at all.
    bool answers = true;
    {
        std::lock_guard lock(m_);
        if (awaited_) answers = frame.size() > 5 && frame[4] == awaited_->first && frame[5] == awaited_->second;
    }
    // This comes before parsing because a follow-up command sent during parsing through
    // sendCommand() arms a new timer, which must survive. A frame that does not match is still
    // parsed.
    if (answers) stopReplyTimer();
    if (corvaLog1_.load() && frame.size() > 5)
        fnd::Log::debug(kTag, fnd::format("reply %02x/%02x, %d bytes", frame[4], frame[5], int(frame.size())));
    const int result = parser_.ParseResult(frame, *record_);
    const auto reaction = corvaReaction(CorvaLink::Bluetooth, result, frame);
    using C = CorvaReaction::Callback;
    switch (reaction.callback) {
    case C::DataArrive:
        // The listener gets a pointer to the one record that is handed to the parser again for the
        // next frame, so data needed after the callback has to be copied.
        return dataArrive(record_.get(), 0);
    case C::OnTimeout:
        return notify([](auto& l) { l.onTimeout(); });
    case C::WaitingForCardSwipe:
        return notify([](auto& l) { l.onWaitingForCardSwipe(); });
    case C::EmvOperationWaitiing:
        return notify([](auto& l) { l.EmvOperationWaitiing(); });
    case C::OnError:
        return notify([&](auto& l) { l.onError(reaction.errorCode, reaction.errorMessage); });
    default:
        return;
    }
}

// --- Hex helpers ---

std::optional<fnd::Bytes> CorvaCommunicationManagerBase::HexToBin1(std::string_view hex) { return HexToBin(hex); }

// Clamps the range to the data: with 10 bytes, off 8 and lenght 5 give the last 2 bytes. An offset
// past the end gives empty text, which also keeps the subtraction from wrapping.
std::string CorvaCommunicationManagerBase::BinToHex2(fnd::ByteView bytes, size_t off, size_t lenght) {
    if (off > bytes.size()) return {};
    return BinToHex(bytes.subspan(off, std::min(lenght, bytes.size() - off)));
}

std::string CorvaCommunicationManagerBase::HexValue(fnd::ByteView bytes) { return BinToHex(bytes); }

// --- Listener forwards ---

void CorvaCommunicationManagerBase::dataArrive(const CorvaReplyRecord* record, int status) {
    notify([&](auto& l) { l.dataArrive(record, status); });
}
void CorvaCommunicationManagerBase::onDecodeCompleted(const CorvaDecodeResult& result) {
    notify([&](auto& l) { l.onDecodeCompleted(result); });
}
void CorvaCommunicationManagerBase::onGetKsnCompleted(const std::string& ksn) {
    notify([&](auto& l) { l.onGetKsnCompleted(ksn); });
}
void CorvaCommunicationManagerBase::onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) {
    notify([&](auto& l) { l.onGetKsnAndVersionCompleted(ksnAndVersion); });
}
void CorvaCommunicationManagerBase::onICResponse(int result, const std::string& resScript, const std::string& data) {
    notify([&](auto& l) { l.onICResponse(result, resScript, data); });
}
void CorvaCommunicationManagerBase::onLoadParam(const std::string& param) {
    notify([&](auto& l) { l.onLoadParam(param); });
}
// Without a listener the answer is false.
bool CorvaCommunicationManagerBase::didfinishICUpdate() {
    auto l = communication();
    return l && l->didfinishICUpdate();
}
void CorvaCommunicationManagerBase::onDeviceKind(int kind) {
    notify([&](auto& l) { l.onDeviceKind(kind); });
}
void CorvaCommunicationManagerBase::EmvOperationWaitiing() {
    notify([](auto& l) { l.EmvOperationWaitiing(); });
}

}  // namespace corva
