// The simulated ChipSwipe reader with older firmware, fed the phone's frames directly: what it plays to
// each, that every message waits for the phone's acknowledgement, the transaction with a test card, and the
// faults; its check byte and FF61 envelope are checked against the phone's own code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"
#include "reader/zenta/padswiper/ChipSwipe0_Format61.h"
#include "reader/zenta/padswiper/ChipSwipe0_FormatProtocol.h"
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"
#include "sim/readers/zenta/tests/ChipSwipe0TestCards.h"

namespace sim::zenta {
namespace {

using testing::chipSwipe0Card;
using testing::testCard;
using Lines = std::vector<std::string>;

ZentaCommand command(uint8_t id, fnd::Bytes data = {0x10}) {
    ZentaCommand c;
    c.format = ZentaCommand::Format::C05;
    c.cmdID = id;
    c.data = std::move(data);
    c.crcOk = true;
    return c;
}
ZentaCommand ack(uint8_t id) { return command(0xF1, {id, 0x00}); }

// One line per frame played: "F1 [87 00]" or the id, the resend byte when set, and the data in hex.
Lines lines(const std::vector<ZentaReply>& replies) {
    Lines out;
    for (const auto& r : replies) {
        const fnd::Bytes& f = r.frame;
        if (f.size() == 4 && f[0] == 0xF1) {
            out.push_back("F1 [" + fnd::toHex(fnd::ByteView(f).subspan(1, 1)) + " " +
                          fnd::toHex(fnd::ByteView(f).subspan(2, 1)) + "]");
            continue;
        }
        EXPECT_EQ(crc8(fnd::ByteView(f).first(f.size() - 1)), f.back());
        const size_t length = size_t(f[2]) << 8 | f[3];
        EXPECT_EQ(f.size(), length + 5);
        std::string line = fnd::toHex(fnd::ByteView(f).first(1));
        if (f[1] != 0) line += "/" + fnd::toHex(fnd::ByteView(f).subspan(1, 1));
        line += " " + fnd::toHex(fnd::ByteView(f).subspan(4, length));
        out.push_back(line);
    }
    return out;
}

// The data of the played message of this id, after its piece header.
fnd::Bytes pieceData(const std::vector<ZentaReply>& replies) {
    EXPECT_EQ(replies.size(), 1u);
    const fnd::Bytes& f = replies.front().frame;
    return fnd::Bytes(f.begin() + 6, f.end() - 1);
}

class ChipSwipe0BrainTest : public ::testing::Test {
protected:
    Lines hear(const ZentaCommand& c) { return lines(brain->onCommandReplies(c)); }
    std::shared_ptr<ZentaChipSwipe0Brain> brain = std::make_shared<ZentaChipSwipe0Brain>();
};

TEST(ChipSwipe0BrainCodes, CheckByteAndEnvelopeAgreeWithThePhone) {
    fnd::Bytes long240(240);
    for (size_t i = 0; i < long240.size(); ++i) long240[i] = uint8_t(i * 7 + 3);
    const fnd::Bytes cases[] = {{}, {0x00, 0x01, 0x01}, {0x00, 0x02, 0x90, 0x00}, long240};
    for (const auto& data : cases) {
        EXPECT_EQ(chipSwipe0CheckByte(data), ::zenta::GA_getSpecialCheckByte(data)) << fnd::toHex(data);
        EXPECT_EQ(::zenta::ChipSwipe0_Format61::validateFormat61(fnd::toHex(chipSwipe0Format61(data))), fnd::toHex(data));
    }
    // The reader's "no FeliCa card" answer carries the check byte the phone recognises.
    EXPECT_EQ(chipSwipe0CheckByte(fnd::Bytes{0x00, 0x01, 0x01}), 0xC5);
}

TEST(ChipSwipe0BrainCodes, SwipedCardPacketReadsOnThePhone) {
    const TestCard card = testCard("stripe");
    const fnd::Bytes ksn{0xFF, 0xFF, 0x02, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x00, 0x01};
    const auto read = ::zenta::GA_TrackDataPackets::decodeTrackDataPacketFormat(
        chipSwipe0TrackPacket(chipSwipe0Card(card), ksn), 4);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->find("Error"), nullptr);
    EXPECT_EQ((*read)["maskedPAN"].stringValue(), card.pan.substr(0, 6) + "FFFFFF" + card.pan.substr(12));
    EXPECT_EQ((*read)["expiryDate"].stringValue(), card.expiry);
    EXPECT_EQ((*read)["serviceCode"].stringValue(), card.serviceCode);
    EXPECT_EQ((*read)["ksn"].stringValue(), fnd::toHex(ksn));
    EXPECT_EQ((*read)["track2Length"].stringValue(), std::to_string(card.track2.size()));
}

TEST(ChipSwipe0BrainCodes, AnOldFirmwareReaderAnswersWithThisBrain) {
    NEEDS_VIRTUAL_TIME();
    const auto old = ZentaAudioReader::create({.family = ZentaFamily::ChipSwipe, .oldFirmware = true});
    EXPECT_NE(std::dynamic_pointer_cast<ZentaChipSwipe0Brain>(old->answeringBrain()), nullptr);
    const auto current = ZentaAudioReader::create({.family = ZentaFamily::ChipSwipe});
    EXPECT_EQ(std::dynamic_pointer_cast<ZentaChipSwipe0Brain>(current->answeringBrain()), nullptr);
}

TEST_F(ChipSwipe0BrainTest, OldFirmwareRefusesTheInitAndAnswersDeviceQueries) {
    EXPECT_EQ(hear(command(0x50, {0x10, 0x01, 0x00})), Lines{"F1 [50 F1]"});
    const auto info = brain->onCommandReplies(command(0x08));
    ASSERT_EQ(lines(info).size(), 2u);
    EXPECT_EQ(lines(info)[0], "F1 [08 00]");
    EXPECT_EQ(info[1].frame.size(), 76u + 5);
    EXPECT_EQ(info[1].bitRate, 7350);
    EXPECT_TRUE(hear(ack(0x09)).empty());
    const auto ksn = brain->onCommandReplies(command(0x2A));
    ASSERT_EQ(ksn.size(), 1u);
    EXPECT_EQ(ksn[0].frame.size(), 53u + 5);
    EXPECT_TRUE(hear(ack(0x2B)).empty());
    EXPECT_TRUE(brain->ackErrors().empty());
}

TEST_F(ChipSwipe0BrainTest, EveryMessageWaitsForItsAcknowledgement) {
    brain->insertCard(chipSwipe0Card(testCard("debit")));
    brain->setApplications({"VISA", "MASTER"});
    // A start without a preset amount: the amount request comes first.
    fnd::Bytes start{0x10, 0x00, 15, 12, 9, 10, 30, 0, 0x00, 0x01};
    start.resize(start.size() + 12, 0x00);
    EXPECT_EQ(hear(command(0x87, start)), (Lines{"F1 [87 00]", "05 "}));
    EXPECT_TRUE(hear(ack(0x05)).empty());
    EXPECT_EQ(hear(command(0x04, {0, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0x08, 0x40, 0x04})), (Lines{"F1 [04 00]", "07 0301"}));
    // A wrong acknowledgement releases nothing; a command instead of one drops the list.
    EXPECT_TRUE(hear(command(0xF1, {0x08, 0x00})).empty());
    EXPECT_EQ(hear(ack(0x07)), Lines{"07 03025649534100"});
    EXPECT_EQ(hear(command(0x06, {0x01})), (Lines{"F1 [06 00]", "0B "}));
    EXPECT_EQ(brain->ackErrors(), (Lines{"expected F1 [07 00] got F1 [08 00]", "expected F1 [07 00] got 06"}));
}

TEST_F(ChipSwipe0BrainTest, TransactionWithTheTestCard) {
    const TestCard card = testCard("debit");
    brain->insertCard(chipSwipe0Card(card));
    brain->setApplications({"VISA", "MASTER"});
    const auto check = brain->onCommandReplies(command(0x7A, {0x10, 0x00, 0x78, 0x00, 0x00}));
    EXPECT_EQ(lines(check), (Lines{"F1 [7A 00]", "7B 01"}));
    EXPECT_DOUBLE_EQ(check[1].latency, 1.0);
    EXPECT_TRUE(hear(ack(0x7B)).empty());

    // Start with data and a preset amount of 12.34 in 840: no amount request.
    fnd::Bytes start{0x10, 0x00, 15, 12, 9, 10, 30, 0, 0x01, 0, 0, 0, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0x08, 0x40, 0x04, 0x01};
    start.resize(start.size() + 12, 0x00);
    EXPECT_EQ(hear(command(0x87, start)), (Lines{"F1 [87 00]", "07 0301"}));
    EXPECT_EQ(hear(ack(0x07)), Lines{"07 03025649534100"});
    EXPECT_EQ(hear(ack(0x07)), Lines{"07 03034D415354455200"});
    EXPECT_TRUE(hear(ack(0x07)).empty());
    EXPECT_EQ(hear(command(0x06, {0x01})), (Lines{"F1 [06 00]", "0B "}));
    EXPECT_TRUE(hear(ack(0x0B)).empty());

    // A wrong PIN: "incorrect PIN" and the request again; the card's PIN opens the online request.
    EXPECT_EQ(hear(command(0x0A, {1, 2, 3, 4})), (Lines{"F1 [0A 00]", "21 0A"}));
    EXPECT_FALSE(brain->pinAccepted());
    EXPECT_EQ(hear(ack(0x21)), Lines{"0B "});
    EXPECT_TRUE(hear(ack(0x0B)).empty());
    fnd::Bytes pin;
    for (char c : card.pin) pin.push_back(uint8_t(c - '0'));
    const auto first = brain->onCommandReplies(command(0x0A, pin));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(brain->pinAccepted());
    fnd::Bytes envelope = pieceData({first[1]});
    const auto second = brain->onCommandReplies(ack(0x0F));
    const fnd::Bytes rest = pieceData(second);
    envelope.insert(envelope.end(), rest.begin(), rest.end());
    EXPECT_EQ(second[0].frame[4], 0x02);
    EXPECT_EQ(second[0].frame[5], 0x02);
    EXPECT_TRUE(hear(ack(0x0F)).empty());
    const std::string tlv = ::zenta::ChipSwipe0_Format61::validateFormat61(fnd::toHex(envelope));
    EXPECT_NE(tlv.find("5A08" + card.pan), std::string::npos) << tlv;
    EXPECT_NE(tlv.find("9F0206000000001234"), std::string::npos);
    EXPECT_NE(tlv.find("5F2A020840"), std::string::npos);
    EXPECT_NE(tlv.find("9A03151209"), std::string::npos);

    // Approved online: batch data, then the result.
    const auto batch = brain->onCommandReplies(command(0x12, {0x8A, 0x02, 0x30, 0x30}));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(lines({batch[0]}), Lines{"F1 [12 00]"});
    const std::string batchTlv = ::zenta::ChipSwipe0_Format61::validateFormat61(fnd::toHex(pieceData({batch[1]})));
    EXPECT_NE(batchTlv.find("9F270140"), std::string::npos) << batchTlv;
    EXPECT_EQ(hear(ack(0x15)), Lines{"11 00"});
    EXPECT_TRUE(hear(ack(0x11)).empty());
    EXPECT_EQ(brain->onlineResult(), (fnd::Bytes{0x8A, 0x02, 0x30, 0x30}));
    EXPECT_TRUE(brain->ackErrors().empty());
    // Every message the reader played has a name in the phone's table.
    for (uint8_t id : brain->sent()) EXPECT_FALSE(::zenta::ChipSwipe0_FormatProtocol::getCmdNameByCmdID(id).empty()) << int(id);
}

// With a person at it, the reader waits for the card without holding its link: the cancel and a new check are
// answered at once, a card inserted while a check waits answers that check at once, and a check whose time-out
// passes says "no card" of the reader's own accord, once.
TEST_F(ChipSwipe0BrainTest, APersonsReaderWaitsForTheCardAndStillAnswers) {
    NEEDS_VIRTUAL_TIME();
    using namespace std::chrono_literals;
    Lines delivered;
    brain->setDeliver([&delivered](std::vector<ZentaReply> replies) {
        for (auto& line : lines(replies)) delivered.push_back(line);
    });
    const fnd::Bytes fifteenSeconds{0x10, 0x00, 0x0F, 0x00, 0x00};
    EXPECT_EQ(hear(command(0x7A, fifteenSeconds)), Lines{"F1 [7A 00]"});
    EXPECT_EQ(hear(command(0x7E)), Lines{"F1 [7E 00]"}) << "the cancel is answered while the card is awaited";
    EXPECT_TRUE(brain->insertCardNow(chipSwipe0Card(testCard("debit"))).empty()) << "no check waits";
    brain->removeCard();
    EXPECT_EQ(hear(command(0x7A, fifteenSeconds)), Lines{"F1 [7A 00]"});
    EXPECT_EQ(lines(brain->insertCardNow(chipSwipe0Card(testCard("debit")))), Lines{"7B 01"});
    EXPECT_TRUE(hear(ack(0x7B)).empty());
    fnd::testing::world().advance(20s);
    EXPECT_EQ(delivered, Lines{}) << "the waits that ended say nothing at their time-out";

    brain->removeCard();
    EXPECT_EQ(hear(command(0x7A, fifteenSeconds)), Lines{"F1 [7A 00]"});
    fnd::testing::world().advance(14s);
    EXPECT_EQ(delivered, Lines{});
    fnd::testing::world().advance(2s);
    EXPECT_EQ(delivered, Lines{"7B 00"});
    EXPECT_TRUE(brain->insertCardNow(chipSwipe0Card(testCard("debit"))).empty()) << "the wait is over";
}

TEST_F(ChipSwipe0BrainTest, PlainStartAsksForTimeConnectivityAndAmount) {
    brain->insertCard(chipSwipe0Card(testCard("debit")));
    brain->setStartWithDataSupported(false);
    EXPECT_EQ(hear(command(0x87, {0x10, 0x00})), Lines{"F1 [87 F1]"});
    EXPECT_EQ(hear(command(0x86, {0x10, 0x00})), (Lines{"F1 [86 00]", "81 "}));
    EXPECT_TRUE(hear(ack(0x81)).empty());
    EXPECT_EQ(hear(command(0x80, {15, 12, 9, 10, 30, 0})), (Lines{"F1 [80 00]", "0D "}));
    EXPECT_TRUE(hear(ack(0x0D)).empty());
    EXPECT_EQ(hear(command(0x0C, {0x00})), (Lines{"F1 [0C 00]", "05 "}));
    EXPECT_TRUE(hear(ack(0x05)).empty());
    EXPECT_EQ(hear(command(0x04, {0, 0, 0, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0x08, 0x40, 0x04})), (Lines{"F1 [04 00]", "0B "}));
    EXPECT_TRUE(hear(ack(0x0B)).empty());
    // Cancelled at the PIN: no batch record, the result "terminated".
    EXPECT_EQ(hear(command(0x0A, {0xFE})), (Lines{"F1 [0A 00]", "11 01"}));
    EXPECT_TRUE(brain->ackErrors().empty());
}

TEST_F(ChipSwipe0BrainTest, FaultsOnTheAir) {
    // A repeated message goes again once acknowledged; a lost one stalls the reader.
    brain->fault(0x2B, ZentaChipSwipe0Brain::Fault::Repeat);
    const Lines first = hear(command(0x2A));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].substr(0, 3), "2B ");
    const Lines again = hear(ack(0x2B));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].substr(6), first[0].substr(3));
    EXPECT_EQ(again[0].substr(0, 6), "2B/01 ");
    EXPECT_TRUE(hear(ack(0x2B)).empty());
    brain->fault(0x09, ZentaChipSwipe0Brain::Fault::Drop);
    EXPECT_EQ(hear(command(0x08)), Lines{"F1 [08 00]"});
    // Silence, an unknown id, pieces out of order.
    brain->silence(0x08);
    EXPECT_TRUE(hear(command(0x08)).empty());
    brain->answer(0x08, {.ackStatus = 0x00, .replies = {{0xEE, {}}}});
    EXPECT_EQ(hear(command(0x08)), (Lines{"F1 [08 00]", "EE "}));
    brain->setPieceCount(0x61, 2);
    brain->setPieceOrder(0x61, {2, 1});
    const Lines capks = hear(command(0x60));
    ASSERT_EQ(capks.size(), 1u);
    EXPECT_EQ(capks[0].substr(0, 7), "61 0202");
    EXPECT_EQ(hear(ack(0x61)).at(0).substr(0, 7), "61 0201");
    EXPECT_TRUE(hear(ack(0x61)).empty());
    // Battery status on every acknowledgement.
    brain->clearAnswer(0x08);
    brain->setAckStatus(0xF5);
    EXPECT_EQ(hear(command(0x38)), (Lines{"F1 [38 F5]", "39 00"}));
    // The lost 0x09 and the unknown id were never acknowledged.
    EXPECT_EQ(brain->ackErrors(), (Lines{"expected F1 [09 00] got 08", "expected F1 [EE 00] got 60"}));
}

TEST_F(ChipSwipe0BrainTest, ChipKeysContactlessAndSettings) {
    // Without a card the chip does not answer; with one, its ATR follows the EMV KSN.
    EXPECT_EQ(hear(command(0x26)), Lines{"27 "});
    hear(ack(0x27));
    brain->insertCard(chipSwipe0Card(testCard("debit")));
    const fnd::Bytes atr{0x3B, 0x68, 0x00, 0x00, 0x00, 0x73, 0xC8, 0x40, 0x13, 0x00, 0x90, 0x00};
    fnd::Bytes powerOn{0xFF, 0xFF, 0x03, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x00, 0x01, 0x00, 0x0C};
    powerOn.insert(powerOn.end(), atr.begin(), atr.end());
    powerOn.push_back(chipSwipe0CheckByte(powerOn));
    EXPECT_EQ(hear(command(0x26)), Lines{"27 " + fnd::toHex(powerOn)});
    hear(ack(0x27));
    const fnd::Bytes record{0x00, 0x02, 0x90, 0x00, chipSwipe0CheckByte(fnd::Bytes{0x00, 0x02, 0x90, 0x00})};
    EXPECT_EQ(hear(command(0x78, {0x00, 0x05, 0x00, 0xA4, 0x04, 0x00, 0x00})), Lines{"79 0101" + fnd::toHex(record)});
    hear(ack(0x79));

    // Data encryption: one 0x43 piece per piece, the first with the KSN.
    const Lines piece1 = hear(command(0x42, {0x10, 0x02, 0x01, 0xAA, 0xBB}));
    ASSERT_EQ(piece1.size(), 1u);
    EXPECT_EQ(piece1[0].substr(0, 27), "43 0201FFFF03A1B2C3D4E50001");
    hear(ack(0x43));
    const fnd::Bytes enc = ZentaChipSwipe0Brain::encipher(fnd::Bytes{0xCC});
    const fnd::Bytes body{0x02, 0x02, enc[0]};
    EXPECT_EQ(hear(command(0x42, {0x10, 0x02, 0x02, 0xCC})),
              Lines{"43 " + fnd::toHex(body) + fnd::toHex(fnd::Bytes{chipSwipe0CheckByte(body)})});
    hear(ack(0x43));
    EXPECT_EQ(brain->encryptedInput(), (fnd::Bytes{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(ZentaChipSwipe0Brain::encipher(ZentaChipSwipe0Brain::encipher(fnd::Bytes{1, 2, 3})), (fnd::Bytes{1, 2, 3}));

    // CAPK update: each piece acknowledged, the last one answered.
    EXPECT_EQ(hear(command(0x68, {0x10, 0x02, 0x01, 0x01})), Lines{"F1 [68 00]"});
    EXPECT_EQ(hear(command(0x68, {0x10, 0x02, 0x02, 0x02})), (Lines{"F1 [68 00]", "69 00"}));
    hear(ack(0x69));
    EXPECT_EQ(brain->loadedCapk(), (fnd::Bytes{0x01, 0x02}));

    // Contactless and FeliCa, with and without a card in the field.
    EXPECT_EQ(hear(command(0x36)), (Lines{"F1 [36 00]", "37 "}));
    hear(ack(0x37));
    EXPECT_EQ(hear(command(0x3E, {0x10, 0x00, 0x01, 0x00})), Lines{"3B 00"});
    brain->setContactlessCard(fnd::Bytes{0x0A, 0x0B, 0x0C});
    EXPECT_EQ(hear(command(0x36)), (Lines{"F1 [36 00]", "37 00030A0B0C"}));
    hear(ack(0x37));
    EXPECT_EQ(hear(command(0x3E, {0x10, 0x00, 0x01, 0x00})), Lines{"3B 00029000"});
    EXPECT_EQ(hear(command(0x3C)), (Lines{"F1 [3C 00]", "3D 000101C5"}));

    // Terminal settings are kept.
    EXPECT_EQ(hear(command(0x46, {0x10, 0x9F, 0x1A, 0x02, 0x08, 0x40})), (Lines{"F1 [46 00]", "47 00"}));
    hear(ack(0x47));
    EXPECT_EQ(hear(command(0x48, {0x10, 0x9F, 0x1A})), (Lines{"F1 [48 00]", "49 009F1A020840"}));
    hear(ack(0x49));
    EXPECT_EQ(hear(command(0x48, {0x10, 0x5F, 0x2A})), (Lines{"F1 [48 00]", "49 02"}));
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
}

}  // namespace
}  // namespace sim::zenta
