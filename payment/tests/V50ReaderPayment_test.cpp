// Card payments end to end with the V50 Bluetooth reader (type 25): the simulated reader on the simulated
// radio with the console's test cards, the real library, adapter, facade and payment screens, the request
// client and the back-end simulator, in virtual time. The reader takes the card and the PIN; the phone
// encrypts them under work keys of its own random texts, which the expected strings take from the string.
#include <gtest/gtest.h>

#include "payment/tests/BluetoothPaymentWorld.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Settings.h"
#include "reader/manager/BTV50.h"
#include "sim/readers/v50/SimV50.h"

namespace {

using fnd::Bytes;
using namespace std::chrono_literals;

// Pays by card through the V50 reader and checks the record that reaches the back end character by
// character. The fixture gives the simulated reader its ids and keys and puts it on the radio;
// pay() presents a card and carries the order to a payment request. Model then rebuilds the record
// from the card, the order and the randoms found in the received string, so everything except
// those randoms is predicted independently. The fault tests break a read midway, then pay the same
// order again.
constexpr const char* kTerminalId = "12345678";
constexpr const char* kPsamId = "0000000000001234";
const Bytes kMasterKey = fnd::fromHex("0123456789ABCDEFFEDCBA9876543210").value();
const Bytes kDe55 = fnd::fromHex("9F2608A1B2C3D4E5F607089F2701809F101307010103A0A000010A010000000000").value();

// The phone-side encryption of the V50 records, modelled independently: texts packed a character to a
// nibble ('=' packs as D, a NUL as 0), work keys of (random, "FF", trace) under the master key, two-key
// triple DES in ECB mode over zero-padded blocks.
struct Model {
    // Taken from the order's transLogo and mixed into the work keys, so it has to be set before a
    // record is modelled.
    std::string trace;

    // Two characters make a byte, high nibble first: "12=4" becomes 12 D4. With an odd count the
    // last low nibble stays 0, so "123" becomes 12 30. Characters outside hex digits and '=' count
    // as 0.
    static Bytes pack(const std::string& text) {
        Bytes out((text.size() + 1) / 2, 0);
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const int v = c == '=' ? 13 : std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : c >= 'a' && c <= 'f'                                   ? c - 'a' + 10
                        : c >= 'A' && c <= 'F'                                   ? c - 'A' + 10
                                                                                 : 0;
            out[i / 2] |= uint8_t(i % 2 == 0 ? v << 4 : v);
        }
        return out;
    }
    static Bytes ecb(const Bytes& key, Bytes data) {
        // Rounds up to whole eight-byte blocks, as ECB needs: 9 bytes become 16, while 8 stay 8
        // with no extra block.
        data.resize((data.size() + 7) / 8 * 8, 0);
        return fnd::crypto::tdesEncrypt(key, data, fnd::crypto::CipherMode::ECB).value();
    }
    static std::string hex2(size_t n) { return fnd::format("%02zx", n); }
    static std::string hex4(size_t n) { return fnd::format("%04zx", n); }
    // The hex of the characters themselves, so "001" becomes "303031"; pack() would instead read
    // the digits as nibbles.
    static std::string hexOf(const std::string& text) { return fnd::toHex(fnd::view(text)); }

    // Eight characters of random, "FF" and a six-character trace pack into eight bytes. Appending
    // their complement makes sixteen, which encrypt to the sixteen bytes a two-key triple DES key
    // needs.
    Bytes workKey(const std::string& random) const {
        Bytes block = pack(random + "FF" + trace);
        for (size_t i = 0; i < 8; ++i) block.push_back(uint8_t(~block[i]));
        return ecb(kMasterKey, block);
    }
    std::string encrypt(const std::string& text, const std::string& random) const {
        return fnd::toHex(ecb(workKey(random), pack(text)));
    }
    std::string pinBlock(const std::string& pin, const std::string& pan, const std::string& random) const {
        // The PIN field is the length in two digits, the PIN, then F up to sixteen characters: PIN
        // 1234 gives 041234FFFFFFFFFF.
        std::string pinField = hex2(pin.size()) + pin;
        pinField.resize(16, 'F');
        // Takes the twelve digits before the card number's last one, the check digit. A number
        // shorter than 13 digits would make substr throw.
        const Bytes a = pack("0000" + pan.substr(pan.size() - 13, 12)), b = pack(pinField);
        Bytes block(8);
        for (size_t i = 0; i < 8; ++i) block[i] = a[i] ^ b[i];
        return fnd::toHex(ecb(workKey(random), block));
    }
    std::string mac(const std::string& cipher, const std::string& random, const std::string& pin,
                    const std::string& pinRandom, const std::string& orderId, const std::string& macRandom) const {
        // The terminal id is padded from 8 to 20 characters with NULs, which pack as zero nibbles.
        // The order of the parts matters, since it decides where each byte lands in the folded
        // block.
        std::string text = cipher + random + pin + pinRandom + kTerminalId + std::string(20 - 8, '\0') + kPsamId +
                           hexOf(orderId);
        Bytes bytes = pack(text), block(8, 0);
        // Folds the text into eight bytes by XOR; a short last group counts as if filled with
        // zeros. The block is then encrypted once, and the first eight hex characters, four bytes,
        // are kept.
        for (size_t i = 0; i < bytes.size(); ++i) block[i % 8] ^= bytes[i];
        return fnd::toHex(ecb(workKey(macRandom), block)).substr(0, 8);
    }

    // "FB00" and the swipe record: the randoms are read from their places in `actual`.
    std::string swipe(const sim::TestCard& card, const std::string& orderId, const std::string& actual) const {
        // A record too short to hold the randoms, such as an empty one, makes substr throw before
        // anything is compared.
        const size_t n = actual.size();
        std::string track = card.track2;
        // 48 characters pack to 24 bytes, the 0018 that opens the body. That is three whole
        // blocks, so the cipher is 48 characters too.
        track.resize(48, 'F');
        // The random follows the 8-character header, 12 characters of lengths and 48 of cipher: 8
        // + 12 + 48 = 68, or 4 + 64.
        const std::string tracks = encrypt(track, actual.substr(4 + 64, 8));
        // The tail is counted from the end, because the card number before it varies in length:
        // the PIN random, the expiry, the MAC and its random are eight characters each, so the PIN
        // random begins at n - 32.
        const std::string random = actual.substr(4 + 64, 8), pinRandom = actual.substr(n - 32, 8),
                          macRandom = actual.substr(n - 8, 8);
        const std::string pin = pinBlock(card.pin, card.pan, pinRandom);
        std::string body = "0018" + hex2(0) + hex2(4) + hex2(4 + 8) + hex2(card.pan.size()) + tracks + random +
                           kTerminalId + kPsamId + hexOf(card.pan) + hex2(12) + pin + pinRandom +
                           hexOf(card.expiry) + mac(tracks, random, pin, pinRandom, orderId, macRandom) + macRandom;
        // The length counts bytes of the body, two characters to a byte, and leaves out the header
        // itself.
        return upper("FB00" + hex4(body.size() / 2) + body);
    }

    // "FA00" and the chip record, the card's sequence number "001".
    std::string chip(const sim::TestCard& card, const std::string& orderId, const std::string& actual) const {
        const size_t n = actual.size();
        std::string track = card.track2;
        for (char& c : track)
            if (c == '=') c = 'd';
        // Both lengths here count characters, not bytes: the track's in two hex digits, the chip
        // data's hex text in four. An odd total is filled with F, where pack() would leave a 0.
        std::string text = hex2(card.track2.size()) + track + hex4(fnd::toHex(kDe55).size()) + fnd::toHex(kDe55);
        if (text.size() % 2) text += 'F';
        // The cipher varies with the track, so its length is read from the record: four characters
        // after the header, in bytes, doubled to get characters. The cipher starts at 8 + 12 = 20.
        const size_t cipherChars = std::stoul(actual.substr(8, 4), nullptr, 16) * 2;
        // From the end: the last 32 characters as in the swipe record, before them 16 of PIN
        // block, 2 of length and 6 of sequence number, then the card number's random of 8, so n -
        // 64.
        const std::string random = actual.substr(4 + 16 + cipherChars, 8), cardNoRandom = actual.substr(n - 64, 8),
                          pinRandom = actual.substr(n - 32, 8), macRandom = actual.substr(n - 8, 8);
        const std::string chipCipher = encrypt(text, random);
        // A 16-digit number becomes "10" and the digits, 18 characters or 9 bytes, which zero
        // padding takes to 16 before encryption. The length put in the body is that of the cipher.
        std::string cardNo = hex2(card.pan.size()) + card.pan;
        if (cardNo.size() % 2) cardNo += 'F';
        const std::string cardNoCipher = encrypt(cardNo, cardNoRandom);
        const std::string pin = pinBlock(card.pin, card.pan, pinRandom);
        std::string body = hex4(chipCipher.size() / 2) + hex2(4) + hex2(4) + hex2(4 + 8) +
                           hex2(cardNoCipher.size() / 2) + chipCipher + random + kTerminalId + kPsamId + cardNoCipher +
                           cardNoRandom + hexOf("001") + hex2(12) + pin + pinRandom + hexOf(card.expiry) +
                           mac(chipCipher, random, pin, pinRandom, orderId, macRandom) + macRandom;
        return upper("FA00" + hex4(body.size() / 2) + body);
    }
    static std::string upper(std::string text) {
        // The cast matters because toupper is undefined for negative char values.
        for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
};

class V50ReaderPayment : public BluetoothPaymentWorld {
protected:
    void SetUp() override {
        BluetoothPaymentWorld::SetUp();
        // The reader holds the same master key as the model; with a different one the encrypted
        // fields and the MAC would not match.
        reader->setDeviceInfo(kTerminalId, kPsamId, kMasterKey,
                              fnd::Settings::current().hexBytes("v50.TransmitKey").value());
        radio->add(reader->peripheral());
    }
    static std::shared_ptr<BTV50> adapter() { return BTV50::sharedAudioPosInstance(); }
    void connect() { BluetoothPaymentWorld::connect(25, adapter()); }

    // The card on the reader, the payment screen, and the payment the back end got.
    sim::BackendRequest pay(const sim::TestCard& card, bool chip) {
        // PIN and card are set before the payment begins, since the read runs to its end within
        // one tap.
        reader->setPin(card.pin);
        if (chip) {
            reader->presentCard(sim::SimV50::Card::inserted(kDe55, card.track2 + "|0001", "001"));
        } else {
            // The semicolon and question mark are the start and end sentinels of track 2. They are
            // not part of `track2`, and the modelled record has no place for them.
            reader->presentCard(sim::SimV50::Card::swiped(";" + card.track2 + "?"));
        }
        makeOrder();
        auto screen = openPaymentScreen();
        EXPECT_TRUE(screen) << driver.screenText();
        const auto payment = paid("V50");
        const auto order = ModelQmOrder::shareModelOrder();
        // Trace and order id are read from the shared order after the payment has been sent, so
        // that the model works with the values of this payment.
        model.trace = order->transLogo;
        orderId = order->orderId();
        return payment;
    }

    std::shared_ptr<sim::SimV50> reader = sim::SimV50::create();
    Model model;
    std::string orderId;
};

TEST_F(V50ReaderPayment, SwipeThenChip) {
    NEEDS_VIRTUAL_TIME();
    connect();
    const sim::TestCard stripe = testCard("stripe");
    // pay() needs a statement of its own: it sets the trace and order id that the model uses in
    // the next line.
    const std::string swiped = pay(stripe, false).field("cardInfo").value_or("");
    EXPECT_EQ(swiped, model.swipe(stripe, orderId, swiped));
    approved();

    const sim::TestCard debit = testCard("debit");
    // The second payment runs over the same connection with a new order, so nothing left from the
    // swipe may end up in the chip record.
    const std::string inserted = pay(debit, true).field("cardInfo").value_or("");
    EXPECT_EQ(inserted, model.chip(debit, orderId, inserted));
    approved();
}

}  // namespace

namespace {

// A fault during a V50 read. The read runs whole inside the tap on "下一步", so a fault in its middle is set
// off beforehand, on the radio's thread, two seconds into the read.
struct V50Fault {
    const char* name;
    void (*arm)(sim::SimV50&, sim::SimBleRadio&);
    const char* shown;
    bool relink;
};

class V50ReaderFault : public V50ReaderPayment, public ::testing::WithParamInterface<V50Fault> {};

TEST_P(V50ReaderFault, NothingIsPaidAndALaterPaymentGoesThrough) {
    NEEDS_VIRTUAL_TIME();
    const V50Fault& fault = GetParam();
    connect();
    const sim::TestCard stripe = testCard("stripe");
    reader->setPin(stripe.pin);
    reader->presentCard(sim::SimV50::Card::swiped(";" + stripe.track2 + "?"), 20s);
    makeOrder();
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    // Kept to show that the order survives the fault. It hides the fixture's member of the same
    // name, which pay() would fill but is not called here.
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderId();
    fault.arm(*reader, *radio);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return alertShows(fault.shown); })) << ::testing::PrintToString(alertTexts());
    // Thirty more seconds of virtual time give a late payment the chance to show itself before the
    // count is checked.
    fnd::World::current()->advance(30s);
    EXPECT_EQ(sent("DravikCardPay"), 0u);
    EXPECT_FALSE(ModelQmOrder::shareModelOrder()->hasClear()) << "the order is kept";
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderId(), orderId);
    // More than one alert may be up, with either button; they are closed until none is left, since
    // the retry taps the screen beneath.
    while (!alertTexts().empty())
        ASSERT_TRUE(driver.pressAlertButton("知道了") || driver.pressAlertButton("确定")) << driver.lastError();

    // Done for every fault, though it changes something only where Bluetooth was switched off; it
    // has to come before connecting again.
    radio->setState(dev::BleManagerState::PoweredOn);
    if (fault.relink) connect();
    // The retry goes on from the same payment screen without a new order, which is why the record
    // below is modelled with the first order id.
    EXPECT_EQ(navigation->topViewController(), screen) << driver.screenText();
    reader->presentCard(sim::SimV50::Card::swiped(";" + stripe.track2 + "?"));
    const auto payment = paid("V50");
    // The trace is read again after the retry, because pay(), which does this elsewhere, was not
    // used.
    model.trace = ModelQmOrder::shareModelOrder()->transLogo;
    const std::string swiped = payment.field("cardInfo").value_or("");
    EXPECT_EQ(swiped, model.swipe(stripe, orderId, swiped));
    approved();
}

INSTANTIATE_TEST_SUITE_P(
    TypeTwentyFive, V50ReaderFault,
    ::testing::Values(
        V50Fault{"ReaderSwitchedOff",
                 [](sim::SimV50& reader, sim::SimBleRadio& radio) {
                     // The peripheral is captured by value, so the delayed task does not rely on
                     // the `reader` reference, which ends with this call.
                     radio.thread().runLoop().performAfterDelay(2s, [p = reader.peripheral()] { p->dropLink(); });
                 },
                 "设备已断开", true},
        V50Fault{"BluetoothSwitchedOff",
                 [](sim::SimV50&, sim::SimBleRadio& radio) {
                     radio.thread().runLoop().performAfterDelay(
                         2s, [r = &radio] { r->setState(dev::BleManagerState::PoweredOff); });
                 },
                 "请开启蓝牙开关", true},
        // The reader-on acknowledgement arrives with a broken check.
        V50Fault{"BadFrame",
                 [](sim::SimV50& reader, sim::SimBleRadio&) { reader.respondRaw(0xA3, fnd::Bytes{0x02, 0x00, 0x03, 0x00, 0x00, 0xFF, 0x03}); },
                 "数据校验错误", false}),
    [](const ::testing::TestParamInfo<V50Fault>& info) { return std::string(info.param.name); });

}  // namespace
