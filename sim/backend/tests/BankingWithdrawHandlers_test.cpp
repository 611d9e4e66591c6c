// The simulator's withdrawal through hand-built envelopes: the legal identity recorded once, the fast fee
// rule, the cash-out's refusals by their codes and what an accepted one takes from the balance, and the
// balance enquiry's fast limit.
#include <gtest/gtest.h>

#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/FeatureHandlers.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

constexpr const char* kWithdrawDemoUser = "13800138000";
// Set as the simulator's code in the settings, so the tests know what GetMobileMac will have sent.
constexpr const char* kWithdrawMobileMac = "246810";
// Twice the fast limit of 50000, so a fast cash-out of 50001 is refused for the limit while the
// balance would still cover it.
constexpr long long kBalance = 100000;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Each test gets its own fixture and so its own back end, which lets one test empty the balance
// without disturbing the others.
class BankingWithdrawHandlers : public ::testing::Test {
protected:
    BankingWithdrawHandlers() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        fnd::Settings::current().set("backend.sim.mobileMac", kWithdrawMobileMac);
        sim::SimulatedUser user;
        user.mobileNo = kWithdrawDemoUser;
        user.password = "login-pass";
        user.authenFlag = "0";
        user.balance = kBalance;
        backend.addUser(user);
        token = backend.openSession(kWithdrawDemoUser);
    }
    // The block is built from the password and the demo user's number, so it does not serve for
    // another user, whose block has to be built separately.
    static std::string block(const std::string& password) {
        return simtest::encryptUnder(sim::TestPki::shared().registKeyPem,
                                     simtest::passwordBlock(password, kWithdrawDemoUser));
    }
    // An unreadable reply is reported and replaced by an empty envelope, so the caller's own
    // comparisons still run instead of dereferencing nothing.
    sim::RequestEnvelope ask(const std::string& name, Fields fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = token;
        e.fields = std::move(fields);
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        EXPECT_TRUE(reply) << name;
        return reply.value_or(sim::RequestEnvelope{});
    }
    std::string code(const std::string& name, Fields fields) { return ask(name, std::move(fields)).child("respCode").value_or(""); }
    // Works on a copy, so the good request stays intact and each case differs from it in one
    // field. It only replaces a key that is present; an absent one is not added.
    static Fields with(Fields fields, const std::string& key, const std::string& value) {
        for (auto& [k, v] : fields)
            if (k == key) v = value;
        return fields;
    }

    sim::BackendSimulator backend;
    std::string token;
};

TEST_F(BankingWithdrawHandlers, TheLegalIdentityIsRecordedOnceAndThenReadBack) {
    auto query = ask("QueryUserCash", {{"mobileNo", kWithdrawDemoUser}});
    EXPECT_EQ(query.child("respCode"), "0000");
    EXPECT_FALSE(query.child("realName")) << "no name on record yet";

    const Fields good{{"mobileNo", kWithdrawDemoUser}, {"realName", "李四"}, {"certPid", "11010119900101123X"},
                      {"email", "li@example.com"}, {"certType", "01"}};
    struct Case {
        const char* field;
        const char* value;
        const char* respCode;
    };
    // The two bad certPid values are one of 19 characters and one with an X at the front. The good
    // one has 18 with the X at the end.
    const Case kCases[] = {
        {"mobileNo", "13900000000", "0077"},
        {"realName", "", "0083"},
        {"certPid", "1101011990010112345", "0084"},
        {"certPid", "X1010119900101123X", "0084"},
        {"email", "li.example.com", "0085"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(code("UserUpdateInfo", with(good, c.field, c.value)), c.respCode) << c.field << "=" << c.value;
        // A refused update must leave the user without an identity, otherwise the good request
        // after the loop would meet the "0082" of a second recording.
        EXPECT_EQ(backend.user(kWithdrawDemoUser)->authenFlag, "0");
    }
    auto updated = ask("UserUpdateInfo", good);
    EXPECT_EQ(updated.child("respCode"), "0000");
    EXPECT_EQ(updated.child("authenFlag"), "1");
    EXPECT_EQ(updated.child("realName"), "李四");
    EXPECT_EQ(backend.user(kWithdrawDemoUser)->certPid, "11010119900101123X");
    EXPECT_EQ(backend.user(kWithdrawDemoUser)->email, "li@example.com");

    // Only the name differs from the accepted request, so the checks after it show that the first
    // identity is kept and not overwritten.
    auto again = ask("UserUpdateInfo", with(good, "realName", "王五"));
    EXPECT_EQ(again.child("respCode"), "0082");
    EXPECT_EQ(again.child("authenFlag"), "1") << "the refusal carries the state";
    EXPECT_EQ(backend.user(kWithdrawDemoUser)->realName, "李四");
    EXPECT_EQ(ask("QueryUserCash", {{"mobileNo", kWithdrawDemoUser}}).child("realName"), "李四");
}

// Amounts are in hundredths of a yuan, so the floor is 200. Half a percent of 5000 is 25, which
// the floor lifts to 200; 40000 gives exactly 200; 40001 gives 200.005, rounded up to 201. The
// quote does not look at the balance: 1000000 is ten times what the user has.
TEST_F(BankingWithdrawHandlers, TheFastFeeIsHalfAPercentRoundedUpWithATwoYuanFloor) {
    struct Case {
        const char* cashAmt;
        const char* respCode;
        const char* fee;
        const char* totalAmt;
    } kCases[] = {
        {"5000", "0000", "200", "5200"},       {"40000", "0000", "200", "40200"},
        {"40001", "0000", "201", "40202"},     {"1000000", "0000", "5000", "1005000"},
        {"0", "0040", nullptr, nullptr},       {"12.50", "0040", nullptr, nullptr},
        {"", "0040", nullptr, nullptr},        {"-100", "0040", nullptr, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cashAmt);
        auto reply = ask("GetWithdrawalsFee", {{"merchantId", "0009000001"}, {"productId", "0000000001"},
                                               {"mobileNo", kWithdrawDemoUser}, {"cashAmt", c.cashAmt}});
        EXPECT_EQ(reply.child("respCode"), c.respCode);
        // A null fee marks a refused amount, for which there is nothing more to compare.
        if (!c.fee) continue;
        EXPECT_EQ(reply.child("fee"), c.fee);
        EXPECT_EQ(reply.child("totalAmt"), c.totalAmt);
    }
}

TEST_F(BankingWithdrawHandlers, ACashOutNeedsThePasswordBlockAndTheSentCodeAndStaysWithinTheBalance) {
    // cashType "1" is the fast cash-out and "0" the normal one. The tag "3445" belongs to card
    // 101, so a case that changes only one of the two fields no longer matches.
    const Fields good{{"mobileNo", kWithdrawDemoUser}, {"cardIdx", "101"}, {"cardTag", "3445"}, {"cashAmt", "5000"},
                      {"password", block("login-pass")}, {"mobileMac", kWithdrawMobileMac},
                      {"encodetype", "userpassword"}, {"cashType", "1"}};
    EXPECT_EQ(code("DravikCash", good), "0012") << "no code was sent yet";
    // This one code has to last through all the refusals below: a refused cash-out does not use it
    // up, not even one with a wrong code.
    ASSERT_EQ(code("GetMobileMac", {{"mobileNo", kWithdrawDemoUser}, {"appType", "DravikAcctPay"}}), "0000");
    struct Case {
        const char* field;
        std::string value;
        const char* respCode;
    };
    // 100001 is over both the fast limit and the balance and gets "0031", so for a fast cash-out
    // the limit is what gets reported. The same amount as a normal one gets "0030" below.
    const Case kCases[] = {
        {"mobileNo", "13900000000", "0077"},
        {"password", block("wrong"), "0005"},
        {"password", "login-pass", "0005"},  // in the clear
        {"mobileMac", "135790", "0012"},
        {"cashType", "2", "0042"},
        {"cardIdx", "", "0060"},
        {"cardIdx", "999", "0023"},  // no card of the user's
        {"cardIdx", "102", "0023"},  // the user's other card, with this one's tag
        {"cardTag", "5678", "0023"},
        {"cashAmt", "0", "0040"},
        {"cashAmt", "50001", "0031"},   // over the day's fast limit
        {"cashAmt", "100001", "0031"},  // over the balance, fast
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(code("DravikCash", with(good, c.field, c.value)), c.respCode) << c.field << "=" << c.value;
        EXPECT_EQ(backend.user(kWithdrawDemoUser)->balance, kBalance);
    }
    Fields normal = with(good, "cashType", "0");
    EXPECT_EQ(code("DravikCash", with(normal, "cashAmt", "100001")), "0030");
    EXPECT_EQ(backend.user(kWithdrawDemoUser)->balance, kBalance);
    // A card the user holds, but not as a withdrawal card (the credit card to repay).
    EXPECT_EQ(code("DravikCash", with(with(good, "cardIdx", "401"), "cardTag", "5678")), "0023");
    // Another user naming this user's card: that user holds no such card.
    sim::SimulatedUser other;
    // This user has a password, balance, session and code of their own, so the card is the only
    // thing wrong with the request.
    other.mobileNo = "13700137000";
    other.password = "other-pass";
    other.balance = kBalance;
    backend.addUser(other);
    // Sent under the demo user's session, since code() uses the fixture's token; the mobileNo
    // field names the other user.
    ASSERT_EQ(code("GetMobileMac", {{"mobileNo", other.mobileNo}, {"appType", "DravikAcctPay"}}), "0000");
    simtest::Envelope theirs;
    theirs.name = "DravikCash";
    theirs.phone = other.mobileNo;
    theirs.token = backend.openSession(other.mobileNo);
    // cardIdx and cardTag stay those of the demo user's card, while the number and the password
    // block are both exchanged for the other user's.
    theirs.fields = with(good, "mobileNo", other.mobileNo);
    theirs.fields = with(theirs.fields, "password",
                         simtest::encryptUnder(sim::TestPki::shared().registKeyPem,
                                               simtest::passwordBlock("other-pass", other.mobileNo)));
    const auto refused = sim::RequestEnvelope::parse(backend.handleApiPost(theirs.form()).body);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->child("respCode"), "0023");
    EXPECT_EQ(backend.user(other.mobileNo)->balance, kBalance);
    EXPECT_EQ(backend.user(kWithdrawDemoUser)->balance, kBalance);

    auto paid = ask("DravikCash", good);
    EXPECT_EQ(paid.child("respCode"), "0000");
    EXPECT_EQ(paid.child("respDesc"), "提款申请已受理");
    EXPECT_EQ(backend.user(kWithdrawDemoUser)->balance, kBalance - 5000) << "the typed amount, without the fee";
    // An accepted cash-out uses the code up, so the next one is refused until GetMobileMac is
    // called again.
    EXPECT_EQ(code("DravikCash", with(normal, "cashAmt", "95000")), "0012") << "the code was used";
    EXPECT_EQ(backend.user(kWithdrawDemoUser)->balance, kBalance - 5000);
    ASSERT_EQ(code("GetMobileMac", {{"mobileNo", kWithdrawDemoUser}, {"appType", "DravikAcctPay"}}), "0000");
    // 95000 is above the fast limit but equals what is left after 5000 was taken, so a normal
    // cash-out may empty the account.
    EXPECT_EQ(code("DravikCash", with(normal, "cashAmt", "95000")), "0000") << "the whole rest, normal";
    EXPECT_EQ(backend.user(kWithdrawDemoUser)->balance, 0);
}

// fastCashDay is the smaller of the balance and the day's limit: 100000 gives 50000, while 1234
// gives 1234.
TEST_F(BankingWithdrawHandlers, TheEnquiryLimitsTheFastAmountAndANewUserHasNoIdentity) {
    struct Case {
        long long balance;
        const char* fastCashDay;
    } kCases[] = {{100000, "50000"}, {sim::kFastCashDayLimit, "50000"}, {1234, "1234"}, {0, "0"}};
    for (const Case& c : kCases) {
        // The record is copied and added again so that only the balance changes, and the token
        // opened in the constructor goes on working.
        auto user = *backend.user(kWithdrawDemoUser);
        user.balance = c.balance;
        backend.addUser(user);
        auto reply =
            ask("DravikAcctEnquiry", {{"mobileNo", kWithdrawDemoUser}, {"acctType", "00"}, {"queryFlag", "1"}});
        EXPECT_EQ(reply.child("cashAvailableAmt"), std::to_string(c.balance));
        EXPECT_EQ(reply.child("fastCashDay"), c.fastCashDay) << c.balance;
    }

    // Built by hand because ask() would send the demo user's token, whereas a registration comes
    // before there is any session.
    simtest::Envelope e;
    e.name = "UserRegister";
    e.phone = "13900139000";
    e.fields = {{"mobileNo", "13900139000"}, {"mobileMac", kWithdrawMobileMac},
                {"password", simtest::encryptUnder(sim::TestPki::shared().registKeyPem,
                                                   simtest::passwordBlock("abc123", "13900139000"))},
                {"encodetype", "userpassword"}};
    const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->child("respCode"), "0000") << reply->child("respDesc").value_or("");
    // The user must exist before the flag is read through the result. "0" is the state from which
    // an identity can still be recorded.
    ASSERT_TRUE(backend.user("13900139000"));
    EXPECT_EQ(backend.user("13900139000")->authenFlag, "0");
}

}  // namespace
