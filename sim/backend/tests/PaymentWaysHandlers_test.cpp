// The simulator's card-not-present, terminal, trade-record and bound-terminal answers, through hand-built
// envelopes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "protocol/crypto/RSAEnc.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/tests/TestEnvelope.h"
#include "sim/backend/TestPki.h"

namespace {

using simtest::Envelope;

// Holds one unpaid order of 500 fen, which the records show as "5.00". No user with a balance is
// set up here; the tests that pay from an account add one themselves.
class PaymentWaysHandlers : public ::testing::Test {
protected:
    PaymentWaysHandlers() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        sim::SimulatedOrder order;
        order.mobileNo = "13800138000";  // the user whose session pays it
        order.merchantId = "0000000002";
        order.productId = "0000000001";
        order.amount = 500;
        // orderId is left empty in the order, so the number to use in requests is the one addOrder
        // returns.
        orderId = backend.addOrder(order);
    }
    // Opens a new session for each request and returns the whole envelope, since the tests read
    // codes, attributes and other children as well as the data. The result is empty when the reply
    // can't be parsed.
    std::optional<sim::RequestEnvelope> ask(const std::string& name, std::vector<std::pair<std::string, std::string>> fields) {
        Envelope e;
        e.name = name;
        e.token = backend.openSession("13800138000");
        e.fields = std::move(fields);
        return sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
    }
    // Encrypts under the public half of the card-not-present key, which differs from the card key
    // used for PIN blocks. A failed encryption gives an empty string.
    std::string cardInfo(const std::string& text) const {
        return RSAEnc::encryptString(text, sim::TestPki::publicKeyPem(sim::TestPki::shared().noCardKeyPem)).value_or("");
    }
    sim::BackendSimulator backend;
    std::string orderId;
};

TEST_F(PaymentWaysHandlers, TheFormsCardDataMustDecryptToADebitOrCreditCard) {
    // The defaults describe a debit card typed in consistently with its data string, so a row
    // names only what it changes. The members with defaults must stay last and in this order, as
    // the rows fill them by position.
    struct Case {
        const char* name;
        std::string cardInfo;
        const char* amount;
        const char* respCode;
        std::string cardNo = "6222020000000001";  // beside the data string, as typed
        std::string password = "147258";
        bool again = false;  // the order of the case before, instead of an order of its own
    };
    // The data string is split by "|". Its fourth field is the card type: with 2 the card number
    // is followed by two more values, seven fields in all, and with 1 by the password alone, six
    // in all. The row "the order paid already" must directly follow a successful one, because it
    // reuses that row's order.
    const std::vector<Case> cases = {
        {"credit, seven fields", cardInfo("13800138000|王芳|11010119900307001X|2|6222020000000001|123|0928"), "500", "0000",
         "6222020000000001", ""},
        {"debit, six fields", cardInfo("13800138000|王芳|11010119900307001X|1|6222020000000001|147258"), "500", "0000"},
        {"the order paid already", cardInfo("13800138000|王芳|11010119900307001X|1|6222020000000001|147258"), "500",
         "0044", "6222020000000001", "147258", true},
        {"debit marked as credit", cardInfo("13800138000|王芳|11010119900307001X|2|6222020000000001|147258"), "500", "0052"},
        {"five fields", cardInfo("13800138000|王芳|11010119900307001X|1|6222020000000001"), "500", "0052"},
        {"not encrypted", "13800138000|王芳|11010119900307001X|1|6222020000000001|147258", "500", "0052"},
        {"under another key", RSAEnc::encryptString("a|b|c|1|d|e", sim::TestPki::publicKeyPem(sim::TestPki::shared().cardKeyPem))
                                  .value_or(""), "500", "0052"},
        {"another card beside it", cardInfo("13800138000|王芳|11010119900307001X|1|6222020000000001|147258"), "500", "0052",
         "6222020000000002"},
        {"another password beside it", cardInfo("13800138000|王芳|11010119900307001X|1|6222020000000001|147258"), "500",
         "0052", "6222020000000001", "147259"},
        {"a debit card without its password", cardInfo("13800138000|王芳|11010119900307001X|1|6222020000000001|147258"),
         "500", "0052", "6222020000000001", ""},
        {"another amount", cardInfo("13800138000|王芳|11010119900307001X|1|6222020000000001|147258"), "499", "0040"},
    };
    // Each case pays an unpaid order of its own, like the fixture's.
    const auto unpaidOrder = [this] {
        // Copies the fixture's order, clears the number so that the copy gets its own, and sets
        // the status back to "created". The fixture's order is only a template here and is never
        // paid.
        sim::SimulatedOrder order = *backend.order(orderId);
        order.orderId.clear();
        order.status = "created";
        return backend.addOrder(order);
    };
    // Declared outside the loop so that a row with "again" still has the number of the row before
    // it.
    std::string id;
    for (const Case& c : cases) {
        if (!c.again) id = unpaidOrder();
        // An empty password sends an empty sendword, not an encrypted block of nothing. Otherwise
        // the block is built from the card number and password beside the data string, so changing
        // either one makes it disagree with what cardInfo holds.
        const std::string sendword =
            c.password.empty()
                ? std::string()
                : simtest::encryptUnder(sim::TestPki::shared().cardKeyPem, simtest::pinBlock(c.cardNo, c.password));
        const auto reply = ask("HXNoCardPay", {{"cardInfo", c.cardInfo}, {"orderId", id}, {"orderAmt", c.amount},
                                               {"blesstype", c.cardNo}, {"sendword", sendword}});
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->attribute("application"), "HXNoCardPay.Req.Rsp") << c.name;
        EXPECT_EQ(reply->child("respCode"), c.respCode) << c.name;
        // A refusal must leave the order "created". The exception is the repeated payment: it is
        // refused with "0044", yet its order stays "paid" from the row before.
        const bool paid = std::string(c.respCode) == "0000" || c.again;
        EXPECT_EQ(backend.order(id)->status, paid ? "paid" : "created") << c.name;
    }
}

TEST_F(PaymentWaysHandlers, TheWebWayNamesThePaymentThenItsPage) {
    const auto first = ask("NoCardPay", {{"orderId", orderId}, {"orderAmt", "500"}});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->attribute("application"), "NoCardPay.Req.Rsp");
    EXPECT_EQ(first->child("RESULT"), "0000");
    const std::string id = first->child("id").value_or("");
    // The payment's id is the order number behind "NC". The second request hands it back as
    // bankId, and the page's address carries it as well.
    EXPECT_EQ(id, "NC" + orderId);
    // An order number the backend doesn't hold gets the same code, "0040", as a wrong amount does
    // in the card data cases.
    EXPECT_EQ(ask("NoCardPay", {{"orderId", "404"}, {"orderAmt", "500"}})->child("respCode"), "0040");
    const auto second = ask("NoCardNC0002", {{"bankId", id}});
    ASSERT_TRUE(second);
    const auto data = fnd::Json::read(second->child("data").value_or(""));
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["resultBean"]["RESULT"].stringValue(), "0000");
    // The expected address is built from the setting in force when the test runs, so it holds
    // whatever value that setting has.
    EXPECT_EQ((*data)["resultBean"]["url"].stringValue(),
              fnd::Settings::current().text("backend.sim.noCardPayUrl").value_or("") + "?id=" + id);
}

TEST_F(PaymentWaysHandlers, ASixteenCharacterPsamIsADemoTerminal) {
    const auto known = ask("QmGetPsamStatus", {{"psamid", "0123456789ABCDEF"}});
    EXPECT_EQ(known->child("flag"), "1");
    EXPECT_EQ(known->child("termDevType2"), "30000");
    // One character fewer than the number above, which is enough for a refusal.
    EXPECT_EQ(ask("QmGetPsamStatus", {{"psamid", "0123456789ABCDE"}})->child("respCode"), "0070");
}

TEST_F(PaymentWaysHandlers, TradeRecordsComeInThreePagesByOffset) {
    std::vector<size_t> sizes;
    std::vector<std::string> last;
    // The offset counts pages, not rows: 0, 1 and 2 give 10, 10 and 5 rows, 25 in all, and only
    // the last page says isLast "1".
    for (const char* offset : {"0", "1", "2"}) {
        const auto reply = ask("getDravikDetailNew", {{"mobileNo", "13800138000"}, {"offset", offset}});
        const auto data = fnd::Json::read(reply->child("data").value_or(""));
        ASSERT_TRUE(data);
        sizes.push_back((*data)["resultBean"].array()->size());
        last.push_back((*data)["isLast"].stringValue());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{10, 10, 5}));
    EXPECT_EQ(last, (std::vector<std::string>{"0", "0", "1"}));
}

// The screen shows a row of "payTag" 0 as money in and of 1 as money out: the invented rows say a top-up is money
// in and a purchase, a payment or a transfer money out, and each row's balance follows from the older row's
// by its amount in that direction.
TEST_F(PaymentWaysHandlers, InventedRecordsAreMoneyInOrOutByWhatTheyAre) {
    const std::map<std::string, std::string> kTags = {
        {"账户充值", "0"}, {"刷卡消费", "1"}, {"手机号付款", "1"}, {"话费充值", "1"}, {"转账", "1"}};
    std::vector<fnd::Value> rows;  // newest first
    // The pages are joined in the order of their offsets, so rows[i + 1] is the next older row
    // across a page border too, for example rows 9 and 10.
    for (const char* offset : {"0", "1", "2"}) {
        const auto reply = ask("getDravikDetailNew", {{"mobileNo", "13800138000"}, {"offset", offset}});
        const auto data = fnd::Json::read(reply->child("data").value_or(""));
        ASSERT_TRUE(data);
        for (size_t i = 0; i < (*data)["resultBean"].count(); ++i) rows.push_back((*data)["resultBean"][i]);
    }
    ASSERT_EQ(rows.size(), 25u);
    // Turns yuan text into whole fen so that balances compare exactly: "12.50" gives 12 * 100 + 50
    // = 1250. It needs a dot and exactly two digits after it, as "12.5" would come out as 1205.
    const auto fen = [](const fnd::Value& yuan) {
        const std::string text = yuan.stringValue();
        const size_t dot = text.find('.');
        return std::stoll(text.substr(0, dot)) * 100 + std::stoll(text.substr(dot + 1));
    };
    std::set<std::string> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string name = rows[i]["transName"].stringValue();
        SCOPED_TRACE(std::to_string(i) + " " + name);
        seen.insert(name);
        // Must stop the test on an unknown name, because kTags.at would throw for it just below.
        ASSERT_TRUE(kTags.contains(name));
        EXPECT_EQ(rows[i]["payTag"].stringValue(), kTags.at(name));
        // The oldest row has no older balance to check against. For the others the balance is the
        // one after the movement: with 12.50 moved, a top-up stands 1250 fen above the older row
        // and a purchase 1250 below it.
        if (i + 1 < rows.size()) {
            const long long amount = fen(rows[i]["amount"]);
            EXPECT_EQ(fen(rows[i]["balance"]), fen(rows[i + 1]["balance"]) + (kTags.at(name) == "0" ? amount : -amount));
        }
    }
    // Each name seen is already known to be in kTags, so equal sizes mean that every kind turned
    // up at least once.
    EXPECT_EQ(seen.size(), kTags.size());
}

// A user's trade records lead with the payments the simulator took of that user alone, newest first, whatever
// the way (a card, the fund page) and whatever the outcome (a declined one says why), before the invented rows.
TEST_F(PaymentWaysHandlers, TheRecordsListThePayersOwnPaymentsOfEveryWayAndOutcomeNewestFirst) {
    const std::string payer = "13800138000", other = "13900139000";
    const auto& pki = sim::TestPki::shared();
    // Unlike the fixture's ask, this sends the request as the given user, with that user's phone
    // and session, so two payers can be told apart in the records.
    auto post = [&](const std::string& user, const std::string& name,
                    std::vector<std::pair<std::string, std::string>> fields) {
        Envelope e;
        e.name = name;
        e.phone = user;
        e.token = backend.openSession(user);
        e.fields = std::move(fields);
        return sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
    };
    // Makes a new order of 300 fen for the user and pays it by card, with the PIN block built from
    // the order number and the given PIN. Both the order number and the reply code are returned,
    // as a declined payment is looked up in the records too.
    auto cardPayment = [&](const std::string& user, const std::string& pin) {
        sim::SimulatedOrder order;
        order.mobileNo = user;
        order.merchantId = "0000000002";
        order.productId = "0000000001";
        order.amount = 300;
        const std::string id = backend.addOrder(order);
        const auto reply = post(user, "DravikCardPay",
                                {{"cardInfo", "FF00001a0018"},
                                 {"cardPassword", simtest::encryptUnder(pki.cardKeyPem, simtest::pinBlock(id, pin))},
                                 {"orderId", id},
                                 {"orderAmt", "300"}});
        // EXPECT and not ASSERT, since an ASSERT returns without a value and can't stand in a
        // lambda that returns a pair. The line after it therefore copes with a missing reply.
        EXPECT_TRUE(reply);
        return std::pair{id, reply ? reply->child("respCode").value_or("") : ""};
    };
    sim::SimulatedUser account;
    account.mobileNo = payer;
    account.balance = sim::kDemoStartBalance;
    backend.addUser(account);  // the fund page pays from its balance
    // Sets the PIN that counts as right for the payments below, so "654321" is later declined.
    backend.setPresentedCard("6222020000000001", "123456");
    // The order of the payments matters: card, the other user's card, fund page, declined card.
    // The records list them backwards and must leave out the other user's, though it was taken
    // between two of the payer's own.
    const auto approved = cardPayment(payer, "123456");
    ASSERT_EQ(approved.second, "0000");
    ASSERT_EQ(cardPayment(other, "123456").second, "0000");
    const auto applied = post(payer, "CondominiumAssetsApply", {{"mobileNoCUS", payer}, {"amount", "1299"}});
    ASSERT_TRUE(applied);
    // The batch number is made by the application and plays the part of the order number: it is
    // what gets paid and what the record shows in account2.
    const std::string batch = applied->child("assetsbatchno").value_or("");
    const auto fund = post(payer, "CondominiumAssets", {{"assetsbatchno", batch}, {"orderAmt", "1299"}});
    ASSERT_EQ(fund ? fund->child("respCode") : std::nullopt, "0000");
    const auto declined = cardPayment(payer, "654321");
    ASSERT_EQ(declined.second, sim::kRespWrongCardPin);

    const auto reply = post(payer, "getDravikDetailNew", {{"mobileNo", payer}, {"offset", "0"}});
    const auto data = reply ? fnd::Json::read(reply->child("data").value_or("")) : std::nullopt;
    ASSERT_TRUE(data);
    const fnd::Value& rows = (*data)["resultBean"];
    ASSERT_GE(rows.count(), 4u);
    struct Row {
        std::string order, transName, status, amount, payTag, payer;
    };
    std::vector<Row> leading;
    for (size_t i = 0; i < 4; ++i) {
        const fnd::Value& r = rows[i];
        leading.push_back({r["account2"].stringValue(), r["transName"].stringValue(), r["status"].stringValue(),
                           r["amount"].stringValue(), r["payTag"].stringValue(), r["mobileno"].stringValue()});
    }
    // Amounts are the fen of the requests written as yuan, 300 as "3.00" and 1299 as "12.99". The
    // declined payment keeps its amount but has an empty payTag, as no money moved either way.
    const std::vector<Row> expected = {
        {declined.first, "刷卡消费", "失败：银行卡密码错误", "3.00", "", payer},
        {batch, "理财支付", "成功", "12.99", "1", payer},
        {approved.first, "刷卡消费", "成功", "3.00", "1", payer},
        // The invented movements follow.
        {rows[3]["account2"].stringValue(), "账户充值", "成功", "12.50", "0", "13800138000"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(leading[i].order, expected[i].order);
        EXPECT_EQ(leading[i].transName, expected[i].transName);
        EXPECT_EQ(leading[i].status, expected[i].status);
        EXPECT_EQ(leading[i].amount, expected[i].amount);
        EXPECT_EQ(leading[i].payTag, expected[i].payTag);
        EXPECT_EQ(leading[i].payer, expected[i].payer);
    }
    EXPECT_TRUE(rows[3]["account2"].stringValue().starts_with("6217****")) << "an invented row, not another payment";
}

// The fund page's assets batch is paid from its applicant's account balance: the balance falls by it, and the
// records show it taken from the account with the balance after it. A batch beyond the balance is refused as a
// balance payment is, pays nothing and takes nothing, and is listed as refused with the balance as it stands.
TEST_F(PaymentWaysHandlers, TheFundPagesBatchIsPaidFromTheApplicantsBalance) {
    const std::string payer = "13800138000";
    sim::SimulatedUser account;
    account.mobileNo = payer;
    account.balance = 100000;
    backend.addUser(account);
    // Applies for a batch and pays it with the same amount, returning the batch number with the
    // code and its text joined by a space. One comparison then covers both, as in "0000 支付成功".
    const auto applyAndPay = [&](const std::string& fen) {
        const auto applied = ask("CondominiumAssetsApply", {{"mobileNoCUS", payer}, {"amount", fen}});
        const std::string batch = applied ? applied->child("assetsbatchno").value_or("") : "";
        const auto paid = ask("CondominiumAssets", {{"merchantId", "0017000001"}, {"mobileNo", payer},
                                                    {"orderAmt", fen}, {"totalAmt", fen}, {"assetsbatchno", batch}});
        return std::pair{batch, paid ? paid->child("respCode").value_or("") + " " + paid->child("respDesc").value_or("")
                                     : std::string("unreadable")};
    };
    // One fen more than the balance of 100000, the smallest amount that must be refused. The order
    // made by the application stays "created" and the balance untouched.
    const auto beyond = applyAndPay("100001");
    EXPECT_EQ(beyond.second, "0030 账户余额不足");
    EXPECT_EQ(backend.order(beyond.first)->status, "created");
    EXPECT_EQ(backend.user(payer)->balance, 100000);
    const auto paid = applyAndPay("1250");
    EXPECT_EQ(paid.second, "0000 支付成功");
    EXPECT_EQ(backend.order(paid.first)->status, "paid");
    // 100000 - 1250 = 98750 fen. The refused batch before it took nothing, or this would be lower.
    EXPECT_EQ(backend.user(payer)->balance, 98750);
    EXPECT_EQ(ask("DravikAcctEnquiry", {{"mobileNo", payer}})->child("availableAmt"), "98750");

    const auto reply = ask("getDravikDetailNew", {{"mobileNo", payer}, {"offset", "0"}});
    const auto data = reply ? fnd::Json::read(reply->child("data").value_or("")) : std::nullopt;
    ASSERT_TRUE(data);
    const fnd::Value& rows = (*data)["resultBean"];
    ASSERT_GE(rows.count(), 2u);
    // Each row's order, name, status, amount, tag, way, paying account and balance after it.
    using Row = std::vector<std::string>;
    // Reads the row's values in the same order as the expected lists below, so a key added here
    // needs its value at the same place in both.
    const auto row = [&](size_t i) {
        Row out;
        for (const char* key : {"account2", "transName", "status", "amount", "payTag", "payType", "account", "balance"})
            out.push_back(rows[i][key].stringValue());
        return out;
    };
    EXPECT_EQ(row(0), (Row{paid.first, "理财支付", "成功", "12.50", "1", "账户支付", payer, "987.50"}));
    // The balance is the one at the time of the refusal, "1000.00", although the account holds
    // 987.50 by the time the records are asked for.
    EXPECT_EQ(row(1), (Row{beyond.first, "理财支付", "失败：账户余额不足", "1000.01", "", "账户支付", payer, "1000.00"}));
}

// Every payment taken is in the payer's records, whichever way paid it: also the ones taken outside a charge's
// reply, on the card-not-present partner's page and by the buyer's wallet paying a QR. The reply that named the
// page or made the QR is none, nor is a refused payment of either.
TEST_F(PaymentWaysHandlers, ThePartnersPageAndTheWalletsQrPaymentAreInTheRecords) {
    // Set before the page is asked for, because the payments below name the page by this address
    // with the id appended.
    fnd::Settings::current().set("backend.sim.noCardPayUrl", "https://nocard.test/pay");
    // Copies the fixture's order without touching its status, so it has to be called while that
    // order is still unpaid.
    const auto newOrder = [this] {
        sim::SimulatedOrder order = *backend.order(orderId);
        order.orderId.clear();
        return backend.addOrder(order);
    };
    const std::string byPage = orderId, byQr = newOrder();
    ASSERT_EQ(ask("NoCardPay", {{"orderId", byPage}, {"orderAmt", "500"}})->child("respCode"), "0000");
    // The amount is given twice in different units: orderAmt in fen, price in yuan.
    ASSERT_EQ(ask("DravikAlipay2", {{"orderId", byQr}, {"orderAmt", "500"}, {"price", "5"}, {"orderDesc", "demo"}})
                  ->child("respCode"),
              "0000");
    EXPECT_TRUE(backend.trades().empty()) << "a page named or a QR made is no payment";
    // The page is found by the "NC" id in its address and the QR by its text, "SIMQR" and the
    // order number. The page is paid first, so the wallet's payment must lead the records.
    ASSERT_TRUE(backend.noCardPagePaid("https://nocard.test/pay?id=NC" + byPage));
    ASSERT_EQ(backend.walletPays("SIMQR" + byQr), sim::WalletPayment::Paid);
    // Each order can be paid once. These second attempts must also leave no record, which is why
    // the third row below is expected to be an invented one.
    EXPECT_FALSE(backend.noCardPagePaid("https://nocard.test/pay?id=NC" + byPage));
    EXPECT_EQ(backend.walletPays("SIMQR" + byQr), sim::WalletPayment::Refused);

    const auto reply = ask("getDravikDetailNew", {{"mobileNo", "13800138000"}, {"offset", "0"}});
    const auto data = reply ? fnd::Json::read(reply->child("data").value_or("")) : std::nullopt;
    ASSERT_TRUE(data);
    const fnd::Value& rows = (*data)["resultBean"];
    struct Row {
        std::string order, transName, payType, status, amount, payTag;
    };
    const Row expected[] = {{byQr, "支付宝付款", "支付宝支付", "成功", "5.00", "1"},
                            {byPage, "无卡支付", "无卡支付", "成功", "5.00", "1"}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const fnd::Value& r = rows[i];
        EXPECT_EQ(r["account2"].stringValue(), expected[i].order);
        EXPECT_EQ(r["transName"].stringValue(), expected[i].transName);
        EXPECT_EQ(r["payType"].stringValue(), expected[i].payType);
        EXPECT_EQ(r["status"].stringValue(), expected[i].status);
        EXPECT_EQ(r["amount"].stringValue(), expected[i].amount);
        EXPECT_EQ(r["payTag"].stringValue(), expected[i].payTag);
    }
    EXPECT_TRUE(rows[2]["account2"].stringValue().starts_with("6217****")) << "an invented row, not another payment";
}

TEST(TestPkiNoCardPair, ReadsBackAndItsPublicHalfEncrypts) {
    const auto& pki = sim::TestPki::shared();
    const std::string publicKey = sim::TestPki::publicKeyPem(pki.noCardKeyPem);
    EXPECT_TRUE(publicKey.starts_with("-----BEGIN PUBLIC KEY-----\n"));
    // A hex digit holds 4 bits, so 256 digits stand for a modulus of 1024 bits.
    EXPECT_EQ(sim::TestPki::modulusHex(pki.noCardKeyPem).size(), 256u);
    // The two pairs must differ, or data encrypted under the card key would also be readable as
    // card-not-present data.
    EXPECT_NE(sim::TestPki::modulusHex(pki.noCardKeyPem), sim::TestPki::modulusHex(pki.cardKeyPem));
    EXPECT_EQ(sim::TestPki::publicKeyPem("not a key"), "");
    const std::string dir = fnd::Sandbox::tmp() + "/nocard-keys";
    ASSERT_TRUE(pki.writeTo(dir));
    const auto back = sim::TestPki::readFrom(dir);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->noCardKeyPem, pki.noCardKeyPem);
    // The other keys stay in the directory. Losing this one file is enough for readFrom to give
    // nothing instead of a partly filled set.
    std::filesystem::remove(dir + "/nocard.key");
    EXPECT_FALSE(sim::TestPki::readFrom(dir)) << "a directory of an older set is made anew";
}

}  // namespace
