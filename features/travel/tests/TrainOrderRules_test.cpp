// The order road's rules without screens: the price lines, the shown ID number, the name rule, the joined
// request texts and the order states' look.
#include <gtest/gtest.h>

#include "features/travel/train/TrainOrderRules.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"

namespace {

// Checks the pure functions behind the order road with tables of input and expected output, with
// no screen, clock or backend involved. They cover the price texts, the masked ID number, the name
// check, the delimited texts of the order request and the look of an order state. The joining
// functions return either a text or a refusal, and both sides are tested. This helper turns a JSON
// literal into a record and dereferences the result unchecked, so the literals given to it must be
// valid JSON.
fnd::Value record(const std::string& json) { return *fnd::Json::read(json); }

TEST(TrainOrderRules, PriceLinesCountInSinglePrecisionWithTheServiceCharge) {
    struct Case {
        const char* price;
        int passengers;
        const char* line;
        const char* total;
    };
    // The charge of 20 is added per passenger in the total but is left out of the price line:
    // (553.50 + 20) * 2 = 1147. Zeros at the end are dropped, so "553.50" reads 553.5, and with no
    // passengers the total is 0, without any charge.
    const Case kCases[] = {{"553.50", 2, "553.5元 (票价) * 2人", "共计1147元 (Marvesto: 20元/人)"},
                           {"88.80", 3, "88.8元 (票价) * 3人", "共计326.4元 (Marvesto: 20元/人)"},
                           {"0.1", 3, "0.1元 (票价) * 3人", "共计60.3元 (Marvesto: 20元/人)"},
                           {"143.20", 0, "143.2元 (票价) * 0人", "共计0元 (Marvesto: 20元/人)"},
                           {"98", 1, "98元 (票价) * 1人", "共计118元 (Marvesto: 20元/人)"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.price) + " x " + std::to_string(c.passengers));
        EXPECT_EQ(train::passengerLine(c.price, c.passengers), c.line);
        EXPECT_EQ(train::totalLine(c.price, c.passengers), c.total);
    }
}

TEST(TrainOrderRules, TheIdNumberIsMaskedByCharactersPastFourteen) {
    // Characters 7 to 14 become eight stars and the rest stays, so text of 14 characters or fewer
    // is returned whole. Counting goes by character and not by byte, or the Chinese row would be
    // cut inside a character. The stray bytes stand in a literal of their own because a hex escape
    // would otherwise swallow the digits after it.
    const std::pair<const char*, const char*> kCases[] = {
        {"110105199003071228", "110105********1228"},  // 18: first 6, last 4
        {"110105900307122", "110105********2"},        // 15: first 6, last 1
        {"11010590030712", "11010590030712"},          // 14: whole
        {"1234", "1234"},
        {"", ""},
        {"甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳", "甲乙丙丁戊己********辰巳"},  // 16 characters, none cut
        {"\xff\xfe" "34567890123456", "\xff\xfe" "3456********56"},   // stray bytes count one each
    };
    for (const auto& [pid, shown] : kCases) EXPECT_EQ(train::maskedPid(pid), shown) << pid;
}

TEST(TrainOrderRules, ANameIsTwoToFourCommonChineseCharacters) {
    // The flag tells whether the name is refused, so false marks a good name. A name passes with
    // two to four characters, all from U+4E00 to U+9FA5; a space, a middle dot, a Latin letter or
    // a digit is enough to refuse it, even when the length is right.
    const std::pair<const char*, bool> kCases[] = {
        {"李", true},        {"李明", false},   {"欧阳明月", false}, {"欧阳明月华", true}, {"", true},
        {"李a", true},       {"李1", true},     {"李 明", true},     {"李·明", true},      {"Li", true},
        {"\xe4\xb8\x80\xe4\xb8\x80", false},  // U+4E00 twice: the first of the range
        {"\xe9\xbe\xa5\xe9\xbe\xa5", false},  // U+9FA5 twice: the last of the range
        {"\xe9\xbe\xa6\xe9\xbe\xa6", true},   // U+9FA6: past it
        {"\xe4\xb8", true},                   // a cut character
    };
    for (const auto& [name, refused] : kCases) EXPECT_EQ(train::refusedName(name), refused) << name;
}

TEST(TrainOrderRules, PassengerEntriesCarryTenFieldsJoinedByCarets) {
    // The third passenger has no MOBILENO. Its field must stay in the entry as an empty one, since
    // the fields are told apart by position alone.
    const fnd::Array passengers = {
        record(R"({"CID":"1","CNAME":"林晓雯","PIDTYPE":"二代身份证","PID":"110105199003071228","MOBILENO":"13911112222","CTYPE":"成人"})"),
        record(R"({"CID":"2","CNAME":"郑建国","PIDTYPE":"二代身份证","PID":"310104198511203417","MOBILENO":"13733334444","CTYPE":"成人"})"),
        record(R"({"CID":"3","CNAME":"王芳","PIDTYPE":"二代身份证","PID":"440301199912120021","CTYPE":"儿童"})")};
    const fnd::Value seat = record(R"({"NAME":"二等座","PRICE":"143.20","RESERVE":"1"})");
    // The third argument becomes the tenth field of each entry. Here it is empty, so every entry
    // ends in a bar; bars part the fields and carets part the passengers.
    const FieldJoin::Joined joined = train::passengerInfoText(passengers, seat, "");
    ASSERT_TRUE(joined.text);
    EXPECT_EQ(*joined.text,
              "成人|林晓雯|二代身份证|110105199003071228|13911112222|二等座|143.20|5|5|^"
              "成人|郑建国|二代身份证|310104198511203417|13733334444|二等座|143.20|5|5|^"
              "儿童|王芳|二代身份证|440301199912120021||二等座|143.20|5|5|");
    EXPECT_EQ(*train::passengerInfoText({passengers[0]}, seat, "10").text,
              "成人|林晓雯|二代身份证|110105199003071228|13911112222|二等座|143.20|5|5|10");
    // No passengers give an empty text and not a refusal, so a caller has to check for an empty
    // list itself.
    EXPECT_EQ(*train::passengerInfoText({}, seat, "10").text, "");

    // A server value holding a delimiter would shift the fields: the order is refused.
    for (const char* bad : {R"({"CNAME":"林|晓雯"})", R"({"PID":"1^2"})"}) {
        // These records lack most of their fields, yet it is the delimiter that gets them refused,
        // as a missing field only comes out empty.
        const FieldJoin::Joined refused = train::passengerInfoText({record(bad)}, seat, "");
        EXPECT_FALSE(refused.text) << bad;
        EXPECT_EQ(refused.refusal, train::kBadPassenger);
    }
    // The argument from outside the passenger record is checked for delimiters as well.
    EXPECT_FALSE(train::passengerInfoText({passengers[0]}, seat, "1|0").text);
}

TEST(TrainOrderRules, TheTrainAndContactTexts) {
    const fnd::Value trainInfo = record(
        R"({"TRAIN_NO":"G101","DEP_STATION":"北京南","ARR_STATION":"上海虹桥","GO_TIME":"07:00","TO_TIME":"11:48"})");
    // The train text comes back as a plain string, while the contact text below is a result that
    // can be refused and has to be dereferenced.
    EXPECT_EQ(train::trainInfoText(trainInfo, "2026-12-15"), "G101|2026-12-15|北京南|上海虹桥|07:00|11:48");
    EXPECT_EQ(*train::contactInfoText("测试用户", "13800138000").text, "测试用户|13800138000");
    // Only delimiters matter at this level: a blank name and a phone of letters pass. Whether the
    // phone is a mobile number is for the order form to check before it joins the texts.
    EXPECT_EQ(*train::contactInfoText(" ", "abcdefghijk").text, " |abcdefghijk");
    // Either delimiter in either field refuses the contact, wherever it stands: at the start, in
    // the middle or at the end.
    for (const auto& [name, phone] : std::vector<std::pair<std::string, std::string>>{
             {"测|试", "13800138000"}, {"测试", "1380013800|"}, {"^测试", "13800138000"}, {"测试", "138^0138000"}}) {
        const FieldJoin::Joined refused = train::contactInfoText(name, phone);
        EXPECT_FALSE(refused.text) << name << " " << phone;
        EXPECT_EQ(refused.refusal, train::kNoContact);
    }
    EXPECT_STREQ(train::kExpInfo, "0|||||");
}

TEST(TrainOrderRules, OrderStatesPickColourAndPicture) {
    const ui::Color orange = ui::Color::rgb(242, 128, 35), grey = ui::Color::rgb(180, 180, 180),
                    purple = ui::Color::rgb(116, 90, 158);
    struct Case {
        const char* state;
        std::optional<ui::Color> colour;
        const char* picture;
    };
    // A state outside the three groups gives no colour and an empty picture name, which lets the
    // history cell keep its default look. The empty state is treated the same way.
    const Case kCases[] = {{"新订单", orange, "train_order_notyet.png"},     {"已支付", orange, "train_order_notyet.png"},
                           {"申请退票", orange, "train_order_notyet.png"},   {"已失效", grey, "train_order_cancel.png"},
                           {"已取消", grey, "train_order_cancel.png"},       {"已退款", grey, "train_order_cancel.png"},
                           {"已退票", grey, "train_order_cancel.png"},       {"已出票", purple, "train_order_already.png"},
                           {"成交(有退票)", purple, "train_order_already.png"}, {"成交", purple, "train_order_already.png"},
                           {"待出票", std::nullopt, ""},                     {"", std::nullopt, ""}};
    for (const Case& c : kCases) {
        const train::OrderStateLook look = train::orderStateLook(c.state);
        // Presence is compared first, so a colour that is missing on one side fails here, and the
        // channels are read only when both sides have one.
        EXPECT_EQ(look.colour.has_value(), c.colour.has_value()) << c.state;
        if (look.colour && c.colour) {
            EXPECT_EQ(look.colour->red, c.colour->red) << c.state;
            EXPECT_EQ(look.colour->green, c.colour->green) << c.state;
            EXPECT_EQ(look.colour->blue, c.colour->blue) << c.state;
        }
        EXPECT_EQ(look.picture, c.picture) << c.state;
    }
}

}  // namespace
