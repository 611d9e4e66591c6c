// The simulator's word on how a credit card is repaid, through hand-built envelopes.
#include <gtest/gtest.h>

#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

constexpr const char* kCreditDemoUser = "13800138000";

// A first digit of 6 gives "01" and 5 gives "02". A card starting with 4 is still answered "0000",
// but with no payMode.
TEST(BankingCreditHandlers, QueryCreditInfoAnswersThePayModeByTheCardsFirstDigit) {
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey));
    sim::SimulatedUser user;
    user.mobileNo = kCreditDemoUser;
    backend.addUser(user);
    const std::string session = backend.openSession(kCreditDemoUser);
    struct Case {
        // Only whether this is empty matters: "s" is never sent, the loop puts the real session in
        // its place.
        const char* token;  // "" for no session
        const char* accountNo;
        const char* realName;
        const char* respCode;
        // nullopt demands that the reply has no payMode child at all; an empty one would fail.
        std::optional<std::string> payMode;
    };
    // The number must be digits only: 12 are accepted, 11 and 20 are refused, and so are 16 digits
    // written with spaces.
    const Case kCases[] = {
        {"s", "6259660012345678", "张三", "0000", "01"},
        {"s", "5100220033004400", "张三", "0000", "02"},
        {"s", "4000111122223333", "张三", "0000", std::nullopt},
        {"s", "625966001234", "张三", "0000", "01"},  // 12 digits
        {"s", "62596600123", "张三", "0071", std::nullopt},
        {"s", "62596600123456789012", "张三", "0071", std::nullopt},
        {"s", "6259 6600 1234 5678", "张三", "0071", std::nullopt},
        {"s", "6259660012345678", "", "0072", std::nullopt},
        {"", "6259660012345678", "张三", "0066", std::nullopt},
    };
    for (const auto& c : kCases) {
        simtest::Envelope e;
        e.name = "QueryCreditInfo";
        e.token = *c.token ? session : "";
        e.fields = {{"mobileNo", kCreditDemoUser}, {"realName", c.realName}, {"accountNo", c.accountNo}};
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        // An unreadable reply ends the test here, because the lines below dereference it.
        ASSERT_TRUE(reply) << c.accountNo;
        EXPECT_EQ(reply->child("respCode"), c.respCode) << c.accountNo;
        EXPECT_EQ(reply->child("payMode"), c.payMode) << c.accountNo;
    }
}

}  // namespace
