// The shop's shared pieces: type texts, price texts, the picture address rule, the selection (content keys,
// stable order) and its totals, overflow included.
#include <gtest/gtest.h>

#include <limits>

#include "features/mall/shop/MallRecords.h"
#include "platform/foundation/Json.h"

namespace {

// The price is passed as a Value, so a case can give the text "1999" or the number 1999 and cover
// both forms. The name follows from the id ("a" gives "ga") and the type is fixed at "1", so two
// calls with the same id and price build equal records.
fnd::Value goods(const std::string& id, const fnd::Value& price) {
    return fnd::Value{{"id", id}, {"commodityname", "g" + id}, {"commodityprice", price}, {"commoditytype", "1"}};
}

TEST(ShopRecords, TypeTexts) {
    // Leading digits decide the type: "2x" reads as 2, while "x2" starts with no digit and falls
    // to the unknown text, as do 0, 4, -1 and the empty code.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1", "日用品"}, {"2", "大宗物品"}, {"3", "其他"}, {"4", "未知"}, {"0", "未知"},
        {"", "未知"},   {"2x", "大宗物品"}, {"x2", "未知"}, {"-1", "未知"}};
    for (const auto& [code, text] : cases) EXPECT_EQ(mall::commodityTypeText(code), text) << code;
}

TEST(ShopRecords, PriceTexts) {
    EXPECT_EQ(mall::priceText(1), "￥0.01元");
    EXPECT_EQ(mall::priceText(1999), "￥19.99元");
    EXPECT_EQ(mall::priceText(2000000), "￥20000.00元");
    EXPECT_EQ(mall::priceOf(goods("a", "1999")), 1999);
    EXPECT_EQ(mall::priceOf(goods("a", 1999)), 1999);
    // A price is stricter than a type code: "2x" still names type 2, but "12abc" gives no price at
    // all instead of 12 fen.
    EXPECT_EQ(mall::priceOf(goods("a", "12abc")), std::nullopt);
    EXPECT_EQ(mall::priceOf(goods("a", "12.5")), std::nullopt);  // half a fen
    EXPECT_EQ(mall::priceOf(goods("a", "-1")), std::nullopt);
    // An unreadable price shows dashes, which keeps it apart from a true zero, shown as 0.00 in
    // the total below.
    EXPECT_EQ(mall::priceText(std::nullopt), "￥--元");
    EXPECT_EQ(mall::orderAmountText(5998), "订单金额：￥59.98元");
    EXPECT_EQ(mall::totalAmountText(0), "总金额：￥0.00元");
}

TEST(ShopRecords, PictureAddressTakesOnlyPlainIdentifiers) {
    // The base ends in "?" because the query is appended to it directly, starting with "id=".
    const std::string base = "http://pic.example:7004/PicService/ebpic.do?";
    // Ids made of characters that need no escaping pass unchanged and the others are refused, not
    // encoded. Taken as it stands, "G1&flag=1" would add a second flag to the query, and "G%41"
    // would decode to "GA", another id.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"G1001", base + "id=G1001&flag=0"},
        {"a-b.c_d~9", base + "id=a-b.c_d~9&flag=0"},
        {"", std::nullopt},
        {"G1&flag=1", std::nullopt},
        {"G 1", std::nullopt},
        {"G/1", std::nullopt},
        {"G%41", std::nullopt},
        {"商品", std::nullopt},
    };
    for (const auto& [id, address] : cases) EXPECT_EQ(mall::pictureAddress(base, id), address) << id;
    EXPECT_EQ(mall::pictureAddress("", "G1"), std::nullopt);
}

TEST(ShopRecords, SelectionKeysByContentInFirstChosenOrder) {
    mall::Selection selection;
    // "b" is chosen before "a" on purpose: sorting by id would put "a" first, and the check of
    // entry 0 would catch it.
    selection.set(goods("b", "1"), "1");
    selection.set(goods("a", "1999"), "1");
    // Setting an equal record replaces the count "1" with "2" and keeps the entry's place, so the
    // size stays 2 and "b" stays first.
    selection.set(goods("b", "1"), "2");  // an equal record made anew is the same entry
    ASSERT_EQ(selection.size(), 2u);
    EXPECT_EQ(selection.entries()[0].record["id"], fnd::Value("b"));
    EXPECT_EQ(selection.countOf(goods("b", "1")), "2");
    EXPECT_EQ(selection.countOf(goods("b", "2")), std::nullopt);  // another price is another goods
    // Removal also goes by content, since this record is a fresh copy, and the later entry moves
    // up to index 0.
    selection.remove(goods("b", "1"));
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection.entries()[0].record["id"], fnd::Value("a"));
}

TEST(ShopRecords, Totals) {
    struct Case {
        std::vector<std::pair<fnd::Value, std::string>> entries;
        int64_t pieces;
        Money::Fen fen;
        bool orderable;
    };
    // The second row is 3 × 1999 + 1 = 5998 fen in 4 pieces, and the third repeats it with a
    // numeric price. 1074 × 2000000 is 2148000000, which is 516353 above the 32-bit limit; the row
    // after it sits exactly on that limit and passes. In the last row the unreadable price still
    // counts as a piece but adds no fen and bars the order. An empty selection reports orderable,
    // so that flag does not tell whether something was chosen.
    const std::vector<Case> cases = {
        {{}, 0, 0, true},
        {{{goods("a", "1999"), "3"}, {goods("b", "1"), "1"}}, 4, 5998, true},
        {{{goods("a", "1999"), "3"}, {goods("b", 1), "1"}}, 4, 5998, true},
        // A sum past the 32-bit order amount is kept exact and refused for an order.
        {{{goods("a", "2000000"), "1074"}}, 1074, 2148000000, false},
        {{{goods("a", "2147483647"), "1"}}, 1, 2147483647, true},
        {{{goods("a", "9223372036854775807"), "2"}}, 2, 0, false},
        {{{goods("a", "1999"), "1"}, {goods("b", "12abc"), "1"}}, 2, 1999, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        mall::Selection selection;
        for (const auto& [record, count] : cases[i].entries) selection.set(record, count);
        const mall::Totals totals = mall::totalsOf(selection);
        EXPECT_EQ(totals.pieces, cases[i].pieces) << i;
        // After an overflow the sum has no meaning and is not compared, so the 0 in the row that
        // doubles the largest 64-bit price states no expected amount.
        if (!totals.overflow) { EXPECT_EQ(totals.fen, cases[i].fen) << i; }
        EXPECT_EQ(totals.orderable(), cases[i].orderable) << i;
    }
}

TEST(ShopRecords, PrettyJsonReadsBackAsTheSameData) {
    // The cases cover what a writer can easily spoil: empty containers, a quote, backslash and
    // newline that need escapes, a key outside ASCII, and numbers beside a boolean.
    const std::vector<fnd::Value> cases = {
        fnd::Value(fnd::Array{}),
        fnd::Value(fnd::Array{fnd::Value{{"a", 1}, {"b", "x\"y\\z\n"}}, fnd::Value{{"c", fnd::Value(fnd::Array{})}}}),
        fnd::Value{{"键", fnd::Value(fnd::Array{1, 2.5, true, "三"})}, {"empty", fnd::Value(fnd::Dictionary{})}},
    };
    for (const auto& value : cases) {
        const std::string text = mall::prettyJson(value);
        // Comparing the parsed values leaves spacing out of the check; the exact layout is fixed
        // by the single text comparison below.
        EXPECT_EQ(fnd::Json::read(text), value) << text;
    }
    EXPECT_EQ(mall::prettyJson(fnd::Value(fnd::Array{fnd::Value{{"k", "v"}}})), "[\n  {\n    \"k\" : \"v\"\n  }\n]");
}

TEST(ShopRecords, OrderItemsCopyTheGoodsWithTheirTypes) {
    mall::Selection selection;
    // Id and price are numbers here and must arrive as numbers, while the count stays the text
    // "2". The item renames "id" to "commodityid" and leaves out the field it does not know.
    selection.set(fnd::Value{{"id", 7}, {"commodityname", "n"}, {"commodityprice", 1999}, {"commoditytype", "2"},
                             {"commoditydescri", "d"}, {"extra", "dropped"}},
                  "2");
    const fnd::Array items = mall::orderItems(selection);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], (fnd::Value{{"commodityid", 7}, {"commodityname", "n"}, {"commoditytype", "2"},
                                    {"commoditydescri", "d"}, {"commodityprice", 1999}, {"count", "2"}}));
}

}  // namespace
