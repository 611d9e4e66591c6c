// Setting the amount and switching amount entry on the reader: payloads, the choice between answering the
// reader's request and setting the amount ahead of it, and the one deferred error of a refusal.
#include "reader/zenta/zazudad/tests/ZazuDad0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;
const fnd::Bytes kGlyphA = fnd::fromHex("0000E03F1002080204020402FC3F0000").value();

fnd::Bytes join(std::initializer_list<fnd::Bytes> parts) {
    fnd::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ZazuDadAmount : public ZazuDadFixture {
protected:
    // The frames other than acknowledgements sent within a second.
    std::vector<FakeLink::Sent> commands() {
        advance(1s);
        std::vector<FakeLink::Sent> out;
        for (auto& s : link->takeSent())
            if (s.id != 0xF1) out.push_back(s);
        return out;
    }
    void setFirmware(uint8_t minor) {
        receive(0x51, {0, 0, 0, 0, 0, 0, 0x03, minor});
        advance(1s);
        link->takeSent();
    }
};

TEST_F(ZazuDadAmount, AnswersTheReadersRequest) {
    receive(0x05, {0x01});
    EXPECT_EQ(calls(), Calls{"requestSetAmount"});
    link->takeSent();
    EXPECT_TRUE(engine->setAmount("12,50", "", "156", 89, fnd::Array{136}));
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x04);
    EXPECT_EQ(sent[0].data, join({{0, 0, 0, 0, 0x12, 0x50}, fnd::Bytes(6, 0), {0x01, 0x56, 0x04, 0x02, 0x01}, kGlyphA}));
    EXPECT_FALSE(engine->cmdTempData().isRequestSetAmountByDevice);
}

TEST_F(ZazuDadAmount, ReadersRequestIsAnsweredAfterAnotherFrameButNotAfterAReset) {
    receive(0x05, {});
    receive(0x21, {0x02});
    calls();
    link->takeSent();
    EXPECT_TRUE(engine->setAmount("1", "", "156", 89, fnd::Array{136}));
    auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x04);
    EXPECT_EQ(sent[0].data, join({{0, 0, 0, 0, 0x01, 0x00}, fnd::Bytes(6, 0), {0x01, 0x56, 0x04}})) << "format 0";

    receive(0x05, {});
    engine->ResetTimerAndResetTempData();
    EXPECT_TRUE(engine->setAmount("1", "", "156", 89, fnd::Array{136}));
    sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x7C);
}

TEST_F(ZazuDadAmount, AmountSetAheadIsSentWhenTheReaderAsks) {
    EXPECT_TRUE(engine->setAmount("12.5", "0", "0156", 89, fnd::Array{136}));
    auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x7C);
    EXPECT_EQ(sent[0].data, fnd::Bytes{0x10});
    const fnd::Bytes plain = join({{0, 0, 0, 0, 0x12, 0x50}, fnd::Bytes(6, 0), {0x01, 0x56, 0x04}});
    EXPECT_EQ(engine->cmdTempData().presetAmountCmdData, plain);
    EXPECT_EQ(engine->cmdTempData().presetAmountCmdDataWithCurrencyCharacters, join({plain, {0x02, 0x01}, kGlyphA}));
    EXPECT_EQ(engine->cmdTempData().tempAmountDataDict["amount"].stringValue(), "000000001250");

    receive(0x05, {0x01});
    sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x04);
    EXPECT_EQ(sent[0].data, join({plain, {0x02, 0x01}, kGlyphA}));
    EXPECT_TRUE(engine->cmdTempData().presetAmountCmdData.empty());
    EXPECT_EQ(calls(), Calls{"requestConfirmAmount"}) << "the application is not asked for the amount";
}

// The amount set ahead is cancelled before the reader asks for it (the read given up as it starts): the reader's
// request that crossed the cancel gets no amount, which the cardholder would be shown for a read nobody waits for.
TEST_F(ZazuDadAmount, AmountSetAheadAndCancelledIsNotSentWhenTheReaderAsks) {
    EXPECT_TRUE(engine->setAmount("12.5", "0", "0156", 89, fnd::Array{136}));
    auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    receive(0xF1, {sent[0].id, 0x00});
    engine->cancelSetAmount();
    sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, fnd::Bytes{0xF4});
    receive(0x05, {0x01});
    for (const auto& s : commands()) EXPECT_NE(s.id, 0x04) << "the cancelled amount went to the reader";
    EXPECT_TRUE(engine->cmdTempData().presetAmountCmdData.empty());
}

// The cardholder answers the amount shown just as the phone cancels it: the answer crossed the cancel and belongs to
// the read given up. It is acknowledged to the reader but reported to nobody (the next read would take it for its
// own), the cancel still waits for its acknowledgement, resent as any command, and once that came the next read's
// amount is answered as it should be.
TEST_F(ZazuDadAmount, AnAnswerThatCrossedTheAmountsCancelIsNoReads) {
    const std::vector<uint8_t> kAnswers{0x00, 0x01};
    for (const uint8_t answer : kAnswers) {
        SCOPED_TRACE(int(answer));
        engine->setAmount("1", "", "156", 89, fnd::Array{136});
        ASSERT_EQ(commands().size(), 1u);
        receive(0xF1, {0x7C, 0x00});
        receive(0x05, {0x01});
        ASSERT_EQ(commands().size(), 1u) << "the amount shown";
        receive(0xF1, {0x04, 0x00});
        EXPECT_EQ(calls(), Calls{"requestConfirmAmount"});
        host->takeStates();

        engine->cancelSetAmount();
        advance(fnd::fromSeconds(0.12) + kLatency);
        ASSERT_EQ(link->takeSent().back().data, fnd::Bytes{0xF4});
        receive(0x30, {answer});
        advance(500ms);
        EXPECT_TRUE(calls().empty()) << "the crossed answer was reported";
        const auto acks = link->takeSent();
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0].data, (fnd::Bytes{0x30, 0x00})) << "the reader's answer is acknowledged";
        EXPECT_NE(host->lastState(), 1) << "the core is idle before the cancel's acknowledgement";
        const auto resent = commands();
        ASSERT_EQ(resent.size(), 1u) << "the wait for the cancel's acknowledgement goes on";
        EXPECT_TRUE(resent[0].isResend);
        EXPECT_EQ(resent[0].data, fnd::Bytes{0xF4});
        receive(0xF1, {0x04, 0x00});
        EXPECT_EQ(host->lastState(), 1);

        engine->setAmount("2", "", "156", 89, fnd::Array{136});
        ASSERT_EQ(commands().size(), 1u);
        receive(0xF1, {0x7C, 0x00});
        receive(0x05, {0x01});
        receive(0xF1, {0x04, 0x00});
        advance(500ms);
        EXPECT_EQ(calls(), Calls{"requestConfirmAmount"});
        receive(0x30, {answer});
        EXPECT_EQ(calls(), Calls{answer == 0 ? "amountConfirm YES" : "amountConfirm NO"}) << "the next read's own answer";
        engine->ResetTimerAndResetTempData();
        link->takeSent();
    }
}

// The reader's own request for the amount (inside a chip transaction) is answered by a cancel, and the reader
// acknowledges it: the request is over. The next read's amount is set ahead, not sent as the answer to that
// request; and the reader's next request, of a transaction that set nothing ahead, is the application's to answer.
TEST_F(ZazuDadAmount, ReadersRequestAnsweredByACancelIsOver) {
    struct Case {
        const char* what;
        bool setAhead;  // the next read sets its amount ahead (else the reader asks for it first)
    };
    const Case kCases[] = {{"amount set ahead", true}, {"reader asks again", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        receive(0x05, {0x01});
        EXPECT_EQ(calls(), Calls{"requestSetAmount"});
        link->takeSent();
        engine->cancelSetAmount();
        auto sent = commands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].data, fnd::Bytes{0xF4});
        receive(0xF1, {0x04, 0x00});
        advance(1s);
        calls();
        link->takeSent();

        if (c.setAhead) {
            EXPECT_TRUE(engine->setAmount("3", "", "156", 89, fnd::Array{136}));
            sent = commands();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].id, 0x7C) << "the amount answered the request the cancel had answered";
        } else {
            receive(0x05, {0x01});
            EXPECT_EQ(calls(), Calls{"requestSetAmount"}) << "the reader's new request was not passed on";
        }
        engine->resetZazuDad0Controller();
        advance(1s);
        calls();
        link->takeSent();
    }
}

TEST_F(ZazuDadAmount, ConfirmationIsRequestedJustAfterThePresetGoesOut) {
    engine->setAmount("1", "", "156", 89, fnd::Array{136});
    commands();
    receive(0x05, {});
    const auto asked = fnd::Clock::now();
    advanceTo(asked + 300ms);
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{"requestConfirmAmount"});
}

// The reader repeats its amount request without a preset stored: once an amount went out with 0x04, the
// cardholder is asked to confirm it, whether or not the application is asked for the amount again.
TEST_F(ZazuDadAmount, RepeatedRequestAfterTheAmountWentOutAsksForTheConfirmation) {
    struct Case {
        const char* what;
        std::function<void(ZazuDad0Controller&)> between;  // what the application does after the first request
        bool acknowledged;                                   // the reader acknowledges the command first
        Calls repeated;                                      // what the repeated request reports
    };
    const Case kCases[] = {
        {"nothing answered yet", [](auto&) {}, false, {}},
        {"amount answered", [](auto& e) { e.setAmount("1", "", "156", 89, fnd::Array{136}); }, false,
         {"requestSetAmount", "requestConfirmAmount"}},
        {"amount answered and acknowledged", [](auto& e) { e.setAmount("1", "", "156", 89, fnd::Array{136}); }, true,
         {"requestSetAmount", "requestConfirmAmount"}},
        // A cancel answers the first request: the repeated one is a request of its own.
        {"amount cancelled", [](auto& e) { e.cancelSetAmount(); }, false, {"requestSetAmount", "requestConfirmAmount"}},
        {"amount cancelled and acknowledged", [](auto& e) { e.cancelSetAmount(); }, true,
         {"requestSetAmount", "requestConfirmAmount"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        receive(0x05, {0x01});
        EXPECT_EQ(calls(), Calls{"requestSetAmount"});
        c.between(*engine);
        const auto sent = commands();
        if (c.acknowledged) {
            ASSERT_EQ(sent.size(), 1u);
            receive(0xF1, {sent[0].id, 0x00});
        }
        receive(0x05, {0x01});
        EXPECT_TRUE(commands().empty()) << "nothing is sent again";
        EXPECT_EQ(calls(), c.repeated);
        EXPECT_TRUE(engine->cmdTempData().presetAmountCmdData.empty());
        engine->ResetTimerAndResetTempData();
        advance(1s);
        calls();
        link->takeSent();
    }
}

TEST_F(ZazuDadAmount, TransactionTypesAndTheirAmounts) {
    struct Case {
        const char* amount;
        const char* cashback;
        const char* currency;
        int type;
        fnd::Bytes amountAndCashback;  // empty: refused
        std::string error;
    };
    const fnd::Bytes zeros(12, 0);
    const Case kCases[] = {
        {"0", "0", "156", 90, zeros, ""},
        {"0", "", "156", 96, zeros, ""},
        {"5", "1.5", "156", 91, {0, 0, 0, 0, 0x05, 0x00, 0, 0, 0, 0, 0x01, 0x50}, ""},
        {"1.5", "", "048", 89, {0, 0, 0, 0, 0x15, 0x00, 0, 0, 0, 0, 0, 0}, ""},
        {"15", "", "392", 89, {0, 0, 0, 0, 0, 0x15, 0, 0, 0, 0, 0, 0}, ""},
        {"1", "0", "156", 90, {}, "error 50 GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType"},
        {"0", "", "156", 89, {}, "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Amount must be larger than zero."},
        {"1.234", "", "156", 89, {},
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. Maximum decimal places of currency code 156 is 2."},
        {"1.2.3", "", "156", 89, {}, "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Only accept one '.' or ','."},
        {"1a", "", "156", 89, {}, "error 47 GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric"},
        {"9999999999999", "", "156", 89, {}, "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount."},
        {"999999999999", "", "156", 89, {}, "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount."},
        {"9999999999", "1", "156", 91, {},
         "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount and cashback."},
        {"5", "0", "156", 91, {}, "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Cashback must be larger than zero."},
        {"5", "1", "156", 89, {}, "error 51 GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType"},
        {"5", "", "15a", 89, {}, "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 2"},
        {"5", "", "10000", 89, {}, "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 1"},
        {"5", "", "56", 89, {}, "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3"},
        {"5", "", "999", 89, {}, "error 46 GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '999'."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::format("%@ %@ %@ %d", {c.amount, c.cashback, c.currency, c.type}));
        const bool sent = engine->setAmount(c.amount, c.cashback, c.currency, c.type, fnd::Array{136});
        EXPECT_EQ(sent, !c.amountAndCashback.empty());
        const auto frames = commands();
        if (sent) {
            ASSERT_EQ(frames.size(), 1u);
            const fnd::Bytes preset = engine->cmdTempData().presetAmountCmdData;
            EXPECT_EQ(fnd::Bytes(preset.begin(), preset.begin() + 12), c.amountAndCashback);
            EXPECT_TRUE(calls().empty());
        } else {
            EXPECT_TRUE(frames.empty());
            EXPECT_EQ(calls(), Calls{c.error});
            EXPECT_EQ(host->lastState(), 1);
        }
        engine->ResetTimerAndResetTempData();
    }
}

TEST_F(ZazuDadAmount, CurrencyCharactersAndTheDeferredError) {
    struct Case {
        fnd::Array characters;
        std::string error;
    };
    const Case kCases[] = {
        {{}, "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3."},
        {{136, 137, 138, 139},
         "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3."},
        {{136, "A"}, "error 46 GlobalEmvEnum_ErrorType_InvalidInput: Objects inside currencyCharacters must be class of NSNumber."},
        {{175}, "error 46 GlobalEmvEnum_ErrorType_InvalidInput: Invalid CurrencyCharacter."},
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(engine->setAmount("1", "", "156", 89, c.characters));
        const auto at = fnd::Clock::now();
        advanceTo(at + 30ms);
        EXPECT_TRUE(calls().empty()) << c.error;
        advance(kLatency);
        EXPECT_EQ(calls(), Calls{c.error});
        EXPECT_TRUE(commands().empty());
    }
    // Refusals in a row come out as one error, the last.
    engine->setAmount("0", "", "156", 89, fnd::Array{136});
    engine->setAmount("1", "", "999", 89, fnd::Array{136});
    advance(1s);
    EXPECT_EQ(calls(), Calls{"error 46 GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '999'."});
}

TEST_F(ZazuDadAmount, CancelAndAmountEntryPayloads) {
    struct Case {
        const char* what;
        uint8_t firmwareMinor;
        std::function<void(ZazuDad0Controller&)> call;
        uint8_t id;
        fnd::Bytes payload;
    };
    const fnd::Bytes entry = join({{0x10, 0x00, 0x01, 0x56, 0x02, 0x01}, kGlyphA});
    const fnd::Dictionary input{{"currencyCode", "156"}, {"currencyCharacters", fnd::Array{136}}, {"amountInputType", 11}};
    fnd::Dictionary input12 = input;
    input12.set("amountInputType", 12);
    const Case kCases[] = {
        {"cancelSetAmount", 0x22, [](auto& e) { e.cancelSetAmount(); }, 0x04, {0xF4}},
        {"disable", 0x22, [](auto& e) { e.disableInputAmount(); }, 0x5C, {0x10, 0x01}},
        {"enable 3.33", 0x21, [&](auto& e) { e.enableInputAmount(input); }, 0x5C, entry},
        {"enable 3.34 type 11", 0x22, [&](auto& e) { e.enableInputAmount(input); }, 0x5C, join({entry, {0x02}})},
        {"enable 3.34 type 12", 0x22, [&](auto& e) { e.enableInputAmount(input12); }, 0x5C, join({entry, {0x00}})},
        {"enable two arguments 3.58", 0x3A, [](auto& e) { e.enableInputAmount("156", fnd::Array{136}); }, 0x5C, entry},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        setFirmware(c.firmwareMinor);
        c.call(*engine);
        const auto sent = commands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, c.id);
        EXPECT_EQ(sent[0].data, c.payload);
        engine->ResetTimerAndResetTempData();
    }
    // A currency character without a glyph reports the amount error and sends nothing.
    engine->enableInputAmount("156", fnd::Array{200});
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(calls(), Calls{"error 46 GlobalEmvEnum_ErrorType_InvalidInput: Invalid CurrencyCharacter."});
}

}  // namespace
}  // namespace zenta::testing
