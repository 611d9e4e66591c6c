// The older ChipSwipe core's transaction replies: the check-card result, the reader's requests during EMV
// with the automatic answers, the online request and its repeat, the transaction result and the records.
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"
#include "reader/zenta/padswiper/tests/ChipSwipe0RepliesTestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

// A swipe packet of the fixed layout 0x02 (no key needed): masked PAN, expiry, name, KSN, time stamp and
// the three encrypted tracks.
fnd::Bytes swipePacket() {
    // The bytes 41 23 45 67 89 are the PAN's visible digits, the first six and the last four, and
    // 25 12 is the expiry. The name that follows is padded with spaces to a fixed width, since the
    // fields after it are found by position.
    fnd::Bytes p{0x02, 0x77, 0xFF, 0x10, 0x41, 0x23, 0x45, 0x67, 0x89, 0x25, 0x12};
    const std::string name = "SMITH/JOHN                ";
    p.insert(p.end(), name.begin(), name.end());
    // The sizes are the KSN (10), the time stamp (8) and tracks 1 to 3 (64, 24, 56). Each field
    // counts up again from 00, so the digits 01020304 occur in every one of them except where a
    // field is cut short, which gives the log test a pattern to look for.
    for (size_t n : {10u, 8u, 64u, 24u, 56u})
        for (size_t i = 0; i < n; ++i) p.push_back(uint8_t(i));
    return p;
}

class ChipSwipeEmvReplies : public ChipSwipeReplyFixture {
protected:
    // Puts command 7A in flight before feeding the 7B reply, because the engine takes a check-card
    // result only while that command is outstanding; otherwise it just goes idle. Returns the
    // delegate calls the reply caused.
    Calls checkCardReply(const fnd::Bytes& data, uint8_t resendByte = 0) {
        inFlight("kCmdSet_CheckCardStatus_0x7A", 0x7A);
        return reply(0x7B, data, resendByte);
    }
};

// ===== Check-card result =====

TEST_F(ChipSwipeEmvReplies, CheckCardStatuses) {
    struct Case {
        fnd::Bytes data;
        Calls reports;
        bool keepsExchange;  // the command name and the engine history stay for the start of EMV
    };
    // The engine appends the refused status byte as two hex digits, so the cases add "0B" or "FF"
    // to this common text.
    const std::string unknown = "error 56 GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 2-";
    // The report code is the status plus 35 except for one swapped pair: 05 gives 41 and 06 gives
    // 40. A mapping by plain offset would therefore fail here.
    const Case kCases[] = {
        {{0x00}, {"checkCard 35"}, false},
        {{0x01}, {"checkCard 36"}, true},
        {{0x02}, {"checkCard 37"}, false},
        {{0x03}, {"checkCard 38"}, false},
        {cat({0x04}, swipePacket()), {"checkCard 39"}, false},
        {{0x05}, {"checkCard 41"}, false},
        {{0x06}, {"checkCard 40"}, false},
        {cat({0x07}, swipePacket()), {"checkCard 42"}, false},
        {cat({0x08}, swipePacket()), {"checkCard 43"}, false},
        {{0x09}, {"checkCard 44"}, false},
        {{0x0A}, {"error 46 GlobalEmvEnum_ErrorType_InvalidInput"}, false},
        {{0x0B}, {unknown + "0B"}, true},
        {{0xFF}, {unknown + "FF"}, true},
        // A swipe without its packet is the engine's length error; a format it does not know is refused.
        {{0x04}, {"error 55 GlobalEmvEnum_ErrorType_CommError - CardDataLengthNotMatch 2"}, false},
        {{0x04, 0x03, 0x01}, {"error 55 GlobalEmvEnum_ErrorType_CommError - CardDataFormatNotSupported"}, false},
        {{}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 7B"}, false},
    };
    fnd::LogCapture quiet;
    for (const auto& c : kCases) {
        SCOPED_TRACE(hexText(c.data));
        EXPECT_EQ(checkCardReply(c.data), c.reports);
        EXPECT_EQ(host->lastState(), 1);
        // Compares in both directions: after 01 or an unknown status the command name must still
        // be there, and after the other replies it must be gone.
        EXPECT_EQ(engine->cmdTempData().currCmdName == "kCmdSet_CheckCardStatus_0x7A", c.keepsExchange);
        EXPECT_EQ(historyHolds(0x7A), c.keepsExchange);
        // The cases that keep their exchange leave a command name and history behind, so both are
        // reset before the next case puts 7A in flight again.
        engine->ResetTimerAndResetTempData();
        settle();
    }
}

TEST_F(ChipSwipeEmvReplies, SwipeReportsTheEngineDictionaryWithoutNameAndTrackLengths) {
    ASSERT_EQ(checkCardReply(cat({0x04}, swipePacket())), Calls{"checkCard 39"});
    const fnd::Dictionary& card = recorder->cardData;
    // Built from the five packed bytes 41 23 45 67 89: the first three give 412345, the last two
    // give 6789, and six X stand between them.
    EXPECT_EQ(card["maskedPAN"], "412345XXXXXX6789");
    // Track 3 is 56 bytes in the packet and is reported as hex text, hence 112 characters.
    EXPECT_EQ(card["encTrack3"].stringValue().size(), 112u);
    // The engine gives each under two spellings; neither reaches the application.
    for (const char* key : {"cardHolderName", "cardholderName", "track1length", "track1Length", "track2length",
                            "track2Length", "track3length", "track3Length"})
        EXPECT_FALSE(card.contains(key)) << key;
    EXPECT_TRUE(engine->cmdTempData().cardDataDict.empty()) << "emptied after delivery";
}

// Format 0x60 carries the service code as four digits; the report keeps three.
TEST_F(ChipSwipeEmvReplies, FourDigitServiceCodeIsCutToThree) {
    constexpr char kKey[] = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
    // The engine has to decrypt the block with the same key that encrypts it below, so the key is
    // stored as the transport key before the reply arrives.
    fnd::Settings::current().set(kSetting_TransportKey, kKey);
    fnd::Bytes block{0x00, 0x00, 0x02, 0x01, 0x00};  // header, service code 0201, KSN count
    while ((block.size() + 1) % 8 != 0) block.push_back(0);
    // The padding stops one byte short of a multiple of 8 to leave room for this checksum: 5 bytes
    // of content, 2 zeros and the CRC make exactly one 8-byte cipher block.
    block.push_back(GA_getCRC8_CCITT(block));
    const fnd::Bytes cipher =
        fnd::crypto::tdesEncrypt(fnd::fromHex(kKey).value(), block, fnd::crypto::CipherMode::CBC).value();
    // The fifth byte is the length of the ciphertext and is taken from the ciphertext itself, so
    // the header stays right if the block above grows.
    fnd::Bytes packet{0x60, 0x00, 0x00, 0x00, uint8_t(cipher.size()), 0x08, 0x00};
    packet.insert(packet.end(), cipher.begin(), cipher.end());
    // A second checksum, this one over the header and the ciphertext; the first sits inside the
    // encrypted block. It must be added last because it covers everything before it.
    packet.push_back(GA_getCRC8_CCITT(packet));
    ASSERT_EQ(checkCardReply(cat({0x04}, packet)), Calls{"checkCard 39"});
    // The packed bytes 02 01 read as 0201, and the last digit is the one dropped.
    EXPECT_EQ(recorder->cardData["serviceCode"], "020");
}

TEST_F(ChipSwipeEmvReplies, CheckCardReportComesAfterItsDelay) {
    link->frequency = 11025.0;  // delay code 1006: 0.18 s
    inFlight("kCmdSet_CheckCardStatus_0x7A", 0x7A);
    receive(0x7B, {0x00});
    // At exactly 0.18 s nothing has been reported; the call needs the further kLatency. The two
    // steps together pin the delay from both sides.
    advance(fnd::fromSeconds(0.18));
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{"checkCard 35"});
}

TEST_F(ChipSwipeEmvReplies, CheckCardInNewFormatIsAnUnknownStatus) {
    // The data byte 01 would mean a card was found, but with 80 as the resend byte it is not read
    // as a status: the error names FF instead of 01.
    EXPECT_EQ(checkCardReply({0x01}, 0x80),
              Calls{"error 56 GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 2-FF"});
}

TEST_F(ChipSwipeEmvReplies, StrayCheckCardResultOnlySetsIdle) {
    // Another command is outstanding, so the 7B reply answers nothing the host asked. It must not
    // produce a report, yet the state still has to return to idle.
    inFlight("kCmdSet_GetDeviceInfo_0x08", 0x08);
    EXPECT_TRUE(reply(0x7B, {0x00}).empty());
    EXPECT_EQ(host->lastState(), 1);
}

// The reader acknowledged the card check, so the waiting-for-card report is due 0.2 s later; a refused
// check cancels it.
TEST_F(ChipSwipeEmvReplies, RefusedCheckCancelsThePendingWaitingForCard) {
    inFlight("kCmdSet_CheckCardStatus_0x7A", 0x7A);
    // This acknowledgement of 7A schedules the waiting-for-card report. The refusal follows with
    // no time in between, so the report is still pending when it has to be cancelled.
    receive(0xF1, {0x7A, 0x00});
    receive(0x7B, {0x0A});
    // One second is well past the 0.2 s at which the report was due, so an uncancelled one would
    // show up as a second call.
    advance(1s);
    EXPECT_EQ(calls(), Calls{"error 46 GlobalEmvEnum_ErrorType_InvalidInput"});
}

// In the background, no card lets the link go quietly after 1 s; a card pushes the stop 10 s away.
TEST_F(ChipSwipeEmvReplies, CheckCardReportMovesTheBackgroundStop) {
    inFlight("kCmdSet_CheckCardStatus_0x7A", 0x7A);
    // The application goes to the background only after the command is in flight, so it is the
    // reply, not the start of the command, that is handled there.
    fnd::setApplicationState(fnd::ApplicationState::Background);
    ASSERT_EQ(reply(0x7B, {0x00}), Calls{"checkCard 35"});
    // The time spent inside reply() counts too: with it, 0.8 s stays short of the stop and another
    // 0.1 s passes it.
    advance(fnd::fromSeconds(0.8));  // 1 s after the report, which came 0.15 s after the reply
    EXPECT_EQ(host->audioStops, 0);
    advance(fnd::fromSeconds(0.1));
    EXPECT_EQ(host->audioStops, 1);

    // Back to the foreground so that the second exchange starts like the first. The stop counter
    // is not reset, so from here 1 means no new stop and 2 means one more.
    fnd::setApplicationState(fnd::ApplicationState::Active);
    inFlight("kCmdSet_CheckCardStatus_0x7A", 0x7A);
    fnd::setApplicationState(fnd::ApplicationState::Background);
    ASSERT_EQ(reply(0x7B, {0x01}), Calls{"checkCard 36"});
    // The same bracketing for the 10 s stop: 9 s more is still too early, and one further second
    // passes it.
    advance(fnd::fromSeconds(9.0));
    EXPECT_EQ(host->audioStops, 1);
    advance(fnd::fromSeconds(1.0));
    EXPECT_EQ(host->audioStops, 2);
    EXPECT_TRUE(calls().empty()) << "no background error after a card check";
}

// ===== Requests of the reader =====

TEST_F(ChipSwipeEmvReplies, RequestsBecomeReports) {
    struct Case {
        uint8_t id;
        fnd::Bytes data;
        Calls reports;
    };
    // Request 87 has no report and only sets idle. Advice drops its two leading bytes 01 01 and
    // reports the rest. A referral consisting only of FF bytes is still reported, with empty text.
    const Case kCases[] = {
        {0x0B, {0x00}, {"pinEntry?"}},
        {0x25, {0x00}, {"finalConfirm?"}},
        {0x81, {0x00}, {"terminalTime?"}},
        {0x0D, {0x00}, {"connectivity?"}},
        {0x05, {0x00}, {"setAmount?"}},
        {0x45, {0x31, 0x32, 0xAB}, {"verifyID 3132AB"}},
        {0x23, {}, {"clearDisplay"}},
        {0x87, {0x00}, {}},
        // Referral: every "FF" goes, also one that straddles two bytes (1F F3 reads 1 3).
        {0x1D, {0x12, 0xFF, 0x34}, {"refer 1234"}},
        {0x1D, {0x1F, 0xF3}, {"refer 13"}},
        {0x1D, {0xFF, 0xFF}, {"refer "}},
        {0x1B, {0x01, 0x01, 0xAA, 0xBB}, {"advice AABB"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::format("%02X %@", {int(c.id), hexText(c.data)}));
        // Each request needs a fresh transaction; state left by the one before, such as an open
        // amount request, must not affect the next.
        engine->ResetTimerAndResetTempData();
        inTransaction();
        EXPECT_EQ(reply(c.id, c.data), c.reports);
        EXPECT_EQ(host->lastState(), 1);
        // These requests are only passed on. Nothing goes back to the reader until the application
        // answers.
        EXPECT_TRUE(commandsSent().empty());
    }
}

TEST_F(ChipSwipeEmvReplies, DisplayCodes) {
    struct Case {
        fnd::Bytes data;
        Calls reports;
    };
    // Codes up to 1A map to the code plus 99, so 02 gives 101 and 1A (26) gives 125. Above that
    // the order breaks: 1B gives 127 and 1F gives 126. The remaining cases, the empty reply among
    // them, must stay silent.
    const Case kCases[] = {
        {{0x02}, {"displayText 101"}},
        {{0x07}, {"displayText 106"}},
        {{0x0A}, {"displayText 109"}},
        {{0x13}, {"displayText 118"}},
        {{0x1A}, {"displayText 125"}},
        {{0x1B}, {"displayText 127"}},
        {{0x1F}, {"displayText 126"}},
        {{0x00}, {}},
        {{0x01}, {}},
        {{0x08}, {}},
        {{0x09}, {}},
        {{0x1C}, {}},
        {{0x1E}, {}},
        {{0x20}, {}},
        {{}, {}},
    };
    // One transaction serves all the cases, so handling a display request must leave the
    // transaction open for the next one.
    inTransaction();
    for (const auto& c : kCases) {
        SCOPED_TRACE(hexText(c.data));
        EXPECT_EQ(reply(0x21, c.data), c.reports);
    }
}

// Outside a transaction the display request is taken only while card data is asked for.
TEST_F(ChipSwipeEmvReplies, DisplayWhileCardDataIsAskedFor) {
    inFlight("kCmdSet_getEmvCardData_0x2C", 0x2C);
    EXPECT_EQ(reply(0x21, {0x0E}), Calls{"displayText 113"});
}

TEST_F(ChipSwipeEmvReplies, RequestWaitsForTheSetAmount) {
    inTransaction();
    ASSERT_EQ(reply(0x05, {0x00}), Calls{"setAmount?"});
    // The flag records that the reader is waiting for an amount. It is set only when the request
    // goes to the application; the preset amount below answers at once and leaves it absent.
    EXPECT_EQ(engine->cmdTempData().amountDataDict[kKey_AmountDataDict_isRequestSetAmountByDevice], true);
}

// An amount given in advance answers the reader at once with command 04 and its block.
TEST_F(ChipSwipeEmvReplies, PresetAmountAnswersTheReader) {
    ASSERT_TRUE(engine->setAmount({{"amount", "12.34"}, {"currencyCode", "840"}, {"transactionType", 89}}));
    // Lets the call finish and discards whatever it sent, so that the one command counted below
    // can only be the answer to the reader.
    settle();
    link->takeSent();
    inTransaction();
    EXPECT_TRUE(reply(0x05, {0x00}).empty());
    const auto sent = commandsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x04);
    // 12.34 becomes twelve digits in minor units, the second amount was not given and is all
    // zeros, currency 840 is padded to 0840, and transaction type 89 is sent as 04.
    EXPECT_EQ(hexText(sent[0].data),
              "000000001234"
              "000000000000"
              "0840"
              "04");
    EXPECT_FALSE(engine->cmdTempData().amountDataDict.contains(kKey_AmountDataDict_isRequestSetAmountByDevice));
}

// After the fall-back to the plain start, time and connectivity are answered without the delegate; the
// stored time goes once, and a second request sends the empty text.
TEST_F(ChipSwipeEmvReplies, AutomaticTimeAndConnectivityAnswers) {
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
        t.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = true;
        t.tempTerminalTime = "151209103000";
    });
    inTransaction();
    struct Step {
        uint8_t request;
        uint8_t answer;
        std::string payload;
    };
    // Each pair of decimal digits becomes one binary byte: 15 12 09 10 30 00 gives 0F 0C 09 0A 1E
    // 00. The first answer uses the stored time up, so the second 81 gets an empty payload. In
    // each step the answer's id is one below the request's.
    const Step kSteps[] = {{0x81, 0x80, "0F0C090A1E00"}, {0x81, 0x80, ""}, {0x0D, 0x0C, "00"}};
    for (const auto& s : kSteps) {
        EXPECT_TRUE(reply(s.request, {0x00}).empty());
        const auto sent = commandsSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, s.answer);
        EXPECT_EQ(hexText(sent[0].data), s.payload);
        EXPECT_EQ(engine->cmdTempData().tempTerminalTime, "");
    }
}

// ===== Application list =====

TEST_F(ChipSwipeEmvReplies, ApplicationListInPieces) {
    struct Case {
        const char* what;
        std::vector<fnd::Bytes> pieces;
        Calls reports;
    };
    // A piece starts with the total and its own number, counted from 1, followed by the name. The
    // 00 and the space at the end must not reach the reported name.
    const fnd::Bytes visa{0x03, 0x02, 'V', 'I', 'S', 'A', 0x00, 0x20};
    const fnd::Bytes master{0x03, 0x03, 'M', 'C'};
    fnd::Bytes longName{0x02, 0x02};
    // 45 letters, running A to Z and starting again. Cut to 40 this leaves the alphabet and its
    // first 14 letters, which is why the expected name ends in N.
    for (int i = 0; i < 45; ++i) longName.push_back(uint8_t('A' + i % 26));
    const fnd::Bytes latin{0x02, 0x02, 'C', 0xC9};
    // Only the piece with the next expected number is taken. In the out-of-order case piece 3
    // comes while 2 is expected and is dropped, so the list completes only because piece 3 is sent
    // again.
    const Case kCases[] = {
        {"total 3", {{0x03, 0x01}, visa, master}, {"selectApplication VISA,MC"}},
        {"repeated piece dropped", {{0x03, 0x01}, visa, visa, master}, {"selectApplication VISA,MC"}},
        {"out of order dropped", {{0x03, 0x01}, master, visa, master}, {"selectApplication VISA,MC"}},
        {"forty characters at most",
         {{0x02, 0x01}, longName},
         {"selectApplication ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN"}},
        {"a byte above 7F is its Latin-1 character", {{0x02, 0x01}, latin}, {"selectApplication C\u00C9"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        engine->ResetTimerAndResetTempData();
        inTransaction();
        for (const auto& p : c.pieces) receive(0x07, p);
        advance(fnd::fromSeconds(0.3));
        EXPECT_EQ(calls(), c.reports);
        EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, -7);
        EXPECT_TRUE(engine->cmdTempData().selectApplicationArray.empty()) << "emptied after delivery";
    }
}

TEST_F(ChipSwipeEmvReplies, IncompleteApplicationListWaitsTwoSeconds) {
    inTransaction();
    receive(0x07, {0x03, 0x01});
    receive(0x07, {0x03, 0x02, 'V'});
    // Two of three pieces have arrived. At exactly 2 s the engine is still waiting, and the error
    // comes with the next kLatency.
    advance(fnd::fromSeconds(2.0));
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"});
}

// Piece 1 names nothing, so a list of 3 offers two applications: index 2 is refused, index 1 sends 02.
TEST_F(ChipSwipeEmvReplies, SelectionIsCheckedAgainstTheNamesOffered) {
    inTransaction();
    for (const fnd::Bytes& p : {fnd::Bytes{0x03, 0x01}, fnd::Bytes{0x03, 0x02, 'A'}, fnd::Bytes{0x03, 0x03, 'B'}})
        receive(0x07, p);
    advance(fnd::fromSeconds(0.3));
    ASSERT_EQ(calls(), Calls{"selectApplication A,B"});
    link->takeSent();
    // The index counts the offered names from 0, so with two names 2 is the first value out of
    // range. The refusal is reported at once, without any time passing.
    engine->selectApplication(2);
    EXPECT_EQ(calls(), Calls{"error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange"});
    engine->selectApplication(1);
    advance(fnd::fromSeconds(0.2));
    const auto sent = commandsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x06);
    // The number sent is the index plus one.
    EXPECT_EQ(hexText(sent[0].data), "02");
}

TEST_F(ChipSwipeEmvReplies, ApplicationListOutsideATransactionOrTooShort) {
    // The same kind of piece that is collected within a transaction is ignored here and only sets
    // idle.
    EXPECT_TRUE(reply(0x07, {0x02, 0x02, 'A'}).empty());
    EXPECT_EQ(host->lastState(), 1);
    inTransaction();
    // A single byte holds the total but no piece number, so it is a length error rather than an
    // empty piece.
    EXPECT_EQ(reply(0x07, {0x02}), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 1"});
}

// ===== Online request =====

// An envelope FF 61, L = 4, DE AD BE EF and its CRC-8 (polynomial 07, initial 00: CRC-8/SMBUS parameters,
// computed independently) over 61 00 04 DE AD BE EF.
constexpr char kEnvelope[] = "FF610004DEADBEEF7E";

TEST_F(ChipSwipeEmvReplies, OnlineRequestInPiecesIsUnwrapped) {
    struct Case {
        const char* record;
        const char* reported;
    };
    // An envelope is recognised by its leading FF 61. With length 0 it yields an empty record, and
    // with a wrong last byte the online report carries the checksum message in place of data. A
    // record starting otherwise, here 9F 02, is passed on unchanged.
    const Case kCases[] = {
        {kEnvelope, "DEADBEEF"},
        {"FF610000AE", ""},
        {"FF610004DEADBEEF7F", "Invalid FID 61 checksum"},
        {"9F02060000000012345F2A020840", "9F02060000000012345F2A020840"},
    };
    for (uint8_t id : {0x0F, 0x95, 0x97}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(fnd::format("%02X %@", {int(id), c.record}));
            engine->ResetTimerAndResetTempData();
            inTransaction();
            const fnd::Bytes record = hexBytes(c.record);
            // The nine-byte envelope splits into FF610004 and DEADBEEF7E. Neither half passes as
            // an envelope alone, so the pieces must be joined before the record is unwrapped and
            // its checksum tested.
            const size_t half = record.size() / 2;
            receive(id, cat({0x02, 0x01}, fnd::Bytes(record.begin(), record.begin() + long(half))));
            receive(id, cat({0x02, 0x02}, fnd::Bytes(record.begin() + long(half), record.end())));
            advance(fnd::fromSeconds(0.3));
            EXPECT_EQ(calls(), Calls{std::string("online ") + c.reported});
            EXPECT_EQ(engine->cmdTempData().tlvHexString, "") << "emptied after delivery";
        }
    }
}

// The reader repeats an online request the host has answered: no second report; the stored answer goes
// out again 0.3 s later. A transaction result in the meantime drops the repeat.
TEST_F(ChipSwipeEmvReplies, RepeatedOnlineRequestResendsTheStoredAnswer) {
    for (bool resultFirst : {false, true}) {
        SCOPED_TRACE(resultFirst ? "result first" : "repeat");
        engine->ResetTimerAndResetTempData();
        // Clears the traces of an answered request by hand, so that the first online request of
        // the second round counts as new and not as a repeat.
        engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
            t.ignoreCmdArray.clear();
            t.isCalledSendOnlineProcessResult = false;
        });
        inTransaction();
        ASSERT_EQ(reply(0x0F, cat({0x01, 0x01}, hexBytes(kEnvelope))), Calls{"online DEADBEEF"});
        engine->sendOnlineProcessResult("8A023030");
        advance(fnd::fromSeconds(0.2));
        ASSERT_EQ(commandsSent().size(), 1u);
        // The reader accepts command 12, which closes the sending of the answer before the same
        // request comes in again.
        receive(0xF1, {0x12, 0x00});

        receive(0x0F, cat({0x01, 0x01}, hexBytes(kEnvelope)));
        // The result arrives within the 0.3 s wait, while the stored answer has not yet gone out
        // again.
        if (resultFirst) receive(0x11, {0x00});
        advance(fnd::fromSeconds(0.3));
        if (resultFirst) {
            EXPECT_TRUE(commandsSent().empty());
            EXPECT_EQ(calls(), Calls{"transactionResult 72 (0 entries)"});
            continue;
        }
        EXPECT_TRUE(commandsSent().empty());
        // Two delays follow one another: this step lets the 0.3 s wait run out, and the next
        // covers the delay of the send path. Nothing has been sent before the first one ends.
        advance(kLatency);
        advance(fnd::fromSeconds(0.12) + kLatency);  // the send path's own delay
        const auto sent = commandsSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, 0x12);
        EXPECT_EQ(hexText(sent[0].data), "8A023030");
        EXPECT_TRUE(calls().empty());
    }
}

// ===== Transaction result and records =====

TEST_F(ChipSwipeEmvReplies, TransactionResults) {
    struct Case {
        fnd::Bytes data;
        Calls reports;
        fnd::Dictionary stored;  // tempTransactionResultData after the reply
    };
    const std::string unknown = "error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result ";
    // A lone status byte stores IsNewEmvKernel as false; any further byte makes it true. The
    // second byte is then the receipt length: 03 takes AA BB CC, while 05 with one byte left gives
    // an empty receipt and the result is still reported.
    const Case kCases[] = {
        {{0x00}, {"transactionResult 72 (0 entries)"}, {{"IsNewEmvKernel", false}, {"TransactionResult", 72}}},
        {{0x06, 0x03, 0xAA, 0xBB, 0xCC},
         {"transactionResult 82 (0 entries)"},
         {{"IsNewEmvKernel", true}, {"ReceiptData", "AABBCC"}, {"TransactionResult", 82}}},
        {{0x00, 0x05, 0xAA},
         {"transactionResult 72 (0 entries)"},
         {{"IsNewEmvKernel", true}, {"ReceiptData", ""}, {"TransactionResult", 72}}},
        {{0x01, 0x00},
         {"transactionResult 73 (0 entries)"},
         {{"IsNewEmvKernel", true}, {"ReceiptData", ""}, {"TransactionResult", 73}}},
        {{0x07}, {"transactionResult 83 (0 entries)"}, {}},
        {{0x08}, {"transactionResult 84 (0 entries)"}, {}},
        {{0x09}, {"transactionResult 81 (0 entries)"}, {}},
        {{0x0A}, {"transactionResult 85 (0 entries)"}, {}},
        {{0x0C}, {"transactionResult 87 (0 entries)"}, {}},
        {{0x0D}, {"transactionResult 80 (0 entries)"}, {}},
        {{0x14}, {"transactionResult 88 (0 entries)"}, {}},
        {{0x0E}, {"error 46 GlobalEmvEnum_ErrorType_InvalidInput"}, {}},
        {{0x0F}, {unknown + "(0F)"}, {}},
        {{0x13}, {unknown + "(13)"}, {}},
        {{0x15}, {unknown + "(15)"}, {}},
        {{}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 11"}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(hexText(c.data));
        // The stored result outlives a reply, so it is cleared here to keep one case's receipt
        // from being taken for the next one's.
        engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.tempTransactionResultData.clear(); });
        inTransaction();
        EXPECT_EQ(reply(0x11, c.data), c.reports);
        EXPECT_EQ(host->lastState(), 1);
        // An empty dictionary in the table means the stored data is not compared for that case,
        // not that it must be empty.
        if (!c.stored.empty()) {
            EXPECT_EQ(engine->cmdTempData().tempTransactionResultData, c.stored);
        }
    }
}

TEST_F(ChipSwipeEmvReplies, RecordsAreReportedOnceWhenComplete) {
    struct Case {
        uint8_t id;
        std::vector<fnd::Bytes> pieces;
        Calls reports;
    };
    const fnd::Bytes envelope = hexBytes(kEnvelope);
    // Batch and reversal records are unwrapped from the envelope, while the log record keeps it
    // whole. A bare FF 61 is too short to be an envelope and comes through as it is. Without data,
    // 2D still reports an empty text, whereas 19 reports nothing.
    const Case kCases[] = {
        {0x15, {{0x02, 0x01, 0xA1}, {0x02, 0x02, 0xA2}}, {"batch A1A2"}},
        {0x15, {cat({0x01, 0x01}, envelope)}, {"batch DEADBEEF"}},
        {0x93, {cat({0x01, 0x01}, envelope)}, {"batch DEADBEEF"}},
        {0x4D, {{0x01, 0x01, 0xFF, 0x61}}, {"batch FF61"}},
        {0x19, {cat({0x01, 0x01}, envelope)}, {"reversal DEADBEEF"}},
        {0x17, {cat({0x01, 0x01}, envelope)}, {"log FF610004DEADBEEF7E"}},
        {0x2D, {{0x02, 0x01, 0x5A}, {0x02, 0x02, 0x01, 0x47}}, {"cardData 5A0147"}},
        {0x2D, {{}}, {"cardData "}},
        {0x19, {{}}, {}},  // a record reply without data is dropped
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::format("%02X", {int(c.id)}));
        engine->ResetTimerAndResetTempData();
        // A record that was reported leaves an entry in this list. Several cases share an id, so
        // without clearing it a later one could be dropped as already seen.
        engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.ignoreCmdArray.clear(); });
        inTransaction();
        for (const auto& p : c.pieces) receive(c.id, p);
        advance(fnd::fromSeconds(0.3));
        EXPECT_EQ(calls(), c.reports);
        EXPECT_EQ(host->lastState(), 1);
        const auto ignored = engine->cmdTempData().ignoreCmdArray;
        // The condition covers the whole "or": a reply without data adds no entry, even when it
        // was reported, as with the empty 2D. Every other case adds exactly one.
        EXPECT_EQ(ignored.size(), c.reports.empty() || c.pieces[0].empty() ? 0u : 1u);
    }
}

TEST_F(ChipSwipeEmvReplies, CardNumberQueryReportsTagC4) {
    struct Case {
        fnd::Bytes record;
        const char* number;
    };
    // The value of tag C4 is read as hex digits and one closing F is removed: 47 61 1F gives
    // 47611, and 4F gives 4. A record that starts with another tag, or no record at all, gives an
    // empty number.
    const Case kCases[] = {
        {{0xC4, 0x03, 0x47, 0x61, 0x1F}, "47611"},
        {{0xC4, 0x03, 0x47, 0x61, 0xFF}, "4761F"},  // only the last F goes
        {{0xC4, 0x01, 0x4F}, "4"},
        {{0xC4, 0x02, 0x47, 0x61}, "4761"},
        {{0x5A, 0x02, 0x47, 0x61}, ""},
        {{}, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(hexText(c.record));
        // The same reply 2D is reported as card data or as a card number, depending on whether
        // this query is running, so it has to be started anew for each case.
        engine->getEmvCardNumber();
        advance(fnd::fromSeconds(0.2));
        link->takeSent();
        // The empty case sends no piece header either, so it tests a reply with no data at all,
        // not an empty piece.
        EXPECT_EQ(reply(0x2D, c.record.empty() ? fnd::Bytes{} : cat({0x01, 0x01}, c.record)),
                  Calls{std::string("cardNumber ") + c.number});
        // The query must end with any reply, including one without a number, or a later card data
        // reply would be reported as a card number.
        EXPECT_FALSE(engine->isUsingGetEmvCardNumber());
        EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, -10000);
    }
}

// Card data, PINs and online requests never reach the log.
TEST_F(ChipSwipeEmvReplies, NoCardDataInTheLog) {
    fnd::LogCapture log;
    checkCardReply(cat({0x04}, swipePacket()));
    inTransaction();
    reply(0x0F, cat({0x01, 0x01}, hexBytes(kEnvelope)));
    engine->sendPinEntryResult("1234");
    advance(fnd::fromSeconds(0.2));
    // The PIN payload is kept until the reader accepts command 0A, and this acknowledgement is
    // what wipes it.
    receive(0xF1, {0x0A, 0x00});
    EXPECT_TRUE(engine->cmdTempData().currCmdData.empty()) << "the accepted PIN payload is wiped";
    // The patterns come from the data above: 4123 opens the PAN, DEADBEEF is the online record,
    // 01020304 lies in the counting bytes of the KSN and the tracks, and SMITH is the name.
    for (const auto& m : log.messages())
        for (const char* secret : {"4123", "DEADBEEF", "01020304", "SMITH"})
            EXPECT_EQ(m.find(secret), std::string::npos) << m;
}

}  // namespace
}  // namespace zenta::testing
