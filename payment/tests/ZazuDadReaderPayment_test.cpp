// Card payments end to end with the ZazuDad Bluetooth readers (types 21, 22, 26): the simulated reader on
// the simulated radio, the real controller, EMV device core, link engine, adapter, facade and payment
// screens, the request client and the back-end simulator, in virtual time. The cardholder confirms the
// amount, presents the card and types the PIN at the reader as a person would, after the reader asks.
#include <gtest/gtest.h>

#include "payment/PasswordInputViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/tests/BluetoothPaymentWorld.h"
#include "platform/foundation/Json.h"
#include "reader/manager/BTZENTA.h"
#include "reader/manager/POSBTManager.h"
#include "reader/manager/ZazuDadReceipt.h"
#include "reader/zenta/emvdevice/EmvDevice_PrinterUtility.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaBleReader.h"
#include "sim/readers/zenta/ZentaZazuDadBrain.h"
#include "sim/readers/zenta/ZentaZazuDadTlvReader.h"

namespace {

using namespace std::chrono_literals;
using Reader = sim::zenta::ZentaZazuDadTlvReader;

const Reader::Card kChip{.chip = true, .pan = "9999010000000011", .expiry = "2912"};
const Reader::Card kStripe{.chip = false, .pan = "9999010000000029", .expiry = "2806"};

class ZazuDadReaderPayment : public BluetoothPaymentWorld {
protected:
    std::shared_ptr<Reader> reader(const std::string& model) {
        auto r = std::make_shared<Reader>(model, "0001", "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B" + model.substr(1));
        radio->add(r->peripheral());
        return r;
    }

    // The stored type's facade, then the reader found by the scan and connected; its number follows 2 s later.
    void connect(POSType type, const std::string& name) {
        QmPOSManager::setUserPOSType(type);
        QmPOSManager::sharedQmPOSManager();
        fnd::World::current()->runUntilIdle();
        POSDeviceList found;
        POSBTManager::sharedPOSBLManager()->scanBtDevice(type, [&found](const POSDeviceList& list) { found = list; });
        ASSERT_TRUE(waitFor([&] { return !found.empty(); }));
        ASSERT_EQ(found.size(), 1u) << "only the model's own readers are listed";
        EXPECT_EQ(found.front()->name(), name);
        auto adapter = POSBTManager::bluetoothAdapterOf(type);
        const auto asked = fnd::World::current()->elapsed();
        adapter->connectBT_Peripheral(found.front());
        ASSERT_TRUE(waitFor([&] { return adapter->isConnected(); })) << driver.screenText();
        EXPECT_GT(fnd::World::current()->elapsed() - asked, 2s) << "the reader number is read 2 s after the link";
    }

    // The order of 1.00 yuan.
    static void makeOrder() {
        BluetoothPaymentWorld::makeOrder();
        ModelQmOrder::shareModelOrder()->orderAmount = 100;
    }
    void tapNextStep() {
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    }
    // The prompt asks for the card (before it, the M360 and M361 ask under the same prompt for the amount to be
    // confirmed on the reader).
    void swipePrompt() {
        ASSERT_TRUE(waitFor([&] {
            auto prompt = std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController());
            return prompt && prompt->title() != "请在设备上确认金额";
        })) << driver.screenText();
    }
    // The card payment request once it went out.
    std::optional<sim::BackendRequest> payment(size_t before) {
        if (!waitFor([&] { return sent("DravikCardPay") == before + 1; })) return std::nullopt;
        return *last("DravikCardPay");
    }

    // At the reader after "下一步": the amount shown confirmed (on a keypad model), the card presented and, for
    // a chip on a keypad, the PIN typed.
    void atTheReader(Reader& r, const Reader::Card& card) {
        if (r.pinOnKeypad()) {
            ASSERT_TRUE(waitFor([&] { return r.amountShown() == "1.00" && r.brain()->isHolding(); }));
            r.confirm(true);
        }
        swipePrompt();
        r.present(card);
        // The keypad takes the PIN of a chip card and of a swiped one alike.
        if (r.pinOnKeypad()) r.enterPin(Reader::kPinEntered);
    }
    // A payment on the reader up to the card payment request.
    std::shared_ptr<RequestOrderViewController> payUpToRequest(Reader& r, const Reader::Card& card) {
        makeOrder();
        auto screen = openPaymentScreen();
        EXPECT_TRUE(screen);
        tapNextStep();
        atTheReader(r, card);
        return screen;
    }

    void expectNothingLost(const std::shared_ptr<RequestOrderViewController>& screen, size_t paid = 0) {
        EXPECT_EQ(sent("DravikCardPay"), paid);
        EXPECT_FALSE(screen->cardRead().holdsCard());
        EXPECT_FALSE(ModelQmOrder::shareModelOrder()->hasClear()) << "the order is kept";
    }
    // The alert of a read that ended, with its message.
    void expectAlert(const std::string& text) {
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts().back(), text);
    }
    // The scan window of the model opens on the next read (through the reader chooser, with the model's
    // row, when the manager has forgotten the reader), and the reader tapped there is linked.
    void relinkFromTheScanWindow(POSType type, const std::string& name, const std::string& chooserRow = {}) {
        auto adapter = std::dynamic_pointer_cast<BTZENTA>(POSBTManager::bluetoothAdapterOf(type));
        if (!chooserRow.empty()) {
            ASSERT_TRUE(waitFor([&] { return driver.selectRow(chooserRow); })) << driver.screenText();
        }
        ASSERT_TRUE(waitFor([&] { return adapter->searchWin() != nullptr; })) << driver.screenText();
        ASSERT_TRUE(waitFor([&] { return driver.selectRow(name); })) << driver.screenText();
        ASSERT_TRUE(waitFor([&] { return adapter->isConnected() && adapter->searchWin() == nullptr; }))
            << driver.screenText();
        // The chooser goes away; the payment screen takes taps again.
        ASSERT_TRUE(waitFor([&] { return !navigation->presentedViewController(); })) << driver.screenText();
        fnd::World::current()->advance(5s);
    }

    // The receipt built independently from the paid screen's receipt text and signature.
    static fnd::Bytes receiptOf(const RequestOrderViewController& screen) {
        const ZazuDadReceipt::Printer printer{
            [](const std::string& text) { return zenta::EmvDevice_PrinterUtility::getUnicodeCommand(text); },
            [](const media::Bitmap& image) { return zenta::EmvDevice_PrinterUtility::getImageCommand(image, 150); }};
        return ZazuDadReceipt::getPrintData(screen.printInfo, screen.sigImage, printer);
    }

    // The reader reported the end of its chip transaction for the n-th time (the host acknowledged it).
    static bool transactionEnded(const Reader& reader, long n) {
        return waitFor([&] {
            const auto m = reader.brain()->hostMessages();
            return std::count(m.begin(), m.end(), 0x8227) == n;
        });
    }
};

TEST_F(ZazuDadReaderPayment, TypeTwentyOneChipThenSwipe) {
    NEEDS_VIRTUAL_TIME();
    auto m360 = reader("M360");
    reader("M188");
    connect(21, "M360 0001");

    makeOrder();
    ASSERT_TRUE(openPaymentScreen());
    tapNextStep();
    ASSERT_TRUE(waitFor([&] { return m360->amountShown() == "1.00" && m360->holding() == Reader::Step::Amount; }));
    m360->confirm(true);
    swipePrompt();
    m360->present(kChip);
    m360->enterPin(Reader::kPinEntered);
    sign();
    const auto pay = payment(0);
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("cardInfo"), "FA" + Reader::encryptedCardData(kChip));
    EXPECT_TRUE(pay->arrivedEncrypted("cardPassword"));
    EXPECT_EQ(pay->field("cardPassword"), "000000");
    EXPECT_EQ(pay->field("posType"), "ZENTA_M360");
    approved();
    ASSERT_TRUE(waitFor([&] { return m360->onlineResult() == "8A023030"; }));
    ASSERT_TRUE(transactionEnded(*m360, 1)) << "the final confirmation, then the result";

    makeOrder();
    ASSERT_TRUE(openPaymentScreen());
    tapNextStep();
    ASSERT_TRUE(waitFor([&] { return m360->amountShown() == "1.00" && m360->holding() == Reader::Step::Amount; }));
    m360->confirm(true);
    swipePrompt();
    m360->present(kStripe);
    m360->enterPin(Reader::kPinEntered);
    sign();
    const auto swiped = payment(1);
    ASSERT_TRUE(swiped);
    EXPECT_EQ(swiped->field("cardInfo"),
              "FB" + fnd::toHex(sim::zenta::tlvItems({{"C2", Reader::encryptedCardData(kStripe)}}), true));
    EXPECT_EQ(swiped->field("cardPassword"), "000000");
    const size_t heard = m360->brain()->hostMessages().size();
    approved();
    fnd::World::current()->advance(5s);
    EXPECT_EQ(m360->brain()->hostMessages().size(), heard) << "nothing goes to the reader after a stripe";
    EXPECT_EQ(m360->onlineResult(), "8A023030") << "still the first payment's";
}

// The printing reader: as the M360, then the receipt, asked for twice by the reader, printed twice with the
// same bytes: those of the receipt built from the server's receipt text and the signature.
TEST_F(ZazuDadReaderPayment, TypeTwentySixPrintsTheReceiptTwice) {
    NEEDS_VIRTUAL_TIME();
    auto m361 = reader("M361");
    reader("M360");
    connect(26, "M361 0001");
    auto screen = payUpToRequest(*m361, kChip);
    sign();
    const auto pay = payment(0);
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("cardInfo"), "FA" + Reader::encryptedCardData(kChip));
    EXPECT_EQ(pay->field("cardPassword"), "000000");
    EXPECT_EQ(pay->field("posType"), "ZENTA_M361");
    approved();
    ASSERT_TRUE(waitFor([&] { return m361->receipts().size() == 2; })) << "two receipts";
    EXPECT_EQ(m361->onlineResult(), "8A023030");

    const auto info = fnd::Json::read(screen->printInfo);
    ASSERT_TRUE(info && info->isDictionary()) << screen->printInfo;
    EXPECT_EQ((*info)["transLogo"].stringValue(), pay->field("transLogNo").value_or("?"));
    EXPECT_EQ((*info)["amount"].stringValue(), "1.00");
    ASSERT_TRUE(screen->sigImage);
    const fnd::Bytes expected = receiptOf(*screen);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(m361->receipts()[0], expected);
    EXPECT_EQ(m361->receipts()[1], expected);
}

// The M188: no amount before the card check; the chip's PIN step skipped and the PIN typed on the phone;
// a swipe's data without a PIN, so the phone asks for it too.
TEST_F(ZazuDadReaderPayment, TypeTwentyTwoTakesThePinOnThePhone) {
    NEEDS_VIRTUAL_TIME();
    auto m188 = reader("M188");
    connect(22, "M188 0001");
    payUpToRequest(*m188, kChip);
    typePhonePin("123456");
    sign();
    const auto pay = payment(0);
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("cardInfo"), "FC" + Reader::encryptedCardData(kChip));
    EXPECT_TRUE(pay->arrivedEncrypted("cardPassword"));
    EXPECT_EQ(pay->field("cardPassword"), "123456");
    EXPECT_EQ(pay->field("posType"), "ZENTA_M188");
    EXPECT_TRUE(m188->pinBypassed());
    EXPECT_FALSE(m188->hostSentPin()) << "no PIN of six zeros goes to the card";
    EXPECT_EQ(m188->amountShown(), "1.00") << "asked for inside the chip transaction";
    approved();
    ASSERT_TRUE(transactionEnded(*m188, 1));

    payUpToRequest(*m188, kStripe);
    typePhonePin("123456");
    sign();
    const auto swiped = payment(1);
    ASSERT_TRUE(swiped);
    EXPECT_EQ(swiped->field("cardInfo"),
              "FF" + fnd::toHex(sim::zenta::tlvItems({{"C2", Reader::encryptedCardData(kStripe)}}), true));
    EXPECT_EQ(swiped->field("cardPassword"), "123456");
    approved();
}

// The reader switched off while the prompt waits for the card: the read ends with "设备已断开", nothing is paid
// and the order is kept; once it is on again, the next "下一步" finds no reader and opens the chooser, whose
// M360 row opens the scan window; the reader picked there is linked and takes the payment.
TEST_F(ZazuDadReaderPayment, ReaderSwitchedOffAfterThePromptThenOnAgain) {
    NEEDS_VIRTUAL_TIME();
    auto m360 = reader("M360");
    connect(21, "M360 0001");
    makeOrder();
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    tapNextStep();
    ASSERT_TRUE(waitFor([&] { return m360->amountShown() == "1.00" && m360->holding() == Reader::Step::Amount; }));
    m360->confirm(true);
    swipePrompt();
    m360->peripheral()->dropLink();
    expectAlert("提示/设备已断开");
    advance(10);
    expectNothingLost(screen);
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();

    ASSERT_EQ(navigation->topViewController(), screen);
    tapNextStep();
    relinkFromTheScanWindow(21, "M360 0001", "ZENTA M360 蓝牙刷卡器");
    ASSERT_EQ(navigation->topViewController(), screen) << driver.screenText();
    tapNextStep();
    atTheReader(*m360, kChip);
    sign();
    ASSERT_TRUE(payment(0));
    approved();
}

// A link lost between payments: the next payment's read goes through the chooser and the scan window first.
TEST_F(ZazuDadReaderPayment, LinkLostBetweenPaymentsOpensTheScanWindowOnTheNextRead) {
    NEEDS_VIRTUAL_TIME();
    auto m360 = reader("M360");
    connect(21, "M360 0001");
    payUpToRequest(*m360, kStripe);
    sign();
    ASSERT_TRUE(payment(0));
    approved();
    m360->peripheral()->dropLink();
    advance(5);
    EXPECT_TRUE(alertTexts().empty()) << "no read was running";

    makeOrder();
    ASSERT_TRUE(openPaymentScreen());
    tapNextStep();
    relinkFromTheScanWindow(21, "M360 0001", "ZENTA M360 蓝牙刷卡器");
    tapNextStep();
    atTheReader(*m360, kStripe);
    sign();
    ASSERT_TRUE(payment(1));
    approved();
}

// The server declines a chip payment on the printing reader: "交易失败", the card hears "05", nothing prints.
TEST_F(ZazuDadReaderPayment, DeclineTellsTheChipAndPrintsNothing) {
    NEEDS_VIRTUAL_TIME();
    auto m361 = reader("M361");
    connect(26, "M361 0001");
    backend->script("DravikCardPay", sim::ScriptedReply::of(sim::BackendReply::failure("DravikCardPay", "0051", "余额不足")));
    auto screen = payUpToRequest(*m361, kChip);
    sign();
    ASSERT_TRUE(payment(0));
    expectAlert("交易失败/余额不足");
    ASSERT_TRUE(waitFor([&] { return m361->onlineResult() == "8A023035"; }));
    ASSERT_TRUE(transactionEnded(*m361, 1));
    advance(5);
    EXPECT_TRUE(m361->receipts().empty());
    const auto m = m361->brain()->hostMessages();
    EXPECT_EQ(std::count(m.begin(), m.end(), 0x8108), 0) << "no print job";
}

// Reads the cardholder ends at the reader: each ends with its message, pays nothing and keeps the order.
TEST_F(ZazuDadReaderPayment, AmountRefusedAndWrongPinEndTheRead) {
    NEEDS_VIRTUAL_TIME();
    auto m360 = reader("M360");
    connect(21, "M360 0001");
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* alert;
    };
    const Case kCases[] = {
        {"amount refused", [&] { m360->confirm(false); }, "提示/已取消"},
        // Cancel at the reader once the amount is confirmed, at the card wait or at the keypad's PIN, ends the
        // read as a refusal of the amount does.
        {"cancelled at the card wait",
         [&] {
             m360->confirm(true);
             swipePrompt();
             ASSERT_TRUE(waitFor([&] { return m360->holding() == Reader::Step::Card; }));
             EXPECT_EQ(m360->confirm(false), Reader::Confirmed::ReadEnded);
         },
         "提示/已取消"},
        {"cancelled at the PIN",
         [&] {
             m360->confirm(true);
             swipePrompt();
             m360->present(kChip);
             ASSERT_TRUE(waitFor([&] { return m360->holding() == Reader::Step::Pin; }));
             EXPECT_EQ(m360->confirm(false), Reader::Confirmed::ReadEnded);
         },
         "提示/已取消"},
        {"wrong PIN",
         [&] {
             m360->confirm(true);
             swipePrompt();
             m360->present(kChip);
             m360->enterPin(Reader::kPinIncorrect);
         },
         "提示/密码错"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        makeOrder();
        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen);
        tapNextStep();
        ASSERT_TRUE(waitFor([&] { return m360->brain()->isHolding(); }));
        c.act();
        expectAlert(c.alert);
        advance(10);
        expectNothingLost(screen);
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        navigation->popToViewController(seller, false);
        fnd::World::current()->runUntilIdle();
    }
}

// A bad swipe repeats the card check 0.8 s later; Cancel within those 0.8 s drops the repeat.
TEST_F(ZazuDadReaderPayment, CancelDuringTheBadSwipePauseChecksNoMore) {
    NEEDS_VIRTUAL_TIME();
    auto m360 = reader("M360");
    connect(21, "M360 0001");
    makeOrder();
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    tapNextStep();
    ASSERT_TRUE(waitFor([&] { return m360->brain()->isHolding(); }));
    m360->confirm(true);
    swipePrompt();
    auto checks = [&] {
        const auto m = m360->brain()->hostMessages();
        return std::count(m.begin(), m.end(), 0x8100);
    };
    m360->present(Reader::Card{.chip = false, .pan = "", .expiry = "", .badSwipe = true});
    ASSERT_TRUE(waitFor([&] { return !m360->brain()->isHolding(); }));
    fnd::World::current()->advance(300ms);
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    advance(5);
    EXPECT_EQ(checks(), 1) << "no repeated check after the cancel";
    expectNothingLost(screen);
}

// An M361 with older firmware: the core hands it to the legacy core and its reader number is read. Each
// payment's read sets the amount ahead; the reader asks for it, shows it and the cardholder confirms; then
// the card check, the chip transaction with the PIN on the reader, the online request and the outcome.
// After the result the reader asks for the receipt itself and prints it whole, in its own chunks, though
// the adapter opens printing on the core meanwhile; the next payment then runs the same way and prints.
TEST_F(ZazuDadReaderPayment, OldFirmwareReaderPrintsItsWholeReceiptAndTakesTheNextPayment) {
    NEEDS_VIRTUAL_TIME();
    auto brain = std::make_shared<sim::zenta::ZentaZazuDadBrain>();
    brain->answerStartUp("FFFF9876543210E00001");
    brain->setCardSource([] { return sim::zenta::ZentaZazuDadBrain::Card{}; });
    brain->setAmountConfirmation(true);
    // The chip's online request: the encrypted card data inside the response template.
    const std::string cardData = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
    brain->setOnlineRequest(
        sim::zenta::tlvItems({{"70", fnd::toHex(sim::zenta::tlvItems({{"DF41", cardData}}), true)}}), 2);
    brain->setReceiptRequest(fnd::Bytes{0x01, 0x00});
    radio->add(sim::zenta::ZentaBleReader::create(sim::zenta::ZentaFamily::ChipSwipe, brain,
                                                  "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B99", "M361 0002"));
    connect(26, "M361 0002");

    // The receipts printed so far: each a run of chunks [prefix, count, number, bytes...] numbered from 1.
    const auto receipts = [&] {
        std::vector<fnd::Bytes> out;
        for (const auto& chunk : brain->printed()) {
            if (chunk[2] == 1 || out.empty()) out.emplace_back();
            out.back().insert(out.back().end(), chunk.begin() + 3, chunk.end());
        }
        return out;
    };
    // The host took the reader's end of printing this many times.
    const auto printEnds = [&] {
        const auto heard = brain->heard();
        return std::count_if(heard.begin(), heard.end(),
                             [](const auto& c) { return c.cmdID == 0xF1 && c.data == fnd::Bytes{0x5B, 0x00}; });
    };
    for (size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n == 0 ? "first payment" : "next payment");
        const size_t from = brain->heard().size();
        makeOrder();
        auto paid = openPaymentScreen();
        ASSERT_TRUE(paid);
        tapNextStep();
        swipePrompt();
        {
            const auto heard = brain->heard();
            const auto first = [&](uint8_t id) {
                return std::find_if(heard.begin() + long(from), heard.end(), [id](const auto& c) { return c.cmdID == id; });
            };
            ASSERT_NE(first(0x7A), heard.end()) << "the card check is sent";
            EXPECT_LT(first(0x04), first(0x7A)) << "the amount is shown and confirmed before the card check";
        }
        sign();
        const auto pay = payment(n);
        ASSERT_TRUE(pay);
        EXPECT_EQ(pay->field("cardInfo"), "FA" + cardData);
        EXPECT_EQ(pay->field("cardPassword"), "000000");
        EXPECT_EQ(pay->field("posType"), "ZENTA_M361");
        approved();
        ASSERT_TRUE(waitFor([&] { return brain->heardCount(0x12) == n + 1; })) << "the chip hears the outcome";
        EXPECT_EQ(fnd::toHex(brain->heard().back().data, true), "8A023030");

        const fnd::Bytes expected = receiptOf(*paid);
        ASSERT_FALSE(expected.empty());
        ASSERT_TRUE(waitFor([&] { return printEnds() == long(n + 1); })) << "the reader ends its printing";
        const auto printed = receipts();
        ASSERT_EQ(printed.size(), n + 1);
        EXPECT_EQ(printed.back(), expected) << "the whole receipt, as built from the server's text and the signature";
    }
}

}  // namespace
