#pragma once
// The simulated zf200 reader on the simulated Bluetooth LE radio: "ZI200Z-B7C4E21" with service "FFFF",
// "FF02" (write without response) and "FF01" (notify), MTU 48, and the request/reply reader behind it
// (replies in 20-byte notifications). It adds a card model (stripe and chip), a timed keypad script, a PIN
// entered on the reader, and "encryption" by triple DES under a test key, answered as ASCII hexadecimal,
// so that tests can decrypt what the phone hands over.
//
//   auto zf = sim::SimZf200::create();
//   radio->add(zf->peripheral());
//   zf->swipe(sim::SimZf200::Card{});          // the next magnetic read gets it after a second
//   zf->pressKeys({{0x0D, 2s}});               // the next key wait is answered with confirm after 2 s
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "sim/ble/SimPeripheral.h"
#include "sim/readers/zf200/SimArqReader.h"

namespace sim {

class SimZf200 : public std::enable_shared_from_this<SimZf200> {
public:
    static constexpr const char* kName = "ZI200Z-B7C4E21";
    static constexpr const char* kService = "FFFF";
    static constexpr const char* kWriteCharacteristic = "FF02";
    static constexpr const char* kNotifyCharacteristic = "FF01";

    struct Card {
        std::string pan = "6222021234567890123";
        // Stripe.
        std::string track2 = "6222021234567890123D25122010000012345";
        std::string track3;
        std::string serviceCode = "101";
        std::string expiry = "2512";
        // Chip.
        bool chip = false;
        bool contactless = false;
        int transRet = 0;  // the kernel's outcome
        int result = 0;
        bool pinEntered = true;
        std::string panSequence = "01";   // 5F34 as hexadecimal text
        std::string expiryDate = "251231";  // 5F24
        std::string track2Equivalent = "6222021234567890123D25122010000012345F";  // 57
        std::map<int, fnd::Bytes> field55 = defaultField55();
        // Tags the card refuses to give (the tag read fails).
        std::vector<int> missingTags;

        static std::map<int, fnd::Bytes> defaultField55();
    };

    struct KeyPress {
        std::optional<uint8_t> key;  // none: the reader never answers the key wait
        fnd::Duration after = std::chrono::seconds(1);
    };

    static std::shared_ptr<SimZf200> create(std::string identifier = "3C1F8A20-6B5D-4E77-9C02-D41E8B7A5F13",
                                            std::string name = kName);

    std::shared_ptr<SimPeripheral> peripheral() const { return peripheral_; }
    SimArqReader& reader() { return reader_; }
    // The test key the reader "encrypts" under (two-key triple DES).
    static fnd::Bytes testKey();

    // The card the next magnetic read returns, `after` it began (or now, when a read is waiting).
    void swipe(Card card, fnd::Duration after = std::chrono::seconds(1));
    // A chip card in the slot: the magnetic read then ends at once with a status of its own. A card serves one
    // kernel transaction: once the kernel has run on it, the reader no longer takes it for a card presented, and
    // the next read waits for a card until one is inserted again.
    void insert(Card card);
    // Whether the read on the reader has its card and is not over: from the card read (a swipe, or a chip found in
    // the slot) until the phone stops the transaction, starts another or a card wait, or shows the outcome of the
    // read's data on the display, the link lost meanwhile. A card given then is no card of any read: the console
    // refuses it (swipe() and insert() are not called).
    bool readHasItsCard() const;
    // Whether that read has sent all it needs (its record's MAC): it waits for the payment's outcome.
    bool readWaitsForOutcome() const { return readHasItsCard() && dataSent_; }
    // The card out of the slot (and a swipe not yet read forgotten). A kernel that still runs on the card ends:
    // it answers that no card is in the slot.
    void removeCard();
    // Answers to the coming key waits, in order; without an entry a key wait times out on the reader.
    void pressKeys(std::vector<KeyPress> presses);
    // The PIN the cardholder types and how long it takes; none: a PIN entry waits for typePin() (the chip kernel's
    // for a minute, then it answers the keypad's time-out).
    void setPin(std::optional<std::string> pin, fnd::Duration after = std::chrono::seconds(3));
    // The cardholder types a PIN on the pad (with no PIN set above): the PIN entry of a swipe, or the chip
    // kernel, that waits for one takes it now; otherwise the next one does. Once the read's PIN wait is over
    // (answered, run out, or stopped by the phone) or the read has ended, a PIN typed before the next card wait or
    // card goes nowhere: it serves no other read. False when it goes nowhere.
    bool typePin(std::string pin);
    // Whether the pad asks for the PIN now: a swipe's PIN entry, or the chip kernel, waits for the PIN typed on it.
    bool waitsForPin() const { return pinEntryPan_.has_value() || kernelWaiting_; }
    // How long the chip kernel runs (the PIN is typed meanwhile).
    void setKernelTime(fnd::Duration time) { kernelTime_ = time; }
    // Status of the reader's EMV kernel start (0 ready; anything else makes the phone load parameters).
    void setEmvInitStatus(uint16_t status);
    // The status the next commands of (type, id) answer with, once each.
    void failNext(uint8_t type, uint8_t id, uint16_t status, int times = 1);
    // The reader's application version reply.
    void setAppVersion(fnd::Bytes version) { appVersion_ = std::move(version); }

    // The PIN block the reader makes of a PIN and card number (ISO format 0, under the test key).
    static fnd::Bytes pinBlock(const std::string& pin, const std::string& pan);
    // The MAC the reader gives (four bytes) for the data.
    static fnd::Bytes mac(fnd::ByteView data);

private:
    explicit SimZf200(std::shared_ptr<SimPeripheral> peripheral);
    void install();
    // Sends a reply to (type, id) after `delay`, unless the token has moved on meanwhile.
    void later(uint8_t type, uint8_t id, ArqReply reply, fnd::Duration delay, uint64_t token);
    std::optional<ArqReply> failure(const ArqRequest& r);
    std::optional<ArqReply> magcRead(const ArqRequest& r);
    std::optional<ArqReply> getKey(const ArqRequest& r);
    std::optional<ArqReply> encrypt(const ArqRequest& r);
    std::optional<ArqReply> commMac(const ArqRequest& r);
    std::optional<ArqReply> pinEntry(const ArqRequest& r);
    std::optional<ArqReply> startEmv(const ArqRequest& r);
    std::optional<ArqReply> stopEmv(const ArqRequest& r);
    std::optional<ArqReply> emvInit(const ArqRequest& r);
    std::optional<ArqReply> display(const ArqRequest& r);
    // The read on the reader is over: nothing of it serves the next one.
    void endRead();
    std::optional<ArqReply> emvData(const ArqRequest& r);
    ArqReply swipeReply(const Card& card) const;
    // The kernel's outcome, after `delay`, unless the kernel run has ended meanwhile.
    void kernelAnswer(ArqReply reply, fnd::Duration delay);
    // A card in the slot that no kernel transaction has used yet.
    bool freshChip() const { return inserted_ && !chipUsed_; }

    std::shared_ptr<SimPeripheral> peripheral_;
    SimArqReader reader_;
    std::optional<Card> swiped_;
    fnd::Duration swipeAfter_ = std::chrono::seconds(1);
    std::optional<Card> inserted_;
    bool magcWaiting_ = false;
    uint64_t magcToken_ = 0;
    std::deque<KeyPress> keys_;
    std::optional<std::string> pin_ = "123456";
    fnd::Duration pinAfter_ = std::chrono::seconds(3);
    std::optional<std::string> typed_;         // typed ahead, for the next PIN entry
    bool pinGoesNowhere_ = false;              // the read's PIN wait is over or the read ended, and no card wait
                                               // nor card came since
    bool readHasCard_ = false;                 // the read on the reader has its card (see readHasItsCard)
    bool dataSent_ = false;                    // and has sent its record's MAC
    uint16_t emvInitStatus_ = 0;
    std::optional<std::string> pinEntryPan_;   // a swipe's PIN entry waits, for this card number
    bool kernelWaiting_ = false;               // the chip kernel waits for the PIN
    bool kernelRunning_ = false;               // a kernel run has not answered yet
    uint64_t kernelToken_ = 0;                 // moves on when a kernel run ends
    bool chipUsed_ = false;                    // the card in the slot has served a kernel transaction
    fnd::Duration kernelTime_ = std::chrono::seconds(2);
    fnd::Bytes appVersion_ = fnd::bytesOf("_V1.5.11\r\n");
    std::map<std::pair<uint8_t, uint8_t>, std::deque<uint16_t>> failures_;
};

}  // namespace sim
