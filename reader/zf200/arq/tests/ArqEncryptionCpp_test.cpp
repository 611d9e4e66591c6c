/*
 * Runs the digest, cipher, MAC, PIN and track commands against a simulated reader and compares the
 * bytes sent as well as the results given back. A test scripts a reply by command type and id,
 * makes the call through run(), then looks at the return code, the output buffer, the recorded
 * request and the log. Calls go through the two facades, or through command() where a null pointer
 * or a fixed buffer size matters. Refusals are proved by an unchanged request count, so that count
 * has to be taken after the last exchange meant to reach the reader.
 */
#include "reader/zf200/arq/ArqEncryptionCpp.h"

#include <gtest/gtest.h>

#include "platform/foundation/Crypto.h"
#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

// Both facades are built on the rig's one pipe, so their requests land in the same simulated
// reader. The base class is constructed before these members, which is why they can take the pipe
// in their initializers.
class ArqCrypto : public ArqRig {
protected:
    ArqEncryption enc{pipe};
    ArqInput input{pipe};
};

// Gives repeatable bytes: element i is i * 7 + 3 cut to eight bits, so pattern(3) is 3, 10, 17 and
// element 37 wraps from 262 to 6. A shorter pattern is a prefix of a longer one.
fnd::Bytes pattern(size_t n) {
    fnd::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
    return b;
}

// The flag that opens a chunk is 0 for the first of several, 1 for a middle one and 2 for the
// last; a message that fits one chunk goes with 2 alone. The flag takes one of the 1024 parameter
// bytes, which leaves 1023 for the message. So 2500 bytes split into 1023, 1023 and 454, and an
// empty message still costs one request.
TEST_F(ArqCrypto, DigestsGoInChunksAndMatchTheStandardAlgorithms) {
    struct Case {
        size_t size;
        std::vector<std::pair<uint8_t, size_t>> chunks;  // flag, bytes
    };
    const Case kCases[] = {
        {0, {{2, 0}}},
        {1023, {{2, 1023}}},
        {1024, {{0, 1023}, {2, 1}}},
        {2500, {{0, 1023}, {1, 1023}, {2, 454}}},
    };
    for (bool sha256 : {false, true}) {
        for (const auto& c : kCases) {
            // Drops the requests of the case before, so that the count and the indexes below start
            // at this message's first chunk.
            reader.clearRequests();
            const fnd::Bytes msg = pattern(c.size);
            fnd::Bytes digest;
            EXPECT_EQ(run([&] { return sha256 ? enc.sha256(msg, digest) : enc.sha1(msg, digest); }), 0) << c.size;
            EXPECT_EQ(digest, sha256 ? fnd::crypto::sha256(msg) : fnd::crypto::sha1(msg)) << c.size;
            // A wrong count has to end the test here, because the loop indexes the recorded
            // requests by the expected number of chunks.
            ASSERT_EQ(sent(), c.chunks.size()) << c.size;
            for (size_t i = 0; i < c.chunks.size(); ++i) {
                const auto& r = reader.requests()[i];
                EXPECT_EQ(r.id, sha256 ? 0x02 : 0x01);
                EXPECT_EQ(r.params[0], c.chunks[i].first) << c.size << " chunk " << i;
                // The flag is the first parameter byte, so one is taken off to get the message
                // bytes.
                EXPECT_EQ(r.params.size() - 1, c.chunks[i].second) << c.size << " chunk " << i;
            }
        }
    }
}

TEST_F(ArqCrypto, DigestFailures) {
    struct Case {
        const char* name;
        sim::ArqReply reply;
        int result;
        const char* log;
    };
    // A one-chunk digest expects a reply of a two-byte chunk count equal to 1, followed by the
    // digest. A count of 2 and a missing count, logged as -1, both give -3. The last case has the
    // right count but 3 bytes in place of 2 + 20 = 22. Status 0x0601 is logged in decimal as 1537.
    const Case kCases[] = {
        {"status", {0x0601, {}}, -4, "return frame with respond = 1537"},
        {"counter", {0, {0x00, 0x02}}, -3, "return frame Count = 2 != 1"},
        {"no counter", {0, {}}, -3, "return frame Count = -1 != 1"},
        {"short digest", {0, {0x00, 0x01, 0xAA}}, -5, "Frame data length != 22."},
    };
    fnd::Bytes digest;
    for (const auto& c : kCases) {
        reader.reply(0x06, 0x01, c.reply.status, c.reply.data);
        EXPECT_EQ(run([&] { return enc.sha1(bytes({1}), digest); }), c.result) << c.name;
        EXPECT_TRUE(logs.contains(c.log)) << c.name;
        // The same buffer serves all the cases, so this also shows that no earlier failure left
        // bytes in it.
        EXPECT_TRUE(digest.empty()) << c.name;
    }
    // The count is right but no digest follows, and SHA-256 needs 2 + 32 = 34 bytes.
    reader.reply(0x06, 0x02, 0, {0x00, 0x01});
    EXPECT_EQ(run([&] { return enc.sha256(bytes({1}), digest); }), -5);
    EXPECT_TRUE(logs.contains("Frame data length != 34."));
    uint8_t small[19];
    // The calls from here on have unusable arguments and must leave this count unchanged.
    const size_t before = sent();
    EXPECT_EQ(run([&] { return enc.command().sha1(small, 1, small, 19); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: sha1buf.length = 19 < 20 "));
    // The buffer is also too short for a 32-byte digest, yet the expected log names the null
    // message.
    EXPECT_EQ(run([&] { return enc.command().sha256(nullptr, 1, small, 19); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: msg == null."));
    EXPECT_EQ(run([&] { return enc.command().sha256(small, 1, nullptr, 32); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: sha256buf == NULL."));
    EXPECT_EQ(sent(), before);
}

TEST_F(ArqCrypto, KeyedCiphers) {
    const fnd::Bytes key16 = pattern(16), key24 = pattern(24), data = pattern(16);
    // The two replies differ in length because the return value is the number of result bytes: 16
    // for the first command and 8 for the second.
    reader.reply(0x06, 0x03, 0, pattern(16));
    reader.reply(0x06, 0x04, 0, pattern(8));
    fnd::Bytes out;
    EXPECT_EQ(run([&] { return enc.desOperationMode(1, key16, data, out); }), 16);
    EXPECT_EQ(out, pattern(16));
    // A DES request is the mode, eight key bytes and the data, with no length for the key. The
    // 3DES request further down does carry one, 0x18 for 24 bytes, because its key may be 16 or 24
    // bytes long.
    fnd::Bytes expected{1};
    expected.insert(expected.end(), key16.begin(), key16.begin() + 8);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(lastParams(), expected) << "only the first 8 key bytes";
    EXPECT_EQ(run([&] { return enc.des3OperationMode(0, key24, data, out); }), 8);
    expected = {0, 0x18};
    expected.insert(expected.end(), key24.begin(), key24.end());
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(lastParams(), expected);

    struct Arg {
        const char* name;
        std::function<int()> call;
        const char* log;
    };
    const fnd::Bytes twelve = pattern(12);
    // Each entry breaks one rule: a DES key has at least 8 bytes, a 3DES key 16 or 24, and the
    // data is a multiple of 8, so 12 bytes leave a remainder of 4. The uneven spaces in the
    // expected texts belong to the logged messages and must be kept for the match.
    const Arg kArgs[] = {
        {"des short key", [&] { return enc.desOperationMode(1, pattern(7), data, out); }, "Bad args: keybuf.length = 7   < 8"},
        {"des 12 data bytes", [&] { return enc.desOperationMode(1, key16, twelve, out); }, "Bad args: datalen % 8 = 4  != 0"},
        {"des no key", [&] { return enc.desOperationMode(1, std::nullopt, data, out); }, "Bad args: keybuf == null."},
        {"3des 8-byte key", [&] { return enc.des3OperationMode(1, pattern(8), data, out); },
         "Only 16/24-Bytes keylen allowed. keylen = 8"},
        {"3des 12 data bytes", [&] { return enc.des3OperationMode(1, key16, twelve, out); },
         "Bad args: datalen % 8 =  4 != 0"},
        {"3des no data", [&] { return enc.des3OperationMode(1, key16, std::nullopt, out); }, "Bad args: databuf == null."},
    };
    const size_t before = sent();
    for (const auto& a : kArgs) {
        EXPECT_EQ(run(a.call), -2) << a.name;
        EXPECT_TRUE(logs.contains(a.log)) << a.name;
    }
    EXPECT_EQ(sent(), before);

    struct Status {
        uint8_t id;
        uint16_t status;
        int result;
        const char* log;
    };
    // The two commands read the same status differently. 0x0603 is unknown to DES, which returns
    // -5, but means a failed key to 3DES, which returns -3; 0x0601 is the other way round. A
    // change to one mapping must not be copied to the other.
    const Status kStatuses[] = {
        {0x03, 0x0601, -3, "set des key failed."},      {0x03, 0x0602, -4, "des operation failed."},
        {0x03, 0x0603, -5, "unknown error: respond = 1539   ret = 0"},
        {0x04, 0x0603, -3, "set 3des key failed."},     {0x04, 0x0604, -4, "3des operation failed."},
        {0x04, 0x0601, -5, "unknown error: respond = 1537  ret = 0"},
    };
    for (const auto& s : kStatuses) {
        reader.reply(0x06, s.id, s.status);
        auto call = [&] {
            return s.id == 0x03 ? enc.desOperationMode(1, key16, data, out) : enc.des3OperationMode(1, key16, data, out);
        };
        EXPECT_EQ(run(call), s.result) << s.status;
        EXPECT_TRUE(logs.contains(s.log)) << s.status;
    }
    // The reader succeeds with 16 bytes while the caller's buffer holds 8, so the failure arises
    // after the exchange and not in the argument checks.
    reader.reply(0x06, 0x03, 0, pattern(16));
    uint8_t eight[8];
    EXPECT_EQ(run([&] { return enc.command().desOperation(1, key16.data(), 16, data.data(), 16, eight, 8); }), -5)
        << "a result that does not fit";
}

TEST_F(ArqCrypto, EightByteResults) {
    const fnd::Bytes mac = pattern(8);
    struct Case {
        const char* name;
        uint8_t type, id;
        std::function<int(fnd::Bytes&)> call;
        fnd::Bytes params;
    };
    PinInput_II pin;
    pin.setPan("6222020000000000123");
    // Data blocks of the MAC commands follow a two-byte length, and an absent second block is sent
    // as the length 00 00. The PIN and the PAN have one-byte lengths and travel as ASCII digits,
    // with a single 0 for a missing PAN.
    const Case kCases[] = {
        {"mac", 0x06, 0x05, [&](fnd::Bytes& o) { return enc.macCalculateIndex(3, bytes({1, 2}), std::nullopt, o); },
         {3, 0x00, 0x02, 1, 2, 0x00, 0x00}},
        {"comm mac", 0x06, 0x09, [&](fnd::Bytes& o) { return enc.commMac(4, bytes({1}), bytes({9}), o); },
         {4, 0x00, 0x01, 1, 0x00, 0x01, 9}},
        {"pin cipher", 0x06, 0x06, [&](fnd::Bytes& o) { return enc.pinCipherTextIndex(1, "1234", "6222", o); },
         {1, 4, '1', '2', '3', '4', 4, '6', '2', '2', '2'}},
        {"pin cipher without PAN", 0x06, 0x06,
         [&](fnd::Bytes& o) { return enc.pinCipherTextIndex(1, "123456", std::nullopt, o); },
         {1, 6, '1', '2', '3', '4', '5', '6', 0}},
        {"pin input", 0xE3, 0x03, [&](fnd::Bytes& o) { return input.pinInput(pin, o); }, pin.outParam()},
        {"comm pin input", 0x06, 0x08, [&](fnd::Bytes& o) { return input.commPinInput(2, pin, bytes({7, 7}), o); },
         [&] {
             // Builds the expected request in place: the index 2, the PIN record exactly as
             // outParam() gives it, then the second block behind its two-byte length.
             fnd::Bytes p{2};
             const fnd::Bytes r = pin.outParam();
             p.insert(p.end(), r.begin(), r.end());
             p.insert(p.end(), {0x00, 0x02, 7, 7});
             return p;
         }()},
    };
    for (const auto& c : kCases) {
        reader.reply(c.type, c.id, 0, mac);
        fnd::Bytes out;
        EXPECT_EQ(run([&] { return c.call(out); }), 0) << c.name;
        EXPECT_EQ(out, mac) << c.name;
        EXPECT_EQ(lastParams(), c.params) << c.name;
        struct Bad {
            sim::ArqReply reply;
            int result;
        };
        // A status of 0x83 and a low byte gives -3000 less that byte, so 0x8307 becomes -3007,
        // even though a full result comes with it. An unknown status and a successful reply of 7
        // bytes both give -3.
        const Bad kBad[] = {{{0x8307, mac}, -3007}, {{0x0699, mac}, -3}, {{0, pattern(7)}, -3}};
        for (const auto& b : kBad) {
            reader.reply(c.type, c.id, b.reply.status, b.reply.data);
            fnd::Bytes none;
            EXPECT_EQ(run([&] { return c.call(none); }), b.result) << c.name << " " << b.reply.status;
            EXPECT_TRUE(none.empty()) << c.name;
        }
    }
    // The commands word the same failure with different spacing, so the texts are looked up once
    // the loop has run them all. 1689 is 0x0699 in decimal.
    for (const char* text : {"Frame data length = 7 != 8", "Frame data length = 7  != 8",
                             "unknown error: respond = 1689   ret = 0", "serious error: respond = 0 , ret = 0.",
                             "serious error: respond = 1689 ret = 0 "})
        EXPECT_TRUE(logs.contains(text)) << text;
}

// The record holds the time-out in one byte, so 300 seconds show as 0xFF in the parameters, while
// the host still waits the full 300. The limit length refuses 3 and 13 and takes 6. setPan returns
// the number of digits stored, or -2 for 256, which a one-byte length cannot express.
TEST_F(ArqCrypto, PinEntryWaitsForTheRecordsTimeOut) {
    PinInput_II pin;
    pin.setTimeOutS(300);
    EXPECT_EQ(pin.outParam()[3], 0xFF);
    EXPECT_EQ(pin.setLimitLen(3), -1);
    EXPECT_EQ(pin.setLimitLen(13), -1);
    EXPECT_EQ(pin.setLimitLen(6), 0);
    EXPECT_EQ(pin.setPan(""), 0);
    EXPECT_EQ(pin.setPan(std::string(256, '1')), -2);
    EXPECT_EQ(pin.setPan("12345"), 5);
    // The refused values have left no trace: the record holds the limit 6 and then the five digits
    // behind their length.
    EXPECT_EQ(pin.outParam(), bytes({0, 0, 0, 0xFF, 6, 5, '1', '2', '3', '4', '5'}));
    fnd::Bytes out;
    expectTimeOutAt([&] { return input.pinInput(pin, out); }, 300s);
    expectTimeOutAt([&] { return input.commPinInput(1, pin, std::nullopt, out); }, 300s);
    EXPECT_EQ(run([&] { return input.command().pinInput(nullptr, nullptr, 0); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: result = 0"));
}

// A PIN of 3 or 13 digits is refused, as is a missing one, whereas a missing PAN is allowed. The
// PAN's length has to fit one byte, so 256 digits are too many.
TEST_F(ArqCrypto, PinCipherRefusesBadPinsAndPansBeforeSending) {
    fnd::Bytes out;
    struct Case {
        std::optional<std::string> pin, pan;
        const char* log;
    };
    const Case kCases[] = {
        {"123", "6222", "Bad args: password.length = 3"},
        {"1234567890123", "6222", "Bad args: password.length = 13"},
        {std::nullopt, "6222", "Bad args: password == null."},
        {"1234", std::string(256, '6'), "Bad args: pan.length = 256"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(run([&] { return enc.pinCipherTextIndex(1, c.pin, c.pan, out); }), -2) << c.log;
        EXPECT_TRUE(logs.contains(c.log)) << c.log;
    }
    // The result is always eight bytes long here, so a 7-byte buffer is turned down before
    // anything is sent.
    uint8_t seven[7];
    EXPECT_EQ(run([&] { return enc.command().pinCipherText(1, "1234", nullptr, seven, 7); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: retPin.length = 7"));
    // Zero can be expected outright because googletest builds a new fixture, and with it a new
    // simulated reader, for each test.
    EXPECT_EQ(sent(), 0u);
    // No PIN ever reaches the log.
    for (const auto& line : logs.messages()) EXPECT_EQ(line.find("1234"), std::string::npos) << line;
}

TEST_F(ArqCrypto, VariableLengthResults) {
    const fnd::Bytes cipher = pattern(40);
    fnd::Bytes out;
    reader.reply(0x06, 0x0B, 0, cipher);
    const std::string track2(37, '5');
    EXPECT_EQ(run([&] { return enc.commTrackEncrypt(6, track2, "", std::nullopt, out); }), 40);
    EXPECT_EQ(out, cipher);
    // The index 6 is followed by the block length 39 in BCD, which counts the length byte 0x25
    // (37), the 37 digits of track 2 and the zero length of track 3. The last two zeros are the
    // length of the absent second block. The explicit 4 is needed because the literal contains a
    // zero byte that would otherwise end the string.
    EXPECT_EQ(lastParams(), fnd::bytesOf(std::string("\x06\x00\x39\x25", 4) + track2 + std::string(3, '\0')));
    EXPECT_TRUE(logs.contains("commTrackEncrypt"));

    struct Case {
        const char* name;
        uint8_t id;
        std::function<int(fnd::Bytes&)> call;
    };
    const Case kCases[] = {
        {"track", 0x07, [&](fnd::Bytes& o) { return enc.trackEncryptIndex(1, pattern(8), bytes({1}), o); }},
        {"data", 0x0A, [&](fnd::Bytes& o) { return enc.commDataEncrypt(1, pattern(8), std::nullopt, o); }},
        {"comm track", 0x0B, [&](fnd::Bytes& o) { return enc.commTrackEncrypt(1, "1234", "5", std::nullopt, o); }},
    };
    for (const auto& c : kCases) {
        reader.reply(0x06, c.id, 0, cipher);
        fnd::Bytes o;
        EXPECT_EQ(run([&] { return c.call(o); }), 40) << c.name;
        EXPECT_EQ(o, cipher) << c.name;
        reader.reply(0x06, c.id, 0x8301);
        EXPECT_EQ(run([&] { return c.call(o); }), -3001) << c.name;
        reader.reply(0x06, c.id, 0x0601);
        EXPECT_EQ(run([&] { return c.call(o); }), -3) << c.name;
    }
    uint8_t eight[8];
    // The 9-byte result does not fit 8 bytes. This returns -2 like a refused argument, but only
    // after the exchange, so the request count is taken afterwards.
    reader.reply(0x06, 0x07, 0, pattern(9));
    EXPECT_EQ(run([&] { return enc.command().trackEncrypt(1, eight, 8, nullptr, 0, eight, 8); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: recbuf == null || ret > recbuf.length"));
    const size_t before = sent();
    // Track 2 is required, while an empty track 3 was accepted at the start of the test.
    EXPECT_EQ(run([&] { return enc.commTrackEncrypt(1, "", "1", std::nullopt, out); }), -2) << "no track 2";
    // A track's length is one byte: a longer track is refused, never sent with a wrapped length.
    EXPECT_EQ(run([&] { return enc.commTrackEncrypt(1, std::string(256, '5'), "", std::nullopt, out); }), -2);
    EXPECT_EQ(run([&] { return enc.commTrackEncrypt(1, "1234", std::string(300, '6'), std::nullopt, out); }), -2);
    // The buffer must hold at least 8 bytes whatever the reader would return, so 7 is refused up
    // front.
    EXPECT_EQ(run([&] { return enc.command().commDataEncrypt(1, eight, 8, nullptr, 0, eight, 7); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: recbuf.length = 7 < 8"));
    EXPECT_EQ(sent(), before);
    // Parameters past the link's 1024 bytes are refused by the link, unsent.
    EXPECT_EQ(run([&] { return enc.commDataEncrypt(1, pattern(1020), std::nullopt, out); }), -1);
    // The two blocks come to 1100 bytes, past the limit even without their index and lengths. The
    // code is -1, an exchange failure, and not the -2 of the argument checks.
    EXPECT_EQ(run([&] { return enc.trackEncryptIndex(1, pattern(1000), pattern(100), out); }), -1);
    EXPECT_EQ(sent(), before);
    EXPECT_TRUE(logs.contains("IO Error!"));
}

}  // namespace
}  // namespace zf200::testing
