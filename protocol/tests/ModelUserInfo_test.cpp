#include "protocol/ModelUserInfo.h"

#include <gtest/gtest.h>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/TransLogo.h"

namespace {

const fnd::Dictionary kLoginReply{{"mobileNo", "13800138000"}, {"token", "SECRET-TOKEN"}, {"authenFlag", "3"},
                                  {"realName", "李四"}, {"respCode", "0000"}};

TEST(ModelUserInfo, LoginKeepsTheNineKeysAndTheTokenOnlyInMemory) {
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    ModelUserInfo::userDidLogin(kLoginReply);
    EXPECT_TRUE(ModelUserInfo::userDidLogin());
    EXPECT_EQ(ModelUserInfo::lastLoginAccount(), "13800138000");
    const fnd::Dictionary info = ModelUserInfo::getUserInfoDic();
    EXPECT_EQ(info.size(), 9u);
    EXPECT_FALSE(info.contains("respCode"));
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("token"), fnd::Value("SECRET-TOKEN"));

    // The preferences file never holds the token.
    ASSERT_TRUE(fnd::UserDefaults::standard().synchronize());
    auto file = fnd::PropertyList::readFile(fnd::UserDefaults::standard().filePath());
    EXPECT_TRUE(file["UserInfoDic"]["mobileNo"].isText());
    EXPECT_TRUE(file["UserInfoDic"]["token"].isNil());
    const auto raw = fnd::PropertyList::writeXml(file);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->find("SECRET-TOKEN"), std::string::npos);

    ModelUserInfo::setValueOfUserInfo("new", "token");
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("token"), fnd::Value("new"));
    ModelUserInfo::ClearUserInfoDic();
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    EXPECT_TRUE(ModelUserInfo::valueOfUserInfoDicForKey("token").isNil());
}

TEST(ModelUserInfo, LoggedInFromThreeEntries) {
    ModelUserInfo::setUserInfoDic({{"a", "1"}, {"b", "2"}});
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    ModelUserInfo::setValueOfUserInfo("3", "c");
    EXPECT_TRUE(ModelUserInfo::userDidLogin());
}

TEST(ModelUserInfo, StatusTextsAndTheOldUserInfoGate) {
    struct Case {
        fnd::Dictionary info;
        std::string auth;
    };
    const Case kCases[] = {
        {{{"authenFlag", "2"}}, "待审核"},         {{{"authenFlag", "3"}}, "已认证"},
        {{{"authenFlag", "4"}, {"remark", "模糊"}}, "驳回:模糊"}, {{{"authenFlag", "4"}}, "驳回:"},
        {{}, "未认证"},                            {{{"authenFlag", "-1"}}, "未认证"},
    };
    for (const auto& c : kCases) {
        ModelUserInfo::setUserInfoDic(c.info);
        EXPECT_EQ(ModelUserInfo::authText(), c.auth);
    }
    ModelUserInfo::setUserInfoDic({{"vipCert", "1"}});
    EXPECT_EQ(ModelUserInfo::seniorAuthText(), "认证中");

    int calls = 0;
    ModelUserInfo::setUserInfoDic({{"a", "1"}, {"b", "2"}, {"userIdentify", "12345678"}});
    ModelUserInfo::oldUserInfo([&](const fnd::Dictionary&) { ++calls; });
    EXPECT_EQ(calls, 0);
    ModelUserInfo::setValueOfUserInfo("123456789", "userIdentify");
    ModelUserInfo::oldUserInfo([&](const fnd::Dictionary& d) { calls += d.size() == 3; });
    EXPECT_EQ(calls, 1);
}

TEST(ModelUserInfo, FlagsPerVersionAndCounters) {
    EXPECT_FALSE(ModelUserInfo::userOldin());
    ModelUserInfo::setUserOld();
    EXPECT_TRUE(ModelUserInfo::userOldin());
    ModelUserInfo::setContacts(7);
    EXPECT_EQ(ModelUserInfo::contacts(), 7);
    EXPECT_FALSE(ModelUserInfo::userTerminalReceipted());
    ModelUserInfo::setUserTerminalReceipted(true);
    EXPECT_TRUE(ModelUserInfo::userTerminalReceipted());
}

TEST(TransLogo, CountsOnWithoutWrapping) {
    EXPECT_EQ(TransLogo::getTransLogo(), "000001");
    EXPECT_EQ(TransLogo::getTransLogo(), "000002");
    TransLogo::setTransLogo(999998);
    EXPECT_EQ(TransLogo::getTransLogo(), "999999");
    EXPECT_EQ(TransLogo::getTransLogo(), "1000000");
    fnd::UserDefaults::resetStandard();  // survives a restart
    EXPECT_EQ(TransLogo::getTransLogo(), "1000001");
}

}  // namespace
