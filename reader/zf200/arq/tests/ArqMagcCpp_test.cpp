/*
 * Checks how the magnetic stripe read and the chip slot query turn reader replies into result
 * codes, record fields and log lines. A test scripts the simulated reader with swipe or reply,
 * issues the command inside run or expectTimeOutAt, then compares the result and often the
 * parameters that went out. Result 0 means success and negative values tell the failures apart,
 * but the codes belong to the method: -2 is a refused argument in both, and for magcRead also a
 * reply whose data does not add up.
 */
#include "reader/zf200/arq/ArqMagcCpp.h"

#include <gtest/gtest.h>

#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

class ArqCardReader : public ArqRig {
protected:
    // Both facades talk through the one pipe inherited from the rig, which is constructed before
    // these members and so can be used in their initialisers.
    ArqMagc magc{pipe};
    ArqIcc icc{pipe};
};

TEST_F(ArqCardReader, DefaultRecordRequestsAllTracksAndWaitsASecondLonger) {
    MagcCard card;
    EXPECT_EQ(card.getTimeout(), 5000);
    // Setting 1234 first separates going back to the default from ignoring the call: if 0 or -5
    // were ignored, the getter would still give 1234.
    for (int t : {0, -5}) {
        card.setTimeout(1234);
        card.setTimeout(t);
        EXPECT_EQ(card.getTimeout(), 5000) << t;
    }
    expectTimeOutAt([&] { return magc.magcRead(card); }, 6s);
    // Byte 0 is the read flag, 7 by default. Bytes 11 to 14 carry the time-out as packed BCD, so
    // 5000 ms goes out as 00 00 50 00. The reader is told 5 s while the host waits 6 s.
    EXPECT_EQ(lastParams(), bytes({0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(ArqCardReader, ASwipeFillsTheRecord) {
    sim::ArqSwipedCard swiped;
    // The 19-digit number is packed two digits to a byte, and the F nibble fills the odd half of
    // the last byte. The same digits stand before the = in track2.
    swiped.account = bytes({0x62, 0x22, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x3F});
    swiped.expiry = fnd::bytesOf("2912");
    swiped.service = fnd::bytesOf("201");
    swiped.track2 = "6222020000000000123=29122010000000000";
    reader.swipe(swiped);
    MagcCard card;
    card.setReadFlag(2);
    EXPECT_EQ(run([&] { return magc.magcRead(card); }), 0);
    EXPECT_EQ(lastParams()[0], 2);
    EXPECT_EQ(fnd::Bytes(card.getMainAccount().begin(), card.getMainAccount().end()), swiped.account);
    EXPECT_EQ(fnd::Bytes(card.getExpireDate().begin(), card.getExpireDate().end()), swiped.expiry);
    EXPECT_EQ(fnd::Bytes(card.getSvr().begin(), card.getSvr().end()), swiped.service);
    ASSERT_TRUE(card.getTrack2Data());
    EXPECT_EQ(*card.getTrack2Data(), fnd::bytesOf(swiped.track2));
    EXPECT_FALSE(card.getTrack3Data()) << "a track of length 0 is none";
}

TEST_F(ArqCardReader, StatusTable) {
    struct Case {
        uint16_t status;
        int result;
        const char* log;
    };
    // 0x0307 has a test of its own. A status 0x83nn becomes -3000 minus the low byte taken as
    // binary: 0x05 gives -3005 and 0xFF gives -3255. A null log means only the result is checked.
    const Case kCases[] = {
        {0x0301, -3, "Failed: Read magc failed."},
        {0x0302, -4, "TimeOut: Read magc timeout."},
        {0x0303, -5, "user press ESC to Quit."},
        {0x0304, -6, "Failed: Read magc track1 failed."},
        {0x0305, -7, "Failed: Read magc track2 failed."},
        {0x0306, -8, "Failed: Read magc track3 failed."},
        {0x0308, -9, "###### unknown error: respond =  776"},
        {0x8305, -3005, nullptr},
        {0x83FF, -3255, nullptr},
    };
    MagcCard card;
    for (const auto& c : kCases) {
        reader.reply(0x03, 0x01, c.status);
        EXPECT_EQ(run([&] { return magc.magcRead(card); }), c.result) << c.status;
        if (c.log) {
            EXPECT_TRUE(logs.contains(c.log)) << c.status;
        }
    }
    // The null record goes to the command object directly, because the facade takes a reference
    // and cannot pass null.
    EXPECT_EQ(run([&] { return magc.command().magcRead(nullptr); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: magc can't be null."));
}

// A chip card in the slot answers the swipe wait with 0x0307, which every chip payment goes through: the
// card flow reads the chip next, and nothing is logged as an error.
TEST_F(ArqCardReader, AChipCardInTheSlotIsNoError) {
    MagcCard card;
    reader.reply(0x03, 0x01, 0x0307);
    // Clearing here limits the check for error lines to what this one read logs.
    logs.clear();
    // The result is the same -9 that 0x0308 gives, so a caller cannot tell a chip card from an
    // unknown status by the result alone.
    EXPECT_EQ(run([&] { return magc.magcRead(card); }), -9);
    for (const auto& line : logs.lines()) EXPECT_NE(line.level, fnd::LogLevel::Error) << line.text();
    EXPECT_TRUE(logs.contains("respond =  775"));
}

TEST_F(ArqCardReader, AShortReplyIsRefusedAndLeavesTheRecordAlone) {
    sim::ArqSwipedCard swiped;
    swiped.track2 = "1234";
    reader.swipe(swiped);
    MagcCard card;
    // This good read puts "1234" in the record, the value each refused reply below must leave in
    // place.
    ASSERT_EQ(run([&] { return magc.magcRead(card); }), 0);
    struct Case {
        const char* name;
        fnd::Bytes data;
        int result;
    };
    fnd::Bytes longTrack(19, 0);
    longTrack.push_back(200);  // track 1 claims 200 bytes
    // A reply with no data at all gives -1, while data that ends before its fields do gives -2. In
    // the last case the length byte is the final byte of a 20-byte reply, so none of the 200 bytes
    // it claims are there.
    const Case kCases[] = {
        {"no data", {}, -1},
        {"cut inside the account", fnd::Bytes(5, 0), -2},
        {"track longer than the reply", longTrack, -2},
    };
    for (const auto& c : kCases) {
        reader.reply(0x03, 0x01, 0, c.data);
        EXPECT_EQ(run([&] { return magc.magcRead(card); }), c.result) << c.name;
        ASSERT_TRUE(card.getTrack2Data()) << c.name;
        EXPECT_EQ(*card.getTrack2Data(), fnd::bytesOf("1234")) << c.name;
    }
    EXPECT_TRUE(logs.contains("MagcRead need to call first and have 0 return."));
    EXPECT_TRUE(logs.contains("####### Fatal error!!! ######"));
}

TEST_F(ArqCardReader, ChipSlot) {
    reader.reply(0x04, 0x01, 0, bytes({1, 2, 3, 4, 5}));
    fnd::Bytes slot;
    EXPECT_EQ(run([&] { return icc.iccPresent(slot); }), 0);
    EXPECT_EQ(slot, bytes({1, 2, 3, 4, 5}));
    EXPECT_TRUE(lastParams().empty());
    // Three bytes where five are needed give -3, and so does a non-zero status with all five bytes
    // present; only the log tells the two apart.
    reader.reply(0x04, 0x01, 0, bytes({1, 2, 3}));
    EXPECT_EQ(run([&] { return icc.iccPresent(slot); }), -3);
    reader.reply(0x04, 0x01, 0x0401, bytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(run([&] { return icc.iccPresent(slot); }), -3);
    EXPECT_TRUE(logs.contains("unknown error: respond = 1025"));
    // The count is taken before the two refused calls, so the later comparison proves that neither
    // a buffer of 4 bytes nor a null one puts a request on the pipe.
    const size_t before = sent();
    uint8_t four[4];
    EXPECT_EQ(run([&] { return icc.command().iccPresent(four, 4); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: status.length = 4 < 5"));
    EXPECT_EQ(run([&] { return icc.command().iccPresent(nullptr, 5); }), -2);
    EXPECT_EQ(sent(), before);
    expectTimeOutAt([&] { return icc.iccPresent(slot); }, 3s);
}

}  // namespace
}  // namespace zf200::testing
