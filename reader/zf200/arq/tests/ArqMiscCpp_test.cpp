/*
 * Checks the reader's device commands: echo, buzzer, LED, clock, random bytes, non-volatile
 * memory, system information, command mode and version. The tests script replies by type and id,
 * run a call, and compare its result with the parameter bytes sent. Calls go through the facade,
 * or through command() where a raw buffer and its length are needed. Codes below -2 mostly mean a
 * refused or malformed reply, but their meaning changes from method to method, so each must be
 * read against its own command.
 */
#include "reader/zf200/arq/ArqMiscCpp.h"

#include <gtest/gtest.h>

#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

class ArqDevice : public ArqRig {
protected:
    ArqMisc misc{pipe};
};

TEST_F(ArqDevice, EchoSucceedsOnAnyReply) {
    // The status is non-zero and still gives 0: an echo only asks whether the reader answers. The
    // time-out passed in is used as it stands, so 1000 ms of silence ends at 1 s.
    reader.reply(0x00, 0x01, 0x0B99);
    EXPECT_EQ(run([&] { return misc.echoWithOutPermissionTimeout(1000); }), 0);
    expectTimeOutAt([&] { return misc.echoWithOutPermissionTimeout(1000); }, 1s);
    EXPECT_TRUE(logs.contains("IO Error! ret = -1"));
    const auto lines = logs.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.tag == "ArqMisc"; }));
}

TEST_F(ArqDevice, BuzzerWaitsForTheWholePattern) {
    struct Case {
        int repeat, on, off;
        fnd::Duration wait;
    };
    // The wait grows with the pattern. Five beeps of 300 + 200 ms last 2500 ms and are waited for
    // 3000 ms, while the 900 ms pattern and the empty one both get 1500 ms.
    const Case kCases[] = {{3, 200, 100, 1500ms}, {5, 300, 200, 3000ms}, {1, 0, 0, 1500ms}};
    for (const auto& c : kCases) expectTimeOutAt([&] { return misc.buzzerCtlRepeat(c.repeat, c.on, c.off); }, c.wait);
    EXPECT_EQ(run([&] { return misc.buzzerCtlRepeat(3, 200, 100); }), 0);
    // The repeat count is one plain byte, followed by the on and off times as four bytes of packed
    // BCD each: 200 becomes 00 00 02 00.
    EXPECT_EQ(lastParams(), bytes({3, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00}));
    reader.reply(0x0B, 0x01, 0x0B05);
    EXPECT_EQ(run([&] { return misc.buzzerCtlRepeat(1, 1, 1); }), -3);
}

TEST_F(ArqDevice, ArgumentChecksSendNothing) {
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* log;
    };
    uint8_t buf[16];
    // The bad values sit close to the limits: LED ids 0 and 5 lie on either side of the valid
    // range, since 4 is accepted below, the dates have 12 and 15 characters where 14 are needed,
    // and 17 bytes are asked of a 16-byte buffer. The random length travels in a single byte,
    // which 256 would not fit.
    const Case kCases[] = {
        {"buzzer repeat 0", [&] { return misc.buzzerCtlRepeat(0, 100, 100); }, "Bad args: ontime/offtime < 0 or repeat < 1"},
        {"buzzer negative", [&] { return misc.buzzerCtlRepeat(1, -1, 100); }, "Bad args: ontime/offtime < 0 or repeat < 1"},
        {"led 0", [&] { return misc.ledId(0, 1); }, "Bad args: id = 0"},
        {"led 5", [&] { return misc.ledId(5, 1); }, "Bad args: id = 5"},
        {"date of 12", [&] { return misc.setDate("202601011200"); }, "Bad Args: date = 202601011200"},
        {"date without permission of 15", [&] { return misc.setDateWithOutPermission("202601011200000"); },
         "Bad Args: date = 202601011200000"},
        {"no random buffer", [&] { return misc.command().getRnd(nullptr, 8); }, "Bad args: rnd == null."},
        {"256 random bytes", [&] { return misc.command().getRnd(buf, 256); }, "Bad args: len = 256"},
        {"nvsram read too big", [&] { return misc.command().readNvSram(0, 17, buf, 16); }, "Bad args: rbuf.length = 16  < 17"},
        {"nvsram write too big", [&] { return misc.command().writeNvSram(0, 17, buf, 16); },
         "Bad args: wbuf.length = 16  < ^17"},
        {"system info 7", [&] { return misc.command().getSystemInfo(7, buf, 16); }, "Bad args: rbuf == null or index = 7"},
        {"system info key 0", [&] { return misc.setSystemInfoKey(0, 1); }, "Bad args: key = 0"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(run(c.call), -2) << c.name;
        EXPECT_TRUE(logs.contains(c.log)) << c.name;
    }
    // No valid command runs in this test, so a count of zero covers every case above.
    EXPECT_EQ(sent(), 0u);
}

TEST_F(ArqDevice, ClockRandomAndMemory) {
    EXPECT_EQ(run([&] { return misc.setDate("20261212203000"); }), 0);
    // The date travels as 14 ASCII digits, not as BCD like the buzzer times and memory offsets.
    EXPECT_EQ(lastParams(), fnd::bytesOf("20261212203000"));
    EXPECT_EQ(reader.date(), "20261212203000");
    EXPECT_EQ(misc.command().getDate(), std::nullopt) << "issued on the receiving thread it can only time out";
    std::optional<std::string> date;
    // run takes a call that returns an int, so the date leaves through the captured variable and
    // the 0 is only a filler.
    run([&] {
        date = misc.getDate();
        return 0;
    });
    EXPECT_EQ(date, "20261212203000");
    reader.reply(0x0B, 0x03, 0x0B01);
    EXPECT_EQ(run([&] { return misc.setDateWithOutPermission("20261212203000"); }), -3);
    EXPECT_TRUE(logs.contains("Wrong date format."));
    // A good status is not enough: four characters instead of 14 give no date, and the earlier
    // value in the variable is replaced by nullopt.
    reader.reply(0x0B, 0x04, 0, fnd::bytesOf("2026"));
    run([&] {
        date = misc.getDate();
        return 0;
    });
    EXPECT_EQ(date, std::nullopt);
    EXPECT_TRUE(logs.contains("Got frame data length = 4 != 14"));

    reader.reply(0x0B, 0x05, 0, bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    fnd::Bytes rnd;
    EXPECT_EQ(run([&] { return misc.getRnd(rnd, 8); }), 0);
    EXPECT_EQ(rnd, bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(lastParams(), bytes({8}));
    // The reply must hold exactly the number of bytes asked for; seven of eight is a failure, not
    // a short read.
    reader.reply(0x0B, 0x05, 0, bytes({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(run([&] { return misc.getRnd(rnd, 8); }), -3);
    EXPECT_TRUE(logs.contains("Got frame data length = 7 != 8"));

    // The data starts with a two-byte count that is not handed on. Here it says 3, so the call
    // returns 3 and yields 9, 8, 7, although 32 bytes were asked for. Offset 16 and length 32 go
    // out as BCD, 00 00 00 16 and 00 32.
    reader.reply(0x0B, 0x06, 0, bytes({0x00, 0x03, 9, 8, 7}));
    fnd::Bytes memory;
    EXPECT_EQ(run([&] { return misc.readNvSramOffset(16, 32, memory); }), 3);
    EXPECT_EQ(lastParams(), bytes({0x00, 0x00, 0x00, 0x16, 0x00, 0x32}));
    EXPECT_EQ(memory, bytes({9, 8, 7}));
    reader.reply(0x0B, 0x06, 0x0B02);
    EXPECT_EQ(run([&] { return misc.readNvSramOffset(16, 32, memory); }), -3);
    // The count claims nine bytes and one follows, which gives -4 to set it apart from the -3 of a
    // refusing status.
    reader.reply(0x0B, 0x06, 0, bytes({0x00, 0x09, 1}));
    EXPECT_EQ(run([&] { return misc.readNvSramOffset(16, 32, memory); }), -4);

    reader.reply(0x0B, 0x07, 0, bytes({0x00, 0x02}));
    // The length decides what is sent, not the size of the buffer: with length 2 the third byte,
    // 0xCC, stays behind. The result is the count the reader reports.
    EXPECT_EQ(run([&] { return misc.writeNvSramOffset(5, 2, bytes({0xAA, 0xBB, 0xCC})); }), 2);
    EXPECT_EQ(lastParams(), bytes({0x00, 0x00, 0x00, 0x05, 0x00, 0x02, 0xAA, 0xBB}));
    reader.reply(0x0B, 0x07, 0x0B03);
    EXPECT_EQ(run([&] { return misc.writeNvSramOffset(5, 2, bytes({0xAA, 0xBB})); }), -3);
    reader.reply(0x0B, 0x07, 0x0B09);
    EXPECT_EQ(run([&] { return misc.writeNvSramOffset(5, 2, bytes({0xAA, 0xBB})); }), -4);
}

TEST_F(ArqDevice, SystemInformationModeAndVersion) {
    reader.setSystemInfo(6, "SN123");
    fnd::Bytes info;
    EXPECT_EQ(run([&] { return misc.getSystemInfoIndex(6, info); }), 5);
    EXPECT_EQ(info, fnd::bytesOf("SN123"));
    reader.reply(0x0B, 0x08, 0x0B04);
    EXPECT_EQ(run([&] { return misc.getSystemInfoIndex(1, info); }), -3);
    EXPECT_TRUE(logs.contains("parameter type error."));
    // The count is a single byte here, unlike the memory read, and 9 is more than the one byte
    // after it.
    reader.reply(0x0B, 0x08, 0, bytes({9, 1}));
    EXPECT_EQ(run([&] { return misc.getSystemInfoIndex(1, info); }), -4) << "a count past the reply";

    EXPECT_EQ(run([&] { return misc.setSystemInfoKey(2, 3); }), 0);
    EXPECT_EQ(lastParams(), bytes({2, 3}));
    reader.reply(0x0B, 0x09, 0x0B04);
    EXPECT_EQ(run([&] { return misc.setSystemInfoKey(2, 3); }), -3);
    reader.reply(0x0B, 0x09, 0x0B05);
    EXPECT_EQ(run([&] { return misc.setSystemInfoKey(2, 3); }), -4);

    EXPECT_EQ(run([&] { return misc.ledId(4, 1); }), 0);
    EXPECT_TRUE(logs.contains("led control success."));
    reader.reply(0x0B, 0x02, 0x0B05);
    EXPECT_EQ(run([&] { return misc.ledId(4, 1); }), -3);

    // Waiting a whole day costs the test nothing because the rig's clock is simulated.
    expectTimeOutAt([&] { return misc.enterCmdMode(); }, 24h);
    reader.reply(0x0B, 0x0A, 0x0B05);
    // Here -2 is the reader's refusal, whereas in the argument checks it means nothing was sent.
    // getRdpVer uses it the same way below.
    EXPECT_EQ(run([&] { return misc.enterCmdMode(); }), -2);

    reader.reply(0x0B, 0x0B, 0, bytes({0x01, 'V', '1', '.', '2'}));
    fnd::Bytes version;
    // The first byte of the reply is dropped from the version, so the call returns 4 while the
    // logged length of 5 still counts it.
    EXPECT_EQ(run([&] { return misc.getRdpVer(version); }), 4);
    EXPECT_EQ(version, fnd::bytesOf("V1.2"));
    EXPECT_TRUE(logs.contains("len:5"));
    reader.reply(0x0B, 0x0B, 0x0B05);
    EXPECT_EQ(run([&] { return misc.getRdpVer(version); }), -2);
}

}  // namespace
}  // namespace zf200::testing
