#include "sim/backend/BackendSimulator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/World.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"
#include "platform/foundation/Crypto.h"
#include "sim/backend/FieldBlocks.h"
#include "sim/backend/ReaderPinBlocks.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

using namespace std::chrono_literals;
using simtest::Envelope;
using simtest::kDate;
using simtest::kTime;

const sim::TestPki& pki() { return sim::TestPki::shared(); }

std::string child(const std::string& xml, const char* name) {
    auto doc = sim::RequestEnvelope::parse(xml);
    if (!doc) return "<unreadable>";
    return doc->child(name).value_or("<absent>");
}

class BackendSimulatorTest : public ::testing::Test {
protected:
    BackendSimulatorTest() : backend(sim::BackendConfig::fromPki(pki(), simtest::kSignKey)) {
        sim::SimulatedUser user;
        user.mobileNo = "13800138000";
        user.password = "pass word&<9>";
        user.realName = "张三";
        user.userName = "zhangsan";
        backend.addUser(user);
    }
    sim::BackendSimulator backend;
};

// Hand-built envelopes through the whole check: frame, signature, blocks, handler.
TEST_F(BackendSimulatorTest, ChecksEnvelopesSignaturesAndBlocks) {
    const std::string phone = "13800138000";
    const std::string password = "pass word&<9>";
    const std::string goodBlock = simtest::encryptUnder(pki().registKeyPem, simtest::passwordBlock(password, phone));
    const sim::TestPki& other = [] () -> const sim::TestPki& {
        static const sim::TestPki foreign = sim::TestPki::generate();
        return foreign;
    }();

    struct Case {
        const char* what;
        std::function<std::string()> body;
        std::string respCode;  // "400" for an HTTP 400
        std::string loggedPassword;
    };
    auto login = [&](std::function<void(Envelope&)> edit) {
        return [&, edit] {
            Envelope e;
            e.token = "0000";
            e.fields = {{"mobileNo", phone}, {"password", goodBlock}};
            edit(e);
            return e.form();
        };
    };
    const Case kCases[] = {
        {"good login", login([](Envelope&) {}), "0000", password},
        {"wrong password", login([&](Envelope& e) {
             e.fields[1].second = simtest::encryptUnder(pki().registKeyPem, simtest::passwordBlock("other", phone));
         }), "0005", "other"},
        {"password sent in the clear", login([&](Envelope& e) { e.fields[1].second = password; }), "0005", password},
        {"unknown user", login([&](Envelope& e) {
             e.phone = "13900000000";
             e.fields[0].second = "13900000000";
             e.fields[1].second = simtest::encryptUnder(pki().registKeyPem, simtest::passwordBlock("x", "13900000000"));
         }), "0077", "x"},
        {"bad signature: wrong sign key", login([](Envelope& e) { e.signKey = "ffeeddccbbaa99887766554433221100"; }),
         sim::kRespBadSignature, ""},
        {"tampered field after signing", [&] {
             Envelope e;
             e.fields = {{"mobileNo", phone}, {"password", goodBlock}};
             std::string text = e.text();
             text.replace(text.find(phone), phone.size(), "13800138001");
             return "requestXml=" + fnd::text::percentEncode(text, fnd::text::kUnreservedCharacters);
         }, sim::kRespBadSignature, ""},
        {"block under a foreign key", login([&](Envelope& e) {
             e.fields[1].second = simtest::encryptUnder(other.registKeyPem, simtest::passwordBlock(password, phone));
         }), sim::kRespBadSecretField, ""},
        {"block under the PIN key", login([&](Envelope& e) {
             e.fields[1].second = simtest::encryptUnder(pki().cardKeyPem, simtest::passwordBlock(password, phone));
         }), sim::kRespBadSecretField, ""},
        {"block with another phone", login([&](Envelope& e) {
             e.fields[1].second = simtest::encryptUnder(pki().registKeyPem, simtest::passwordBlock(password, "1"));
         }), sim::kRespBadSecretField, ""},
        {"block with another time", login([&](Envelope& e) {
             e.fields[1].second = simtest::encryptUnder(pki().registKeyPem,
                                                        simtest::passwordBlock(password, phone, kDate, "000000"));
         }), sim::kRespBadSecretField, ""},
        {"attributes out of order", login([](Envelope& e) { e.attributes = {{"extra", "1"}}; }),
         sim::kRespMalformedRequest, ""},
        {"no .Req suffix", login([](Envelope& e) { e.attributes = {{"application", "UserLogin"}}; }),
         sim::kRespMalformedRequest, ""},
        {"unknown request", login([](Envelope& e) { e.name = "NoSuchThing"; }), sim::kRespUnknownRequest, ""},
        {"not XML", [] { return std::string("requestXml=%3CVoPay"); }, "400", ""},
        {"no requestXml field", [] { return std::string("other=1"); }, "400", ""},
        {"entity in a DTD", [] {
             return "requestXml=" + fnd::text::percentEncode(
                                        "<!DOCTYPE VoPay [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><VoPay>&x;</VoPay>",
                                        fnd::text::kUnreservedCharacters);
         }, "400", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        backend.clearRequests();
        auto answer = backend.handleApiPost(c.body());
        if (c.respCode == "400") {
            EXPECT_EQ(answer.status, 400);
            continue;
        }
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(child(answer.body, "respCode"), c.respCode);
        auto log = backend.requests();
        ASSERT_EQ(log.size(), 1u);
        if (!c.loggedPassword.empty()) {
            EXPECT_EQ(log[0].problem, "");
            EXPECT_EQ(log[0].field("password"), c.loggedPassword);
        } else {
            EXPECT_NE(log[0].problem, "");
        }
    }
}

TEST_F(BackendSimulatorTest, LoginReplyCarriesTheUserRecordAndASessionToken) {
    Envelope e;
    e.fields = {{"mobileNo", "13800138000"},
                {"password", simtest::encryptUnder(pki().registKeyPem,
                                                   simtest::passwordBlock("pass word&<9>", "13800138000"))}};
    auto answer = backend.handleApiPost(e.form());
    auto reply = sim::RequestEnvelope::parse(answer.body);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->attribute("application"), "UserLogin.Rsp");
    EXPECT_EQ(reply->child("realName"), "张三");
    std::string token = reply->child("token").value_or("");
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(backend.sessionOwner(token), "13800138000");
}

// A request of the user's session (none for an empty number) with the fields; the reply's JSON data.
fnd::Value jsonAnswer(sim::BackendSimulator& backend, const std::string& name,
                      std::vector<std::pair<std::string, std::string>> fields, const std::string& user = "13800138000") {
    Envelope e;
    e.name = name;
    e.token = user.empty() ? "0000" : backend.openSession(user);
    e.fields = std::move(fields);
    auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
    if (!reply || reply->child("respCode") != "0000") return fnd::Value();
    return fnd::Json::read(reply->child("data").value_or("")).value_or(fnd::Value());
}

// "UserInfoQuery" with "transType" "01" names a payee by number; without it, the session's own record.
TEST_F(BackendSimulatorTest, PayeeLookupAnswersTheNamedUserOrRefusesInResult) {
    sim::SimulatedUser payee;
    payee.mobileNo = "13900139000";
    payee.realName = "林晓雨";
    backend.addUser(payee);
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        const char* resultCode;
        const char* realName;
        const char* message;
    };
    const Case kCases[] = {
        {{{"mobileNo", "13900139000"}, {"transType", "01"}}, "0000", "林晓雨", ""},
        {{{"mobileNo", "13700137000"}, {"transType", "01"}}, "0012", "", "该手机号尚未注册"},
        {{{"mobileNo", "13900139000"}}, "0000", "张三", ""},
    };
    for (const auto& c : kCases) {
        const fnd::Value data = jsonAnswer(backend, "UserInfoQuery", c.fields);
        EXPECT_EQ(data["result"]["resultCode"].stringValue(), c.resultCode) << c.realName;
        EXPECT_EQ(data["resultBean"]["realName"].stringValue(), c.realName);
        EXPECT_EQ(data["result"]["message"].stringValue(), c.message);
    }
}

// "EnquiryOrder": the demo order held from the start, a stored order, an unknown number.
TEST_F(BackendSimulatorTest, OrderEnquiryAnswersStoredOrders) {
    sim::SimulatedOrder stored;
    stored.mobileNo = "13800138000";
    stored.merchantId = "0000000009";
    stored.productId = "0000000008";
    stored.orderDesc = "商品";
    stored.amount = 321;
    const std::string id = backend.addOrder(stored);
    const fnd::Value demo = jsonAnswer(backend, "EnquiryOrder", {{"orderId", sim::kDemoOrderId}});
    EXPECT_EQ(demo["result"]["resultCode"].stringValue(), "0000");
    EXPECT_EQ(demo["resultBean"],
              (fnd::Value{{"merchantId", "0000000002"}, {"productId", "0000000001"}, {"orderAmt", "1250"},
                          {"orderId", sim::kDemoOrderId}, {"orderDesc", "演示订单"}, {"orderStatus", "0"}}));
    const fnd::Value mine = jsonAnswer(backend, "EnquiryOrder", {{"orderId", id}});
    EXPECT_EQ(mine["resultBean"]["orderAmt"].stringValue(), "321");
    EXPECT_EQ(mine["resultBean"]["merchantId"].stringValue(), "0000000009");
    EXPECT_EQ(mine["resultBean"]["orderStatus"].stringValue(), "0");
    auto paid = backend.order(id);
    paid->status = "paid";
    backend.updateOrder(*paid);
    EXPECT_EQ(jsonAnswer(backend, "EnquiryOrder", {{"orderId", id}})["resultBean"]["orderStatus"].stringValue(), "1");
    // So is an order whose payment the card-not-present partner's page took.
    const std::string byPage = backend.addOrder(stored);
    fnd::Settings::current().set("backend.sim.noCardPayUrl", "https://nocard.test/pay");
    EXPECT_FALSE(backend.noCardPagePaid("https://other.test/pay?id=NC" + byPage));
    EXPECT_FALSE(backend.noCardPagePaid("https://nocard.test/pay?id=NC404"));
    EXPECT_TRUE(backend.noCardPagePaid("https://nocard.test/pay?id=NC" + byPage));
    EXPECT_EQ(jsonAnswer(backend, "EnquiryOrder", {{"orderId", byPage}})["resultBean"]["orderStatus"].stringValue(), "1");
    EXPECT_FALSE(backend.noCardPagePaid("https://nocard.test/pay?id=NC" + byPage)) << "an order is paid once";
    const fnd::Value unknown = jsonAnswer(backend, "EnquiryOrder", {{"orderId", "404"}});
    EXPECT_EQ(unknown["result"]["resultCode"].stringValue(), "0013");
    EXPECT_EQ(unknown["result"]["message"].stringValue(), "订单不存在");
    EXPECT_TRUE(unknown["resultBean"].isNil());
}

// An order is answered only to the user it was made for: another user's, or any without a session, is not
// known, as an unknown number is not.
TEST_F(BackendSimulatorTest, OrderEnquiryAnswersOnlyTheUsersOwnOrders) {
    sim::SimulatedOrder theirs;
    theirs.mobileNo = "13900139000";
    theirs.merchantId = sim::kDemoShopMerchantId;
    theirs.orderDesc = "6217001234567890123";
    theirs.amount = 500;
    const std::string id = backend.addOrder(theirs);
    struct Case {
        std::string orderId;
        std::string user;
        bool answered;
    };
    const Case kCases[] = {
        {id, "13900139000", true},
        {id, "13800138000", false},
        {id, "", false},
        {sim::kDemoOrderId, sim::kDemoOrderOwner, true},
        {sim::kDemoOrderId, "13900139000", false},
        {sim::kDemoOrderId, "", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.orderId + " asked by " + c.user);
        const fnd::Value answer = jsonAnswer(backend, "EnquiryOrder", {{"orderId", c.orderId}}, c.user);
        EXPECT_EQ(answer["result"]["resultCode"].stringValue(), c.answered ? "0000" : "0013");
        EXPECT_EQ(answer["resultBean"]["orderId"].stringValue(), c.answered ? c.orderId : "");
        EXPECT_EQ(answer["result"]["message"].stringValue(), c.answered ? "" : "订单不存在");
    }
    // The demo account of the settings holds the demo order.
    auto& settings = fnd::Settings::current();
    settings.set("backend.sim.demoUser.mobileNo", "13600136000");
    backend.addDemoUserFromSettings();
    EXPECT_EQ(jsonAnswer(backend, "EnquiryOrder", {{"orderId", sim::kDemoOrderId}}, "13600136000")["result"]["resultCode"]
                  .stringValue(),
              "0000");
}

// An order is paid only by the user who registered it: every way's charge of another user's order, or of one
// charged without a session, is refused as an order the back end does not hold, and the order stays unpaid;
// its own user's charge reaches the way's handler.
TEST_F(BackendSimulatorTest, AChargeOfAnotherUsersOrderIsRefusedAsAnOrderNotHeld) {
    sim::SimulatedOrder theirs;
    theirs.mobileNo = "13900139000";
    theirs.merchantId = sim::kDemoShopMerchantId;
    theirs.amount = 500;
    const std::string id = backend.addOrder(theirs);
    auto charge = [&](const std::string& name, const std::string& user) {
        Envelope e;
        e.name = name;
        e.token = user.empty() ? "0000" : backend.openSession(user);
        e.fields = {{name == "CondominiumAssets" ? "assetsbatchno" : "orderId", id}, {"orderAmt", "500"}};
        return sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
    };
    for (const char* name : sim::kChargeRequests) {
        SCOPED_TRACE(name);
        for (const std::string user : {"13800138000", ""}) {
            const auto reply = charge(name, user);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->child("respCode"), sim::kRespNotCallersOrder) << user;
            EXPECT_EQ(reply->child("respDesc"), sim::kDescNotCallersOrder) << user;
            // Answered under the name the way's replies carry, so that its screen reads the refusal.
            const std::string dotted = name == std::string("DravikAlipay1") || name == std::string("DravikAlipay2") ||
                                               name == std::string("NoCardPay") || name == std::string("HXNoCardPay")
                                           ? ".Req"
                                           : "";
            EXPECT_EQ(reply->attribute("application"), std::string(name) + dotted + ".Rsp");
        }
        EXPECT_NE(charge(name, "13900139000")->child("respCode"), sim::kRespNotCallersOrder);
        EXPECT_EQ(backend.order(id)->status, "created");
    }
}

// A session the back end ended is answered "0001" to every request under it, whatever the request; the user's
// next login opens a session that is answered as before.
TEST_F(BackendSimulatorTest, ASessionTheBackEndEndsIsAnsweredAsEnded) {
    auto ask = [&](const std::string& name, const std::string& token) {
        Envelope e;
        e.name = name;
        e.token = token;
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        if (!reply) return std::string("unreadable");
        const std::string code = reply->child("respCode").value_or("");
        return code == "0000" ? code : code + " " + reply->child("respDesc").value_or("");
    };
    const std::string first = backend.openSession("13800138000");
    const std::string second = backend.openSession("13800138000");
    const std::string other = backend.openSession("13900139000");
    EXPECT_EQ(ask("UserInfoQuery", first), "0000");
    EXPECT_EQ(backend.endSessions("13800138000"), 2u);
    EXPECT_EQ(backend.endSessions("13700137000"), 0u);
    for (const std::string& token : {first, second}) {
        for (const char* name : {"UserInfoQuery", "DravikAcctEnquiry", "DravikCardPay", "UserInfoQuery"})
            EXPECT_EQ(ask(name, token), "0001 会话已失效") << name;
    }
    EXPECT_FALSE(backend.sessionOwner(first));
    EXPECT_EQ(backend.sessionOwner(other), "13900139000");
    EXPECT_EQ(ask("UserInfoQuery", backend.openSession("13800138000")), "0000");
}

// A back end started again knows none of the sessions before it: every request under a token it does not hold,
// the question about the asker's own order among them, is answered "0001" as under a session it ended, never as
// about an order it does not hold. The tokens a client sends when it holds no session are answered as before.
TEST_F(BackendSimulatorTest, ATokenTheBackEndDoesNotHoldIsAnsweredAsAnEndedSession) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/backend";
    auto first = std::make_unique<sim::BackendSimulator>(config);
    sim::SimulatedUser payer = *backend.user("13800138000");
    first->addUser(payer);
    sim::SimulatedOrder order;
    order.mobileNo = payer.mobileNo;
    order.amount = 100;
    const std::string orderId = first->addOrder(order);
    const std::string before = first->openSession(payer.mobileNo);
    auto ask = [&](sim::BackendSimulator& on, const std::string& name, const std::string& token) {
        Envelope e;
        e.name = name;
        e.token = token;
        e.fields = {{"orderId", orderId}};
        const auto reply = sim::RequestEnvelope::parse(on.handleApiPost(e.form()).body);
        if (!reply) return std::string("unreadable");
        const std::string code = reply->child("respCode").value_or("");
        if (code != "0000") return code + " " + reply->child("respDesc").value_or("");
        const auto data = fnd::Json::read(reply->child("data").value_or(""));
        const std::string result = data ? (*data)["result"]["resultCode"].stringValue() : "";
        return result.empty() ? code : code + " " + result;
    };
    ASSERT_EQ(ask(*first, "EnquiryOrder", before), "0000 0000");

    first.reset();
    sim::BackendSimulator restarted(config);
    restarted.addUser(payer);
    for (const std::string& token : {before, std::string("T0123456789"), std::string("t")}) {
        for (const char* name : {"EnquiryOrder", "DravikCardPay", "UserInfoQuery", "GetDealControlInfo"})
            EXPECT_EQ(ask(restarted, name, token), "0001 会话已失效") << name << " " << token;
    }
    for (const char* none : {"0000", "0001", "0003", ""})
        EXPECT_EQ(ask(restarted, "GetDealControlInfo", none), "0000") << "token \"" << none << "\"";
    EXPECT_EQ(ask(restarted, "EnquiryOrder", restarted.openSession(payer.mobileNo)), "0000 0000");
}

// A payment order registered for an order the back end holds (the order-number screen registers one whose
// description is the typed number, of that order's merchant and amount) is tied to it: paying the payment order
// pays the held one, so that "EnquiryOrder" for the number answers "1", and every other payment order of it;
// paying the held one pays its payment orders; a payment order registered for a paid order is paid with it. An
// order that only names another in its description, for another merchant or amount, is not tied.
TEST_F(BackendSimulatorTest, APaymentOrderOfAHeldOrderIsPaidWithIt) {
    const auto held = *backend.order(sim::kDemoOrderId);
    auto paymentFor = [&](const std::string& orderId, const std::string& merchantId, long long amount) {
        sim::SimulatedOrder payment;
        payment.mobileNo = "13800138000";
        payment.merchantId = merchantId;
        payment.productId = held.productId;
        payment.orderDesc = orderId;
        payment.amount = amount;
        return backend.addOrder(payment);
    };
    auto pay = [&](const std::string& orderId) {
        auto order = *backend.order(orderId);
        order.status = "paid";
        order.paidAt = "2026-12-14 10:00:00";
        ASSERT_TRUE(backend.updateOrder(order));
    };
    auto state = [&](const std::string& orderId) {
        return jsonAnswer(backend, "EnquiryOrder", {{"orderId", orderId}})["resultBean"]["orderStatus"].stringValue();
    };
    const std::string first = paymentFor(sim::kDemoOrderId, held.merchantId, held.amount);
    const std::string second = paymentFor(sim::kDemoOrderId, held.merchantId, held.amount);
    const std::string otherMerchant = paymentFor(sim::kDemoOrderId, "0000000009", held.amount);
    const std::string otherAmount = paymentFor(sim::kDemoOrderId, held.merchantId, held.amount + 1);
    EXPECT_EQ(state(sim::kDemoOrderId), "0");
    pay(first);
    EXPECT_EQ(state(sim::kDemoOrderId), "1");
    EXPECT_EQ(backend.order(sim::kDemoOrderId)->paidAt, "2026-12-14 10:00:00");
    EXPECT_EQ(state(second), "1");
    EXPECT_EQ(state(otherMerchant), "0");
    EXPECT_EQ(state(otherAmount), "0");
    EXPECT_EQ(state(paymentFor(sim::kDemoOrderId, held.merchantId, held.amount)), "1");

    // The other way: the held order paid, its payment order is too.
    sim::SimulatedOrder shop = held;
    shop.orderId = "202600002000";
    shop.mobileNo = "13800138000";
    backend.addOrder(shop);
    const std::string third = paymentFor(shop.orderId, shop.merchantId, shop.amount);
    pay(shop.orderId);
    EXPECT_EQ(state(third), "1");
}

// An assets batch is an order of its applicant under its batch number: "EnquiryOrder" tells its state to its
// applicant alone, and "CondominiumAssets" pays it once, at the amount it was applied for.
TEST_F(BackendSimulatorTest, AnAssetsBatchIsAnOrderOfItsApplicantPaidOnce) {
    const std::string user = "13800138000";
    sim::SimulatedUser applicant = *backend.user(user);
    applicant.balance = sim::kDemoStartBalance;  // which pays the batch
    backend.addUser(applicant);
    auto post = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> fields) {
        Envelope e;
        e.name = name;
        e.token = backend.openSession(user);
        e.fields = std::move(fields);
        return backend.handleApiPost(e.form()).body;
    };
    const std::string applied = post("CondominiumAssetsApply", {{"mobileNoCUS", user}, {"amount", "1299"}});
    ASSERT_EQ(child(applied, "respCode"), "0000");
    const std::string batch = child(applied, "assetsbatchno");
    EXPECT_EQ(batch, "ZC00000001");
    auto state = [&](const std::string& asker) {
        const fnd::Value answer = jsonAnswer(backend, "EnquiryOrder", {{"orderId", batch}}, asker);
        return answer["resultBean"]["orderId"].stringValue() == batch ? answer["resultBean"]["orderStatus"].stringValue()
                                                                        : "not known";
    };
    EXPECT_EQ(state(user), "0");
    EXPECT_EQ(state("13900139000"), "not known");
    EXPECT_EQ(jsonAnswer(backend, "EnquiryOrder", {{"orderId", batch}})["resultBean"]["orderAmt"].stringValue(), "1299");

    struct Case {
        const char* batch;
        const char* amount;
        const char* respCode;
    };
    const Case kCases[] = {{"ZC00000001", "1200", "0041"}, {"ZC00000404", "1299", "0041"},
                           {sim::kDemoOrderId, "1250", "0041"}, {"ZC00000001", "1299", "0000"},
                           {"ZC00000001", "1299", "0044"}};
    for (const Case& c : kCases) {
        EXPECT_EQ(child(post("CondominiumAssets", {{"assetsbatchno", c.batch}, {"orderAmt", c.amount}}), "respCode"),
                  c.respCode)
            << c.batch << " " << c.amount;
    }
    EXPECT_EQ(state(user), "1");
    // A batch number already held is not issued again.
    sim::SimulatedOrder held;
    held.orderId = "ZC00000002";
    backend.addOrder(held);
    EXPECT_EQ(child(post("CondominiumAssetsApply", {{"mobileNoCUS", user}, {"amount", "1"}}), "assetsbatchno"),
              "ZC00000003");
}

// "RequestOrder" answers with the name the back end gives the order's merchant when it knows one: what the
// order screen shows as the trade's name of an order from outside the application.
TEST_F(BackendSimulatorTest, ARegisteredOrderCarriesItsMerchantsName) {
    struct Case {
        const char* merchantId;
        std::optional<std::string> name;
    };
    const Case kCases[] = {
        {sim::kDemoShopMerchantId, std::string(sim::kDemoShopName)},
        {sim::kSdkMerchantId, std::string(sim::kSdkMerchantName)},
        {"0014000004", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.merchantId);
        Envelope e;
        e.name = "RequestOrder";
        e.token = backend.openSession("13800138000");
        e.fields = {{"merchantId", c.merchantId}, {"mobileNo", "13800138000"}, {"productId", "0000000001"},
                    {"orderAmt", "100"}, {"orderDesc", "D"}, {"orderRemark", ""}, {"payTool", "01"}};
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->child("respCode"), "0000");
        EXPECT_EQ(reply->child("merchantName"), c.name);
    }
}

TEST_F(BackendSimulatorTest, TheDemoSettingsNameAPayee) {
    auto& settings = fnd::Settings::current();
    settings.set("backend.sim.demoUser.mobileNo", "13600136000");
    settings.set("backend.sim.demoUser.password", "135790");
    settings.set("backend.sim.demoPayee.mobileNo", "13900139000");
    settings.set("backend.sim.demoPayee.realName", "林晓雨");
    backend.addDemoUserFromSettings();
    ASSERT_TRUE(backend.user("13900139000"));
    EXPECT_EQ(backend.user("13900139000")->realName, "林晓雨");
    EXPECT_TRUE(backend.user("13600136000"));
}

// PIN blocks: the card field from a long or short card number, or the order id.
TEST_F(BackendSimulatorTest, OpensPinBlocksByCardNumberOrOrderId) {
    backend.setHandler("DravikCardPay", [](const sim::BackendRequest&, sim::BackendSimulator&) {
        return sim::BackendReply::success("DravikCardPay");
    });
    struct Case {
        std::string cardKey, cardValue, lead;
    };
    const Case kCases[] = {
        {"cardNo", "6222020200112233445", "2020200112233445"},  // 19 digits: the last 16
        {"cardNo", "622202020011", "0000622202020011"},         // 12 digits: four zeros in front
        {"cardInfo", "6222020200112233", "6222020200112233"},
        {"orderId", "ORD-2026-0001", "ORD-2026-0001"},          // bank mode: the order id as it stands
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cardValue);
        if (c.cardKey != "orderId") {
            EXPECT_EQ(sim::cardField(c.cardValue), c.lead);
        }
        backend.clearRequests();
        Envelope e;
        e.name = "DravikCardPay";
        e.fields = {{c.cardKey, c.cardValue},
                    {"cardPassword", simtest::encryptUnder(pki().cardKeyPem, simtest::pinBlock(c.lead, "123456"))}};
        auto answer = backend.handleApiPost(e.form());
        EXPECT_EQ(child(answer.body, "respCode"), "0000");
        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_EQ(backend.requests()[0].field("cardPassword"), "123456");
        EXPECT_EQ(backend.requests()[0].field(c.cardKey), c.cardValue);
    }
}

// The fields that carry card data must arrive encrypted under the card key, each in blocks; in clear, or
// under another key, the request is refused before its handler, and so is a PIN field beside them that is
// not a block of that card.
TEST_F(BackendSimulatorTest, CardDataInClearIsRefused) {
    bool handled = false;
    for (const char* name : {"DravikCardPay", "HXNoCardPay", "BankCardBind", "RequestOrder"}) {
        backend.setHandler(name, [&handled](const sim::BackendRequest& r, sim::BackendSimulator&) {
            handled = true;
            return sim::BackendReply::success(r.name);
        });
    }
    const std::string info = "FC9F2608" + std::string(300, 'A');
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::pair<std::string, std::string>> fields;
        bool accepted;
    };
    const Case kCases[] = {
        {"card data in blocks", "DravikCardPay", {{"cardInfo", simtest::encryptCardData(pki().cardKeyPem, info)}}, true},
        {"card data in clear", "DravikCardPay", {{"cardInfo", info}}, false},
        {"card data under the password key", "DravikCardPay",
         {{"cardInfo", simtest::encryptCardData(pki().registKeyPem, info)}}, false},
        {"a block cut short", "DravikCardPay",
         {{"cardInfo", simtest::encryptCardData(pki().cardKeyPem, info).substr(0, 300)}}, false},
        {"an account number in clear", "BankCardBind", {{"accountNo", "6217001234567890123"}}, false},
        {"an empty account number", "BankCardBind", {{"accountNo", ""}}, true},
        {"the card-not-present password of the card", "HXNoCardPay",
         {{"blesstype", simtest::encryptCardData(pki().cardKeyPem, "6222020000000001")},
          {"sendword", simtest::encryptUnder(pki().cardKeyPem, simtest::pinBlock("6222020000000001", "147258"))}},
         true},
        {"the card-not-present password in clear", "HXNoCardPay",
         {{"blesstype", simtest::encryptCardData(pki().cardKeyPem, "6222020000000001")}, {"sendword", "147258"}}, false},
        {"a transfer's payee card in clear", "RequestOrder",
         {{"merchantId", "0002000003"}, {"orderDesc", "6217001234567890123"}}, false},
        {"a transfer's payee card encrypted", "RequestOrder",
         {{"merchantId", "0002000003"}, {"orderDesc", simtest::encryptCardData(pki().cardKeyPem, "6217001234567890123")}},
         true},
        {"another business's description in clear", "RequestOrder",
         {{"merchantId", "0000000002"}, {"orderDesc", "6217001234567890123"}}, true},
        {"the password of another card", "HXNoCardPay",
         {{"blesstype", simtest::encryptCardData(pki().cardKeyPem, "6222020000000001")},
          {"sendword", simtest::encryptUnder(pki().cardKeyPem, simtest::pinBlock("6222020000000002", "147258"))}},
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        handled = false;
        backend.clearRequests();
        Envelope e;
        e.name = c.name;
        e.fields = c.fields;
        e.sealCardData = false;
        const auto answer = backend.handleApiPost(e.form());
        EXPECT_EQ(handled, c.accepted);
        EXPECT_EQ(child(answer.body, "respCode"), c.accepted ? "0000" : sim::kRespBadSecretField);
    }
    EXPECT_EQ(sim::decryptCardData(pki().cardKeyPem, simtest::encryptCardData(pki().cardKeyPem, info)), info);
}

// Every field the back end takes only as card data, one request at a time: encrypted under the card key it is
// taken, in clear it is refused before the handler. The table names each field of the back end's list, and
// the order descriptions of the businesses that describe an order by a card number.
TEST_F(BackendSimulatorTest, EveryCardDataFieldInClearIsRefused) {
    const std::string pan = "6217001234567890123";
    struct Case {
        const char* request;
        const char* field;
        const char* merchantId;  // the order's business, for a description
    };
    const Case kCases[] = {
        {"DravikCardPay", "cardInfo", ""},        {"BankCardBalance", "cardInfo", ""},
        {"HXNoCardPay", "blesstype", ""},         {"UserCardBind", "cardNo", ""},
        {"BankCardBind", "accountNo", ""},        {"SetDefaultBankCard", "cardNo", ""},
        {"DeletePayCreditCard", "cardNo", ""},    {"SavePayCreditCard", "cardNo", ""},
        {"SavePayCreditCard", "idNumber", ""},    {"QueryCreditInfo", "accountNo", ""},
        {"VipCertificat", "cardIdx", ""},         {"VipCertificat", "certPid", ""},
        {"RequestOrder", "orderDesc", "0002000001"}, {"RequestOrder", "orderDesc", "0002000003"},
        {"RequestOrder", "orderDesc", "0002000005"}, {"RequestOrder", "orderDesc", "0002000006"},
        {"RequestOrder", "orderDesc", "0003000008"}, {"RequestOrder", "orderDesc", "0007000002"},
        {"NoCardPay", "orderDesc", "0002000005"},
    };
    size_t listed = 0;
    for (const sim::CardDataRule& rule : sim::cardDataRules()) {
        for (std::string_view field : rule.encrypted) {
            ++listed;
            const bool inTable = std::any_of(std::begin(kCases), std::end(kCases), [&](const Case& c) {
                return rule.request == c.request && field == c.field;
            });
            EXPECT_TRUE(inTable) << rule.request << " " << field;
        }
    }
    EXPECT_EQ(listed, 12u) << "a field added to the list is added to the table";
    std::string handled;
    for (const Case& c : kCases) {
        backend.setHandler(c.request, [&handled](const sim::BackendRequest& r, sim::BackendSimulator&) {
            handled = r.name;
            return sim::BackendReply::success(r.name);
        });
    }
    for (const Case& c : kCases) {
        for (const bool encrypted : {true, false}) {
            SCOPED_TRACE(std::string(c.request) + " " + c.field + " " + c.merchantId + (encrypted ? " encrypted" : " in clear"));
            handled.clear();
            Envelope e;
            e.name = c.request;
            e.sealCardData = false;
            e.fields = {{c.field, encrypted ? simtest::encryptCardData(pki().cardKeyPem, pan) : pan}};
            if (*c.merchantId) e.fields.insert(e.fields.begin(), {"merchantId", c.merchantId});
            const auto answer = backend.handleApiPost(e.form());
            EXPECT_EQ(child(answer.body, "respCode"), encrypted ? "0000" : sim::kRespBadSecretField);
            EXPECT_EQ(handled, encrypted ? c.request : "");
        }
    }
}

// A card payment's PIN typed on the phone is checked against the presented test card's: a wrong one is
// declined as a wrong PIN and leaves the order unpaid. A reader that carries the PIN in its card data (any
// marker but "FF" and "FC") is checked only for the reader types with a PIN key (below), and no PIN while
// no card was presented.
TEST_F(BackendSimulatorTest, CardPaymentChecksThePinTypedOnThePhone) {
    struct Case {
        const char* what;
        std::optional<std::string> presented;
        std::string cardInfo;
        std::string pin;
        std::string respCode;
    };
    const Case kCases[] = {
        {"the card's PIN, stripe", "123456", "FF00001a0018", "123456", "0000"},
        {"a wrong PIN, stripe", "123456", "FF00001a0018", "654321", sim::kRespWrongCardPin},
        {"a wrong PIN, swiper marker", "123456", "ffa1b2", "000000", sim::kRespWrongCardPin},
        {"a wrong PIN, chip", "246802", "FC9F2608", "123456", sim::kRespWrongCardPin},
        {"the card's PIN, chip", "246802", "FC9F2608", "246802", "0000"},
        {"the PIN in the card data", "123456", "FA00012C", "000000", "0000"},
        {"no card presented", std::nullopt, "FF00001a0018", "999999", "0000"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        backend.setPresentedCardPin(c.presented);
        sim::SimulatedOrder order;
        order.mobileNo = "13800138000";
        order.amount = 100;
        const std::string orderId = backend.addOrder(order);
        Envelope e;
        e.name = "DravikCardPay";
        e.token = backend.openSession(order.mobileNo);
        e.fields = {{"cardInfo", c.cardInfo},
                    {"cardPassword", simtest::encryptUnder(pki().cardKeyPem, simtest::pinBlock(orderId, c.pin))},
                    {"orderId", orderId},
                    {"orderAmt", "100"}};
        const auto answer = backend.handleApiPost(e.form());
        EXPECT_EQ(child(answer.body, "respCode"), c.respCode);
        if (c.respCode == sim::kRespWrongCardPin) {
            EXPECT_EQ(child(answer.body, "respDesc"), sim::kDescWrongCardPin);
        }
        EXPECT_EQ(backend.order(orderId)->status, c.respCode == "0000" ? "paid" : "created");
    }
}

// An ISO 9564 format-0 PIN block of the PIN and card number under a two-key triple-DES key, written here
// from the standard's layout: "0", the PIN's length, the PIN, "F" fill; XOR "0000" and the twelve digits
// before the card number's check digit.
fnd::Bytes padPinBlock(const std::string& pin, const std::string& pan, const fnd::Bytes& key) {
    std::string field = "0" + std::string(1, "0123456789ABC"[pin.size()]) + pin;
    field.resize(16, 'F');
    auto clear = *fnd::fromHex(field);
    const auto account = *fnd::fromHex("0000" + pan.substr(pan.size() - 13, 12));
    for (size_t i = 0; i < 8; ++i) clear[i] ^= account[i];
    return *fnd::crypto::tdesEncrypt(key, clear);
}

fnd::Bytes padBytes(size_t n, uint8_t value) { return fnd::Bytes(n, value); }

// The random text of the V50 record's PIN block ("1a2b3c4d" packed), and the work key the phone makes the block
// under: the random text, "FF" and the trace number packed, then their complement, under the master key.
const fnd::Bytes kV50PinRandom{0x1a, 0x2b, 0x3c, 0x4d};
fnd::Bytes v50WorkKey(const fnd::Bytes& masterKey, const std::string& trace) {
    fnd::Bytes text = *fnd::fromHex("1a2b3c4dFF" + trace);
    for (size_t i = 0; i < 8; ++i) text.push_back(uint8_t(~text[i]));
    return *fnd::crypto::tdesEncrypt(masterKey, text);
}

// Card data as each reader type lays it out around its PIN block.
std::string padCardInfo(const std::string& layout, const fnd::Bytes& block, const std::string& pan) {
    fnd::Bytes b;
    auto add = [&b](const fnd::Bytes& more) { b.insert(b.end(), more.begin(), more.end()); };
    auto counted = [&b](const std::string& marker) {
        char count[8];
        std::snprintf(count, sizeof count, "%04zX", b.size());
        return marker + count + fnd::toHex(b);
    };
    if (layout == "zf200 stripe") {
        add({0x00, 24, 8, 0x04, 8, uint8_t(pan.size())});
        add(padBytes(32, 0xE1));  // tracks 2 and 3
        add(padBytes(4, 0x52));   // random
        add(padBytes(8, 0xD0));   // device information
        add(fnd::bytesOf(pan));
        add({0x0C});
        add(block);
        add(padBytes(4 + 4 + 4 + 4, 0x33));  // random, expiry, MAC, random
        return counted("FB00");
    }
    if (layout == "zf200 chip") {
        add({0x00, 40, 0x04, 0x04, 8, 16});
        add(padBytes(40 + 4 + 8 + 16 + 4, 0xA5));  // chip data, random, device, card number, random
        add(fnd::bytesOf("001"));
        add({0x0C});
        add(block);
        add(padBytes(4 + 4 + 4 + 4, 0x33));
        return counted("FA00");
    }
    if (layout == "v50 stripe" || layout == "v50 chip") {
        // The phone's record: the card's ciphertext, random text and the terminal's identity, then the PIN
        // part's length, the block and its random text, the expiry, the MAC and its random text.
        add({0x00, 0x18, 0x00, 0x04, 12, uint8_t(pan.size())});
        add(padBytes(24 + 4 + 4 + 8, 0x6B));
        add(fnd::bytesOf(pan));
        add({12});
        add(block);
        add(kV50PinRandom);
        add(padBytes(4 + 4 + 4, 0x3C));
        return counted(layout == "v50 chip" ? "FA00" : "FB00");
    }
    if (layout == "corvabt stripe" || layout == "corvabt chip") {
        add({0x00, 0x18, 40 - 28, 0x04, 0x12, uint8_t(pan.size())});
        add(padBytes(40 + 10 + 8, 0x11));  // tracks, serial, PSAM
        add(fnd::bytesOf(pan));
        add({8});
        add(block);
        add(padBytes(4 + 8, 0x91));  // expiry, MAC
        return counted(layout == "corvabt chip" ? "FA00" : "FB00");
    }
    // The Corva card reader's reply data: flags, the encrypted card number, the track data, the PIN block, the
    // PSAM number, the serial number and the MAC, each led by its length.
    fnd::Bytes data{0x08};
    for (const fnd::Bytes& field : {padBytes(8, 0xC1), padBytes(24, 0xD1), block, padBytes(8, 0x51), padBytes(10, 0x21),
                                    padBytes(8, 0xF1)}) {
        data.push_back(uint8_t(field.size()));
        data.insert(data.end(), field.begin(), field.end());
    }
    add({uint8_t(data.size() >> 8), uint8_t(data.size())});
    add(data);
    return (layout == "corva printer" ? "FD00" : "FE00") + fnd::toHex(b);
}

// A PIN typed on a reader's own pad arrives as the reader's PIN block inside the card data (the phone sends
// "000000"): the simulator finds it where the reader type puts it, reads it with the type's key and the
// presented card's number, and declines a PIN that is not the card's. A type without a key is not checked.
TEST_F(BackendSimulatorTest, CardPaymentReadsThePinBlockOfAReadersPad) {
    const std::string pan = "9999010000000011";
    const fnd::Bytes key = *fnd::fromHex("00112233445566778899AABBCCDDEEFF");
    const fnd::Bytes otherKey = *fnd::fromHex("0123456789ABCDEFFEDCBA9876543210");
    for (const char* type : {"ZF_ZF200", "CORVA_BTDFB", "CORVA_DFB", "CORVA_PRINT", "V50"}) backend.setReaderPinKey(type, key);
    backend.setPresentedCard(pan, "123456");
    struct Case {
        const char* what;
        const char* posType;
        std::string layout;
        std::string pin;
        fnd::Bytes key;
        std::string respCode;
    };
    const Case kCases[] = {
        {"zf200 stripe, the card's PIN", "ZF_ZF200", "zf200 stripe", "123456", key, "0000"},
        {"zf200 stripe, another PIN", "ZF_ZF200", "zf200 stripe", "000000", key, sim::kRespWrongCardPin},
        {"zf200 chip, the card's PIN", "ZF_ZF200", "zf200 chip", "123456", key, "0000"},
        {"zf200 chip, another PIN", "ZF_ZF200", "zf200 chip", "246802", key, sim::kRespWrongCardPin},
        {"zf200 chip, another key", "ZF_ZF200", "zf200 chip", "123456", otherKey, sim::kRespWrongCardPin},
        {"Corva Bluetooth stripe", "CORVA_BTDFB", "corvabt stripe", "123456", key, "0000"},
        {"Corva Bluetooth chip, another PIN", "CORVA_BTDFB", "corvabt chip", "1234", key, sim::kRespWrongCardPin},
        {"Corva card reader", "CORVA_DFB", "corva", "123456", key, "0000"},
        {"Corva card reader, another PIN", "CORVA_DFB", "corva", "654321", key, sim::kRespWrongCardPin},
        {"Corva printer reader", "CORVA_PRINT", "corva printer", "123456", key, "0000"},
        {"Corva printer reader, another PIN", "CORVA_PRINT", "corva printer", "123457", key, sim::kRespWrongCardPin},
        // Card data that is not the type's layout holds no PIN block to read.
        {"zf200 type, Corva layout", "ZF_ZF200", "corva", "123456", key, sim::kRespWrongCardPin},
        // The V50's block is the phone's, under the work key of its random text and the request's trace number.
        {"V50 stripe", "V50", "v50 stripe", "123456", v50WorkKey(key, "000001"), "0000"},
        {"V50 stripe, another PIN", "V50", "v50 stripe", "654321", v50WorkKey(key, "000001"), sim::kRespWrongCardPin},
        {"V50 chip", "V50", "v50 chip", "123456", v50WorkKey(key, "000001"), "0000"},
        {"V50 chip, another trace", "V50", "v50 chip", "123456", v50WorkKey(key, "000002"), sim::kRespWrongCardPin},
        {"V50 chip, the master key itself", "V50", "v50 chip", "123456", key, sim::kRespWrongCardPin},
        {"a type without a key", "ZENTA_M360", "corva", "000000", key, "0000"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        sim::SimulatedOrder order;
        order.mobileNo = "13800138000";
        order.amount = 100;
        const std::string orderId = backend.addOrder(order);
        Envelope e;
        e.name = "DravikCardPay";
        e.token = backend.openSession(order.mobileNo);
        e.fields = {{"cardInfo", padCardInfo(c.layout, padPinBlock(c.pin, pan, c.key), pan)},
                    {"cardPassword", simtest::encryptUnder(pki().cardKeyPem, simtest::pinBlock(orderId, "000000"))},
                    {"orderId", orderId},
                    {"orderAmt", "100"},
                    {"posType", c.posType}};
        const auto answer = backend.handleApiPost(e.form());
        EXPECT_EQ(child(answer.body, "respCode"), c.respCode);
        EXPECT_EQ(backend.order(orderId)->status, c.respCode == "0000" ? "paid" : "created");
    }
}

TEST(ReaderPinBlocks, Format0BlocksReadBackOnlyWithTheirKeyAndCardNumber) {
    const fnd::Bytes key = *fnd::fromHex("00112233445566778899AABBCCDDEEFF");
    const std::string pan = "9999010000000011";
    EXPECT_EQ(sim::readFormat0PinBlock(padPinBlock("123456", pan, key), key, pan), "123456");
    EXPECT_EQ(sim::readFormat0PinBlock(padPinBlock("1234", pan, key), key, pan), "1234");
    EXPECT_EQ(sim::readFormat0PinBlock(padPinBlock("123456789012", pan, key), key, pan), "123456789012");
    EXPECT_NE(sim::readFormat0PinBlock(padPinBlock("123456", pan, key), key, "9999010000000029"), "123456");
    EXPECT_EQ(sim::readFormat0PinBlock(padPinBlock("123456", pan, key), key, "1234"), std::nullopt);
    EXPECT_EQ(sim::readFormat0PinBlock(padBytes(7, 0), key, pan), std::nullopt);
    // Cut or unknown card data has no block.
    const std::string stripe = padCardInfo("zf200 stripe", padPinBlock("123456", pan, key), pan);
    EXPECT_TRUE(sim::readerPinBlock("ZF_ZF200", stripe));
    EXPECT_FALSE(sim::readerPinBlock("ZF_ZF200", stripe.substr(0, stripe.size() - 2)));
    EXPECT_FALSE(sim::readerPinBlock("ZF_ZF200", "FB"));
    EXPECT_FALSE(sim::readerPinBlock("CORVA_DFB", "FE000001"));
    EXPECT_FALSE(sim::readerPinBlock("CORVA_DFB", "FE00000308FF00"));
    EXPECT_FALSE(sim::readerPinBlock("ZENTA_EMV", stripe));
}

TEST(FieldBlocks, PasswordLengthFieldOfTwoOrThreeDigits) {
    std::string p100(100, 'a');
    EXPECT_EQ(sim::readPasswordBlock(simtest::passwordBlock("abcdefghi", "1"), kDate, kTime, "1"), "abcdefghi");
    EXPECT_EQ(sim::readPasswordBlock("00000000" + std::string("100") + p100 + kDate + kTime, kDate, kTime, ""), p100);
    EXPECT_EQ(sim::readPasswordBlock("0000000003abcd" + std::string(kDate) + kTime, kDate, kTime, ""), std::nullopt);
    EXPECT_EQ(sim::readPasswordBlock("000000000", kDate, kTime, ""), std::nullopt);
    EXPECT_EQ(sim::readPasswordBlock("00000000" + std::string(kDate) + kTime, kDate, kTime, ""), std::nullopt);
    // Shorter than lead and tail together: its lead overlaps the date, so there is no length field of its own
    // (read naively, "12" and twelve characters of the date, time and phone would pass for a password).
    EXPECT_EQ(sim::readPasswordBlock("000000001200000000000X", "01200000", "000000", "X"), std::nullopt);
    EXPECT_EQ(sim::decryptFieldBlock(pki().registKeyPem, std::string(256, 'z')), std::nullopt);
    EXPECT_EQ(sim::decryptFieldBlock(pki().registKeyPem, "00ff"), std::nullopt);
}

TEST(BackendReply, FormsReadBackAsTheClientReadsThem) {
    auto json = sim::BackendReply::success("GetThing").jsonData(fnd::Value{{"respCode", "0001"}, {"n", 2}}).toXml();
    auto env = sim::RequestEnvelope::parse(json);
    ASSERT_TRUE(env);
    EXPECT_EQ(env->attribute("application"), "GetThing.Rsp");
    EXPECT_EQ(env->child("dataType"), "json");
    EXPECT_EQ(fnd::Json::read(env->child("data").value_or(""))->operator[]("n").integerValue(), 2);

    auto xml = sim::BackendReply::success("List")
                   .xmlData({{"total", "2"}}, {{"item", {{"id", "1"}}}, {"item", {{"id", "2 & <3>"}}}})
                   .toXml();
    env = sim::RequestEnvelope::parse(xml);
    ASSERT_TRUE(env);
    std::string data = env->child("data").value_or("");
    ASSERT_TRUE(data.starts_with("<"));
    auto payload = sim::RequestEnvelope::parse(data);
    ASSERT_TRUE(payload);
    ASSERT_EQ(payload->children.size(), 2u);
    EXPECT_EQ(payload->children[0].first, "result");
    EXPECT_THAT(data, ::testing::HasSubstr("id=\"2 &amp; &lt;3&gt;\""));

    auto raw = sim::BackendReply::failure("Q", "0099", "失败").rawJsonData("[1,2]").toXml();
    env = sim::RequestEnvelope::parse(raw);
    EXPECT_EQ(env->child("dataType"), std::nullopt);
    EXPECT_EQ(env->child("data"), "[1,2]");
    EXPECT_EQ(env->child("respDesc"), "失败");
}

TEST(BackendSimulatorStart, RefusesAddressesOtherThanLoopback) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    config.host = "0.0.0.0";
    sim::BackendSimulator backend(config);
    EXPECT_FALSE(backend.start());
}

// A port another simulator listens on is never shared: the start fails and says which port is taken; a port
// bound by a start that failed is let go; once the first simulator stops, its port is free again.
TEST(BackendSimulatorStart, NeverSharesAPortWithAnotherListener) {
    const sim::BackendConfig base = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    sim::BackendSimulator first(base);
    ASSERT_TRUE(first.start());
    const auto inUse = [](const fnd::LogCapture& log, int port) {
        return log.contains("port 127.0.0.1:" + std::to_string(port) + " is in use");
    };
    struct Case {
        const char* what;
        int apiPort, newsPort, takenPort;
    };
    const Case kCases[] = {
        {"API port taken", first.apiPort(), 0, first.apiPort()},
        {"the API port of the other's news", first.newsPort(), 0, first.newsPort()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        sim::BackendConfig config = base;
        config.apiPort = c.apiPort;
        config.newsPort = c.newsPort;
        sim::BackendSimulator second(config);
        fnd::LogCapture log;
        EXPECT_FALSE(second.start());
        EXPECT_FALSE(second.running());
        EXPECT_TRUE(inUse(log, c.takenPort)) << ::testing::PrintToString(log.messages());
    }

    // The parts below bind again a port this test let go of, which another program (test programs run side by
    // side) may take in the meantime: the start then says that port is in use, and the part runs again on
    // another port, a few times at most. A simulator that kept the port fails every time.
    constexpr int kAttempts = 5;

    // News port taken: the start fails, and the API port it had bound before is free again.
    bool spareChecked = false;
    for (int attempt = 0; attempt < kAttempts && !spareChecked; ++attempt) {
        SCOPED_TRACE("news port taken, attempt " + std::to_string(attempt));
        int spare = 0;  // a port free a moment ago
        {
            sim::BackendSimulator probe(base);
            ASSERT_TRUE(probe.start());
            spare = probe.apiPort();
        }
        {
            sim::BackendConfig config = base;
            config.apiPort = spare;
            config.newsPort = first.newsPort();
            sim::BackendSimulator second(config);
            fnd::LogCapture log;
            const bool started = second.start();
            if (!started && inUse(log, spare)) continue;
            EXPECT_FALSE(started);
            EXPECT_FALSE(second.running());
            EXPECT_TRUE(inUse(log, first.newsPort())) << ::testing::PrintToString(log.messages());
        }
        sim::BackendConfig onSpare = base;
        onSpare.apiPort = spare;
        sim::BackendSimulator third(onSpare);
        fnd::LogCapture log;
        const bool started = third.start();
        if (!started && inUse(log, spare)) continue;
        EXPECT_TRUE(started);
        EXPECT_EQ(third.apiPort(), spare);
        spareChecked = true;
    }
    EXPECT_TRUE(spareChecked) << "the API port of a start that failed on its news port stayed taken";

    // A simulator that stops lets go of its port: the first, else a new one in its place.
    bool restartChecked = false;
    for (int attempt = 0; attempt < kAttempts && !restartChecked; ++attempt) {
        SCOPED_TRACE("after a stop, attempt " + std::to_string(attempt));
        std::optional<sim::BackendSimulator> another;
        sim::BackendSimulator& stopping = attempt == 0 ? first : another.emplace(base);
        if (attempt > 0) {
            ASSERT_TRUE(stopping.start());
        }
        const int port = stopping.apiPort();
        stopping.stop();
        sim::BackendConfig again = base;
        again.apiPort = port;
        sim::BackendSimulator after(again);
        fnd::LogCapture log;
        const bool started = after.start();
        if (!started && inUse(log, port)) continue;
        EXPECT_TRUE(started);
        EXPECT_EQ(after.apiPort(), port);
        restartChecked = true;
    }
    EXPECT_TRUE(restartChecked) << "the port of a simulator that stopped stayed taken";
}

// Over real libcurl and TLS on loopback: the hand-built login reaches the simulator through the HTTP client.
class BackendOverTls : public BackendSimulatorTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        client = net::HttpClient::shared();
        client->setCaPem(pki().caCertPem);
    }
    void TearDown() override { backend.stop(); }

    std::shared_ptr<net::HttpRequest> post(const std::string& url, const Envelope& e) {
        auto request = net::HttpRequest::formRequest(url);
        request->addPostValue("requestXml", e.text());
        request->setCompletionBlock([this](auto& r) { done = r; });
        request->setFailedBlock([this](auto& r) { done = r; });
        request->startAsynchronous();
        return request;
    }
    bool waitDone() {
        return fnd::World::current()->runUntil([&] { return done != nullptr; }, 30s);
    }
    // A signed login of the fixture's user, with more fields after the password.
    static Envelope login(std::vector<std::pair<std::string, std::string>> more = {}) {
        Envelope e;
        e.fields = {{"mobileNo", "13800138000"},
                    {"password", simtest::encryptUnder(pki().registKeyPem,
                                                       simtest::passwordBlock("pass word&<9>", "13800138000"))}};
        e.fields.insert(e.fields.end(), more.begin(), more.end());
        return e;
    }
    // Posts through the client; the simulator must answer with success.
    void postAccepted(const Envelope& e) {
        done = nullptr;
        post(backend.apiUrl(), e);
        ASSERT_TRUE(waitDone());
        ASSERT_FALSE(done->error()) << done->error()->message;
        EXPECT_EQ(done->responseStatusCode(), 200);
        EXPECT_EQ(child(done->responseString(), "respCode"), "0000");
    }

    std::shared_ptr<net::HttpClient> client;
    std::shared_ptr<net::HttpRequest> done;
};

TEST_F(BackendOverTls, LoginPostedThroughTheClientIsVerifiedAndDecrypted) {
    ASSERT_NO_FATAL_FAILURE(postAccepted(login()));
    auto log = backend.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].name, "UserLogin");
    EXPECT_EQ(log[0].field("password"), "pass word&<9>");
    EXPECT_EQ(log[0].attribute("c_area"), "上海 & 浦东");
}

TEST_F(BackendOverTls, ScriptedErrorFormsReachTheClient) {
    struct Case {
        const char* what;
        sim::ScriptedReply reply;
        int status;
        net::HttpErrorCode error;
    };
    const Case kCases[] = {
        {"status 500", sim::ScriptedReply::raw(500, "<VoPay application=\"UserLogin.Rsp\"/>"), 500,
         net::HttpErrorCode::None},
        {"unreadable XML", sim::ScriptedReply::raw(200, "<<<"), 200, net::HttpErrorCode::None},
        {"dropped connection", sim::ScriptedReply::drop(), 0, net::HttpErrorCode::ConnectionFailure},
    };
    Envelope e;
    e.fields = {{"mobileNo", "13800138000"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        backend.clearScripts();
        backend.script("UserLogin", c.reply);
        done = nullptr;
        post(backend.apiUrl(), e);
        ASSERT_TRUE(waitDone());
        EXPECT_EQ(done->responseStatusCode(), c.status);
        EXPECT_EQ(done->error() ? done->error()->code : net::HttpErrorCode::None, c.error);
    }
}

// A charge that meets Hold is done when the back end takes it, and its answer reaches the client only when the
// held answers are released; a request hung meanwhile stays hung through that release.
TEST_F(BackendOverTls, AHeldChargeIsDoneAtOnceAndItsAnswerGoesOnlyWhenReleased) {
    fnd::World& world = *fnd::World::current();
    const auto send = [this](const Envelope& e, std::shared_ptr<net::HttpRequest>& answered) {
        auto request = net::HttpRequest::formRequest(backend.apiUrl());
        request->addPostValue("requestXml", e.text());
        request->setCompletionBlock([&answered](auto& r) { answered = r; });
        request->setFailedBlock([&answered](auto& r) { answered = r; });
        request->startAsynchronous();
    };
    std::shared_ptr<net::HttpRequest> hungAnswer, heldAnswer;
    backend.script("UserLogin", sim::ScriptedReply::hang());
    send(login(), hungAnswer);
    ASSERT_TRUE(world.runUntil([&] { return backend.requests().size() == 1; }, 30s));

    backend.faultNextCharge(sim::ChargeFault::Hold);
    Envelope charge;
    charge.name = "DravikAlipay1";
    charge.token = backend.openSession(sim::kDemoOrderOwner);
    charge.fields = {{"orderId", sim::kDemoOrderId},
                     {"orderAmt", "1250"},
                     {"price", "1250"},
                     {"dynamicId", "281234567890123456"},
                     {"orderDesc", "demo"}};
    send(charge, heldAnswer);
    ASSERT_TRUE(world.runUntil([&] { return backend.heldCharges() == 1; }, 30s));
    EXPECT_EQ(backend.order(sim::kDemoOrderId)->status, "paid") << "done when taken";
    world.advance(2s);
    EXPECT_FALSE(heldAnswer);
    EXPECT_FALSE(hungAnswer);

    EXPECT_EQ(backend.releaseHeldCharges(), 1u);
    ASSERT_TRUE(world.runUntil([&] { return heldAnswer != nullptr; }, 30s));
    ASSERT_FALSE(heldAnswer->error()) << heldAnswer->error()->message;
    EXPECT_EQ(child(heldAnswer->responseString(), "respCode"), "0000");
    EXPECT_EQ(child(heldAnswer->responseString(), "respDesc"), "支付成功");
    world.advance(1s);
    EXPECT_FALSE(hungAnswer) << "a hung request is not a held answer";
    EXPECT_EQ(backend.releaseHeldCharges(), 0u);
    EXPECT_EQ(backend.heldCharges(), 1u);

    // The next charge is answered at once, and a release of every hold lets the hung request go too.
    charge.fields[0].second = "404";
    std::shared_ptr<net::HttpRequest> next;
    send(charge, next);
    ASSERT_TRUE(world.runUntil([&] { return next != nullptr; }, 30s));
    EXPECT_EQ(child(next->responseString(), "respCode"), "0080");
    backend.releaseHungRequests();
    ASSERT_TRUE(world.runUntil([&] { return hungAnswer != nullptr; }, 30s));
}

// The body limit is the simulator's own for every content type: an envelope padded to exactly the limit is
// read and verified, one byte more is refused with 413, unrecorded.
TEST_F(BackendOverTls, OneBodyLimitForEveryContentType) {
    const std::string caFile = fnd::Sandbox::tmp() + "/ca.pem";
    ASSERT_TRUE(fnd::Sandbox::writeFile(caFile, fnd::view(pki().caCertPem)));
    httplib::SSLClient raw("127.0.0.1", backend.apiPort());
    raw.set_ca_cert_path(caFile.c_str());
    raw.enable_server_certificate_verification(true);

    const size_t limit = backend.config().maxBodyBytes;
    Envelope e = login({{"pic1", ""}});
    const size_t unpadded = e.form().size();
    ASSERT_LT(unpadded, limit);
    struct Case {
        const char* contentType;
        size_t extra;  // bytes over the limit
        int status;
    };
    const Case kCases[] = {
        {"application/x-www-form-urlencoded", 0, 200}, {"application/x-www-form-urlencoded", 1, 413},
        {"text/plain", 0, 200},                        {"text/plain", 1, 413},
        {"application/octet-stream", 0, 200},          {"application/octet-stream", 1, 413},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.contentType) + " +" + std::to_string(c.extra));
        backend.clearRequests();
        fnd::LogCapture capture;
        e.fields.back().second = std::string(limit - unpadded + c.extra, 'A');
        const std::string body = e.form();
        ASSERT_EQ(body.size(), limit + c.extra);
        auto result = raw.Post("/unifiedAction.do", body, c.contentType);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(child(result->body, "respCode"), "0000");
            ASSERT_EQ(backend.requests().size(), 1u);
            EXPECT_EQ(backend.requests()[0].field("pic1").value_or("").size(), limit - unpadded);
        } else {
            EXPECT_TRUE(backend.requests().empty());
            EXPECT_TRUE(capture.contains("refused a request body over 524288 bytes"));
        }
    }
}

// Over the HTTP client: a login carrying three pictures' worth of Base64 text (about 150 KB) is read and
// verified; one beyond the limit is refused and leaves the simulator as it was.
TEST_F(BackendOverTls, LargeFormBodiesUpToTheLimitReachTheHandler) {
    std::string picture;
    for (size_t i = 0; picture.size() < 50'000; ++i) picture += "iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB+/="[i % 35];
    Envelope e = login({{"pic1", picture}, {"pic2", picture}, {"pic3", picture},
                        {"realName", std::string(400, 'x') + "张三"}});
    ASSERT_NO_FATAL_FAILURE(postAccepted(e));
    auto log = backend.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].field("pic3"), picture);
    EXPECT_EQ(log[0].field("password"), "pass word&<9>");

    const auto userBefore = backend.user("13800138000");
    e.fields[2].second = std::string(backend.config().maxBodyBytes, 'A');
    done = nullptr;
    fnd::LogCapture capture;
    post(backend.apiUrl(), e);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(done->responseStatusCode(), 413);
    EXPECT_TRUE(capture.contains("refused a request body"));
    EXPECT_EQ(backend.requests().size(), 1u);
    ASSERT_TRUE(backend.user("13800138000"));
    EXPECT_EQ(backend.user("13800138000")->password, userBefore->password);
    EXPECT_EQ(backend.user("13800138000")->balance, userBefore->balance);
}

// Certificates are checked: an unknown CA fails, and a fixed address verifies the name it is mapped to.
TEST_F(BackendOverTls, ServerCertificateIsVerified) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        net::HttpErrorCode expected;
    };
    static const sim::TestPki foreign = sim::TestPki::generate();
    const Case kCases[] = {
        {"test CA", [] {}, net::HttpErrorCode::None},
        {"another CA", [&] { client->setCaPem(foreign.caCertPem); }, net::HttpErrorCode::TlsFailure},
        {"test CA from a file", [&] {
             std::string path = fnd::Sandbox::tmp() + "/ca.pem";
             const std::string& pem = pki().caCertPem;
             ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::ByteView(reinterpret_cast<const uint8_t*>(pem.data()),
                                                                      pem.size())));
             client->setCaPem("");
             client->setCaFile(path);
         }, net::HttpErrorCode::None},
        {"a CA file that is not there", [&] {
             client->setCaPem("");
             client->setCaFile(fnd::Sandbox::tmp() + "/missing.pem");
         }, net::HttpErrorCode::TlsFailure},
        {"address mapped to the certificate's name",
         [&] { client->setTlsHostName("127.0.0.1", "localhost"); }, net::HttpErrorCode::None},
        {"address mapped to another name",
         [&] { client->setTlsHostName("127.0.0.1", "api.example.test"); }, net::HttpErrorCode::TlsFailure},
    };
    Envelope e;
    e.fields = {{"mobileNo", "13800138000"}};
    backend.script("UserLogin", sim::ScriptedReply::of(sim::BackendReply::success("UserLogin")));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        client->setCaPem(pki().caCertPem);
        c.setup();
        done = nullptr;
        post(backend.apiUrl(), e);
        ASSERT_TRUE(waitDone());
        EXPECT_EQ(done->error() ? done->error()->code : net::HttpErrorCode::None, c.expected);
    }
}

// The news service and the echo page over plain HTTP, fetched blocking from a worker thread.
TEST_F(BackendOverTls, NewsServiceAndEchoPageAnswerAWorkerThreadFetch) {
    std::vector<net::FetchResult> results;
    std::atomic<bool> finished = false;  // hands the results over to the main thread
    fnd::Thread::detach("fetcher", [&] {
        results.push_back(client->fetch(backend.newsUrl() + "QmShowAgentInfo2App?appuser=demo&verState=0.0.0"));
        results.push_back(client->fetch(backend.echoUrl()));
        results.push_back(client->fetch(backend.newsUrl() + "nothing"));
        finished = true;
    });
    ASSERT_TRUE(fnd::World::current()->runUntil([&] { return finished.load(); }, 60s));
    ASSERT_EQ(results.size(), 3u);
    ASSERT_TRUE(results[0].ok());
    auto json = fnd::Json::read(results[0].text());
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["message"]["resultCode"].stringValue(), "0000");
    EXPECT_EQ((*json)["newsAgentInfo"]["appUser"].stringValue(), "demo");
    // The agent record's version travels under the key the client sends back as "verState".
    EXPECT_EQ((*json)["newsAgentInfo"]["verState"].stringValue(), "1.0.0");
    EXPECT_EQ(results[1].text(), "Current IP Address: 127.0.0.1");
    EXPECT_EQ(results[2].status, 404);
    EXPECT_EQ(backend.requests()[0].field("verState"), "0.0.0");
}

}  // namespace

namespace {

// The embedded default: keys written to a directory read back, the demo account from the settings.
TEST(BackendSimulatorEmbedded, StartsFromTheSettingsWhenAskedTo) {
    auto& settings = fnd::Settings::current();
    EXPECT_EQ(sim::BackendSimulator::startEmbedded(), nullptr);  // not asked to by the shipped settings

    std::string dir = fnd::Sandbox::tmp() + "/backend-keys";
    ASSERT_TRUE(pki().writeTo(dir));
    auto back = sim::TestPki::readFrom(dir);
    ASSERT_TRUE(back);
    EXPECT_EQ(sim::TestPki::modulusHex(back->cardKeyPem), sim::TestPki::modulusHex(pki().cardKeyPem));
    EXPECT_EQ(sim::TestPki::modulusHex(pki().cardKeyPem).size(), 256u);
    EXPECT_NE(sim::TestPki::modulusHex(pki().cardKeyPem), sim::TestPki::modulusHex(pki().registKeyPem));

    settings.set("backend.sim.embedded", "true");
    settings.set("backend.sim.keyDirectory", dir);
    settings.set("backend.sim.demoUser.mobileNo", "13800000001");
    settings.set("backend.sim.demoUser.password", "246810");
    auto backend = sim::BackendSimulator::startEmbedded();
    ASSERT_NE(backend, nullptr);
    EXPECT_TRUE(backend->running());
    EXPECT_GT(backend->apiPort(), 0);
    EXPECT_EQ(backend->config().signKey, settings.text("protocol.signKey"));
    ASSERT_TRUE(backend->user("13800000001"));
    EXPECT_EQ(backend->user("13800000001")->password, "246810");

    settings.set("backend.sim.keyDirectory", dir + "/missing");
    EXPECT_EQ(sim::BackendSimulator::startEmbedded(), nullptr);
}

// Each embedded simulator listens on ports of its own and hands them to the application's endpoints on
// loopback, whatever port they named; endpoints elsewhere stay. A fixed port already held stops the start.
TEST(BackendSimulatorEmbedded, TakesFreePortsAndPointsTheLoopbackEndpointsAtThem) {
    auto& settings = fnd::Settings::current();
    const std::string dir = fnd::Sandbox::tmp() + "/backend-keys";
    ASSERT_TRUE(pki().writeTo(dir));
    settings.set("backend.sim.embedded", "true");
    settings.set("backend.sim.keyDirectory", dir);
    settings.set("backend.sim.apiPort", "0");
    settings.set("backend.sim.newsPort", "0");
    struct Endpoint {
        const char* key;
        const char* url;
        bool api;             // the API port, else the news port
        const char* shape;    // %d for the port; empty: unchanged
    };
    const Endpoint kEndpoints[] = {
        {"protocol.apiUrl0", "https://localhost/unifiedAction.do", true, "https://localhost:%d/unifiedAction.do"},
        {"protocol.apiUrl1", "https://127.0.0.1:5556/unifiedAction.do", true, "https://127.0.0.1:%d/unifiedAction.do"},
        {"protocol.apiUrl2", "https://pay.example.test/unifiedAction.do", true, ""},
        {"protocol.newsServiceUrl", "http://[::1]:7005/newsManagePlatform/", false, "http://[::1]:%d/newsManagePlatform/"},
        {"protocol.agentServiceUrl", "http://127.0.0.1?x=1", false, "http://127.0.0.1:%d?x=1"},
        {"protocol.ipEchoUrl", "http://127.0.0.1:7005/ip", false, "http://127.0.0.1:%d/ip"},
        {"mall.picServiceUrl", "http://127.0.0.1/PicService/ebpic.do?", false,
         "http://127.0.0.1:%d/PicService/ebpic.do?"},
    };
    std::vector<std::unique_ptr<sim::BackendSimulator>> running;
    for (int n = 0; n < 2; ++n) {
        // Each on a directory of its own, as each application's sandbox has.
        const std::string own = dir + "-" + std::to_string(n);
        ASSERT_TRUE(pki().writeTo(own));
        settings.set("backend.sim.keyDirectory", own);
        for (const auto& e : kEndpoints) settings.set(e.key, e.url);
        running.push_back(sim::BackendSimulator::startEmbedded());
        ASSERT_NE(running.back(), nullptr);
        const auto& backend = *running.back();
        for (const auto& e : kEndpoints) {
            SCOPED_TRACE(e.key);
            char expected[128];
            std::snprintf(expected, sizeof expected, e.shape, e.api ? backend.apiPort() : backend.newsPort());
            EXPECT_EQ(settings.text(e.key), *e.shape ? std::string(expected) : std::string(e.url));
        }
    }
    EXPECT_NE(running[0]->apiPort(), running[1]->apiPort());
    EXPECT_NE(running[0]->newsPort(), running[1]->newsPort());

    settings.set("backend.sim.keyDirectory", dir);
    settings.set("backend.sim.apiPort", std::to_string(running[0]->apiPort()));
    fnd::LogCapture log;
    EXPECT_EQ(sim::BackendSimulator::startEmbedded(), nullptr);
    EXPECT_TRUE(sim::BackendSimulator::embeddedWanted());
    EXPECT_TRUE(log.contains("port 127.0.0.1:" + std::to_string(running[0]->apiPort()) + " is in use"));
}

}  // namespace

namespace {

// One simulator at a time keeps an order directory: a second one made on a directory in use reads and writes
// nothing there and refuses to start, naming the process that holds it, so that no two number the same orders;
// once the first has ended, one starts there again and numbers on after it.
TEST(BackendSimulatorState, ASecondSimulatorOnADirectoryInUseRefusesToStartAndNamesItsHolder) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/backend-in-use";
    sim::SimulatedOrder order;
    order.mobileNo = "13800138000";
    order.amount = 100;
    {
        sim::BackendSimulator first(config);
        ASSERT_TRUE(first.start());
        EXPECT_EQ(first.addOrder(order), "SIM000000000001");
        {
            fnd::LogCapture log;
            sim::BackendSimulator second(config);
            EXPECT_FALSE(second.start());
            // Its reason is all it says: nothing of the files it left alone.
            EXPECT_THAT(log.messages(), ::testing::ElementsAre("the simulator cannot start: its folder " +
                                                               config.orderDirectory + " is in use by another simulator, process " +
                                                               std::to_string(::getpid())));
            EXPECT_FALSE(second.order("SIM000000000001"));
        }
        EXPECT_EQ(first.addOrder(order), "SIM000000000002");
    }
    sim::BackendSimulator after(config);
    EXPECT_TRUE(after.start());
    EXPECT_TRUE(after.order("SIM000000000002"));
    EXPECT_EQ(after.addOrder(order), "SIM000000000003");
}

// The lock is a plain file of the folder, never followed through a link nor waited on as a pipe: a link, a pipe or a
// directory in its place leaves the folder unlockable, and the simulator reads nothing there and refuses to start,
// saying why and nothing else; the link's target is left as it was.
TEST(BackendSimulatorState, ASimulatorThatCannotLockItsFolderRefusesToStartSayingWhy) {
    namespace fs = std::filesystem;
    sim::BackendConfig config = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/backend-unlockable";
    const std::string lock = config.orderDirectory + "/simulator.lock";
    const std::string elsewhere = fnd::Sandbox::tmp() + "/not-the-simulators";
    struct Case {
        const char* kind;
        std::function<void()> plant;
    };
    const Case kCases[] = {
        {"a symbolic link", [&] { fs::create_symlink(elsewhere, lock); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"a directory", [&] { fs::create_directory(lock); }},
    };
    sim::SimulatedOrder order;
    order.mobileNo = "13800138000";
    order.amount = 100;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(config.orderDirectory);
        {
            sim::BackendSimulator before(config);
            ASSERT_EQ(before.addOrder(order), "SIM000000000001");
        }
        fs::remove(lock);
        ASSERT_TRUE(fnd::Sandbox::writeFile(elsewhere, fnd::view(std::string("its own text"))));
        c.plant();
        fnd::LogCapture log;
        sim::BackendSimulator refused(config);
        EXPECT_FALSE(refused.start());
        EXPECT_THAT(log.messages(), ::testing::ElementsAre("the simulator cannot start: its folder " +
                                                           config.orderDirectory + " cannot be locked: " + lock + " is " +
                                                           c.kind + ", not a plain file"));
        EXPECT_FALSE(refused.order("SIM000000000001")) << "it read the folder it could not lock";
        const auto target = fnd::Sandbox::readFile(elsewhere);
        EXPECT_EQ(target ? std::string(target->begin(), target->end()) : "<none>", "its own text");
    }
}

TEST(BackendSimulatorState, OrdersAndBalances) {
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(pki(), simtest::kSignKey));
    sim::SimulatedUser user;
    user.mobileNo = "13800138000";
    user.balance = 1000;
    backend.addUser(user);
    EXPECT_TRUE(backend.debit("13800138000", 600));
    EXPECT_FALSE(backend.debit("13800138000", 401));  // short: nothing taken
    EXPECT_FALSE(backend.debit("13800138000", -5));
    EXPECT_FALSE(backend.debit("13900000000", 1));
    EXPECT_EQ(backend.user("13800138000")->balance, 400);

    sim::SimulatedOrder order;
    order.mobileNo = "13800138000";
    order.amount = 300;
    std::string first = backend.addOrder(order);
    order.amount = 5;
    std::string second = backend.addOrder(order);
    EXPECT_EQ(first, "SIM000000000001");
    EXPECT_EQ(second, "SIM000000000002");
    auto stored = backend.order(first);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, "created");
    stored->status = "paid";
    EXPECT_TRUE(backend.updateOrder(*stored));
    EXPECT_EQ(backend.order(first)->status, "paid");
    order.orderId = "nope";
    EXPECT_FALSE(backend.updateOrder(order));
    EXPECT_FALSE(backend.order("nope"));
}

// A simulator started again on the same order directory answers for the orders of the one before, paid or not
// (the demo order among them), and numbers on after them; one without a directory, or on another, starts afresh.
TEST(BackendSimulatorState, OrdersAreKeptAcrossARestartInTheOrderDirectory) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/backend";
    sim::SimulatedOrder order;
    order.mobileNo = "13800138000";
    order.merchantId = "0000000002";
    order.productId = "0000000001";
    order.orderDesc = "商品";
    order.amount = 1250;
    std::string first, second;
    {
        sim::BackendSimulator backend(config);
        first = backend.addOrder(order);
        second = backend.addOrder(order);
        auto paid = *backend.order(first);
        paid.status = "paid";
        paid.paidAt = "2026-01-02 03:04:05";
        ASSERT_TRUE(backend.updateOrder(paid));
        auto demo = *backend.order(sim::kDemoOrderId);
        demo.status = "paid";
        ASSERT_TRUE(backend.updateOrder(demo));
    }
    sim::BackendSimulator again(config);
    ASSERT_TRUE(again.order(first));
    EXPECT_EQ(again.order(first)->status, "paid");
    EXPECT_EQ(again.order(first)->paidAt, "2026-01-02 03:04:05");
    EXPECT_EQ(again.order(first)->amount, 1250);
    EXPECT_EQ(again.order(first)->mobileNo, "13800138000");
    EXPECT_EQ(again.order(first)->orderDesc, "商品");
    ASSERT_TRUE(again.order(second));
    EXPECT_EQ(again.order(second)->status, "created");
    EXPECT_EQ(again.order(sim::kDemoOrderId)->status, "paid");
    EXPECT_EQ(again.addOrder(order), "SIM000000000003");

    sim::BackendSimulator fresh(sim::BackendConfig::fromPki(pki(), simtest::kSignKey));
    EXPECT_FALSE(fresh.order(first));
    EXPECT_EQ(fresh.order(sim::kDemoOrderId)->status, "created");
    // The embedded simulator keeps them beside its keys.
    auto& settings = fnd::Settings::current();
    settings.set("backend.sim.keyDirectory", fnd::Sandbox::tmp() + "/keys");
    ASSERT_TRUE(pki().writeTo(fnd::Sandbox::tmp() + "/keys"));
    const auto embedded = sim::BackendConfig::fromSettings();
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->orderDirectory, fnd::Sandbox::tmp() + "/keys");
}


// The kept orders as the simulator finds them: no file is no orders, said nowhere; a file that does not read as
// kept orders is said in the log and set aside under a name of its own, never overwritten; without its
// "nextOrder" the ids go on after the highest issued, so that no id is issued twice and no paid order replaced.
TEST(BackendSimulatorState, KeptOrdersThatDoNotReadAreSetAsideAndNoIdIsIssuedTwice) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/kept";
    std::filesystem::create_directories(config.orderDirectory);
    const std::string file = config.orderDirectory + "/orders.json";
    auto write = [](const std::string& path, const std::string& text) {
        ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    };
    auto read = [](const std::string& path) {
        const auto bytes = fnd::Sandbox::readFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    };
    sim::SimulatedOrder order;
    order.mobileNo = "13800138000";
    order.amount = 100;
    {
        fnd::LogCapture log;
        sim::BackendSimulator none(config);
        EXPECT_FALSE(log.contains("orders.json"));
        EXPECT_EQ(none.addOrder(order), "SIM000000000001");
    }
    struct Case {
        const char* what;
        std::string text;
    };
    const Case kCases[] = {
        {"not JSON", "{\"nextOrder\": 7, \"orders\": [{\"orderId\": \"SIM0000000"},
        {"no list of orders", "{\"nextOrder\": 7}"},
        {"not an object", "[1, 2]"},
        {"empty", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(config.orderDirectory);
        std::filesystem::create_directories(config.orderDirectory);
        write(file, c.text);
        write(file + ".unreadable", "earlier");
        fnd::LogCapture log;
        sim::BackendSimulator damaged(config);
        EXPECT_TRUE(log.contains("the kept orders in " + file + " do not read"));
        EXPECT_TRUE(log.contains(file + ".unreadable.1"));
        EXPECT_EQ(read(file + ".unreadable.1"), c.text);
        EXPECT_EQ(read(file + ".unreadable"), "earlier");
        EXPECT_FALSE(damaged.order("SIM000000000001"));
        // Keeping an order writes a new file; the one set aside stays as it was. No kept file tells how far the
        // numbers came: they go on from the time, past any the file set aside named.
        const std::string id = damaged.addOrder(order);
        EXPECT_TRUE(id.starts_with("SIM") && id.size() > std::string("SIM000000000001").size()) << id;
        EXPECT_NE(read(file), "<none>");
        EXPECT_EQ(read(file + ".unreadable.1"), c.text);
    }

    // Without "nextOrder" (or with one behind the ids kept) a paid order is never issued again.
    for (const char* next : {"", "\"nextOrder\": 2, "}) {
        SCOPED_TRACE(next);
        std::filesystem::remove(config.orderDirectory + "/order-numbers.json");  // the orders' file alone tells
        write(file, std::string("{") + next +
                        "\"orders\": [{\"orderId\": \"SIM000000000004\", \"mobileNo\": \"13800138000\", \"amount\": 100, "
                        "\"status\": \"paid\"}, {\"orderId\": \"SIM000000000002\", \"amount\": 5, \"status\": \"created\"}]}");
        sim::BackendSimulator again(config);
        EXPECT_EQ(again.addOrder(order), "SIM000000000005");
        EXPECT_EQ(again.order("SIM000000000004")->status, "paid");
        EXPECT_EQ(again.order("SIM000000000002")->amount, 5);
    }
}

// The ids go on after every id ever issued, whichever kept file was set aside or removed since: the phone may still
// keep an order by its number, and a number issued again would answer for another order. The next number is kept
// beside the orders in a file of its own, and the trades name the orders they paid; an unpaid last order is kept by
// that file alone once the orders' file is gone.
TEST(BackendSimulatorState, NoKeptFileSetAsideOrRemovedMakesTheOrderNumbersGoBack) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    config.orderDirectory = fnd::Sandbox::tmp() + "/numbers";
    const std::string orders = config.orderDirectory + "/orders.json";
    const std::string numbers = config.orderDirectory + "/order-numbers.json";
    const std::string trades = config.orderDirectory + "/trades.json";
    const auto cut = [](const std::string& path) {
        ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::view(std::string("{\"nextOrder\": "))));
    };
    struct Case {
        const char* what;
        std::function<void()> befall;
        bool lastPaid = true;  // else no trade names the last order: only the numbers' file keeps it
        bool fromTheClock = false;  // the next number is one of the time, beyond any issued
    };
    const Case kCases[] = {
        {"the orders removed", [&] { std::filesystem::remove(orders); }},
        {"the last order unpaid and the orders removed", [&] { std::filesystem::remove(orders); }, false},
        {"the orders cut short and set aside", [&] { cut(orders); }},
        {"the numbers removed", [&] { std::filesystem::remove(numbers); }},
        {"the numbers cut short and set aside", [&] { cut(numbers); }},
        {"the orders and the numbers removed: no file tells of an unpaid order after the last paid, and the numbers "
         "go on from the time",
         [&] {
             std::filesystem::remove(orders);
             std::filesystem::remove(numbers);
         },
         true, true},
        {"the trades removed", [&] { std::filesystem::remove(trades); }},
    };
    sim::SimulatedOrder order;
    order.mobileNo = "13800138000";
    order.amount = 100;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(config.orderDirectory);
        {
            sim::BackendSimulator before(config);
            for (const char* id : {"SIM000000000001", "SIM000000000002", "SIM000000000003"})
                ASSERT_EQ(before.addOrder(order), id);
            if (c.lastPaid) {
                auto paid = *before.order("SIM000000000003");
                paid.status = "paid";
                ASSERT_TRUE(before.updateOrder(paid));
                before.recordPaidOrder("NoCardPay", paid);
            }
        }
        c.befall();
        sim::BackendSimulator after(config);
        const std::string id = after.addOrder(order);
        if (c.fromTheClock) {
            EXPECT_TRUE(id.starts_with("SIM") && id.size() > std::string("SIM000000000004").size()) << id;
        } else {
            EXPECT_EQ(id, "SIM000000000004");
        }
    }
}
}  // namespace

namespace {

// The libcurl transport keeps a host's connection for the next request when the server allows it.
TEST(CurlTransportConnections, ReusedPerHost) {
    sim::BackendConfig config = sim::BackendConfig::fromPki(pki(), simtest::kSignKey);
    config.keepAlive = true;
    sim::BackendSimulator backend(config);
    ASSERT_TRUE(backend.start());
    auto client = net::HttpClient::shared();
    client->setCaPem(pki().caCertPem);
    Envelope e;
    e.fields = {{"mobileNo", "13800138000"}};
    backend.script("UserLogin", sim::ScriptedReply::of(sim::BackendReply::success("UserLogin")));

    auto runOne = [&](const std::string& url, bool post) {
        auto r = post ? net::HttpRequest::formRequest(url) : net::HttpRequest::request(url);
        if (post) r->addPostValue("requestXml", e.text());
        r->startAsynchronous();
        ASSERT_TRUE(fnd::World::current()->runUntil([&] { return r->isFinished(); }, 30s));
        ASSERT_FALSE(r->error());
    };
    for (int i = 0; i < 3; ++i) runOne(backend.apiUrl(), true);
    for (int i = 0; i < 2; ++i) runOne(backend.echoUrl(), false);
    auto log = backend.requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].peer, log[1].peer);
    EXPECT_EQ(log[1].peer, log[2].peer);
    EXPECT_EQ(log[3].peer, log[4].peer);
    EXPECT_NE(log[2].peer, log[3].peer);  // another host (port): another connection

    // Closing the client's connections first lets the server stop without waiting them out.
    client->setTransport(nullptr);
    fnd::World::current()->runUntilIdle();
    backend.stop();
}

}  // namespace
