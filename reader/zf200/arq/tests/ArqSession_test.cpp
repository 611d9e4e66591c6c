// A whole session as the card flow runs it: one worker thread issues the commands one after another while the
// simulated reader's replies arrive in 20-byte chunks on the main queue.
#include <gtest/gtest.h>

#include "platform/foundation/Crypto.h"
#include "reader/zf200/arq/ArqEmvLibCpp.h"
#include "reader/zf200/arq/ArqEncryptionCpp.h"
#include "reader/zf200/arq/ArqMagcCpp.h"
#include "reader/zf200/arq/ArqMiscCpp.h"
#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

class ArqSession : public ArqRig {};

TEST_F(ArqSession, ACardSessionThenSilenceThenRecovery) {
    ArqMisc misc{pipe};
    ArqEncryption enc{pipe};
    ArqMagc magc{pipe};
    ArqEmvLib emv{pipe};

    sim::ArqSwipedCard card;
    card.account = bytes({0x62, 0x25, 0x88, 0x00, 0x00, 0x00, 0x12, 0x34, 0x5F, 0xFF});
    card.expiry = fnd::bytesOf("3012");
    card.service = fnd::bytesOf("220");
    card.track2 = "6225880000001234=30122200000000000";
    card.track3 = "996225880000001234=1561560000000000000003000000214000030120=000000000000=000000000000=00000000";
    reader.swipe(card);
    const fnd::Bytes pinBlock = bytes({0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81});
    const fnd::Bytes chip = fnd::Bytes(180, 0x9F);
    reader.setEmvOutcome(sim::SimArqReader::emvOutcome(1, 0, pinBlock, chip));

    std::vector<int> results;
    std::vector<fnd::Bytes> info;
    fnd::Bytes digest;
    MagcCard swiped;
    EmvReturn outcome;
    const fnd::Bytes message = fnd::Bytes(2500, 0x61);
    auto session = [&] {
        results.push_back(misc.echoWithOutPermissionTimeout(3000));
        results.push_back(misc.setDate("20261212203000"));
        for (int i = 1; i <= 6; ++i) {
            fnd::Bytes entry;
            results.push_back(misc.getSystemInfoIndex(i, entry));
            info.push_back(entry);
        }
        results.push_back(enc.sha256(message, digest));
        results.push_back(magc.magcRead(swiped));
        EmvParam param;
        param.setTransType(1);
        param.setCash(88.8);
        results.push_back(emv.startEmv(param, outcome));
        return 0;
    };
    EXPECT_EQ(run(session), 0);
    EXPECT_EQ(results, (std::vector<int>{0, 0, 5, 5, 5, 5, 5, 5, 0, 0, 0}));
    EXPECT_EQ(info[5], fnd::bytesOf("INFO6"));
    EXPECT_EQ(reader.date(), "20261212203000");
    EXPECT_EQ(digest, fnd::crypto::sha256(message));
    ASSERT_TRUE(swiped.getTrack3Data());
    EXPECT_EQ(*swiped.getTrack3Data(), fnd::bytesOf(card.track3));
    EXPECT_EQ(outcome.getTransRet(), 1);
    EXPECT_EQ(fnd::Bytes(outcome.getPin().begin(), outcome.getPin().end()), pinBlock);
    EXPECT_EQ(fnd::Bytes(outcome.getData().begin(), outcome.getData().end()), chip);
    // One request each, sequences 2 upwards, all well formed.
    ASSERT_EQ(sent(), 1u + 1 + 6 + 3 + 1 + 1);
    for (size_t i = 0; i < sent(); ++i) EXPECT_EQ(reader.requests()[i].sequence, i + 2);
    EXPECT_TRUE(reader.rejected().empty());

    // The reader falls silent: the next command ends at its time-out, and the one after succeeds.
    expectTimeOutAt([&] { return misc.echoWithOutPermissionTimeout(3000); }, 3s);
    EXPECT_EQ(run([&] { return misc.echoWithOutPermissionTimeout(3000); }), 0);

    // No card data reaches the log.
    for (const auto& line : logs.messages()) {
        EXPECT_EQ(line.find("6225880000001234"), std::string::npos) << line;
        EXPECT_EQ(line.find(fnd::toHex(pinBlock)), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace zf200::testing
