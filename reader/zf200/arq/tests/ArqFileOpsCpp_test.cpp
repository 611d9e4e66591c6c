/*
 * Checks the file commands of the reader: the exact request for each operation, the decoding of
 * its reply and the code returned for each kind of failure. Table entries pair a scripted reply
 * with a call, and the loops play the calls through the rig's simulated reader. Handles, offsets
 * and sizes travel as BCD digits and not as binary numbers, which is the point to keep in mind
 * when changing an expected byte. Arguments out of range have to be refused before a request is
 * made.
 */
#include "reader/zf200/arq/ArqFileOpsCpp.h"

#include <gtest/gtest.h>

#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

class ArqFiles : public ArqRig {
protected:
    ArqFile files{pipe};
};

// Each call is made three times: with its good reply, with a reader file error and with no answer.
// The lambdas therefore have to be repeatable and must not depend on the result of an earlier run.
TEST_F(ArqFiles, RequestsAndResults) {
    struct Case {
        const char* name;
        uint8_t id;
        sim::ArqReply reply;
        std::function<int()> call;
        fnd::Bytes params;
        int result;
    };
    // Filled by the read case. The failing runs of the same call come later and must leave the 16
    // bytes in place, since they are checked after the loop.
    fnd::Bytes read;
    // Numbers are packed two decimal digits to a byte: handle 12 is 00 00 00 12, a read of 1020
    // bytes asks for 10 20, and a size reply of 00 00 20 48 means 2048. A name follows a one-byte
    // binary length that counts encoded bytes, so two Chinese characters give 4. A read reply
    // opens with its own BCD count, 00 16 for 16 bytes.
    const Case kCases[] = {
        {"open", 0x01, {0, {0x00, 0x00, 0x00, 0x07}}, [&] { return files.FileOpen("emv.cfg", 3); },
         {3, 7, 'e', 'm', 'v', '.', 'c', 'f', 'g'}, 7},
        {"open a GB 18030 name", 0x01, {0, {0x00, 0x00, 0x00, 0x07}}, [&] { return files.FileOpen("参数", 1); },
         {1, 4, 0xB2, 0xCE, 0xCA, 0xFD}, 7},
        {"open a 13-byte name", 0x01, {0, {0x00, 0x00, 0x00, 0x01}}, [&] { return files.FileOpen(std::string(13, 'a'), 0); },
         [] {
             // 13 bytes is the longest name accepted; the argument checks further down refuse 14.
             fnd::Bytes p{0, 13};
             p.insert(p.end(), 13, 'a');
             return p;
         }(),
         1},
        {"close", 0x02, {}, [&] { return files.FileClose(12); }, {0x00, 0x00, 0x00, 0x12}, 0},
        {"read", 0x03, {0, {0x00, 0x16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
         [&] { return files.FileRead(7, read, 1020); }, {0x00, 0x00, 0x00, 0x07, 0x10, 0x20}, 16},
        {"write", 0x04, {0, {0x00, 0x02}}, [&] { return files.FileWrite(7, bytes({1, 2, 3}), 2); },
         {0x00, 0x00, 0x00, 0x07, 0x00, 0x02, 1, 2}, 2},
        {"lseek", 0x05, {0, {0x00, 0x00, 0x01, 0x00}}, [&] { return files.FileLseek(7, 100, 0); },
         {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x01, 0x00, 0}, 100},
        {"unlink", 0x06, {}, [&] { return files.FileUnlink("old"); }, {3, 'o', 'l', 'd'}, 0},
        {"size", 0x07, {0, {0x00, 0x00, 0x20, 0x48}}, [&] { return files.FileGetFileSize("emv.cfg"); },
         {7, 'e', 'm', 'v', '.', 'c', 'f', 'g'}, 2048},
    };
    for (const auto& c : kCases) {
        reader.reply(0x08, c.id, c.reply.status, c.reply.data);
        EXPECT_EQ(run(c.call), c.result) << c.name;
        EXPECT_EQ(reader.requests().back().id, c.id) << c.name;
        EXPECT_EQ(lastParams(), c.params) << c.name;
        // Every file command reports the reader's file errors first.
        reader.reply(0x08, c.id, 0x5003, c.reply.data);
        // The reply carries the data of the good case again, so the status alone has to decide.
        // 0x5003 becomes -5003.
        EXPECT_EQ(run(c.call), -5003) << c.name;
        expectTimeOutAt(c.call, 3s);
    }
    EXPECT_EQ(read.size(), 16u);
    EXPECT_EQ(read[15], 15);
    EXPECT_TRUE(logs.contains("file close success."));
    EXPECT_TRUE(logs.contains("unlink file success."));
}

// A command's own failure status is 0x0800 combined with its id, so 0x0803 for read. It gives -3
// and a text of its own, while another status such as 0x0899 gives -4. The size command makes no
// such difference and returns -3 for both, hence the null text.
TEST_F(ArqFiles, NamedAndOtherStatuses) {
    struct Case {
        const char* name;
        uint8_t id;
        std::function<int()> call;
        const char* named;  // the text of the command's own failure status 0x08<id>
        int namedResult, otherResult;
    };
    fnd::Bytes read;
    const Case kCases[] = {
        {"open", 0x01, [&] { return files.FileOpen("a", 0); }, "open or create file failed.", -3, -4},
        {"close", 0x02, [&] { return files.FileClose(1); }, "file close failed.", -3, -4},
        {"read", 0x03, [&] { return files.FileRead(1, read, 4); }, "read file failed.", -3, -4},
        {"write", 0x04, [&] { return files.FileWrite(1, bytes({1}), 1); }, "write file failed.", -3, -4},
        {"lseek", 0x05, [&] { return files.FileLseek(1, 0, 0); }, "lseek file failed.", -3, -4},
        {"unlink", 0x06, [&] { return files.FileUnlink("a"); }, "unlink file failed.", -3, -4},
        {"size", 0x07, [&] { return files.FileGetFileSize("a"); }, nullptr, -3, -3},
    };
    for (const auto& c : kCases) {
        reader.reply(0x08, c.id, uint16_t(0x0800 | c.id));
        EXPECT_EQ(run(c.call), c.namedResult) << c.name;
        if (c.named) {
            EXPECT_TRUE(logs.contains(c.named)) << c.name;
        }
        reader.reply(0x08, c.id, 0x0899);
        EXPECT_EQ(run(c.call), c.otherResult) << c.name;
    }
    // Replies too short for their fields.
    reader.reply(0x08, 0x01, 0, bytes({0, 1}));
    // Two bytes cannot hold the four-byte BCD handle, so a reply with a good status still fails.
    EXPECT_EQ(run([&] { return files.FileOpen("a", 0); }), -4);
    EXPECT_TRUE(logs.contains("Frame data length = 2"));
    // The count says 5, but 4 bytes were asked for and a single one follows. Taking the count at
    // its word would read past the reply.
    reader.reply(0x08, 0x03, 0, bytes({0x00, 0x05, 1}));
    EXPECT_EQ(run([&] { return files.FileRead(1, read, 4); }), -4) << "more than asked for and more than held";
    reader.reply(0x08, 0x03, 0, {});
    EXPECT_EQ(run([&] { return files.FileRead(1, read, 4); }), -4);
    EXPECT_TRUE(logs.contains("Got 2-Bytes BCD failed."));
}

// The limits come from both sides: a read may ask for 1020 bytes but not 1021, and a write may
// send 1018 but not 1019. A write length may be less than the buffer, but not more. The null
// buffers go through command(), as the facade takes containers.
TEST_F(ArqFiles, ArgumentChecksSendNothing) {
    struct Case {
        const char* name;
        std::function<int()> call;
        const char* log;
    };
    fnd::Bytes read;
    const Case kCases[] = {
        {"14-byte name", [&] { return files.FileOpen(std::string(14, 'a'), 0); }, "Bad args: filename.length = 14"},
        {"no name", [&] { return files.FileUnlink(std::nullopt); }, "Bad args: filename == null."},
        {"empty name", [&] { return files.FileGetFileSize(""); }, "Bad args: filename == null."},
        {"close -1", [&] { return files.FileClose(-1); }, "Bad args."},
        {"read 1021", [&] { return files.FileRead(1, read, 1021); }, "Bad args: rlen = 1021"},
        {"read -1", [&] { return files.FileRead(-1, read, 1); }, "Bad args: handle = -1"},
        {"read no buffer", [&] { return files.command().read(1, nullptr, 1); }, "Bad args: rbuf == null."},
        {"write 1019", [&] { return files.FileWrite(1, fnd::Bytes(1019, 0), 1019); }, "Bad args: wlen = 1019"},
        {"write more than held", [&] { return files.FileWrite(1, fnd::Bytes(4, 0), 5); }, "Bad args: wlen = 5"},
        {"write no data", [&] { return files.command().write(1, nullptr, 1); }, "Bad args: wbuf == null."},
        {"lseek -1", [&] { return files.FileLseek(-1, 0, 0); }, "Bad args: handle = -1"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(run(c.call), -2) << c.name;
        EXPECT_TRUE(logs.contains(c.log)) << c.name;
    }
    EXPECT_EQ(sent(), 0u);
    // The largest write fills the request exactly.
    reader.reply(0x08, 0x04, 0, bytes({0x10, 0x18}));
    // Four bytes of handle, two of length and 1018 of data make 1024. The reply 10 18 is the BCD
    // count of bytes written.
    EXPECT_EQ(run([&] { return files.FileWrite(1, fnd::Bytes(1018, 0x5A), 1018); }), 1018);
    EXPECT_EQ(lastParams().size(), 1024u);
}

}  // namespace
}  // namespace zf200::testing
