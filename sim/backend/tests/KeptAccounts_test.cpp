// What the simulator keeps in its order directory besides the orders: the accounts' money, the payments it
// took, and the ports its embedded run listened on; and how it treats those files when they do not read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/KeptFiles.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

constexpr const char* kPayer = "13800138000";
constexpr const char* kPassword = "demo-pass";

void write(const std::string& path, const std::string& text) {
    ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

std::string said(const fnd::LogCapture& log) {
    std::string out;
    for (const std::string& line : log.messages()) out += line + "\n";
    return out;
}

std::string read(const std::string& path) {
    const auto bytes = fnd::Sandbox::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

class KeptAccounts : public ::testing::Test {
protected:
    KeptAccounts() : config(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        config.orderDirectory = fnd::Sandbox::tmp() + "/backend";
        std::filesystem::create_directories(config.orderDirectory);
        auto& settings = fnd::Settings::current();
        settings.set("backend.sim.demoUser.mobileNo", kPayer);
        settings.set("backend.sim.demoUser.password", kPassword);
    }

    // A simulator on the directory with the demo account of the settings, as the embedded one starts.
    std::unique_ptr<sim::BackendSimulator> startSimulator() {
        auto backend = std::make_unique<sim::BackendSimulator>(config);
        backend->addDemoUserFromSettings();
        return backend;
    }

    static std::optional<sim::RequestEnvelope> ask(sim::BackendSimulator& backend, const std::string& name,
                                                   std::vector<std::pair<std::string, std::string>> fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = backend.openSession(kPayer);
        e.fields = std::move(fields);
        return sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
    }

    // Pays a new order of the amount from the demo account's balance, the back end answering `code`; its id.
    static std::string payFromBalance(sim::BackendSimulator& backend, long long fen, const std::string& code = "0000") {
        sim::SimulatedOrder order;
        order.mobileNo = kPayer;
        order.merchantId = sim::kDemoShopMerchantId;
        order.productId = "0000000001";
        order.amount = fen;
        const std::string id = backend.addOrder(order);
        const auto mac = ask(backend, "GetMobileMac", {{"mobileNo", kPayer}, {"appType", "DravikAcctPay"}});
        EXPECT_EQ(mac ? mac->child("respCode") : std::nullopt, "0000");
        const std::string block =
            simtest::encryptUnder(sim::TestPki::shared().registKeyPem, simtest::passwordBlock(kPassword, kPayer));
        const auto paid = ask(backend, "DravikAcctPay",
                              {{"mobileNo", kPayer}, {"password", block}, {"mobileMac", "246810"}, {"orderId", id},
                               {"orderAmt", std::to_string(fen)}});
        EXPECT_EQ(paid ? paid->child("respCode") : std::nullopt, code);
        if (code == sim::kRespMoneyUnreadable) {
            EXPECT_EQ(paid ? paid->child("respDesc") : std::nullopt, sim::kDescMoneyUnreadable);
        }
        return id;
    }

    // The first row of the payer's trade records.
    static fnd::Value newestRecord(sim::BackendSimulator& backend) {
        const auto reply = ask(backend, "getDravikDetailNew", {{"mobileNo", kPayer}, {"offset", "0"}});
        const auto data = reply ? fnd::Json::read(reply->child("data").value_or("")) : std::nullopt;
        return data ? (*data)["resultBean"][0] : fnd::Value();
    }

    sim::BackendConfig config;
};

// A back end never forgets a debit: 19.99 paid from the balance stays paid, and its record stays listed, when the
// simulator starts again on its directory and the demo account is added with its starting money again.
TEST_F(KeptAccounts, ABalancePaymentIsKeptAcrossARestart) {
    std::string orderId;
    {
        auto backend = startSimulator();
        ASSERT_EQ(backend->user(kPayer)->balance, 100000);
        orderId = payFromBalance(*backend, 1999);
        ASSERT_TRUE(backend->debitPoints(kPayer, 250));
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto again = startSimulator();
        EXPECT_EQ(again->user(kPayer)->balance, 98001);
        EXPECT_EQ(again->user(kPayer)->points, 99750);
        ASSERT_EQ(again->trades().size(), 1u);
        const fnd::Value row = newestRecord(*again);
        EXPECT_EQ(row["transName"].stringValue(), "余额支付");
        EXPECT_EQ(row["account2"].stringValue(), orderId);
        EXPECT_EQ(row["amount"].stringValue(), "19.99");
        EXPECT_EQ(row["balance"].stringValue(), "980.01");
        EXPECT_EQ(row["status"].stringValue(), "成功");
    }
    // The same money is not there to spend twice: the next payment starts from what is left.
    auto third = startSimulator();
    payFromBalance(*third, 1);
    EXPECT_EQ(third->user(kPayer)->balance, 98000);
    // A closed account is forgotten with its money: opened again, it starts as it is added.
    ASSERT_TRUE(third->removeUser(kPayer));
    third->addDemoUserFromSettings();
    EXPECT_EQ(third->user(kPayer)->balance, 100000);

    // Without a directory nothing is kept.
    sim::BackendConfig memoryOnly = config;
    memoryOnly.orderDirectory.clear();
    sim::BackendSimulator inMemory(memoryOnly);
    inMemory.addDemoUserFromSettings();
    EXPECT_EQ(inMemory.user(kPayer)->balance, 100000);
    EXPECT_TRUE(inMemory.trades().empty());
}

// A kept file of money that does not read is never read as no money, nor as the money the settings give: it is said
// in the log and set aside under a name of its own (never overwritten), and no balance payment goes through, with
// the reason; kept trade records and kept orders that do not read (in a single entry) are set aside the same way,
// and the payments go on. The file written in its place leaves the one set aside as it was.
TEST_F(KeptAccounts, KeptMoneyThatDoesNotReadIsSetAsideNeverReadAsEmpty) {
    const std::string accounts = config.orderDirectory + "/accounts.json";
    const std::string trades = config.orderDirectory + "/trades.json";
    const std::string orders = config.orderDirectory + "/orders.json";
    struct Case {
        const char* what;
        std::string file;
        std::string text;
        const char* logged;
    };
    const std::string goodTrade = R"({"requestName": "DravikAcctPay", "mobileNo": "13800138000", "orderId": "SIM000000000001",
        "merchantId": "0000000002", "amount": 1999, "respCode": "0000", "respDesc": "", "cardNo": "", "balance": 98001,
        "date": "20261215", "time": "101010"})";
    const Case kCases[] = {
        {"accounts, not JSON", accounts, R"({"accounts": [{"mobileNo": "13800138000", "bal)", "the kept accounts in "},
        {"accounts, empty", accounts, "", "the kept accounts in "},
        {"accounts, no list", accounts, R"({"accounts": {}})", "the kept accounts in "},
        {"accounts, a balance as text", accounts, R"({"accounts": [{"mobileNo": "13800138000", "balance": "98001", "points": 0}]})",
         "the kept accounts in "},
        {"accounts, a balance missing", accounts, R"({"accounts": [{"mobileNo": "13800138000", "points": 0}]})",
         "the kept accounts in "},
        {"accounts, a balance with a fraction", accounts,
         R"({"accounts": [{"mobileNo": "13800138000", "balance": 980.01, "points": 0}]})", "the kept accounts in "},
        {"accounts, one good entry and one without a number", accounts,
         R"({"accounts": [{"mobileNo": "13800138000", "balance": 5, "points": 0}, {"balance": 1, "points": 0}]})",
         "the kept accounts in "},
        {"accounts, a negative balance", accounts, R"({"accounts": [{"mobileNo": "13800138000", "balance": -1, "points": 0}]})",
         "the kept accounts in "},
        {"accounts, a balance beyond any the settings give", accounts,
         R"({"accounts": [{"mobileNo": "13800138000", "balance": 9000000000000, "points": 0}]})", "the kept accounts in "},
        {"accounts, negative points", accounts, R"({"accounts": [{"mobileNo": "13800138000", "balance": 5, "points": -7}]})",
         "the kept accounts in "},
        {"accounts, PIN tries that are not a count", accounts,
         R"({"accounts": [], "cardPinTries": [{"cardMac": "ab", "wrong": "three"}]})", "the kept accounts in "},
        {"trades, not an object", trades, "[1]", "the kept trade records in "},
        {"trades, an amount as text", trades,
         R"({"trades": [{"requestName": "DravikAcctPay", "mobileNo": "13800138000", "amount": "19.99"}]})",
         "the kept trade records in "},
        {"trades, a good record and a number for a name", trades,
         R"({"trades": [)" + goodTrade + R"(, {"requestName": 5, "mobileNo": "13800138000", "amount": 1}]})",
         "the kept trade records in "},
        // The orders are kept the same way: one entry that does not read is the whole file's.
        {"orders, a good order and an amount as text", orders,
         R"({"nextOrder": 3, "orders": [{"orderId": "SIM000000000001", "amount": 5}, {"orderId": "SIM000000000002", "amount": "5"}]})",
         "the kept orders in "},
        {"orders, an order without its id", orders, R"({"orders": [{"amount": 5, "status": "paid"}]})", "the kept orders in "},
        {"orders, an Alipay order in no state it is kept in", orders,
         R"({"orders": [], "alipayOrders": [{"outTradeNo": "SIM000000000001", "state": "6", "date": "", "time": "",
             "price": "", "totalfee": "", "cmobile": "", "payableUntil": 0}]})",
         "the kept orders in "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(config.orderDirectory);
        std::filesystem::create_directories(config.orderDirectory);
        write(c.file, c.text);
        write(c.file + ".unreadable", "earlier");
        fnd::LogCapture log;
        auto backend = startSimulator();
        EXPECT_TRUE(log.contains(std::string(c.logged) + c.file + " do not read")) << said(log);
        EXPECT_EQ(read(c.file + ".unreadable.1"), c.text);
        EXPECT_EQ(read(c.file + ".unreadable"), "earlier");
        const bool money = c.file == accounts;
        EXPECT_EQ(backend->moneyReads(kPayer), !money);
        EXPECT_TRUE(backend->trades().empty());
        EXPECT_FALSE(backend->order("SIM000000000001"));
        payFromBalance(*backend, 1999, money ? sim::kRespMoneyUnreadable : "0000");
        EXPECT_EQ(backend->user(kPayer)->balance, money ? 100000 : 98001) << "nothing moved";
        EXPECT_NE(read(c.file), "<none>");
        EXPECT_EQ(read(c.file + ".unreadable.1"), c.text);
    }

    // Files that read are taken as they stand.
    std::filesystem::remove_all(config.orderDirectory);
    std::filesystem::create_directories(config.orderDirectory);
    write(accounts, R"({"accounts": [{"mobileNo": "13800138000", "balance": 98001, "points": 7}]})");
    write(trades, R"({"trades": [)" + goodTrade + "]}");
    fnd::LogCapture log;
    auto backend = startSimulator();
    EXPECT_FALSE(log.contains("do not read")) << said(log);
    EXPECT_EQ(backend->user(kPayer)->balance, 98001);
    EXPECT_EQ(backend->user(kPayer)->points, 7);
    ASSERT_EQ(backend->trades().size(), 1u);
    EXPECT_EQ(backend->trades()[0].balance, 98001);
    EXPECT_EQ(backend->trades()[0].date, "20261215");
}

// Money that did not read stays no money across restarts, whatever the settings give, and every way it could move
// is refused with the reason: until the file set aside is mended and put back in its place.
TEST_F(KeptAccounts, MoneyThatDidNotReadMovesNoMoreUntilTheFileIsMended) {
    const std::string accounts = config.orderDirectory + "/accounts.json";
    {
        auto backend = startSimulator();
        payFromBalance(*backend, 1999);
    }
    const std::string kept = read(accounts);
    write(accounts, R"({"accounts": [{"mobileNo": "13800138000", "balance": -500, "points": 0}]})");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto backend = startSimulator();
        EXPECT_FALSE(backend->moneyReads(kPayer));
        payFromBalance(*backend, 1999, sim::kRespMoneyUnreadable);
        const auto enquiry = ask(*backend, "DravikAcctEnquiry", {{"mobileNo", kPayer}});
        EXPECT_EQ(enquiry ? enquiry->child("respCode") : std::nullopt, sim::kRespMoneyUnreadable);
        const auto points = ask(*backend, "PointsExchange", {{"mobileNo", kPayer}, {"orderId", "P1"}, {"orderAmt", "100"}});
        EXPECT_EQ(points ? points->child("respCode") : std::nullopt, sim::kRespMoneyUnreadable);
        EXPECT_FALSE(backend->debit(kPayer, 1));
        EXPECT_FALSE(backend->debitPoints(kPayer, 1));
    }
    // Mended: the file set aside, put right, goes back in its place.
    write(accounts + ".unreadable", kept);
    std::filesystem::rename(accounts + ".unreadable", accounts);
    auto mended = startSimulator();
    EXPECT_TRUE(mended->moneyReads(kPayer));
    EXPECT_EQ(mended->user(kPayer)->balance, 98001);
    payFromBalance(*mended, 1);
    EXPECT_EQ(mended->user(kPayer)->balance, 98000);
}

// Every file the simulator keeps is opened as a plain file, never through a link nor waited on as a pipe: a link, a
// pipe or a directory in a kept file's place is not read (the log says what it is) and is set aside as a file that
// does not read is, the link's target left as it was; what is written next is a new plain file in its place. The
// ports' file is not read either, and the embedded simulator's ports are written as a plain file in its place (or
// not at all, in a directory's).
TEST_F(KeptAccounts, WhatStandsInAKeptFilesPlaceThatIsNoPlainFileIsNeitherReadNorFollowed) {
    namespace fs = std::filesystem;
    const std::string elsewhere = fnd::Sandbox::tmp() + "/not-the-simulators";
    const std::string theirs = R"({"accounts": [{"mobileNo": "13800138000", "balance": 5, "points": 0}], "orders": []})";
    struct Kind {
        const char* kind;
        void (*plant)(const std::string& path, const std::string& target);
    };
    const Kind kKinds[] = {
        {"a symbolic link", [](const std::string& path, const std::string& target) { fs::create_symlink(target, path); }},
        {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a directory", [](const std::string& path, const std::string&) { fs::create_directory(path); }},
    };
    struct Place {
        const char* name;
        const char* what;
        bool money;  // the accounts' money, which moves no more while its file set aside lies there
    };
    const Place kPlaces[] = {
        {"orders.json", "orders", false},
        {"order-numbers.json", "order numbers", false},
        {"accounts.json", "accounts", true},
        {"trades.json", "trade records", false},
    };
    for (const Kind& k : kKinds) {
        for (const Place& p : kPlaces) {
            SCOPED_TRACE(std::string(p.name) + ", " + k.kind);
            fs::remove_all(config.orderDirectory);
            fs::create_directories(config.orderDirectory);
            const std::string path = config.orderDirectory + "/" + p.name;
            write(elsewhere, theirs);
            k.plant(path, elsewhere);
            fnd::LogCapture log;
            auto backend = startSimulator();
            EXPECT_TRUE(log.contains("the kept " + std::string(p.what) + " in " + path + " do not read (it is " +
                                     k.kind + ", not a plain file): none read; the file is kept as " + path +
                                     ".unreadable"))
                << said(log);
            EXPECT_EQ(sim::kept::notPlain(path + ".unreadable"), k.kind) << "not set aside as it stood";
            payFromBalance(*backend, 1999, p.money ? sim::kRespMoneyUnreadable : "0000");
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "not written as a plain file";
            EXPECT_EQ(read(elsewhere), theirs) << "written through the link";
        }
        // The ports' file: not read, and the embedded simulator's ports replace it as a plain file.
        SCOPED_TRACE(std::string("ports.json, ") + k.kind);
        fs::remove_all(config.orderDirectory);
        ASSERT_TRUE(sim::TestPki::shared().writeTo(config.orderDirectory));
        const std::string ports = config.orderDirectory + "/ports.json";
        write(elsewhere, R"({"apiPort": 40001, "newsPort": 40002})");
        k.plant(ports, elsewhere);
        {
            fnd::LogCapture log;
            EXPECT_EQ(sim::keptPorts(config.orderDirectory), std::nullopt);
            EXPECT_TRUE(log.contains("the ports kept in " + ports + " are not read: it is " + k.kind + ", not a plain file"))
                << said(log);
        }
        auto& settings = fnd::Settings::current();
        settings.set("backend.sim.embedded", "true");
        settings.set("backend.sim.keyDirectory", config.orderDirectory);
        auto embedded = sim::BackendSimulator::startEmbedded();
        ASSERT_NE(embedded, nullptr);
        EXPECT_EQ(read(elsewhere), R"({"apiPort": 40001, "newsPort": 40002})") << "written through the link";
        if (std::string(k.kind) == "a directory") {
            EXPECT_EQ(sim::kept::notPlain(ports), "a directory");
        } else {
            EXPECT_EQ(sim::keptPorts(config.orderDirectory), std::pair(embedded->apiPort(), embedded->newsPort()));
        }
        embedded.reset();
        settings.set("backend.sim.embedded", "false");
    }
}

// The ports of the embedded simulator's last run are read as written and checked as numbers before anything
// narrows them: a port past the range of an int is no port, not the port it wraps to.
TEST_F(KeptAccounts, KeptPortsAreRangeCheckedAsRead) {
    const std::string ports = config.orderDirectory + "/ports.json";
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> read;
    };
    const Case kCases[] = {
        {R"({"apiPort": 40001, "newsPort": 40002})", std::pair{40001, 40002}},
        {R"({"apiPort": 1, "newsPort": 65535})", std::pair{1, 65535}},
        {R"({"apiPort": 4294967297, "newsPort": 40002})", std::nullopt},  // 2^32 + 1
        {R"({"apiPort": 40001, "newsPort": 4294967296})", std::nullopt},
        {R"({"apiPort": 65536, "newsPort": 40002})", std::nullopt},
        {R"({"apiPort": 0, "newsPort": 40002})", std::nullopt},
        {R"({"apiPort": -40001, "newsPort": 40002})", std::nullopt},
        {R"({"apiPort": "40001", "newsPort": 40002})", std::nullopt},
        {R"({"apiPort": 40001.5, "newsPort": 40002})", std::nullopt},
        {R"({"apiPort": 40001})", std::nullopt},
        {"[40001, 40002]", std::nullopt},
    };
    EXPECT_EQ(sim::keptPorts(config.orderDirectory), std::nullopt) << "no file";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        write(ports, c.text);
        EXPECT_EQ(sim::keptPorts(config.orderDirectory), c.read);
    }
}

}  // namespace
