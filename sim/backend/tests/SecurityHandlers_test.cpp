// The simulator's password change, account cancellation and senior certification through hand-built
// envelopes: each refusal by its code, and what an accepted request changes.
#include <gtest/gtest.h>

#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

constexpr const char* kSecurityDemoUser = "13800138000";
// Written to the settings by the fixture so that the code the simulator sends is known to the
// tests in advance.
constexpr const char* kSecurityMobileMac = "246810";

using Fields = std::vector<std::pair<std::string, std::string>>;

// Each test starts with one certified user who has a known password and an open session, but no
// code sent yet. Tests that need the code call sendCode first.
class SecurityHandlers : public ::testing::Test {
protected:
    SecurityHandlers() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        fnd::Settings::current().set("backend.sim.mobileMac", kSecurityMobileMac);
        sim::SimulatedUser user;
        user.mobileNo = kSecurityDemoUser;
        user.password = "old-pass";
        user.realName = "张三";
        user.certPid = "110101199001011234";
        backend.addUser(user);
        token = backend.openSession(kSecurityDemoUser);
    }
    // The block is made from the password and the user's number together and encrypted under the
    // registration key, so it fits this user only.
    static std::string block(const std::string& password) {
        return simtest::encryptUnder(sim::TestPki::shared().registKeyPem,
                                     simtest::passwordBlock(password, kSecurityDemoUser));
    }
    // Returns the reply code and the application name. An unparsable reply gives a text no
    // expected code can equal, so the comparison fails instead of the test crashing.
    std::pair<std::string, std::string> ask(const std::string& name, Fields fields) {
        simtest::Envelope e;
        e.name = name;
        e.token = token;
        e.fields = std::move(fields);
        const auto reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        if (!reply) return {"(unreadable)", ""};
        return {reply->child("respCode").value_or(""), reply->attribute("application").value_or("")};
    }
    void sendCode() {
        // A failed ASSERT here ends only this helper; the test calling it goes on.
        ASSERT_EQ(ask("GetMobileMac", {{"mobileNo", kSecurityDemoUser}, {"appType", "x"}}).first, "0000");
    }

    sim::BackendSimulator backend;
    std::string token;
};

TEST_F(SecurityHandlers, APasswordChangeNeedsTheOldPasswordAndTheSentCode) {
    const Fields good{{"mobileNo", kSecurityDemoUser}, {"password", block("old-pass")},
                      {"newPassword", block("new-pass")}, {"mobileMac", kSecurityMobileMac},
                      {"encodetype", "userpassword"}};
    // Everything in the request is right, so the refusal comes from the missing code alone, with
    // the same "0012" as a wrong one.
    EXPECT_EQ(ask("UserUpdatePwd", good).first, "0012");  // no code was sent yet
    sendCode();
    struct Case {
        const char* field;
        std::string value;
        const char* respCode;
    };
    const Case kCases[] = {
        {"mobileNo", "13900000000", "0077"},
        {"password", block("wrong"), "0005"},
        {"password", "old-pass", "0005"},  // in the clear
        {"mobileMac", "135790", "0012"},
        {"newPassword", "new-pass", "9003"},
    };
    // Each case spoils one field of the good request, so the code can only come from that field.
    // The password must stay as it was after every refusal.
    for (const Case& c : kCases) {
        Fields fields = good;
        for (auto& [k, v] : fields)
            if (k == c.field) v = c.value;
        EXPECT_EQ(ask("UserUpdatePwd", fields).first, c.respCode) << c.field;
        EXPECT_EQ(backend.user(kSecurityDemoUser)->password, "old-pass");
    }
    // The code was sent once, before the cases, and still works here: the refused requests didn't
    // use it up.
    EXPECT_EQ(ask("UserUpdatePwd", good).first, "0000");
    EXPECT_EQ(backend.user(kSecurityDemoUser)->password, "new-pass");
}

TEST_F(SecurityHandlers, ACancellationForgetsTheUserOnlyWhenEverythingMatches) {
    sendCode();
    const Fields good{{"merchantId", "0014000006"}, {"productId", "0000000000"}, {"mobileNo", kSecurityDemoUser},
                      {"password", block("old-pass")}, {"orderDesc", "r1;r3"}, {"noticeCode", kSecurityMobileMac},
                      {"encodetype", "userpassword"}};
    struct Case {
        const char* field;
        std::string value;
        const char* respCode;
    };
    const Case kCases[] = {
        {"merchantId", "0014000001", "0040"},
        {"password", block("wrong"), "0005"},
        {"noticeCode", "", "0012"},
        {"orderDesc", "", "0041"},
    };
    // The user must still be there after each refusal, both as the thing tested and because the
    // next case needs the user to reach its own check.
    for (const Case& c : kCases) {
        Fields fields = good;
        for (auto& [k, v] : fields)
            if (k == c.field) v = c.value;
        EXPECT_EQ(ask("OutAcountInfo", fields).first, c.respCode) << c.field;
        EXPECT_TRUE(backend.user(kSecurityDemoUser));
    }
    EXPECT_EQ(ask("OutAcountInfo", good).first, "0000");
    EXPECT_FALSE(backend.user(kSecurityDemoUser));
    // The same request again is answered as for an unknown user, although it carries the token of
    // the session opened before the cancellation.
    EXPECT_EQ(ask("OutAcountInfo", good).first, "0077");
}

TEST_F(SecurityHandlers, SeniorCertificationIsTakenForReviewAndQueried) {
    EXPECT_EQ(ask("SeniorRealNameAuth", {{"mobileNo", kSecurityDemoUser}}).first, "0000");  // "not applied" inside
    const Fields good{{"realName", "张三"}, {"mobileNo", kSecurityDemoUser}, {"certPid", "110101199001011234"},
                      {"cardIdx", "6225880012"}};
    struct Case {
        const char* field;
        const char* value;
        const char* respCode;
    };
    // The first case differs from the stored certificate number in its last digit only. The other
    // two spoil the card number: one has nine digits instead of the good request's ten, the other
    // has ten characters with a letter among them.
    const Case kCases[] = {
        {"certPid", "110101199001011235", "0079"},
        {"cardIdx", "622588001", "0082"},
        {"cardIdx", "62258800x2", "0082"},
    };
    for (const Case& c : kCases) {
        Fields fields = good;
        for (auto& [k, v] : fields)
            if (k == c.field) v = c.value;
        const auto answer = ask("VipCertificat", fields);
        EXPECT_EQ(answer.first, c.respCode) << c.field << "=" << c.value;
        // The server answers under "VipCertificat.Req", which the envelope marks as a response.
        EXPECT_EQ(answer.second, "VipCertificat.Req.Rsp");
        // "0" is the state before an application, so a refused one leaves nothing behind to be
        // reviewed.
        EXPECT_EQ(backend.user(kSecurityDemoUser)->vipCert, "0");
    }
    EXPECT_EQ(ask("VipCertificat", good).first, "0000");
    // An accepted application moves the user to "1" and stores the card number as it was sent.
    EXPECT_EQ(backend.user(kSecurityDemoUser)->vipCert, "1");
    EXPECT_EQ(backend.user(kSecurityDemoUser)->vipCard, "6225880012");
}

}  // namespace
