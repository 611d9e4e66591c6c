// The rules of the bills and fines without screens: the bar code's cut and period, the utility bill's order
// and joined fields, the traffic form's checks and city rules, the city search, and the row texts.
#include <gtest/gtest.h>

#include "common/PrefixSearch.h"
#include "features/life/GongJiao/BarCodeBill.h"
#include "features/life/PubicPay/PublicPayCell.h"
#include "features/life/PubicPay/PublicPayViewController.h"
#include "features/life/TrafficFinesViewController/TrafficListViewController/TrafficListViewController.h"
#include "features/life/TrafficFinesViewController/TrafficRules.h"
#include "platform/foundation/Json.h"

namespace {

// Builds the layout that cutBarCode reads: clength is the length of the whole code, while cmoney
// and cdate are "first-last" positions, counted from 0 with both ends included. "6-9" therefore
// covers four characters, the seventh to the tenth.
fnd::Value organisation(const char* clength, const char* cmoney, const char* cdate) {
    return fnd::Value{{"code", "440301"}, {"name", "城市供电公司"}, {"clength", clength}, {"cmoney", cmoney},
                      {"cdate", cdate}};
}

// Six free characters, the period from position 6, then the amount; padded to the length.
std::string code(const std::string& period, const std::string& amount, size_t length) {
    // For "1505", "00012345" and 20 this gives 6 + 4 + 8 = 18 characters and then two "9" as
    // filling. Text that is already longer than the length is not cut.
    std::string text = "ABCDEF" + period + amount;
    while (text.size() < length) text += "9";
    return text;
}

TEST(BarCodeBill, TheAmountAndPeriodAreCutByTheOrganisationsLayoutInJune2015) {
    struct Case {
        const char* cdate;
        std::string code;
        std::optional<Money::Fen> amount;  // nothing: the wrong-bill alert
        const char* period;
    };
    // In the first row positions 6-9 hold "1505", read as 201505, and positions 10-17 hold
    // "00012345", which is 12345 fen. The current month passed below is 2015-06, so 201506 is the
    // last period accepted and 201507 is refused.
    const Case kCases[] = {
        {"6-9", code("1505", "00012345", 20), 12345, "201505"},
        {"6-9", code("1506", "00000001", 20), 1, "201506"},   // this month
        {"6-9", code("1507", "00012345", 20), std::nullopt, ""},  // a later month
        {"6-9", code("1505", "00012345", 19), std::nullopt, ""},  // one character short
        {"6-9", code("1505", "00012345", 21), std::nullopt, ""},
        {"6-9", code("9912", "00012345", 20), std::nullopt, ""},  // this century's 2099: a later month
        {"6-8", code("505", "00012345", 20), 12345, "201505"},
        {"6-8", code("405", "00012345", 20), 12345, "201405"},  // the year before
        {"6-8", code("305", "00012345", 20), std::nullopt, ""},
        {"6-8", code("605", "00012345", 20), std::nullopt, ""},
        {"6-9", code("1505", "0001234x", 20), std::nullopt, ""},  // a letter among the amount's digits
        {"6-11", code("201412", "000123", 20), 12345, "201412"},
        {"6-11", code("ABCDEF", "000123", 20), 12345, "ABCDEF"},  // not a month: kept
        {"6-11", code("201512", "000123", 20), std::nullopt, ""},
        {"6-10", code("20150", "00123", 20), std::nullopt, ""},  // five characters
    };
    for (const auto& c : kCases) {
        // The amount sits at 10-17 for a four-character period; the other layouts move it along.
        const std::string cmoney = std::string(c.cdate) == "6-9" ? "10-17" : std::string(c.cdate) == "6-8" ? "9-16"
                                                                                                            : "12-17";
        // The clength stays "20" for every row, so the rows built with 19 and 21 characters fail
        // on length alone.
        const auto cut = gongjiao::cutBarCode(organisation("20", cmoney.c_str(), c.cdate), c.code, "2015-06");
        if (!c.amount) {
            EXPECT_FALSE(cut) << c.cdate << " " << c.code;
            continue;
        }
        // Stops the test here when nothing was cut, because the next lines read through the
        // optional.
        ASSERT_TRUE(cut) << c.cdate << " " << c.code;
        EXPECT_EQ(cut->period, c.period) << c.code;
        // The amount is compared for the "6-9" layout only. In the "6-11" rows positions 12-17
        // hold "000123", which is 123 fen, so the 12345 in those rows only marks that a bill is
        // expected.
        if (std::string(c.cdate) == "6-9") {
            EXPECT_EQ(cut->amount, *c.amount) << c.code;
        }
    }
    // Fen are shown as yuan with two decimals: 12345 becomes 123.45, and 5 needs zeros in front to
    // become 0.05.
    EXPECT_EQ(gongjiao::amountLabel(12345), "金额：123.45元");
    EXPECT_EQ(gongjiao::amountLabel(5), "金额：0.05元");
    EXPECT_EQ(gongjiao::periodLabel("201505"), "账期：201505");
}

TEST(BarCodeBill, AThreeCharacterPeriodStaysInTheDecadeAcrossTheTurnOfIt) {
    // A three-character period is the last digit of the year and then the month. In January 2020
    // "912" gives no bill, although December 2019 is only one month back, while in January 2021
    // "012" is read as 202012, the year before within the same decade.
    const fnd::Value layout = organisation("20", "9-16", "6-8");
    EXPECT_EQ(gongjiao::cutBarCode(layout, code("912", "00000100", 20), "2020-01"), std::nullopt);
    ASSERT_TRUE(gongjiao::cutBarCode(layout, code("012", "00000100", 20), "2021-01"));
    EXPECT_EQ(gongjiao::cutBarCode(layout, code("012", "00000100", 20), "2021-01")->period, "202012");
}

TEST(BarCodeBill, ALayoutOutsideItsOwnLengthOrACodeHoldingTheDelimiterIsAWrongBill) {
    struct Case {
        const char* clength;
        const char* cmoney;
        const char* cdate;
        std::string code;
    };
    // This code fits the layout "20", "10-17", "6-9" and is cut by it at the end of the test, so a
    // refused row that uses it fails because of its layout and not because of the code.
    const std::string good = code("1505", "00012345", 20);
    // The row with the "|" has exactly 20 characters, 6 + 4 + 1 + 9, so its length is right and
    // the delimiter is what makes it a wrong bill. The last row has no delimiter and fails on its
    // 19 characters.
    const Case kCases[] = {
        {"20", "10-20", "6-9", good},  // the amount ends past the code
        {"20", "17-10", "6-9", good},  // backwards
        {"20", "10", "6-9", good},     // no "-"
        {"20", "10-17", "6-9-1", good},
        {"20", "a-17", "6-9", good},
        {"20", "10-17", "", good},
        {"", "10-17", "6-9", good},  // no organisation chosen: clength 0
        {"0", "0-0", "0-0", ""},
        {"-20", "10-17", "6-9", good},
        {"20", "10-17", "6-9", "ABCDEF1505|001234599"},
        {"20", "10-17", "6-9", "ABCDEF1505000123459"},  // 19 characters
    };
    for (const auto& c : kCases) {
        EXPECT_FALSE(gongjiao::cutBarCode(organisation(c.clength, c.cmoney, c.cdate), c.code, "2015-06"))
            << c.clength << " " << c.cmoney << " " << c.cdate << " " << c.code;
    }
    // A nil value stands for no layout at all and must give nothing, as the row with an empty
    // clength does.
    EXPECT_FALSE(gongjiao::cutBarCode(fnd::Value(), good, "2015-06"));
    // Numbers as the server may send them are read as their texts.
    const fnd::Value numeric{{"clength", 20}, {"cmoney", "10-17"}, {"cdate", "6-9"}};
    ASSERT_TRUE(gongjiao::cutBarCode(numeric, good, "2015-06"));
}

TEST(PublicPayOrder, TheTypedAmountIsRoundedHalfUpAndTheSevenValuesAreJoinedByHash) {
    // The values are positional: the first seven are what blesstype joins, in this order, and the
    // eighth is the typed amount, which the loop below replaces for each case.
    PublicPayViewController::Bill bill{"11", "1101", "c2680", "U01", "P9", "6688", "C001", "12.5"};
    struct Case {
        const char* amount;
        Money::Fen fen;
        const char* orderDesc;
    };
    // The amounts are yuan and the results fen. "0.019" is 1.9 fen and becomes 2, "1.115" is 111.5
    // fen and becomes 112, and "0.005" is half a fen and becomes 1. The last case gives 2147483647
    // fen, the largest value of a signed 32-bit integer.
    const Case kCases[] = {{"12.5", 1250, "1250"},  {"19.99", 1999, "1999"}, {"0.019", 2, "2"},
                           {"1.115", 112, "112"},   {"0.005", 1, "1"},       {"21474836.47", 2147483647, "2147483647"}};
    for (const auto& c : kCases) {
        bill.amount = c.amount;
        std::string refusal;
        // billOrder gives either a form or an empty optional with the message in its second
        // argument; the message is printed here so that an unexpected refusal names its reason.
        const auto form = PublicPayViewController::billOrder(bill, refusal);
        ASSERT_TRUE(form) << c.amount << ": " << refusal;
        EXPECT_EQ(form->amount, c.fen) << c.amount;
        EXPECT_EQ(form->orderDesc, c.orderDesc) << c.amount;
        EXPECT_EQ(form->blesstype, "11#1101#c2680#U01#P9#6688#C001");
        EXPECT_EQ(form->merchantId, "0017000002");
        EXPECT_EQ(form->productId, "0000000000");
        EXPECT_EQ(form->merchantName, "公共缴费");
        EXPECT_EQ(form->orderRemark, "");
        EXPECT_FALSE(form->needHandsign);
        EXPECT_EQ(form->payWays.size(), 2u);
    }
    // No balance query succeeded: the seventh value is empty.
    bill = {"11", "1101", "c2680", "U01", "P9", "6688", "", "1"};
    std::string refusal;
    EXPECT_EQ(PublicPayViewController::billOrder(bill, refusal)->blesstype, "11#1101#c2680#U01#P9#6688#");
    // The server's ids go with a "#" encoded; only the typed account is refused for one.
    bill = {"1#1", "1101", "c2680", "U#1", "P9", "6688", "C#1", "1"};
    // After the encoding six bare "#" remain, so the text still splits into exactly seven values.
    EXPECT_EQ(PublicPayViewController::billOrder(bill, refusal)->blesstype, "1%231#1101#c2680#U%231#P9#6688#C%231");

    struct Refusal {
        PublicPayViewController::Bill bill;
        const char* message;
    };
    // "21474836.48" is 2147483648 fen, one more than the largest amount accepted above, and gets
    // the refusal for the amount. "0.004" is 0.4 fen, which rounds down to nothing and so gets the
    // prompt for the amount, like text that is no number.
    const Refusal kRefusals[] = {
        {{"11", "1101", "c2680", "U01", "P9", "66#88", "C001", "1"}, PublicPayViewController::kAccountPrompt},
        {{"11", "1101", "c2680", "U01", "P9", "6688", "C001", "21474836.48"}, ModelQmOrder::kAmountRefused},
        {{"11", "1101", "c2680", "U01", "P9", "6688", "C001", "99999999999999999"}, ModelQmOrder::kAmountRefused},
        {{"11", "1101", "c2680", "U01", "P9", "6688", "C001", "abc"}, PublicPayViewController::kMoneyPrompt},
        {{"11", "1101", "c2680", "U01", "P9", "6688", "C001", "-5"}, PublicPayViewController::kMoneyPrompt},
        {{"11", "1101", "c2680", "U01", "P9", "6688", "C001", "0.004"}, PublicPayViewController::kMoneyPrompt},
        {{"11", "1101", "c2680", "U01", "P9", "6688", "C001", "1.2.3"}, PublicPayViewController::kMoneyPrompt},
    };
    for (const auto& r : kRefusals) {
        std::string message;
        EXPECT_FALSE(PublicPayViewController::billOrder(r.bill, message)) << r.bill.account << r.bill.amount;
        EXPECT_EQ(message, r.message);
    }
}

// A nil length leaves its key out of the rule, which is a different input from a length of "0";
// the form test needs both.
fnd::Value city(const fnd::Value& carCodeLen, const fnd::Value& carEngineLen, const char* prefix = "粤B") {
    fnd::Value rule{{"cityName", "深圳"}, {"cityID", "440300"}, {"carNumberPrefix", prefix}};
    if (!carCodeLen.isNil()) rule.dictionary()->set("carCodeLen", carCodeLen);
    if (!carEngineLen.isNil()) rule.dictionary()->set("carEngineLen", carEngineLen);
    return rule;
}

// Row 0 holds the chosen city's rule and rows 1 to 4 hold the plate, frame number, engine number
// and owner. A change in the order of initialRows would put these values into the wrong rows.
fnd::Array form(const fnd::Value& rule, const char* plate, const char* frame, const char* engine, const char* owner) {
    fnd::Array rows = traffic::initialRows();
    rows[0].dictionary()->set("content", rule);
    const char* values[] = {plate, frame, engine, owner};
    for (size_t i = 0; i < 4; ++i) rows[i + 1].dictionary()->set("content", values[i]);
    return rows;
}

TEST(TrafficForm, TheFirstFailingRowInOrderGivesItsMessage) {
    EXPECT_EQ(traffic::firstRefusal(traffic::initialRows()), "城市不能为空");
    // Asks for the last six characters of the frame number and, with "0", sets no length for the
    // engine number, so "E1" passes.
    const fnd::Value six = city("6", "0");
    struct Case {
        fnd::Value rule;
        const char *plate, *frame, *engine, *owner;
        std::optional<std::string> message;
    };
    // The rows walk down the form: the values after the failing one are good, so each message
    // belongs to one check. The first rule has a name but no cityID and counts as no city. Lengths
    // of "0", "99", "-1" and "abc", or none, demand no exact length, so a one-character frame
    // number passes, while "17" is enforced.
    const Case kCases[] = {
        {fnd::Value{{"cityName", "深圳"}}, "粤B12345", "123456", "E1", "张三", "城市不能为空"},
        {six, "", "123456", "E1", "张三", "违章车牌号不能为空"},
        {six, "(null)", "123456", "E1", "张三", "违章车牌号不能为空"},
        {six, "粤A12345", "123456", "E1", "张三", "车牌号与所选城市不匹配"},
        {city("6", "0", ""), "粤B12345", "123456", "E1", "张三", "车牌号与所选城市不匹配"},
        {six, "粤B12345", "", "E1", "张三", "违章车架号不能为空"},
        {six, "粤B12345", "12345", "E1", "张三", "请输入违章车架号后6位"},
        {six, "粤B12345", "1234567", "E1", "张三", "请输入违章车架号后6位"},
        {six, "粤B12345", "123456", "(null)", "张三", "违章发动机号不能为空"},
        {city("6", "4"), "粤B12345", "123456", "E1", "张三", "请输入违章发动机号后4位"},
        {six, "粤B12345", "123456", "E1", "", "违章车辆所有人不能为空"},
        {six, "粤B12345", "123456", "E1", "张", "请输入完整的违章车辆所有人"},
        {six, "粤B12345", "123456", "E1", "张三", std::nullopt},
        {city("17", "0"), "粤B12345", "12345678901234567", "E1", "张三", std::nullopt},
        {city("17", "0"), "粤B12345", "123456", "E1", "张三", "请输入违章车架号后17位"},
        {city("0", "0"), "粤B12345", "1", "E1", "张三", std::nullopt},
        {city("99", "-1"), "粤B12345", "1", "E1", "张三", std::nullopt},
        {city(fnd::Value(), fnd::Value()), "粤B12345", "1", "E1", "张三", std::nullopt},
        {city(6, 0), "粤B12345", "12345", "E1", "张三", "请输入违章车架号后6位"},  // numbers as well as texts
        {city("abc", "0"), "粤B12345", "1", "E1", "张三", std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(traffic::firstRefusal(form(c.rule, c.plate, c.frame, c.engine, c.owner)), c.message)
            << c.plate << "/" << c.frame << "/" << c.engine << "/" << c.owner;
    }
    // Spaces and the text "(null)", with or without spaces around it, count as blank; "0" is a
    // value.
    EXPECT_TRUE(traffic::isBlank(fnd::Value("   ")));
    EXPECT_TRUE(traffic::isBlank(fnd::Value(" (null) ")));
    EXPECT_FALSE(traffic::isBlank(fnd::Value("0")));
    EXPECT_EQ(traffic::withoutSpaces(" 粤B 123 45 "), "粤B12345");

    const fnd::Dictionary fields = traffic::queryFields(form(six, "粤B12345", "123456", "E1", "张三"));
    // The keys are compared as a list, so their order counts as well as their names. The city's id
    // is stored under "cityID" in the rule but goes out as "cityId".
    EXPECT_EQ(fields.keys(), (std::vector<std::string>{"cityId", "carNumber", "carCode", "carDriveNumber", "carOwner"}));
    EXPECT_EQ(fields["cityId"].stringValue(), "440300");
    EXPECT_EQ(fields["carOwner"].stringValue(), "张三");
}

TEST(TrafficCities, TheSearchMatchesTheStartOfEitherNameWithWildcardsAndQuotesAsThemselves) {
    struct Case {
        const char* value;
        const char* search;
        bool match;
    };
    // The pattern is held against the start of the value, ignoring case and accents. "s?en" fits
    // because "?" takes the H, but "s?n" fails because the third letter is E. An empty search
    // fits, whereas "?" needs one character and fails on an empty value.
    const Case kCases[] = {
        {"SHENZHEN", "shen", true},   {"SHENZHEN", "SHEN", true},  {"shenzhen", "SHEN", true},
        {"SHENZHEN", "zhen", false},  {"SHENZHEN", "*zhen", true}, {"SHENZHEN", "s?en", true},
        {"SHENZHEN", "s?n", false},   {"Ürümqi", "uru", true},     {"urumqi", "ÜR", true},
        {"O'HARE", "o'h", true},      {"O'HARE", "o\"h", false},   {"A\"B", "a\"", true},
        {"深圳", "深", true},         {"深圳", "圳", false},       {"深圳", "", true},
        {"Ab*c", "ab*", true},        {"abc", "?", true},          {"", "?", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PrefixSearch::beginsWithPattern(c.value, c.search), c.match) << c.value << " / " << c.search;
    }

    // The cities are listed out of order so that the sorting shows. Shenyang has both names
    // starting with "shen" and must still come out once.
    const auto cities = fnd::Json::read(R"([
        {"cityName": "上海", "name": "SHANGHAI"},
        {"cityName": "深圳", "name": "SHENZHEN"},
        {"cityName": "Shenyang", "name": "SHENYANG"},
        {"cityName": "北京", "name": "BEIJING"},
        {"cityName": "汕头", "name": "SHANTOU"}])");
    ASSERT_TRUE(cities);
    auto names = [](const fnd::Array& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c["cityName"].stringValue());
        return out;
    };
    // By "cityName" and "name", each once, then sorted by "cityName" as plain text.
    EXPECT_EQ(names(traffic::searchCities(*cities->array(), "shen")), (std::vector<std::string>{"Shenyang", "深圳"}));
    // The three Chinese names are found through their Latin "name". Plain text order puts Latin
    // letters before Chinese characters, so Shenyang leads, and Beijing does not match.
    EXPECT_EQ(names(traffic::searchCities(*cities->array(), "sh")),
              (std::vector<std::string>{"Shenyang", "上海", "汕头", "深圳"}));
    EXPECT_EQ(names(traffic::searchCities(*cities->array(), "")),
              (std::vector<std::string>{"Shenyang", "上海", "北京", "汕头", "深圳"}));
    // A single quote is an ordinary character that no name starts with, so the result is empty and
    // not an error.
    EXPECT_EQ(names(traffic::searchCities(*cities->array(), "'")), std::vector<std::string>{});
}

TEST(BillRows, RecordsShowTheirValuesAsTheyArriveAndMissingOnesAsNull) {
    // The record has no late fee, so that text shows "(null)" between its fixed words. The degree
    // arrives as a number and the fine as a text, and both appear as they came.
    const auto fine = fnd::Json::read(
        R"({"fineTime": "2015-05-12 08:30:00", "degree": 3, "fineAmt": "150.5", "place": "深南大道", "reason": "压线"})");
    ASSERT_TRUE(fine);
    EXPECT_EQ(traffic::violationTexts(*fine), (std::vector<std::string>{"2015-05-12 08:30:00", "扣3分", "罚金：150.5元",
                                                                        "滞纳金：(null)元", "地点：深南大道",
                                                                        "原因：压线"}));
    EXPECT_EQ(traffic::violationTexts(fnd::Value(fnd::Dictionary{}))[1], "扣(null)分");

    struct Case {
        const char* json;
        std::vector<std::string> texts;
    };
    // Only the text "0" reads as a success here. The number 0 in the third case and the missing
    // status in the fourth are both expected to show the failure text.
    const Case kCases[] = {
        {R"({"paccount": "6688", "actPrice": "35.80", "orderId": "P1", "status": "0"})",
         {"6688", "35.80元", "P1", "支付成功"}},
        {R"({"paccount": "6688", "actPrice": "35.80", "orderId": "P1", "status": "1"})",
         {"6688", "35.80元", "P1", "支付失败"}},
        {R"({"paccount": "6688", "actPrice": 8.5, "orderId": "P1", "status": 0})", {"6688", "8.5元", "P1", "支付失败"}},
        {R"({})", {"(null)", "(null)元", "(null)", "支付失败"}},
    };
    for (const auto& c : kCases) {
        const auto record = fnd::Json::read(c.json);
        ASSERT_TRUE(record) << c.json;
        EXPECT_EQ(PublicPayCell::recordTexts(*record), c.texts) << c.json;
    }
}

TEST(FineOrder, TheServersAmountIsTakenExactlyAndItsOrderNumberIsTheDescription) {
    struct Case {
        fnd::Value orderAmt;
        std::optional<Money::Fen> fen;
    };
    // Unlike a typed bill amount, a server amount with a part of a fen is refused and not rounded:
    // "0.019" gives no order, while "150.5" and the number 150.5 both give 15050 fen. Zero,
    // negative amounts and anything above 2147483647 fen give no order either.
    const Case kCases[] = {{fnd::Value("150"), 15000},         {fnd::Value("150.5"), 15050},
                           {fnd::Value(150.5), 15050},           {fnd::Value(int64_t(200)), 20000},
                           {fnd::Value("12.30"), 1230},          {fnd::Value("0.019"), std::nullopt},
                           {fnd::Value(), std::nullopt},         {fnd::Value("abc"), std::nullopt},
                           {fnd::Value("0"), std::nullopt},      {fnd::Value("-5"), std::nullopt},
                           {fnd::Value("21474836.48"), std::nullopt},
                           {fnd::Value("999999999999999999999"), std::nullopt}};
    for (const auto& c : kCases) {
        const auto form = TrafficListViewController::fineOrder(fnd::Value{{"orderId", "JF1"}, {"orderAmt", c.orderAmt}});
        // Compares first whether there is an order at all; past the next line both optionals hold
        // a value, so reading them is allowed.
        ASSERT_EQ(form.has_value(), c.fen.has_value()) << c.orderAmt.description();
        if (!form) continue;
        EXPECT_EQ(form->amount, *c.fen) << c.orderAmt.description();
        EXPECT_EQ(form->orderDesc, "JF1");
        EXPECT_EQ(form->merchantId, "0010000001");
        EXPECT_EQ(form->orderRemark, "交罚缴费");
        EXPECT_EQ(form->merchantName, "交罚缴费");
    }
}

}  // namespace
