/*
 * Checks the rules that turn loosely typed values, service answers and user-supplied text into
 * display texts, orders and addresses. Most tests run tables of input and expected result,
 * printing the input on a mismatch so that the failing row can be found. Input that cannot be used
 * gives a fallback text, an empty result or no value, depending on the rule. The tests need no
 * application or network; the address test writes to the current settings, and the last test calls
 * static functions of the personal screen.
 */
#include "features/personal/points/PointsRules.h"

#include <gtest/gtest.h>

#include "features/personal/centre/PersonalViewController.h"
#include "platform/foundation/Settings.h"

namespace {

TEST(PointsRules, TheBalanceIsWholePointsTruncatedTowardsZero) {
    struct Case {
        fnd::Value score;
        const char* shown;
    };
    // Scores are hundredths of a point: 250 gives 2, 99 gives 0, and -150 gives -1 rather than -2.
    // The oversized score comes out as 2147483647 / 100 = 21474836, the 32-bit limit instead of a
    // wrapped number. Null and unreadable text count as 0.
    const Case kCases[] = {{fnd::Value("250"), "2"},  {fnd::Value("99"), "0"},   {fnd::Value("-150"), "-1"},
                           {fnd::Value(), "0"},       {fnd::Value(250), "2"},    {fnd::Value("99999999999"), "21474836"},
                           {fnd::Value("abc"), "0"}};
    for (const Case& c : kCases) EXPECT_EQ(points::balanceText(c.score), c.shown) << c.score.description();
}

TEST(PointsRules, TheTradeTagNamesTheKindAndTheSignOfTheAmount) {
    struct Case {
        fnd::Value tag;
        const char* name;
        const char* amount;
    };
    // A leading 1 decides the name, while the amount stays positive just for the two-character
    // tags "11" and "01". So "1" and "111" get the first name but a negative amount, and an empty
    // or null tag falls to the second name and a minus.
    const Case kCases[] = {
        {fnd::Value("11"), "消费积分", "30"},   {fnd::Value("10"), "消费积分", "-30"},
        {fnd::Value("01"), "非消费积分", "30"}, {fnd::Value("1"), "消费积分", "-30"},
        {fnd::Value("111"), "消费积分", "-30"}, {fnd::Value(""), "非消费积分", "-30"},
        {fnd::Value(), "非消费积分", "-30"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(points::tradeName(c.tag), c.name) << c.tag.description();
        EXPECT_EQ(points::pointsUseText(c.tag, fnd::Value("30")), c.amount) << c.tag.description();
    }
    EXPECT_EQ(points::tradeState(fnd::Value("2")), "交易成功");
    for (const fnd::Value& status : {fnd::Value("1"), fnd::Value("0"), fnd::Value()}) {
        EXPECT_EQ(points::tradeState(status), "交易失败");
    }
}

TEST(PointsRules, ALectureOrderSplitsAtTheBarAndSendsHundredthsOfThePoints) {
    struct Case {
        const char* argument;
        std::optional<std::pair<std::string, std::string>> order;
    };
    // The fraction is dropped before multiplying, so 2.5 sends 200 and not 250. Unreadable points
    // make an order of 0 instead of a refusal, and text after a second bar is ignored. The upper
    // limit is what fits 32 bits: 21474836 * 100 = 2147483600 does, 21474837 * 100 does not.
    const Case kCases[] = {
        {"L1|7", std::pair<std::string, std::string>{"L1", "700"}},
        {"L1|2.5", std::pair<std::string, std::string>{"L1", "200"}},
        {"L1|abc", std::pair<std::string, std::string>{"L1", "0"}},
        {"L1|7|9", std::pair<std::string, std::string>{"L1", "700"}},
        {"L1|21474836", std::pair<std::string, std::string>{"L1", "2147483600"}},
        {"L1", std::nullopt},           // no bar
        {"|7", std::nullopt},           // no order id
        {"L1|-1", std::nullopt},        // points may not be given back
        {"L1|21474837", std::nullopt},  // beyond the field
    };
    for (const Case& c : kCases) {
        const auto order = points::lectureOrder(c.argument);
        // Must stop on a mismatch, because the comparison below reads the expected order whenever
        // an actual one exists.
        ASSERT_EQ(order.has_value(), c.order.has_value()) << c.argument;
        if (order) { EXPECT_EQ(std::make_pair(order->orderId, order->orderAmt), *c.order) << c.argument; }
    }
    // The order id has a length limit too: 65 characters are refused although the points are
    // valid.
    EXPECT_FALSE(points::lectureOrder(std::string(65, 'x') + "|1"));
}

TEST(PointsRules, TheNewsServiceAnswersReadAsTextsAndRecords) {
    const auto bought = points::lectureUpdate(
        R"({"status":"购买成功","pnumber":7,"lessonTime":"周六","lessonAddr":"上海","lessonName":"入门"})");
    ASSERT_TRUE(bought);
    EXPECT_EQ(bought->status, "购买成功");
    // A JSON number is read as its text, so the field is a string whichever way the service sends
    // it.
    EXPECT_EQ(bought->pnumber, "7");
    EXPECT_EQ(bought->lessonName, "入门");
    EXPECT_EQ(points::lectureUpdate(R"({"lessonName":"x"})")->status, "");
    // The last body is valid JSON, but a bare string or an array is not the object an update
    // needs.
    for (const char* body : {"", "not json", "[1]", "\"购买成功\""}) EXPECT_FALSE(points::lectureUpdate(body)) << body;

    // Elements that are not objects are skipped without spoiling the list: two of four remain.
    EXPECT_EQ(points::lectureRecords(R"([{"lessonName":"a"},3,"x",{"lessonName":"b"}])").size(), 2u);
    for (const char* body : {"", "{}", "[]", "{\"a\":[{}]}"}) EXPECT_TRUE(points::lectureRecords(body).empty()) << body;
}

TEST(PointsRules, AddressPartsArePercentEncodedAndTheBaseIsTheServiceOrigin) {
    // Escaping & and = keeps an id from adding a parameter of its own. Text is encoded by UTF-8
    // byte, so é becomes two escapes.
    EXPECT_EQ(points::percentEncode("L1&status=1 #é"), "L1%26status%3D1%20%23%C3%A9");
    EXPECT_EQ(points::percentEncode("a-b_c.d~9"), "a-b_c.d~9");
    auto& settings = fnd::Settings::current();
    settings.set("protocol.newsServiceUrl", "http://127.0.0.1:7005/newsManagePlatform/");
    // Scheme, host and port stay and the path is cut off. The setting is read at each call, so the
    // change below takes effect at once.
    EXPECT_EQ(points::newsServiceBase(), "http://127.0.0.1:7005");
    settings.set("protocol.newsServiceUrl", "news.example");
    // Without a scheme there is no origin to take, and the base is empty.
    EXPECT_EQ(points::newsServiceBase(), "");
}

TEST(PersonalRules, TheRealNameGateTheHexPhotoTextAndThePhotoAddress) {
    // The flag passes as text or as a number.
    for (const fnd::Value& flag : {fnd::Value("3"), fnd::Value("6"), fnd::Value(3)}) {
        EXPECT_TRUE(PersonalViewController::realNamePassed(flag)) << flag.description();
    }
    for (const fnd::Value& flag : {fnd::Value("0"), fnd::Value("2"), fnd::Value("4"), fnd::Value(), fnd::Value("")}) {
        EXPECT_FALSE(PersonalViewController::realNamePassed(flag)) << flag.description();
    }
    // Two upper-case digits for each byte, with leading zeros kept: 0x00 gives 00 and 0x0a gives
    // 0A.
    EXPECT_EQ(PersonalViewController::hexText(fnd::Bytes{0xFF, 0xD8, 0x00, 0x0a}), "FFD8000A");
    EXPECT_EQ(PersonalViewController::hexText({}), "");
    for (const char* url : {"http://127.0.0.1:7005/newsManagePlatform/img/a.jpg", "https://a.example/p"}) {
        EXPECT_TRUE(PersonalViewController::formsURL(url)) << url;
    }
    // Refused in turn: empty text, no scheme, no host, an empty scheme, a space in the host, and a
    // scheme starting with a digit.
    for (const char* text : {"", "not a url", "http://", "://x", "http://a b/", "1http://a/"}) {
        EXPECT_FALSE(PersonalViewController::formsURL(text)) << text;
    }
}

}  // namespace
