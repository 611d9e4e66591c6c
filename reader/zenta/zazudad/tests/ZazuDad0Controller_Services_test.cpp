// The device and card service commands of the ZazuDad engine: payloads, history clearing and refusals.
#include "reader/zenta/zazudad/tests/ZazuDad0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

class ZazuDadServices : public ZazuDadFixture {
protected:
    // Runs the call with one unrelated entry in the link's history; returns whether it was cleared.
    bool clearsHistory(const std::function<void()>& call) {
        link->history = {fnd::Dictionary{{"cCmdID", 0x33}}};
        call();
        // Looks at the front entry and not at the size: the recording link adds each frame it
        // sends to the same history, so a cleared history need not be empty.
        const bool cleared = link->history.empty() ||
                             link->history.front()["cCmdID"].intValue() != 0x33;
        return cleared;
    }
};

TEST_F(ZazuDadServices, BuildersSendTheirCommandAndPayload) {
    struct Case {
        const char* what;
        std::function<void(ZazuDad0Controller&)> call;
        uint8_t id;
        fnd::Bytes payload;
        // Whether the builder empties the link's history by the time it returns, before its
        // delayed frame goes out.
        bool historyCleared;
    };
    // The longest value accepted: 240 hex digits make 120 bytes of 0xAA, and with the leading 0x10
    // a payload of 121 bytes.
    const std::string tlv240(240, 'A');
    // An APDU starts with its length in two bytes, high byte first, so 0x1234 becomes 12 34; the
    // padded form puts 00 00 there. Encrypted data starts with 0x10, the number of blocks and the
    // block's index counted from 1, and empty input still makes one block.
    const Case kCases[] = {
        {"getDeviceInfo", [](auto& e) { e.getDeviceInfo(); }, 0x08, {0x10}, true},
        {"readTerminalSetting", [](auto& e) { e.readTerminalSetting("DF8104"); }, 0x48, {0x10, 0xDF, 0x81, 0x04}, true},
        {"updateTerminalSetting", [](auto& e) { e.updateTerminalSetting("DF810401AA"); }, 0x46,
         {0x10, 0xDF, 0x81, 0x04, 0x01, 0xAA}, true},
        {"updateTerminalSetting 240", [&](auto& e) { e.updateTerminalSetting(tlv240); }, 0x46,
         [] { fnd::Bytes b{0x10}; b.resize(121, 0xAA); return b; }(), true},
        {"startGetPhoneNumber", [](auto& e) { e.startGetPhoneNumber(); }, 0x72, {0x10}, true},
        {"cancelGetPhoneNumber", [](auto& e) { e.cancelGetPhoneNumber(); }, 0x74, {0x02}, false},
        {"powerOnIcc", [](auto& e) { e.powerOnIcc(); }, 0x26, {0x10}, false},
        {"powerOffIcc", [](auto& e) { e.powerOffIcc(); }, 0x28, {0x10}, false},
        {"sendApdu", [](auto& e) { e.sendApdu("00A40400", 0x1234); }, 0x78, {0x12, 0x34, 0x00, 0xA4, 0x04, 0x00}, false},
        {"sendApduWithPkcs7Padding", [](auto& e) { e.sendApduWithPkcs7Padding("00B0"); }, 0x78, {0x00, 0x00, 0x00, 0xB0},
         false},
        {"BTv4PowerOff", [](auto& e) { e.BTv4PowerOff(); }, 0x34, {}, false},
        {"encryptData", [](auto& e) { e.encryptData("0102"); }, 0x42, {0x10, 0x01, 0x01, 0x01, 0x02}, false},
        {"encryptData empty", [](auto& e) { e.encryptData(""); }, 0x42, {0x10, 0x01, 0x01}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clearsHistory([&] { c.call(*engine); }), c.historyCleared);
        // Passes the 0.12 s send delay but stays well below the shortest wait for an answer, 1 s,
        // so exactly one frame is expected.
        advance(200ms);
        const auto sent = link->takeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, c.id);
        EXPECT_EQ(sent[0].data, c.payload);
        EXPECT_TRUE(calls().empty());
        // Stops the timer of a command nobody answers, so that its resends do not land in the next
        // row.
        engine->ResetTimerAndResetTempData();
    }
    // The APDU forms set the flag that chooses the form of the answer.
    engine->sendApduWithPkcs7Padding("00B0");
    EXPECT_TRUE(engine->cmdTempData().isSendApduWithPkcs7);
    engine->sendApdu("00B0", 2);
    EXPECT_FALSE(engine->cmdTempData().isSendApduWithPkcs7);
}

TEST_F(ZazuDadServices, RefusedInputSendsNothing) {
    struct Case {
        const char* what;
        std::function<void(ZazuDad0Controller&)> call;
        std::string error;
        // True when the refusal also puts the host into state 1; only the data that is too long
        // for encryption does so.
        bool idles;
    };
    const std::string tooLong = "ErrorType_InvalidInput_InvalidDataFormat: Data is too long.";
    // The rows also fix the order of the checks: 241 digits are both too many and odd, and the
    // length is what gets reported, while 239 digits fail as hex. The APDU length has to fit its
    // two bytes, so 65536 is the first value refused. Encryption takes at most 255 blocks of 480
    // digits, 122400 in all, as the block count is a single byte.
    const Case kCases[] = {
        {"read empty", [](auto& e) { e.readTerminalSetting(""); },
         "error 48 ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.", false},
        {"read odd", [](auto& e) { e.readTerminalSetting("DF810"); },
         "error 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"read not hex", [](auto& e) { e.readTerminalSetting("DF81ZZ"); },
         "error 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"update empty", [](auto& e) { e.updateTerminalSetting(""); },
         "error 48 ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.", false},
        {"update 241", [](auto& e) { e.updateTerminalSetting(std::string(241, 'A')); },
         "error 48 ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.", false},
        {"update 239", [](auto& e) { e.updateTerminalSetting(std::string(239, 'A')); },
         "error 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"encrypt 255 blocks and a digit", [](auto& e) { e.encryptData(std::string(255 * 480 + 1, '1')); },
         "error 49 " + tooLong, true},
        {"apdu 65536", [](auto& e) { e.sendApdu("00", 65536); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", false},
        {"apdu negative", [](auto& e) { e.sendApdu("00", -1); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", false},
        {"apdu odd", [](auto& e) { e.sendApdu("00A", 2); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Emptied so that the state looked at below can only come from this call.
        host->states.clear();
        c.call(*engine);
        advance(1s);
        EXPECT_TRUE(link->takeSent().empty());
        EXPECT_EQ(calls(), Calls{c.error});
        EXPECT_EQ(host->lastState() == 1, c.idles);
    }
}

TEST_F(ZazuDadServices, RefusedApduLeavesThePreviousCommandRunning) {
    NEEDS_VIRTUAL_TIME();
    sendOut("kCmdSet_GetDeviceInfo_0x08");
    engine->sendApdu("00", 65536);
    advance(20s);
    // The first send and all eight resends: the refused APDU neither stopped the timer nor
    // replaced the command in the scratch record.
    EXPECT_EQ(countSent(0x08), 9u);
}

TEST_F(ZazuDadServices, EncryptDataSendsEveryBlockInTurn) {
    // Fills all 255 blocks. The digits at 0 and 480 mark the starts of the first two blocks, which
    // therefore begin with the bytes 0x10 and 0x20 and can be told apart in the frames.
    std::string data(255 * 480, '0');
    data[0] = '1';
    data[480] = '2';
    engine->encryptData(data);
    advance(200ms);
    auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    // Three header bytes and 240 data bytes, the 480 hex digits of one block.
    ASSERT_EQ(sent[0].data.size(), 3u + 240u);
    EXPECT_EQ((fnd::Bytes(sent[0].data.begin(), sent[0].data.begin() + 4)), (fnd::Bytes{0x10, 0xFF, 0x01, 0x10}));
    // The reply decoder moves to the next block.
    engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.currSendEncryptDataIndex = 2; });
    // Index 2 takes the digits from 480 on, under the header 10 FF 02. Only 200 ms have passed
    // since the first block, well within its 2 s wait, so the one frame expected here is not a
    // resend.
    engine->sendCommand_encryptData(2);
    advance(200ms);
    sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ((fnd::Bytes(sent[0].data.begin(), sent[0].data.begin() + 4)), (fnd::Bytes{0x10, 0xFF, 0x02, 0x20}));
    // Past the last block nothing goes.
    engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.currSendEncryptDataIndex = 256; });
    // There are 255 blocks, so 256 is the first index without data; it must produce no frame at
    // all.
    engine->sendCommand_encryptData(256);
    advance(200ms);
    EXPECT_TRUE(link->takeSent().empty());
}

}  // namespace
}  // namespace zenta::testing
