#pragma once
// A simulated V50 card reader on the simulated Bluetooth LE radio: service "FF00" with a Read|Notify
// characteristic "FF01" (a read answers one zero byte unless set otherwise) and a Write characteristic
// "FF02". It decrypts and checks each written frame and answers [result, 0x00, data...] in 20-byte
// notifications after its processing delay. The reader-on command is answered twice (its acknowledgement,
// then the card event when a card is presented), PIN entry answers the plain PIN, and the cancel
// commands end the waiting command with 0xFE. Scripts make a command fail, fall silent or answer raw bytes.
//
//   auto v50 = sim::SimV50::create();
//   v50->setDeviceInfo("12345678", "0000000000001234", tmk, transmitKey);
//   v50->presentCard(sim::SimV50::Card::swiped(";6222021234567890123=25121010000012345?"));
//   radio->add(v50->peripheral());
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "sim/ble/SimPeripheral.h"

namespace sim {

class SimV50 : public std::enable_shared_from_this<SimV50> {
public:
    static constexpr const char* kService = "FF00";
    static constexpr const char* kReadCharacteristic = "FF01";
    static constexpr const char* kWriteCharacteristic = "FF02";

    struct Card {
        std::string trackText;  // a swiped card: the card event's text
        bool chip = false;      // an inserted chip card: a card event without data
        fnd::Bytes de55;
        std::string track2;     // the chip's track 2 text, "|" and what follows included
        std::string field23;    // the card sequence number text

        static Card swiped(std::string trackText) {
            Card card;
            card.trackText = std::move(trackText);
            return card;
        }
        static Card inserted(fnd::Bytes de55, std::string track2, std::string field23) {
            Card card;
            card.chip = true;
            card.de55 = std::move(de55);
            card.track2 = std::move(track2);
            card.field23 = std::move(field23);
            return card;
        }
    };

    static std::shared_ptr<SimV50> create(std::string identifier = "5A0C3E71-9B24-4D86-A1F0-7E2B6C9D0F35",
                                          std::string name = "V50-0001");

    std::shared_ptr<SimPeripheral> peripheral() const { return peripheral_; }

    // The device-info string "terminal|PSAM|master key under the transport key|check value", the check
    // value cut to `checkChars` characters.
    void setDeviceInfo(const std::string& terminalId, const std::string& psamId, fnd::ByteView masterKey,
                       fnd::ByteView transmitKey, size_t checkChars = 16);
    void setDeviceInfoText(std::string text);
    void setCpuId(std::string cpuId);
    void setVersion(std::string version);
    void setPin(std::string pin);
    // The PIN entry waits for the PIN typed on the pad (typePin) instead of answering the set PIN.
    void setPinTypedOnPad(bool on);
    // The cardholder types a PIN on the pad: a PIN entry waiting for one gets it now, otherwise the next one. Once
    // the read's PIN entry has its PIN or has ended unanswered (cancelled, as the phone does when its wait runs
    // out), or the read has ended, a PIN typed before the next reader-on or card goes nowhere: it serves no other
    // read. False when it goes nowhere.
    bool typePin(std::string pin);
    // Whether the pad asks for the PIN now: a PIN entry waits for the PIN typed on the pad, and none was typed for it.
    bool waitsForPin() const;
    // The card the next reader-on reports, `after` its acknowledgement; a reader-on already waiting for a
    // card reports it `after` now (in place of a card given before it that it has not reported yet). A card is
    // reported once: a later reader-on waits for the next card. A swipe made for a reader-on that is cancelled
    // before it reports the card goes with it, as on a real swiper. A card given while the read has its card
    // (readHasItsCard) is no card of any read: the console refuses it (this is not called).
    void presentCard(Card card, fnd::Duration after = std::chrono::seconds(1));
    // Whether the read on the reader has its card and its part of the read is not done: from the card reported
    // until the reader has given all the read asks of it (a swiped card's PIN, a chip's last data), the phone's
    // next command that is no part of that card's transaction (its PIN entry and chip data: a new reader-on, a
    // cancel, the device information of a new link), or the link lost. The reader hears nothing of the payment nor
    // of an order dropped once it has given its part: a card given then is kept for the next read.
    bool readHasItsCard() const;
    void setProcessingDelay(fnd::Duration delay);
    // The result byte a cancel sends to the command it ends (0xFE unless set).
    void setCancelResult(uint8_t result);

    // The next `times` replies to `command` carry `result` and no data.
    void failNext(uint8_t command, uint8_t result, int times = 1);
    // `command` gets no reply (nor, for the reader-on and PIN commands, their second reply).
    void silence(uint8_t command, bool on = true);
    // The next reply to `command` is these bytes as they stand, sent as one notification.
    void respondRaw(uint8_t command, fnd::Bytes bytes);

    // The payloads of every frame that passed its checks, in order, and the count of those that did not.
    std::vector<fnd::Bytes> payloads() const;
    std::vector<uint8_t> commandCodes() const;
    size_t rejectedFrames() const;
    void clearRecord();

private:
    enum class Waiting { None, Card, Pin };

    explicit SimV50(std::shared_ptr<SimPeripheral> peripheral);
    void received(const fnd::Bytes& frame);
    void handle(const fnd::Bytes& payload);
    // Sends [result, 0x00, data] after the processing delay.
    void reply(uint8_t result, const fnd::Bytes& data = {});
    void later(fnd::Duration delay, std::function<void(SimV50&)> work);
    // Ends a waiting command with the cancel result; false when nothing waited.
    bool cancelWaiting(Waiting which);
    // The second reply of the waiting command (the card event, the PIN), while it is still the one of `token`.
    void secondReply(Waiting which, uint64_t token, const fnd::Bytes& data);

    std::shared_ptr<SimPeripheral> peripheral_;
    mutable std::mutex m_;
    std::string deviceInfo_;
    std::string cpuId_;
    std::string version_ = "V50 1.00";
    std::string pin_ = "123456";
    bool pinTypedOnPad_ = false;
    std::optional<std::string> typedPin_;  // typed ahead, for the next PIN entry
    bool pinGoesNowhere_ = false;          // the read's PIN entry is over or the read ended, and no card wait
                                           // nor card came since
    bool readHasCard_ = false;             // the read on the reader has its card (see readHasItsCard)
    uint64_t pinTypedFor_ = 0;             // the wait token of the PIN entry a typed PIN answers
    std::optional<Card> card_;
    bool cardTaken_ = false;  // the card's event went out: the transaction's later commands still read it
    uint64_t swipedForWait_ = 0;  // the card wait a swipe was made for, while it waits; 0 for none
    fnd::Duration cardDelay_ = std::chrono::seconds(1);
    fnd::Duration delay_ = std::chrono::milliseconds(20);
    uint8_t cancelResult_ = 0xFE;
    std::map<uint8_t, std::vector<uint8_t>> failures_;
    std::map<uint8_t, bool> silent_;
    std::map<uint8_t, fnd::Bytes> raw_;
    Waiting waiting_ = Waiting::None;
    uint64_t waitToken_ = 0;
    std::vector<fnd::Bytes> payloads_;
    size_t rejected_ = 0;
};

}  // namespace sim
