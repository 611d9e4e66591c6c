// The numbers the simulator issues (orders, the fund page's assets batches, train, plane and mall orders), asked for
// through their requests across a restart on the same order directory: each goes on from the highest ever issued,
// whichever kept file went or was edited, read back whatever its length, and none wraps past the largest the
// simulator can keep.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

constexpr const char* kPayer = "13800138000";

using NumberFields = std::vector<std::pair<std::string, std::string>>;

// The reply of a request under a session of the payer.
std::optional<sim::RequestEnvelope> ask(sim::BackendSimulator& backend, const std::string& name, NumberFields fields) {
    simtest::Envelope e;
    e.name = name;
    e.token = backend.openSession(kPayer);
    e.fields = std::move(fields);
    return sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
}

fnd::Value data(const std::optional<sim::RequestEnvelope>& reply) {
    if (!reply || reply->child("respCode") != "0000") return {};
    return fnd::Json::read(reply->child("data").value_or("")).value_or(fnd::Value());
}

// The number a new order of each series is given through its request; "" when it was refused. Each asks with a
// cart of its own, so that no mall order is refused as one waiting already.
struct Numbers {
    std::string order, batch, train, plane, mall;
    bool operator==(const Numbers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Numbers& n) {
    return out << "{" << n.order << ", " << n.batch << ", " << n.train << ", " << n.plane << ", " << n.mall << "}";
}

Numbers nextNumbers(sim::BackendSimulator& backend) {
    static int cart = 0;
    Numbers n;
    const auto order = ask(backend, "RequestOrder",
                           {{"mobileNo", kPayer}, {"merchantId", sim::kDemoShopMerchantId}, {"productId", "0000000001"},
                            {"orderDesc", "商品"}, {"orderAmt", "100"}});
    if (order && order->child("respCode") == "0000") n.order = order->child("orderId").value_or("");
    const auto batch = ask(backend, "CondominiumAssetsApply", {{"mobileNoCUS", kPayer}, {"amount", "100"}});
    if (batch && batch->child("respCode") == "0000") n.batch = batch->child("assetsbatchno").value_or("");
    n.train = data(ask(backend, "SaveTrainOrderInfo",
                       {{"mobileNo", kPayer},
                        {"trainInfo", "G101|2026-12-20|北京南|上海虹桥|08:00|12:30"},
                        {"passenageInfo", "1|林晓雯|1|110105199003071228|0|二等座|553.00|0|0|0"}}))["resultBean"]["ORDERID"]
                  .stringValue();
    n.plane = data(ask(backend, "VUVUMakeAirOrder",
                       {{"mobileNo", kPayer},
                        {"flight_info", "QY2301|云栖航空|2026-12-20|A320|YQX|云栖|岚湾|08:30|10:45"},
                        {"seat_info", "经济舱|Y|720"},
                        {"contactInfo", "林晓雯|13800138000"},
                        {"passenageInfo", "1|林晓雯|0|110105199003071228|1|720|0|120|50|0|0|0|0|0"}}))["resultBean"]["ORDERID"]
                  .stringValue();
    const std::string count = std::to_string(++cart);
    n.mall = data(ask(backend, "QmCommodityOrderAdd",
                      {{"buyersno", kPayer}, {"sellerno", "13900139000"}, {"commoditycount", count},
                       {"commoditypriceamount", count},
                       {"commoditylist", R"([{"commodityid":"G1002","commodityname":"竹牙签","commoditytype":"1",)"
                                         R"("commoditydescri":"一包","commodityprice":"1","count":")" +
                                             count + "\"}]"}}))["orderNo"]
                 .stringValue();
    return n;
}

void writeText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::view(text)));
}

// Every series keeps going on from its highest number, whichever kept file went, the payments the trades name among
// them (a paid batch, then the orders' file removed, is never issued again), and past every number it issued when both
// files of numbers went (an order never paid is named nowhere else); a number written or kept beyond what the
// simulator can keep (the largest 64-bit number, a number past it, a string of digits of any length) leaves it
// refusing, with a log line, rather than starting again low, wrapping or going negative; and an id of 19 digits or
// more counts when the highest is read back.
TEST(OrderNumbers, EveryNumberFollowsTheHighestEverIssuedAndNoneWrapsPastTheLargest) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/numbers";
    const std::string orders = config.orderDirectory + "/orders.json";
    const std::string numbers = config.orderDirectory + "/order-numbers.json";
    const std::string trades = config.orderDirectory + "/trades.json";
    namespace fs = std::filesystem;
    const auto allNumbersAt = [&](const std::string& n) {
        writeText(numbers, "{\"nextOrder\": " + n + ", \"nextAssetsBatch\": " + n + ", \"nextTrainOrder\": " + n +
                               ", \"nextPlaneOrder\": " + n + ", \"nextMallOrder\": " + n + "}");
    };
    // What the run before left: the next of each series, and the one after.
    const Numbers kOnFromTheLast{"SIM000000000004", "ZC00000003", "T20261200003", "A20261200003", "MO000003"};
    const Numbers kThenOn{"SIM000000000005", "ZC00000004", "T20261200004", "A20261200004", "MO000004"};
    const Numbers kNoneLeft{};
    // Numbers past every one issued before, and in a simulator after that past those: each series' own prefix and
    // digits (their values compared by pastEveryIssued()).
    const Numbers kPastEveryIssued{"SIM", "ZC", "T", "A", "MO"};
    const Numbers kIssued{"SIM000000000003", "ZC00000002", "T20261200002", "A20261200002", "MO000002"};
    const auto pastEveryIssued = [](const Numbers& got, const Numbers& issued) {
        const auto past = [](const std::string& id, const std::string& before, size_t prefix) {
            const auto digits = [prefix](const std::string& s) { return s.size() > prefix ? s.substr(prefix) : ""; };
            const std::string a = digits(id), b = digits(before);
            return id.substr(0, prefix) == before.substr(0, prefix) && !a.empty() &&
                   a.find_first_not_of("0123456789") == std::string::npos &&
                   (a.size() != b.size() ? a.size() > b.size() : a > b);
        };
        return past(got.order, issued.order, 3) && past(got.batch, issued.batch, 2) && past(got.train, issued.train, 1) &&
               past(got.plane, issued.plane, 1) && past(got.mall, issued.mall, 2);
    };
    struct Case {
        const char* what;
        std::function<void()> befall;
        Numbers next;
        Numbers after;  // the next again, in a simulator started after that
        // The files that do not read then: each set aside as it stood, none of it read.
        std::vector<std::pair<std::string, const char*>> setAside = {};
    };
    const Case kCases[] = {
        {"nothing", [] {}, kOnFromTheLast, kThenOn},
        {"the orders removed, the last order unpaid", [&] { fs::remove(orders); }, kOnFromTheLast, kThenOn},
        {"the numbers removed: the orders tell every series' next", [&] { fs::remove(numbers); }, kOnFromTheLast,
         kThenOn},
        {"the orders and the numbers swapped: each set aside, the numbers still count",
         [&] {
             fs::rename(orders, orders + ".was");
             fs::rename(numbers, orders);
             fs::rename(orders + ".was", numbers);
         },
         kOnFromTheLast, kThenOn, {{orders, "orders"}, {numbers, "order numbers"}}},
        {"the orders and the numbers removed: every series goes on past all it issued, the unpaid order's among them",
         [&] {
             fs::remove(orders);
             fs::remove(numbers);
         },
         kPastEveryIssued, kPastEveryIssued},
        {"the orders, the numbers and the trades removed: the same",
         [&] {
             fs::remove(orders);
             fs::remove(numbers);
             fs::remove(trades);
         },
         kPastEveryIssued, kPastEveryIssued},
        {"the numbers at the largest but one: the last number goes, then none",
         [&] { allNumbersAt("9223372036854775806"); },
         {"SIM9223372036854775806", "ZC9223372036854775806", "T9223372036854775806", "A9223372036854775806",
          "MO9223372036854775806"},
         kNoneLeft},
        {"the numbers at the largest 64-bit number", [&] { allNumbersAt("9223372036854775807"); }, kNoneLeft, kNoneLeft},
        {"the numbers past it", [&] { allNumbersAt("9223372036854775808"); }, kNoneLeft, kNoneLeft},
        {"the numbers 30 digits long", [&] { allNumbersAt(std::string(30, '9')); }, kNoneLeft, kNoneLeft},
        {"the numbers too long for the JSON reader: the file set aside, its numbers still count",
         [&] { allNumbersAt(std::string(400, '9')); }, kNoneLeft, kNoneLeft},
        {"the numbers removed, the orders naming ids of 19 digits",
         [&] {
             fs::remove(numbers);
             writeText(orders,
                       R"({"orders": [{"orderId": "SIM1000000000000000000"}, {"orderId": "ZC1000000000000000000"}]})");
         },
         {"SIM1000000000000000001", "ZC1000000000000000001", "T20261200001", "A20261200001", "MO000001"},
         {"SIM1000000000000000002", "ZC1000000000000000002", "T20261200002", "A20261200002", "MO000002"}},
        {"the numbers removed, the orders naming an id of 30 digits",
         [&] {
             fs::remove(numbers);
             writeText(orders, R"({"orders": [{"orderId": "SIM100000000000000000000000000000"}]})");
         },
         {"", "ZC00000003", "T20261200001", "A20261200001", "MO000001"},
         {"", "ZC00000004", "T20261200002", "A20261200002", "MO000002"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(config.orderDirectory);
        Numbers pastFirst;
        {
            sim::BackendSimulator before(config);
            sim::SimulatedUser payer;
            payer.mobileNo = kPayer;
            payer.balance = sim::kDemoStartBalance;
            before.addUser(payer);
            ASSERT_EQ(nextNumbers(before),
                      (Numbers{"SIM000000000001", "ZC00000001", "T20261200001", "A20261200001", "MO000001"}));
            // A ticket's payment order carries the ticket's number: the train ticket's is kept, the plane's not.
            sim::SimulatedOrder payment;
            payment.mobileNo = kPayer;
            payment.merchantId = "0004000004";
            payment.orderDesc = "T20261200001";
            payment.amount = 100;
            ASSERT_EQ(before.addOrder(payment), "SIM000000000002");
            ASSERT_EQ(nextNumbers(before),
                      (Numbers{"SIM000000000003", "ZC00000002", "T20261200002", "A20261200002", "MO000002"}));
            // The last batch is paid; the last order is not.
            ASSERT_EQ(ask(before, "CondominiumAssets", {{"assetsbatchno", "ZC00000002"}, {"orderAmt", "100"}})
                          ->child("respCode"),
                      "0000");
        }
        ASSERT_TRUE(fs::exists(trades));
        c.befall();
        std::vector<std::string> stood;
        for (const auto& [file, what] : c.setAside) {
            const auto bytes = fnd::Sandbox::readFile(file);
            stood.push_back(bytes ? std::string(bytes->begin(), bytes->end()) : "<none>");
        }
        {
            fnd::LogCapture log;
            sim::BackendSimulator after(config);
            for (size_t i = 0; i < c.setAside.size(); ++i) {
                const auto& [file, what] = c.setAside[i];
                EXPECT_TRUE(log.contains("the kept " + std::string(what) + " in " + file + " do not read: none read"))
                    << file << " was read";
                const auto aside = fnd::Sandbox::readFile(file + ".unreadable");
                EXPECT_EQ(aside ? std::string(aside->begin(), aside->end()) : "<none>", stood[i]) << file;
            }
            if (!c.setAside.empty()) {
                EXPECT_FALSE(after.order("SIM000000000002")) << "an order read from a file set aside";
            }
            const Numbers next = nextNumbers(after);
            if (c.next == kPastEveryIssued) {
                EXPECT_TRUE(pastEveryIssued(next, kIssued)) << next << " issued again";
                pastFirst = next;
            } else {
                EXPECT_EQ(next, c.next);
            }
            if (c.next.order.empty()) {
                EXPECT_TRUE(log.contains("no more is issued"));
            }
        }
        fnd::LogCapture log;
        sim::BackendSimulator again(config);
        if (c.after == kPastEveryIssued) {
            const Numbers next = nextNumbers(again);
            EXPECT_TRUE(pastEveryIssued(next, pastFirst)) << next << " after " << pastFirst;
        } else {
            EXPECT_EQ(nextNumbers(again), c.after);
        }
        if (c.after.order.empty()) {
            EXPECT_TRUE(log.contains("no more is issued"));
        }
    }
}

// Only the simulator's own ids are read back as numbers it issued: a ticket's payment order carries whatever
// description its client sent, and one of a train's "T" and 25 digits (or a plane's "A" and as many) stops no
// series after a restart, with its numbers kept or removed.
TEST(OrderNumbers, ADescriptionIsNeverReadBackAsAnIssuedNumber) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/descriptions";
    namespace fs = std::filesystem;
    for (const bool numbersKept : {true, false}) {
        SCOPED_TRACE(numbersKept ? "the numbers kept" : "the numbers removed");
        fs::remove_all(config.orderDirectory);
        {
            sim::BackendSimulator before(config);
            for (const auto& [merchant, description] : {std::pair{"0004000004", "T" + std::string(25, '9')},
                                                        std::pair{"0001000005", "A" + std::string(25, '9')}}) {
                sim::SimulatedOrder payment;
                payment.mobileNo = kPayer;
                payment.merchantId = merchant;
                payment.orderDesc = description;
                payment.amount = 100;
                ASSERT_FALSE(before.addOrder(payment).empty());
            }
        }
        if (!numbersKept) fs::remove(config.orderDirectory + "/order-numbers.json");
        sim::BackendSimulator after(config);
        sim::SimulatedUser payer;
        payer.mobileNo = kPayer;
        payer.balance = sim::kDemoStartBalance;
        after.addUser(payer);
        EXPECT_EQ(nextNumbers(after), (Numbers{"SIM000000000003", "ZC00000001", "T20261200001", "A20261200001", "MO000001"}));
    }
}

}  // namespace
