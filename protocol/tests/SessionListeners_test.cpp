#include "protocol/SessionListeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/ModelUserInfo.h"

namespace {

// A session's end empties the user information first, then runs what was registered, in the order it was
// registered; a listener removed before the end, or added while it runs, has no part in it.
TEST(SessionListeners, TheEndEmptiesTheUserThenRunsEachListenerOnceInOrder) {
    ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13800138000"}, {"token", "T"}});
    ASSERT_TRUE(ModelUserInfo::userDidLogin());
    const uint64_t session = ModelUserInfo::session();
    std::vector<std::string> heard;
    SessionListeners::add([&] {
        heard.push_back(ModelUserInfo::userDidLogin() ? "first, logged in" : "first");
        SessionListeners::add([&] { heard.push_back("added during the end"); });
    });
    const uint64_t removed = SessionListeners::add([&] { heard.push_back("removed"); });
    SessionListeners::add([&] { heard.push_back("third"); });
    SessionListeners::remove(removed);

    SessionListeners::endSession();
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "third"}));
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    EXPECT_NE(ModelUserInfo::session(), session);
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("token"), fnd::Value());
}

// A session's start runs what was registered for starts, with its user logged in, and none of the ends' listeners;
// an end runs none of the starts'.
TEST(SessionListeners, AStartRunsTheStartsListenersOnlyAndAnEndTheEndsOnly) {
    std::vector<std::string> heard;
    SessionListeners::addStart([&] { heard.push_back(ModelUserInfo::userDidLogin() ? "start, logged in" : "start"); });
    const uint64_t removed = SessionListeners::addStart([&] { heard.push_back("removed start"); });
    SessionListeners::add([&] { heard.push_back("end"); });
    SessionListeners::remove(removed);

    ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13800138000"}, {"token", "T"}});
    SessionListeners::startSession();
    EXPECT_EQ(heard, (std::vector<std::string>{"start, logged in"}));
    SessionListeners::endSession();
    EXPECT_EQ(heard, (std::vector<std::string>{"start, logged in", "end"}));
}

}  // namespace
