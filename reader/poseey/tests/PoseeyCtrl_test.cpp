// Device control: how each reply reaches its delegate, and the requests' gate.
#include <gtest/gtest.h>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/poseey/PoseeyCtrl.h"

namespace poseey {
namespace {

// Records each reply as one line of text in a single list, so a test can compare both which
// delegate was called and what it was given. Pointer arguments are printed at a fixed width,
// whatever length comes with them. The padding behind short data, and a length that disagrees with
// the data, therefore show up in the text.
struct Calls : BootDelegate, GetPanDelegate, DesMsrDelegate, CancelCmdDelegate, DesPinDelegate, InitialDelegate,
               CalMacDelegate, PowerOffDelegate {
    std::vector<std::string> got;
    static std::string hex(const uint8_t* p, size_t n) { return fnd::toHex({p, n}); }
    void bootCallback(uint8_t status, fnd::ByteView psam, uint8_t battery, const std::string& sw, const std::string& hw) override {
        got.push_back("boot " + std::to_string(status) + " " + fnd::toHex(psam) + " " + std::to_string(battery) + " " + sw +
                      " " + hw);
    }
    // Reads 20 bytes even when `len` is 3, so the caller has to pass a full 20-byte field. That is
    // how the zero padding after a short card number gets checked.
    void getPanCallback(uint8_t status, const uint8_t* pan, uint8_t len) override {
        got.push_back("pan " + std::to_string(status) + " " + hex(pan, 20) + " " + std::to_string(len));
    }
    // The three 4-byte values are joined without spaces, so 12 bytes print as one 24-digit word.
    // Of the track data the first 6 bytes are shown, enough to see where 4 bytes of data end.
    void desMsrCallback(uint8_t status, int t2, int t3, const uint8_t* exp, const uint8_t* masked, const uint8_t* tr,
                        const uint8_t* mr, const uint8_t* mac, const uint8_t* tracks, int len) override {
        got.push_back("msr " + std::to_string(status) + " " + std::to_string(t2) + " " + std::to_string(t3) + " " +
                      hex(exp, 2) + " " + hex(masked, 4) + " " + hex(tr, 4) + hex(mr, 4) + hex(mac, 4) + " " +
                      hex(tracks, 6) + " " + std::to_string(len));
    }
    void cancelCmdCallback(uint8_t status) override { got.push_back("cancel " + std::to_string(status)); }
    void desPinCallback(uint8_t status, const uint8_t* data, uint8_t len) override {
        got.push_back("pin " + std::to_string(status) + " " + hex(data, 20) + " " + std::to_string(len));
    }
    void initialCallback(uint8_t status) override { got.push_back("initial " + std::to_string(status)); }
    void calMacCallback(uint8_t status, const uint8_t* data, int len) override {
        got.push_back("mac " + std::to_string(status) + " " + hex(data, 8) + " " + std::to_string(len));
    }
    void powerOffCallback(uint8_t status) override { got.push_back("off " + std::to_string(status)); }
};

// Lays the bytes over the record from its first byte, as a received frame would lie. The hex may
// stop early, but it has to fit the record, because the copy takes its length from the text alone.
PoseeyCmd_T record(const std::string& hex) {
    PoseeyCmd_T r;
    const auto bytes = fnd::fromHex(hex).value();
    std::copy(bytes.begin(), bytes.end(), &r.at(0));
    return r;
}

class PoseeyCtrlTest : public ::testing::Test {
protected:
    std::shared_ptr<PoseeyCtrl> ctrl = PoseeyCtrl::getPoseeyCtrl();
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    // One object serves as all eight delegates, so a reply sent to the wrong one still lands in
    // `got` and fails the comparison by its leading word.
    void SetUp() override {
        ctrl->bootDelegate = calls;
        ctrl->getPanDelegate = calls;
        ctrl->desMsrDelegate = calls;
        ctrl->cancelCmdDelegate = calls;
        ctrl->desPinDelegate = calls;
        ctrl->initialDelegate = calls;
        ctrl->calMacDelegate = calls;
        ctrl->powerOffDelegate = calls;
    }
    void TearDown() override { ctrl->close(); }
};

// Feeds complete replies straight into `cmdRspDelegate`, past the audio path. Byte 3 is the code
// and byte 4 the status, but code 03 also needs `msrType` (1 for the card number, 2 for a swipe)
// and code 05 needs `desDataType` (2 for a MAC) to pick the delegate.
TEST_F(PoseeyCtrlTest, RepliesReachTheirDelegates) {
    const std::string zeros20(40, '0');
    struct Case {
        const char* name;
        int msrType;
        uint8_t desDataType;
        std::string reply;  // from byte 0; the checksum is not looked at here
        std::string call;   // empty: no call
    };
    // In the swipe rows byte 5 is n, and the track data is what remains after 36 bytes: 2 track
    // lengths, 2 expiry, 20 masked digits and 12 for the randoms and MAC. So n = 40 gives 4 bytes
    // and n = 38 gives 2, where the bytes themselves arrive as zeros. n = 0 turns status 0 into
    // 20. A PIN length of 0x30 = 48 is cut to the field's 20.
    const std::vector<Case> kCases = {
        {"audio level", 2, 0, "5B031100001E00A1B2C3D4E5F607185701020215", "boot 0 A1B2C3D4E5F60718 87 0215 0102"},
        {"audio level, short", 2, 0, "5B030E00001E00A1B2C3D4E5F607185701020215", ""},
        {"card number", 1, 0, "5B0308030003313233", "pan 0 313233" + zeros20.substr(6) + " 3"},
        {"swipe failure as a card number", 1, 0, "5B000203FEA5", "pan 254 " + zeros20 + " 20"},
        {"encrypted swipe, n = 40", 2, 0,
         "5B032C0300282500251200000000000000000000000000000000000000001111111122222222333333334142434400", 
         "msr 0 37 0 2512 00000000 111111112222222233333333 414243440000 4"},
        {"encrypted swipe, n = 38", 2, 0, "5B032A0300262500251200000000000000000000000000000000000000001111111122222222333333334142",
         "msr 0 37 0 2512 00000000 111111112222222233333333 000000000000 2"},
        {"encrypted swipe, no card data", 2, 0, "5B0303030000", "msr 20 0 0 0000 00000000 000000000000000000000000 000000000000 0"},
        {"swipe failure", 2, 0, "5B000203FEA5", "msr 254 0 0 0000 00000000 000000000000000000000000 000000000000 129"},
        {"PIN block", 2, 0, "5B030605000401020304", "pin 0 01020304" + zeros20.substr(8) + " 4"},
        {"PIN block, length beyond the field", 2, 4, "5B0306050030" + std::string(96, 'A'), "pin 0 " + std::string(40, 'A') + " 20"},
        {"MAC", 2, 2, "5B030C050001C0C1C2C3C4C5C6C7", "mac 0 C0C1C2C3C4C5C6C7 8"},
        {"no MAC", 2, 2, "5B030C050000C0C1C2C3C4C5C6C7", "mac 0 0000000000000000 8"},
        {"power off", 2, 0, "5B03020A00", "off 0"},
        {"initial", 2, 0, "5B03020F05", "initial 5"},
        {"stop", 2, 0, "5B0001FE00A4", "cancel 0"},
        {"public key: the PIN cannot be encrypted", 2, 4, "5B03420E00" + std::string(128, '2'), "pin 255 " + zeros20 + " 0"},
        {"public key refused", 2, 4, "5B03020E07", "pin 7 " + zeros20 + " 0"},
        {"status", 2, 0, "5B030201000102", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        calls->got.clear();
        // Normally a request sets these two before its reply comes. No request runs here, so each
        // row sets them itself and owes nothing to the row before.
        ctrl->msrType = c.msrType;
        ctrl->desDataType = c.desDataType;
        ctrl->cmdRspDelegate(record(c.reply));
        EXPECT_EQ(calls->got, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }
    EXPECT_EQ(AtCmd::getAtCmd()->getPoseeyCmdCount(), 0u) << "no request went out";
}

// Separates the two effects of an audio level reply. Stopping the detection and volume timers
// needs just the code, while writing the index file needs the full length: 0x0E is too short, 0x11
// is enough.
TEST_F(PoseeyCtrlTest, AudioLevelReplyStopsTheTimersAndStoresTheIndex) {
    ctrl->setPoseeyFlag(true);
    AtCmd::getAtCmd()->isFirstCali = false;
    ctrl->startConn();
    EXPECT_TRUE(ctrl->detecting());
    EXPECT_TRUE(ctrl->autoAdapting());
    ctrl->cmdRspDelegate(record("5B030E00001E"));
    EXPECT_FALSE(ctrl->detecting());
    EXPECT_FALSE(ctrl->autoAdapting());
    EXPECT_FALSE(fnd::Sandbox::readFile(PoseeyCtrl::iniPath())) << "a short reply writes nothing";
    ctrl->cmdRspDelegate(record("5B031100001E00A1B2C3D4E5F607185701020215"));
    EXPECT_EQ(fnd::Sandbox::readFile(PoseeyCtrl::iniPath()), fnd::Bytes{0x00});
}

TEST_F(PoseeyCtrlTest, RequestsNeedAPluggedReaderAndAnEmptyQueue) {
    auto at = AtCmd::getAtCmd();
    ctrl->getPanRequest();
    ctrl->cancelMsrRequest();
    EXPECT_EQ(at->getPoseeyCmdCount(), 0u) << "no reader";
    ctrl->setPoseeyFlag(true);
    ctrl->getPanRequest();
    EXPECT_EQ(ctrl->msrType, 1);
    // The refusal has to come before `msrType` is touched. The card number request is still
    // waiting, and a changed type would send its code 03 reply to the swipe delegate.
    ctrl->getDesMsrRequest(fnd::fromHex("41").value(), 1);
    EXPECT_EQ(ctrl->msrType, 1) << "busy: refused before anything changes";
    EXPECT_EQ(at->entry(0).code(), kCmdMsrBegin);
    ctrl->cancelMsrRequest();
    // The stop is not held back by a busy queue. It takes the place of the waiting request, so the
    // count stays 1 and entry 0 now holds the stop frame.
    EXPECT_EQ(at->getPoseeyCmdCount(), 1u);
    // The last byte is the XOR of those before it: 9B ^ 04 ^ 02 ^ FE ^ 01 = 62.
    EXPECT_EQ(fnd::toHex(at->entry(0).frame()), "9B0402FE0162");
    // The PIN under the reader's key: the PIN is kept even when the request cannot go out.
    ctrl->desPinRequestSecurity(fnd::fromHex("0102030405060708").value(), 8);
    EXPECT_EQ(fnd::toHex({ctrl->getPinDesBefore(), 8}), "0102030405060708");
}

}  // namespace
}  // namespace poseey
