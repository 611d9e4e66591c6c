#pragma once
// A simulated ZazuDad reader with current firmware (the EMV reader's TLV protocol over LE), models "M360",
// "M188" and "M361", playing a card payment: the amount on its display for the cardholder to confirm, the
// card check, the EMV start and application list, the PIN on its keypad (M360, M361) or the host's PIN step
// (M188), the online request, the final confirmation and the result; the M361 also prints the receipts the
// host sends. A card swiped on a keypad model is read with its PIN: the card check asks for the PIN on the keypad
// and its result carries the PIN step's status (DF51) with the card's data, or only the status when the PIN was
// not entered. Steps that wait for the person at the reader (confirming, presenting a card, typing the PIN)
// are held until the person acts, unless the card was given beforehand, or the PIN typed ahead for the card the read
// has; a PIN typed once its step has asked and given up, or once the read ended, goes nowhere. A refusal while the card or the keypad's PIN is awaited cancels the read. The host's generic cancel
// of the amount shown, of the card check (its swipe's PIN too) or of the keypad's PIN ends that wait (the PIN's ends
// the transaction too): a card presented after it serves the next check. A card presented while the read has its card
// goes into no read and is not kept, up to the read's end: the transaction's result, any cancel from the host, the
// host's next read (its amount on a keypad model, a card check) or a lost link; after a swipe and on the M188 that
// covers the host's own PIN screen and payment, which the reader does not see.
//
//   auto reader = std::make_shared<ZentaZazuDadTlvReader>("M361", "0001");
//   radio->add(reader->peripheral());
//   reader->confirm(true);   // answers the amount shown
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Sync.h"
#include "sim/ble/SimPeripheral.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"
#include "sim/readers/zenta/ZentaZazuDadReader.h"

namespace sim::zenta {

class ZentaZazuDadTlvReader : public ZentaReaderBrain,
                              public ZentaZazuDadReader,
                              public std::enable_shared_from_this<ZentaZazuDadTlvReader> {
public:
    // model: "M360", "M188" or "M361"; the reader is named model + " " + serial.
    ZentaZazuDadTlvReader(std::string model, std::string serial, std::string identifier);

    std::shared_ptr<SimPeripheral> peripheral() override;

    // --- the person at the reader (the keypad's PIN status is the DF51 the reader sends) ---
    Confirmed confirm(bool yes) override;
    // A bad swipe is answered as such and the next check waits for another card.
    bool present(Card card) override;
    bool enterPin(int status) override;
    // The reader's EMV key serial number (20 hexadecimal digits).
    void setKsn(std::string emvKsn);

    // --- what the reader saw ---
    Step holding() const override;
    std::string cardInUse() const override;
    std::string amountShown() const override;
    // The host's answer to the online request ("8A023030"), empty before any.
    std::string onlineResult() const;
    // Whether the host skipped the PIN step, and whether it sent a PIN there.
    bool pinBypassed() const;
    bool hostSentPin() const;
    std::vector<fnd::Bytes> receipts() const override;

    const std::shared_ptr<ZentaTlvBrain>& brain() const { return brain_; }

    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    std::vector<ZentaReply> onCommandReplies(const ZentaCommand& command) override;

private:
    using Message = ZentaTlvBrain::Message;
    // Scripts the answer to the host message about to be handled.
    void prepare(uint16_t id, const fnd::Bytes& tlv);
    std::vector<Message> cardCheck();
    std::vector<Message> pinStep();
    Message cardMessage(const Card& card) const;
    // The card check's result for a swipe whose PIN step on the keypad ended with this status.
    Message swipeWithPin(const Card& card, int status) const;
    // The card check has the card: a swipe on a keypad model asks for its PIN (the check's result waits for it),
    // anything else is the check's result.
    std::vector<Message> cardTaken(const Card& card);
    Message pinResult(int status) const;
    Message online() const;
    std::vector<Message> afterPin(int status) const;
    // The read of the card in use ended at the reader: no PIN typed from now serves it, and a card presented from
    // now is the next read's.
    void readOver();
    // Whether the read in progress has its card and is not over (lock held): its keypad's PIN step, the steps
    // after it, or, once the reader has handed up the card, the phone's own part of the read (its PIN screen,
    // the payment) until the phone ends it or starts another read.
    bool readHasCard() const;
    // The messages about to go: the transaction's end among them ends the read at the reader.
    void sending(const std::vector<Message>& messages);
    // Sends these messages in place of the held one.
    void release(std::vector<Message> instead);

    std::shared_ptr<ZentaTlvBrain> brain_ = std::make_shared<ZentaTlvBrain>();
    std::weak_ptr<SimPeripheral> peripheral_;

    mutable fnd::Mutex lock_;
    std::string ksn_ = "FFFF9876543210E00001";
    std::optional<Card> card_;
    // A keypad model's read has shown its amount and not yet checked the card (nor been cancelled there): a card
    // given meanwhile is that read's, and the next read's amount drops it if the read ended before its check.
    bool amountRead_ = false;
    bool cardOfAmountRead_ = false;
    std::optional<Card> cardInUse_;
    // The read in progress has its card (not a swipe the reader could not read) and is not over: the transaction's
    // end, a cancel of its step, the phone's next read and a lost link end it.
    bool readOn_ = false;
    // The keypad's PIN step is a swipe's, inside the card check (else the chip transaction's).
    bool swipePin_ = false;
    // The PIN step of the card in use has asked (or its read ended): a PIN typed from then is no answer to it.
    bool pinAsked_ = false;
    // A PIN typed before the PIN step of the card in use asked for it, which that step takes.
    std::optional<int> pinAhead_;
    std::string amountShown_;
    std::string onlineResult_;
    bool pinBypassed_ = false;
    bool hostSentPin_ = false;
    int receiptCount_ = 0;
    int receiptNo_ = 0;
    fnd::Bytes printing_;
    std::vector<fnd::Bytes> receipts_;
    // The step a held message waits for.
    Step holding_ = Step::None;
    // How long the keypad's PIN step waits for the PIN.
    int pinSeconds_ = 120;
    // When the step held for the person gives up as the reader's own time-out (the card check's, which a swipe's
    // PIN shares, or the PIN step's); none: it does not.
    std::optional<fnd::TimePoint> heldUntil_;
    // The blocks of a host message so far (the brain answers the blocks; the reader reads the message).
    fnd::Bytes hostBlocks_;
};

}  // namespace sim::zenta
