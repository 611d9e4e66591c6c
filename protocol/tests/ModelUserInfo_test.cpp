/*
 * Checks the logged-in user's information, what is derived from it and the requests that refresh
 * it. userDidLogin(reply) fills a dictionary that the other static calls read and change; the
 * token, real name and ID number stay in memory while the rest may reach the preferences file. The
 * early tests need no network. The UserInfoRequests fixture adds a fake transport: a query first
 * hands stored values to its completion and hands over the reply's values only after run(). A
 * logout or another login ends the session, and with it the replies under way and the amounts
 * read.
 */
#include "protocol/ModelUserInfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/TransLogo.h"

namespace {

// respCode describes the reply and not the user; it is here so that a test can see it left out.
const fnd::Dictionary kLoginReply{{"mobileNo", "13800138000"}, {"token", "SECRET-TOKEN"}, {"authenFlag", "3"},
                                  {"realName", "李四"}, {"respCode", "0000"}};

TEST(ModelUserInfo, LoginKeepsTheNineKeysAndTheTokenOnlyInMemory) {
    // The overload without arguments asks whether a user is logged in; the one taking a dictionary
    // stores the login.
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    ModelUserInfo::userDidLogin(kLoginReply);
    EXPECT_TRUE(ModelUserInfo::userDidLogin());
    EXPECT_EQ(ModelUserInfo::lastLoginAccount(), "13800138000");
    const fnd::Dictionary info = ModelUserInfo::getUserInfoDic();
    // The reply brings only four of the user's fields, yet there are nine entries: the login lays
    // down its fixed set of keys whether or not the reply names them.
    EXPECT_EQ(info.size(), 9u);
    EXPECT_FALSE(info.contains("respCode"));
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("token"), fnd::Value("SECRET-TOKEN"));

    // The preferences file never holds the token.
    ASSERT_TRUE(fnd::UserDefaults::standard().synchronize());
    // The file is read directly, past the model, because the model answers with the token from
    // memory. synchronize() has to come first so that the file holds the current values.
    auto file = fnd::PropertyList::readFile(fnd::UserDefaults::standard().filePath());
    EXPECT_TRUE(file["UserInfoDic"]["mobileNo"].isText());
    EXPECT_TRUE(file["UserInfoDic"]["token"].isNil());
    // Searching the whole file as text also finds a token stored under some other key.
    const auto raw = fnd::PropertyList::writeXml(file);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->find("SECRET-TOKEN"), std::string::npos);

    // The value comes first and the key second. Both are texts here, so swapping them would still
    // compile.
    ModelUserInfo::setValueOfUserInfo("new", "token");
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("token"), fnd::Value("new"));
    ModelUserInfo::ClearUserInfoDic();
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    EXPECT_TRUE(ModelUserInfo::valueOfUserInfoDicForKey("token").isNil());
}

// The user's ID number and real name are answered as before, but no file holds them, whatever road they
// came by (the login, a refresh of the dictionary, a single value); the preferences are the owner's alone.
TEST(ModelUserInfo, TheIdentityStaysInMemoryAndThePreferencesAreTheOwnersAlone) {
    fnd::Dictionary reply = kLoginReply;
    reply.set("certPid", "11010119900307001X");
    ModelUserInfo::userDidLogin(reply);
    fnd::Dictionary refreshed = ModelUserInfo::getUserInfoDic();
    refreshed.set("email", "li@example.com");
    ModelUserInfo::setUserInfoDic(refreshed);
    ModelUserInfo::setValueOfUserInfo("李四光", "realName");
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("certPid"), fnd::Value("11010119900307001X"));
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("realName"), fnd::Value("李四光"));
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("email"), fnd::Value("li@example.com"));
    // Still nine after email was set, so email is one of the keys the login lays down; a key
    // outside them would have made ten.
    EXPECT_EQ(ModelUserInfo::getUserInfoDic().size(), 9u);

    ASSERT_TRUE(fnd::UserDefaults::standard().synchronize());
    const std::string path = fnd::UserDefaults::standard().filePath();
    const auto raw = fnd::PropertyList::writeXml(fnd::PropertyList::readFile(path));
    ASSERT_TRUE(raw);
    // The phone number must be found, otherwise an empty file would pass the search for the
    // secrets below. Looking for the first two characters of the name also covers the longer name
    // set last.
    EXPECT_NE(raw->find("13800138000"), std::string::npos);
    for (const char* secret : {"11010119900307001X", "李四", "SECRET-TOKEN"}) EXPECT_EQ(raw->find(secret), std::string::npos) << secret;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions: 0600 is read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A restart reads the file back: the identity is gone with the process.
    fnd::UserDefaults::resetStandard();
    EXPECT_TRUE(fnd::UserDefaults::standard().dictionaryForKey("UserInfoDic").dictionary()->find("certPid") == nullptr);
    ModelUserInfo::ClearUserInfoDic();
    EXPECT_TRUE(ModelUserInfo::valueOfUserInfoDicForKey("realName").isNil());
}

// The number of entries decides, not which keys they are: two unrelated entries are no login, a
// third makes one. Code that stores a small dictionary through setUserInfoDic() therefore logs the
// user out in the eyes of userDidLogin().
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
    // Flag 4 puts the remark after a fixed prefix, and without a remark the prefix stands alone. A
    // missing flag and an unlisted one such as "-1" give the same text as no information.
    const Case kCases[] = {
        {{{"authenFlag", "2"}}, "待审核"},         {{{"authenFlag", "3"}}, "已认证"},
        {{{"authenFlag", "4"}, {"remark", "模糊"}}, "驳回:模糊"}, {{{"authenFlag", "4"}}, "驳回:"},
        {{}, "未认证"},                            {{{"authenFlag", "-1"}}, "未认证"},
    };
    for (const auto& c : kCases) {
        ModelUserInfo::setUserInfoDic(c.info);
        EXPECT_EQ(ModelUserInfo::authText(), c.auth);
    }
    // The two statuses come from different keys of one dictionary: vipCert sets the senior text
    // and colour, authenFlag the plain colour, which is why the colours below differ.
    ModelUserInfo::setUserInfoDic({{"vipCert", "1"}, {"authenFlag", "3"}});
    EXPECT_EQ(ModelUserInfo::seniorAuthText(), "认证中");
    EXPECT_EQ(ModelUserInfo::seniorAuthTextColor(), (ui::Color{1, 1, 0, 1, {}}));
    EXPECT_EQ(ModelUserInfo::authTextColor(), (ui::Color{0, 1, 0, 1, {}}));
    ModelUserInfo::setUserInfoDic({});
    EXPECT_EQ(ModelUserInfo::authTextColor(), (ui::Color{1, 0, 0, 1, {}}));

    int calls = 0;
    // Three entries make this a logged-in user, so it is the userIdentify of eight characters that
    // holds the completion back; with nine characters it is called.
    ModelUserInfo::setUserInfoDic({{"a", "1"}, {"b", "2"}, {"userIdentify", "12345678"}});
    ModelUserInfo::oldUserInfo([&](const fnd::Dictionary&) { ++calls; });
    EXPECT_EQ(calls, 0);
    ModelUserInfo::setValueOfUserInfo("123456789", "userIdentify");
    // The comparison adds 1 only if the completion receives all three entries, so calls reaches 1
    // proves both the call and its content.
    ModelUserInfo::oldUserInfo([&](const fnd::Dictionary& d) { calls += d.size() == 3; });
    EXPECT_EQ(calls, 1);
}

TEST(ModelUserInfo, FlagsPerVersionAndCounters) {
    // A flag that was never stored reads as false.
    EXPECT_FALSE(ModelUserInfo::userOldin());
    ModelUserInfo::setUserOld();
    EXPECT_TRUE(ModelUserInfo::userOldin());
    ModelUserInfo::setContacts(7);
    EXPECT_EQ(ModelUserInfo::contacts(), 7);
    EXPECT_FALSE(ModelUserInfo::userTerminalReceipted());
    ModelUserInfo::setUserTerminalReceipted(true);
    EXPECT_TRUE(ModelUserInfo::userTerminalReceipted());
}

// Each call moves the stored number on by one and returns it padded with zeros to six digits.
TEST(TransLogo, CountsOnWithoutWrapping) {
    EXPECT_EQ(TransLogo::getTransLogo(), "000001");
    EXPECT_EQ(TransLogo::getTransLogo(), "000002");
    // The value set is the last one used, so the next call gives 999999. Six digits are a minimum
    // width: the number after it is written in full as 1000000, neither cut nor restarted.
    TransLogo::setTransLogo(999998);
    EXPECT_EQ(TransLogo::getTransLogo(), "999999");
    EXPECT_EQ(TransLogo::getTransLogo(), "1000000");
    fnd::UserDefaults::resetStandard();  // survives a restart
    EXPECT_EQ(TransLogo::getTransLogo(), "1000001");
}

}  // namespace

#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "protocol/AppDelegateServices.h"

namespace {

// Both ways of opening a login add to one counter, so a test notices a login opened twice by
// different ways as well as one not opened.
struct LoginCounter : ui::ApplicationDelegate, AppDelegateServices {
    int panels = 0;
    void showLoginPanel() override { ++panels; }
    void openLoginViewController() override { ++panels; }
    void connectdFail(const std::shared_ptr<fnd::Object>&) override {}
};

// Puts a fake transport and a counting delegate into the shared HttpClient and Application before
// each test. The fixture keeps both objects, so tests can queue replies, look at the requests sent
// and count the login panels.
class UserInfoRequests : public ::testing::Test {
protected:
    void SetUp() override {
        net::HttpClient::shared()->setTransport(fake);
        ui::Application::shared()->setDelegate(app);
    }
    // Replies are delivered only while this runs. What a completion has received before it comes
    // from stored values.
    static void run() { fnd::World::current()->runUntilIdle(); }
    // Wraps the fields in the envelope of a reply, whose application attribute is the request's
    // name with ".Rsp" added, such as "UserInfoQuery.Rsp".
    static std::string reply(const std::string& name, const std::string& fields) {
        return "<VoPay application=\"" + name + ".Rsp\">" + fields + "</VoPay>";
    }
    std::shared_ptr<net::FakeTransport> fake = std::make_shared<net::FakeTransport>();
    std::shared_ptr<LoginCounter> app = std::make_shared<LoginCounter>();
};

TEST_F(UserInfoRequests, TheLoginGateWaitsForTheLogin) {
    int runs = 0;
    // With nobody logged in the completion is kept and a login panel opens instead.
    ModelUserInfo::checkLoginStatus([&](const fnd::Dictionary&) { ++runs; });
    EXPECT_EQ(app->panels, 1);
    EXPECT_EQ(runs, 0);
    ModelUserInfo::userDidLogin(kLoginReply);
    ModelUserInfo::shareModelUserInfo()->hadLogin();
    // The second call finds nothing waiting: a kept completion runs once, or a later login would
    // repeat an old action.
    ModelUserInfo::shareModelUserInfo()->hadLogin();
    EXPECT_EQ(runs, 1);
    // Now a user is logged in, so the completion runs at once with the nine entries and adds 10,
    // giving 11, and no further panel opens.
    ModelUserInfo::checkLoginStatus([&](const fnd::Dictionary& d) { runs += d.size() == 9 ? 10 : 0; });
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(app->panels, 1);
}

TEST_F(UserInfoRequests, UserInfoQueryMergesTheBeanAndCallsAgain) {
    ModelUserInfo::userDidLogin(kLoginReply);
    // This is the stored value the first completion call reports, before the reply replaces it.
    ModelUserInfo::setValueOfUserInfo("123456789", "userIdentify");
    // The data is JSON carried as text inside the XML, with a result code of its own beside the
    // respCode of the envelope.
    fake->replyTo("UserInfoQuery",
                  net::FakeTransport::Reply::ok(reply("UserInfoQuery",
                                                      "<respCode>0000</respCode><dataType>json</dataType><data>"
                                                      "{\"result\":{\"resultCode\":\"0000\"},\"resultBean\":"
                                                      "{\"vipCert\":\"2\",\"userIdentify\":\"ABCDEFGHIJ\"}}</data>")));
    std::vector<std::string> seen;
    ModelUserInfo::newUserInfo([&](const fnd::Dictionary& d) { seen.push_back(d["userIdentify"].stringValue()); });
    // Checked before run(), so this call was made from stored data without waiting for the reply.
    EXPECT_EQ(seen, std::vector<std::string>{"123456789"});
    run();
    EXPECT_EQ(seen, (std::vector<std::string>{"123456789", "ABCDEFGHIJ"}));
    EXPECT_EQ(ModelUserInfo::seniorAuthText(), "已认证");
    // The bean has no token, and the token is still there: the reply is merged into the
    // information and does not replace it.
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("token"), fnd::Value("SECRET-TOKEN"));
    const auto sent = fake->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].field("requestXml").find("<mobileNo>13800138000</mobileNo>"), std::string::npos);
    EXPECT_NE(sent[0].field("requestXml").find("token=\"SECRET-TOKEN\""), std::string::npos);
}

TEST_F(UserInfoRequests, BalanceEnquiryCallsTwiceAndKeepsAmountsOnRefusal) {
    ModelUserInfo::userDidLogin(kLoginReply);
    fake->replyTo("DravikAcctEnquiry",
                  net::FakeTransport::Reply::ok(reply("DravikAcctEnquiry",
                                                      "<respCode>0000</respCode><availableAmt>12345</availableAmt>"
                                                      "<cashAvailableAmt>10000</cashAvailableAmt>")));
    // Replies to one name are used in order.
    fake->replyTo("DravikAcctEnquiry", net::FakeTransport::Reply::ok(reply(
                                           "DravikAcctEnquiry", "<respCode>0099</respCode><respDesc>暂不可用</respDesc>")));
    std::vector<std::pair<int, int>> calls;
    ModelUserInfo::newAccountMoney([&](int total, int available) { calls.emplace_back(total, available); });
    run();
    // Nothing was read before, so the first pair is 0 and 0. In the second, availableAmt arrives
    // as the total and cashAvailableAmt as the available amount; the names in the reply and in the
    // model do not match one to one.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {12345, 10000}}));

    calls.clear();
    ModelUserInfo::newAccountMoney([&](int total, int available) { calls.emplace_back(total, available); });
    run();
    // The first pair is now the stored balance. The refusal hands 0 and 0 to the completion but
    // leaves the model's amounts alone, so the 0 of a completion does not mean an empty account;
    // availableAmount() still answers 10000.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{12345, 10000}, {0, 0}}));
    EXPECT_EQ(ModelUserInfo::shareModelUserInfo()->availableAmount(), 10000);

    // This reply reports success in resultCode, where the balance reply uses respCode.
    fake->replyTo("GetTerminalReceipted",
                  net::FakeTransport::Reply::ok(reply("GetTerminalReceipted", "<resultCode>0000</resultCode>")));
    ModelUserInfo::getTerminalReceipted();
    run();
    EXPECT_TRUE(ModelUserInfo::userTerminalReceipted());
}

// The balance decides whether the account can pay: its amounts are read exactly, never wrapped to 32 bits or
// read as the number a text starts with; an amount that is no whole fen counts as nothing.
TEST_F(UserInfoRequests, BalanceAmountsAreReadExactly) {
    ModelUserInfo::userDidLogin(kLoginReply);
    struct Case {
        const char* amount;
        int64_t fen;
    };
    // 2147483648 is one more than a signed 32-bit number can hold. Texts with a letter, point,
    // sign or leading space are refused whole, so "12abc" gives 0 and not 12. That case follows
    // 12345, which shows the 0 being written over the earlier amount rather than the amount being
    // kept as after a refusal.
    const Case kCases[] = {
        {"4294967396", 4294967396},  // 2^32 + 100: a 32-bit reading would make it 100
        {"2147483648", 2147483648},
        {"12345", 12345},
        {"12abc", 0},
        {"12.5", 0},
        {"-500", 0},
        {" 12", 0},
        {"", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.amount);
        // A new transport for each case leaves no queued reply or recorded request behind. It must
        // be handed to the client again, which otherwise goes on using the previous one.
        fake = std::make_shared<net::FakeTransport>();
        net::HttpClient::shared()->setTransport(fake);
        fake->replyTo("DravikAcctEnquiry",
                      net::FakeTransport::Reply::ok(reply("DravikAcctEnquiry",
                                                          std::string("<respCode>0000</respCode><availableAmt>") +
                                                              c.amount + "</availableAmt><cashAvailableAmt>" +
                                                              c.amount + "</cashAvailableAmt>")));
        std::vector<std::pair<int64_t, int64_t>> calls;
        // The parameters are 64 bits wide because int would narrow the first amount to 100 in the
        // test itself.
        ModelUserInfo::newAccountMoney([&](int64_t total, int64_t available) { calls.emplace_back(total, available); });
        run();
        // Two calls are needed before calls[1] may be read. calls[0] carries the amounts stored by
        // the previous case, so it is not compared.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], std::make_pair(c.fen, c.fen));
        EXPECT_EQ(ModelUserInfo::shareModelUserInfo()->availableAmount(), c.fen);
        EXPECT_EQ(ModelUserInfo::shareModelUserInfo()->totleAmount(), c.fen);
    }
}

// A reply to a request sent under a session that has since ended (a logout, another user's login) is
// dropped: it neither fills the information again nor moves the amounts, nor calls the completions.
TEST_F(UserInfoRequests, RepliesOfAnEarlierSessionAreDropped) {
    struct Case {
        const char* name;
        void (*between)();
        bool loggedInAfter;
    };
    // The other login brings only two fields but still counts as logged in, because the login lays
    // down its nine keys and three entries are enough.
    const Case kCases[] = {
        {"logout", [] { ModelUserInfo::ClearUserInfoDic(); }, false},
        {"another login", [] { ModelUserInfo::userDidLogin({{"mobileNo", "13900139000"}, {"token", "OTHER"}}); }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelUserInfo::userDidLogin(kLoginReply);
        fake->replyTo("UserInfoQuery",
                      net::FakeTransport::Reply::ok(reply(
                          "UserInfoQuery", "<respCode>0000</respCode><dataType>json</dataType><data>"
                                           "{\"result\":{\"resultCode\":\"0000\"},\"resultBean\":{\"vipCert\":\"2\","
                                           "\"userIdentify\":\"ABCDEFGHIJ\",\"mobileNo\":\"13800138000\"}}</data>")));
        fake->replyTo("DravikAcctEnquiry", net::FakeTransport::Reply::ok(reply(
                                               "DravikAcctEnquiry", "<respCode>0000</respCode><availableAmt>12345</availableAmt>"
                                                                    "<cashAvailableAmt>10000</cashAvailableAmt>")));
        size_t infoCalls = 0, moneyCalls = 0;
        ModelUserInfo::newUserInfo([&](const fnd::Dictionary&) { ++infoCalls; });
        ModelUserInfo::newAccountMoney([&](int, int) { ++moneyCalls; });
        // Taken after the immediate calls from stored values, so that only calls made by the late
        // replies would show as a difference.
        const size_t infoBefore = infoCalls, moneyBefore = moneyCalls;
        // The session has to end here, after the queries were made and before run() delivers their
        // replies.
        c.between();
        const fnd::Dictionary info = ModelUserInfo::getUserInfoDic();
        run();
        // Both requests did go out, so the unchanged state below comes from dropping the replies
        // and not from sending nothing.
        EXPECT_EQ(fake->requests().size(), 2u);
        EXPECT_EQ(ModelUserInfo::getUserInfoDic().size(), info.size());
        // The late reply carries ABCDEFGHIJ for this key; finding it here would mean the earlier
        // user's data had reached the next session.
        EXPECT_TRUE(ModelUserInfo::valueOfUserInfoDicForKey("userIdentify").isNil());
        EXPECT_EQ(ModelUserInfo::userDidLogin(), c.loggedInAfter);
        EXPECT_EQ(ModelUserInfo::shareModelUserInfo()->availableAmount(), 0);
        EXPECT_EQ(infoCalls, infoBefore);
        EXPECT_EQ(moneyCalls, moneyBefore);
        fake = std::make_shared<net::FakeTransport>();
        net::HttpClient::shared()->setTransport(fake);
    }
}

// The balance read in a session is that session's user's: once the session ends (a logout, another user's
// login) no amount of it is shown or used to decide whether the account can pay.
TEST_F(UserInfoRequests, TheBalanceOfASessionIsNotTheNextOnes) {
    struct Case {
        const char* name;
        void (*between)();
    };
    const Case kCases[] = {
        {"logout", [] { ModelUserInfo::ClearUserInfoDic(); }},
        {"another login", [] { ModelUserInfo::userDidLogin({{"mobileNo", "13900139000"}, {"token", "OTHER"}}); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ModelUserInfo::userDidLogin(kLoginReply);
        fake->replyTo("DravikAcctEnquiry", net::FakeTransport::Reply::ok(reply(
                                               "DravikAcctEnquiry", "<respCode>0000</respCode><availableAmt>12345</availableAmt>"
                                                                    "<cashAvailableAmt>10000</cashAvailableAmt>")));
        // An empty completion is accepted; the call serves only to load the balance.
        ModelUserInfo::newAccountMoney({});
        run();
        // Without a balance really loaded, the zeros checked after the session ends would prove
        // nothing.
        ASSERT_EQ(ModelUserInfo::shareModelUserInfo()->availableAmount(), 10000);
        c.between();
        // Read before any new query, so it is the end of the session that resets the amounts and
        // not a later reply.
        EXPECT_EQ(ModelUserInfo::shareModelUserInfo()->availableAmount(), 0);
        EXPECT_EQ(ModelUserInfo::shareModelUserInfo()->totleAmount(), 0);
        std::vector<std::pair<int, int>> calls;
        ModelUserInfo::newAccountMoney([&](int total, int available) { calls.emplace_back(total, available); });
        EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}})) << "the last user's amounts are not handed on";
        // The completion holds a reference to calls, which is destroyed at the end of the round,
        // so whatever is pending has to finish first.
        run();
    }
}

}  // namespace
