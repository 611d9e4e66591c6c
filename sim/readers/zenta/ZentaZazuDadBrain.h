#pragma once
// The brain of a simulated ZazuDad reader with older firmware (client code 7, one-byte commands in C05
// frames). Each command id has a standing answer: an acknowledgement F1 [id, status] (accepted, refused, or
// none), then the replies that follow it, each one frame, optionally cut into numbered pieces and with the
// last one sent again as a repeat. A command without an answer is met with silence, so the phone resends
// it. An accepted power-off switches the reader off, after which it hears nothing. The bare start-up command
// of the LE link is answered with the start-up notice.
//
// Without a standing answer the reader plays a transaction: amount (if set ahead, asked for at once and
// confirmed or refused when a confirmation is set), card check (a card from the card
// source: chip or swiped track packet), EMV start and amount request, application list, PIN on its pad,
// online request, result, receipt request and printing. A frame it sends next only once the phone has
// acknowledged the previous one (the card after the card wait, the PIN result after the PIN request, ...)
// goes out with that acknowledgement. Faults: silence (no card, no PIN), a printer that stops at a chunk,
// and any standing answer (short or odd replies, lost pieces).
//
// A person at the reader (ZentaZazuDadOldReader) is asked through sources at the steps that wait for them;
// a step they have not acted on yet is held, and its answer is sent later, of the reader's own accord.
//
//   auto brain = std::make_shared<ZentaZazuDadBrain>();
//   brain->answer(0x78, {.ackStatus = 0x00, .replies = ZentaZazuDadBrain::pieces(0x79, response, 2)});
//   auto reader = ZentaBleReader::create(ZentaFamily::ChipSwipe, brain, identifier);
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <optional>
#include <set>
#include <vector>

#include "platform/foundation/Sync.h"
#include "sim/readers/zenta/ZentaAudioReader.h"

namespace sim::zenta {

class ZentaZazuDadBrain : public ZentaReaderBrain {
public:
    struct Frame {
        uint8_t id = 0;
        fnd::Bytes data;
    };
    struct Answer {
        std::optional<uint8_t> ackStatus;  // F1 [command id, status] first; none: no acknowledgement
        std::vector<Frame> replies;        // the replies that follow, in order
        bool repeatLast = false;           // the last reply comes again with resend byte 1
    };

    // A card at the reader: a chip card, or a swiped card whose track-data packet follows status 4.
    struct Card {
        bool chip = true;
        fnd::Bytes trackPacket;
    };
    // Asked when the reader waits for a card; none: no card comes.
    using CardSource = std::function<std::optional<Card>()>;

    // The transaction the reader plays.
    void setCardSource(CardSource source);
    void setApplications(std::vector<std::string> names);
    // The cardholder's answer to the amount set ahead, shown once the reader asked for it (0x05 [01]) and
    // got it (0x04): 0x30 [00] yes, [01] no. None: the reader does not ask ahead, only in its EMV flow.
    void setAmountConfirmation(std::optional<bool> confirmed);
    // The PIN result status after the PIN request (F8 entered); none: the pad stays silent.
    void setPinStatus(std::optional<uint8_t> status);
    // The PIN block and KSN (18 bytes) of PIN entry for a swiped card.
    void setSwipePinBlock(fnd::Bytes epbAndKsn);
    void setOnlineRequest(fnd::Bytes tlv, size_t pieceCount);
    void setTransactionResult(fnd::Bytes data);
    // The receipt request after the result ([receipt, reprint]); none: no receipt.
    void setReceiptRequest(std::optional<fnd::Bytes> request);
    // The printer answers this chunk with status 1 (printing stops); 0: it prints everything.
    void setPrinterStopsAt(int chunk);
    // Every print chunk received, payload as sent.
    std::vector<fnd::Bytes> printed() const;

    // --- a person at the reader ---
    // Asked when the amount the reader asked for ahead has come (setting one makes the reader ask ahead):
    // the cardholder's answer, or none to hold it until answerAmount. It takes the place of
    // setAmountConfirmation.
    using ConfirmationSource = std::function<std::optional<bool>()>;
    void setConfirmationSource(ConfirmationSource source);
    // Asked when the reader asks for the PIN: the PIN result status, or none to hold it until answerPin. It
    // takes the place of setPinStatus.
    using PinSource = std::function<std::optional<uint8_t>()>;
    void setPinSource(PinSource source);
    // Asked for the chip's online request when the PIN is entered; it takes the place of setOnlineRequest.
    using OnlineRequestSource = std::function<fnd::Bytes()>;
    void setOnlineRequestSource(OnlineRequestSource source);
    // A held step answered: the frames the reader now sends of its own accord (ZentaBleReader::deliver).
    // Frames that follow one the phone has not yet acknowledged go out with its acknowledgement instead.
    std::vector<ZentaReply> answerAmount(bool confirmed);
    std::vector<ZentaReply> answerCard(const Card& card);
    // The card wait ended by the cardholder's Cancel key (card check status 0A).
    std::vector<ZentaReply> cancelCard();
    std::vector<ZentaReply> answerPin(uint8_t status);

    // The older reader's start-up: it refuses the current firmware's init, which the host takes for older
    // firmware, and gives this EMV key serial number (20 hexadecimal digits) in its device information.
    void answerStartUp(const std::string& emvKsn);
    // The standing answer to every command with this id.
    void answer(uint8_t cmdID, Answer answer);
    void silence(uint8_t cmdID);
    // A reply's content cut into `count` numbered pieces of the same id ([count, n, part]).
    static std::vector<Frame> pieces(uint8_t replyID, fnd::ByteView content, size_t count);

    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    std::vector<ZentaReply> onCommandReplies(const ZentaCommand& command) override;

    // Every frame heard, acknowledgements included.
    std::vector<ZentaCommand> heard() const;
    size_t heardCount(uint8_t cmdID) const;
    bool isPoweredOff() const;

private:
    // The transaction's answer to a command without a standing answer; empty: silence.
    std::optional<Answer> play(const ZentaCommand& command);
    // Frames that go out once the phone acknowledges a frame of this id.
    void after(uint8_t ackedID, std::vector<Frame> frames);
    // As after, or returned to go out now when the phone has already acknowledged that frame.
    std::vector<ZentaReply> afterOrNow(uint8_t ackedID, std::vector<Frame> frames);
    // Reply frames, each noted as waiting for the phone's acknowledgement.
    std::vector<ZentaReply> send(const std::vector<Frame>& frames, uint8_t resendByte = 0x00);
    // The card wait's answer for this card, and the steps after the PIN result.
    static std::vector<Frame> cardFrames(const Card& card);
    void afterPinResult(uint8_t status);

    mutable fnd::Mutex lock_;
    std::map<uint8_t, Answer> answers_;
    std::map<uint8_t, std::vector<Frame>> followUps_;
    std::set<uint8_t> unacknowledged_;  // ids of frames sent that the phone has not acknowledged yet
    CardSource cardSource_;
    ConfirmationSource confirmationSource_;
    PinSource pinSource_;
    OnlineRequestSource onlineRequestSource_;
    std::vector<std::string> applications_{"CREDIT"};
    bool amountAsked_ = false;
    std::optional<bool> amountConfirmation_;
    std::optional<uint8_t> pinStatus_ = 0xF8;
    fnd::Bytes swipePinBlock_ = fnd::Bytes(18, 0x11);
    fnd::Bytes onlineRequest_{0x5F, 0x2A, 0x02, 0x01, 0x56};
    size_t onlinePieces_ = 1;
    fnd::Bytes transactionResult_{0x00};
    std::optional<fnd::Bytes> receiptRequest_;
    int printerStopsAt_ = 0;
    std::vector<fnd::Bytes> printed_;
    std::vector<ZentaCommand> heard_;
    bool poweredOff_ = false;
};

}  // namespace sim::zenta
