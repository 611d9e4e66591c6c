// The reply decoder of the older ChipSwipe core: entry, acknowledgement to the reader, screening,
// acknowledgement statuses, records in pieces, and the device-information and KSN replies.
#include "reader/zenta/padswiper/tests/ChipSwipe0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

// A device-information reply of `n` bytes: tracks 1-2-3, hardware 1.0, boot loader 1.05, firmware
// major.minor, battery 46 50, then suffix 'A', NFC, the three KSNs, uid, CSN, L = 0 and last digit 02.
fnd::Bytes deviceInfo(size_t n, uint8_t major, uint8_t minor) {
    // The full 76-byte layout is always built first and cut to size at the end, so each offset
    // means the same for every `n`. Bytes not set below stay 0, among them d[9], the charging
    // flag, and the gap 56 to 63 between the uid and the CSN.
    fnd::Bytes d(76, 0);
    d[1] = 0x7B;
    d[2] = 1, d[3] = 0, d[4] = 1, d[5] = 5, d[6] = major, d[7] = minor;
    d[10] = 0x46, d[11] = 0x50;
    d[12] = 0x41, d[13] = 0x10;
    const fnd::Bytes pinKsn = hexBytes("888888A1B2C3D4E5F607"), trackKsn = hexBytes("11111111111111111111"),
                     emvKsn = hexBytes("FFFF0000000000000001"), uid = hexBytes("0102030405060708090A0B0C"),
                     csn = hexBytes("C1C2C3C4C5C6C7C8C9CA");
    std::copy(pinKsn.begin(), pinKsn.end(), d.begin() + 14);
    std::copy(trackKsn.begin(), trackKsn.end(), d.begin() + 24);
    std::copy(emvKsn.begin(), emvKsn.end(), d.begin() + 34);
    std::copy(uid.begin(), uid.end(), d.begin() + 44);
    std::copy(csn.begin(), csn.end(), d.begin() + 64);
    d[74] = 0;
    d[75] = 0x02;
    // Cutting decides which fields exist: 12 bytes end after the battery pair, 13 add the suffix,
    // 14 the NFC byte, 75 stop just short of the last digit and 76 hold everything.
    d.resize(n);
    return d;
}

class ChipSwipeReplies : public ChipSwipeFixture {
protected:
    // The device-information command is in flight and the reply arrives; returns what was reported.
    Calls deviceInfoReply(const fnd::Bytes& data) {
        // The 0x08 request must be pending for 0x09 to count as the expected reply. Its frame is
        // then discarded, so whatever the link holds afterwards was caused by the reply.
        sendOut("kCmdSet_GetDeviceInfo_0x08", 0x08);
        link->takeSent();
        receiveAndWait(0x09, data);
        return calls();
    }
};

TEST_F(ChipSwipeReplies, UnknownIdResetsBothAndIsNotAcknowledged) {
    sendOut("kCmdSet_getKsn_0x2A", 0x2A);
    link->takeSent();
    // Five seconds are far more than the pending command needs for a resend, so an empty link
    // shows both that no acknowledgement was sent and that the reset ended the command's wait.
    receiveAndWait(0x01, {0x00}, 5s);
    EXPECT_EQ(calls(), Calls{"error 56 GlobalEmvEnum_ErrorType_CommandNotAvailable - API do not recognize this "
                             "command (ChipSwipe0)"});
    EXPECT_TRUE(link->takeSent().empty());
    EXPECT_EQ(host->resets, 1);
    EXPECT_EQ(engine->cmdTempData().currCmdID, 0);
}

// History reply, F1, reply before this copy: it is acknowledged again and dropped.
TEST_F(ChipSwipeReplies, RepeatIsAcknowledgedAgainAndDropped) {
    sendOut("kCmdSet_GetDeviceInfo_0x08", 0x08);
    link->takeSent();
    link->setHistory({0x09, 0xF1, 0x09});
    // The 0.3 s end before the pending 0x08 would be resent, which leaves the acknowledgement as
    // the one expected frame. Its data are the acknowledged id and a zero status.
    receiveAndWait(0x09, deviceInfo(12, 8, 2), fnd::fromSeconds(0.3));
    const auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0xF1);
    EXPECT_EQ(sent[0].data, (fnd::Bytes{0x09, 0x00}));
    EXPECT_TRUE(calls().empty());
}

TEST_F(ChipSwipeReplies, UnexpectedReplySendsTheDeviceInfoRequestAgain) {
    sendOut("kCmdSet_GetDeviceInfo_0x08", 0x08);
    link->takeSent();
    // 0x0B does not answer the pending 0x08. The reply is acknowledged all the same, the request
    // goes out a second time and the delegate hears nothing.
    receiveAndWait(0x0B, {0x01, 0x01}, fnd::fromSeconds(0.2));
    const auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 0xF1);  // acknowledged before screening
    EXPECT_EQ(sent[1].id, 0x08);
    EXPECT_TRUE(calls().empty());
}

TEST_F(ChipSwipeReplies, PowerDownChangesNothing) {
    sendOut("kCmdSet_getKsn_0x2A", 0x2A);
    link->takeSent();
    // The KSN command waits 0.5 s and its resend is played 0.12 s later, near 0.62 s. The link is
    // therefore still empty at 0.45 s, and the further 0.2 s take the clock just past the resend,
    // which shows that 0x4E neither stopped nor restarted the wait.
    receiveAndWait(0x4E, {}, fnd::fromSeconds(0.45));
    EXPECT_TRUE(link->takeSent().empty());
    EXPECT_EQ(host->lastState(), 2);
    advance(fnd::fromSeconds(0.2));
    EXPECT_EQ(link->takeSent().size(), 1u);  // the wait ran on: first resend
}

TEST_F(ChipSwipeReplies, AcknowledgementStatuses) {
    struct Case {
        const char* sent;
        uint8_t sentID;
        fnd::Bytes ack;
        Calls reports;
        // The host state is 2 while a command is in flight and 1 once it has ended.
        int state;
        bool waitRuns;  // the command's own wait still runs
    };
    // The first acknowledgement byte names the command, the second is its status. F0 and F3 keep
    // the command waiting, F5 reports a low battery and keeps state 2 but stops the resends, and
    // F6 ends the command. A missing status byte is treated like the unknown status 0x33. An id of
    // another command, 0x12, is ignored, whereas id 0x00 is a communication error. For 0x7E the
    // status becomes the YES or NO of the cancel report, and a refused 0x04 ends without any
    // report.
    const Case kCases[] = {
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x2A, 0xF0}, {}, 2, true},
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x2A, 0xF3}, {}, 2, true},
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x2A, 0xF5}, {"batteryLow 31"}, 2, false},
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x2A, 0xF6}, {"batteryLow 32"}, 1, false},
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x2A, 0x33}, {"error 56 GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 1"}, 1, false},
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x2A}, {"error 56 GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 1"}, 1, false},
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x2A, 0xF1}, {"error 56 GlobalEmvEnum_ErrorType_CommandNotAvailable"}, 1, false},
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x00, 0xF1}, {"error 55 GlobalEmvEnum_ErrorType_CommError - Err00"}, 1, false},
        {"kCmdSet_getKsn_0x2A", 0x2A, {0x12, 0xF1}, {}, 2, true},
        {"kCmdSet_CancelCheckCard_0x7E", 0x7E, {0x7E, 0x00}, {"cancelCheckCard YES"}, 1, false},
        {"kCmdSet_CancelCheckCard_0x7E", 0x7E, {0x7E, 0xF1}, {"cancelCheckCard NO"}, 1, false},
        {"kCmdSet_SetAmount_0x04", 0x04, {0x04, 0xF1}, {}, 1, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sent + std::string(" ") + GA_DataConversions::nsDataToHexString(c.ack));
        sendOut(c.sent, c.sentID);
        link->takeSent();
        receive(0xF1, c.ack);
        EXPECT_EQ(calls(), c.reports);
        EXPECT_EQ(host->lastState(), c.state);
        // Long enough for the slower of the waits involved: the KSN command resends near 0.62 s
        // and the cancel command near 1.12 s.
        advance(fnd::fromSeconds(1.2));
        const auto sent = link->takeSent();
        EXPECT_EQ(!sent.empty() && sent[0].isResend, c.waitRuns);
        // Drops timers and pending state before the next row, and the discarded calls() empties
        // the report list, so no row sees what an earlier one left behind.
        engine->ResetTimerAndResetTempData();
        calls();
    }
}

TEST_F(ChipSwipeReplies, AcknowledgedResultCommandWaitsFiveSecondsWithoutResends) {
    const fnd::TimePoint first = sendOut("kCmdSet_GetDeviceInfo_0x08", 0x08);
    link->takeSent();
    receive(0xF1, {0x08, 0x00});
    // The five seconds count from the acknowledgement, which arrives a little after the first
    // frame, so at this moment the wait has not run out yet. The extra second below carries the
    // clock past it.
    advanceTo(first + 5s);
    EXPECT_TRUE(link->takeSent().empty());
    EXPECT_TRUE(calls().empty());
    advance(1s);
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"});
}

TEST_F(ChipSwipeReplies, PiecesAreJoinedOnceInOrder) {
    struct Case {
        std::vector<uint8_t> pieces;
        std::vector<int> pieceNumAfter;
    };
    // In the first row piece 3 is skipped over because piece 2 is missing, and the counter stays
    // at 1. In the second the repeated 2 is not added again, and the last piece sets the counter
    // to the negated reply id, -0x19. In the third a repeated first piece changes nothing.
    const Case kCases[] = {
        {{1, 3}, {1, 1}},
        {{1, 2, 2, 3}, {1, 2, 2, -0x19}},
        {{1, 1}, {1, 1}},
    };
    for (const auto& c : kCases) {
        engine->ResetTimerAndResetTempData();
        link->setHistory({0x86, 0xF1});  // an EMV transaction has started
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            // A frame holds the total, the piece number and the payload; piece 2 of 3 is {3, 2,
            // 0xA2}.
            receive(0x19, {3, c.pieces[i], uint8_t(0xA0 + c.pieces[i])});
            EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, c.pieceNumAfter[i]) << i;
        }
        // A negative counter marks a complete record, so the joined text is checked only then.
        if (c.pieceNumAfter.back() < 0) {
            EXPECT_EQ(engine->cmdTempData().tlvHexString, "A1A2A3");
        }
        calls();
    }
}

TEST_F(ChipSwipeReplies, RecordPieceKeepsAFourSecondWait) {
    link->setHistory({0x86, 0xF1});
    // The first of two pieces arrives and the second does not, so the wait for it must run out by
    // itself.
    receive(0x19, {2, 1, 0xAA});
    link->takeSent();
    advance(fnd::fromSeconds(4.0) + kLatency);
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"});
}

TEST_F(ChipSwipeReplies, DeviceInformationFields) {
    struct Case {
        const char* what;
        fnd::Bytes data;
        fnd::Dictionary expected;  // keys that must hold these values
        std::vector<std::string> absent;
    };
    fnd::Bytes charging = deviceInfo(12, 8, 2);
    // Byte 9 is the charging flag. When it is set, the percentage is reported as an empty string
    // but its key stays present.
    charging[9] = 1;
    fnd::Bytes tracks23 = deviceInfo(12, 8, 2);
    tracks23[1] = 0x17;
    fnd::Bytes noTracks = deviceInfo(12, 8, 2);
    // With this track byte the three track keys are missing altogether, unlike 0x17 above, where
    // track 1 is present and false.
    noTracks[1] = 0x01;
    fnd::Bytes late83 = deviceInfo(76, 8, 3);
    late83[12] = 0x36;
    fnd::Bytes early83 = deviceInfo(76, 8, 3);
    early83[12] = 0x05;
    // The firmware text depends on version and length. On 8.2 the suffix is attached directly,
    // giving 8.2A; from 8.3 on a dot comes first, giving 8.3.A. The last digit needs byte 75, so
    // 8.4 reads 8.4.A with 75 bytes and 8.4.A.02 with 76. On 8.3 it also depends on the suffix
    // byte. In the PIN KSN the leading 88 88 88 is replaced by FF FF 01; the other two KSNs pass
    // through unchanged.
    const Case kCases[] = {
        {"12 bytes, 8.2",
         deviceInfo(12, 8, 2),
         {{"firmwareVersion", "8.2"}, {"hardwareVersion", "1.0"}, {"bootLoaderVersion", "1.05"},
          {"batteryLevel", "3.871"}, {"batteryPercentage", "75"}, {"isCharging", false},
          {"isSupportedTrack1", true}, {"isSupportedTrack3", true}},
         {"isSupportedNfc", "pinKsn", "emvKsn", "trackKsn", "uid", "csn"}},
        {"suffix on 8.3", deviceInfo(13, 8, 3), {{"firmwareVersion", "8.3.A"}}, {"isSupportedNfc"}},
        {"suffix on 8.2", deviceInfo(14, 8, 2), {{"firmwareVersion", "8.2A"}, {"isSupportedNfc", true}}, {}},
        {"8.4 without the last digit", deviceInfo(75, 8, 4), {{"firmwareVersion", "8.4.A"}}, {}},
        {"8.4 with the last digit",
         deviceInfo(76, 8, 4),
         {{"firmwareVersion", "8.4.A.02"}, {"pinKsn", "FFFF01A1B2C3D4E5F607"}, {"emvKsn", "FFFF0000000000000001"},
          {"trackKsn", "11111111111111111111"}, {"uid", "0102030405060708090A0B0C"},
          {"csn", "C1C2C3C4C5C6C7C8C9CA"}},
         {}},
        {"8.3 with suffix 0x36 gets the last digit", late83, {{"firmwareVersion", "8.3.6.02"}}, {}},
        {"8.3 with suffix 'A' (hex 41) too", deviceInfo(76, 8, 3), {{"firmwareVersion", "8.3.A.02"}}, {}},
        {"8.3 with suffix 0x05 does not", early83, {{"firmwareVersion", "8.3.\x05"}}, {}},
        {"tracks 2 and 3", tracks23,
         {{"isSupportedTrack1", false}, {"isSupportedTrack2", true}, {"isSupportedTrack3", true}}, {}},
        {"no track byte", noTracks, {}, {"isSupportedTrack1", "isSupportedTrack2", "isSupportedTrack3"}},
        {"charging", charging, {{"batteryPercentage", ""}, {"isCharging", true}}, {}},
        // Ends before the CSN: no last digit is read from anywhere.
        {"9.0 ending early", deviceInfo(20, 9, 0), {{"firmwareVersion", "9.0.A"}}, {"csn", "pinKsn"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(deviceInfoReply(c.data), Calls{"deviceInfo"});
        const fnd::Dictionary got = delegate->deviceInfo;
        for (const auto& [key, value] : c.expected) EXPECT_EQ(got[key], value) << key << " " << got[key].description();
        // Tests for the key itself, because a lookup could not tell a missing entry from an empty
        // one.
        for (const auto& key : c.absent) EXPECT_FALSE(got.contains(key)) << key;
        link->takeSent();
    }
}

TEST_F(ChipSwipeReplies, ShortDeviceInformationIsALengthError) {
    // One byte fewer than the shortest reply accepted above.
    EXPECT_EQ(deviceInfoReply(deviceInfo(11, 8, 2)),
              Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 2"});
}

TEST_F(ChipSwipeReplies, PresenceProbeAnswersHereInsteadOfDeviceInfo) {
    engine->isDeviceHere();
    settle();
    // The probe's own request leaves only after a delay of 0.12 s; the reply must come after that
    // to find a command in flight.
    advance(fnd::fromSeconds(0.12) + kLatency);
    link->takeSent();
    receiveAndWait(0x09, deviceInfo(12, 8, 2));
    EXPECT_EQ(calls(), Calls{"deviceHere YES"});
    EXPECT_FALSE(engine->cmdTempData().isGettingProductInfo);
}

TEST_F(ChipSwipeReplies, KsnReplies) {
    // The fields follow each other without a gap: three KSNs of 10 bytes, the uid of 12 and the
    // CSN of 10, together 52. The CSN thus starts at offset 42, not after a gap as in the
    // device-information reply.
    const fnd::Bytes full = hexBytes("888888A1B2C3D4E5F607" "22222222222222222222" "FFFF0000000000000001"
                                     "0102030405060708090A0B0C" "C1C2C3C4C5C6C7C8C9CA");
    struct Case {
        const char* what;
        fnd::Bytes data;
        fnd::Dictionary expected;
    };
    fnd::Bytes lengthZero = full;
    lengthZero.push_back(0);
    fnd::Bytes variable = full;
    variable.insert(variable.end(), {3, 0xD1, 0xD2, 0xD3});
    fnd::Bytes variableCut = full;
    variableCut.insert(variableCut.end(), {3, 0xD1});
    // A byte after the fixed 52 is the length of a variable CSN. Length 3 with three bytes
    // replaces the fixed CSN by D1D2D3, length 0 empties it, and length 3 with only one byte
    // following falls back to the fixed one. At 42 bytes the uid is still whole and the CSN is
    // empty; at 41 the report is still made, but with an empty dictionary.
    const Case kCases[] = {
        {"52 bytes", full,
         {{"pinKsn", "FFFF01A1B2C3D4E5F607"}, {"trackKsn", "22222222222222222222"},
          {"emvKsn", "FFFF0000000000000001"}, {"uid", "0102030405060708090A0B0C"}, {"csn", "C1C2C3C4C5C6C7C8C9CA"}}},
        {"53 bytes, L = 0", lengthZero, {{"csn", ""}}},
        {"variable CSN", variable, {{"csn", "D1D2D3"}}},
        {"variable CSN cut short", variableCut, {{"csn", "C1C2C3C4C5C6C7C8C9CA"}}},
        {"42 bytes", fnd::Bytes(full.begin(), full.begin() + 42), {{"csn", ""}, {"uid", "0102030405060708090A0B0C"}}},
        {"41 bytes", fnd::Bytes(full.begin(), full.begin() + 41), {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        sendOut("kCmdSet_getKsn_0x2A", 0x2A);
        link->takeSent();
        receiveAndWait(0x2B, c.data);
        EXPECT_EQ(calls(), Calls{"ksn"});
        const fnd::Dictionary got = delegate->ksn;
        // A row may list only the keys of interest, but a decoded reply must always hold all five.
        EXPECT_EQ(got.size(), c.expected.empty() ? 0u : 5u);
        for (const auto& [key, value] : c.expected) EXPECT_EQ(got[key], value) << key;
        link->takeSent();
    }
}

}  // namespace
}  // namespace zenta::testing
