// The reply families read from reply documents as the server sends them, through the client's parser.
#include "app/road/ReplyCheck.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bytes.h"
#include "protocol/PyConn.h"
#include "sim/backend/BackendReply.h"

namespace {

using Layer = road::ReplyCheck::Layer;

// Takes the reply through its XML form, with 200 as the HTTP status, so the checks see what the
// client's parser makes of it and not the simulator's own values. The view does not own its bytes;
// `xml` is a named local so that they live until the parser returns.
std::optional<fnd::Dictionary> parsed(const sim::BackendReply& reply) {
    const std::string xml = reply.toXml();
    return PyConn::parseReply(200, fnd::ByteView(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
}

// The description is fixed, so "成功" as an expected message means that a successful reply was
// stopped and its own text was shown.
sim::BackendReply ok(const char* application) { return sim::BackendReply::success(application, "成功"); }

// One table drives both ways of asking a check: evaluate(), which reports the layer and message,
// and check(), which gives a value or nothing and tells the sink.
TEST(ReplyCheck, EachFamilyPassesItsSuccessAndStopsEachLayerWithItsMessage) {
    // A bean that passes under the default code "0000"; the plane requests' case passes "0" as the
    // success code instead.
    const fnd::Value bean{{"RESULT", "0000"}, {"RESULT_MSG", ""}, {"list", fnd::Array{"a"}}};
    struct Case {
        const char* what;
        road::ReplyCheck check;
        std::optional<fnd::Dictionary> reply;
        Layer layer;
        // No value means that nothing is told; an empty text is still a message, and the sink is
        // called with it.
        std::optional<std::string> message;
    };
    // Codes are compared as whole texts: with "00" expected, "0000" is refused. A number counts as
    // its text, so a RESULT of 0 matches "0", while a list holding "1" does not match "1". A
    // missing value cuts both ways: where a success code is required, its absence fails with an
    // empty message, but statusFailsOn fails only on the code it names, so an empty balances list
    // passes.
    const Case kCases[] = {
        {"unreadable", road::ReplyCheck("PUBQueryBalance"), std::nullopt, Layer::Unreadable, "网络错误，请稍后重试"},
        {"unreadable with the empty message", road::ReplyCheck("QmOrderQuery").unreadable(""), std::nullopt,
         Layer::Unreadable, ""},
        {"another request shows its text", road::ReplyCheck("FPSearch"),
         parsed(sim::BackendReply::failure("FPDetail", "0000", "别的请求")), Layer::OtherRequest, "别的请求"},
        {"another request ignored", road::ReplyCheck("FPSearch").ignoreOtherRequests(), parsed(ok("FPDetail")),
         Layer::OtherRequest, std::nullopt},
        {"the .Req name is its own name", road::ReplyCheck("DravikAlipay2"), parsed(ok("DravikAlipay2.Req")),
         Layer::OtherRequest, "成功"},
        {"the .Req name expected", road::ReplyCheck("DravikAlipay2.Req"), parsed(ok("DravikAlipay2.Req")), Layer::Passed,
         std::nullopt},
        {"an empty name takes any reply", road::ReplyCheck(""), parsed(ok("Anything")), Layer::Passed, std::nullopt},
        {"respCode refused", road::ReplyCheck("OFKMOrderInfo"),
         parsed(sim::BackendReply::failure("OFKMOrderInfo", "0003", "查询失败")), Layer::RespCode, "查询失败"},
        {"the game lists' 00", road::ReplyCheck("gamerecharge").respCode("00"),
         parsed(sim::BackendReply::failure("gamerecharge", "00", "")), Layer::Passed, std::nullopt},
        {"0000 is no 00", road::ReplyCheck("gamerecharge").respCode("00"), parsed(ok("gamerecharge")), Layer::RespCode,
         "成功"},
        {"resultBean passes", road::ReplyCheck::resultBean("FPSearch"),
         parsed(ok("FPSearch").jsonData(fnd::Value{{"resultBean", bean}})), Layer::Passed, std::nullopt},
        {"resultBean refused", road::ReplyCheck::resultBean("FPSearch"),
         parsed(ok("FPSearch").jsonData(fnd::Value{{"resultBean", {{"RESULT", "0001"}, {"RESULT_MSG", "暂无产品"}}}})),
         Layer::Status, "暂无产品"},
        {"resultBean of the plane requests", road::ReplyCheck::resultBean("QmAriFlightQuery", "0"),
         parsed(ok("QmAriFlightQuery").jsonData(fnd::Value{{"resultBean", {{"RESULT", 0}}}})), Layer::Passed,
         std::nullopt},
        {"resultBean missing", road::ReplyCheck::resultBean("FPSearch"), parsed(ok("FPSearch")), Layer::Status, ""},
        {"resultBean with a fixed text", road::ReplyCheck::resultBean("TrafficSeachCity").statusMessage("获取数据失败！"),
         parsed(ok("TrafficSeachCity").jsonData(fnd::Value{{"resultBean", {{"RESULT", "9"}, {"ERROR_MSG", "x"}}}})),
         Layer::Status, "获取数据失败！"},
        {"result.resultCode passes", road::ReplyCheck::resultCode("ChargeOrganizationCode"),
         parsed(ok("ChargeOrganizationCode").xmlData({{"resultCode", "0000"}, {"message", ""}}, {})), Layer::Passed,
         std::nullopt},
        {"result.resultCode refused", road::ReplyCheck::resultCode("ChargeOrganizationCode"),
         parsed(ok("ChargeOrganizationCode").xmlData({{"resultCode", "0002"}, {"message", "机构不存在"}}, {})),
         Layer::Status, "机构不存在"},
        {"mall code passes", road::ReplyCheck::mall("QmCommodityQuery"),
         parsed(ok("QmCommodityQuery").jsonData(fnd::Value{{"code", "0000"}, {"value", ""}})), Layer::Passed,
         std::nullopt},
        {"mall code refused", road::ReplyCheck::mall("QmCommodityQuery"),
         parsed(ok("QmCommodityQuery").jsonData(fnd::Value{{"code", "0001"}, {"value", "店铺不存在"}})), Layer::Status,
         "店铺不存在"},
        {"the mall's own replies are merged without dataType", road::ReplyCheck::mall("MallShopQuery"),
         parsed(ok("MallShopQuery").rawJsonData(R"({"code":"0009","value":"商城维护"})")), Layer::Status, "商城维护"},
        {"data object", road::ReplyCheck::jsonInData("PUBGetProvList", road::ReplyCheck::DataShape::Object),
         parsed(ok("PUBGetProvList").rawJsonData(R"({"provinces":[{"provinceName":"北京"}]})")), Layer::Passed,
         std::nullopt},
        {"data array", road::ReplyCheck::jsonInData("quqigetproductno", road::ReplyCheck::DataShape::Array),
         parsed(ok("quqigetproductno").rawJsonData(R"([{"id":1}])")), Layer::Passed, std::nullopt},
        {"data of the other shape", road::ReplyCheck::jsonInData("PUBGetProvList", road::ReplyCheck::DataShape::Object),
         parsed(ok("PUBGetProvList").rawJsonData("[1,2]")), Layer::Data, "网络错误，请稍后重试"},
        {"data unreadable", road::ReplyCheck::jsonInData("PUBGetProvList"),
         parsed(ok("PUBGetProvList").rawJsonData("{")),
         Layer::Data, "网络错误，请稍后重试"},
        {"no data", road::ReplyCheck::jsonInData("PUBGetProvList"), parsed(ok("PUBGetProvList")), Layer::Data,
         "网络错误，请稍后重试"},
        {"utility balance: 500 fails", road::ReplyCheck::jsonInData("PUBQueryBalance")
                                          .statusFailsOn({"balances", 0, "retcode"}, "500", {"balances", 0, "err_msg"}),
         parsed(ok("PUBQueryBalance").rawJsonData(R"({"balances":[{"retcode":"500","err_msg":"户号不存在"}]})")),
         Layer::Status, "户号不存在"},
        {"utility balance: any other passes",
         road::ReplyCheck::jsonInData("PUBQueryBalance")
             .statusFailsOn({"balances", 0, "retcode"}, "500", {"balances", 0, "err_msg"}),
         parsed(ok("PUBQueryBalance").rawJsonData(R"({"balances":[{"contractNo":"C001"}]})")), Layer::Passed,
         std::nullopt},
        {"utility balance: no entry passes the test", road::ReplyCheck::jsonInData("PUBQueryBalance")
                                                         .statusFailsOn({"balances", 0, "retcode"}, "500", {"x"}),
         parsed(ok("PUBQueryBalance").rawJsonData(R"({"balances":[]})")), Layer::Passed, std::nullopt},
        {"a number is read as its text", road::ReplyCheck("gamerechargesmallquery").status({"retcode"}, "1", {"msg"}),
         parsed(ok("gamerechargesmallquery").jsonData(fnd::Value{{"retcode", 1}})), Layer::Passed, std::nullopt},
        {"a list is no status text", road::ReplyCheck("gamerechargesmallquery").status({"retcode"}, "1", {"msg"}),
         parsed(ok("gamerechargesmallquery").jsonData(fnd::Value{{"retcode", fnd::Array{"1"}}, {"msg", 5}})),
         Layer::Status, "5"},
    };
    for (const auto& c : kCases) {
        // evaluate() is asked first, on the check as the table built it, with no sink of the
        // test's own.
        const auto outcome = c.check.evaluate(c.reply);
        EXPECT_EQ(outcome.layer, c.layer) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
        // The payload is nil exactly when the reply did not pass, so a caller can't take data from
        // a refused reply by mistake.
        EXPECT_EQ(outcome.passed(), !outcome.payload.isNil()) << c.what;

        std::vector<std::string> shown;
        // Setting a sink changes the check, and the table is const, so the sink goes on a copy.
        auto withSink = c.check;
        withSink.sink([&](const std::string& m) { shown.push_back(m); });
        EXPECT_EQ(withSink.check(c.reply).has_value(), c.layer == Layer::Passed) << c.what;
        // What counts is whether there is a message, not whether it has text: "unreadable with the
        // empty message" must reach the sink once, and "another request ignored" not at all.
        EXPECT_EQ(shown.size(), c.message ? 1u : 0u) << c.what;
    }
}

// The same reply is read by two checks, and the kind of check decides what comes back: the plain
// one returns the reply's own fields, such as respDesc, and jsonInData returns the object parsed
// from its data.
TEST(ReplyCheck, ThePayloadIsTheReplyOrTheJsonInData) {
    const auto reply = parsed(ok("PUBGetCityList").rawJsonData(R"({"citys":[{"cityName":"上海"}]})"));
    const auto asReply = road::ReplyCheck("PUBGetCityList").check(reply);
    ASSERT_TRUE(asReply);
    EXPECT_EQ((*asReply)["respDesc"].stringValue(), "成功");
    const auto asData = road::ReplyCheck::jsonInData("PUBGetCityList").check(reply);
    ASSERT_TRUE(asData);
    // A path mixes keys and list positions, counted from 0: the list under "citys", its first
    // entry, that entry's cityName.
    EXPECT_EQ(road::textAt(*asData, {"citys", 0, "cityName"}), "上海");
    // A path that leads nowhere gives nil and does not fail: position 1 in a list of one, a
    // negative position, and a position asked of an object, which has only keys.
    EXPECT_TRUE(road::valueAt(*asData, {"citys", 1}).isNil());
    EXPECT_TRUE(road::valueAt(*asData, {"citys", -1}).isNil());
    EXPECT_TRUE(road::valueAt(*asData, {0}).isNil());
}

// The sink given without layers takes the messages of the layers that the second sink does not
// list, here the unreadable reply and the reply to another request.
TEST(ReplyCheck, ALayerCanSendItsMessageElsewhere) {
    // Both lists are captured by reference, so they are declared before the check and outlive it.
    std::vector<std::string> shown, refused;
    const auto check = road::ReplyCheck("BankCardBind")
                           .sink([&](const std::string& m) { shown.push_back(m); })
                           .sink({Layer::RespCode, Layer::Status}, [&](const std::string& m) { refused.push_back(m); })
                           .status({"flag"}, "1", {"why"});
    // The replies come in the order of the layers. The unreadable one and the one for another
    // request go to `shown`; respCode 0005 and then flag "0" go to `refused`; flag "1" passes and
    // is told to neither. The last two both carry respCode 0000, so only the flag separates them.
    EXPECT_FALSE(check.check(std::nullopt));
    EXPECT_FALSE(check.check(parsed(ok("BankCardUnBind"))));
    EXPECT_FALSE(check.check(parsed(sim::BackendReply::failure("BankCardBind", "0005", "卡号有误"))));
    EXPECT_FALSE(check.check(parsed(ok("BankCardBind").jsonData(fnd::Value{{"flag", "0"}, {"why", "已绑定"}}))));
    EXPECT_TRUE(check.check(parsed(ok("BankCardBind").jsonData(fnd::Value{{"flag", "1"}}))));
    // The lists are compared whole, which also proves that no message went to both sinks.
    EXPECT_EQ(shown, (std::vector<std::string>{"网络错误，请稍后重试", "成功"}));
    EXPECT_EQ(refused, (std::vector<std::string>{"卡号有误", "已绑定"}));
}

// A screen that sends several requests holds one check for each; checkFor picks the one whose
// request the reply answers, whether or not that reply is a success.
TEST(ReplyCheck, AReplyIsReadByTheCheckOfItsRequestOrByTheFirst) {
    // The order matters: the first check also reads whatever matches none of them, so swapping the
    // two would change the expected reader of the last two cases.
    const std::vector<road::ReplyCheck> checks{road::ReplyCheck("GetBankCardList2").unreadable(""),
                                               road::ReplyCheck("BankCardUnBind")};
    struct Case {
        const char* what;
        std::optional<fnd::Dictionary> reply;
        std::string readBy;
        // Tells a real match from the fallback. The list's check reads both its own reply and an
        // unreadable one, but it answers only the first.
        bool answers;
    };
    const Case kCases[] = {
        {"the list", parsed(ok("GetBankCardList2")), "GetBankCardList2", true},
        {"the unbind, refused too", parsed(sim::BackendReply::failure("BankCardUnBind", "0001", "x")), "BankCardUnBind",
         true},
        {"unreadable", std::nullopt, "GetBankCardList2", false},
        {"another request", parsed(ok("BankCardBind")), "GetBankCardList2", false},
    };
    for (const auto& c : kCases) {
        const road::ReplyCheck& check = road::checkFor(checks, c.reply);
        EXPECT_EQ(check.application(), c.readBy) << c.what;
        EXPECT_EQ(check.answers(c.reply), c.answers) << c.what;
    }
    // An empty name accepts a reply to any request, yet there must be a reply: an unreadable one
    // is answered by no check, not even this.
    EXPECT_TRUE(road::ReplyCheck("").answers(parsed(ok("Anything"))));
    EXPECT_FALSE(road::ReplyCheck("").answers(std::nullopt));
}

// The code is kept for a pass as well as a refusal, and is empty when no reply could be read, so
// an empty code must not be taken for success.
TEST(ReplyCheck, TheOutcomeKeepsTheServersCodeSoThatOneRefusalCanBeToldApart) {
    // The refusal has an empty message, so its code "0051" is all that tells it from another
    // refusal at the same layer.
    const auto refused = road::ReplyCheck("").evaluate(parsed(sim::BackendReply::failure("PointsExchange", "0051", "")));
    EXPECT_EQ(refused.layer, Layer::RespCode);
    EXPECT_EQ(refused.code, "0051");
    EXPECT_EQ(road::ReplyCheck("").evaluate(parsed(ok("PointsExchange"))).code, "0000");
    EXPECT_EQ(road::ReplyCheck("").evaluate(std::nullopt).code, "");
}

}  // namespace
