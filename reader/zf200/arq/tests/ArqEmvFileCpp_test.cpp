/*
 * Checks the byte layout of the terminal configuration, then the commands that load the
 * configuration, the AIDs and the CAPKs. The EmvConfig tests work on the record alone. The fixture
 * tests send through the rig's pipe to a simulated reader, compare the parameters it received, and
 * script its replies to reach the error paths.
 */
#include "reader/zf200/arq/ArqEmvFileCpp.h"

#include <gtest/gtest.h>

#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

TEST(EmvConfig, DefaultsEncodeIn80Bytes) {
    const fnd::Bytes out = EmvConfig().outEmvConfig();
    ASSERT_EQ(out.size(), 80u);
    EXPECT_EQ(fnd::Bytes(out.begin(), out.begin() + 8), bytes({0x01, 1, 1, 0, 0, 0, 0, 0x22}));
    // Offsets 8 to 18: currency 156 with exponent 2, the same pair for the reference currency,
    // country 156, the status check flag and two empty DOL lengths.
    EXPECT_EQ(fnd::Bytes(out.begin() + 8, out.begin() + 19), bytes({0x01, 0x56, 0x02, 0x01, 0x56, 0x02, 0x01, 0x56,
                                                                    1, 0, 0}));
    EXPECT_EQ(fnd::Bytes(out.begin() + 19, out.begin() + 25), fnd::Bytes(6, 0)) << "acquirer id";
    // With both DOLs empty the acquirer id starts at 19; the 6 + 8 + 2 + 15 = 31 bytes of fixed
    // fields from there lead to the name's length byte.
    EXPECT_EQ(out[19 + 31], 0) << "no merchant name";
    EXPECT_EQ(out[78], 5);
    EXPECT_EQ(out[79], 0x80);
}

// Pairs a length at the limit with one just above it; for the DOLs the limit counts digits, 256
// for 128 bytes.
TEST(EmvConfig, TextSettersAndTheirLimits) {
    struct Case {
        const char* name;
        std::function<int(EmvConfig&)> set;
        int result;
    };
    const Case kCases[] = {
        {"terminal id of 8", [](EmvConfig& c) { return c.setTerminalId("12345678"); }, 0},
        {"terminal id of 9", [](EmvConfig& c) { return c.setTerminalId("123456789"); }, -1},
        {"empty terminal id", [](EmvConfig& c) { return c.setTerminalId(""); }, -1},
        {"merchant id of 15", [](EmvConfig& c) { return c.setMerchantId(std::string(15, '1')); }, 0},
        {"merchant id of 16", [](EmvConfig& c) { return c.setMerchantId(std::string(16, '1')); }, -1},
        {"name of 20", [](EmvConfig& c) { return c.setMerchantName(std::string(20, 'n')); }, 0},
        {"name of 21", [](EmvConfig& c) { return c.setMerchantName(std::string(21, 'n')); }, -1},
        {"serial of 9", [](EmvConfig& c) { return c.setIfdSerialNum("123456789"); }, -1},
        {"DDOL", [](EmvConfig& c) { return c.setDefaultDdol("9F3704"); }, 0},
        {"odd DDOL", [](EmvConfig& c) { return c.setDefaultDdol("9F370"); }, -1},
        {"DDOL not hexadecimal", [](EmvConfig& c) { return c.setDefaultDdol("9G3704"); }, -1},
        {"TDOL of 256 digits", [](EmvConfig& c) { return c.setDefaultTdol(std::string(256, 'A')); }, 0},
        {"TDOL of 258 digits", [](EmvConfig& c) { return c.setDefaultTdol(std::string(258, 'A')); }, -1},
        {"status 0", [](EmvConfig& c) { return c.setStatus(0); }, -1},
    };
    for (const auto& c : kCases) {
        // A fresh record for each case, so a refused value can be judged by comparing the encoding
        // with that of an untouched configuration.
        EmvConfig config;
        EXPECT_EQ(c.set(config), c.result) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(config.outEmvConfig(), EmvConfig().outEmvConfig()) << c.name << ": unchanged";
        }
    }
}

TEST(EmvConfig, VariableFieldsShiftTheRest) {
    EmvConfig c;
    c.setDefaultDdol("9F3704");
    c.setDefaultTdol("9F02");
    c.setMerchantName("Shop");
    c.setTerminalId("T1");
    // Accepted by the setter, which refuses only 0, yet it sets no bit in the request.
    c.setStatus('6');
    const fnd::Bytes out = c.outEmvConfig();
    ASSERT_EQ(out.size(), 80u + 3 + 2 + 4);
    EXPECT_EQ(out[0], 0x00) << "status 6 has no bit";
    EXPECT_EQ(fnd::Bytes(out.begin() + 17, out.begin() + 24), bytes({3, 0x9F, 0x37, 0x04, 2, 0x9F, 0x02}));
    // The offset of the acquirer id once a 3-byte DDOL and a 2-byte TDOL have pushed it from 19 to
    // 24. The terminal id then starts at 30 and the name's length byte is at 55.
    const size_t p = 19 + 3 + 2;
    EXPECT_EQ(fnd::Bytes(out.begin() + long(p) + 6, out.begin() + long(p) + 14), bytes({'T', '1', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fnd::Bytes(out.begin() + long(p) + 31, out.begin() + long(p) + 36), bytes({4, 'S', 'h', 'o', 'p'}));
    // Each code from '0' to '5' has its own bit, 0x01 up to 0x20.
    for (int status = '0'; status <= '5'; ++status) {
        EmvConfig s;
        s.setStatus(status);
        EXPECT_EQ(s.outEmvConfig()[0], 1 << (status - '0'));
    }
}

class ArqEmvFiles : public ArqRig {
protected:
    ArqEmvFile files{pipe};
};

// Goes through the accepted loads first, then a reader error and a time-out for each command, and
// last the arguments refused before sending.
TEST_F(ArqEmvFiles, LoadsAndStatuses) {
    EmvConfig config;
    config.setMerchantName("M");
    EXPECT_EQ(run([&] { return files.emvConfigSet(config); }), 0);
    EXPECT_EQ(lastParams(), config.outEmvConfig());
    EXPECT_EQ(run([&] { return files.emvAidUpdate(bytes({0x9F, 0x06, 0x01, 0xA0})); }), 0);
    EXPECT_EQ(reader.requests().back().id, 0x03);
    EXPECT_EQ(lastParams(), bytes({0x9F, 0x06, 0x01, 0xA0}));
    // An empty list is not an error: the command is sent without parameters.
    EXPECT_EQ(run([&] { return files.emvAidUpdate({}); }), 0);
    EXPECT_TRUE(lastParams().empty());
    EXPECT_EQ(run([&] { return files.emvCapkUpdate(bytes({1})); }), 0);
    EXPECT_EQ(reader.requests().back().id, 0x06);

    // The same reader status gives a different result for each command, and the log texts differ
    // in their spacing, so both are listed per case.
    struct Case {
        uint8_t id;
        std::function<int()> call;
        int result;
        const char* log;
    };
    const Case kCases[] = {
        {0x01, [&] { return files.emvConfigSet(config); }, -5, "other error: respond = 1  ret = 0"},
        {0x03, [&] { return files.emvAidUpdate(bytes({1})); }, -7, "other error: respond = 1   ret = 0"},
        {0x06, [&] { return files.emvCapkUpdate(bytes({1})); }, -6, "other error: respond = 1   ret = 0"},
    };
    for (const auto& c : kCases) {
        reader.reply(0xE1, c.id, 0x0001);
        EXPECT_EQ(run(c.call), c.result) << int(c.id);
        EXPECT_TRUE(logs.contains(c.log)) << int(c.id);
        expectTimeOutAt(c.call, 3s);
    }
    // The count of frames is taken before the bad calls, to show that a negative length is refused
    // without anything reaching the reader.
    const size_t before = sent();
    EXPECT_EQ(run([&] { return files.command().emvAidUpdate(nullptr, -1); }), -2);
    EXPECT_EQ(run([&] { return files.command().emvCapkUpdate(nullptr, -1); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: inLen err."));
    EXPECT_EQ(sent(), before);
}

}  // namespace
}  // namespace zf200::testing
