// Amounts: the rules (each refusal with its value and text, and whether the core went idle first), the
// twelve-digit minor units and the set-amount payload, the amount kept until the reader is known or asks
// for it, the cancel, and amount entry on the reader.
#include <gtest/gtest.h>

#include "reader/zenta/emvdevice/tests/EmvDeviceCommandTestSupport.h"

namespace zenta::testing {
namespace {

// Drives the amount commands of the core through the shared command fixture, and checks what they
// leave in three places: the commands sent to the reader, the error lines reported and the amount
// data held by data(). An amount first passes the validity rules; an accepted one is then sent,
// kept for later or passed to an older engine, depending on the engine, the product ID and whether
// the reader has asked. Reading the sent commands or the reports also empties them, so each check
// sees just what happened since the last one. Steps within a test build on each other's state, so
// their order matters.
class AmountTest : public EmvCommandTest {};

// Runs isAmountValid alone, without setAmount, so nothing is sent or kept and the verdict, the
// report and the controller state are all there is to check.
TEST_F(AmountTest, RulesAcceptOrRefuseWithTheFirstViolation) {
    struct Case {
        fnd::Dictionary amount;
        std::string report;  // empty: accepted
        // True when the refusal also moves the core to Idle; false when the state must stay as it
        // was, which holds for every accepted amount too.
        bool idleFirst;
    };
    // The limit is twelve digits in minor units. With two decimals 9999999999.99 becomes
    // 999999999999 and just fits, while 99999999999.9 becomes 9999999999990, thirteen digits, and
    // is refused. 1000000000000 is too long as typed and takes the path that goes idle. Amount and
    // cashback must also fit together: 600000000000 and 400000000000 each have twelve digits, but
    // their sum has thirteen. In 1.234,5 each separator occurs once, so it is refused for its
    // decimal places and not for a repeated separator.
    const Case cases[] = {
        {{{"amount", "12.34"}, {"currencyCode", "156"}, {"transactionType", 0}}, "", false},
        {{{"amount", "12,50"}, {"currencyCode", "156"}}, "", false},
        {{{"amount", "0.29"}, {"currencyCode", "156"}}, "", false},
        {{{"amount", "1.005"}, {"currencyCode", "048"}}, "", false},
        {{{"amount", "9999999999.99"}, {"currencyCode", "156"}}, "", false},
        {{{"amount", "12"}, {"currencyCode", "392"}}, "", false},
        {{{"currencyCode", "156"}, {"transactionType", 1}}, "", false},
        {{{"amount", "0"}, {"currencyCode", "156"}, {"transactionType", 3}}, "", false},
        {{{"amount", "0"}, {"currencyCode", "156"}, {"transactionType", 7}}, "", false},
        {{{"amount", "10"}, {"cashbackAmount", "5"}, {"currencyCode", "156"}, {"transactionType", 2}}, "", false},
        {{{"amount", "1"}, {"currencyCode", "1a6"}},
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 1", false},
        {{{"amount", "1"}, {"currencyCode", "10000"}},
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 2", false},
        {{{"amount", "1"}, {"currencyCode", "08"}},
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3", false},
        {{{"amount", "1"}, {"currencyCode", "123"}},
         "PS_onError: 46 EmvDeviceErrorType_InvalidInput: Do not support currency code: '123'.", false},
        {{{"amount", "1"}, {"currencyCode", "156"}, {"currencyCharacters", fnd::Array{}}},
         "PS_onError: 48 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3.",
         true},
        {{{"amount", "5"}, {"currencyCode", "156"}, {"transactionType", 1}},
         "PS_onError: 50 EmvDeviceErrorType_InvalidInput_NoAcceptAmountForThisTransactionType", true},
        {{{"amount", "1.2.3"}, {"currencyCode", "156"}},
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Only accept one '.' or ','.", true},
        {{{"amount", "12a"}, {"currencyCode", "156"}}, "PS_onError: 47 EmvDeviceErrorType_InvalidInput_NotNumeric", true},
        {{{"amount", "12.345"}, {"currencyCode", "156"}},
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. Maximum decimal "
         "places of currency code 156 is 2.",
         true},
        {{{"amount", "1.234,5"}, {"currencyCode", "156"}},
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. Maximum decimal "
         "places of currency code 156 is 2.",
         true},
        {{{"amount", "12.5"}, {"currencyCode", "392"}},
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. Maximum decimal "
         "places of currency code 392 is 0.",
         true},
        {{{"amount", "1000000000000"}, {"currencyCode", "156"}},
         "PS_onError: 48 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.", true},
        {{{"amount", "99999999999.9"}, {"currencyCode", "156"}},
         "PS_onError: 48 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.", false},
        {{{"amount", "0"}, {"currencyCode", "156"}, {"transactionType", 0}},
         "PS_onError: 48 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Amount must be larger than zero.", false},
        {{{"amount", "10"}, {"cashbackAmount", "0"}, {"currencyCode", "156"}, {"transactionType", 2}},
         "PS_onError: 48 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Cashback must be larger than zero.", false},
        {{{"amount", "10"}, {"cashbackAmount", "1x"}, {"currencyCode", "156"}, {"transactionType", 2}},
         "PS_onError: 47 EmvDeviceErrorType_InvalidInput_NotNumeric", true},
        {{{"amount", "600000000000"}, {"cashbackAmount", "400000000000"}, {"currencyCode", "392"}, {"transactionType", 2}},
         "PS_onError: 48 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid amount and cashback.", false},
        {{{"amount", "1"}, {"cashbackAmount", "1"}, {"currencyCode", "156"}, {"transactionType", 0}},
         "PS_onError: 51 EmvDeviceErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.amount["amount"]) + " " + describe(c.amount["currencyCode"]));
        // Set again for each case, because a refusal may have left the core idle and the next case
        // could then not show whether it caused the change itself.
        core->updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
        EXPECT_EQ(core->isAmountValid(c.amount), c.report.empty());
        // The whole list is compared, so a refusal must report exactly one line even when the
        // input breaks several rules, and an accepted amount must report none.
        EXPECT_EQ(reports(), c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
        EXPECT_EQ(core->getEmvDeviceControllerState(),
                  c.idleFirst ? EmvDeviceControllerState_Idle : EmvDeviceControllerState_CommLinkUninitialized);
    }
}

// Follows accepted amounts into the bytes of the command. The whole text is compared, so the order
// of the fields counts as well as their values.
TEST_F(AmountTest, PayloadCarriesTwelveDigitMinorUnits) {
    struct Case {
        fnd::Dictionary amount;
        std::string payload;
    };
    // The cashback field in its empty form: tag 9F03, length 06 and twelve zero digits. It is sent
    // even when the amount has no cashback.
    const std::string zeros = "9F0306000000000000";
    // The decimal places of the currency, sent in 5F36, decide the shift: 12.34 in 156 gives
    // 000000001234, 1.005 in 048 has three places and gives 000000001005, and 12 in 392 has none
    // and stays 12. Missing decimals are filled up, so 10.5 becomes 1050. The 0.29 case catches
    // conversion through binary floating point, where 0.29 times 100 falls just below 29 and would
    // be cut to 28. Currency codes 156 and 0156 both go out as 0156.
    const Case cases[] = {
        {{{"amount", "12.34"}, {"currencyCode", "156"}, {"transactionType", 0}},
         "9F0206000000001234" + zeros + "5F2A020156" + "5F360102" + "9C0104"},
        {{{"amount", "12,50"}, {"currencyCode", "156"}, {"transactionType", 4}},
         "9F0206000000001250" + zeros + "5F2A020156" + "5F360102" + "9C0110"},
        {{{"amount", "0.29"}, {"currencyCode", "0156"}, {"transactionType", 8}},
         "9F0206000000000029" + zeros + "5F2A020156" + "5F360102" + "9C015B"},
        {{{"amount", "12"}, {"currencyCode", "392"}, {"transactionType", 5}},
         "9F0206000000000012" + zeros + "5F2A020392" + "5F360100" + "9C0112"},
        {{{"amount", "1.005"}, {"currencyCode", "048"}, {"transactionType", 6}},
         "9F0206000000001005" + zeros + "5F2A020048" + "5F360103" + "9C0114"},
        {{{"amount", "9999999999.99"}, {"currencyCode", "840"}, {"transactionType", 7}},
         "9F0206999999999999" + zeros + "5F2A020840" + "5F360102" + "9C015A"},
        {{{"amount", "0"}, {"currencyCode", "156"}, {"transactionType", 1}},
         "9F0206000000000000" + zeros + "5F2A020156" + "5F360102" + "9C0108"},
        {{{"amount", "10.5"}, {"cashbackAmount", "2,25"}, {"currencyCode", "156"}, {"transactionType", 2}},
         "9F0206000000001050" "9F0306000000000225" "5F2A020156" "5F360102" "9C0102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // Marks the amount as asked for by the reader; without this setAmount would keep it and
        // send nothing. It is raised before every call, so no case depends on what the previous
        // send did to the mark.
        data()->setAmountData(kKey_AmountDataDict_isRequestSetAmountByDevice, true);
        EXPECT_TRUE(core->setAmount(c.amount));
        EXPECT_EQ(sentOne(), "HostCmd_SetAmount_0x8206 " + c.payload);
        EXPECT_EQ(reports(), std::vector<std::string>{});
    }
}

TEST_F(AmountTest, AmountIsKeptUntilTheReaderIsKnownOrAsks) {
    const fnd::Dictionary amount{{"amount", "12.34"}, {"currencyCode", "156"}, {"transactionType", 0}};
    // Reader not identified: kept, nothing sent.
    data()->removeObjectFromDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID);
    // True means accepted, not sent: the caller gets the same result whether the amount goes out
    // now or waits.
    EXPECT_TRUE(core->setAmount(amount));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    // What is kept is the caller's dictionary unchanged; the conversion to minor units happens
    // only when the amount is sent.
    EXPECT_EQ(*data()->amountData(kKey_AmountDataDict_PresetAmountDict).dictionary(), amount);

    // A reader that has not asked yet: kept again, nothing sent; the start of EMV carries it.
    useEngine(ApiCoreFormat_TlvCommandFormat);
    EXPECT_TRUE(core->setAmount(amount));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    // Started with no options, so the amount fields in the payload can only come from the kept
    // amount. They are the same five fields, in the same order, that setAmount would send.
    core->startEmv({});
    EXPECT_EQ(sentOne(), "HostCmd_StartEmv_0x8200 DF390203E8"
                         "9F0206000000001234" "9F0306000000000000" "5F2A020156" "5F360102" "9C0104");
    // The start of EMV uses the kept amount up, so a later transaction cannot pick it up again by
    // accident.
    EXPECT_TRUE(data()->amountData(kKey_AmountDataDict_PresetAmountDict).isNil());

    // A ZazuDad reader takes the amount at once; the kept amount and the reader's ask are cleared.
    data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0C000001");
    // With the ask explicitly off, the product ID is what makes the amount go out at once.
    data()->setAmountData(kKey_AmountDataDict_isRequestSetAmountByDevice, false);
    EXPECT_TRUE(core->setAmount(amount));
    EXPECT_EQ(sent().size(), 1u);
    // The whole dictionary must be empty, so even the false value stored just above has to be
    // removed, not merely left false.
    EXPECT_TRUE(data()->amountDataDict().empty());
}

// Guards the order inside setAmount: the rules are checked before anything is stored, so a bad
// amount cannot overwrite a good one.
TEST_F(AmountTest, RefusedAmountSendsNothingAndKeepsTheEarlierOne) {
    const fnd::Dictionary kept{{"amount", "1"}, {"currencyCode", "156"}};
    core->setAmount(kept);
    // Three decimals where currency 156 allows two.
    EXPECT_FALSE(core->setAmount({{"amount", "1.234"}, {"currencyCode", "156"}}));
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(*data()->amountData(kKey_AmountDataDict_PresetAmountDict).dictionary(), kept);
}

// These engines receive a method call instead of a TLV command, with the amount as the text the
// caller gave, not in minor units.
TEST_F(AmountTest, LegacyCoresGetTheTransactionTypeAsItsGlobalValue) {
    useEngine(ApiCoreFormat_ChipSwipe0);
    for (int type : {0, 4, 8, 9}) EXPECT_TRUE(core->setAmount({{"amount", "1"}, {"currencyCode", "156"}, {"transactionType", type}}));
    // Types 0, 4 and 8 become 89, 93 and 97, which is 89 plus the type. Type 9 does not follow on
    // to 98 but comes out as 89, the same as type 0.
    EXPECT_EQ(chipSwipe0->take(), (std::vector<std::string>{"setAmount 1|89", "setAmount 1|93", "setAmount 1|97", "setAmount 1|89"}));

    useEngine(ApiCoreFormat_ZazuDad0);
    EXPECT_TRUE(core->setAmount({{"amount", "5"}, {"cashbackAmount", "1"}, {"currencyCode", "156"}, {"transactionType", 2}}));
    EXPECT_EQ(zazuDad0->take(), std::vector<std::string>{"setAmount 5|1|156|91|"});
    // Confirms that no TLV command went out beside the direct calls, for either engine.
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(AmountTest, CurrencyGlyphsGoInDF32) {
    const std::string glyphs = core->getCurrencyCharacterHexString(0) + core->getCurrencyCharacterHexString(38);
    // Two glyphs make 64 hex digits, 32 bytes, which is the length 20 written after DF32 in the
    // next expectation. A single glyph is 16 bytes, hence length 10 further down.
    ASSERT_EQ(glyphs.size(), 64u);
    core->enableInputAmount("156", fnd::Array{0, 38});
    EXPECT_EQ(sentOne(), "HostCmd_EnableAmountMode_0x8202 5F2A0201565F360102DF3220" + glyphs);
    data()->setAmountData(kKey_AmountDataDict_isRequestSetAmountByDevice, true);
    core->setAmount({{"amount", "1"}, {"currencyCode", "156"}, {"currencyCharacters", fnd::Array{38}}});
    // The glyph field sits directly before 9C. The call names no transaction type, and 9C then
    // carries 04, the value that type 0 gets.
    EXPECT_NE(sentOne().find("DF3210" + core->getCurrencyCharacterHexString(38) + "9C0104"), std::string::npos);

    struct Refusal {
        fnd::Array characters;
        std::string report;
    };
    // Both lists have an allowed count, so it is their content that is refused: 39 is one past 38,
    // the highest index used successfully above, and the second list mixes a valid number with a
    // string.
    const Refusal refusals[] = {
        {{39}, "PS_onError: 46 EmvDeviceErrorType_InvalidInput: Invalid CurrencyCharacter."},
        {{1, "x"}, "PS_onError: 46 EmvDeviceErrorType_InvalidInput: Objects inside currencyCharacters must be class of NSNumber."},
    };
    for (const auto& r : refusals) {
        // A state other than Idle is needed here to make the move to Idle visible.
        core->updateControllerState(EmvDeviceControllerState_Printing);
        EXPECT_FALSE(core->setAmount({{"amount", "1"}, {"currencyCode", "156"}, {"currencyCharacters", r.characters}}));
        EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
        EXPECT_EQ(sent(), std::vector<std::string>{});
        EXPECT_EQ(reports(), std::vector<std::string>{r.report});
    }
}

TEST_F(AmountTest, CancelAndAmountEntryOnTheReader) {
    core->setAmount({{"amount", "1"}, {"currencyCode", "156"}});
    // The cancel goes to the reader although the amount was only kept and never sent, and the kept
    // amount is dropped as well.
    core->cancelSetAmount();
    // The value of DF59 is the ID of the command being cancelled: 8206 for setting the amount
    // here, 8202 for amount entry below.
    EXPECT_EQ(sentOne(), "HostCmd_GenericCancel_0x8010 DF59028206");
    EXPECT_TRUE(data()->amountData(kKey_AmountDataDict_PresetAmountDict).isNil());
    core->disableInputAmount();
    EXPECT_EQ(sentOne(), "HostCmd_GenericCancel_0x8010 DF59028202");

    struct Refusal {
        fnd::Dictionary input;
        std::string report;
    };
    // Unlike setAmount, amount entry on the reader requires the currency characters: leaving them
    // out counts as zero and is refused just as four are.
    const Refusal refusals[] = {
        {{{"amountInputType", 0}, {"currencyCode", "15"}, {"currencyCharacters", fnd::Array{1}}},
         "PS_onError: 49 ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3"},
        {{{"amountInputType", 0}, {"currencyCode", "156"}},
         "PS_onError: 48 ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3."},
        {{{"currencyCode", "156"}, {"currencyCharacters", fnd::Array{1, 2, 3, 4}}},
         "PS_onError: 48 ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3."},
        {{{"currencyCode", "123"}, {"currencyCharacters", fnd::Array{1}}},
         "PS_onError: 46 EmvDeviceErrorType_InvalidInput: Do not support currency code: '123'."},
    };
    for (const auto& r : refusals) {
        core->enableInputAmount(r.input);
        EXPECT_EQ(sent(), std::vector<std::string>{});
        EXPECT_EQ(reports(), std::vector<std::string>{r.report});
    }

    // From here the calls go to the older engine, whose recorder is emptied once at the end, so
    // all four are checked in the order they were made.
    useEngine(ApiCoreFormat_ZazuDad0);
    core->enableInputAmount({{"amountInputType", 2}, {"currencyCode", "156"}, {"currencyCharacters", fnd::Array{1}}});
    // Input type 7 reaches the engine as 9, while type 2 above becomes 11. The form without an
    // input type passes no such number, and its call starts directly with the currency.
    core->enableInputAmount({{"amountInputType", 7}, {"currencyCode", "156"}, {"currencyCharacters", fnd::Array{1}}});
    core->enableInputAmount("840", fnd::Array{2});
    core->disableInputAmount();
    const auto calls = zazuDad0->take();
    // Stops the test on a wrong count, since the checks below index into the list.
    ASSERT_EQ(calls.size(), 4u);
    // Only the front of each call is compared, up to the currency code; what follows it is left
    // unchecked.
    EXPECT_EQ(calls[0].substr(0, 24), "enableInputAmount 11|156");
    EXPECT_EQ(calls[1].substr(0, 23), "enableInputAmount 9|156");
    EXPECT_EQ(calls[2].substr(0, 21), "enableInputAmount 840");
    EXPECT_EQ(calls[3], "disableInputAmount");
}

}  // namespace
}  // namespace zenta::testing
