#pragma once
// A simulated ZazuDad reader with older firmware (the one-byte commands of ZentaZazuDadBrain over LE), models
// "M360", "M188" and "M361", with a person at it: the amount set ahead is asked for, shown and held until
// the cardholder confirms or refuses it (M360, M361), the card wait until a card is presented, the PIN step
// until the PIN is typed on the keypad (M360, M361; the keypad gives up after 120 s with the PIN result
// "time-out") or the host skips it (M188); a card given ahead answers the next card wait at once, a PIN typed ahead
// for the card the read has answers its PIN step at once (typed once that step has asked and given up, or once the
// read ended, it goes nowhere), and a refusal at the card wait or the keypad's PIN cancels the read. A chip goes online with its encrypted card data (DF41 inside 70, or CB on the
// M188); a swipe sends a track packet of format 61 with the masked number (C4) and the card data (CB), a
// bad swipe no track data. The M361 prints the receipt it then asks for. The reader refuses the current
// firmware's init, so the host takes it for older firmware, and gives its KSN in its device information. A card
// presented while the read has its card goes into no read and is not kept, up to the read's end: its result, a PIN
// step that did not end entered, a cancel, the host's next read or a lost link.
//
//   auto reader = std::make_shared<ZentaZazuDadOldReader>("M361", "0001", identifier);
//   radio->add(reader->peripheral());
//   reader->confirm(true);   // answers the amount shown
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Sync.h"
#include "sim/ble/SimPeripheral.h"
#include "sim/readers/zenta/ZentaZazuDadBrain.h"
#include "sim/readers/zenta/ZentaZazuDadReader.h"

namespace sim::zenta {

class ZentaZazuDadOldReader : public ZentaReaderBrain,
                              public ZentaZazuDadReader,
                              public std::enable_shared_from_this<ZentaZazuDadOldReader> {
public:
    // model: "M360", "M188" or "M361"; the reader is named model + " " + serial.
    ZentaZazuDadOldReader(std::string model, std::string serial, std::string identifier);

    std::shared_ptr<SimPeripheral> peripheral() override;

    Confirmed confirm(bool yes) override;
    bool present(Card card) override;
    bool enterPin(int status) override;
    std::string cardInUse() const override;

    std::string amountShown() const override;
    std::vector<fnd::Bytes> receipts() const override;
    Step holding() const override;
    // Whether the host skipped the PIN step (M188).
    bool pinBypassed() const;

    const std::shared_ptr<ZentaZazuDadBrain>& brain() const { return brain_; }

    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    std::vector<ZentaReply> onCommandReplies(const ZentaCommand& command) override;

private:
    // The brain's card for a person's card.
    static ZentaZazuDadBrain::Card brainCard(const Card& card);
    // The older firmware's PIN result status for a keypad status.
    static uint8_t pinStatus(int status);
    // Sends what the reader says of its own accord.
    void deliver(const std::vector<ZentaReply>& replies);
    // The keypad's PIN wait of this number gives up: the PIN result "time-out" goes, as the reader's own.
    void pinWaitOver(uint64_t wait);
    // The PIN step's result goes (lock held): any but "entered" ends the read at the reader.
    void pinResultGoes(uint8_t status);
    // Whether the read in progress has its card and is not over (lock held).
    bool readHasCard() const;

    std::shared_ptr<ZentaZazuDadBrain> brain_ = std::make_shared<ZentaZazuDadBrain>();
    std::weak_ptr<SimPeripheral> peripheral_;

    mutable fnd::Mutex lock_;
    std::optional<Card> card_;
    std::optional<Card> cardInUse_;
    // The read in progress has its card (not a swipe the reader could not read) and is not over: a card presented
    // goes into no read. Its result, a PIN step that did not end entered, a cancel, the phone's next read and a
    // lost link end it.
    bool readOn_ = false;
    // The PIN step of the card in use has asked (or its read ended): a PIN typed from then is no answer to it.
    bool pinAsked_ = false;
    // A PIN typed before the PIN step of the card in use asked for it, which that step takes.
    std::optional<int> pinAhead_;
    Step holding_ = Step::None;
    // Counts the keypad's PIN waits, so that a wait's time-out ends only that wait.
    uint64_t pinWaits_ = 0;
    std::string amountShown_;
    bool pinBypassed_ = false;
};

}  // namespace sim::zenta
