#pragma once
// The TLV brain of a simulated EMV reader (client code 13): it speaks the reader's TLV message protocol
// inside channel frames. It answers the bare start-up command with the start-up notice and the init command
// 0x50 with the init result 0x5001 {D3, DF3A, DF25} (or, as an older reader, with an old-format 0x51 frame);
// it answers each host command with the messages scripted for its id, one after the other, splitting a long
// message into blocks that it sends one per host ACK (and again on a NACK with status 6). A message that
// the host must acknowledge holds the script until the host's acknowledgement arrives, and the brain checks
// that it is exactly the acknowledgement the message needs. A host message in several channel blocks is
// acknowledged block by block and read whole. A block the host NACKs more than kResendLimit times running
// is given up, with the rest of the message and its script, as a reader does on a line that keeps failing:
// the host's own time-out ends the command. Faults are scripted per message: a block resent, skipped or
// corrupted, silence after a block, link NACKs before the answer, a status byte.
//
//   auto brain = std::make_shared<ZentaTlvBrain>();
//   brain->script(0x8200, {{.id = 0x0110}, {.id = 0x0226, .tlv = tlvItems({{"DF2A", "00"}, {"DF8221", "01"}})}});
//   auto reader = ZentaAudioReader::create({ZentaFamily::EmvDevice, 11025}, brain);
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Sync.h"
#include "sim/readers/zenta/ZentaAudioReader.h"

namespace sim::zenta {

// TLV bytes of (tag, hex value) pairs with one-byte or 81/82 lengths.
fnd::Bytes tlvItems(std::initializer_list<std::pair<std::string, std::string>> items);

class ZentaTlvBrain : public ZentaReaderBrain {
public:
    struct Message {
        uint16_t id = 0;
        fnd::Bytes tlv{};
        uint8_t status = 0;          // the API frame's status byte (status nibble and battery bits)
        int resendBlock = -1;        // this block goes twice, the second time marked as a resend
        int skipBlock = -1;          // the block after this one goes first (once)
        int corruptBlock = -1;       // this block's channel CRC-8 is wrong (once)
        int silentAfterBlock = -1;   // nothing more after this block
        int nacksFirst = 0;          // link NACKs (status 3) sent before the message
        double latency = 0.05;
        bool held = false;           // waits for release() (a person at the reader acts first)
        // A held message gives up after the seconds (decimal digits) the host's command gave in this tag, as
        // the reader's own time-out: from then nothing is held and release() sends nothing. None: no limit.
        const char* holdLimitTag = nullptr;
        // The same time-out when the host's command gives none in that tag (the reader's own); 0: no limit.
        int holdSeconds = 0;
        // The card's data for a read: once it is sent, the read has its card until it ends (readHasCard).
        bool card = false;
        // The read's last message: once it is sent, the read that has its card is over.
        bool endsRead = false;
    };
    struct InitAnswer {
        bool oldFormat = false;
        std::string productID = "0C000001";
        std::string blockSize = "0100";  // DF3A, hex
        std::string vendorID = "01";     // DF25
        bool silent = false;
    };

    // Resends of one block, each asked by a host NACK, before the reader gives the message up.
    static constexpr int kResendLimit = 3;

    // The messages that answer a host command of this id (each time it is heard).
    void script(uint16_t commandID, std::vector<Message> messages);
    // The messages that answer a host command of this id whose data holds `needle`, before its plain script.
    void scriptWhen(uint16_t commandID, fnd::Bytes needle, std::vector<Message> messages);
    // The messages that answer the next host command of this id only, before any other script for it; the
    // commands after it get the other scripts again.
    void scriptOnce(uint16_t commandID, std::vector<Message> messages);
    // Forgets every script (the init answer stays).
    void clearScripts();
    void setInitAnswer(InitAnswer answer);
    // Channel blocks of at most this many payload bytes.
    void setBlockSize(size_t bytes);
    double bitRate = 7350;

    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    std::vector<ZentaReply> onCommandReplies(const ZentaCommand& command) override;

    // Sends the held message at the head of the script, and what follows it; nothing when none is held.
    std::vector<ZentaReply> release();
    // The held message and what follows it give way to these messages, which are sent.
    std::vector<ZentaReply> release(std::vector<Message> instead);
    // Whether the script waits at a held message.
    bool isHolding() const;
    // The host commands that go on with a read that has its card (its transaction's steps); any other host
    // command but an acknowledgement ends that read, as does a message marked endsRead.
    void setCardReadSteps(std::vector<uint16_t> hostCommands);
    // Whether a read has its card: a message marked card was sent and the read has not ended since.
    bool readHasCard() const;

    // Host API messages understood (ids), acknowledgements included, in order.
    std::vector<uint16_t> hostMessages() const;
    // The data (TLV) of the last host message with this id; empty when none came.
    fnd::Bytes hostData(uint16_t id) const;
    // Acknowledgements the host sent that were not the one the held message needed, and messages that
    // needed one but got another host message first: "expected 8111 got 8200".
    std::vector<std::string> ackErrors() const;
    // Channel ACKs and NACKs heard: "ACK 0/2", "NACK 6 1/2".
    std::vector<std::string> linkAcks() const;
    // The host's acknowledgement id a reader message needs; 0 for none.
    static uint16_t hostAckFor(uint16_t readerMessageID);

private:
    struct Outgoing {
        Message message;
        fnd::Bytes frame;  // the API frame
        int blocks = 1;
        int next = 0;      // block to send next
        bool silent = false;
        int nacks = 0;     // NACKs since the last ACK
    };
    static bool isHostAck(uint16_t id);
    std::vector<ZentaReply> onLinkAck(const ZentaCommand& command);
    std::vector<ZentaReply> onHostBlock(const ZentaCommand& command);
    std::vector<ZentaReply> onHostMessage(const fnd::Bytes& payload);
    // The messages that answer the host command with this data, from the first.
    std::vector<ZentaReply> answerWith(const std::vector<Message>& messages, fnd::ByteView hostData);
    bool holdTimedOut() const;
    std::vector<ZentaReply> delivered();
    std::vector<ZentaReply> sendNext();
    std::vector<ZentaReply> sendBlock(int index);
    ZentaReply channelReply(uint8_t header, uint8_t block, fnd::ByteView payload, double latency) const;

    mutable fnd::Mutex lock_;
    std::map<uint16_t, std::vector<Message>> scripts_;
    std::map<uint16_t, std::pair<fnd::Bytes, std::vector<Message>>> conditional_;
    std::map<uint16_t, std::vector<Message>> once_;
    std::map<uint16_t, fnd::Bytes> hostData_;
    InitAnswer init_;
    size_t blockSize_ = 200;
    std::deque<Message> queue_;       // messages still to send for the current command
    std::optional<Outgoing> current_;  // the message being sent in blocks
    std::optional<fnd::TimePoint> holdEnds_;  // when the held message gives up, if it does
    uint16_t awaitedAck_ = 0;          // the host acknowledgement the last message needs
    bool cardRead_ = false;            // a read has its card (readHasCard)
    std::vector<uint16_t> cardReadSteps_;
    std::vector<uint16_t> hostMessages_;
    std::vector<std::string> ackErrors_;
    std::vector<std::string> linkAcks_;
    fnd::Bytes hostBlocks_;  // the blocks of a host message so far
    int nextHostBlock_ = 0;
};

// A reader of current firmware with a card session, as scripts of its brain. The KSN answers 0x8238; a card
// check (0x8100) is acknowledged and then answered by the card presented, if any. A card presented serves
// one check: the checks after it wait for another card. From the check's answer the read has its card
// (ZentaTlvBrain::readHasCard) until its chip transaction's result is sent or the host sends a command that
// is not a step of that transaction (a swiped card's read: the host's next command after the card's
// acknowledgement; a cancel; the next check); a card given meanwhile is for no read (the console refuses it).
struct ZentaEmvSession {
    // The reader's number (10 bytes) in answer to 0x8238.
    static void answerKsn(ZentaTlvBrain& brain, fnd::ByteView ksn);
    // Nothing in the reader: the check is acknowledged and the reader waits for a card, until the host's
    // generic cancel of the check (0x8010 with DF59 81 00) ends the wait: it is answered with 0x0011, and a
    // card presented after it serves the next check.
    static void waitForCard(ZentaTlvBrain& brain);
    // A swipe: the masked number in C4 and the reader's message as a 0x61 packet in DF41 (its CRC-8 wrong
    // when badCrc), `after` seconds after the next check. Swiped while a check waits for its card, it answers
    // that check: the replies returned are the reader's to play now (ZentaAudioReader::deliver); empty
    // otherwise.
    static std::vector<ZentaReply> swipe(ZentaTlvBrain& brain, const std::string& maskedPan, fnd::ByteView message,
                                         bool badCrc, double after = 1.0);
    // A chip: inserted `after` seconds after the check, then the whole transaction: amount, one application,
    // the PIN from the host, the online request carrying `cardData` in CB inside template 70, and the outcome
    // the host's answer decides (8A "00" approved after the final confirmation, anything else declined).
    // `onlineFaults` marks the online request's message (a corrupted block, silence after a block). Inserted
    // while a check waits for its card, it answers that check, as a swipe does.
    static std::vector<ZentaReply> chip(ZentaTlvBrain& brain, fnd::ByteView cardData,
                                        const ZentaTlvBrain::Message& onlineFaults = {}, double after = 1.0);
    // The reader hears nothing: no KSN, no card check, no transaction step.
    static void silent(ZentaTlvBrain& brain);
};

}  // namespace sim::zenta
