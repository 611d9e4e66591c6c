/*
 * Feeds hand-built host frames to a SimArqReader and checks what it records, rejects and sends
 * back. request() builds each frame, and its arguments let a case spoil one field while the rest
 * stays valid. Both tests collect the output through setOutput() and move the world's clock
 * themselves, since replies are due in simulated time.
 */
#include "sim/readers/zf200/SimArqReader.h"

#include <gtest/gtest.h>

#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zf200/arq/CRC16.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

// A host request frame with the given fields; the CRC is computed unless `crc` says otherwise.
fnd::Bytes request(uint8_t header2, uint8_t seq, fnd::Bytes bcdLength, fnd::Bytes params,
                   std::optional<uint16_t> crc = std::nullopt, uint8_t end = 0x03) {
    fnd::Bytes f{0x02, 0x81, header2, seq, 0x00, 0x01};
    f.insert(f.end(), bcdLength.begin(), bcdLength.end());
    f.insert(f.end(), params.begin(), params.end());
    // The CRC starts at index 1, so it leaves out the leading 0x02 and covers everything up to the
    // last parameter. It goes out low byte first: 0x1234 is sent as 0x34, 0x12.
    const uint16_t c = crc.value_or(zf200::CRC16::crc16(0, f.data(), 1, int(f.size()) - 1));
    f.push_back(uint8_t(c & 0xFF));
    f.push_back(uint8_t(c >> 8));
    f.push_back(end);
    return f;
}

TEST(SimArqReader, ChecksEveryFieldOfAHostFrame) {
    struct Case {
        const char* name;
        fnd::Bytes frame;
        const char* rejected;  // null when accepted
    };
    // Except in the crc case, a bad frame still carries a CRC that fits its bytes, so only the
    // named field can reject it. The ten parameter bytes match 0x0A read as binary; it fails
    // because A is no BCD digit.
    const Case kCases[] = {
        {"good", request(0x01, 1, {0x00, 0x01}, {0x07}), nullptr},
        {"header", request(0x81, 1, {0x00, 0x00}, {}), "header"},
        {"sequence 0", request(0x01, 0, {0x00, 0x00}, {}), "sequence"},
        {"length not BCD", request(0x01, 1, {0x00, 0x0A}, fnd::Bytes(10, 0)), "length"},
        {"crc", request(0x01, 1, {0x00, 0x00}, {}, 0x1234), "crc"},
        {"end", request(0x01, 1, {0x00, 0x00}, {}, std::nullopt, 0x04), "end"},
    };
    for (const auto& c : kCases) {
        SimArqReader reader;
        std::vector<fnd::Bytes> replies;
        reader.setOutput([&](const fnd::Bytes& chunk) { replies.push_back(chunk); });
        // A rejected frame is consumed whole too.
        EXPECT_EQ(reader.receive(c.frame), int(c.frame.size()));
        // Gives a wrongly sent reply time to arrive, so that an empty list proves there was none.
        fnd::World::current()->advance(1s);
        if (c.rejected) {
            ASSERT_FALSE(reader.rejected().empty()) << c.name;
            EXPECT_EQ(reader.rejected().front(), c.rejected) << c.name;
            EXPECT_TRUE(reader.requests().empty()) << c.name;
            EXPECT_TRUE(replies.empty()) << c.name;
        } else {
            EXPECT_TRUE(reader.rejected().empty()) << c.name;
            ASSERT_EQ(reader.requests().size(), 1u) << c.name;
            EXPECT_EQ(reader.requests()[0].params, fnd::Bytes{0x07});
            ASSERT_EQ(replies.size(), 1u);
            // No reply was set for this command, so a default one comes back under the request's
            // sequence number.
            EXPECT_EQ(replies[0], SimArqReader::frame(1, 0x00, 0x01, {}));
        }
    }
}

TEST(SimArqReader, TakesFramesSplitAnyWayAndAnswersInChunksAfterItsLatency) {
    SimArqReader reader;
    reader.setLatency(50ms);
    reader.setChunkSize(4);
    reader.reply(0x00, 0x01, 0x1234, fnd::Bytes(5, 0xEE));
    std::vector<fnd::Bytes> replies;
    reader.setOutput([&](const fnd::Bytes& chunk) { replies.push_back(chunk); });
    const fnd::Bytes f = request(0x01, 9, {0x00, 0x02}, {1, 2});
    for (uint8_t b : f) reader.receive(fnd::ByteView(&b, 1));
    EXPECT_EQ(reader.requests().size(), 1u);
    auto& world = *fnd::World::current();
    world.advance(50ms);
    // At exactly the latency nothing is out yet; the timer needs kDeadlineLatency on top.
    EXPECT_TRUE(replies.empty());
    world.advance(fnd::kDeadlineLatency);
    fnd::Bytes whole;
    for (const auto& r : replies) {
        EXPECT_LE(r.size(), 4u);
        whole.insert(whole.end(), r.begin(), r.end());
    }
    EXPECT_EQ(whole, SimArqReader::frame(9, 0x00, 0x01, {0x1234, fnd::Bytes(5, 0xEE)}));
}

}  // namespace
}  // namespace sim
