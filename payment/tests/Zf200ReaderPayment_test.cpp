// Card payments end to end with the zf200 Bluetooth reader (type 23): the simulated reader on the simulated
// radio with the console's test cards, the real controller, adapter, facade and payment screens, the request
// client and the back-end simulator, in virtual time. The reader reads the card, takes the PIN and encrypts
// under its test key; the phone strings the answers into the card data and sends the outcome back.
#include <gtest/gtest.h>

#include <algorithm>

#include "payment/tests/BluetoothPaymentWorld.h"
#include "payment/tests/ReaderBytes.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Format.h"
#include "reader/manager/BTZF.h"
#include "reader/zf200/arq/ArqServerFunction.h"
#include "sim/readers/zf200/SimZf200.h"

namespace {

using fnd::Bytes;
using payment_test::hexBytes;
using namespace std::chrono_literals;

// The reader's identity record: terminal number, then PSAM number.
const Bytes kDevice = fnd::fromHex("123456781234567890ABCDEF").value();
// The EMV tags of the chip data, in the order the phone asks for them.
const int kField55Tags[] = {0x9F26, 0x9F27, 0x9F10, 0x9F37, 0x9F36, 0x95,   0x9A,   0x9C,   0x9F02, 0x5F2A,
                            0x82,   0x9F1A, 0x9F03, 0x9F33, 0x9F34, 0x9F35, 0x9F1E, 0x84,   0x9F09, 0x9F41};

sim::SimZf200::Card zf200Card(const sim::TestCard& card) { return sim::Console::zf200Card(card); }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes zeroPadded(Bytes data) {
    data.resize((data.size() + 7) / 8 * 8, 0);
    return data;
}
Bytes ecb(const Bytes& data) { return fnd::crypto::tdesEncrypt(sim::SimZf200::testKey(), zeroPadded(data)).value(); }

// The reader's side of the record, modelled independently: two-key triple DES under its test key in ECB
// mode, the PIN as an ISO format-0 block, the MAC the first four bytes of the last CBC block; the phone's
// random parameters are read from their places in `actual`.
Bytes pinBlock(const std::string& pin, const std::string& pan) {
    std::string field = fnd::format("%02zu", pin.size()) + pin;
    field.resize(16, 'F');
    const Bytes a = hexBytes(field), b = hexBytes("0000" + pan.substr(pan.size() - 13, 12));
    Bytes block(8);
    for (size_t i = 0; i < 8; ++i) block[i] = a[i] ^ b[i];
    return ecb(block);
}
Bytes mac(const Bytes& data) {
    const Bytes chain =
        fnd::crypto::tdesEncrypt(sim::SimZf200::testKey(), zeroPadded(data), fnd::crypto::CipherMode::CBC, Bytes(8, 0)).value();
    return Bytes(chain.end() - 8, chain.end() - 4);
}
Bytes at(const Bytes& record, size_t offset) { return Bytes(record.begin() + long(offset), record.begin() + long(offset + 4)); }

std::string cardString(const char* marker, const Bytes& record) {
    return marker + fnd::format("%04zX", record.size()) + fnd::toHex(record, true);
}

std::string readerSwipeString(const sim::TestCard& card, const std::string& orderId, const Bytes& actual) {
    std::string track = zf200Card(card).track2;
    track.resize(48, 'F');
    const Bytes tracks = ecb(hexBytes(track));
    const size_t pinAt = 6 + tracks.size() + 4 + kDevice.size() + card.pan.size() + 1;
    const Bytes random = at(actual, 6 + tracks.size()), pinRandom = at(actual, pinAt + 8);
    const Bytes pin = pinBlock(card.pin, card.pan);
    const Bytes record = cat({{0x00, uint8_t(track.size() / 2), 0x00, 0x04, uint8_t(kDevice.size()), uint8_t(card.pan.size())},
                              tracks, random, kDevice, fnd::bytesOf(card.pan), {0x0C}, pin, pinRandom,
                              fnd::bytesOf(card.expiry),
                              mac(cat({tracks, random, pin, pinRandom, kDevice, fnd::bytesOf(orderId)})),
                              at(actual, actual.size() - 4)});
    return cardString("FB00", record);
}

std::string chipString(const sim::TestCard& card, const std::string& orderId, const Bytes& actual) {
    const sim::SimZf200::Card c = zf200Card(card);
    std::string icc;
    for (int tag : kField55Tags) {
        const Bytes& value = c.field55.at(tag);
        icc += fnd::format(tag > 0xFF ? "%04X%02zX" : "%02X%02zX", tag, value.size()) + fnd::toHex(value, true);
    }
    std::string plain = fnd::format("%02zX", c.track2Equivalent.size()) + c.track2Equivalent +
                        fnd::format("%04zX", icc.size()) + icc;
    if (plain.size() % 2) plain += 'F';
    plain.resize((plain.size() + 15) / 16 * 16, '0');
    const Bytes chip = ecb(hexBytes(plain));
    std::string number = fnd::format("%02zX", card.pan.size()) + card.pan;
    if (number.size() % 2) number += 'F';
    number.resize((number.size() + 15) / 16 * 16, '0');
    const Bytes panBlock = ecb(hexBytes(number));
    const Bytes random = at(actual, 6 + chip.size());
    const size_t secondAt = 6 + chip.size() + 4 + kDevice.size() + panBlock.size();
    const Bytes pin = pinBlock(card.pin, card.pan), pinRandom = at(actual, actual.size() - 16);
    const Bytes record = cat({{uint8_t(chip.size() >> 8), uint8_t(chip.size()), 0x04, 0x04, uint8_t(kDevice.size()),
                               uint8_t(panBlock.size())},
                              chip, random, kDevice, panBlock, at(actual, secondAt), fnd::bytesOf("0" + c.panSequence),
                              {0x0C}, pin, pinRandom, fnd::bytesOf(c.expiryDate.substr(0, 4)),
                              mac(cat({chip, random, pin, pinRandom, kDevice, fnd::bytesOf(orderId)})),
                              at(actual, actual.size() - 4)});
    return cardString("FA00", record);
}

class Zf200ReaderPayment : public BluetoothPaymentWorld {
protected:
    void SetUp() override {
        BluetoothPaymentWorld::SetUp();
        radio->add(reader->peripheral());
    }
    static std::shared_ptr<BTZF> adapter() { return BTZF::sharedAudioPosInstance(); }
    void connect() { BluetoothPaymentWorld::connect(23, adapter()); }

    // The card on the reader (swiped, or its chip inserted), the payment screen and the payment sent.
    sim::BackendRequest pay(const sim::TestCard& card, bool chip) {
        reader->removeCard();
        reader->setPin(card.pin);
        if (chip) {
            reader->insert(zf200Card(card));
        } else {
            reader->swipe(zf200Card(card));
        }
        makeOrder();
        EXPECT_TRUE(openPaymentScreen()) << driver.screenText();
        const auto payment = paid("ZF_ZF200");
        orderId = ModelQmOrder::shareModelOrder()->orderId();
        return payment;
    }
    // The record after the card string's marker and byte count.
    static Bytes record(const std::string& cardInfo) {
        return cardInfo.size() > 8 ? fnd::fromHex(cardInfo.substr(8)).value_or(Bytes{}) : Bytes{};
    }
    // Whether the reader was told to show the text.
    bool readerShows(const std::string& text) const {
        const auto wanted = zf200::arqText(text);
        for (const auto& r : reader->reader().requests())
            if (r.type == 0x01 && wanted &&
                std::search(r.params.begin(), r.params.end(), wanted->begin(), wanted->end()) != r.params.end())
                return true;
        return false;
    }

    std::shared_ptr<sim::SimZf200> reader = sim::SimZf200::create();
    std::string orderId;
};

TEST_F(Zf200ReaderPayment, SwipeThenChipWithTheOutcomeOnTheReader) {
    NEEDS_VIRTUAL_TIME();
    connect();
    const sim::TestCard stripe = testCard("stripe");
    const std::string swiped = pay(stripe, false).field("cardInfo").value_or("");
    EXPECT_EQ(swiped, readerSwipeString(stripe, orderId, record(swiped)));
    reader->reader().clearRequests();
    approved();
    EXPECT_TRUE(waitFor([&] { return readerShows("交易成功，请按确认键返回"); }));

    const sim::TestCard debit = testCard("debit");
    const std::string inserted = pay(debit, true).field("cardInfo").value_or("");
    EXPECT_EQ(inserted, chipString(debit, orderId, record(inserted)));
    approved();
}

}  // namespace

namespace {

// The back end declines: the reader is told so and shows "交易失败"; a new order is then paid.
TEST_F(Zf200ReaderPayment, ADeclineIsShownOnTheReaderThenANewOrderIsPaid) {
    NEEDS_VIRTUAL_TIME();
    connect();
    backend->script("DravikCardPay",
                    sim::ScriptedReply::of(sim::BackendReply::failure("DravikCardPay", "51", "交易失败")));
    const sim::TestCard stripe = testCard("stripe");
    pay(stripe, false);
    reader->reader().clearRequests();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"交易失败/交易失败"});
    ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
    EXPECT_TRUE(waitFor([&] { return readerShows("交易失败"); }));
    EXPECT_FALSE(readerShows("交易成功，请按确认键返回"));

    backend->clearScripts();
    const std::string swiped = pay(stripe, false).field("cardInfo").value_or("");
    EXPECT_EQ(swiped, readerSwipeString(stripe, orderId, record(swiped)));
    approved();
    EXPECT_EQ(sent("DravikCardPay"), 2u);
}

// A fault during a zf200 read: what strikes (before "下一步", or two seconds into the read), the alert the
// phone shows, and whether the reader has to be linked again.
struct Zf200Fault {
    const char* name;
    bool beforeRead;
    void (*strike)(sim::SimZf200&);
    const char* shown;
    bool relink;
};

class Zf200ReaderFault : public Zf200ReaderPayment, public ::testing::WithParamInterface<Zf200Fault> {};

TEST_P(Zf200ReaderFault, NothingIsPaidAndALaterPaymentGoesThrough) {
    NEEDS_VIRTUAL_TIME();
    const Zf200Fault& fault = GetParam();
    connect();
    const sim::TestCard stripe = testCard("stripe");
    reader->setPin(stripe.pin);
    makeOrder();
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    if (fault.beforeRead) fault.strike(*reader);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    fnd::World::current()->advance(2s);
    if (!fault.beforeRead) fault.strike(*reader);
    ASSERT_NO_FATAL_FAILURE(nothingPaid(fault.shown, orderId));

    if (fault.relink) connect();
    EXPECT_EQ(navigation->topViewController(), screen) << driver.screenText();
    reader->swipe(zf200Card(stripe));
    const std::string swiped = paid("ZF_ZF200").field("cardInfo").value_or("");
    EXPECT_EQ(swiped, readerSwipeString(stripe, orderId, record(swiped)));
    approved();
}

INSTANTIATE_TEST_SUITE_P(
    TypeTwentyThree, Zf200ReaderFault,
    ::testing::Values(
        Zf200Fault{"ReaderSwitchedOff", false, [](sim::SimZf200& zf) { zf.peripheral()->dropLink(); }, "设备已断开", true},
        Zf200Fault{"ReaderEndsTheLink", false, [](sim::SimZf200& zf) { zf.peripheral()->disconnect(); }, "设备已断开", true},
        // The first reply of the read (the key-group choice) fails its check: the link's text, then its code.
        Zf200Fault{"BadCrc", true, [](sim::SimZf200& zf) { zf.reader().inject(sim::ArqFault::BadCrc); },
                   "蓝牙数据错误-1", false}),
    [](const ::testing::TestParamInfo<Zf200Fault>& info) { return std::string(info.param.name); });

}  // namespace
