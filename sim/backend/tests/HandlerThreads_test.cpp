// The simulator's stateful answers from several server threads at once, as its HTTP server gives them:
// passengers added to one book, train orders made and gift packs opened while the lists are read. Each
// thread's requests keep their effect, and a pack opens once whoever asks first. Run freely under
// ThreadSanitizer (scripts/tsan), where a handler without its lock shows as a race. And an order charged by
// several ways at the same instant is paid once.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Thread.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

constexpr const char* kThreadsDemoUser = "13800138000";
constexpr int kThreadsCount = 4;

class HandlerThreads : public ::testing::Test {
protected:
    HandlerThreads() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        sim::SimulatedUser user;
        user.mobileNo = kThreadsDemoUser;
        user.password = "pass";
        backend.addUser(user);
        token = backend.openSession(kThreadsDemoUser);
    }
    // The reply's code and its JSON payload.
    std::pair<std::string, fnd::Value> ask(const std::string& name,
                                           std::vector<std::pair<std::string, std::string>> fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = token;
        e.fields = std::move(fields);
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        if (!reply) return {"(unreadable)", {}};
        return {reply->child("respCode").value_or(""),
                fnd::Json::read(reply->child("data").value_or("")).value_or(fnd::Value())};
    }
    // Runs the body on kThreadsCount platform threads at once and waits for all of them.
    static void onThreads(const std::function<void(int)>& body) {
        std::vector<fnd::Thread> threads;
        for (int i = 0; i < kThreadsCount; ++i)
            threads.push_back(fnd::Thread::start("server." + std::to_string(i), [&body, i] { body(i); }));
        for (const auto& thread : threads) thread.join();
    }

    sim::BackendSimulator backend;
    std::string token;
};

TEST_F(HandlerThreads, PassengersAddedAtOnceAllJoinTheBook) {
    const size_t before = ask("GetHistoryLinkManInfo", {{"mobileNo", kThreadsDemoUser}}).second["resultBean"].count();
    constexpr int kEach = 5;
    std::atomic<int> saved{0};
    onThreads([&](int thread) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = "乘客" + std::to_string(thread) + "-" + std::to_string(i);
            const auto answer = ask("SaveLinkManInfo", {{"mobileNo", kThreadsDemoUser}, {"linkManName", name},
                                                        {"cardType", "1"}, {"cardNum", "11010519900307122" + std::to_string(i)},
                                                        {"linkManType", "1"}});
            saved += answer.first == "0000";
            ask("GetHistoryLinkManInfo", {{"mobileNo", kThreadsDemoUser}});
        }
    });
    EXPECT_EQ(saved.load(), kThreadsCount * kEach);
    const fnd::Value book = ask("GetHistoryLinkManInfo", {{"mobileNo", kThreadsDemoUser}}).second["resultBean"];
    ASSERT_EQ(book.count(), before + kThreadsCount * kEach);
    std::set<std::string> ids;
    for (size_t i = 0; i < book.count(); ++i) ids.insert(book[i]["CID"].stringValue());
    EXPECT_EQ(ids.size(), book.count()) << "every passenger has a number of its own";
}

TEST_F(HandlerThreads, TrainOrdersMadeAtOnceAreAllListed) {
    const auto listed = [&] {
        return ask("GetHistoryOrderList", {{"mobileNo", kThreadsDemoUser}, {"page", "1"}, {"pageSize", "100"}})
            .second["resultBean"]["DATA"];
    };
    const size_t before = listed().count();
    constexpr int kEach = 4;
    std::atomic<int> made{0};
    onThreads([&](int) {
        for (int i = 0; i < kEach; ++i) {
            const auto answer =
                ask("SaveTrainOrderInfo", {{"mobileNo", kThreadsDemoUser},
                                           {"trainInfo", "G101|2027-01-05|北京南|上海虹桥|07:00|12:40"},
                                           {"passenageInfo", "张三|1|110105199003071221|1|二等座|O|553.0|1|0|0"}});
            made += answer.first == "0000";
            listed();
        }
    });
    EXPECT_EQ(made.load(), kThreadsCount * kEach);
    const fnd::Value orders = listed();
    ASSERT_EQ(orders.count(), before + kThreadsCount * kEach);
    std::set<std::string> ids;  // of the user's own orders, listed after the invented ones
    for (size_t i = before; i < orders.count(); ++i) ids.insert(orders[i]["ORDERID"].stringValue());
    EXPECT_EQ(ids.size(), size_t(kThreadsCount * kEach)) << "every order has a number of its own";
}

TEST_F(HandlerThreads, APackOpensOnceWhoeverAsksFirst) {
    std::atomic<int> opened{0}, alreadyOpen{0};
    onThreads([&](int) {
        for (const char* pack : {"GB0001", "GB0002"}) {
            const auto answer = ask("QmOpenGiftBag", {{"giftId", pack}, {"mobileNo", kThreadsDemoUser}});
            opened += answer.first == "0000";
            alreadyOpen += answer.first == "0302";
            ask("DVGetRecverTradeInfo", {{"mobileNo", kThreadsDemoUser}});
        }
    });
    EXPECT_EQ(opened.load(), 2);
    EXPECT_EQ(alreadyOpen.load(), 2 * kThreadsCount - 2);
    const fnd::Value list = ask("DVGetRecverTradeInfo", {{"mobileNo", kThreadsDemoUser}}).second["list"];
    for (size_t i = 0; i < list.count(); ++i) {
        const std::string id = list[i]["bagid"].stringValue();
        if (id == "GB0001" || id == "GB0002") {
            EXPECT_EQ(list[i]["status"].stringValue(), "2") << id;
        }
    }
}

// Charges of one order that arrive at the same instant, each on a thread of the HTTP library's own as the
// server takes them: whichever ways they take, the order is paid once and every other charge is refused. The
// threads run beside the test world's, not by its turns, so that the charges truly meet.
class OnePayment : public HandlerThreads {
protected:
    static constexpr int kRounds = 24;
    static constexpr long long kAmount = 500;  // fen
    static constexpr const char* kAmountText = "500";

    // One charge of an order, built before the race: what it did (its reply code or, for the partner's page
    // and the wallet, "paid" or "refused"), the refusal it must meet when another charge paid first, and the
    // request it posts (none for the page and the wallet).
    struct Charge {
        std::function<std::string()> go;
        std::string refusal;
        std::string request;
    };

    // Runs the charges, each on a thread of its own. A posted charge first reads its envelope, signature and
    // secret fields, the page and the wallet go straight to the order: so they are held until the posted
    // charge shows in the simulator's log, that is when its handler begins, and meet it there.
    std::vector<std::string> atOnce(const Charge& posted, const std::vector<Charge>& quick) {
        std::vector<std::string> outcomes(quick.size() + 1);
        std::atomic<bool> postedDone{false};
        std::atomic<size_t> done{0};
        const auto underWay = [&] {
            if (postedDone) return true;
            for (const auto& r : backend.requests())
                if (r.name == posted.request) return true;
            return false;
        };
        // The posted charge is taken first, so that no thread waits for it while it waits for a thread.
        racers.pool.enqueue([&] {
            outcomes[0] = posted.go();
            postedDone = true;
            ++done;
        });
        for (size_t i = 0; i < quick.size(); ++i) {
            racers.pool.enqueue([&, i] {
                while (!underWay()) std::this_thread::yield();
                outcomes[i + 1] = quick[i].go();
                ++done;
            });
        }
        while (done.load() < outcomes.size()) std::this_thread::yield();
        return outcomes;
    }

    // The threads, started once for every round (a start is slow under the sanitizers).
    struct Racers {
        httplib::ThreadPool pool{5};
        ~Racers() { pool.shutdown(); }
    } racers;

    // An assets batch of the user's: an order the fund page names by its batch number and the other ways by
    // its order id.
    std::string newBatch() {
        simtest::Envelope e;
        e.name = "CondominiumAssetsApply";
        e.token = token;
        e.fields = {{"mobileNoCUS", kThreadsDemoUser}, {"amount", kAmountText}};
        const auto xml = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        return xml ? xml->child("assetsbatchno").value_or("") : "";
    }
    Charge post(const std::string& name, std::vector<std::pair<std::string, std::string>> fields, std::string refusal) {
        simtest::Envelope e;
        e.name = name;
        e.token = token;
        e.fields = std::move(fields);
        return {[this, form = e.form()] {
                    const auto xml = sim::RequestEnvelope::parse(backend.handleApiPost(form).body);
                    return xml ? xml->child("respCode").value_or("") : std::string("(unreadable)");
                },
                std::move(refusal), name};
    }
    Charge byFundPage(const std::string& batch) {
        return post("CondominiumAssets", {{"assetsbatchno", batch}, {"orderAmt", kAmountText}}, "0044");
    }
    Charge byBuyerCode(const std::string& orderId) {
        return post("DravikAlipay1", {{"orderId", orderId}, {"orderAmt", kAmountText}, {"price", "5"},
                                      {"dynamicId", "281234567890123456"}, {"orderDesc", "demo"}},
                    "0083");
    }
    Charge byBalance(const std::string& orderId) {
        const auto& pki = sim::TestPki::shared();
        return post("DravikAcctPay",
                    {{"mobileNo", kThreadsDemoUser},
                     {"password", simtest::encryptUnder(pki.registKeyPem, simtest::passwordBlock("pass", kThreadsDemoUser))},
                     {"mobileMac", "246810"}, {"orderId", orderId}, {"orderAmt", kAmountText}},
                    "0044");
    }
    Charge byCard(const std::string& orderId) {
        const auto& pki = sim::TestPki::shared();
        return post("DravikCardPay",
                    {{"cardInfo", "FF00001a0018"},
                     {"cardPassword", simtest::encryptUnder(pki.cardKeyPem, simtest::pinBlock(orderId, "123456"))},
                     {"orderId", orderId}, {"orderAmt", kAmountText}},
                    "0044");
    }
    Charge byWallet(const std::string& orderId) {
        return {[this, qr = "SIMQR" + orderId] { return std::string(backend.walletPays(qr) == sim::WalletPayment::Paid ? "paid" : "refused"); },
                "refused", ""};
    }
    Charge byPartnerPage(const std::string& orderId) {
        return {[this, url = "https://nocard.test/pay?id=NC" + orderId] {
                    return std::string(backend.noCardPagePaid(url) ? "paid" : "refused");
                },
                "refused", ""};
    }
};

// Each round an order (an assets batch, which every way can name) whose QR is shown is charged by one posted
// way (the fund page, the buyer's code, the account balance or a card, in turn) and at the same time by the
// wallet scanning the QR and on the partner's page, twice each. The balance is debited only for the orders a charge
// from it (the balance's own, the fund page's) paid.
TEST_F(OnePayment, ChargesOfOneOrderAtTheSameInstantPayItOnce) {
    fnd::Settings::current().set("backend.sim.noCardPayUrl", "https://nocard.test/pay");
    constexpr long long kBalance = kAmount * kRounds;
    sim::SimulatedUser payer = *backend.user(kThreadsDemoUser);
    payer.balance = kBalance;
    backend.addUser(payer);
    const std::function<Charge(const std::string&)> posted[] = {
        [this](const std::string& id) { return byFundPage(id); }, [this](const std::string& id) { return byBuyerCode(id); },
        [this](const std::string& id) { return byBalance(id); }, [this](const std::string& id) { return byCard(id); }};
    int twice = 0, balancePaid = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        backend.clearRequests();  // the log each charge's partners watch
        const std::string id = newBatch();
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(ask("DravikAlipay2", {{"orderId", id}, {"orderAmt", kAmountText}, {"price", "5"}, {"orderDesc", "demo"}})
                      .first,
                  "0000");
        ASSERT_EQ(ask("GetMobileMac", {{"mobileNo", kThreadsDemoUser}, {"appType", "DravikAcctPay"}}).first, "0000");
        const Charge first = posted[round % std::size(posted)](id);
        const std::vector<Charge> quick{byWallet(id), byPartnerPage(id), byWallet(id), byPartnerPage(id)};
        const std::vector<std::string> outcomes = atOnce(first, quick);
        int paid = 0;
        for (size_t i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i] == "0000" || outcomes[i] == "paid") {
                ++paid;
            } else {
                EXPECT_EQ(outcomes[i], i == 0 ? first.refusal : quick[i - 1].refusal) << "charge " << i;
            }
        }
        // The balance pays by its own way and the fund page's.
        balancePaid += (first.request == "DravikAcctPay" || first.request == "CondominiumAssets") && outcomes[0] == "0000";
        twice += paid > 1;
        EXPECT_EQ(paid, 1) << ::testing::PrintToString(outcomes);
        EXPECT_EQ(backend.order(id)->status, "paid");
    }
    EXPECT_EQ(twice, 0) << "rounds whose order was paid more than once";
    EXPECT_EQ(backend.user(kThreadsDemoUser)->balance, kBalance - kAmount * balancePaid);
}

}  // namespace
