// The console's commands on their own: the card file, and commands that cannot act, which say what was
// wrong and what is available and change nothing.
#include "sim/console/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/foundation/Settings.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "platform/ui/Shell.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"
#include "sim/console/tests/DemoSession.h"

namespace {

bool luhnValid(const std::string& digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
    }
    return sum % 10 == 0;
}

TEST(ConsoleCards, EveryTestCardIsConsistentAndOutsideIssuedRanges) {
    const auto cards = sim::Console::readCards(sim::Console::defaultCardsFile());
    ASSERT_GE(cards.size(), 2u);
    for (const auto& c : cards) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(luhnValid(c.pan));
        EXPECT_EQ(c.pan.rfind("9999", 0), 0u) << "test numbers come from a range no issuer uses";
        EXPECT_EQ(c.track2.rfind(c.pan + "=" + c.expiry + c.serviceCode, 0), 0u) << c.track2;
        EXPECT_EQ(c.pin.size(), 6u);
        // A chip's record names the same card as its stripe.
        EXPECT_EQ(c.chip, !c.chipRecord.empty());
        if (c.chip) {
            EXPECT_EQ(c.chipRecord["5A"].stringValue(), c.pan);
            EXPECT_EQ(c.chipRecord["5F24"].stringValue().substr(0, 4), c.expiry);
        }
    }
    EXPECT_TRUE(sim::Console::readCards("/nonexistent/cards.json").empty());
}

struct Refusal {
    const char* command;
    std::string arg;
    const char* says;
};

TEST(Console, CommandsThatCannotActSayWhyAndChangeNothing) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00"));
    sim::Console console(&backend);
    const Refusal kCases[] = {
        {"plug", "nosuch", "! unknown reader 'nosuch'; readers: corva1, corva2, corva3, poseey, corvabt, zf200, v50"},
        {"plug", "corva1 nosuch", "! unknown card 'nosuch'; cards: debit, stripe"},
        {"unplug", "", "! nothing is plugged; plug <reader> with one of: corva1, corva2, corva3, poseey, corvabt, zf200, v50"},
        {"swipe", "debit", "! nothing is plugged"},
        {"swipe", "nosuch", "! unknown card 'nosuch'; cards: debit, stripe"},
        {"insert", "debit", "! nothing is plugged"},
        {"pin", "1234", "! nothing is plugged"},
        {"pin", "12a4", "! usage: pin <digits>"},
        {"reader", "silent", "! nothing is plugged"},
        {"reader", "loud", "! usage: reader silent|garble|drop|normal"},
        {"power", "corva1 on", "! corva1 is a jack reader"},
        {"power", "nosuch on", "! unknown reader 'nosuch'"},
        {"power", "zf200 sideways", "! usage: power <reader> on|off"},
        {"backend", "decline", "! usage: backend approve|decline <code>|hang|lose|hold|release|qr-validity <seconds>|"
                               "expire [mobile]|down|up"},
        {"backend", "hang 2", "! usage: backend approve|decline <code>|hang|lose|hold|release|qr-validity <seconds>|"
                              "expire [mobile]|down|up"},
        {"backend", "hold 2", "! usage:"},
        {"backend", "release", "! no payment's answer is held"},
        {"backend", "qr-validity", "! usage:"},
        {"backend", "qr-validity 0", "! usage:"},
        {"backend", "qr-validity 30s", "! usage:"},
        {"backend", "qr-validity 123456", "! usage:"},
        {"backend", "qr-validity 86401", "! usage:"},
        {"backend", "qr-validity 86400", "QR codes made from now can be paid for 86400 s"},
        {"backend", "decline 5x", "! usage:"},
        // The approval code, however written, is no decline.
        {"backend", "decline 0000", "! 0000 is the approval code, no decline; backend approve approves"},
        {"backend", "decline 00", "! 00 is the approval code"},
        // The session codes end the phone's session: a decline with one would never be told as one.
        {"backend", "decline 0001", "! 0001 ends the phone's session, no decline; backend expire ends a session"},
        {"backend", "decline 0002", "! 0002 ends the phone's session, no decline"},
        {"backend", "expire 13900000000", "! 13900000000 has no session"},
        {"backend", "expire 13900000000 13800000000", "! usage:"},
        {"backend", "pin-reset nosuch", "! usage: backend pin-reset [card]; cards: debit, stripe"},
        {"backend", "pin-reset debit stripe", "! usage: backend pin-reset [card]"},
        {"url", "", "! usage: url <text>"},
        {"wallet", "", "! usage: wallet scan|pay"},
        {"wallet", "pay", "! no QR code is shown, and the buyer's wallet has scanned none"},
        {"wallet", "scan", "! no QR code is shown"},
        {"firmware", "", "! usage: firmware [reader] old|current"},
        {"firmware", "old", "! nothing is plugged"},
        {"firmware", "nosuch old", "! unknown reader 'nosuch'"},
        {"firmware", "corva1 current", "! corva1 has one firmware"},
        {"offer", "", "! usage: offer <code> <label>"},
        {"offer", "0000005", "! usage: offer <code> <label>"},
        {"offer", "0000005 网银支付", "! no current order"},
        {"authen", "", "! usage: authen <flag>"},
        {"authen", "5", "! usage: authen <flag>"},
        {"authen", "9", "! usage: authen <flag>"},
        {"authen", "12", "! usage: authen <flag>"},
        {"authen", "-1", "! usage: authen <flag>"},
        {"confirm", "maybe", "! usage: confirm yes|no"},
        {"confirm", "yes", "! no ZazuDad reader is on; power m360|m361 on"},
    };
    for (const auto& c : kCases) {
        std::ostringstream out;
        const std::string command = c.command;
        if (command == "plug") console.plug(c.arg, out);
        if (command == "unplug") console.unplug(out);
        if (command == "swipe") console.swipe(c.arg, out);
        if (command == "insert") console.insert(c.arg, out);
        if (command == "pin") console.pin(c.arg, out);
        if (command == "reader") console.reader(c.arg, out);
        if (command == "power") console.power(c.arg, out);
        if (command == "backend") console.backend(c.arg, out);
        if (command == "url") console.url(c.arg, out);
        if (command == "wallet") console.wallet(c.arg, out);
        if (command == "firmware") console.firmware(c.arg, out);
        if (command == "offer") console.offer(c.arg, out);
        if (command == "authen") console.authen(c.arg, out);
        if (command == "confirm") console.confirm(c.arg, out);
        EXPECT_EQ(out.str().rfind(c.says, 0), 0u) << command << " " << c.arg << ": " << out.str();
        EXPECT_EQ(out.str().find('\n'), out.str().size() - 1) << "one line: " << out.str();
    }
    std::ostringstream state;
    console.readers(state);
    EXPECT_EQ(state.str().find("plugged,"), std::string::npos) << state.str();
    // Each state the usage lists passes it.
    for (const char* flag : {"0", "1", "2", "3", "4"}) {
        std::ostringstream out;
        console.authen(flag, out);
        EXPECT_NE(out.str().rfind("! usage", 0), 0u) << flag << ": " << out.str();
    }

    // A ZazuDad reader switched on but not linked shows no amount: either key is refused.
    std::ostringstream keys;
    console.power("m360 on", keys);
    console.confirm("yes", keys);
    console.confirm("no", keys);
    console.power("m360 off", keys);
    EXPECT_EQ(keys.str(), "m360 switched on, advertising\n"
                          "! the M360 shows no amount to confirm\n"
                          "! the M360 shows no amount to confirm\n"
                          "m360 switched off\n");

    // With a stripe-only card the chip has nothing to insert; a plugged swiper has no PIN pad.
    std::ostringstream out;
    console.plug("corva1", out);
    console.insert("stripe", out);
    console.pin("123456", out);
    EXPECT_EQ(out.str(), "plugged corva1 (type 1)\n"
                         "! card stripe has no chip; swipe it\n"
                         "! corva1 has no PIN pad to type on here; the PIN goes in on the phone's PIN screen\n");

    // The ZENTA swiper reads no chip; the chip reader takes one and names its firmware; on old firmware it has no
    // faults to simulate, and "normal" is what it is.
    std::ostringstream zenta;
    console.plug("zenta4", zenta);
    console.insert("debit", zenta);
    console.plug("zenta6", zenta);
    console.insert("debit", zenta);
    console.firmware("old", zenta);
    console.plug("zenta6", zenta);
    console.swipe("stripe", zenta);
    console.reader("silent", zenta);
    console.reader("normal", zenta);
    console.firmware("zenta6 current", zenta);
    EXPECT_EQ(zenta.str(), "unplugged corva1\n"
                           "plugged zenta4 (type 4)\n"
                           "! zenta4 reads no chip through the application's adapter; swipe the card\n"
                           "unplugged zenta4\n"
                           "plugged zenta6 (type 6)\n"
                           "card debit inserted in zenta6\n"
                           "zenta6 runs old firmware from its next plug\n"
                           "unplugged zenta6\n"
                           "plugged zenta6 (type 6)\n"
                           "! zenta6 on old firmware reads the test cards' chips only here; insert stripe\n"
                           "! zenta6 on old firmware has no simulated faults\n"
                           "reader normal (zenta6 on old firmware has no simulated faults)\n"
                           "zenta6 runs current firmware from its next plug\n");
}

// The back end's card-payment answers hold as `help` says: approve and decline until changed, a hang for the
// next payment only, after which the answer before it holds again.
TEST(Console, BackendAnswersHoldAsTheHelpSays) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00"));
    sim::Console console(&backend);
    auto pay = [&backend] {
        simtest::Envelope e;
        e.name = "DravikCardPay";
        e.signKey = "00";
        const auto answer = backend.handleApiPost(e.form());
        if (answer.waitsOn) return std::string("hang");
        const auto reply = sim::RequestEnvelope::parse(answer.body);
        return reply ? reply->child("respCode").value_or("") : std::string("unreadable");
    };
    const std::string handled = pay();  // the payment handler's own answer (this envelope has no card data)
    ASSERT_NE(handled, "51");
    std::ostringstream out;
    console.backend("decline 51", out);
    EXPECT_EQ(pay(), "51");
    {
        // The decline says why, as the issuer's answer does, not only that it failed.
        simtest::Envelope e;
        e.name = "DravikCardPay";
        e.signKey = "00";
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->child("respDesc").value_or(""), "余额不足");
    }
    EXPECT_EQ(pay(), "51");
    console.backend("hang", out);
    EXPECT_EQ(pay(), "hang");
    EXPECT_EQ(pay(), "51");
    EXPECT_EQ(pay(), "51");
    console.backend("approve", out);
    EXPECT_EQ(pay(), handled);
    console.backend("hang", out);
    EXPECT_EQ(pay(), "hang");
    EXPECT_EQ(pay(), handled);
    EXPECT_EQ(pay(), handled);
    // A hang not yet used is dropped by a new answer.
    console.backend("hang", out);
    console.backend("decline 05", out);
    EXPECT_EQ(pay(), "05");
    EXPECT_EQ(out.str(), "backend declines payments with 51 until changed\n"
                         "backend leaves the next payment unanswered\n"
                         "backend approves payments until changed\n"
                         "backend leaves the next payment unanswered\n"
                         "backend leaves the next payment unanswered\n"
                         "backend declines payments with 05 until changed\n");
    // And `help` says so.
    std::istringstream in("help\n");
    std::ostringstream help;
    ui::Shell shell(in, help);
    console.addTo(shell);
    shell.run();
    EXPECT_NE(help.str().find("approve or decline card payments until changed; hang: the next payment only"),
              std::string::npos)
        << help.str();
}

// The back-end commands are one table: the usage line, `help` and the README's list name the same commands with
// the same arguments.
TEST(Console, BackendCommandsReadAlikeInTheUsageTheHelpAndTheReadme) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00"));
    sim::Console console(&backend);
    const std::string usage = sim::Console::backendUsage();
    for (const char* command : {"approve", "decline <code>", "hang", "lose", "hold", "release", "qr-validity <seconds>",
                                "expire [mobile]", "down", "up", "pin-reset [card]"})
        EXPECT_NE(usage.find(command), std::string::npos) << command << " in " << usage;
    std::ostringstream refused;
    console.backend("nosuch", refused);
    EXPECT_EQ(refused.str(), "! usage: " + usage + "\n");
    std::istringstream in("help\n");
    std::ostringstream help;
    ui::Shell shell(in, help);
    console.addTo(shell);
    shell.run();
    EXPECT_NE(help.str().find(usage + "   " + sim::Console::backendHelp()), std::string::npos) << help.str();
    std::ifstream file(std::string(POS_SIM_CONSOLE_DIR) + "/../../README.md");
    std::stringstream readme;
    readme << file.rdbuf();
    // The README's commands in full are in the console's reference beside it.
    std::ifstream reference(std::string(POS_SIM_CONSOLE_DIR) + "/../../docs/console.md");
    readme << reference.rdbuf();
    ASSERT_FALSE(readme.str().empty());
    EXPECT_NE(readme.str().find("`" + usage + "`"), std::string::npos) << "the README lists " << usage;
}

// A hang or a loss befalls the next charge of whichever way, one only: a hung charge is held with nothing done; a
// lost one is done (its order paid) and its answer held, then cut off; `wait for backend lost` holds once it was.
// Requests that charge nothing pass by.
TEST(Console, HangAndLoseBefallTheNextChargeOfAnyWay) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00"));
    sim::Console console(&backend);
    // Charged under the session of the assets batch's applicant: an order is paid only by its own user.
    const std::string token = backend.openSession("13800138000");
    auto send = [&backend, token](const std::string& name, std::vector<std::pair<std::string, std::string>> fields = {}) {
        simtest::Envelope e;
        e.name = name;
        e.signKey = "00";
        e.token = token;
        e.fields = std::move(fields);
        const auto answer = backend.handleApiPost(e.form());
        if (answer.waitsOn) return std::string(answer.drop && answer.body.empty() ? "lost" : "hang");
        const auto reply = sim::RequestEnvelope::parse(answer.body);
        return reply ? reply->child("respCode").value_or("") : std::string("unreadable");
    };
    std::ostringstream out;
    for (const char* charge : sim::kChargeRequests) {
        SCOPED_TRACE(charge);
        const std::string own = send(charge);
        console.backend("hang", out);
        EXPECT_EQ(send("EnquiryOrder"), "0000");
        EXPECT_EQ(send(charge), "hang");
        EXPECT_EQ(send(charge), own);
        for (const char* other : sim::kChargeRequests) EXPECT_NE(send(other), "hang") << other;
    }
    // A loss: the card-not-present form's charge is done, its order paid, and the answer lost.
    std::ostringstream state;
    EXPECT_FALSE(console.backendIs("lost", state));
    EXPECT_EQ(state.str(), "no payment to lose; backend lose names the next\n");
    sim::SimulatedOrder order;
    order.amount = 100;
    const std::string id = backend.addOrder(order);
    console.backend("lose", out);
    state.str("");
    EXPECT_FALSE(console.backendIs("lost", state));
    EXPECT_EQ(state.str(), "the payment to lose has not come\n");
    EXPECT_EQ(send("DravikAcctEnquiry"), "0077");
    // The applicant's account, whose balance pays the batch.
    sim::SimulatedUser applicant;
    applicant.mobileNo = "13800138000";
    applicant.balance = 100;
    backend.addUser(applicant);
    EXPECT_EQ(send("CondominiumAssetsApply", {{"amount", "100"}, {"mobileNoCUS", "13800138000"}}), "0000");
    const std::string batch = "ZC00000001";
    ASSERT_TRUE(backend.order(batch));
    EXPECT_EQ(send("CondominiumAssets", {{"assetsbatchno", batch}, {"orderAmt", "100"}}), "lost");
    EXPECT_EQ(backend.order(batch)->status, "paid");
    EXPECT_EQ(backend.order(id)->status, "created");
    state.str("");
    EXPECT_TRUE(console.backendIs("lost", state));
    EXPECT_EQ(state.str(), "the payment was taken and its answer lost\n");
    EXPECT_EQ(send("CondominiumAssets", {{"assetsbatchno", batch}, {"orderAmt", "100"}}), "0044");
    // A new answer drops a loss not met yet.
    console.backend("lose", out);
    console.backend("approve", out);
    EXPECT_NE(send("DravikCardPay"), "lost");
    EXPECT_EQ(backend.lostCharges(), 1u);
}

// A hold befalls the next charge of whichever way, one only: the charge is done and its answer held until
// `backend release`; `wait for backend held` holds once it was taken. A new answer drops a hold not met yet.
TEST(Console, HoldTakesTheNextChargeOfAnyWayAndReleaseSendsItsAnswer) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00"));
    sim::Console console(&backend);
    const std::string token = backend.openSession("13800138000");
    auto send = [&backend, token](const std::string& name) {
        simtest::Envelope e;
        e.name = name;
        e.signKey = "00";
        e.token = token;
        const auto answer = backend.handleApiPost(e.form());
        if (answer.waitsOn) {
            return std::string(answer.waitsOn == sim::ChargeFault::Hold && !answer.body.empty() ? "held" : "hang");
        }
        const auto reply = sim::RequestEnvelope::parse(answer.body);
        return reply ? reply->child("respCode").value_or("") : std::string("unreadable");
    };
    const auto held = [&console] {
        std::ostringstream state;
        const bool holds = console.backendIs("held", state);
        return std::pair(holds, state.str());
    };
    EXPECT_EQ(held(), std::pair(false, std::string("no payment to hold; backend hold names the next\n")));
    std::ostringstream out;
    for (const char* charge : sim::kChargeRequests) {
        SCOPED_TRACE(charge);
        const std::string own = send(charge);
        out.str("");
        console.backend("hold", out);
        EXPECT_EQ(held(), std::pair(false, std::string("the payment to hold has not come\n")));
        EXPECT_EQ(send("EnquiryOrder"), "0000");
        EXPECT_EQ(send(charge), "held");
        EXPECT_EQ(held(), std::pair(true, std::string("the payment was taken and its answer is held\n")));
        EXPECT_EQ(send(charge), own);
        console.backend("release", out);
        console.backend("release", out);
        EXPECT_EQ(out.str(), "backend takes the next payment and holds its answer until backend release\n"
                             "backend sends the held answer\n"
                             "! no payment's answer is held\n");
    }
    console.backend("hold", out);
    console.backend("approve", out);
    EXPECT_NE(send("DravikCardPay"), "held");
    EXPECT_EQ(backend.heldCharges(), std::size(sim::kChargeRequests));
}

// `backend qr-validity` gives the back end and the phone one validity for the QR codes made from then on.
TEST(Console, QrValiditySetsTheBackEndsAndThePhonesValue) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00"));
    sim::Console console(&backend);
    fnd::Settings::current().set("payment.qrValiditySeconds", "120");
    std::ostringstream out;
    console.backend("qr-validity 15", out);
    EXPECT_EQ(out.str(), "QR codes made from now can be paid for 15 s\n");
    EXPECT_EQ(backend.qrValidity(), std::chrono::seconds(15));
    EXPECT_EQ(fnd::Settings::current().integer("payment.qrValiditySeconds"), 15);
}

// `offer` adds a way to the current order beside those it has; the same code again relabels it.
TEST(Console, OfferAddsAWayToTheCurrentOrder) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00"));
    sim::Console console(&backend);
    ModelQmOrder::clearOrder();
    const auto order = ModelQmOrder::shareModelOrder();
    order->merchantId = "0000000002";
    order->payTypeDics = fnd::Dictionary{{"0000000", "刷卡支付"}};
    std::ostringstream out;
    console.offer("0000006 无卡支付", out);
    console.offer("0000005  网银 支付 ", out);
    EXPECT_EQ(out.str(), "the current order offers 0000006 无卡支付\n"
                         "the current order offers 0000005 网银 支付\n");
    EXPECT_EQ(order->payTypeDics.size(), 3u);
    EXPECT_EQ(order->payTypeDics["0000005"].stringValue(), "网银 支付");
    EXPECT_EQ(order->payTypeDics["0000000"].stringValue(), "刷卡支付");
    ModelQmOrder::clearOrder();
}

// A radio reader switched on advertises and takes the card and PIN commands; switched off it is listed so.
TEST(Console, RadioReadersSwitchOnAndOff) {
    NEEDS_VIRTUAL_TIME();
    sim::Console console(nullptr);
    std::ostringstream out;
    console.power("v50 on", out);
    console.swipe("stripe", out);
    console.insert("debit", out);
    console.pin("654321", out);
    EXPECT_EQ(out.str(), "v50 switched on, advertising\n"
                         "card stripe swiped on v50\n"
                         "card debit inserted in v50\n"
                         "PIN typed on v50's pad\n");
    auto line = [&](const std::string& name) {
        std::ostringstream listing;
        console.readers(listing);
        const std::string all = listing.str();
        const size_t at = all.find("  " + name + "  ");
        return at == std::string::npos ? std::string() : all.substr(at, all.find('\n', at) - at);
    };
    EXPECT_EQ(line("v50"), "  v50  type 25  radio  V50 Bluetooth card reader, PIN on the reader  on  (cards go here)");
    EXPECT_EQ(line("zf200"), "  zf200  type 23  radio  zf200 Bluetooth card reader, PIN on the reader  off");
    console.power("v50 off", out);
    EXPECT_NE(line("v50").find("PIN on the reader  off"), std::string::npos) << line("v50");
}

// A pad takes a PIN of six digits, as the phone's PIN screen does: a shorter or longer one is refused on the pad
// and reaches no reader, the jack's and the radio's alike.
TEST(Console, APadTakesASixDigitPinOnly) {
    NEEDS_VIRTUAL_TIME();
    sim::Console console(nullptr);
    for (const char* reader : {"plug corva2", "power zf200 on"}) {
        SCOPED_TRACE(reader);
        std::ostringstream setUp;
        const std::string command = reader;
        if (command.starts_with("plug")) console.plug(command.substr(5), setUp);
        if (command.starts_with("power")) console.power(command.substr(6), setUp);
        const std::string name = command.starts_with("plug") ? "corva2" : "zf200";
        for (const char* digits : {"12345", "1234567", "1234"}) {
            std::ostringstream out;
            console.pin(digits, out);
            EXPECT_EQ(out.str(), "! a PIN pad takes 6 digits, as the phone's PIN screen does\n") << digits;
        }
        std::ostringstream out;
        console.pin("123456", out);
        EXPECT_EQ(out.str(), "PIN typed on " + name + "'s pad\n");
    }
}

// `backend pin-reset` lifts the block of the named test card only, or of every card: the back end then takes the
// card's right PIN again.
TEST(Console, BackendPinResetLiftsTheNamedCardsBlock) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00"));
    sim::Console console(&backend);
    const auto cards = sim::Console::readCards(sim::Console::defaultCardsFile());
    const auto debit = std::find_if(cards.begin(), cards.end(), [](const auto& c) { return c.name == "debit"; });
    ASSERT_NE(debit, cards.end());
    auto typed = [](const std::string& pin) {
        sim::BackendRequest request;
        request.name = "DravikCardPay";
        request.fields = {{"cardInfo", "FF00001a0018"}, {"cardPassword", pin}};
        return request;
    };
    using Verdict = sim::BackendSimulator::CardPinVerdict;
    backend.setPresentedCard(debit->pan, debit->pin);
    for (int i = 0; i < sim::kPinTriesAllowed; ++i) backend.checkCardPin(typed("000000"));
    ASSERT_EQ(backend.checkCardPin(typed(debit->pin)), Verdict::Blocked);
    std::ostringstream out;
    console.backend("pin-reset stripe", out);
    EXPECT_EQ(backend.checkCardPin(typed(debit->pin)), Verdict::Blocked);
    console.backend("pin-reset debit", out);
    EXPECT_EQ(backend.checkCardPin(typed(debit->pin)), Verdict::Accepted);
    for (int i = 0; i < sim::kPinTriesAllowed; ++i) backend.checkCardPin(typed("000000"));
    console.backend("pin-reset", out);
    EXPECT_EQ(backend.checkCardPin(typed(debit->pin)), Verdict::Accepted);
    EXPECT_EQ(out.str(), "backend clears the wrong PIN tries of stripe (0 with tries)\n"
                         "backend clears the wrong PIN tries of debit (1 with tries)\n"
                         "backend clears the wrong PIN tries of every card (1 with tries)\n");
}

// The states a waiting step names: each answers whether it holds and says the reader's or back end's state in
// one line; a reader or state it does not know is refused with a line starting with "!".
TEST(Console, WaitingStatesSayWhetherTheyHoldAndWhy) {
    NEEDS_VIRTUAL_TIME();
    sim::Console console(nullptr);
    std::ostringstream out;
    console.plug("corva1", out);
    console.power("v50 on", out);
    struct Case {
        const char* arg;
        bool holds;
        const char* says;
    };
    // Nothing runs the application's detection here: a jack reader is plugged, not found.
    const Case kCases[] = {
        {"corva1 plugged", true, "corva1 plugged, not detected by the application"},
        {"corva1 connected", false, "corva1 plugged, not detected by the application"},
        {"corva1 unplugged", false, "corva1 plugged, not detected by the application"},
        {"corva2 unplugged", true, "corva2 unplugged, not detected by the application"},
        {"v50 on", true, "v50 on, not linked"},
        {"v50 linked", false, "v50 on, not linked"},
        {"zf200 off", true, "zf200 off"},
        {"m361 printed 1", false, "m361 printed 0 receipts"},
        {"nosuch connected", false, "! unknown reader 'nosuch'; readers: corva1, corva2"},
        {"corva1 linked", false, "! usage: wait for reader corva1 plugged|connected|unplugged"},
        {"v50 connected", false, "! usage: wait for reader v50 on|linked|off"},
        {"m361 printed", false, "! usage: wait for reader m361 on|linked|off|pin|amount|printed <n>"},
        {"m360 amount", false, "m360 shows no amount to confirm"},
        {"v50 amount", false, "! usage: wait for reader v50 on|linked|off|pin\n"},
        {"m360 printed 1", false, "! m360 has no printer"},
        {"corva3 printed 1", false, "corva3 printed 0 receipts"},
        {"corva1 printed 1", false, "! corva1 has no printer"},
        // The PIN prompt of a pad: none while no read waits for the PIN, and no such state without a pad.
        {"corva2 pin", false, "corva2's pad asks for no PIN"},
        {"v50 pin", false, "v50's pad asks for no PIN"},
        {"m361 pin", false, "m361's pad asks for no PIN"},
        {"corva1 pin", false, "! usage: wait for reader corva1 plugged|connected|unplugged\n"},
        {"m188 pin", false, "! usage: wait for reader m188 on|linked|off|amount\n"},
        {"zenta6 pin", false, "! usage: wait for reader zenta6 plugged|connected|unplugged\n"},
    };
    for (const auto& c : kCases) {
        std::ostringstream state;
        EXPECT_EQ(console.readerIs(c.arg, state), c.holds) << c.arg;
        EXPECT_EQ(state.str().rfind(c.says, 0), 0u) << c.arg << ": " << state.str();
        EXPECT_EQ(state.str().find('\n'), state.str().size() - 1) << "one line: " << state.str();
    }

    std::ostringstream state;
    EXPECT_TRUE(console.backendIs("answered", state));
    EXPECT_EQ(state.str(), "0 requests without an answer, 0 pictures loading\n");
    std::ostringstream refused;
    EXPECT_FALSE(console.backendIs("idle", refused));
    EXPECT_EQ(refused.str(), "! usage: wait for backend answered|lost|hung|held\n");
}

// `password` types the logged-in user's password: the second account pays from its balance with it.
TEST(Console, PasswordTypesTheLoggedInUsersPassword) {
    NEEDS_VIRTUAL_TIME();
    fnd::Settings::current().set("backend.sim.secondUser.mobileNo", "13500135000");
    fnd::Settings::current().set("backend.sim.secondUser.password", "246813");
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(R"(swipe left
swipe left
swipe left
tap guide3.jpg
wait for 登录
login 13500135000
wait for 应用中心
url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo
wait for 支付方式
wait for backend answered
select 支付方式
)" + sim::DemoSession::kAccountPaymentScript);
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(out.find("支付密码错误"), std::string::npos) << out;
}

// The fund page's steps as the README gives them: the tiles of 理财 come when its highlight has slid there,
// so the script waits for the 基金 tile before it taps it.
TEST(Console, TheFundPageOpensByTheStepsTheReadmeGives) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out =
        session.run(sim::DemoSession::kLoginScript + "tap 理财\nwait for 基金\ntap 基金\nwait for 共管资产\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(sim::DemoSession::missingStep(out, {"> tap 理财", "> tap 基金", "> wait for 共管资产"}), "") << out;
}

// The pages that hide their bars (the wealth site, the fund page, the cinema) are left by `back` through their
// own "关闭", back to the home menu; a screen with a navigation bar still goes back by its back button.
TEST(Console, BackLeavesAPageWithoutBarsByItsOwnClose) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::kLoginScript + R"(tap 理财
wait for 理财产品
tap 理财产品
wait for 关闭
back
wait while 关闭
wait for 应用中心
tap 基金
wait for 共管资产
back
wait while 共管资产
tap 生活
wait for 电影票
tap 电影票
wait for 关闭
back
wait while 关闭
wait for 应用中心
tap 便民
wait for 交易记录
tap 交易记录
wait for list loaded
back
wait for 应用中心
)");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(sim::DemoSession::missingStep(out, {"> tap 理财产品", "> back", "=== 应用中心 ===", "> tap 基金", "> back",
                                                  "=== 应用中心 ===", "> tap 电影票", "> back", "=== 应用中心 ===",
                                                  "> tap 交易记录", "=== 交易记录 ===", "> back", "=== 应用中心 ==="}),
              "")
        << out;
}

}  // namespace
