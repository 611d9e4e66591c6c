// The amount of the older ChipSwipe core: the rules, the 15-byte block, the refusals reported 0.03 s
// later (the last of a burst), the amount sent at the reader's request or kept in advance, and the cancel.
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/tests/ChipSwipe0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;
// Stands complete for an amount too long for its 12 digits, and serves as a prefix where a colon
// and a reason are appended, as in ": Invalid amount."
constexpr char kRange[] = "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange";
constexpr char kFormat[] = "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: ";

// A null text leaves its key out of the dictionary, so a case can tell a missing amount from "0".
// The transaction type is set in every dictionary, even for type 0.
fnd::Dictionary amountOf(const char* amount, const char* currency, int type, const char* cashback = nullptr) {
    fnd::Dictionary out;
    if (amount) out.set("amount", amount);
    if (cashback) out.set("cashbackAmount", cashback);
    if (currency) out.set("currencyCode", currency);
    out.set("transactionType", type);
    return out;
}

class ChipSwipeAmount : public ChipSwipeFixture {
protected:
    struct Outcome {
        std::optional<std::string> block;
        Calls reports;
        std::vector<int> states;
    };
    // Reads the amount kept in advance from the command record. It comes back as the caller's
    // dictionary, not as an encoded block, so tests compare it with what they passed to setAmount.
    fnd::Value preset() const {
        const ChipSwipe0_CmdTempData t = engine->cmdTempData();
        return t.amountDataDict[kKey_AmountDataDict_PresetAmountDict];
    }
    // States are emptied before the call and the reports read after the delay, which keeps the
    // cases of a loop apart.
    Outcome build(const fnd::Dictionary& amount) {
        host->takeStates();
        Outcome out;
        if (auto block = engine->getAmountCommandData(amount)) out.block = hexText(*block);
        // A refusal is reported 30 ms after the call, plus kLatency; reading calls() any earlier
        // would make a refused amount look accepted.
        advance(30ms + kLatency);
        out.reports = calls();
        out.states = host->takeStates();
        return out;
    }
};

// The expected text is laid out as 12 digits of amount, 12 of cashback, 4 of currency and one byte
// chosen by the transaction type: 6 + 6 + 2 + 1 = 15 bytes.
TEST_F(ChipSwipeAmount, BlocksOfAcceptedAmounts) {
    struct Case {
        fnd::Dictionary amount;
        std::string block;
    };
    // The currency sets how many decimals count: 1.234 in 048 and 12.34 in 840 both give 1234, and
    // 7 in 392 stays 7. Types 90, 92, 96 and 97 pass with a zero or missing amount. The last case
    // adds up to 999999999999, the largest sum 12 digits hold.
    const Case kCases[] = {
        {amountOf("12.34", "840", 89), "000000001234" "000000000000" "0840" "04"},
        {amountOf("10", "840", 91, "5"), "000000001000" "000000000500" "0840" "02"},
        // No floating point on the way: 0.29 stays 29 cents.
        {amountOf("0.29", "840", 89), "000000000029" "000000000000" "0840" "04"},
        {amountOf("1,5", "840", 93), "000000000150" "000000000000" "0840" "10"},
        {amountOf("9999999999.99", "840", 94), "999999999999" "000000000000" "0840" "12"},
        {amountOf("7", "392", 95), "000000000007" "000000000000" "0392" "14"},
        {amountOf("1.234", "048", 89), "000000001234" "000000000000" "0048" "04"},
        {amountOf("0", "840", 96), "000000000000" "000000000000" "0840" "5A"},
        {amountOf(nullptr, "840", 97), "000000000000" "000000000000" "0840" "5B"},
        {amountOf("0", "840", 90), "000000000000" "000000000000" "0840" "08"},
        {amountOf(nullptr, "840", 92, "3"), "000000000000" "000000000000" "0840" "06"},
        {amountOf("1.50", "840", 0), "000000000150" "000000000000" "0840" "FF"},
        {amountOf("9999999999.98", "840", 91, "0.01"), "999999999998" "000000000001" "0840" "02"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.amount["amount"].stringValue() + " " + c.amount["currencyCode"].stringValue());
        const Outcome out = build(c.amount);
        EXPECT_EQ(out.block, c.block);
        EXPECT_EQ(out.reports, Calls{});
        EXPECT_TRUE(engine->isAmountValid(c.amount));
    }
}

TEST_F(ChipSwipeAmount, RefusalsWithTheirStates) {
    struct Case {
        fnd::Dictionary amount;
        std::string report;
        bool setsIdle;
    };
    const std::string kDecimals =
        std::string(kFormat) + "Invalid decimal places. Maximum decimal places of currency code ";
    // 1.2,3 gets the report about decimals, 1.2.3 the one about separators. 99999999999.99 makes
    // 13 digits in 840, and 999999999999 in 048 gains three zeros and makes 15. 9999999999.99 fits
    // alone but not with 0.01 added to it.
    const Case kCases[] = {
        {amountOf("1", "84", 89), std::string(kFormat) + "[currencyCode length] < 3", true},
        {amountOf("1", "ABC", 89), std::string(kFormat) + "Invalid currencyCode 2", true},
        {amountOf("1", nullptr, 89), std::string(kFormat) + "Invalid currencyCode 2", true},
        {amountOf("1", "12345", 89), std::string(kFormat) + "Invalid currencyCode 1", true},
        {amountOf("1", "999", 89), "error 46 : Do not support currency code: '999'.", true},
        {amountOf("1", "840", 90), "error 50 GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType",
         true},
        {amountOf("1", "840", 89, "1"),
         "error 51 GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", true},
        {amountOf("1.234", "840", 89), kDecimals + "840 is 2.", true},
        {amountOf("1.2,3", "840", 89), kDecimals + "840 is 2.", true},
        {amountOf("7.5", "392", 89), kDecimals + "392 is 0.", true},
        {amountOf("1.2.3", "840", 89), std::string(kFormat) + "Only accept one '.' or ','.", true},
        {amountOf("12a", "840", 89), "error 47 GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric", true},
        {amountOf("99999999999.99", "840", 89), kRange, true},
        {amountOf("1", "840", 91, "x"), "error 47 GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric", true},
        // The 48s found after the number check leave the state alone.
        {amountOf("0", "840", 89), std::string(kRange) + ": Amount must be larger than zero.", false},
        {amountOf(nullptr, "840", 0), std::string(kRange) + ": Amount must be larger than zero.", false},
        {amountOf("999999999999", "048", 89), std::string(kRange) + ": Invalid amount.", false},
        {amountOf("1", "840", 91, "0"), std::string(kRange) + ": Cashback must be larger than zero.", false},
        {amountOf("9999999999.99", "840", 91, "0.01"), std::string(kRange) + ": Invalid amount + cashback.", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.report);
        const Outcome out = build(c.amount);
        EXPECT_EQ(out.block, std::nullopt);
        EXPECT_EQ(out.reports, Calls{c.report});
        // The whole list is compared, so a second change of state fails as well as a missing one.
        EXPECT_EQ(out.states, c.setsIdle ? std::vector<int>{1} : std::vector<int>{});
    }
}

// The helper scales and pads the text but does not enforce a limit: 999999999999 in 48 comes out
// with 15 digits, and it is the builder that refuses it. Currency 999, which the builder rejects,
// gets two decimals here, so 3.1 becomes 310.
TEST_F(ChipSwipeAmount, MinorUnitsFromTheText) {
    struct Case {
        const char* amount;
        int currency;
        const char* digits;
    };
    const Case kCases[] = {{"12.5", 840, "000000001250"}, {"1.234", 48, "000000001234"}, {"7", 392, "000000000007"},
                           {"0.29", 840, "000000000029"}, {"1,5", 840, "000000000150"}, {"3.1", 999, "000000000310"},
                           {"999999999999", 48, "999999999999000"}};
    for (const auto& c : kCases)
        EXPECT_EQ(ChipSwipe0Controller::appendLeadingZeroForSetAmount(c.amount, c.currency), c.digits) << c.amount;
}

// The second refusal comes before the first is reported and takes its place, so the report about
// "84" does not arrive. Exactly 30 ms is still too early for the other one.
TEST_F(ChipSwipeAmount, ReportComesLateAndOnlyTheLastOfABurst) {
    engine->getAmountCommandData(amountOf("1", "84", 89));
    engine->getAmountCommandData(amountOf("1", "ABC", 89));
    advance(30ms);
    EXPECT_EQ(calls(), Calls{});
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{std::string(kFormat) + "Invalid currencyCode 2"});
}

TEST_F(ChipSwipeAmount, SentAtTheReadersRequestElseKept) {
    const fnd::Dictionary amount = amountOf("12.34", "840", 89);
    // No request pending: kept in advance, nothing sent.
    EXPECT_TRUE(engine->setAmount(amount));
    settle();
    // A full second is far beyond the 0.12 s these tests allow a frame elsewhere, so an empty list
    // means not sent rather than late.
    advance(1s);
    EXPECT_TRUE(link->takeSent().empty());
    EXPECT_EQ(preset(), fnd::Value(amount));
    // The reader asked: answered with command 04 at once, and the marker goes.
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
        t.amountDataDict.set(kKey_AmountDataDict_isRequestSetAmountByDevice, true);
    });
    EXPECT_TRUE(engine->setAmount(amountOf("5", "840", 89)));
    advance(fnd::fromSeconds(0.12) + kLatency);
    auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x04);
    EXPECT_EQ(hexText(sent[0].data), "000000000500" "000000000000" "0840" "04");
    EXPECT_FALSE(engine->cmdTempData().amountDataDict.contains(kKey_AmountDataDict_isRequestSetAmountByDevice));
    // A refused amount answers NO and changes nothing.
    engine->ResetTimerAndResetTempData();
    EXPECT_FALSE(engine->setAmount(amountOf("0", "840", 89)));
    advance(30ms + kLatency);
    EXPECT_EQ(calls(), Calls{std::string(kRange) + ": Amount must be larger than zero."});
    // Still 12.34: neither the amount sent on request, the reset of the record nor the refused
    // zero replaced the kept one.
    EXPECT_EQ(preset(), fnd::Value(amount));
    // A link that cannot send refuses before the rules.
    link->released = true;
    EXPECT_FALSE(engine->setAmount(amount));
    // No time is advanced here: the link's refusal is reported at once, without the 30 ms delay of
    // the amount rules.
    EXPECT_EQ(calls(), Calls{"error 69 GlobalEmvEnum_ErrorType_AudioNotYetStarted 1"});
    link->released = false;
}

// Cancelling uses the same command 04 as an amount, with the single byte F4 in place of the
// 15-byte block, and needs no pending request.
TEST_F(ChipSwipeAmount, Cancel) {
    engine->cancelSetAmount();
    advance(fnd::fromSeconds(0.12) + kLatency);
    const auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x04);
    EXPECT_EQ(hexText(sent[0].data), "F4");
}

}  // namespace
}  // namespace zenta::testing
