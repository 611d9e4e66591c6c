#pragma once
// The command logic of a simulated Corva reader, shared by its audio and Bluetooth front ends: command
// bytes in (0x00, class, code, time-out, big-endian length, payload), reply bytes out (0x00, class, code,
// status, big-endian length, payload), each with the delay after which the reader sends it. Every
// class/code can be scripted; the default model answers the KSN, extended KSN, card number, swipe, card
// read, EMV, print, device-kind, terminal-parameter and second-issuance commands.
//
//   auto model = std::make_shared<sim::SimCorvaReader>();
//   model->setCardNumber("6222021234567890");
//   model->respondStatus(0x02, 0x93, 0x0A);      // the user cancels the card read
//   model->silence(0x02, 0x00);                  // the KSN request gets no answer
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Sync.h"

namespace sim {

class SimCorvaReader {
public:
    // The modem a command arrived on; the default 02/00 reply depends on it.
    enum class Modem { F2F, F2F4k, Fsk };
    // Layout of the 02/A0 EMV result: A answers a phone in communication mode 1, B one in mode 2.
    enum class EmvLayout { A, B };
    // The card of a full layout-A answer as a Bluetooth reader gives it: none (the short answer), a swipe with
    // 40 track bytes, or a chip card with its encrypted card number and 100 bytes of chip data.
    enum class EmvCard { Short, Swipe, Chip };

    struct Reply {
        fnd::Bytes data;             // 0x00, class, code, status, length, payload
        fnd::Duration after{};       // after the command (the first reply) or the reply before
        // Nonzero: the reader's own time-out of a read that waits for a card, to be sent only when
        // timeOutWaitingRead(waitToken) says the read still waits at its time.
        uint64_t waitToken = 0;
    };

    SimCorvaReader();

    // The replies to one command, in order; none for an unknown or too short command.
    std::vector<Reply> answer(fnd::ByteView command, Modem carriedBy);

    // The replies to class/code replace the model's answer until cleared.
    void script(uint8_t commandClass, uint8_t code, std::vector<Reply> replies);
    // One reply with this status and no payload.
    void respondStatus(uint8_t commandClass, uint8_t code, uint8_t status);
    void silence(uint8_t commandClass, uint8_t code);
    void clearScript(uint8_t commandClass, uint8_t code);

    void setKsn(fnd::Bytes ksn);            // 18 bytes unless set
    void setVersion(std::string version);   // 7 characters unless set
    void setPsamNo(fnd::Bytes psam);        // 8 bytes
    void setHardSerialNo(fnd::Bytes serial);  // 10 bytes
    void setCardNumber(std::string digits);
    // The card's expiry as the reader sends it, YYMM ("2512" unless set).
    void setExpiry(std::string yymm);
    void setDeviceKind(uint8_t kind);
    void setEmvLayout(EmvLayout layout);
    // How long the reader waits for a card after its 0x80 "waiting" reply to the card read.
    void setCardDelay(fnd::Duration delay);
    // The swipe (02/03) is answered like the card read: 0x80 "waiting" first, the swipe after the card delay.
    void setSwipeWaits(bool waits);
    void setEmvCard(EmvCard card);
    // The PIN typed on the reader: set, a card read (02/93 in modes 1 and 2) and a layout-A EMV answer with a
    // card carry its PIN block (pinBlock of the PIN and the card number); unset, a fixed block.
    void setPin(std::string pin);
    // The reader's own PIN pad, with one card per read: a read that has its card then waits for the PIN
    // typed on the pad (enterPin) before it answers, up to its time-out, and carries that PIN's block. A PIN
    // typed while a read waits is that read's; one typed ahead, before any read, is kept for the next read;
    // each read takes its own PIN. A read that took its PIN, or ended without answering (its wait ran out, or
    // another command ended it), takes its PIN with it, and a PIN typed after it goes nowhere until the reader
    // next waits for a card or a card is given: the next read waits for its own.
    void setPinPad(bool on);
    // ISO 9564 format 0 of the PIN and card number, under testPinKey() (two-key triple DES).
    static fnd::Bytes pinBlock(const std::string& pin, const std::string& pan);
    static fnd::Bytes testPinKey();

    // A card is presented for one read. Set, the swipe, card read and EMV read (02/03, 02/93, 02/A0) answer
    // "waiting" (0x80) while no card is presented, then the card when one is, or the reader's time-out
    // (status 0x01) after the command's time-out seconds; a card that one of them read is gone. Unset (the
    // default), every read gets the model's card.
    void setCardPerRead(bool on);
    // True (and the read no longer waits) when the read of this token still waits for a card.
    bool timeOutWaitingRead(uint64_t token);
    // Presents a card (the model's card number, expiry and EMV card as they are set now). A read already waiting
    // for a card gets it: its remaining replies are returned with the modem the read came on, to be sent now, and
    // the card is gone; otherwise the next read takes it. A read that has its card keeps it, the one its PIN is
    // asked for and the one it sent: while it waits for the PIN, and once it sent the card until the phone ends
    // the read (its exit, or any other command: the next read's, the reader number's), another card presented
    // is not taken (`taken` false) and not kept. A card presented after that is kept for the next read.
    struct Delivery {
        std::vector<Reply> replies;
        Modem carriedBy = Modem::F2F;
        bool taken = true;
    };
    Delivery presentCard();
    // The cardholder types a PIN on the pad: a read waiting for it gets its remaining replies, as above. One that
    // goes nowhere (see setPinPad) is not `taken`.
    Delivery enterPin(std::string pin);
    // Whether the pad asks for the PIN now: a read has its card and waits for the PIN typed on the pad.
    bool waitsForPin() const;
    // The phone can no longer end the read that sent its card (the link to it is gone): that read is over.
    void endSentRead();

    // Every command answered or not, in order.
    std::vector<fnd::Bytes> commands() const;
    // The receipts the printer printed whole (each copy of a print job once its last page came), line by line.
    std::vector<std::vector<std::string>> printedReceipts() const;

    static fnd::Bytes replyData(uint8_t commandClass, uint8_t code, uint8_t status, fnd::ByteView payload = {});

private:
    std::vector<Reply> modelAnswer(uint8_t commandClass, uint8_t code, fnd::ByteView payload, Modem carriedBy) const;
    fnd::Bytes swipe(fnd::ByteView payload) const;
    fnd::Bytes cardRead(int mode) const;
    fnd::Bytes emv() const;
    void takePrintPage(fnd::ByteView payload);

    mutable fnd::Mutex m_;
    std::map<uint16_t, std::vector<Reply>> scripts_;
    std::vector<fnd::Bytes> commands_;
    fnd::Bytes ksn_;
    std::string version_ = "V5.10ab";
    fnd::Bytes psamNo_;
    fnd::Bytes hardSerialNo_;
    std::string cardNumber_ = "6222021234567890";
    std::string expiry_ = "2512";
    uint8_t deviceKind_ = 0x05;
    EmvLayout emvLayout_ = EmvLayout::A;
    fnd::Duration cardDelay_ = std::chrono::seconds(1);
    bool swipeWaits_ = false;
    EmvCard emvCard_ = EmvCard::Short;
    std::optional<std::string> pin_;
    bool pinPad_ = false;
    std::optional<std::string> typedPin_;  // typed on the pad, not yet taken by a read
    // A read took its PIN or ended without answering, and the reader has not waited for a card since nor was a
    // card given: the pad takes no PIN.
    bool padClosed_ = false;
    bool cardPerRead_ = false;
    bool cardPresented_ = false;
    // A read sent the card it took, and the phone has not ended it since.
    bool readSentCard_ = false;
    // The card a read took: its number, expiry and EMV card as they were when it was presented.
    struct ReadCard {
        std::string number;
        std::string expiry;
        EmvCard emv = EmvCard::Short;
    };
    ReadCard currentCard() const { return {cardNumber_, expiry_, emvCard_}; }
    // A read that waits for a card (or, with its card, for the PIN): its class, code, payload and modem.
    struct WaitingRead {
        uint8_t commandClass;
        uint8_t code;
        fnd::Bytes payload;
        Modem modem;
        uint64_t token;
        bool hasCard = false;
        ReadCard card;  // when hasCard
    };
    // Whether a read with its card may answer now (it needs no PIN, or one was typed).
    bool pinReady() const { return !pinPad_ || typedPin_.has_value(); }
    // The card's replies to the waiting read, taking its PIN; the read is over.
    Delivery deliverWaiting();
    // The waiting read is over without its answer: the PIN typed for it goes with it.
    void endWaitingUnanswered();
    uint64_t waitTokens_ = 0;
    std::optional<WaitingRead> waitingRead_;
    std::vector<std::string> printJob_;                 // the lines of the pages of the job so far
    std::vector<std::vector<std::string>> printed_;
};

}  // namespace sim
