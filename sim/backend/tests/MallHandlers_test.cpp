// The simulator's goods entry and goods pictures through hand-built envelopes: each refusal of an added goods
// item by the mall's code, the accepted one listed in its shop, and the picture service's answers.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

// Drives a BackendSimulator in process by its two entrances: mall requests go as form posts
// through ask(), pictures as news GETs through picture(). The fixture adds one user and opens one
// session, whose token travels in each envelope. What a request changes stays in the backend, so
// the order of steps within a test matters: an accepted item becomes G2001, and later queries,
// pictures and deletions count on that id.
constexpr const char* kMallDemoUser = "13800138000";
constexpr const char* kDemoShop = "SP0001";

using Fields = std::vector<std::pair<std::string, std::string>>;

class MallHandlers : public ::testing::Test {
protected:
    // The session is opened directly on the backend, without a login request, so the password
    // plays no part in these tests.
    MallHandlers() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        sim::SimulatedUser user;
        user.mobileNo = kMallDemoUser;
        user.password = "pass";
        backend.addUser(user);
        token = backend.openSession(kMallDemoUser);
    }
    // The reply's JSON payload (with "code" and "value" of the mall), nil when there is none.
    fnd::Value ask(const std::string& name, Fields fields) {
        // Two answers lie inside each other: respCode tells whether the envelope was served, the
        // mall's own code sits in the JSON under data. A mall refusal such as 0101 still comes
        // with respCode 0000, so it reaches the caller; a refused envelope or unreadable JSON
        // gives the empty value instead.
        simtest::Envelope e;
        e.name = name;
        e.token = token;
        e.fields = std::move(fields);
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        if (!reply || reply->child("respCode") != "0000") return {};
        return fnd::Json::read(reply->child("data").value_or("")).value_or(fnd::Value());
    }
    sim::BackendSimulator::Answer picture(const std::string& id) {
        // No token is passed: a picture is asked for by the goods id alone.
        return backend.handleNewsGet("/PicService/ebpic.do", {{"id", id}, {"flag", "0"}}, "127.0.0.1");
    }
    static std::string jpegBase64() {
        // A real encoded picture is needed, because the mall refuses bytes that are no picture
        // with 0103.
        return fnd::text::base64Encode(media::encodeJpeg(media::Bitmap(20, 20), 1.0));
    }

    // Built anew with the fixture for each test, which is why the first item added is G2001 in
    // both tests that add one.
    sim::BackendSimulator backend;
    std::string token;
};

TEST_F(MallHandlers, GoodsJoinTheSellersShopOnlyWhenEverythingReads) {
    const std::string photo = jpegBase64();
    // The request that passes each check. The refusals below start from a copy of it, and it is
    // sent unchanged at the end.
    const Fields good{{"shopid", kDemoShop},      {"commodityname", "浴巾"}, {"commoditytype", "2"},
                      {"commodityprice", "5990"}, {"commoditydescri", "加厚"}, {"imgurl", photo},
                      {"mobileNo", kMallDemoUser}};
    struct Case {
        const char* field;
        std::string value;
        const char* code;
    };
    // The codes fall into three groups: 0101 when shop and seller do not belong together, 0102 for
    // a bad name or price, 0103 for a bad picture. The price must be a whole number above zero;
    // 99999999999999 would fit 64 bits, so its refusal shows a lower limit. The last case is valid
    // base64, but of four bytes that make no picture.
    const Case kCases[] = {
        {"shopid", "SP0002", "0101"},  // another user's shop
        {"shopid", "", "0101"},
        {"mobileNo", "13700137000", "0101"},  // no shop at all
        {"commodityname", "", "0102"},
        {"commodityprice", "0", "0102"},
        {"commodityprice", "-5", "0102"},
        {"commodityprice", "59.9", "0102"},
        {"commodityprice", "99999999999999", "0102"},
        {"imgurl", "", "0103"},
        {"imgurl", "not base64!", "0103"},
        {"imgurl", fnd::text::base64Encode(fnd::Bytes{'G', 'I', 'F', '8'}), "0103"},
    };
    for (const Case& c : kCases) {
        Fields fields = good;
        // Just one field differs from the good request, so the code returned belongs to that
        // field. With commodityprice set to 0, shop, seller and picture still pass, and 0102 can
        // only come from the price.
        for (auto& [k, v] : fields)
            if (k == c.field) v = c.value;
        EXPECT_EQ(ask("QmCommodityAdd", fields)["code"].stringValue(), c.code) << c.field << "=" << c.value;
    }
    // Refused goods must leave nothing behind; the one item counted further down is then the
    // accepted one.
    EXPECT_EQ(ask("QmCommodityQuery", {{"mobileNo", kMallDemoUser}, {"userName", ""}, {"flag", "1"}})["list"].count(),
              0u);

    const fnd::Value saved = ask("QmCommodityAdd", good);
    EXPECT_EQ(saved["code"].stringValue(), "0000");
    EXPECT_EQ(saved["value"].stringValue(), "保存成功");
    const fnd::Value shop = ask("QmCommodityQuery", {{"mobileNo", kMallDemoUser}, {"userName", ""}, {"flag", "1"}});
    ASSERT_EQ(shop["list"].count(), 1u);
    const fnd::Value& goods = shop["list"][0];
    // The whole value is compared, so a field added to the listing fails here too. The picture is
    // not part of it: it is fetched by id.
    EXPECT_EQ(goods, (fnd::Value{{"id", "G2001"},
                                 {"commodityname", "浴巾"},
                                 {"commodityprice", "5990"},
                                 {"commoditytype", "2"},
                                 {"commoditydescri", "加厚"}}));
    // A buyer finds it in the same shop.
    EXPECT_EQ(ask("QmCommodityQuery", {{"mobileNo", kMallDemoUser}, {"userName", ""}, {"flag", "2"}})["list"][0],
              goods);
}

TEST_F(MallHandlers, ThePictureServiceHandsBackEachGoodsPicture) {
    const std::string photo = jpegBase64();
    // An empty description is accepted, unlike an empty name.
    ASSERT_EQ(ask("QmCommodityAdd", {{"shopid", kDemoShop}, {"commodityname", "浴巾"}, {"commoditytype", "1"},
                                     {"commodityprice", "100"}, {"commoditydescri", ""}, {"imgurl", photo},
                                     {"mobileNo", kMallDemoUser}})["code"].stringValue(),
              "0000");
    // The seller's own picture, byte for byte.
    const auto added = picture("G2001");
    EXPECT_EQ(added.status, 200);
    EXPECT_EQ(added.contentType, "image/jpeg");
    // The same base64 text as was sent means the picture was kept as it came, not decoded and
    // encoded again.
    EXPECT_EQ(fnd::text::base64Encode(fnd::Bytes(added.body.begin(), added.body.end())), photo);
    // A seeded goods item: a square picture of its own.
    const auto seeded = picture("G1001");
    EXPECT_EQ(seeded.contentType, "image/png");
    const auto square = media::decodePng(fnd::Bytes(seeded.body.begin(), seeded.body.end()));
    ASSERT_TRUE(square);
    EXPECT_EQ(square->width(), 200);
    EXPECT_NE(picture("G1002").body, seeded.body) << "each goods item has its colour";
    // The last id is one parameter value holding an ampersand. It must be looked up whole and not
    // split into G2001 and a flag.
    for (const char* unknown : {"G9999", "", "G2001&flag=1"}) EXPECT_EQ(picture(unknown).status, 404) << unknown;
    // Deleted goods have no picture any more.
    for (const char* id : {"G1001", "G2001"}) {
        // Built by hand rather than through ask(), since the respCode itself is checked here.
        simtest::Envelope e;
        e.name = "QmCommodityDel";
        e.token = token;
        e.fields = {{"commodityid", id}};
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->child("respCode"), "0000") << id;
        EXPECT_EQ(picture(id).status, 404) << id;
    }
    // Picture requests are logged beside the posts, under their path without the leading slash.
    // The last request made was the picture of the deleted G2001.
    const auto log = backend.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().name, "PicService/ebpic.do");
}

TEST_F(MallHandlers, AFirstOrderOfTheGoodsOnSaleIsPlacedAndTheSameOrderAgainIsRefused) {
    // The demo seller's goods on sale, as the cart sends them, in the orders a newcomer makes first.
    const auto line = [](const char* id, const char* name, const char* price, const char* description,
                         const char* count) {
        return fnd::Value{{"commodityid", id},           {"commodityname", name}, {"commoditytype", "1"},
                          {"commoditydescri", description}, {"commodityprice", price}, {"count", count}};
    };
    struct Case {
        const char* what;
        fnd::Array items;
        const char* count;
        const char* amount;
    };
    // The count and amount must agree with the lines: one towel at 1999 and one toothpick pack at
    // 1 give count 2 and amount 2000.
    const Case kCases[] = {
        {"one towel", {line("G1001", "纯棉毛巾", "1999", "柔软吸水", "1")}, "1", "1999"},
        {"one toothpick pack", {line("G1002", "竹牙签", "1", "一包", "1")}, "1", "1"},
        {"one of each",
         {line("G1001", "纯棉毛巾", "1999", "柔软吸水", "1"), line("G1002", "竹牙签", "1", "一包", "1")},
         "2",
         "2000"},
    };
    for (const Case& c : kCases) {
        const Fields order{{"buyersno", kMallDemoUser},
                           {"sellerno", "13900139000"},
                           {"commoditycount", c.count},
                           {"commoditypriceamount", c.amount},
                           {"commoditylist", fnd::Json::write(fnd::Value(c.items))}};
        // Each case has a cart of its own, so orders left waiting by earlier cases do not block
        // it, even when they share an item.
        const fnd::Value first = ask("QmCommodityOrderAdd", order);
        EXPECT_EQ(first["code"].stringValue(), "0000") << c.what << ": " << first["value"].stringValue();
        EXPECT_FALSE(first["orderNo"].stringValue().empty()) << c.what;
        const fnd::Value again = ask("QmCommodityOrderAdd", order);
        EXPECT_EQ(again["code"].stringValue(), "0103") << c.what;
        EXPECT_EQ(again["value"].stringValue(), "该订单已提交，请勿重复下单") << c.what;
    }
}

// A paid gift order makes a pack of its sender's, whatever number it was given: numbers issued without an order
// before it, and numbers grown past their padding, as a long-kept order directory has them.
TEST_F(MallHandlers, EveryPaidGiftOrderIsAPackOfItsSenderWhateverItsNumber) {
    constexpr const char* kGiftMerchant = "0002000007";
    // An empty id lets the backend issue the next number; a given id is kept as it is.
    const auto gift = [&](std::string id, const char* status) {
        sim::SimulatedOrder order;
        order.orderId = std::move(id);
        order.mobileNo = kMallDemoUser;
        order.merchantId = kGiftMerchant;
        order.orderDesc = "13900139000";
        order.amount = 1234;
        order.status = status;
        return backend.addOrder(order);
    };
    // These two use up numbers 1 and 2 without an order, so the unpaid gift gets 3 and the paid
    // one 4.
    ASSERT_TRUE(backend.issueNumber(sim::NumberSeries::Order));
    ASSERT_TRUE(backend.issueNumber(sim::NumberSeries::Order));
    const std::string unpaid = gift("", "created");
    const std::string paid = gift("", "paid");
    ASSERT_EQ(paid, "SIM000000000004");
    // Thirteen digits, one more than the twelve that issued numbers are padded to.
    ASSERT_FALSE(gift("SIM1000000000000", "paid").empty());
    ASSERT_FALSE(unpaid.empty());

    std::vector<std::string> bags;
    const fnd::Value sent = ask("DVGetSenderTradeInfo", {{"mobileNo", kMallDemoUser}});
    ASSERT_TRUE(sent["list"].array());
    for (const fnd::Value& pack : *sent["list"].array()) {
        // A pack's id is GP followed by its order's id. Packs with other ids may be listed too and
        // are passed over.
        if (pack["bagid"].stringValue().starts_with("GPSIM")) bags.push_back(pack["bagid"].stringValue());
        if (pack["bagid"].stringValue() == "GPSIM000000000004") {
            EXPECT_EQ(pack["bagamount"].stringValue(), "12.34");
        }
    }
    // The unpaid order 3 must be missing, and the longer number must come after the padded one.
    EXPECT_EQ(bags, (std::vector<std::string>{"GPSIM000000000004", "GPSIM1000000000000"}));
}

}  // namespace
