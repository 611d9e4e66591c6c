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

    // Every command answered or not, in order.
    std::vector<fnd::Bytes> commands() const;

    static fnd::Bytes replyData(uint8_t commandClass, uint8_t code, uint8_t status, fnd::ByteView payload = {});

private:
    std::vector<Reply> modelAnswer(uint8_t commandClass, uint8_t code, fnd::ByteView payload, Modem carriedBy) const;
    fnd::Bytes swipe(fnd::ByteView payload) const;
    fnd::Bytes cardRead(int mode) const;
    fnd::Bytes emv() const;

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
};

}  // namespace sim
