#pragma once
// A simulated ZazuDad reader with current firmware (the EMV reader's TLV protocol over LE), models "M360",
// "M188" and "M361", playing a card payment: the amount on its display for the cardholder to confirm, the
// card check, the EMV start and application list, the PIN on its keypad (M360, M361) or the host's PIN step
// (M188), the online request, the final confirmation and the result; the M361 also prints the receipts the
// host sends. Steps that wait for the person at the reader (confirming, presenting a card, typing the PIN)
// are held until the person acts, unless the action was given beforehand.
//
//   auto reader = std::make_shared<ZentaZazuDadTlvReader>("M361", "0001");
//   radio->add(reader->peripheral());
//   reader->confirm(true);   // answers the amount shown, or the next one
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Sync.h"
#include "sim/ble/SimPeripheral.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace sim::zenta {

class ZentaZazuDadTlvReader : public ZentaReaderBrain, public std::enable_shared_from_this<ZentaZazuDadTlvReader> {
public:
    // A card at the reader.
    struct Card {
        bool chip = true;
        std::string pan;
        std::string expiry;  // YYMM
        bool badSwipe = false;  // a swipe the reader could not read
    };
    // The PIN step on the keypad: DF51 status 0 entered, 1 cancelled, 2 time-out, 6 incorrect PIN.
    static constexpr int kPinEntered = 0;
    static constexpr int kPinIncorrect = 6;

    // model: "M360", "M188" or "M361"; the reader is named model + " " + serial.
    ZentaZazuDadTlvReader(std::string model, std::string serial, std::string identifier);

    // The radio peripheral of this reader, made on first use; the radio keeps it (the reader holds it weakly,
    // since the peripheral holds the reader).
    std::shared_ptr<SimPeripheral> peripheral();
    const std::string& model() const { return model_; }
    std::string name() const { return model_ + " " + serial_; }
    bool pinOnKeypad() const { return model_ != "M188"; }
    bool hasPrinter() const { return model_ == "M361"; }

    // --- the person at the reader ---
    // Confirms or refuses the amount shown; with none shown, the answer waits for the next amount.
    void confirm(bool yes);
    // Presents a card: it answers the card check that waits, or the next one. A bad swipe is answered as
    // such and the next check waits for another card.
    void present(Card card);
    // The PIN typed on the keypad (a status as above): it answers the PIN step that waits, or the next one.
    void enterPin(int status);
    // The reader's EMV key serial number (20 hexadecimal digits).
    void setKsn(std::string emvKsn);

    // --- what the reader saw ---
    // The amount it shows for confirmation ("1.00"), empty before any.
    std::string amountShown() const;
    // The host's answer to the online request ("8A023030"), empty before any.
    std::string onlineResult() const;
    // Whether the host skipped the PIN step, and whether it sent a PIN there.
    bool pinBypassed() const;
    bool hostSentPin() const;
    // Every receipt printed, in order.
    std::vector<fnd::Bytes> receipts() const;
    // The data the reader hands the host for the card: its encrypted card data (hexadecimal).
    static std::string encryptedCardData(const Card& card);
    // The online request TLV (hexadecimal) the reader sends for a chip card.
    std::string onlineRequest(const Card& card) const;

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
    Message pinResult(int status) const;
    Message online() const;
    std::vector<Message> afterPin(int status) const;
    // Releases the held step when the person acted (the held message and what follows go out).
    void releaseIfHeld();

    const std::string model_, serial_, identifier_;
    std::shared_ptr<ZentaTlvBrain> brain_ = std::make_shared<ZentaTlvBrain>();
    std::weak_ptr<SimPeripheral> peripheral_;

    mutable fnd::Mutex lock_;
    std::string ksn_ = "FFFF9876543210E00001";
    std::optional<bool> confirmation_;
    std::optional<Card> card_;
    std::optional<Card> cardInUse_;
    std::optional<int> pinStatus_;
    std::string amountShown_;
    std::string onlineResult_;
    bool pinBypassed_ = false;
    bool hostSentPin_ = false;
    int receiptCount_ = 0;
    int receiptNo_ = 0;
    fnd::Bytes printing_;
    std::vector<fnd::Bytes> receipts_;
    // The step a held message waits for: "confirm", "card" or "pin".
    std::string holding_;
    // The blocks of a host message so far (the brain answers the blocks; the reader reads the message).
    fnd::Bytes hostBlocks_;
};

}  // namespace sim::zenta
