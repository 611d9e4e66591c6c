#pragma once
// A simulated ZazuDad reader (models "M360", "M188", "M361") as the person at it sees it, whichever its
// firmware: the amount shown to confirm, the card presented, the PIN typed on the keypad (M360, M361; the
// M188 leaves the PIN to the host), and on the M361 the receipts printed. A card answers the check that waits for
// it, or the next one when given ahead; a PIN typed on the keypad answers the PIN step of the card the read has, as
// it asks or when it comes, and typed once that step has given up, once the read ended or before the read has a
// card it goes nowhere, not into a later read; the keys that confirm or refuse answer only what the reader shows
// now.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "sim/ble/SimPeripheral.h"

namespace sim::zenta {

class ZentaZazuDadReader {
public:
    // A card at the reader.
    struct Card {
        bool chip = true;
        std::string pan;
        std::string expiry;  // YYMM
        bool badSwipe = false;  // a swipe the reader could not read
    };
    // The PIN step on the keypad: 0 entered, 1 cancelled, 2 time-out, 6 incorrect PIN.
    static constexpr int kPinEntered = 0;
    static constexpr int kPinCancelled = 1;
    static constexpr int kPinIncorrect = 6;
    // The step the reader holds for the person at it.
    enum class Step { None, Amount, Card, Pin };
    // What the cardholder's confirming or refusing key did.
    enum class Confirmed {
        Nothing,   // nothing on the reader waited for it (no amount shown); nothing is kept for later
        Amount,    // the amount shown was confirmed or refused
        ReadEnded  // a refusal while the read waited for the card or the PIN on the keypad: the read ends there
    };

    virtual ~ZentaZazuDadReader() = default;

    // The radio peripheral of this reader, made on first use; the radio keeps it (the reader holds it weakly,
    // since the peripheral holds the reader).
    virtual std::shared_ptr<SimPeripheral> peripheral() = 0;
    const std::string& model() const { return model_; }
    std::string name() const { return model_ + " " + serial_; }
    bool pinOnKeypad() const { return model_ != "M188"; }
    bool hasPrinter() const { return model_ == "M361"; }

    // --- the person at the reader ---
    // Confirms or refuses the amount shown; a refusal while the read waits for the card or the keypad's PIN
    // cancels the read as the reader's Cancel key does. The keys of a reader without a keypad (M188) do nothing.
    virtual Confirmed confirm(bool yes) = 0;
    // Presents a card: it answers the card check that waits, or the next one. False when the reader takes no card
    // now: its read has its card and is not over (its keypad asks for the PIN, its transaction goes on, or the phone
    // asks for the PIN and charges, up to the phone's next read), and a second card goes into no read.
    virtual bool present(Card card) = 0;
    // The PIN typed on the keypad (a status as above): it answers the PIN step of the card the read has, now or
    // when it asks. False when there is none to answer: the PIN goes nowhere, not into a later read.
    virtual bool enterPin(int status) = 0;

    // --- what the reader saw ---
    // The step it holds for the person now.
    virtual Step holding() const = 0;
    // Whether the keypad asks for the PIN now (the M188 has no keypad: its PIN step waits for the host).
    bool waitsForPin() const { return pinOnKeypad() && holding() == Step::Pin; }
    // The number of the card the read in progress has (the one its PIN step asks for); empty before any.
    virtual std::string cardInUse() const = 0;
    // The amount it shows ("1.00"), empty before any.
    virtual std::string amountShown() const = 0;
    // Every receipt printed whole, in order.
    virtual std::vector<fnd::Bytes> receipts() const = 0;

    // The data the reader hands the host for the card: its encrypted card data (hexadecimal).
    static std::string encryptedCardData(const Card& card);
    // The online request TLV (hexadecimal) the reader sends for a chip card: the card data in DF41 inside
    // template 70 on a keypad model, in CB on the M188.
    std::string onlineRequest(const Card& card) const;

protected:
    ZentaZazuDadReader(std::string model, std::string serial, std::string identifier)
        : model_(std::move(model)), serial_(std::move(serial)), identifier_(std::move(identifier)) {}
    // What the cardholder's key does at the step the reader holds (on a keypad model): it answers an amount
    // shown, a refusal ends the read at the card wait or the keypad's PIN, and otherwise it does nothing.
    static Confirmed keyAt(Step held, bool yes) {
        if (held == Step::Amount) return Confirmed::Amount;
        if (!yes && (held == Step::Card || held == Step::Pin)) return Confirmed::ReadEnded;
        return Confirmed::Nothing;
    }
    // "000000000100" (BCD of the amount in cents) as "1.00".
    static std::string amountText(fnd::ByteView bcd);
    // The masked number a swipe shows ("999901******0029").
    static std::string maskedPan(const std::string& pan);

    const std::string model_, serial_, identifier_;
};

}  // namespace sim::zenta
