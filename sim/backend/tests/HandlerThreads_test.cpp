// The simulator's stateful answers from several server threads at once, as its HTTP server gives them:
// passengers added to one book and gift packs opened while the histories are read. Each thread's requests
// keep their effect, and a pack opens once whoever asks first. Run freely under ThreadSanitizer
// (scripts/tsan), where a handler without its lock shows as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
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

}  // namespace
