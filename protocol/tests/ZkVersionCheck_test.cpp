// The update decision over parsed replies, and which download addresses may leave the application.
#include "protocol/ZkVersionCheck.h"

#include <gtest/gtest.h>

#include "protocol/PyConn.h"

namespace {

// Builds a reply as it looks after parsing. A nil summary or nil notes leaves its key out
// altogether, so a test can tell a missing entry from one of the wrong kind.
fnd::Dictionary updateReply(fnd::Value summary, fnd::Value notes, std::string application = "ClientUpdate2") {
    fnd::Dictionary reply{{"application", application}, {"respCode", "0000"}, {"respDesc", "交易成功"}};
    if (!summary.isNil()) reply.set("summary", std::move(summary));
    if (!notes.isNil()) reply.set("resultBean", std::move(notes));
    return reply;
}

TEST(ZkVersionCheckDecision, VersionsComparePartByPartAsNumbers) {
    struct Case {
        const char* installed;
        // Held as a Value and not as text, so that a row can also hand in a number or nothing.
        fnd::Value server;
        bool offered;
    } kCases[] = {
        {"2.0.9", "2.1.0", true},       {"2.0.9", "2.0.10", true},  // 10 is after 9, though "2.0.1" is before
        {"2.0.10", "2.0.9", false},     {"2.0.9", "2.0.9", false},      {"2.0.9", "2.0.8", false},
        {"2.0.9", "2.0.9.1", true},     {"2.0.9", "2.0.9.0", false},    {"9.9", "10.0", true},
        {"2.0.a", "2.0.A", false},   // letters ignore case
        {"2.0.a", "2.0.B", true},       {"", "1", true},
        {"2.0.9", "", false},           {"2.0.9", fnd::Value(3), false},  // a version that is not text is no version
        {"2.0.9", fnd::Value(), false},
    };
    for (const Case& c : kCases) {
        fnd::Value summary = fnd::Value{{"must", "n"}, {"updateUrl", "https://dl.example/app"}};
        // The row with a nil version leaves the key out, which must end like an unusable version:
        // no offer.
        if (!c.server.isNil()) summary.dictionary()->set("version", c.server);
        const auto decision = ZkVersionCheck::decide(updateReply(summary, fnd::Array{}), c.installed);
        EXPECT_EQ(decision.prompt.has_value(), c.offered) << c.installed << " vs " << c.server.description();
        // A refusal has to carry the message that the installed version is the latest.
        if (!c.offered) {
            EXPECT_EQ(decision.outcome, "当前已是最新版本!") << c.server.description();
        }
    }
}

// The prompt text is a heading followed by one line for each usable note, in the order received;
// without usable notes the heading stands alone, with no line break after it. Only the exact text
// "y" makes an update compulsory: "Y" and a boolean true do not. An address that is missing or not
// text becomes empty, and the update is still offered.
TEST(ZkVersionCheckDecision, PromptContents) {
    struct Case {
        const char* name;
        fnd::Value summary;
        fnd::Value notes;
        // The expected text, compulsory flag and download address, in that order.
        ZkVersionCheck::Prompt prompt;
    } kCases[] = {
        {"notes in order, compulsory",
         fnd::Value{{"version", "2.1.0"}, {"must", "y"}, {"updateUrl", "https://dl.example/a"}},
         fnd::Array{fnd::Value{{"updateContent", "修复问题"}}, fnd::Value{{"updateContent", "新增功能"}}},
         {"更新说明\n修复问题\n新增功能", true, "https://dl.example/a"}},
        {"upper-case must is not compulsory",
         fnd::Value{{"version", "2.1.0"}, {"must", "Y"}},
         fnd::Array{},
         {"更新说明", false, ""}},
        {"no notes at all", fnd::Value{{"version", "2.1.0"}}, fnd::Value(), {"更新说明", false, ""}},
        {"notes of the wrong kind are skipped",
         fnd::Value{{"version", "2.1.0"}, {"must", fnd::Value(true)}, {"updateUrl", fnd::Value(7)}},
         fnd::Array{fnd::Value("x"), fnd::Value{{"updateContent", fnd::Value(2)}}, fnd::Value{{"other", "y"}},
                    fnd::Value{{"updateContent", "ok"}}},
         {"更新说明\nok", false, ""}},
        {"resultBean not an array",
         fnd::Value{{"version", "2.1.0"}},
         fnd::Value{{"updateContent", "x"}},
         {"更新说明", false, ""}},
    };
    for (const Case& c : kCases) {
        const auto decision = ZkVersionCheck::decide(updateReply(c.summary, c.notes), "2.0.9");
        // Ends the test if there is no prompt, because the next line dereferences it.
        ASSERT_TRUE(decision.prompt) << c.name;
        EXPECT_EQ(*decision.prompt, c.prompt) << c.name;
        // Prompt and outcome exclude each other: a reply that offers an update has no closing
        // message.
        EXPECT_FALSE(decision.outcome) << c.name;
    }
}

// The message depends on how far the reply could be used. An unreadable one gives the network
// error, one for another request gives the server's own respDesc, and one for the right request
// without a usable version says that the installed version is the latest.
TEST(ZkVersionCheckDecision, RepliesThatOfferNothing) {
    struct Case {
        const char* name;
        // Empty stands for a reply that could not be read, which differs from a dictionary lacking
        // the expected entries.
        std::optional<fnd::Dictionary> reply;
        std::string outcome;
    } kCases[] = {
        {"unreadable", std::nullopt, "网络错误，请稍后重试"},
        {"another request name", fnd::Dictionary{{"application", "UserLogin"}, {"respDesc", "签名错误"}}, "签名错误"},
        {"another name without respDesc", fnd::Dictionary{{"application", "X"}}, ""},
        {"summary not a dictionary", updateReply(fnd::Value("2.1.0"), fnd::Value()), "当前已是最新版本!"},
        {"no summary", updateReply(fnd::Value(), fnd::Value()), "当前已是最新版本!"},
    };
    for (const Case& c : kCases) {
        const auto decision = ZkVersionCheck::decide(c.reply, "2.0.9");
        EXPECT_FALSE(decision.prompt) << c.name;
        // An outcome with empty text is not the same as no outcome: the row without respDesc needs
        // the former.
        EXPECT_EQ(decision.outcome, c.outcome) << c.name;
    }
    // The older request name is read as the current one, whatever its reply code.
    auto older = updateReply(fnd::Value{{"version", "3"}}, fnd::Value(), "ClientUpdate");
    // Replaces the 0000 set by updateReply; the prompt must still come.
    older.set("respCode", "0099");
    EXPECT_TRUE(ZkVersionCheck::decide(older, "2.0.9").prompt);
}

TEST(ZkVersionCheckDecision, ParsedReplyEndToEnd) {
    // The raw reply carries the request name with a ".Rsp" ending and its content as JSON inside
    // the data element. The test shows that parseReply and decide fit together: the name is still
    // recognised, and summary and resultBean are found where decide looks for them.
    const std::string body =
        R"(<VoPay application="ClientUpdate2.Rsp"><respCode>0000</respCode><respDesc>ok</respDesc>)"
        R"(<dataType>json</dataType><data>{"summary":{"version":"2.1.0","must":"y","updateUrl":"https://dl.example/x"},)"
        R"("resultBean":[{"updateContent":"one"}]}</data></VoPay>)";
    // The first argument is the HTTP status of a successful exchange.
    const auto decision = ZkVersionCheck::decide(PyConn::parseReply(200, fnd::view(body)), "2.0.9");
    ASSERT_TRUE(decision.prompt);
    EXPECT_EQ(*decision.prompt, (ZkVersionCheck::Prompt{"更新说明\none", true, "https://dl.example/x"}));
}

// Only http and https pass, in upper or lower case, and the scheme must start at the first
// character: a leading space is refused, not trimmed. The bare word "https" has no address after
// it and fails as well. Schemes such as tel: or sdk: would be handled by something other than a
// web browser.
TEST(ZkVersionCheckDecision, OnlyWebAddressesLeaveTheApplication) {
    struct Case {
        const char* url;
        bool web;
    } kCases[] = {
        {"https://dl.example/app", true},
        {"http://dl.example/app", true},
        {"HTTPS://dl.example", true},
        {"", false},
        {"https", false},
        {"sdk://pay?total_fee=1", false},
        {"tel:4008200000", false},
        {"javascript:alert(1)", false},
        {" https://x", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(ZkVersionCheck::isWebURL(c.url), c.web) << c.url;
}

}  // namespace
