/*
 * Checks the display commands and the keypad commands against the rig's simulated reader. Display
 * tests compare the parameters sent, above all how text is encoded, measured and cut or refused
 * when it is too long. Keypad tests compare the decoded input and the wait, which follows the
 * time-out passed by the caller. The two groups meet in one test, because facades on the same pipe
 * share a transceiver and with it the last time-out set.
 */
#include "reader/zf200/arq/ArqLcdCpp.h"

#include <gtest/gtest.h>

#include "reader/zf200/arq/ArqKeyCpp.h"
#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

class ArqDisplay : public ArqRig {
protected:
    ArqLcd lcd{pipe};
};

TEST_F(ArqDisplay, DrawingCommandsSendTheirParameters) {
    struct Case {
        const char* name;
        std::function<int(ArqLcd&)> call;
        uint8_t id;
        fnd::Bytes params;
    };
    // A number wider than its field is cut to the low byte, so backlight 0x102 is sent as 0x02.
    // Text and image data follow a two-byte length that counts encoded bytes: one Chinese
    // character gives 2. A missing string or image is sent as length 0 and is not an error.
    const Case kCases[] = {
        {"clear", [](ArqLcd& l) { return l.lcdClear(); }, 0x01, {}},
        {"reverse", [](ArqLcd& l) { return l.lcdReverse(1); }, 0x02, {0x01}},
        {"backlight", [](ArqLcd& l) { return l.lcdBacklight(0x102); }, 0x03, {0x02}},
        {"gray", [](ArqLcd& l) { return l.lcdGrayCtrl(7); }, 0x04, {0x07}},
        {"vline", [](ArqLcd& l) { return l.lcdVline(1, 2, 3); }, 0x05, {1, 2, 3}},
        {"hline", [](ArqLcd& l) { return l.lcdHline(4, 5, 6); }, 0x06, {4, 5, 6}},
        {"string", [](ArqLcd& l) { return l.lcdString(3, 4, "AB"); }, 0x07, {3, 4, 0x00, 0x02, 'A', 'B'}},
        {"string in GB 18030", [](ArqLcd& l) { return l.lcdString(0, 0, "中"); }, 0x07, {0, 0, 0x00, 0x02, 0xD6, 0xD0}},
        {"empty string", [](ArqLcd& l) { return l.lcdString(3, 4, ""); }, 0x07, {3, 4, 0x00, 0x00}},
        {"missing string", [](ArqLcd& l) { return l.lcdString(3, 4, std::nullopt); }, 0x07, {3, 4, 0x00, 0x00}},
        {"image", [](ArqLcd& l) { return l.lcdImg(1, 2, 8, 1, bytes({0xF0})); }, 0x08, {1, 2, 8, 1, 0x00, 0x01, 0xF0}},
        {"no image", [](ArqLcd& l) { return l.lcdImg(1, 2, 8, 1, std::nullopt); }, 0x08, {1, 2, 8, 1, 0x00, 0x00}},
        {"desk", [](ArqLcd& l) { return l.lcdShowDesk(); }, 0x0A, {}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(run([&] { return c.call(lcd); }), 0) << c.name;
        // back() on an empty list is undefined, so the test stops here if nothing was sent.
        ASSERT_FALSE(reader.requests().empty());
        EXPECT_EQ(reader.requests().back().type, 0x01) << c.name;
        EXPECT_EQ(reader.requests().back().id, c.id) << c.name;
        EXPECT_EQ(lastParams(), c.params) << c.name;
    }
}

TEST_F(ArqDisplay, TextsAndImagesPastTheParametersAreRefusedUnsent) {
    // 1020 text bytes and x, y and the length fill the 1024 parameter bytes; past that, and past the
    // length field's 9999, nothing is sent with a cut or wrapped length.
    EXPECT_EQ(run([&] { return lcd.lcdString(0, 0, std::string(1020, 'a')); }), 0);
    const size_t before = sent();
    // 1021 is one byte past what the parameters can hold, and 10000 is the first length that four
    // BCD digits cannot express. An image has two more bytes in front of its data than a text, its
    // width and height, so the same sizes are too long for it as well.
    for (const size_t n : {size_t(1021), size_t(10000), size_t(10001)}) {
        EXPECT_EQ(run([&] { return lcd.lcdString(0, 0, std::string(n, 'a')); }), -2) << n;
        EXPECT_EQ(run([&] { return lcd.lcdImg(0, 0, 8, 1, fnd::Bytes(n, 0xF0)); }), -2) << n;
    }
    EXPECT_EQ(sent(), before);
    EXPECT_TRUE(logs.contains("Bad args: data length = 10000"));
}

TEST_F(ArqDisplay, DialogSendsEachLineWithItsColumnAndLength) {
    MposDialogContent dialog;
    dialog.setTitle(2, "T");
    dialog.setLine1(0, "ab");
    dialog.setLine3(5, "");
    EXPECT_EQ(run([&] { return lcd.lcdShowDialog(dialog); }), 0);
    EXPECT_EQ(lastParams(), bytes({2, 1, 'T', 0, 2, 'a', 'b', 0, 0, 5, 0}));
}

TEST_F(ArqDisplay, DialogCutsALongLineOnACharacterBoundary) {
    // 200 two-byte characters: 400 bytes, cut to 127 characters (254 bytes) so no character is split.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "中";
    MposDialogContent dialog;
    dialog.setTitle(1, text);
    dialog.setLine1(0, std::string(300, 'x'));
    EXPECT_EQ(run([&] { return lcd.lcdShowDialog(dialog); }), 0);
    const fnd::Bytes p = lastParams();
    // Four entries of two header bytes each, with 254 and 255 bytes of text in the first two, make
    // 517. Stopping on a mismatch keeps the indexes below within the buffer.
    ASSERT_EQ(p.size(), size_t(2 + 254 + 2 + 255 + 2 + 2));
    EXPECT_EQ(p[1], 254);
    EXPECT_EQ(p[254], 0xD6);
    EXPECT_EQ(p[255], 0xD0);
    EXPECT_EQ(p[257], 255);
}

TEST_F(ArqDisplay, StatusAndExchangeFailures) {
    reader.reply(0x01, 0x01, 0x0101);
    EXPECT_EQ(run([&] { return lcd.lcdClear(); }), -2);
    EXPECT_TRUE(logs.contains("unknown error: respond = 257  ret =  0"));
    reader.reply(0x01, 0x0A, 0x0101);
    // A timed-out exchange is still logged for the idle screen below, so it is the reader's status
    // that goes unheeded, not the link.
    EXPECT_EQ(run([&] { return lcd.lcdShowDesk(); }), 0) << "the idle screen ignores the status";
    expectTimeOutAt([&] { return lcd.lcdClear(); }, 3s);
    EXPECT_TRUE(logs.contains("IO Error!"));
    expectTimeOutAt([&] { return lcd.lcdShowDesk(); }, 3s);
    EXPECT_TRUE(logs.contains("IO Error! ret -1"));
    const auto lines = logs.lines();
    // The log tag joins the facade's name and the method's, so the failure can be traced to the
    // call that made it.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) {
        return l.tag == "ArqLcdCpp.lcdClear" && l.level == fnd::LogLevel::Error;
    }));
}

TEST_F(ArqDisplay, BacklightKeepsTheTimeOutOfTheCommandBefore) {
    ArqKey key{pipe};  // shares the transceiver that the display facade installed before it
    ArqLcd display{pipe};
    reader.reply(0x02, 0x01, 0, {0x31});
    uint8_t code = 0;
    EXPECT_EQ(run([&] { return key.getKey(code, 20000); }), 0);
    // The backlight command sets no time-out of its own. The key request before it asked for 20000
    // ms and waited one second more, so 21 seconds still apply here instead of the usual 3.
    expectTimeOutAt([&] { return display.lcdBacklight(1); }, 21s);
}

class ArqKeypad : public ArqRig {
protected:
    ArqKey key{pipe};
};

TEST_F(ArqKeypad, GetKeySendsItsTimeOutAndWaitsOneSecondLonger) {
    reader.reply(0x02, 0x01, 0, {0x0D});
    uint8_t code = 0;
    EXPECT_EQ(run([&] { return key.getKey(code, 20000); }), 0);
    EXPECT_EQ(code, 0x0D);
    // The time-out goes out in milliseconds as eight BCD digits: 20000 is 00 02 00 00. The extra
    // second lets the reader report its own time-out before the host gives up.
    EXPECT_EQ(lastParams(), bytes({0x00, 0x02, 0x00, 0x00}));
    expectTimeOutAt([&] { return key.getKey(code, 20000); }, 21s);
    EXPECT_EQ(run([&] { return key.command().getKey(nullptr, 1000); }), -2);
    EXPECT_TRUE(logs.contains("Bad args: keyval == null"));
}

TEST_F(ArqKeypad, StatusTable) {
    struct Case {
        uint16_t status;
        int getKey, getAsciiStr, getTransAmount;
        const char* log;
    };
    // 0x0203 means that the user pressed ESC to the string and amount commands, but is unknown to
    // getKey. All three return -5 for it. For getKey that is also the code of other unknown
    // statuses, while the other two use -6 for those.
    const Case kCases[] = {
        {0x0201, -3, -3, -3, "get key failed."},
        {0x0202, -4, -4, -4, "TimeOut: No Key Pressed."},
        {0x0203, -5, -5, -5, "unknown error: respond = 515"},
        {0x0299, -5, -6, -6, "unknown error: respond = 665"},
    };
    for (const auto& c : kCases) {
        reader.reply(0x02, 0x01, c.status);
        reader.reply(0x02, 0x02, c.status);
        reader.reply(0x02, 0x03, c.status);
        uint8_t code = 0;
        fnd::Bytes out;
        // Texts logged for the status before would otherwise satisfy the checks of this one.
        logs.clear();
        EXPECT_EQ(run([&] { return key.getKey(code, 1000); }), c.getKey) << c.status;
        EXPECT_TRUE(logs.contains(c.log)) << c.status;
        EXPECT_EQ(run([&] { return key.getAsciiStrNWriteAtX(0, 0, 1, 6, 1, 0, 1000, out); }), c.getAsciiStr);
        EXPECT_EQ(run([&] { return key.getTransAmountAtX(0, 0, 1000, out); }), c.getTransAmount);
        EXPECT_TRUE(out.empty());
        if (c.status == 0x0203) {
            EXPECT_TRUE(logs.contains("user press ESC to quit."));
        }
    }
}

TEST_F(ArqKeypad, StringsAndAmounts) {
    // The first byte counts the characters, so 0x77 lies past the three that are taken and must
    // not show up in the result.
    reader.reply(0x02, 0x02, 0, bytes({3, '1', '2', '3', 0x77}));
    fnd::Bytes typed;
    EXPECT_EQ(run([&] { return key.getAsciiStrNWriteAtX(1, 2, 3, 4, 5, 6, 30000, typed); }), 3);
    EXPECT_EQ(typed, fnd::bytesOf("123"));
    EXPECT_EQ(lastParams(), bytes({1, 2, 3, 4, 5, 6, 0x00, 0x03, 0x00, 0x00}));
    // The reply above still answers this call, so three characters meet a buffer of two. Nothing
    // is shortened to fit; the call fails with -6.
    uint8_t small[2];
    EXPECT_EQ(run([&] { return key.command().getAsciiStr(0, 0, 0, 0, 0, 0, 1000, small, 2); }), -6)
        << "three characters do not fit two bytes";
    // The count claims nine characters and one follows, so it has to be compared with the reply's
    // length before copying.
    reader.reply(0x02, 0x02, 0, bytes({9, '1'}));
    EXPECT_EQ(run([&] { return key.getAsciiStrNWriteAtX(1, 2, 3, 4, 5, 6, 1000, typed); }), -6)
        << "a count past the reply";
    EXPECT_EQ(run([&] { return key.command().getAsciiStr(0, 0, 0, 0, 0, 0, 1000, nullptr, 0); }), -2);

    // An amount is six bytes and is handed over as received, without conversion to a number. The
    // two-byte reply at the end is therefore a failure, not a small amount.
    reader.reply(0x02, 0x03, 0, bytes({0, 0, 0, 0, 0x12, 0x34}));
    fnd::Bytes amount;
    EXPECT_EQ(run([&] { return key.getTransAmountAtX(7, 8, 60000, amount); }), 0);
    EXPECT_EQ(amount, bytes({0, 0, 0, 0, 0x12, 0x34}));
    EXPECT_EQ(lastParams(), bytes({7, 8, 0x00, 0x06, 0x00, 0x00}));
    reader.reply(0x02, 0x03, 0, bytes({0x12, 0x34}));
    EXPECT_EQ(run([&] { return key.getTransAmountAtX(7, 8, 1000, amount); }), -6);
    EXPECT_TRUE(logs.contains("Frame data length != 6"));
}

}  // namespace
}  // namespace zf200::testing
