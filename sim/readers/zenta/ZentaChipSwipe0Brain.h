#pragma once
// The brain of a simulated ChipSwipe reader with older firmware (client code 4: one-byte commands in C05
// frames). It answers the init command 0x50 the way old firmware does, with F1 [50 F1], so the phone hands
// the link to its older core. Every reader message but its own acknowledgements goes out only once the
// phone has acknowledged the one before with F1 [id, 00]; an acknowledgement that does not match is kept
// in ackErrors().
//
// What it plays: device information, KSN, the card check (a card inserted or swiped, or none), the EMV
// transaction (start with data or plain start with its time, connectivity and amount requests, application
// list in pieces, PIN entry checked against the card's PIN, online request in pieces inside an FF61
// envelope, batch data, result), chip power and APDUs, PIN and data encryption (one 0x43 piece per piece
// sent), contactless and FeliCa, terminal settings, CAPK and EMV report lists in pieces. The card and its
// PIN come from outside (the test-card file); the reader holds no card of its own.
//
// Faults: a standing answer per command (it replaces what the reader would play: refusals, odd or short
// replies, unknown ids), silence, a message repeated or lost on the air, the pieces of a record in any
// order, an online request sent again after it was answered, battery statuses on every acknowledgement.
//
//   auto brain = std::make_shared<ZentaChipSwipe0Brain>();
//   brain->insertCard(card);                     // a ChipSwipe0Card made from a test card
//   auto reader = ZentaAudioReader::create({ZentaFamily::ChipSwipe, 3000}, brain);
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Sync.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaZazuDadBrain.h"

namespace sim::zenta {

// A card at the reader, as the test-card file describes it.
struct ChipSwipe0Card {
    std::string pan;
    std::string expiry;       // YYMM
    std::string serviceCode;
    std::string track2;       // PAN=YYMM...
    std::string pin;          // digits; empty: the card asks for no PIN
    bool chip = false;
    // Chip records (tag, hex value); without them the chip holds its PAN, expiry and track 2 equivalent.
    std::vector<std::pair<std::string, std::string>> chipRecords;
    // The swiped track packet the reader sends with status 4; empty: its own format-46 packet of the card.
    fnd::Bytes trackPacket;
};

// The reader's own special check byte: CRC-16 (polynomial 0x1021, most significant bit first) under the
// seeds 0x1234 and 0x5678, the two summed and the sum's bytes XORed.
uint8_t chipSwipe0CheckByte(fnd::ByteView data);
// The FF61 envelope: FF 61, length (2 bytes), data, CRC-8 over everything after FF.
fnd::Bytes chipSwipe0Format61(fnd::ByteView data);
// A swiped card's track packet of format 46: PAN length, the PAN masked but for its first six and last four
// digits, expiry, the track KSN, track lengths, track 2 enciphered (as capital letters), no track 3, a
// random number and the service code.
fnd::Bytes chipSwipe0TrackPacket(const ChipSwipe0Card& card, fnd::ByteView trackKsn);

class ZentaChipSwipe0Brain : public ZentaReaderBrain, public std::enable_shared_from_this<ZentaChipSwipe0Brain> {
public:
    ZentaChipSwipe0Brain();

    // A message as the older readers send it: one id, its data.
    using Frame = ZentaZazuDadBrain::Frame;
    struct Answer {
        std::optional<uint8_t> ackStatus;  // F1 [command id, status] first; none: no acknowledgement
        std::vector<Frame> replies{};      // then these messages, each after the phone's acknowledgement
    };
    enum class Fault { Repeat, Drop };

    double bitRate = 7350;  // 7350 or 4000

    // The card in the slot (chip) or the one the next card check reads by swipe; removeCard: none.
    void insertCard(ChipSwipe0Card card);
    void swipeCard(ChipSwipe0Card card);
    void removeCard();
    // Set, a card serves one read: a chip card is taken out once its transaction ends (a swiped card is read
    // once in any case), so the next card check finds none. Unset (the default), the chip stays in the slot.
    void setCardPerRead(bool on);
    // Seconds from the acknowledgement of a card check to the card event.
    void setCardDelay(double seconds);
    // Set, the reader waits for the card as a person's reader does: a card check that finds none waits, still
    // answering the phone's commands (its cancel, a new check end the wait); a card inserted meanwhile
    // (insertCardNow) answers it at once, and at the check's time-out "no card" goes out through this, of the
    // reader's own accord. Unset, "no card" is the check's answer, played once its time-out has passed.
    using Deliver = std::function<void(std::vector<ZentaReply>)>;
    void setDeliver(Deliver deliver);
    // A chip card inserted, as insertCard; a card check that waits for it takes it, and its answer is returned
    // to be played now.
    std::vector<ZentaReply> insertCardNow(ChipSwipe0Card card);
    // The applications on the chip; with fewer than two the reader chooses by itself.
    void setApplications(std::vector<std::string> names);
    // Old firmware without the start with data answers 0x87 with F1 [87 F1].
    void setStartWithDataSupported(bool supported);
    void setOnlineRequestPieces(size_t count);
    // The reader sends its online request once more after the phone has answered it.
    void setRepeatOnlineRequest(bool repeat);
    // The status byte of every acknowledgement the reader sends (00, F5 battery low, F6 critically low).
    void setAckStatus(uint8_t status);
    // The next message of this id is sent again once acknowledged (as if the acknowledgement was missed), or
    // lost on the air.
    void fault(uint8_t messageID, Fault fault);
    // The next record of this id goes out as these pieces, in this order (numbers from 1).
    void setPieceOrder(uint8_t messageID, std::vector<int> order);
    void setPieceCount(uint8_t messageID, size_t count);
    void setDeviceInfo(fnd::Bytes data);
    void setKsnReply(fnd::Bytes data);
    // A FeliCa card's data and a contactless card's answer to power-on; none: no such card in the field.
    void setFelicaCard(std::optional<fnd::Bytes> data);
    void setContactlessCard(std::optional<fnd::Bytes> answerToSelect);
    // The CAPK store, as (location, RID, index) hex texts.
    void setCapks(std::vector<std::array<std::string, 3>> capks);

    void answer(uint8_t cmdID, Answer answer);
    void silence(uint8_t cmdID);
    void clearAnswer(uint8_t cmdID);
    // A record cut into `count` numbered pieces of the same id ([count, n, part]), as the ZazuDad reader cuts.
    static std::vector<Frame> pieces(uint8_t messageID, fnd::ByteView content, size_t count) {
        return ZentaZazuDadBrain::pieces(messageID, content, count);
    }

    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    std::vector<ZentaReply> onCommandReplies(const ZentaCommand& command) override;

    // Every frame heard, acknowledgements included, and how many of one id.
    std::vector<ZentaCommand> heard() const;
    size_t heardCount(uint8_t cmdID) const;
    // Ids of the messages the reader played, in order (acknowledgements as F1).
    std::vector<uint8_t> sent() const;
    // "expected F1 [0F 00] got 12", "F1 [09 01]"; empty when every message was acknowledged as it should.
    std::vector<std::string> ackErrors() const;
    // Whether the last PIN entered matched the card's.
    bool pinAccepted() const;
    // The online result the phone sent, the data pieces it asked to encrypt and the CAPK blocks it loaded.
    fnd::Bytes onlineResult() const;
    fnd::Bytes encryptedInput() const;
    fnd::Bytes loadedCapk() const;
    // What a piece of data becomes under the reader's data key (its own reversible stand-in).
    static fnd::Bytes encipher(fnd::ByteView data);

private:
    // The card check's answer for the card in the slot, queued.
    void queueCardResult(double latency);
    void cardWaitOver(uint64_t wait);
    struct Outgoing {
        uint8_t id = 0;
        fnd::Bytes data;
        double latency = 0.05;
        bool acked = true;
        uint8_t resendByte = 0;  // the phone acknowledges it (not FeliCa data, nor the fast exchange's answer)
    };
    enum class Awaiting { None, TerminalTime, Connectivity, Amount, Application, Pin, OnlineResult };

    std::vector<ZentaReply> onAck(const ZentaCommand& command);
    std::optional<Answer> play(const ZentaCommand& command);
    std::optional<Answer> playEmv(const ZentaCommand& command);
    void queue(std::vector<Frame> frames, double latency = 0.05, bool acked = true);
    void queueRecord(uint8_t id, const fnd::Bytes& content);
    std::vector<ZentaReply> flush();
    ZentaReply frame(uint8_t id, uint8_t resendByte, fnd::ByteView data, double latency) const;
    ZentaReply ackFrame(uint8_t id, uint8_t status) const;
    // The EMV steps.
    void startTransaction(bool withData, const fnd::Bytes& payload);
    void nextStep();
    void finishTransaction(bool approved, uint8_t code);
    fnd::Bytes chipTlv() const;
    fnd::Bytes onlineRequestTlv() const;

    mutable fnd::Mutex lock_;
    std::map<uint8_t, Answer> answers_;
    std::map<uint8_t, Fault> faults_;
    std::map<uint8_t, std::vector<int>> pieceOrder_;
    std::map<std::string, fnd::Bytes> settings_;  // terminal settings: tag (hex) to value
    std::map<uint8_t, size_t> pieceCount_;
    std::optional<ChipSwipe0Card> card_;
    bool swiped_ = false;
    bool cardPerRead_ = false;
    double cardDelay_ = 1.0;
    Deliver deliver_;
    // A card check waits for its card; the waits are counted, so that a wait's time-out ends only that wait.
    bool cardAwaited_ = false;
    uint64_t cardWaits_ = 0;
    std::vector<std::string> applications_;
    bool startWithData_ = true;
    size_t onlinePieces_ = 2;
    bool repeatOnline_ = false;
    uint8_t ackStatus_ = 0x00;
    fnd::Bytes deviceInfo_;
    fnd::Bytes ksnReply_;
    std::optional<fnd::Bytes> felica_;
    std::optional<fnd::Bytes> contactless_;
    std::vector<std::array<std::string, 3>> capks_;

    // The exchange.
    std::deque<Outgoing> outbox_;
    std::deque<uint8_t> awaitedAcks_;
    std::vector<ZentaCommand> heard_;
    std::vector<uint8_t> sent_;
    std::vector<std::string> ackErrors_;
    // The transaction.
    Awaiting awaiting_ = Awaiting::None;
    bool inTransaction_ = false;
    std::vector<Awaiting> steps_;
    fnd::Bytes amountBlock_;
    fnd::Bytes terminalTime_;  // 6 bytes, each a number 0-99
    bool pinAccepted_ = false;
    int pinTries_ = 0;
    fnd::Bytes onlineResult_;
    fnd::Bytes encryptedInput_;
    fnd::Bytes capkLoaded_;
};

}  // namespace sim::zenta
