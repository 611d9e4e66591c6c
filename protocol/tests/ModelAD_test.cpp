/*
 * Checks how ModelAD and ModelAgent fetch news through a faked transport and keep what they get.
 * An advert fetch hands its completion the cached list first and the new list after a successful
 * reply, while an agent fetch sends the stored version and replaces the stored information only
 * with a usable dictionary. Replies that do not report success leave the stored data alone. Stored
 * data outlives a single fetch, so the table tests either set it before a case or rely on the case
 * before.
 */
#include "protocol/ModelAD.h"

#include <gtest/gtest.h>

#include "common/OEM.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "protocol/ModelAgent.h"

namespace {

using net::FakeTransport;

class NewsFetches : public ::testing::Test {
protected:
    void SetUp() override { net::HttpClient::shared()->setTransport(fake); }
    static std::string setting(const char* key) { return fnd::Settings::current().text(key).value_or(""); }
    static std::string appuser() { return OEM::valueFor("englishName").stringValue(); }
    // The expected address is built from the same settings as the real one. The fake's reply is
    // registered under this exact text, so a changed path or parameter fails the tests.
    std::string adsUrl() const { return setting(ModelAD::kServiceUrlSetting) + "QmShowHomePic2App?appuser=" + appuser(); }
    std::string agentUrl(const std::string& version) const {
        return setting(ModelAgent::kServiceUrlSetting) + "QmShowAgentInfo2App?appuser=" + appuser() +
               "&verState=" + version;
    }
    // Fetches the adverts once against the reply; the lists the completion received.
    std::vector<fnd::Array> fetchAds(FakeTransport::Reply reply) {
        // A new transport for each fetch makes the request count start at zero and leaves no
        // unused reply behind for the next case.
        fake = std::make_shared<FakeTransport>();
        net::HttpClient::shared()->setTransport(fake);
        fake->replyTo(adsUrl(), std::move(reply));
        std::vector<fnd::Array> handed;
        // The completion holds a reference to the local list, which works because runUntilIdle
        // lets the fetch finish before this method returns.
        ModelAD::newAdsArray([&](const fnd::Array& list) { handed.push_back(list); });
        fnd::World::current()->runUntilIdle();
        // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_EQ(fake->requests().size(), 1u);
        return handed;
    }

    std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
};

// Neither value occurs in the replies, so a list handed over can be told apart as cached or new.
const fnd::Array kCached{fnd::Value{{"IMAGE_URL", "cached"}, {"linkPic", "http://old"}}};

TEST_F(NewsFetches, AnAdvertIsStoredWithItsPictureAddressAndWithoutTheServiceKeys) {
    // One id is a number and the other a text, and both must end up in the picture address. The
    // keys id, versionstatus and appUser are to be left out of the stored adverts.
    const std::string body =
        R"({"message":{"resultCode":"0000"},"newsPictures":[)"
        R"({"id":15,"versionstatus":"1","appUser":"demo","linkPic":"http://a","title":"春节","note":null},)"
        R"({"id":"16","linkPic":""}]})";
    auto handed = fetchAds(FakeTransport::Reply::ok(body));
    const fnd::Array expected{
        fnd::Value{{"linkPic", "http://a"},
                   {"title", "春节"},
                   {"IMAGE_URL", setting(ModelAD::kServiceUrlSetting) + "showHomePic?id=15"}},
        fnd::Value{{"linkPic", ""}, {"IMAGE_URL", setting(ModelAD::kServiceUrlSetting) + "showHomePic?id=16"}}};
    // Nothing cached yet: one call, with the new list as stored (the null entry dropped).
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(fnd::Value(handed[0]), fnd::Value(expected));
    // The literal path checks the setting itself. The comparison above would pass with a wrong
    // address, since both sides are built from it.
    EXPECT_TRUE(fnd::text::hasSuffix(handed[0][0]["IMAGE_URL"].stringValue(), "/newsManagePlatform/showHomePic?id=15"));
    EXPECT_EQ(ModelAD::getADList(), fnd::Value(expected));
    // The list must still be found after the standard defaults are reset, so it may not depend on
    // the object that was in use when it was stored.
    fnd::UserDefaults::resetStandard();
    EXPECT_EQ(ModelAD::getADList(), fnd::Value(expected));
}

TEST_F(NewsFetches, TheCompletionHearsTheCacheFirstAndASuccessfulListSecond) {
    struct Case {
        const char* name;
        bool cached;
        FakeTransport::Reply reply;
        // Counts one call for a cache with adverts and one more for a new list with adverts. An
        // empty list, cached or new, is not handed over.
        size_t calls;
        size_t stored;  // adverts in the cache afterwards
    };
    const std::string ok = R"({"message":{"resultCode":"0000"},)";
    // With a cache and two new adverts there are 1 + 1 = 2 calls and 2 adverts stored. An empty,
    // absent or null list in a successful reply clears the cache without a second call, giving 1
    // and 0. A list of the wrong type is refused whole: the 7 after a good advert keeps even that
    // advert out, so the old one stays. The result code must be the text 0000; the number 0 does
    // not count.
    const Case kCases[] = {
        {"empty cache, failed fetch", false, FakeTransport::Reply::refused(), 0, 0},
        {"cache, failed fetch", true, FakeTransport::Reply::refused(), 1, 1},
        {"cache, two new adverts", true, FakeTransport::Reply::ok(ok + R"("newsPictures":[{"id":1},{"id":2}]})"), 2, 2},
        {"cache, empty list", true, FakeTransport::Reply::ok(ok + R"("newsPictures":[]})"), 1, 0},
        {"cache, no list", true, FakeTransport::Reply::ok(ok + R"("other":1})"), 1, 0},
        {"cache, null list", true, FakeTransport::Reply::ok(ok + R"("newsPictures":null})"), 1, 0},
        {"cache, list is no array", true, FakeTransport::Reply::ok(ok + R"("newsPictures":{"id":1}})"), 1, 1},
        {"cache, advert is no dictionary", true, FakeTransport::Reply::ok(ok + R"("newsPictures":[{"id":1},7]})"), 1, 1},
        {"cache, other result", true, FakeTransport::Reply::ok(R"({"message":{"resultCode":"0001"},"newsPictures":[]})"), 1, 1},
        {"cache, number result", true, FakeTransport::Reply::ok(R"({"message":{"resultCode":0},"newsPictures":[]})"), 1, 1},
        {"cache, no message", true, FakeTransport::Reply::ok(R"({"newsPictures":[]})"), 1, 1},
        {"cache, null message", true, FakeTransport::Reply::ok(R"({"message":null,"newsPictures":[]})"), 1, 1},
        {"cache, text message", true, FakeTransport::Reply::ok(R"({"message":"0000","newsPictures":[]})"), 1, 1},
        {"cache, no JSON", true, FakeTransport::Reply::status(502, "<html/>"), 1, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cache is set for every case, because the fetch before it may have replaced or
        // emptied it.
        ModelAD::setADList(c.cached ? kCached : fnd::Array());
        auto handed = fetchAds(c.reply);
        // ASSERT stops here when the count is wrong, so the indexes used below exist.
        ASSERT_EQ(handed.size(), c.calls);
        if (c.calls > 0) {
            EXPECT_EQ(fnd::Value(handed[0]), fnd::Value(kCached));
        }
        if (c.calls > 1) {
            // The second call must match the stored list, so the completion sees the adverts as
            // they are kept and not as the service sent them.
            EXPECT_EQ(fnd::Value(handed[1]), ModelAD::getADList());
        }
        EXPECT_EQ(ModelAD::getADList().count(), c.stored);
    }
}

TEST_F(NewsFetches, AgentInformationIsAskedWithTheStoredVersionAndKeptUnlessReplaced) {
    struct Case {
        const char* name;
        std::string body;
        std::string sentVersion;
        fnd::Dictionary stored;
    };
    // The null qq of the first reply is missing here, since null entries are not stored.
    const fnd::Dictionary first{{"verState", "1.0.0"}, {"fullName", "演示代理"}};
    // There is no fullName here although the first information had one: new information replaces
    // the old as a whole and is not merged into it.
    const fnd::Dictionary second{{"verState", "1.1.0"}, {"dwnAddr", "http://d"}};
    // The cases run in order on the same stored information. The first stores 1.0.0, so the later
    // ones send that version, the last included, because its 1.1.0 arrives only with the reply.
    // The refused replies carry version 9, which would show in the next request's address if it
    // were stored by mistake.
    const Case kCases[] = {
        {"first fetch", R"({"message":{"resultCode":"0000"},"newsAgentInfo":{"verState":"1.0.0","fullName":"演示代理","qq":null}})",
         "0.0.0", first},
        {"no information", R"({"message":{"resultCode":"0000"}})", "1.0.0", first},
        {"null information", R"({"message":{"resultCode":"0000"},"newsAgentInfo":null})", "1.0.0", first},
        {"information is no dictionary", R"({"message":{"resultCode":"0000"},"newsAgentInfo":[1]})", "1.0.0", first},
        {"refusal", R"({"message":{"resultCode":"9999"},"newsAgentInfo":{"verState":"9"}})", "1.0.0", first},
        {"no message", R"({"newsAgentInfo":{"verState":"9"}})", "1.0.0", first},
        {"not JSON", "oops", "1.0.0", first},
        {"new version", R"({"message":{"resultCode":"0000"},"newsAgentInfo":{"verState":"1.1.0","dwnAddr":"http://d"}})",
         "1.0.0", second},
    };
    // Before the first fetch the information is an empty dictionary and the version is 0.0.0,
    // which the first request then sends.
    EXPECT_EQ(ModelAgent::getAgentInfo(), fnd::Dictionary());
    EXPECT_EQ(ModelAgent::getAgentInfoVersion(), "0.0.0");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fake = std::make_shared<FakeTransport>();
        net::HttpClient::shared()->setTransport(fake);
        fake->replyTo(agentUrl(c.sentVersion), FakeTransport::Reply::ok(c.body));
        ModelAgent::newAgentInfo();
        fnd::World::current()->runUntilIdle();
        ASSERT_EQ(fake->requests().size(), 1u);
        EXPECT_EQ(fake->requests()[0].url, agentUrl(c.sentVersion));
        EXPECT_EQ(ModelAgent::getAgentInfo(), c.stored);
    }
    // A version that is a number is sent as its text.
    ModelAgent::setAgentInfo(fnd::Value{{"verState", 2}});
    EXPECT_EQ(ModelAgent::getAgentInfoVersion(), "2");
    // Setting an empty dictionary does not take the version back to 0.0.0; it stays at 2 from the
    // call before.
    ModelAgent::setAgentInfo({});
    EXPECT_EQ(ModelAgent::getAgentInfoVersion(), "2");
}

}  // namespace
