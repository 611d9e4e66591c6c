#pragma once
// The Corva reader on the audio jack: audio session and route watching, modem selection, commands played
// as audio with a reply timer, capture whose decoded replies go through the reply parser, and one
// PadSwiperStateChangedListener that hears everything.
//
// Threads: the caller (main) runs the controls; commands are stopped, modulated and started on one serial
// playing thread, so two quick commands cannot interleave; the reply timer fires on the main run loop;
// demodulation, parsing and most listener calls run on the capture thread, which a waiting main-thread
// delivery may block without touching the audio queues.
//
// A command's time-out is counted in the reader's audio: while a capture runs, the reply timer reports a
// time-out only once the capture has handed over the audio up to the time-out, so a reply the reader sent in
// time is read even when the capture thread is late (a busy phone). A capture that falls further behind than
// the recorder can hold (AQRecorder::kMaxLagSeconds) has lost audio, and the time-out then comes regardless.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "reader/corva/AQPlayer.h"
#include "reader/corva/AQRecorder.h"
#include "reader/corva/CorvaCommandSet.h"
#include "reader/corva/CorvaF2F4kDemodulator.h"
#include "reader/corva/CorvaF2FDemodulator.h"
#include "reader/corva/CorvaF2FModulator.h"
#include "reader/corva/CorvaFskDemodulator.h"
#include "reader/corva/CorvaFskModulator.h"
#include "reader/corva/CorvaReplyParser.h"
#include "reader/corva/CorvaResultCodes.h"
#include "reader/corva/PadSwiperStateChangedListener.h"

namespace dev {
class AudioSession;
struct SessionEvent;
}

namespace corva {

class vcom : public CorvaReplyOwner, public AQRecorder::Receiver, public std::enable_shared_from_this<vcom> {
public:
    static constexpr size_t kMaxReply = 1024;

    // The one controller; the first call, made on the main thread, sets up the audio session.
    static std::shared_ptr<vcom> getInstance();
    vcom();
    ~vcom() override;
    vcom(const vcom&) = delete;
    vcom& operator=(const vcom&) = delete;

    static std::string GetSDKVerson();

    // --- Headset and audio session ---
    void open();
    void close();
    int hasHeadset();
    void MicIn();
    void MicOut();

    void setEventListener(std::weak_ptr<PadSwiperStateChangedListener> listener);
    std::shared_ptr<PadSwiperStateChangedListener> eventListener() const;
    void setDebug(int debug) { corvaLog_.store(debug); }
    void setVloumn(int volume);
    float getVloumn() const;

    // --- Modems and transport ---
    void setCommmunicatinMode(int mode);
    int getCommunicationMode() const override { return cMode_.load(); }
    void setMode(int sendMode, int recvMode);
    int getSendMode() const override { return player_.sendMode(); }
    int getRecvMode() const { return recorder_.recvMode(); }
    void setF2F4k(bool on);
    bool f2f4k() const { return corva_f2f4k_.load(); }

    // 0 when the command plays; -1 without a headset microphone, or when the command is refused (not hex,
    // or too long for the modem): then nothing plays and the listener hears the reply timer's report at once.
    int playCmd(const std::string& hex);
    // Plays samples as they stand, without modulation or timer.
    int playVocBuf(std::span<const int16_t> samples);
    void StartRec();
    void StopRec() override;
    // The read given up is dropped with whatever its reader still sends for it: audio that began on the line
    // before the next command has been played out is no answer to that command, and is not read.
    void dropReplyInFlight() { dropBeforeNextCommand_.store(true); }
    void stopRecord();
    void stopPlayQueue();
    void pausePlayQueue();
    // The reply timer's handler.
    void updateStatus1(fnd::Timer& timer);
    // A reply timer runs, or its time-out waits for the capture to reach it.
    bool replyTimerArmed() const;

    // --- Commands: each builds its bytes and plays them; -1 when the builder refuses its arguments ---
    int Request_GetKsn();
    int f2f_getksn();
    int Request_GetExtKsn();
    int Request_GetRandom(int length);
    int Request_VT();
    int Request_Exit();
    int Request_BatLevel();
    int Request_PrtState();
    int getTerminalType();
    int Request_GetCardNo(int timeout);
    int Request_GetTrackPlaintext(int timeout);
    int cashboxControl(int value);
    int display(std::string_view text, int timer);
    int Request_GetDes(int mode, int keyIndex, fnd::ByteView random, int time);
    int Request_GetPin(int mode, int keyIndex, fnd::ByteView cash, fnd::ByteView random, fnd::ByteView panData, int time);
    int Request_GetMac(int mode, int keyIndex, fnd::ByteView random, fnd::ByteView data);
    int Request_CheckMac(int mode, int keyIndex, fnd::ByteView random, fnd::ByteView data);
    int Request_ConOper(int mode, fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time);
    int Request_ExtConOper(int mode, fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time);
    int Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                               fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time);
    int startDetector(int ctrlMode, fnd::ByteView random, fnd::ByteView data, int time);
    int stat_ChipSwiper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, fnd::ByteView CtrlMode,
                        fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time,
                        const Transactioninfo& info);
    int Request_DataEnc(int first, int TimeOut, int Mode, fnd::ByteView random, fnd::ByteView data);
    int UpdateTerminalParameters(int first, int pageNum, fnd::ByteView data, int time);
    int secondIssuance(fnd::ByteView prefix, fnd::ByteView data, int time);
    // Prints the lines (each led by its two format characters): 0 started, -1 refused.
    int rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen);
    CorvaCommandSet& commands() { return *commands_; }

    // --- Replies ---
    int ParseResult(fnd::ByteView reply, CorvaReplyRecord& res) { return parser_.ParseResult(reply, res); }
    fnd::Bytes retdata() const;
    int retdatalen() const;
    void setRetdata(fnd::ByteView reply);
    // Hex text of the last reply.
    std::string GetKsnRetData() const;
    // Reply bytes 9-16 and 17-26; false (outputs zeroed) when the reply is shorter.
    bool GetExtKsnRetData(std::array<uint8_t, 8>& ksn, std::array<uint8_t, 10>& hardNo) const;
    // Zeroes the first 25 bytes of the last reply and returns it.
    fnd::Bytes SetNullToRetData();
    // The payload of a reply into out: its length, 0 for a reply under 9 bytes, -1 when the payload
    // runs past the reply or does not fit out.
    static int GetEnPinData(fnd::ByteView reply, std::span<uint8_t> pin);
    // A reply's payload (length from bytes 7-8) into cdbuf, the 8 bytes after it into pan and, when the
    // reply goes on, the length-prefixed random after those into rand. 0, or -1 (nothing copied) for a
    // reply under 9 bytes or fields that run past the reply or do not fit the outputs.
    static int getEn23CiDao(fnd::ByteView reply, std::span<uint8_t> cdbuf, int& cdbufLen, std::span<uint8_t, 8> pan,
                            std::span<uint8_t> rand, int& randLen);
    static std::string HexValue(fnd::ByteView bytes) { return BinToHex(bytes); }

    // --- Reply owner: forwarded to the listener ---
    int sendCommand(const std::string& hex) override { return playCmd(hex); }
    void dataArrive(const CorvaReplyRecord* record, int status) override;
    void onDecodeCompleted(const CorvaDecodeResult& result) override;
    void onGetKsnCompleted(const std::string& ksn) override;
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
    void onICResponse(int result, const std::string& resScript, const std::string& data) override;
    void onLoadParam(const std::string& param) override;
    bool didfinishICUpdate() override;
    void onDeviceKind(int kind) override;
    void EmvOperationWaitiing() override;

    // A captured buffer, on the capture thread: demodulated on its path; a reply frame goes on to
    // replyDecoded.
    void captured(std::span<const int16_t> samples, AQRecorder::Path path) override;
    // A new capture, on the capture thread: a reply cut off when the last capture stopped (the plug pulled
    // mid-reply) is dropped by every demodulator, so it cannot spoil the first reply of this one.
    void captureStarted() override;
    // Audio lost on the capture thread: a frame cut by the gap is dropped, as at a new capture.
    void captureLost(uint32_t buffers) override;
    // The capture has handed over the audio up to `through`: a time-out waiting for it is reported now.
    void heardThrough(fnd::TimePoint through) override;
    // The samples at the start of a captured buffer, recorded at `rate`, that belong to the capture's lead-in,
    // not to be demodulated.
    size_t skipLeadIn(std::span<const int16_t> samples, uint32_t rate);
    // A checked reply frame from a demodulator, on the capture thread: the F2F status pre-checks, the
    // parser and the listener callback of its result.
    void replyDecoded(fnd::ByteView frame, CorvaLink link);
    // A reply frame whose length or check failed, on the capture thread: the reply came and cannot be read,
    // so the command ends at once as unreadable (dataArrive -1) rather than when its time-out runs out.
    void replyGarbled();

    const AQRecorder& recorder() const { return recorder_; }
    const AQPlayer& player() const { return player_; }

private:
    void setUpSession();
    void routeChanged(const dev::SessionEvent& event);
    bool play(const std::string& hex);
    int send(const std::optional<std::string>& command);
    void armReplyTimer(int seconds);
    // The reader has taken a card read and now waits for the card: the command stays open for the read's own
    // wait and a margin, so that a card reply lost on the line ends the read with the timer's report.
    void keepCardWait();
    void stopReplyTimer();
    // Reports the time-out that waits for the capture, on the main thread: once the capture has reached its
    // time (`through`), or at once (nullopt: the capture stopped, and no reply can come any more).
    void endAwaitedTimeOut(std::optional<fnd::TimePoint> through);
    // Under timerLock_.
    void setAwaitingCapture(bool awaiting);
    enum class TimeOutReport { KsnFailed, DataArrive, OnTimeout };
    // Decided when the time-out is reached, reported on the main thread.
    TimeOutReport timeOutReport();
    void reportTimeOut(TimeOutReport report);
    void replyTimedOut();
    void react(const CorvaReaction& reaction);
    void log(const std::string& line) const;
    template <class Call>
    void notify(Call&& call) const {
        if (auto listener = eventListener()) call(*listener);
    }

    const std::shared_ptr<dev::AudioSession> session_;
    std::atomic<int> corvaLog_{0};
    std::atomic<int> cMode_{0};
    std::atomic<bool> corva_micin_{false};
    std::atomic<int> corva_micint_{0};
    std::atomic<bool> corva_f2f4k_{false};

    mutable fnd::Mutex listenerLock_;
    std::weak_ptr<PadSwiperStateChangedListener> listener_;

    std::shared_ptr<CorvaCommandSet> commands_;
    CorvaReplyParser parser_;

    // The playing thread's.
    fnd::Thread playThread_;
    AQPlayer player_;
    CorvaF2FModulator f2fModulator_{CorvaF2FModulator::Rate::F2F};
    CorvaF2FModulator fourKModulator_{CorvaF2FModulator::Rate::F2F4k};
    CorvaFskModulator fskModulator_;
    std::span<const int16_t> mbuf_;
    std::vector<int16_t> vocBuf_;

    // The capture thread's.
    AQRecorder recorder_;
    CorvaF2FDemodulator f2fDemodulator_;
    CorvaF2F4kDemodulator fourKDemodulator_;
    CorvaFskDemodulator fskDemodulator_;
    int fskOutcome_ = 0;  // the FSK demodulator's last outcome, which stays until its next burst
    // A capture's lead-in: until the line has been quiet for a while, what is heard continues something sent
    // before the capture began.
    bool inLeadIn_ = true;
    size_t quietRun_ = 0;
    // The platform clock's nanoseconds when the first command played after dropReplyInFlight has been played
    // out: a reply to it cannot begin before then. Written on the playing thread, read on the capture thread.
    std::atomic<int64_t> commandPlayedBy_{INT64_MIN};
    // dropReplyInFlight was called: the next command played sets commandPlayedBy_.
    std::atomic<bool> dropBeforeNextCommand_{false};
    size_t leadInSkipped_ = 0;
    std::unique_ptr<CorvaReplyRecord> record_;

    mutable fnd::Mutex replyLock_;
    std::array<uint8_t, kMaxReply> retdata_{};
    size_t retdatalen_ = 0;

    mutable fnd::Mutex timerLock_;
    std::shared_ptr<fnd::Timer> itTimer_;
    fnd::TimePoint replyDue_;            // when the armed command times out
    int commandSeconds_ = 0;             // the time-out the last command carried
    bool awaitingCapture_ = false;       // its time is past; the capture has not reached it yet
    // replyDue_ while awaitingCapture_, else the end of time: the capture thread compares each buffer's end
    // with it without taking the lock, and takes it only for the buffer that reaches the time-out.
    std::atomic<int64_t> awaitedDue_{INT64_MAX};
    uint64_t replyTimerGeneration_ = 0;  // every arm and stop
    uint64_t commandGeneration_ = 0;     // every arm
};

}  // namespace corva
