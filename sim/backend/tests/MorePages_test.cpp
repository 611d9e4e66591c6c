// What the back end gives the More tab: the agent's contact details and the news service's suggestion and
// feedback pages.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

// Sends GETs to the news service of a fresh simulator and checks what comes back: JSON for the
// agent's details, HTML for the two pages. No user is added and no session opened, so these
// answers must not depend on either.
class MorePages : public ::testing::Test {
protected:
    MorePages() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {}
    sim::BackendSimulator backend;
};

TEST_F(MorePages, TheAgentInformationCarriesTheContactDetails) {
    const auto answer =
        backend.handleNewsGet("/newsManagePlatform/QmShowAgentInfo2App", {{"appuser", "demo"}}, "127.0.0.1");
    const auto json = fnd::Json::read(answer.body);
    ASSERT_TRUE(json) << answer.body;
    const fnd::Value& agent = (*json)["newsAgentInfo"];
    for (const char* key : {"hotLine", "business_hotline", "dwnAddr", "webAddr", "wx_qrUrl", "fullName"}) {
        // Only the presence of some text is required, so the details themselves can change freely,
        // but none of these keys may go missing or empty.
        EXPECT_FALSE(agent[key].stringValue().empty()) << key;
    }
}

TEST_F(MorePages, TheSuggestionAndFeedbackPagesAreServedAsPages) {
    struct Case {
        const char* path;
        const char* title;
    };
    for (const Case& c : {Case{"/newsManagePlatform/userAdvise", "<title>投诉建议</title>"},
                          Case{"/newsManagePlatform/addFeedbackInit", "<title>用户反馈</title>"}}) {
        const auto answer = backend.handleNewsGet(c.path, {}, "127.0.0.1");
        EXPECT_EQ(answer.status, 200) << c.path;
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8") << c.path;
        // Both pages share status and content type, so the title is what shows that each path led
        // to its own page.
        EXPECT_NE(answer.body.find(c.title), std::string::npos) << answer.body;
    }
}

}  // namespace
