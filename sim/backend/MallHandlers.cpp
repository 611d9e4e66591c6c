// The simulator's answers for the mall screens: the fixtures of fixtures/mall.json, and the gift packs with
// state of their own: the recipient lookup, the histories of sent and received packs (a few fixed packs per
// user and every paid gift order) and the opening of a pack; the shops of the person-to-person mall with
// their goods pictures.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/media/BitmapContext.h"
#include "platform/media/ImageCodec.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {
namespace {

constexpr const char* kGiftMerchant = "0002000007";

struct GiftPack {
    std::string bagid, amount, sender, recever, date, time, planDate;
    int picture = 0;
    std::string words;
    std::string status;
};

// Recipients the lookup knows beside the simulator's users (one of them registered without a name).
const std::map<std::string, std::string> kRecipients = {{"13900139000", "李四"}, {"13700137001", ""}};

// The fixed histories: the demo user received five packs (one of each state, and the two-digit "02"),
// sent one; 13900139000 received one; everybody else has none.
const std::vector<GiftPack> kFixedPacks = {
    {"GB0001", "8.88", "13900139000", "13800138000", "20151201", "093000", "20151202", 0, "生日快乐", "0"},
    {"GB0002", "6.66", "13912341234", "13800138000", "20151202", "101500", "20151203", 4, "万事如意", "1"},
    {"GB0003", "1.00", "13700137000", "13800138000", "20151203", "120000", "20151204", 7, "心想事成", "2"},
    {"GB0004", "20.00", "13900139000", "13800138000", "20151204", "150505", "20151205", 11, "新年快乐", "3"},
    {"GB0005", "5.20", "13700137000", "13800138000", "20151205", "200000", "20151206", 2, "天天开心", "02"},
    {"GB0006", "3.00", "13800138000", "13900139000", "20151206", "080808", "20151207", 9, "一路顺风", "1"},
};

struct GiftState {
    std::mutex m;  // the server's threads
    std::map<std::string, std::string> openedOn;  // bagid -> "yyyyMMdd"
};

fnd::Value record(const GiftPack& pack, const GiftState& state) {
    const auto opened = state.openedOn.find(pack.bagid);
    const bool open = opened != state.openedOn.end();
    const bool wasOpen = pack.status == "2" || pack.status == "3";
    return fnd::Value{{"bagid", pack.bagid},
                      {"bagamount", pack.amount},
                      {"sender", pack.sender},
                      {"recever", pack.recever},
                      {"sendbagdate", pack.date},
                      {"sendbagtime", pack.time},
                      {"openbagdate", open ? opened->second : wasOpen ? pack.planDate : ""},
                      {"openbagtime", open || wasOpen ? "120000" : ""},
                      {"planonintoaccountdate", pack.planDate},
                      {"giftpicid", std::to_string(pack.picture)},
                      {"sendworid", pack.words},
                      {"status", open ? "2" : pack.status}};
}

// The packs of paid gift orders: the order's payer sends, its description names the recipient; the picture
// and words are those the payment carried.
std::vector<GiftPack> paidPacks(const BackendSimulator& backend) {
    std::vector<GiftPack> packs;
    const auto log = backend.requests();
    for (const SimulatedOrder& order : backend.paidOrders(kGiftMerchant)) {
        const std::string& id = order.orderId;
        GiftPack pack{"GP" + id, {}, order.mobileNo, order.orderDesc, "20151210", "120000", "20151211", 9, "", "0"};
        char yuan[32];
        std::snprintf(yuan, sizeof yuan, "%lld.%02lld", order.amount / 100, order.amount % 100);
        pack.amount = yuan;
        for (const auto& request : log) {
            if (request.field("orderId") != id || !request.problem.empty()) continue;
            if (auto words = request.field("sendword")) pack.words = *words;
            if (auto type = request.field("blesstype")) pack.picture = std::max(0, fnd::text::intValue(*type) - 1);
        }
        packs.push_back(pack);
    }
    return packs;
}

std::vector<GiftPack> allPacks(const BackendSimulator& backend) {
    std::vector<GiftPack> packs = kFixedPacks;
    for (auto& pack : paidPacks(backend)) packs.push_back(std::move(pack));
    return packs;
}

BackendReply history(const std::string& name, bool sent, const BackendRequest& request, BackendSimulator& backend,
                     const GiftState& state) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    if (mobileNo.empty()) return BackendReply::failure(name, "0011", "手机号码不能为空");
    fnd::Array list;
    for (const auto& pack : allPacks(backend)) {
        if ((sent ? pack.sender : pack.recever) == mobileNo) list.push_back(record(pack, state));
    }
    BackendReply reply = BackendReply::success(name);
    reply.jsonData(fnd::Value{{"list", fnd::Value(std::move(list))}});
    return reply;
}

// "UserInfoQuery": with "transType" "01", a gift's recipient known here and not registered is answered with
// the name kept here; everything else gets the general answer.
BackendReply userInfoQuery(const BackendRequest& request, BackendSimulator& backend) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    const auto known = kRecipients.find(mobileNo);
    if (request.field("transType") != "01" || backend.user(mobileNo) || known == kRecipients.end())
        return answerUserInfoQuery(request, backend);
    BackendReply reply = BackendReply::success("UserInfoQuery");
    reply.jsonData(fnd::Value{{"result", {{"resultCode", "0000"}, {"message", "查询成功"}}},
                              {"resultBean", {{"mobileNo", mobileNo}, {"realName", known->second}}}});
    return reply;
}

// The shops of the person-to-person mall: the demo user's (empty at first) and 13900139000's with three
// goods. Goods are records as the shop screens read them.
struct Shop {
    std::string shopid, shopname;
    std::vector<fnd::Value> goods;
};
// A mall order: "2" placed, "3" paid (an approved card payment carried its number), "4" cancelled.
struct MallOrder {
    std::string orderNo, buyer, seller, count, amount, status, orderTime, payTime;
    fnd::Value items;
};
struct ShopState {
    std::map<std::string, Shop> shops;
    std::vector<MallOrder> orders;
    // The handlers run on the servers' threads: the pictures are fetched while other requests change goods.
    std::mutex m;
    // The pictures of goods added by their sellers (JPEG), by goods id.
    std::map<std::string, fnd::Bytes> pictures;
    int nextGoods = 2001;
};

fnd::Value goodsRecord(const std::string& id, const std::string& name, long long price, const std::string& type,
                       const std::string& description) {
    return fnd::Value{{"id", id},
                      {"commodityname", name},
                      {"commodityprice", std::to_string(price)},
                      {"commoditytype", type},
                      {"commoditydescri", description}};
}

std::shared_ptr<ShopState> seededShops() {
    auto state = std::make_shared<ShopState>();
    state->shops["13800138000"] = Shop{"SP0001", "测试用户的小店", {}};
    state->shops["13900139000"] =
        Shop{"SP0002", "李四的小店",
             {goodsRecord("G1001", "纯棉毛巾", 1999, "1", "柔软吸水"), goodsRecord("G1002", "竹牙签", 1, "1", "一包"),
              goodsRecord("G1003", "红木板材", 2000000, "2", "整块")}};
    // The demo user bought from 13900139000 (one unpaid, one cancelled) and sold to 13900139000 (unpaid). The
    // unpaid purchase is of goods the shop no longer lists, so that it never stands in the way of an order of
    // the goods on sale (the same goods while an order for them waits are refused as a second order).
    const fnd::Value towel{{"commodityid", "G1001"}, {"commodityname", "纯棉毛巾"}, {"commodityprice", "1999"},
                           {"commoditytype", "1"}, {"commoditydescri", "柔软吸水"}, {"count", "1"}};
    const fnd::Value oldTowel{{"commodityid", "G1000"}, {"commodityname", "旧款毛巾"}, {"commodityprice", "1999"},
                              {"commoditytype", "1"}, {"commoditydescri", "已下架"}, {"count", "1"}};
    const fnd::Value picks{{"commodityid", "G1002"}, {"commodityname", "竹牙签"}, {"commodityprice", "1"},
                           {"commoditytype", "1"}, {"commoditydescri", "一包"}, {"count", "2"}};
    state->orders = {
        {"MO900001", "13800138000", "13900139000", "1", "1999", "2", "20150131083005", "",
         fnd::Value(fnd::Array{oldTowel})},
        {"MO900002", "13800138000", "13900139000", "2", "2", "4", "20150130120000", "", fnd::Value(fnd::Array{picks})},
        {"MO900003", "13900139000", "13800138000", "1", "1999", "2", "20150129090000", "", fnd::Value(fnd::Array{towel})},
    };
    return state;
}

// The product code of a goods payment.
constexpr const char* kGoodsProduct = "0000000002";

// An order placed and not cancelled is paid once an approved card payment carried its number, for a goods
// payment of its buyer and its amount.
std::string statusOf(const MallOrder& order, const BackendSimulator& backend, std::string* paidAt) {
    if (order.status != "2") return order.status;
    for (const auto& request : backend.requests()) {
        if (request.name != "DravikCardPay" || !request.problem.empty()) continue;
        if (request.field("c2corderid") != order.orderNo) continue;
        const auto paid = backend.order(request.field("orderId").value_or(""));
        if (!paid || paid->status != "paid" || paid->productId != kGoodsProduct || paid->mobileNo != order.buyer ||
            std::to_string(paid->amount) != order.amount) {
            continue;
        }
        if (paidAt) *paidAt = "20150201120000";
        return "3";
    }
    return order.status;
}

fnd::Value orderRecord(const MallOrder& order, const BackendSimulator& backend) {
    std::string paidAt;
    const std::string status = statusOf(order, backend, &paidAt);
    return fnd::Value{{"orderno", order.orderNo},
                      {"buyersno", order.buyer},
                      {"sellerno", order.seller},
                      {"commoditypriceamount", order.amount},
                      {"orderstatus", status},
                      {"orderdate", order.orderTime.substr(0, 8)},
                      {"ordertime", order.orderTime.substr(8)},
                      {"paydate", paidAt.empty() ? "" : paidAt.substr(0, 8)},
                      {"paytime", paidAt.empty() ? "" : paidAt.substr(8)}};
}

// "QmOrderQuery": the user's orders as the buyer ("ordertype" "1") or as the seller ("2"), newest first.
BackendReply orderQuery(const BackendRequest& request, const ShopState& state, const BackendSimulator& backend) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    const bool seller = request.field("ordertype") == "2";
    fnd::Array rows;
    for (auto order = state.orders.rbegin(); order != state.orders.rend(); ++order) {
        if ((seller ? order->seller : order->buyer) == mobileNo) rows.push_back(orderRecord(*order, backend));
    }
    BackendReply reply = BackendReply::success("QmOrderQuery");
    reply.jsonData(fnd::Value{{"data", fnd::Value(std::move(rows))}});
    return reply;
}

const MallOrder* findOrder(const ShopState& state, const std::string& orderNo) {
    for (const auto& order : state.orders) {
        if (order.orderNo == orderNo) return &order;
    }
    return nullptr;
}

// "QmOrderQueryDetail": the order's goods lines and its record.
BackendReply orderDetail(const BackendRequest& request, const ShopState& state, const BackendSimulator& backend) {
    const MallOrder* order = findOrder(state, request.field("orderId").value_or(""));
    if (!order) return BackendReply::failure("QmOrderQueryDetail", "0201", "订单不存在");
    fnd::Array items;
    if (const fnd::Array* lines = order->items.array()) {
        for (const fnd::Value& line : *lines) {
            items.push_back(fnd::Value{{"commodityid", line["commodityid"]},
                                       {"commodityname", line["commodityname"]},
                                       {"commodityprice", line["commodityprice"]},
                                       {"commoditytype", line["commoditytype"]},
                                       {"commoditycount", line["count"]}});
        }
    }
    BackendReply reply = BackendReply::success("QmOrderQueryDetail");
    reply.jsonData(fnd::Value{{"data", fnd::Value(std::move(items))},
                              {"orderinfo", fnd::Value(fnd::Array{orderRecord(*order, backend)})}});
    return reply;
}

// "QmUpdateOrder": an unpaid order is cancelled ("4").
BackendReply orderCancel(const BackendRequest& request, ShopState& state, const BackendSimulator& backend) {
    for (auto& order : state.orders) {
        if (order.orderNo != request.field("orderId").value_or("")) continue;
        if (statusOf(order, backend, nullptr) != "2") {
            return BackendReply::failure("QmUpdateOrder", "0202", "订单状态不可取消");
        }
        order.status = "4";
        return BackendReply::success("QmUpdateOrder", "取消成功");
    }
    return BackendReply::failure("QmUpdateOrder", "0201", "订单不存在");
}

// "QmCommodityDel": the goods leave their shop, with their picture.
BackendReply goodsDelete(const BackendRequest& request, ShopState& state) {
    const std::string id = request.field("commodityid").value_or("");
    for (auto& [mobile, shop] : state.shops) {
        for (auto goods = shop.goods.begin(); goods != shop.goods.end(); ++goods) {
            if ((*goods)["id"].stringValue() != id) continue;
            shop.goods.erase(goods);
            state.pictures.erase(id);
            return BackendReply::success("QmCommodityDel", "删除成功");
        }
    }
    return BackendReply::failure("QmCommodityDel", "0301", "商品不存在");
}

// "QmShopNameUpdate": the shop of "mobileNo" takes the name as sent.
BackendReply shopRename(const BackendRequest& request, ShopState& state) {
    const auto shop = state.shops.find(request.field("mobileNo").value_or(""));
    const std::string name = request.field("shopname").value_or("");
    if (shop == state.shops.end()) return BackendReply::failure("QmShopNameUpdate", "0101", "该用户尚未开店");
    if (name.empty()) return BackendReply::failure("QmShopNameUpdate", "0103", "店铺名称不能为空");
    shop->second.shopname = name;
    return BackendReply::success("QmShopNameUpdate", "修改成功");
}

// "QmCommodityQuery": the shop of "mobileNo" with its goods.
BackendReply shopQuery(const BackendRequest& request, const ShopState& state) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    const auto shop = state.shops.find(mobileNo);
    BackendReply reply = BackendReply::success("QmCommodityQuery");
    if (shop == state.shops.end()) {
        reply.jsonData(fnd::Value{{"code", "0101"}, {"value", "该用户尚未开店"}});
        return reply;
    }
    fnd::Array list(shop->second.goods.begin(), shop->second.goods.end());
    reply.jsonData(fnd::Value{{"code", "0000"},
                              {"value", "查询成功"},
                              {"mobile", mobileNo},
                              {"shopname", shop->second.shopname},
                              {"shopid", shop->second.shopid},
                              {"list", fnd::Value(std::move(list))}});
    return reply;
}

// A mall reply: respCode "0000" with the mall's own "code" and "value".
BackendReply mallReply(const char* name, const std::string& code, const std::string& value) {
    BackendReply reply = BackendReply::success(name);
    reply.jsonData(fnd::Value{{"code", code}, {"value", value}});
    return reply;
}

// "QmCommodityAdd": goods with a name, a price in whole fen above 0 and a JPEG picture in Base64 join the
// shop that "shopid" names, when that is the shop of "mobileNo".
BackendReply goodsAdd(const BackendRequest& request, ShopState& state) {
    constexpr const char* kName = "QmCommodityAdd";
    const auto shop = state.shops.find(request.field("mobileNo").value_or(""));
    if (shop == state.shops.end() || shop->second.shopid != request.field("shopid")) {
        return mallReply(kName, "0101", "店铺不存在");
    }
    const std::string name = request.field("commodityname").value_or("");
    const std::string price = request.field("commodityprice").value_or("");
    const bool wholeFen = !price.empty() && price.size() <= 12 &&
                          price.find_first_not_of("0123456789") == std::string::npos &&
                          fnd::text::integerValue(price) > 0;
    if (name.empty() || !wholeFen) return mallReply(kName, "0102", "商品信息有误");
    const auto picture = fnd::text::base64Decode(request.field("imgurl").value_or(""));
    if (!picture || !media::decodeJpeg(*picture)) return mallReply(kName, "0103", "商品图片有误");
    const std::string id = "G" + std::to_string(state.nextGoods++);
    shop->second.goods.push_back(goodsRecord(id, name, fnd::text::integerValue(price),
                                             request.field("commoditytype").value_or(""),
                                             request.field("commoditydescri").value_or("")));
    state.pictures[id] = *picture;
    return mallReply(kName, "0000", "保存成功");
}

// "PicService/ebpic.do": the picture of goods "id" — the seller's JPEG, or for the seeded goods a square
// of a colour of their own; anything else is not found.
BackendSimulator::Answer goodsPicture(const BackendRequest& request, const ShopState& state) {
    BackendSimulator::Answer answer;
    const std::string id = request.field("id").value_or("");
    if (const auto stored = state.pictures.find(id); stored != state.pictures.end()) {
        answer.contentType = "image/jpeg";
        answer.body.assign(stored->second.begin(), stored->second.end());
        return answer;
    }
    for (const auto& [mobile, shop] : state.shops) {
        for (const fnd::Value& goods : shop.goods) {
            if (goods["id"].stringValue() != id) continue;
            unsigned hash = 17;
            for (const char c : id) hash = hash * 31 + static_cast<unsigned char>(c);
            media::BitmapContext square(200, 200);
            square.fill({(hash % 200) / 255.0, (hash / 200 % 200) / 255.0, (hash / 40000 % 200) / 255.0, 1},
                        {0, 0, 200, 200});
            const fnd::Bytes png = media::encodePng(square.image());
            answer.contentType = "image/png";
            answer.body.assign(png.begin(), png.end());
            return answer;
        }
    }
    answer.status = 404;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = "not found";
    return answer;
}

// "QmCommodityOrderAdd": the buyer's goods of a known shop become an order placed ("2"). The same goods of
// the same shop while the buyer's order for them waits for payment make no second order.
BackendReply orderAdd(const BackendRequest& request, ShopState& state, BackendSimulator& backend) {
    const auto reply = [](const std::string& code, const std::string& value, const std::string& orderNo = "") {
        BackendReply answer = BackendReply::success("QmCommodityOrderAdd");
        fnd::Value payload{{"code", code}, {"value", value}};
        if (!orderNo.empty()) payload.dictionary()->set("orderNo", orderNo);
        answer.jsonData(payload);
        return answer;
    };
    const std::string seller = request.field("sellerno").value_or("");
    const auto items = fnd::Json::read(request.field("commoditylist").value_or(""));
    if (!state.shops.count(seller)) return reply("0101", "该用户尚未开店");
    if (!items || !items->isArray() || items->count() == 0) return reply("0102", "商品信息有误");
    const std::string buyer = request.field("buyersno").value_or("");
    for (const MallOrder& placed : state.orders) {
        if (placed.buyer == buyer && placed.seller == seller && placed.items == *items &&
            statusOf(placed, backend, nullptr) == "2") {
            return reply("0103", "该订单已提交，请勿重复下单");
        }
    }
    const auto issued = backend.issueNumber(NumberSeries::MallOrder);
    if (!issued) return reply(kRespNoNumberLeft, kDescNoNumberLeft);
    const std::string& number = *issued;
    state.orders.push_back(MallOrder{number, request.field("buyersno").value_or(""), seller,
                                     request.field("commoditycount").value_or(""),
                                     request.field("commoditypriceamount").value_or(""), "2", "20150131083005", "",
                                     *items});
    return reply("0000", "下单成功", number);
}

}  // namespace

void installMallHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/mall.json");
    auto state = std::make_shared<GiftState>();
    simulator.setHandler("UserInfoQuery", &userInfoQuery);
    simulator.setHandler("DVGetSenderTradeInfo", [state](const BackendRequest& request, BackendSimulator& backend) {
        std::lock_guard lock(state->m);
        return history("DVGetSenderTradeInfo", true, request, backend, *state);
    });
    simulator.setHandler("DVGetRecverTradeInfo", [state](const BackendRequest& request, BackendSimulator& backend) {
        std::lock_guard lock(state->m);
        return history("DVGetRecverTradeInfo", false, request, backend, *state);
    });
    // "QmOpenGiftBag": the receiver opens a pack that is not open yet; it then stays open ("2").
    simulator.setHandler("QmOpenGiftBag", [state](const BackendRequest& request, BackendSimulator& backend) {
        const std::string id = request.field("giftId").value_or("");
        const std::string mobileNo = request.field("mobileNo").value_or("");
        std::lock_guard lock(state->m);
        for (const auto& pack : allPacks(backend)) {
            if (pack.bagid != id) continue;
            if (pack.recever != mobileNo) break;
            const std::string status = record(pack, *state)["status"].stringValue();
            if (status == "2" || status == "3") return BackendReply::failure("QmOpenGiftBag", "0302", "礼包已打开");
            state->openedOn[id] = "20151212";
            return BackendReply::success("QmOpenGiftBag", "礼包打开成功");
        }
        return BackendReply::failure("QmOpenGiftBag", "0301", "礼包不存在");
    });
    auto shops = seededShops();
    simulator.setHandler("QmCommodityQuery", [shops](const BackendRequest& request, BackendSimulator&) {
        std::lock_guard lock(shops->m);
        return shopQuery(request, *shops);
    });
    simulator.setHandler("QmCommodityOrderAdd", [shops](const BackendRequest& request, BackendSimulator& backend) {
        std::lock_guard lock(shops->m);
        return orderAdd(request, *shops, backend);
    });
    simulator.setHandler("QmCommodityAdd", [shops](const BackendRequest& request, BackendSimulator&) {
        std::lock_guard lock(shops->m);
        return goodsAdd(request, *shops);
    });
    simulator.setNewsHandler("PicService/ebpic.do", [shops](const BackendRequest& request, BackendSimulator&) {
        std::lock_guard lock(shops->m);
        return goodsPicture(request, *shops);
    });
    simulator.setHandler("QmCommodityDel", [shops](const BackendRequest& request, BackendSimulator&) {
        std::lock_guard lock(shops->m);
        return goodsDelete(request, *shops);
    });
    simulator.setHandler("QmShopNameUpdate", [shops](const BackendRequest& request, BackendSimulator&) {
        std::lock_guard lock(shops->m);
        return shopRename(request, *shops);
    });
    simulator.setHandler("QmOrderQuery", [shops](const BackendRequest& request, BackendSimulator& backend) {
        std::lock_guard lock(shops->m);
        return orderQuery(request, *shops, backend);
    });
    simulator.setHandler("QmOrderQueryDetail", [shops](const BackendRequest& request, BackendSimulator& backend) {
        std::lock_guard lock(shops->m);
        return orderDetail(request, *shops, backend);
    });
    simulator.setHandler("QmUpdateOrder", [shops](const BackendRequest& request, BackendSimulator& backend) {
        std::lock_guard lock(shops->m);
        return orderCancel(request, *shops, backend);
    });
}

}  // namespace sim
