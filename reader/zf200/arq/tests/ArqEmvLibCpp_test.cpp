/*
 * Checks the transaction request and outcome records by themselves, then the commands that carry
 * them. The record tests compare encoded bytes at fixed offsets and feed in hand-made outcomes.
 * The ArqEmv tests script the simulated reader's next reply, run a command, and compare its
 * result, the parameters sent and the log.
 */
#include "reader/zf200/arq/ArqEmvLibCpp.h"

#include <gtest/gtest.h>

#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

// Encodes a request with only the cash set, then mixes refused and accepted values and encodes
// again; the second comparison also shows that the refused ones left no trace.
TEST(EmvParam, EncodesTheRequest) {
    EmvParam p;
    p.setCash(12.34);
    fnd::Bytes out = p.outEmvParam();
    ASSERT_EQ(out.size(), 34u);
    // The cash takes six BCD bytes from offset 7: 12.34 yuan is 1234 fen.
    EXPECT_EQ(fnd::Bytes(out.begin() + 7, out.begin() + 13), bytes({0, 0, 0, 0, 0x12, 0x34}));
    EXPECT_EQ(out[1], 0x01) << "type 0 is table entry 0";
    EXPECT_EQ(out[2], 8) << "EMV sequence default";

    EXPECT_EQ(p.setTransType(0), -1);
    EXPECT_EQ(p.setTransType(33), -1) << "past the table";
    // Entry 13 of the table is 0x21, which is expected as the second byte below.
    EXPECT_EQ(p.setTransType(13), 0);
    EXPECT_EQ(p.setTransMode(0), -1);
    EXPECT_EQ(p.setTransMode(2), 0);
    EXPECT_EQ(p.setTransOnlineResult(1), 0);
    p.setForceOnline(true);
    const uint8_t arc[] = {0x00, '0', '0'};
    EXPECT_EQ(p.setAuthRespCode(arc, 3, 2), -1) << "one byte left in the buffer";
    EXPECT_EQ(p.setAuthRespCode(arc, 1, 0), -1);
    EXPECT_EQ(p.setAuthRespCode(nullptr, 2, 0), -1);
    EXPECT_EQ(p.setAuthRespCode(arc, 3, 1), 0);
    const uint8_t field55[] = {0x91, 0x02, 0x00, 0x00};  // holds zero bytes: taken as given
    EXPECT_EQ(p.setRecvField55(field55, 0, 4), 0);
    // One byte over the limit; the four bytes stored before must survive the refusal.
    const fnd::Bytes tooLong(513, 0x11);
    EXPECT_EQ(p.setRecvField55(tooLong.data(), 0, 513), -1);
    EXPECT_EQ(p.setRecvField55(nullptr, 0, 1), -1);
    fnd::Bytes pinParam{0xAA, 0xBB};
    p.setPinParam(pinParam.data(), 2);
    pinParam.assign(2, 0);  // the record keeps its own copy
    p.setPinAlgorithm(3);
    out = p.outEmvParam();
    // The 34 fixed bytes, 4 of field 55 and 2 of PIN parameters.
    ASSERT_EQ(out.size(), 34u + 4 + 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 0x21);
    EXPECT_EQ(out[5], 1);
    // Offset 26 comes after seven single bytes, two six-byte amounts and a seven-byte block.
    EXPECT_EQ(fnd::Bytes(out.begin() + 26, out.begin() + 29), bytes({'0', '0', 1}));
    EXPECT_EQ(fnd::Bytes(out.begin() + 29, out.begin() + 35), bytes({0x00, 0x04, 0x91, 0x02, 0x00, 0x00}));
    EXPECT_EQ(fnd::Bytes(out.begin() + 35, out.end()), bytes({3, 0x00, 0x02, 0xAA, 0xBB}));
}

TEST(EmvParam, CashIsSentInWholeFenRounded) {
    struct Case {
        double cash;
        fnd::Bytes bcd;
    };
    // 0.29 * 100 is 28.999... in binary floating point; truncating would sign a fen less than the order.
    const Case kCases[] = {
        {0.29, {0, 0, 0, 0, 0x00, 0x29}},
        {12.34, {0, 0, 0, 0, 0x12, 0x34}},
        {1.005, {0, 0, 0, 0, 0x01, 0x00}},
        {99999999.99, {0x00, 0x99, 0x99, 0x99, 0x99, 0x99}},
        {0, {0, 0, 0, 0, 0, 0}},
    };
    // The case 1.005 goes down to 1.00 because the product is 100.4999... in binary floating
    // point.
    for (const auto& c : kCases) {
        EmvParam p;
        p.setCash(c.cash);
        const fnd::Bytes out = p.outEmvParam();
        EXPECT_EQ(fnd::Bytes(out.begin() + 7, out.begin() + 13), c.bcd) << c.cash;
    }
}

TEST(EmvReturn, DecodesTheOutcome) {
    EmvReturn r;
    EXPECT_EQ(r.getResult(), -1);
    // The simulator's outcome starts after the status, so two zero status bytes are put in front.
    const fnd::Bytes withPin = [] {
        fnd::Bytes b{0, 0};
        const fnd::Bytes o = sim::SimArqReader::emvOutcome(0, 2, bytes({1, 2, 3, 4, 5, 6, 7, 8}), bytes({0x9F, 0x26}));
        b.insert(b.end(), o.begin(), o.end());
        return b;
    }();
    EXPECT_EQ(r.inEmvReturn(withPin.data(), int(withPin.size()), 0), int(withPin.size()));
    EXPECT_EQ(r.getTransRet(), 0);
    EXPECT_EQ(r.getResult(), 2);
    EXPECT_TRUE(r.isPinExist());
    EXPECT_EQ(r.getPin()[7], 8);
    EXPECT_EQ(fnd::Bytes(r.getData().begin(), r.getData().end()), bytes({0x9F, 0x26}));

    struct Case {
        const char* name;
        fnd::Bytes bytes;
        int consumed;
        int transRet;
    };
    // Without a PIN the shortest outcome is 2 + 12 + 2 = 16 bytes, and one data byte makes 17. A
    // result of 00 01 00 00 stands for 0, as 10000 is taken off.
    const Case kCases[] = {
        {"no PIN: the length follows the flags", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0xAB}, 17, 0},
        {"transaction result 00 00 99 99", {0, 0, 0, 0, 0x99, 0x99, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 16, -1},
        {"reader status not zero", {0x0E, 0x01}, 0, -1},
    };
    for (const auto& c : kCases) {
        EmvReturn e;
        EXPECT_EQ(e.inEmvReturn(c.bytes.data(), int(c.bytes.size()), 0), c.consumed) << c.name;
        EXPECT_EQ(e.getTransRet(), c.transRet) << c.name;
    }
    // Every cut of a good outcome is refused and leaves the record as it was.
    for (size_t n = 2; n < withPin.size(); ++n) {
        EmvReturn e;
        EXPECT_EQ(e.inEmvReturn(withPin.data(), int(n), 0), -1) << n;
        // The full outcome carries result 2, so the default -1 shows that nothing was stored from
        // the cut one.
        EXPECT_EQ(e.getResult(), -1) << n;
    }
    fnd::Bytes huge{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x05, 0x13};  // 513 bytes of data
    // The buffer really holds the 513 bytes, so the refusal comes from the record's capacity and
    // not from a short outcome.
    huge.resize(huge.size() + 513);
    EXPECT_EQ(EmvReturn().inEmvReturn(huge.data(), int(huge.size()), 0), -1);
}

// Both command sets share the rig's pipe, so one simulated reader answers them.
class ArqEmv : public ArqRig {
protected:
    ArqEmvLib emv{pipe};
    ArqEmvCommon common{pipe};
};

TEST_F(ArqEmv, StartEmvSendsTheParametersAndFillsTheOutcome) {
    EmvParam p;
    p.setCash(0.29);
    reader.setEmvOutcome(sim::SimArqReader::emvOutcome(1, 0, bytes({9, 9, 9, 9, 9, 9, 9, 9}), bytes({0x5F, 0x2A})));
    EmvReturn r;
    EXPECT_EQ(run([&] { return emv.startEmv(p, r); }), 0);
    EXPECT_EQ(lastParams(), p.outEmvParam());
    EXPECT_EQ(r.getTransRet(), 1);
    EXPECT_TRUE(r.isPinExist());
    EXPECT_EQ(r.getData().size(), 2u);

    reader.reply(0xE0, 0x01, 0x0E01);
    EmvReturn untouched;
    EXPECT_EQ(run([&] { return emv.startEmv(p, untouched); }), -3);
    // The status is 0 but the three data bytes are too few for an outcome; the caller gets the
    // same -3 as for a reader error.
    reader.reply(0xE0, 0x01, 0, bytes({0, 1, 0}));
    EXPECT_EQ(run([&] { return emv.startEmv(p, untouched); }), -3) << "an outcome cut short";
    EXPECT_EQ(untouched.getResult(), -1);
    // The pointer form is called directly because the form above takes objects and cannot be given
    // a null.
    EXPECT_EQ(run([&] { return emv.command().startEmv(nullptr, &r); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: emvTrans == null."));
    expectTimeOutAt([&] { return emv.startEmv(p, r); }, 120s);
}

TEST_F(ArqEmv, StopInitAndTags) {
    EXPECT_EQ(run([&] { return emv.stopEmv(1, 2); }), 0);
    EXPECT_EQ(lastParams(), bytes({1, 2}));
    // The success text is logged at error level, so the level is compared as well as the message.
    const auto lines = logs.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) {
        return l.message == "Stop emv Processing success." && l.level == fnd::LogLevel::Error;
    }));
    reader.reply(0xE0, 0x02, 0x0E02);
    EXPECT_EQ(run([&] { return emv.stopEmv(1, 2); }), -3);
    // The log shows the status in decimal: 0x0E02 is 3586.
    EXPECT_TRUE(logs.contains("serious error: respond = 3586    ret = 0"));

    EXPECT_EQ(run([&] { return common.emvInit(5); }), 0);
    EXPECT_EQ(reader.requests().back().type, 0xE2);
    EXPECT_EQ(lastParams(), bytes({5}));
    reader.reply(0xE2, 0x01, 0x0E03);
    EXPECT_EQ(run([&] { return common.emvInit(5); }), -4);
    EXPECT_TRUE(logs.contains("other error: respond = 3587  ret = 0"));

    // The reply opens with a two-byte BCD count, here 3. The call returns that count and hands
    // over the bytes behind it without the count.
    reader.reply(0xE0, 0x03, 0, bytes({0x00, 0x03, 0x95, 0x01, 0x00}));
    fnd::Bytes tlv;
    EXPECT_EQ(run([&] { return emv.getEmvData(2, {0x9F26, 0x95}, tlv, 5000); }), 3);
    // The number of tags comes first, then each tag as two bytes, high byte first, so the one-byte
    // tag 0x95 goes out as 00 95.
    EXPECT_EQ(lastParams(), bytes({0x02, 0x9F, 0x26, 0x00, 0x95}));
    EXPECT_EQ(tlv, bytes({0x95, 0x01, 0x00}));
    struct Case {
        uint16_t status;
        fnd::Bytes data;
    };
    // A reader error, a count cut to one byte, and a count of 9 with a single byte behind it all
    // end in -4.
    const Case kBad[] = {{0x0E04, {}}, {0, {0x00}}, {0, {0x00, 0x09, 0x95}}};
    for (const auto& c : kBad) {
        reader.reply(0xE0, 0x03, c.status, c.data);
        EXPECT_EQ(run([&] { return emv.getEmvData(1, {0x95}, tlv, 5000); }), -4);
    }
    EXPECT_TRUE(logs.contains("Got 2-Bytes BCD failed."));
    uint8_t buf[8];
    // A null tag list is not refused before sending: the request goes out with a count of 0 in
    // place of 1. A null output buffer, tried next, gives -2.
    EXPECT_EQ(run([&] { return emv.command().getEmvData(1, nullptr, buf, 8, 1000); }), -4);
    EXPECT_TRUE(logs.contains("Warn: tagBuf == null, set numOfTag to 0"));
    EXPECT_EQ(lastParams(), bytes({0}));
    EXPECT_EQ(run([&] { return emv.command().getEmvData(1, nullptr, nullptr, 8, 1000); }), -2);
    // A negative time-out keeps the one the command before set.
    EXPECT_EQ(run([&] { return emv.getEmvData(1, {0x95}, tlv, 7000); }), -4);
    expectTimeOutAt([&] { return emv.getEmvData(1, {0x95}, tlv, -1); }, 7s);
}

}  // namespace
}  // namespace zf200::testing
