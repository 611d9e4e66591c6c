// The Alipay orders of the simulator: pre-created by the QR way, paid by the buyer's code, their state, list
// and detail, and the QR picture on the plain HTTP side; an area's page of that side and a script over it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/QrCode.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

using namespace std::chrono_literals;

struct Reply {
    std::string application, respCode, respDesc, transDate;
    fnd::Value data;
};

class AlipayHandlers : public ::testing::Test {
protected:
    AlipayHandlers() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        sim::SimulatedOrder order;
        order.mobileNo = "13800138000";  // the user whose session pays it
        order.merchantId = "0000000002";
        order.productId = "0000000001";
        order.orderDesc = "demo";
        order.amount = 12345;
        orderId = backend.addOrder(order);
    }

    Reply ask(const std::string& name, std::vector<std::pair<std::string, std::string>> fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = backend.openSession("13800138000");
        e.fields = std::move(fields);
        auto xml = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        if (!xml) return {};
        return {xml->attribute("application").value_or(""), xml->child("respCode").value_or(""),
                xml->child("respDesc").value_or(""), xml->child("transDate").value_or(""),
                fnd::Json::read(xml->child("data").value_or("")).value_or(fnd::Value())};
    }
    Reply preOrder(const std::string& id, const std::string& amount = "12345") {
        return ask("DravikAlipay2", {{"orderId", id}, {"orderAmt", amount}, {"price", "123"}, {"orderDesc", "demo"}});
    }
    Reply payByCode(const std::string& code) {
        return ask("DravikAlipay1",
                   {{"orderId", orderId}, {"orderAmt", "12345"}, {"price", "123"}, {"dynamicId", code}, {"orderDesc", "demo"}});
    }
    std::string state() {
        return ask("HomeLifeHL0005", {{"outTradeNo", orderId}}).data["resultBean"]["RESULT_MSG"].stringValue();
    }

    sim::BackendSimulator backend;
    std::string orderId;
};

TEST_F(AlipayHandlers, AQrPreOrderThenAPaymentByCodeWithStateListAndDetail) {
    EXPECT_EQ(preOrder("404").respCode, "0080");
    EXPECT_EQ(preOrder(orderId, "0").respCode, "0081");
    EXPECT_EQ(ask("HomeLifeHL0005", {{"outTradeNo", orderId}}).respCode, "0084");

    const Reply pre = preOrder(orderId);
    EXPECT_EQ(pre.respCode, "0000");
    // Named with the request's own suffix, which the client keeps.
    EXPECT_EQ(pre.application, "DravikAlipay2.Req.Rsp");
    const std::string url = pre.data["pic_url"].stringValue();
    EXPECT_EQ(url, backend.newsUrl() + "alipayQr?outTradeNo=" + orderId);
    const auto picture = backend.handleNewsGet("/newsManagePlatform/alipayQr", {{"outTradeNo", orderId}}, "127.0.0.1");
    EXPECT_EQ(picture.contentType, "image/png");
    const auto bitmap = media::decodeImage(fnd::view(picture.body));
    ASSERT_TRUE(bitmap);
    const auto symbol = media::decodeQrImage(*bitmap);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->text, "SIMQR" + orderId);
    EXPECT_EQ(backend.handleNewsGet("/newsManagePlatform/alipayQr", {{"outTradeNo", "404"}}, "127.0.0.1").status, 404);
    EXPECT_EQ(state(), "预下单成功");

    struct Case {
        const char* code;
        const char* respCode;
    };
    for (const auto& c : {Case{"", "0082"}, Case{"12345", "0082"}, Case{"28123456789012345x", "0082"}}) {
        EXPECT_EQ(payByCode(c.code).respCode, c.respCode) << c.code;
    }
    EXPECT_EQ(state(), "预下单成功");
    const Reply paid = payByCode("281234567890123456");
    EXPECT_EQ(paid.respCode, "0000");
    EXPECT_EQ(paid.application, "DravikAlipay1.Req.Rsp");
    EXPECT_EQ(paid.respDesc, "支付成功");
    EXPECT_EQ(backend.order(orderId)->status, "paid");
    EXPECT_EQ(payByCode("281234567890123456").respCode, "0083");
    const Reply status = ask("HomeLifeHL0005", {{"outTradeNo", orderId}});
    EXPECT_EQ(status.data["resultBean"]["RESULT_MSG"].stringValue(), "支付成功");
    EXPECT_EQ(status.transDate, simtest::kDate);

    const fnd::Value row{{"out_trade_no", orderId}, {"order_status", "4"},  {"order_date", simtest::kDate},
                         {"order_time", simtest::kTime}, {"price", "123"}, {"totalfee", "123.45"}};
    const Reply list = ask("HomeLifeHL0006", {{"cmobile", "demo"}, {"flag", "0"}, {"page", "0"}});
    EXPECT_EQ(list.data["resultBean"]["orderList"], fnd::Value(fnd::Array{row}));
    EXPECT_EQ(ask("HomeLifeHL0006", {{"cmobile", "demo"}, {"page", "1"}}).data["resultBean"]["orderList"],
              fnd::Value(fnd::Array{}));
    EXPECT_EQ(ask("HomeLifeHL0006", {{"cmobile", "other"}, {"page", "0"}}).data["resultBean"]["orderList"],
              fnd::Value(fnd::Array{}));
    EXPECT_EQ(ask("HomeLifeHL0007", {{"outTradeNo", orderId}, {"flag", "1"}}).data["resultBean"]["order"],
              fnd::Value(fnd::Array{row}));
    EXPECT_EQ(ask("HomeLifeHL0007", {{"outTradeNo", "404"}, {"flag", "1"}}).respCode, "0084");
}

// An order is paid once, whichever way pays it first: the buyer pays a QR shown earlier once; an order paid
// (by the card road, by code or by its QR) is not pre-created, charged by code or paid by a QR again.
TEST_F(AlipayHandlers, AnOrderPaidByAnyWayIsNotPaidAgainByCodeOrByAQRShownEarlier) {
    const auto unpaidOrder = [this] {
        sim::SimulatedOrder order = *backend.order(orderId);
        order.orderId.clear();
        order.status = "created";
        return backend.addOrder(order);
    };
    const auto paidBy = [this](const std::string& id) {
        auto order = *backend.order(id);
        order.status = "paid";
        backend.updateOrder(order);
    };
    EXPECT_NE(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid) << "no QR was shown";
    ASSERT_EQ(preOrder(orderId).respCode, "0000");
    EXPECT_NE(backend.walletPays(orderId), sim::WalletPayment::Paid) << "not the text of its QR";
    EXPECT_EQ(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid);
    EXPECT_EQ(backend.order(orderId)->status, "paid");
    EXPECT_EQ(state(), "支付成功");
    EXPECT_NE(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid);
    EXPECT_EQ(payByCode("281234567890123456").respCode, "0083");
    EXPECT_EQ(preOrder(orderId).respCode, "0083");

    // A QR shown, then the order paid by card: the QR pays nothing.
    orderId = unpaidOrder();
    ASSERT_EQ(preOrder(orderId).respCode, "0000");
    paidBy(orderId);
    EXPECT_NE(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid);
    EXPECT_EQ(state(), "预下单成功");
    // Nor is an order paid by card charged by the buyer's code, or pre-created.
    orderId = unpaidOrder();
    paidBy(orderId);
    const Reply byCode = payByCode("281234567890123456");
    EXPECT_EQ(byCode.respCode, "0083");
    EXPECT_EQ(byCode.respDesc, "订单已支付");
    EXPECT_EQ(preOrder(orderId).respCode, "0083");
    EXPECT_NE(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid);
}

// The card road's own charge and the wallet's payment of a QR shown for the same order: whichever comes
// first pays it, and the other is refused as an order paid already, and the Alipay order's state says which.
TEST_F(AlipayHandlers, TheCardAndTheWalletPayTheOrderOfAQrShownOnce) {
    const auto unpaidOrder = [this] {
        sim::SimulatedOrder order = *backend.order(orderId);
        order.orderId.clear();
        order.status = "created";
        return backend.addOrder(order);
    };
    const auto byCard = [this] {
        return ask("DravikCardPay",
                   {{"cardInfo", "FF00"},
                    {"cardPassword", simtest::encryptUnder(sim::TestPki::shared().cardKeyPem,
                                                           simtest::pinBlock(orderId, "000000"))},
                    {"orderId", orderId},
                    {"orderAmt", "12345"}});
    };
    struct Case {
        const char* what;
        bool cardFirst;
    };
    for (const Case& c : {Case{"the card first", true}, Case{"the wallet first", false}}) {
        SCOPED_TRACE(c.what);
        orderId = unpaidOrder();
        ASSERT_EQ(preOrder(orderId).respCode, "0000");
        if (c.cardFirst) {
            ASSERT_EQ(byCard().respCode, "0000");
            EXPECT_NE(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid) << "the wallet is told it cannot pay";
            EXPECT_EQ(state(), "预下单成功");
        } else {
            ASSERT_EQ(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid);
            const Reply card = byCard();
            EXPECT_EQ(card.respCode, "0044");
            EXPECT_EQ(card.respDesc, "订单已支付");
            EXPECT_EQ(state(), "支付成功");
        }
        EXPECT_EQ(backend.order(orderId)->status, "paid");
        EXPECT_EQ(payByCode("281234567890123456").respCode, "0083");
        const auto again = backend.handleNewsGet("/newsManagePlatform/alipayQrPay", {{"outTradeNo", orderId}},
                                                 "127.0.0.1");
        EXPECT_EQ(again.status, 409);
        EXPECT_EQ(again.body, "订单已支付");
    }
}

// A QR pre-order is payable for the validity from when the back end made it, by the simulator's clock: until
// then the order is unpaid and the wallet pays it; from then the wallet is refused, the Alipay order is closed
// ("已撤销", status 6) and the order stays unpaid. A new pre-order of the order makes a QR payable again.
TEST_F(AlipayHandlers, AQrIsPayableForItsValidityThenItsOrderIsClosedUnpaid) {
    NEEDS_VIRTUAL_TIME();
    const auto enquiry = [this] {
        return ask("EnquiryOrder", {{"orderId", orderId}}).data["resultBean"]["orderStatus"].stringValue();
    };
    const auto listed = [this] {
        return ask("HomeLifeHL0006", {{"cmobile", "demo"}, {"page", "0"}})
            .data["resultBean"]["orderList"][0]["order_status"]
            .stringValue();
    };
    fnd::Settings::current().set("payment.qrValiditySeconds", "30");
    ASSERT_EQ(preOrder(orderId).respCode, "0000");
    fnd::testing::world().advance(29s);
    EXPECT_EQ(state(), "预下单成功");
    EXPECT_EQ(enquiry(), "0");
    EXPECT_EQ(listed(), "2");

    fnd::testing::world().advance(1s);
    EXPECT_EQ(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Expired);
    EXPECT_NE(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid);
    EXPECT_EQ(backend.order(orderId)->status, "created");
    EXPECT_EQ(state(), "已撤销");
    EXPECT_EQ(listed(), "6");
    EXPECT_EQ(ask("HomeLifeHL0007", {{"outTradeNo", orderId}}).data["resultBean"]["order"][0]["order_status"]
                  .stringValue(),
              "6");
    EXPECT_EQ(enquiry(), "0");

    // A new QR of the same order, under a validity the simulator was given over the setting's.
    backend.setQrValidity(10s);
    ASSERT_EQ(preOrder(orderId).respCode, "0000");
    fnd::testing::world().advance(9s);
    EXPECT_EQ(state(), "预下单成功");
    EXPECT_EQ(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Paid);
    EXPECT_EQ(enquiry(), "1");
    // Paid, it stays paid past the validity.
    fnd::testing::world().advance(1h);
    EXPECT_EQ(state(), "支付成功");
    EXPECT_EQ(backend.walletPays("SIMQR" + orderId), sim::WalletPayment::Refused);
}

// The validity: the simulator's own once set, else the setting the phone reads too (a day at most), else two minutes.
TEST_F(AlipayHandlers, TheQrValidityIsTheSimulatorsOwnElseTheSettingElseTwoMinutes) {
    struct Case {
        const char* setting;  // nullptr: empty, as absent
        std::optional<std::chrono::seconds> own;
        std::chrono::seconds validity;
    };
    const Case kCases[] = {
        {nullptr, std::nullopt, 120s}, {"45", std::nullopt, 45s}, {"0", std::nullopt, 120s},
        {"soon", std::nullopt, 120s},  {"45", 5s, 5s},
        // Beyond the longest the phone can know of, a day: the phone would tell it unpaid while it can be paid.
        {"86401", std::nullopt, 86400s}, {"9300000000", std::nullopt, 86400s},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.setting ? c.setting : "empty");
        sim::BackendSimulator fresh(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey));
        fnd::Settings::current().set("payment.qrValiditySeconds", c.setting ? c.setting : "");
        if (c.own) fresh.setQrValidity(*c.own);
        EXPECT_EQ(fresh.qrValidity(), c.validity);
    }
}

TEST_F(AlipayHandlers, AnAreasPageOfThePlainSideAndAScriptOverIt) {
    backend.setNewsHandler("testPage", [](const sim::BackendRequest& request, sim::BackendSimulator&) {
        sim::BackendSimulator::Answer a;
        a.contentType = "text/plain";
        a.body = "page " + request.field("n").value_or("");
        return a;
    });
    EXPECT_EQ(backend.handleNewsGet("/newsManagePlatform/testPage", {{"n", "7"}}, "127.0.0.1").body, "page 7");
    backend.script("testPage", sim::ScriptedReply::raw(503, "busy", "text/plain"));
    EXPECT_EQ(backend.handleNewsGet("/newsManagePlatform/testPage", {}, "127.0.0.1").status, 503);
    // Pages nobody serves are still not found.
    EXPECT_EQ(backend.handleNewsGet("/newsManagePlatform/nothing", {}, "127.0.0.1").status, 404);
}

// The Alipay orders are kept with the orders: a back end started again on its directory takes the payment of a QR
// made before the restart while the QR's validity lasts (it runs on by the clock meanwhile), answers its state as
// before, and refuses a QR whose validity passed meanwhile, its Alipay order closed.
TEST(AlipayKept, AQrMadeBeforeARestartIsPayableUntilItsValidityEnds) {
    NEEDS_VIRTUAL_TIME();
    sim::BackendConfig config = sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/alipay-kept";
    std::filesystem::remove_all(config.orderDirectory);
    std::filesystem::create_directories(config.orderDirectory);
    const auto ask = [](sim::BackendSimulator& backend, const std::string& name,
                        std::vector<std::pair<std::string, std::string>> fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = backend.openSession("13800138000");
        e.fields = std::move(fields);
        return sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
    };
    const auto state = [&ask](sim::BackendSimulator& backend, const std::string& id) {
        const auto reply = ask(backend, "HomeLifeHL0005", {{"outTradeNo", id}});
        const auto data = reply ? fnd::Json::read(reply->child("data").value_or("")) : std::nullopt;
        return data ? (*data)["resultBean"]["RESULT_MSG"].stringValue() : "no answer";
    };
    std::string early, late;
    {
        sim::BackendSimulator backend(config);
        backend.setQrValidity(60s);
        for (std::string* id : {&early, &late}) {
            sim::SimulatedOrder order;
            order.mobileNo = "13800138000";
            order.orderDesc = "demo";
            order.amount = 500;
            *id = backend.addOrder(order);
            const auto made = ask(backend, "DravikAlipay2", {{"orderId", *id}, {"orderAmt", "500"}, {"price", "5"}, {"orderDesc", "demo"}});
            ASSERT_EQ(made ? made->child("respCode") : std::nullopt, "0000");
        }
    }
    fnd::testing::world().advance(30s);
    {
        sim::BackendSimulator again(config);
        EXPECT_EQ(state(again, early), "预下单成功");
        EXPECT_EQ(again.walletPays("SIMQR" + early), sim::WalletPayment::Paid);
        EXPECT_EQ(again.order(early)->status, "paid");
        EXPECT_EQ(state(again, early), "支付成功");
    }
    fnd::testing::world().advance(31s);
    sim::BackendSimulator third(config);
    EXPECT_EQ(state(third, early), "支付成功");
    EXPECT_EQ(third.walletPays("SIMQR" + late), sim::WalletPayment::Expired);
    EXPECT_EQ(state(third, late), "已撤销");
    EXPECT_EQ(third.order(late)->status, "created");
}

}  // namespace
