#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using fnd::Array;
using fnd::Dictionary;
using fnd::UserDefaults;
using fnd::Value;

TEST(UserDefaults, ValuesSurviveARestartAfterSynchronize) {
    const Value userInfo{{"mobileNo", "13800000000"}, {"authenFlag", "3"}, {"amounts", Array{Value(1), Value(2.5)}}};
    {
        UserDefaults defaults("com.example.pos");
        defaults.setObject(userInfo, "UserInfoDic");
        defaults.setInteger(41, "Trans_Logo");
        defaults.setBool(true, "7.1.0");
        defaults.setObject(Value(fnd::Bytes{1, 2, 3}), "blob");
        defaults.setObject(Value(fnd::Date{1.5e9}), "when");
        defaults.setObject(Value("gone"), "temporary");
        defaults.removeObjectForKey("temporary");
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reloaded("com.example.pos");
    EXPECT_EQ(reloaded.filePath(), fnd::Sandbox::preferences() + "/com.example.pos.plist");
    EXPECT_EQ(reloaded.objectForKey("UserInfoDic"), userInfo);
    EXPECT_EQ(reloaded.integerForKey("Trans_Logo"), 41);
    EXPECT_TRUE(reloaded.boolForKey("7.1.0"));
    EXPECT_EQ(reloaded.objectForKey("blob"), Value(fnd::Bytes{1, 2, 3}));
    EXPECT_EQ(reloaded.objectForKey("when"), Value(fnd::Date{1.5e9}));
    EXPECT_TRUE(reloaded.objectForKey("temporary").isNil());
    // Key order is kept through the file.
    EXPECT_EQ(reloaded.dictionaryForKey("UserInfoDic").dictionary()->keys(),
              (std::vector<std::string>{"mobileNo", "authenFlag", "amounts"}));
}

TEST(UserDefaults, PendingChangesAreWrittenWhenTheObjectGoesAway) {
    {
        UserDefaults defaults("d");
        defaults.setObject(Value("000123"), "account__");
    }
    EXPECT_EQ(UserDefaults("d").stringForKey("account__"), "000123");
}

TEST(UserDefaults, TypedReadsConvertLikeThePlatform) {
    UserDefaults defaults("typed");
    defaults.setObject(Value("12abc"), "text");
    defaults.setObject(Value(2.75), "real");
    defaults.setObject(Value("YES"), "yes");
    defaults.setObject(Value{{"k", "v"}}, "dict");
    defaults.setObject(Value(Array{Value("a")}), "list");
    struct Case { const char* key; std::string text; int64_t integer; double real; bool boolean; };
    const Case cases[] = {
        {"text", "12abc", 12, 12, true},
        {"real", "2.75", 2, 2.75, true},
        {"yes", "YES", 0, 0, true},
        {"dict", "", 0, 0, false},
        {"missing", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaults.stringForKey(c.key), c.text) << c.key;
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer) << c.key;
        EXPECT_EQ(defaults.doubleForKey(c.key), c.real) << c.key;
        EXPECT_EQ(defaults.boolForKey(c.key), c.boolean) << c.key;
    }
    EXPECT_TRUE(defaults.dictionaryForKey("dict").isDictionary());
    EXPECT_TRUE(defaults.dictionaryForKey("list").isNil());
    EXPECT_TRUE(defaults.arrayForKey("list").isArray());
}

TEST(UserDefaults, RegisteredDefaultsAnswerButAreNeverWritten) {
    {
        UserDefaults defaults("reg");
        defaults.registerDefaults(Dictionary{{"ApiIndex", Value(0)}, {"UserAgent", Value("agent")}});
        EXPECT_EQ(defaults.integerForKey("ApiIndex"), 0);
        defaults.setInteger(2, "ApiIndex");
        EXPECT_EQ(defaults.integerForKey("ApiIndex"), 2);
        EXPECT_EQ(defaults.dictionaryRepresentation()["UserAgent"], Value("agent"));
        defaults.removeObjectForKey("ApiIndex");
        EXPECT_EQ(defaults.objectForKey("ApiIndex"), Value(0));  // the default shows again
        defaults.setInteger(1, "ApiIndex");
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reloaded("reg");
    EXPECT_EQ(reloaded.integerForKey("ApiIndex"), 1);
    EXPECT_TRUE(reloaded.objectForKey("UserAgent").isNil());
}

TEST(UserDefaults, NullEntriesDoNotMakeTheDomainUnwritable) {
    // A server reply with null fields stored as it came: the nulls count as no entry.
    const Value reply{{"fullName", "Agent"}, {"dwnAddr", Value::null()}, {"list", Array{Value::null(), Value(1)}}};
    {
        UserDefaults defaults("nulls");
        defaults.setObject(reply, "AgentInfo");
        defaults.setObject(Value::null(), "UserInfoDic");
        defaults.setObject(Value(std::static_pointer_cast<fnd::Object>(fnd::make<fnd::Object>())), "handle");
        defaults.setObject(Value("kept"), "other");
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(defaults.objectForKey("AgentInfo"), (Value{{"fullName", "Agent"}, {"list", Array{Value(1)}}}));
    }
    UserDefaults reloaded("nulls");
    EXPECT_EQ(reloaded.objectForKey("AgentInfo"), (Value{{"fullName", "Agent"}, {"list", Array{Value(1)}}}));
    EXPECT_TRUE(reloaded.objectForKey("UserInfoDic").isNil());
    EXPECT_TRUE(reloaded.objectForKey("handle").isNil());
    EXPECT_EQ(reloaded.stringForKey("other"), "kept");
}

// An unreadable file is never overwritten: it is moved aside as it is (numbered beside an earlier one), the
// object starts empty and says where the file went, and its own writes go to a new file.
TEST(UserDefaults, UnreadableFileStartsEmptyAndIsKeptAsideNotOverwritten) {
    const std::string path = fnd::Sandbox::preferences() + "/broken.plist";
    for (const std::string& aside : {path + ".unreadable", path + ".unreadable.2"}) {
        ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::view("<plist><dict><key>x")));
        fnd::LogCapture log;
        {
            UserDefaults defaults("broken");
            EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
            EXPECT_TRUE(log.contains("unreadable preferences file"));
            EXPECT_EQ(defaults.unreadableFile(), aside);
            defaults.setObject(Value("v"), "k");
            EXPECT_TRUE(defaults.synchronize());
        }
        const auto kept = fnd::Sandbox::readFile(aside);
        ASSERT_TRUE(kept);
        EXPECT_EQ(std::string(kept->begin(), kept->end()), "<plist><dict><key>x");
        UserDefaults reloaded("broken");
        EXPECT_EQ(reloaded.stringForKey("k"), "v");
        EXPECT_FALSE(reloaded.hasUnreadableFile());
    }
}

TEST(UserDefaults, StandardDomainIsFreshPerTestAndReloadsOnReset) {
    UserDefaults::standard().setObject(Value("left over"), "leak");
    UserDefaults::resetStandard();  // a simulated restart: pending values were written
    EXPECT_EQ(UserDefaults::standard().stringForKey("leak"), "left over");
}

TEST(UserDefaults, StandardDomainIsFreshPerTestSecond) {
    EXPECT_TRUE(UserDefaults::standard().objectForKey("leak").isNil());
}

}  // namespace
