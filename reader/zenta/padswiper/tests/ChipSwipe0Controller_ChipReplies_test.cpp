// The older ChipSwipe core's service replies: chip power and APDUs, client key-index APDUs, PIN and data
// encryption, contactless and FeliCa, terminal settings, and CAPK and EMV report answers in pieces.
#include "reader/zenta/emvcommon/CAPK.h"
#include "reader/zenta/padswiper/tests/ChipSwipe0RepliesTestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

// Prefix of the refusals for a wrong length or check byte; the tail appended to it differs by
// answer, such as 41 for the PIN or 5 for contactless power-on.
const std::string kLength4 = "error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch ";

// Plays reader answers into the core while a named command counts as sent, and compares the
// reports. The answer may carry another ID than the one paired with that command, and several
// cases use this.
class ChipSwipeChipReplies : public ChipSwipeReplyFixture {
protected:
    struct Case {
        const char* what;
        uint8_t id;
        fnd::Bytes data;
        // Empty where the core must stay silent; runCases still expects it to end in state 1.
        Calls reports;
    };
    // Each case from a fresh record with `sent` in flight.
    void runCases(const char* sent, uint8_t sentID, std::initializer_list<Case> cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            engine->ResetTimerAndResetTempData();
            inFlight(sent, sentID);
            EXPECT_EQ(reply(c.id, c.data), c.reports);
            EXPECT_EQ(host->lastState(), 1);
        }
    }
};

// Builds one piece of a longer answer: total count, number starting at 1, then the body. For
// example, piece(2, 1, "BB") is 02 01 BB.
fnd::Bytes piece(uint8_t total, uint8_t number, std::string_view hex) {
    fnd::Bytes p{total, number};
    const fnd::Bytes body = hexBytes(hex);
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// ===== Chip card and APDUs =====

TEST_F(ChipSwipeChipReplies, ChipPower) {
    // Ten bytes, so with a two-byte length it makes the 12-byte answer. That case claims a length
    // of 5 with no ATR behind it, and the report passes on both the empty ATR and the 5.
    const char* ksn = "FFFF9876543210E00001";
    runCases(
        "kCmdSet_PowerOnIcc_0x26", 0x26,
        {
            {"12 bytes: empty ATR, length as sent",
             0x27,
             hexBytes(std::string(ksn) + "0005"),
             {fnd::format("powerOnIcc YES %@  5", {ksn})}},
            {"ATR", 0x27, hexBytes(std::string(ksn) + "00023B02"), {fnd::format("powerOnIcc YES %@ 3B02 2", {ksn})}},
            {"5 bytes", 0x27, hexBytes("0102030405"), {kLength4 + "4"}},
            {"no data", 0x27, {}, {"powerOnIcc NO   0"}},
            {"power off 00", 0x29, {0x00}, {"powerOffIcc YES"}},
            {"power off 01", 0x29, {0x01}, {"powerOffIcc NO"}},
            {"power off without data", 0x29, {}, {"powerOffIcc NO"}},
        });
}

TEST_F(ChipSwipeChipReplies, ApduRecords) {
    struct Case {
        const char* what;
        bool padded;  // sent with PKCS#7 padding
        // One entry per received frame; {{}} is a single frame without data, not an absence of
        // frames.
        std::vector<fnd::Bytes> pieces;
        Calls reports;
    };
    // A length word, the data and a check byte: 00 02, then 90 00. In paddedWord the word is 80
    // 05, where the high bit marks padding and 5 is the length, so the answer takes the padded
    // report even when the APDU was sent without padding.
    const fnd::Bytes plain = withCheckByte(hexBytes("00029000"));
    const fnd::Bytes paddedWord = withCheckByte(hexBytes("8005AABBCCDDEE"));
    fnd::Bytes badCheck = plain;
    badCheck.back() ^= 0xFF;
    auto whole = [](const fnd::Bytes& record) { return cat(fnd::Bytes{0x01, 0x01}, record); };
    // The two-piece case cuts the record after its length word, so the check can pass only on the
    // joined bytes. The two-byte case has a correct check byte but no room for a length word, and
    // is refused all the same.
    const Case kCases[] = {
        {"plain", false, {whole(plain)}, {"apdu YES 9000 2"}},
        {"in two pieces",
         false,
         {{0x02, 0x01, plain[0], plain[1]}, cat({0x02, 0x02}, fnd::Bytes(plain.begin() + 2, plain.end()))},
         {"apdu YES 9000 2"}},
        {"padded by its word", false, {whole(paddedWord)}, {"apduPkcs7 YES AABBCCDDEE"}},
        {"padded as sent", true, {whole(plain)}, {"apduPkcs7 YES 9000"}},
        {"check byte wrong", false, {whole(badCheck)}, {kLength4 + "7"}},
        {"two bytes", false, {whole(withCheckByte({0x00}))}, {kLength4 + "7"}},
        {"no data", false, {{}}, {"apdu NO  0"}},
        {"no data, padded", true, {{}}, {"apduPkcs7 NO "}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        engine->ResetTimerAndResetTempData();
        inFlight("kCmdSet_APDU_Send_0x78", 0x78);
        // This flag outlives the record reset, as FlagsTheCommandsSet shows, so each case has to
        // write it, false included.
        engine->updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { t.isSendApduWithPkcs7 = c.padded; });
        for (const auto& p : c.pieces) receive(0x79, p);
        advance(fnd::fromSeconds(0.3));
        EXPECT_EQ(calls(), c.reports);
        if (c.reports[0].rfind("error", 0) != 0) {
            EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, -10000);
        }
    }
}

TEST_F(ChipSwipeChipReplies, ClientKeyIndexApdu) {
    // The two leading bytes 1B 00 and the check byte are stripped from the report. Kind 22 00 with
    // a correct check byte is dropped without a report.
    runCases("kCmdSet_ExchangeApdu_0x76", 0x76,
             {
                 {"single", 0x77, withCheckByte(hexBytes("1B00AABB9000")), {"tarvo AABB9000"}},
                 {"single, nothing after the kind", 0x77, withCheckByte(hexBytes("1B00")), {"tarvo "}},
                 {"check byte wrong", 0x77, hexBytes("1B00AABB9000FF"), {kLength4 + "77"}},
                 {"other kind", 0x77, withCheckByte(hexBytes("2200AABB")), {}},
             });
}

// Each batch element is stored under the key of the APDU in flight; the last one reports them all and
// clears the batch.
TEST_F(ChipSwipeChipReplies, BatchElementsAreCollected) {
    inFlight("kCmdSet_ExchangeApdu_0x76", 0x76);
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
        t.totalNumberOfBatch = 2;
        t.currKeyOfSentBatch = 7;
    });
    EXPECT_TRUE(reply(0x77, withCheckByte(hexBytes("2100AABB9000"))).empty());
    // The key jumps from 7 to 9, which shows that results are filed under the record's current key
    // and not under a running count. The second element reaches the total of 2 and triggers the
    // report, although it is empty.
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.currKeyOfSentBatch = 9; });
    EXPECT_EQ(reply(0x77, withCheckByte(hexBytes("2100"))), Calls{"tarvoBatch"});
    EXPECT_EQ(recorder->batchResults, (fnd::Dictionary{{"7", "AABB90"}, {"9", ""}}));
    const auto t = engine->cmdTempData();
    EXPECT_EQ(t.totalNumberOfBatch, 0);
    EXPECT_TRUE(t.batchResponseResultDict.empty());
}

// ===== Encryption =====

TEST_F(ChipSwipeChipReplies, EncryptedPin) {
    // Ten bytes of KSN come first and the 8-byte PIN block second; the report gives them the other
    // way round.
    const char* reply18 =
        "FFFF9876543210E00001"
        "0123456789ABCDEF";
    runCases("kCmdSet_encryptPin_0x40", 0x40,
             {
                 {"18 bytes", 0x41, hexBytes(reply18), {"encryptPin 0123456789ABCDEF FFFF9876543210E00001"}},
                 {"17 bytes", 0x41, hexBytes(std::string(reply18).substr(0, 34)), {kLength4 + "41"}},
             });
}

// 482 hex characters go in two pieces; each piece of the result asks for the next input piece, and the
// last one reports the KSN of piece 1 and the joined data.
TEST_F(ChipSwipeChipReplies, EncryptedDataPacesThePieces) {
    // A piece holds 480 characters, or 240 bytes, so BB alone is left for the second one.
    engine->encryptData(std::string(480, 'A') + "BB");
    advance(fnd::fromSeconds(0.2));
    auto sent = commandsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hexText(fnd::Bytes(sent[0].data.begin(), sent[0].data.begin() + 3)), "100201");

    // Piece 1 of the result opens with the 10-byte KSN. Piece 2 carries data alone, so the KSN has
    // to be kept until the last piece is in.
    EXPECT_TRUE(reply(0x43, piece(2, 1,
                                  "FFFF9876543210E00001"
                                  "C1C2"))
                    .empty());
    sent = commandsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hexText(sent[0].data), "100202BB");

    EXPECT_TRUE(reply(0x43, piece(2, 3, "EE")).empty()) << "a piece out of step is not part of the result";
    EXPECT_EQ(reply(0x43, piece(2, 2, "C3")), Calls{"encryptData C1C2C3 FFFF9876543210E00001"});
    EXPECT_TRUE(commandsSent().empty()) << "no piece 3 to send";
    EXPECT_EQ(host->lastState(), 1);
}

// A CAPK update goes block by block, each sent when the reader has accepted the one before.
TEST_F(ChipSwipeChipReplies, CapkUpdatePacedByAcknowledgements) {
    engine->updateCAPK(fnd::Bytes(241, 0x11));
    advance(fnd::fromSeconds(0.2));
    ASSERT_EQ(commandsSent().size(), 1u);
    receive(0xF1, {0x68, 0x00});
    advance(fnd::fromSeconds(0.2));
    auto sent = commandsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hexText(sent[0].data), "10020211");
    // This acknowledges the last block, so nothing is left to send; the result of the update
    // arrives separately as 0x69.
    receive(0xF1, {0x68, 0x00});
    advance(fnd::fromSeconds(0.2));
    EXPECT_TRUE(commandsSent().empty());
    EXPECT_EQ(reply(0x69, {0x00}), Calls{"updateCapk YES"});
}

// ===== Contactless and FeliCa =====

TEST_F(ChipSwipeChipReplies, ContactlessPower) {
    // Two length bytes precede the data. The length is reported as received, so 00 09 with nothing
    // behind it gives 9 and an empty text, while a single byte cannot hold a length and is
    // refused.
    runCases("kCmdSet_PowerOnNfc_0x36", 0x36,
             {
                 {"response", 0x37, hexBytes("00030A0B0C"), {"powerOnNfc YES 0A0B0C 3"}},
                 {"length only", 0x37, hexBytes("0009"), {"powerOnNfc YES  9"}},
                 {"no data", 0x37, {}, {"powerOnNfc NO  0"}},
                 {"one byte", 0x37, {0x00}, {kLength4 + "5"}},
                 {"power off with data", 0x39, {0x00}, {"powerOffNfc YES"}},
                 {"power off without data", 0x39, {}, {"powerOffNfc NO"}},
             });
    // The same bytes as in the first case above, ignored because power-off is in flight. The
    // power-off answers are not bound in this way: they were accepted above under a power-on
    // command.
    runCases("kCmdSet_PowerOffNfc_0x38", 0x38,
             {{"power-on answer to another command", 0x37, hexBytes("00030A0B0C"), {}}});
}

TEST_F(ChipSwipeChipReplies, ContactlessDataExchange) {
    // A length of 1 is read as a status here: 00 01 02 gives 206 and 00 01 01 gives 207, the same
    // result as no data or a lone 00. The lengths 3 and 4 give 205, even when no data follows.
    runCases("kCmdSet_NfcDataExchange_0x3A", 0x3A,
             {
                 {"data", 0x3B, hexBytes("00030A0B0C"), {"nfcData 205 0A0B0C 3"}},
                 {"00 01 02", 0x3B, hexBytes("000102"), {"nfcData 206  0"}},
                 {"00 01 01", 0x3B, hexBytes("000101"), {"nfcData 207  0"}},
                 {"no answer from the chip", 0x3B, {}, {"nfcData 207  0"}},
                 {"no card", 0x3B, {0x00}, {"nfcData 207  0"}},
                 {"one other byte", 0x3B, {0x01}, {kLength4 + "3B"}},
                 {"length only", 0x3B, hexBytes("0004"), {"nfcData 205  4"}},
             });
}

TEST_F(ChipSwipeChipReplies, Felica) {
    const fnd::Bytes none = hexBytes("000101C5");
    // If C5 were wrong, the no-card case would fail on its check byte and hide the reason, so this
    // is settled first.
    ASSERT_TRUE(GA_DataConversions::validateSpCrc(none)) << "C5 is the check byte of 00 01 01";
    fnd::Bytes broken = withCheckByte(hexBytes("0102030405"));
    broken.back() ^= 0x01;
    // Unlike the 0x3B answer above, one without data is a refusal here and not a missing card, as
    // there is no check byte to verify.
    runCases("kCmdSet_ReadFelicaCardData_0x3C", 0x3C,
             {
                 {"no card", 0x3D, none, {"felica 207 "}},
                 {"card data", 0x3D, withCheckByte(hexBytes("0102030405")), {"felica 205 0102030405"}},
                 {"check byte wrong", 0x3D, broken, {kLength4 + "3D"}},
                 {"nothing to check", 0x3D, {}, {kLength4 + "3D"}},
             });
}

TEST_F(ChipSwipeChipReplies, FelicaIsNotAcknowledged) {
    inFlight("kCmdSet_ReadFelicaCardData_0x3C", 0x3C);
    reply(0x3D, hexBytes("000101C5"));
    EXPECT_TRUE(link->takeSent().empty());
}

// ===== Terminal settings, CAPK and reports =====

TEST_F(ChipSwipeChipReplies, TerminalSettings) {
    // The first byte is a status and the rest is passed on, even after FF, where AA is still
    // reported. Status 2 shares 189 with FF when reading but has its own code, 191, when updating.
    runCases("kCmdSet_ReadTerminalSetting_0x48", 0x48,
             {
                 {"read 0", 0x49, hexBytes("009F1A020840"), {"readSetting 188 9F1A020840"}},
                 {"read 1", 0x49, {0x01}, {"readSetting 190 "}},
                 {"read 2", 0x49, {0x02}, {"readSetting 189 "}},
                 {"read FF", 0x49, {0xFF, 0xAA}, {"readSetting 189 AA"}},
                 {"read without data", 0x49, {}, {"readSetting 189 "}},
             });
    runCases("kCmdSet_UpdateTerminalSetting_0x46", 0x46,
             {
                 {"update 0", 0x47, {0x00}, {"updateSetting 188"}},
                 {"update 1", 0x47, {0x01}, {"updateSetting 190"}},
                 {"update 2", 0x47, {0x02}, {"updateSetting 191"}},
                 {"update FF", 0x47, {0xFF}, {"updateSetting 189"}},
                 {"update without data", 0x47, {}, {"updateSetting 189"}},
             });
}

// A list of two keys (location, RID, index each) in the reader's TLV form.
constexpr char kCapkList[] =
    "FF82412C"
    "FF824212DF824A0101DF824B05A0000000039F220108"
    "FF824212DF824A0102DF824B05A0000000049F2201F1";

TEST_F(ChipSwipeChipReplies, CapkListInPieces) {
    // The lengths nest: each inner record is 4 + 18 = 22 bytes, and two make the 44 bytes (2C) of
    // the outer one. Cutting after 40 characters, or 20 bytes, falls inside the first RID, so the
    // list can be read only once the pieces are joined.
    const std::string text = kCapkList;
    inFlight("kCmdSet_CAPK_getCAPKList_0x60", 0x60);
    EXPECT_TRUE(reply(0x61, piece(2, 1, text.substr(0, 40))).empty());
    EXPECT_EQ(reply(0x61, piece(2, 2, text.substr(40))), Calls{"capkList 2"});
    ASSERT_EQ(recorder->capkList.size(), 2u);
    const auto second = recorder->capkList[1].handleAs<CAPK>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->location(), "02");
    EXPECT_EQ(second->rid(), "A000000004");
    EXPECT_EQ(second->index(), "F1");
}

// Piece 2 first, in a fresh collection: block 1 is missing, so the list fails with 55 … 61; the piece 1
// that follows starts a new collection and leaves the 5-second wait running.
TEST_F(ChipSwipeChipReplies, CapkPiecesOutOfOrder) {
    inFlight("kCmdSet_CAPK_getCAPKList_0x60", 0x60);
    EXPECT_EQ(reply(0x61, piece(2, 2, "AA")), Calls{kLength4 + "61"});
    receive(0x61, piece(2, 1, "BB"));
    // Nothing is reported at exactly 5 seconds; the time-out comes with kLatency on top. Had piece
    // 1 counted as a complete answer, the wait would have ended.
    advance(fnd::fromSeconds(5.0));
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"});
}

TEST_F(ChipSwipeChipReplies, CapkAndReportAnswers) {
    // All of these are accepted while 0x6C is in flight. The one-byte report is too short for the
    // two piece bytes and is reported as empty. Location and update answers carry no piece bytes,
    // so DF824A0103 is read from its start.
    runCases("kCmdSet_CAPK_getEmvReport_0x6C", 0x6C,
             {
                 {"report of one piece", 0x6D, piece(1, 1, "9F0206000000001234"), {"report 9F0206000000001234"}},
                 {"one-byte report", 0x6D, {0x01}, {"report "}},
                 {"report list",
                  0x6B,
                  piece(1, 1, "FF82400EDF2401019F0607A0000000031010"),
                  {"reportList 01=A0000000031010"}},
                 {"detail", 0x65, piece(1, 1, "FF824212DF824A0101DF824B05A0000000039F220108"), {"capkDetail"}},
                 {"location", 0x67, hexBytes("DF824A0103"), {"capkLocation 03"}},
                 {"update accepted", 0x69, {0x00}, {"updateCapk YES"}},
                 {"update refused", 0x69, {0x01}, {"updateCapk NO"}},
                 {"update without data", 0x69, {}, {"updateCapk NO"}},
             });
}

}  // namespace
}  // namespace zenta::testing
