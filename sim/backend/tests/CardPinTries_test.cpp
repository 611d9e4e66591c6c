// The simulator counts a card's wrong PINs as a card's bank does: after a few wrong tries in a row the card's PIN
// is blocked, with a code and text of its own, until the console resets it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

constexpr const char* kPayer = "13800138000";
constexpr const char* kDebit = "6222020000000001";
constexpr const char* kCredit = "6228480000000002";
// The back end's secret the tries are kept under, as its settings give it.
constexpr const char* kTriesKey = "5f0c7e1a9d3b4c6e8a2f1d0b7c9e3a5d5f0c7e1a9d3b4c6e8a2f1d0b7c9e3a5d";

class CardPinTries : public ::testing::Test {
protected:
    CardPinTries() : backend(config()) {}

    static sim::BackendConfig config(const std::string& directory = {}, const std::string& triesKey = kTriesKey) {
        sim::BackendConfig c = sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey);
        c.orderDirectory = directory;
        c.pinTriesKey = triesKey;
        return c;
    }
    // A simulator on the directory in place of the one before, as the application's restart makes it; the tries
    // go to it from then on.
    void restartOn(const std::string& directory, const std::string& triesKey = kTriesKey) {
        restarted.reset();
        restarted = std::make_unique<sim::BackendSimulator>(config(directory, triesKey));
        on = restarted.get();
    }
    // A simulator on an empty directory of the sandbox's, named so; the directory.
    std::string startOnEmptyDirectory(const std::string& name) {
        const std::string directory = fnd::Sandbox::tmp() + "/" + name;
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        restartOn(directory);
        return directory;
    }

    // A card payment of a new order with the PIN typed on the phone, or the balance asked of a read card; the
    // reply's code and text, and whether the order was paid.
    struct Outcome {
        std::string respCode;
        std::string respDesc;
        bool paid = false;
    };
    Outcome tryPin(const std::string& pin, const std::string& request = "DravikCardPay",
                   const std::string& cardInfo = "FF00001a0018") {
        sim::SimulatedOrder order;
        order.mobileNo = kPayer;
        order.amount = 100;
        const std::string orderId = on->addOrder(order);
        simtest::Envelope e;
        e.name = request;
        e.token = on->openSession(kPayer);
        e.fields = {{"cardInfo", cardInfo},
                    {"cardPassword",
                     simtest::encryptUnder(sim::TestPki::shared().cardKeyPem, simtest::pinBlock(orderId, pin))},
                    {"orderId", orderId},
                    {"orderAmt", "100"}};
        const auto reply = sim::RequestEnvelope::parse(on->handleApiPost(e.form()).body);
        return {reply ? reply->child("respCode").value_or("") : "unreadable",
                reply ? reply->child("respDesc").value_or("") : "", on->order(orderId)->status == "paid"};
    }
    // The codes of the tries in turn.
    std::vector<std::string> codes(const std::vector<std::string>& pins, const std::string& request = "DravikCardPay") {
        std::vector<std::string> out;
        for (const std::string& pin : pins) out.push_back(tryPin(pin, request).respCode);
        return out;
    }

    sim::BackendSimulator backend;
    std::unique_ptr<sim::BackendSimulator> restarted;
    sim::BackendSimulator* on = &backend;  // the simulator the tries go to
};

using Codes = std::vector<std::string>;
const std::string kWrong = sim::kRespWrongCardPin;
const std::string kBlocked = sim::kRespPinTriesExceeded;

// Two wrong PINs are declined as wrong; the third blocks the card, and from then on its right PIN is declined
// too, with the blocked card's own code and text, and pays nothing; the console's reset lets it pay again.
TEST_F(CardPinTries, TheThirdWrongPinInARowBlocksTheCardUntilItIsReset) {
    backend.setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"000000", "111111"}), (Codes{kWrong, kWrong}));
    const Outcome third = tryPin("222222");
    EXPECT_EQ(third.respCode, kBlocked);
    EXPECT_EQ(third.respDesc, sim::kDescPinTriesExceeded);
    const Outcome right = tryPin("123456");
    EXPECT_EQ(right.respCode, kBlocked);
    EXPECT_EQ(right.respDesc, "密码错误次数超限");
    EXPECT_FALSE(right.paid);
    // The card's balance enquiry asks the same PIN of the same card.
    EXPECT_EQ(codes({"123456"}, "BankCardBalance"), (Codes{kBlocked}));
    // Presenting the card again does not clear its count.
    backend.setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"123456"}), (Codes{kBlocked}));

    EXPECT_EQ(backend.resetPinTries(std::string(kCredit)), 0u) << "another card had no wrong tries";
    EXPECT_EQ(codes({"123456"}), (Codes{kBlocked}));
    EXPECT_EQ(backend.resetPinTries(std::string(kDebit)), 1u);
    const Outcome afterReset = tryPin("123456");
    EXPECT_EQ(afterReset.respCode, "0000");
    EXPECT_TRUE(afterReset.paid);
}

// The count is of wrong tries in a row, of one card: a right PIN clears it, and another card's tries are its own.
TEST_F(CardPinTries, ARightPinClearsTheCountAndEachCardCountsItsOwn) {
    backend.setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"000000", "000000", "123456", "000000", "000000", "123456"}),
              (Codes{kWrong, kWrong, "0000", kWrong, kWrong, "0000"}));
    EXPECT_EQ(codes({"000000", "000000"}), (Codes{kWrong, kWrong}));
    backend.setPresentedCard(kCredit, "654321");
    EXPECT_EQ(codes({"000000", "654321"}), (Codes{kWrong, "0000"}));
    backend.setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"000000", "123456"}), (Codes{kBlocked, kBlocked}));
    // A reset of every card.
    EXPECT_EQ(backend.resetPinTries(), 1u);
    EXPECT_EQ(codes({"123456"}), (Codes{"0000"}));
    // No card presented: no PIN is checked, and nothing is counted.
    backend.setPresentedCardPin(std::nullopt);
    EXPECT_EQ(codes({"000000", "000000", "000000", "000000"}), (Codes{"0000", "0000", "0000", "0000"}));
}

// Each digit's character code, as a reader's card data holds a card number in text ("62" -> "3632").
std::string characterCodes(const std::string& digits) {
    std::string out;
    for (char d : digits) out += fnd::format("%02X", static_cast<unsigned char>(d));
    return out;
}

// Each character's code XORed with 0x5A, as the simulated ZazuDad readers send their card data.
std::string maskedCodes(const std::string& text) {
    std::string out;
    for (char c : text) out += fnd::format("%02X", static_cast<unsigned char>(c) ^ 0x5A);
    return out;
}

// A second card presented while the first card's read waits for its PIN: the request carries the first card's
// data, so the PIN is judged, counted and charged against the first card, not the card swiped last; the card
// data of a reader that holds no number in the clear goes to the last card presented, as with one card.
TEST_F(CardPinTries, TheCardJudgedAndChargedIsTheOneTheRequestCarries) {
    struct Case {
        const char* what;
        std::string cardInfo;
    };
    const Case cases[] = {
        {"the number as character codes (a stripe reader's record)",
         "FF00003a0018" + characterCodes(kDebit) + characterCodes("2912")},
        {"the number as digits (a track in hexadecimal)", "FF0000C2" + std::string(kDebit) + "D2912101"},
        {"the number masked as the ZazuDad readers send it", "FC" + maskedCodes(std::string(kDebit) + "D2912")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend.resetPinTries();
        backend.setPresentedCard(kDebit, "123456");
        backend.setPresentedCard(kCredit, "654321");
        // The second card's PIN with the first card's data: a wrong try of the first card, none of the second's.
        EXPECT_EQ(tryPin("654321", "DravikCardPay", c.cardInfo).respCode, kWrong);
        EXPECT_EQ(backend.resetPinTries(std::string(kCredit)), 0u);
        const size_t tradesBefore = backend.trades().size();
        const Outcome right = tryPin("123456", "DravikCardPay", c.cardInfo);
        EXPECT_EQ(right.respCode, "0000");
        EXPECT_TRUE(right.paid);
        ASSERT_EQ(backend.trades().size(), tradesBefore + 1);
        EXPECT_EQ(backend.trades().back().cardNo, fnd::maskCardNumber(kDebit));
    }
    // A reader's data without the number in the clear: the last card presented, its PIN.
    EXPECT_EQ(tryPin("123456").respCode, kWrong);
    EXPECT_EQ(tryPin("654321").respCode, "0000");
    EXPECT_EQ(backend.trades().back().cardNo, fnd::maskCardNumber(kCredit));
}

// The tries are the card's, kept with the accounts: a restart of the back end gives a blocked card no fresh tries,
// nor one that had two wrong tries a third; the reset is kept as well. What is kept names no card number, nor a
// digest of one that anybody could compute: the card is kept by its digest under the back end's secret.
TEST_F(CardPinTries, TheTriesAreKeptAcrossARestart) {
    const std::string directory = startOnEmptyDirectory("pin-tries");
    on->setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"000000", "000000", "000000"}), (Codes{kWrong, kWrong, kBlocked}));
    on->setPresentedCard(kCredit, "654321");
    EXPECT_EQ(codes({"000000", "000000"}), (Codes{kWrong, kWrong}));

    restartOn(directory);
    on->setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"123456", "000000"}), (Codes{kBlocked, kBlocked})) << "still blocked after the restart";
    on->setPresentedCard(kCredit, "654321");
    EXPECT_EQ(codes({"000000"}), (Codes{kBlocked})) << "the third wrong try in a row, across the restart";
    EXPECT_EQ(on->resetPinTries(std::string(kDebit)), 1u);

    restartOn(directory);
    on->setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"123456"}), (Codes{"0000"})) << "the reset is kept";
    on->setPresentedCard(kCredit, "654321");
    EXPECT_EQ(codes({"654321"}), (Codes{kBlocked}));

    const auto kept = fnd::Sandbox::readFile(directory + "/accounts.json");
    ASSERT_TRUE(kept);
    const std::string text(kept->begin(), kept->end());
    EXPECT_EQ(text.find(kDebit), std::string::npos) << text;
    EXPECT_EQ(text.find(kCredit), std::string::npos) << text;
    EXPECT_EQ(text.find(fnd::crypto::sha256Hex(fnd::view(kCredit))), std::string::npos) << text;
    EXPECT_NE(text.find(fnd::crypto::hmacSha256Hex(fnd::view(kTriesKey), fnd::view(kCredit))), std::string::npos) << text;
}

// Without the secret the kept tries name no card: a back end under another secret gives a blocked card fresh tries.
// Tries an earlier back end kept by the digest under no key leave the file when the back end starts (the cards'
// tries start again), and the money beside them is read as it stands.
TEST_F(CardPinTries, TheTriesAreKeptUnderTheBackEndsSecret) {
    const std::string directory = startOnEmptyDirectory("pin-secret");
    on->setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"000000", "000000", "000000"}), (Codes{kWrong, kWrong, kBlocked}));
    restartOn(directory, std::string(kTriesKey).replace(0, 1, "6"));
    on->setPresentedCard(kDebit, "123456");
    EXPECT_EQ(codes({"000000", "123456"}), (Codes{kWrong, "0000"}));

    const std::string accounts = directory + "/accounts.json";
    const std::string unkeyed = fnd::crypto::sha256Hex(fnd::view(kDebit));
    const std::string old = R"({"accounts": [{"mobileNo": "13800138000", "balance": 4321, "points": 5}],
        "pinTries": [{"card": ")" + unkeyed + R"(", "wrong": 3}]})";
    ASSERT_TRUE(fnd::Sandbox::writeFile(accounts, fnd::view(old)));
    fnd::LogCapture log;
    restartOn(directory);
    EXPECT_TRUE(log.contains("were kept by a digest under no key: dropped"));
    const auto kept = fnd::Sandbox::readFile(accounts);
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::string(kept->begin(), kept->end()).find(unkeyed), std::string::npos);
    sim::SimulatedUser payer;
    payer.mobileNo = kPayer;
    on->addUser(payer);
    EXPECT_EQ(on->user(kPayer)->balance, 4321);
    EXPECT_TRUE(on->moneyReads(kPayer));
}

}  // namespace
