/*
 * Exercises key loading, key group status, the injection commands and the security status against
 * the rig's simulated reader. Imports are checked byte by byte, because optional check blocks
 * change the layout of what follows them. A table then maps reader statuses to return codes, which
 * differ from one command to the next. Reads are tried with full and with short replies, and the
 * slow injections with their longer time-out. Bad arguments must return -2 without a request.
 */
#include "reader/zf200/arq/ArqKeyRelCpp.h"

#include <gtest/gtest.h>

#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

// The two facades share one pipe, and key16 is the valid 16-byte key for cases where something
// else is under test.
class ArqKeys : public ArqRig {
protected:
    ArqKeyRel keys{pipe};
    ArqSecurity security{pipe};
    const fnd::Bytes key16 = fnd::Bytes(16, 0x11);
};

TEST_F(ArqKeys, ImportsSendKeyAndCheckBlocks) {
    // No reply is scripted, yet 0 is expected: the simulated reader answers with success unless
    // told otherwise.
    EXPECT_EQ(run([&] { return keys.importMainKeyGroupFid(1, 2, key16, std::nullopt, std::nullopt); }), 0);
    fnd::Bytes expected{1, 2, 0x10};
    expected.insert(expected.end(), key16.begin(), key16.end());
    // Without check data the request ends in a single zero length, and no check value follows.
    expected.push_back(0);
    EXPECT_EQ(lastParams(), expected);
    EXPECT_TRUE(logs.contains("import main key group success."));

    EXPECT_EQ(run([&] { return keys.importMainKeyGroupFid(1, 2, key16, bytes({7, 8, 9}), bytes({1, 2, 3, 4})); }), 0);
    // The zero that closed the first request becomes the check data length 3. The three bytes
    // follow, then the four-byte check value, which has no length of its own.
    expected.back() = 3;
    expected.insert(expected.end(), {7, 8, 9, 1, 2, 3, 4});
    EXPECT_EQ(lastParams(), expected);

    EXPECT_EQ(run([&] { return keys.importWorkKeyGroupFid(1, 2, 5, fnd::Bytes(8, 0x22), std::nullopt, std::nullopt); }),
              0);
    // The work key's type, 5, stands between the group numbers and the key length.
    EXPECT_EQ(lastParams(), bytes({1, 2, 5, 8, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0}));

    const fnd::Bytes ksn(10, 0x33);
    EXPECT_EQ(run([&] {
                  return keys.importDukptKeyGroup(4, fnd::Bytes(32, 0x44), std::nullopt, std::nullopt, ksn, bytes({5}),
                                                  bytes({6, 6, 6, 6, 6}));
              }),
              0);
    // The key's own check block is absent and shrinks to the 0 before the KSN length 10. The KSN
    // has its check block after it: length 1, the byte 5, and four bytes of value, although the
    // caller passed five.
    expected = {4, 32};
    expected.insert(expected.end(), 32, 0x44);
    expected.insert(expected.end(), {0, 10});
    expected.insert(expected.end(), ksn.begin(), ksn.end());
    expected.insert(expected.end(), {1, 5, 6, 6, 6, 6});
    EXPECT_EQ(lastParams(), expected);
    EXPECT_TRUE(logs.contains("enter into importDukptKeyGroup"));
}

TEST_F(ArqKeys, ArgumentChecksSendNothing) {
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* log;
    };
    const fnd::Bytes ksn(10, 0);
    // A key of 24 bytes is refused for main and work keys, and one of 8 bytes for DUKPT, although
    // a work key may have 8. Check data needs a check value of at least four bytes, so a value
    // that is missing or shorter is refused. A null log means that only the return code is
    // checked.
    const Case kCases[] = {
        {"main key of 24", [&] { return keys.importMainKeyGroupFid(1, 2, fnd::Bytes(24, 0), std::nullopt, std::nullopt); },
         "bad args: keylen = 24"},
        {"main key missing", [&] { return keys.importMainKeyGroupFid(1, 2, std::nullopt, std::nullopt, std::nullopt); },
         "bad args: keylen = 0"},
        {"work key of 24",
         [&] { return keys.importWorkKeyGroupFid(1, 2, 0, fnd::Bytes(24, 0), std::nullopt, std::nullopt); },
         "bad args: keyLen = 24"},
        {"check data without its value",
         [&] { return keys.importMainKeyGroupFid(1, 2, key16, bytes({1}), bytes({1, 2, 3})); }, nullptr},
        {"dukpt key of 8",
         [&] {
             return keys.importDukptKeyGroup(1, fnd::Bytes(8, 0), std::nullopt, std::nullopt, ksn, std::nullopt,
                                             std::nullopt);
         },
         "bad args: keyLen = 8"},
        {"dukpt without KSN",
         [&] {
             return keys.importDukptKeyGroup(1, key16, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt);
         },
         "Bad args: ksn == null"},
        {"dukpt check value missing",
         [&] { return keys.importDukptKeyGroup(1, key16, bytes({1}), std::nullopt, ksn, std::nullopt, std::nullopt); },
         "Bad args: checkValue == null"},
        {"dukpt KSN check value short",
         [&] { return keys.importDukptKeyGroup(1, key16, std::nullopt, std::nullopt, ksn, bytes({1}), bytes({1, 2})); },
         "Bad args: checkValue.length < 4"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(run(c.call), -2) << c.name;
        if (c.log) {
            EXPECT_TRUE(logs.contains(c.log)) << c.name;
        }
    }
    // These outputs are raw pointers at the command level, where a null can be passed; the facade
    // takes references.
    EXPECT_EQ(run([&] { return keys.command().getCurKeyGroup(nullptr, 2); }), -2);
    EXPECT_EQ(run([&] { return keys.command().getKeyGroupStatus(1, 1, nullptr); }), -2);
    EXPECT_EQ(run([&] { return keys.command().getCurrKsn(nullptr, 2); }), -2);
    EXPECT_EQ(run([&] { return security.command().getStatus(nullptr, 8); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: stabuf == null."));
    EXPECT_EQ(sent(), 0u);
}

TEST_F(ArqKeys, StatusTable) {
    // Results for 0x83 05, 0x0A01, 0x0A02, 0x0A03, 0x0A04 and 0x0A07.
    struct Case {
        const char* name;
        uint8_t id;
        std::function<int()> call;
        int r83, a01, a02, a03, a04, other;
    };
    // The codes are not uniform, so each row has to be kept on its own. Clearing everything gives
    // -2 for any failure, even 0x8305. The main key import gives -5 for 0x0A04 and lumps 0x0A03
    // with the unknown statuses at -6, while the work and DUKPT imports give -5 for 0x0A03, -6 for
    // 0x0A04 and -7 for the rest.
    const Case kCases[] = {
        {"clear all", 0x01, [&] { return keys.clearAllKeyGroups(); }, -2, -2, -2, -2, -2, -2},
        {"clear one", 0x02, [&] { return keys.clearSpeKeyGroupFid(1, 2); }, -3005, -2, -3, -4, -4, -4},
        {"main", 0x03, [&] { return keys.importMainKeyGroupFid(1, 2, key16, std::nullopt, std::nullopt); }, -3005, -3, -4,
         -6, -5, -6},
        {"work", 0x04, [&] { return keys.importWorkKeyGroupFid(1, 2, 0, key16, std::nullopt, std::nullopt); }, -3005, -3,
         -4, -5, -6, -7},
        {"set current", 0x05, [&] { return keys.setCurKeyGroupFid(1, 2); }, -3005, -2, -3, -4, -4, -4},
        {"dukpt", 0x0A,
         [&] {
             // A one-byte KSN passes the argument checks, so the scripted status decides the
             // result.
             return keys.importDukptKeyGroup(1, key16, std::nullopt, std::nullopt, bytes({1}), std::nullopt,
                                             std::nullopt);
         },
         -3005, -3, -4, -5, -6, -7},
    };
    for (const auto& c : kCases) {
        // 0x0A07 stands for the statuses that no command here knows; it is the 2567 looked up in
        // the log below.
        const std::pair<uint16_t, int> statuses[] = {{0x8305, c.r83},  {0x0A01, c.a01}, {0x0A02, c.a02},
                                                     {0x0A03, c.a03}, {0x0A04, c.a04}, {0x0A07, c.other}};
        for (const auto& [status, result] : statuses) {
            reader.reply(0x0A, c.id, status);
            EXPECT_EQ(run(c.call), result) << c.name << " " << status;
        }
    }
    EXPECT_TRUE(logs.contains("invalid key type."));
    EXPECT_TRUE(logs.contains("invalid Work key type."));
    EXPECT_TRUE(logs.contains("unknown error: respond =  2567 "));
}

TEST_F(ArqKeys, ReadsAndInjections) {
    reader.reply(0x0A, 0x06, 0, bytes({3, 4}));
    fnd::Bytes group;
    EXPECT_EQ(run([&] { return keys.getCurKeyGroup(group); }), 0);
    EXPECT_EQ(group, bytes({3, 4}));
    // A current group is two bytes, so a single one is a failure despite the good status.
    reader.reply(0x0A, 0x06, 0, bytes({3}));
    EXPECT_EQ(run([&] { return keys.getCurKeyGroup(group); }), -3);
    EXPECT_TRUE(logs.contains("Got Frame data length failed."));

    reader.reply(0x0A, 0x07, 0, bytes({0x5A}));
    uint8_t status = 0;
    EXPECT_EQ(run([&] { return keys.getKeyGroupStatusFid(1, 2, status); }), 0);
    EXPECT_EQ(status, 0x5A);
    EXPECT_EQ(lastParams(), bytes({1, 2}));
    // The first element names std::pair so that the type of the list can be deduced; the others
    // are converted to it.
    for (auto [s, r] : {std::pair{0x0A01, -3}, {0x0A02, -4}, {0x8301, -3001}, {0x0A03, -5}}) {
        reader.reply(0x0A, 0x07, uint16_t(s));
        EXPECT_EQ(run([&] { return keys.getKeyGroupStatusFid(1, 2, status); }), r) << s;
    }

    // The first byte of the reply is not part of the KSN: 0xFF is skipped, and the ten bytes after
    // it are returned along with their count. An empty reply lacks even that first byte and gives
    // -3.
    reader.reply(0x0A, 0x0B, 0, bytes({0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    fnd::Bytes ksn;
    EXPECT_EQ(run([&] { return keys.getCurrKsn(ksn); }), 10);
    EXPECT_EQ(ksn, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    reader.reply(0x0A, 0x0B, 0, {});
    EXPECT_EQ(run([&] { return keys.getCurrKsn(ksn); }), -3);

    reader.reply(0x0A, 0x08, 0, bytes({0, 0, 0, 5}));
    EXPECT_EQ(run([&] { return keys.keyInjection(); }), 5);
    // 0x0A05 is the key injection's own failure, and 0x0A06 that of the CRL injection. That is why
    // 0x0A05 gives -2 here but -3 when the CRL command receives it below.
    reader.reply(0x0A, 0x08, 0x0A05);
    EXPECT_EQ(run([&] { return keys.keyInjection(); }), -2);
    EXPECT_TRUE(logs.contains("Key Inject Fail"));
    reader.reply(0x0A, 0x09, 0x0A06);
    EXPECT_EQ(run([&] { return keys.crlInjection(); }), -2);
    reader.reply(0x0A, 0x09, 0x0A05);
    EXPECT_EQ(run([&] { return keys.crlInjection(); }), -3);
    // Both injections wait 90 seconds, against 3 for the security status at the end of this test.
    expectTimeOutAt([&] { return keys.keyInjection(); }, 90s);
    expectTimeOutAt([&] { return keys.crlInjection(); }, 90s);

    reader.reply(0x07, 0x01, 0, bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    fnd::Bytes sec;
    EXPECT_EQ(run([&] { return security.getStatus(sec); }), 0);
    EXPECT_EQ(sec, bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    reader.reply(0x07, 0x01, 0x0701);
    EXPECT_EQ(run([&] { return security.getStatus(sec); }), -3);
    // The status is eight bytes long. A shorter reply gives -4, which sets it apart from the -3 of
    // a failure status.
    reader.reply(0x07, 0x01, 0, bytes({1}));
    EXPECT_EQ(run([&] { return security.getStatus(sec); }), -4);
    EXPECT_TRUE(logs.contains("Frame data length = 1"));
    expectTimeOutAt([&] { return security.getStatus(sec); }, 3s);
}

}  // namespace
}  // namespace zf200::testing
