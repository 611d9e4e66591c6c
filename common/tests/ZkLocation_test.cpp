/*
 * Feeds positions, geocoder answers and errors into the shared location object and checks its
 * texts, notifications and alerts. A fix is turned into coordinate texts and sent to the geocoder;
 * a successful answer then sets the address, region and city and posts "updateLocation". Most
 * tests replace the geocoder to decide when and in which order answers come, and run the loop
 * before they read the result. Several expect the shared object to be empty at their start, so its
 * state must not carry over from one test to the next.
 */
#include "common/ZkLocation.h"

#include <gtest/gtest.h>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/World.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace {

void runLoop() { fnd::World::current()->runUntilIdle(); }

TEST(ZkLocation, ConvertsIntoTheLocalDatumInsideTheBoxOnly) {
    // The coordinates come back as texts with six decimals, converted or not. For the first row
    // the shift is -0.001942 in latitude and +0.004523 in longitude. The last two rows differ by
    // 0.0001 degrees and show that the lower latitude bound belongs to the box.
    struct Case {
        double lat, lon;
        const char* latText;
        const char* lonText;
    };
    // Reference values computed independently from the published conversion series.
    const Case kCases[] = {
        {31.2304, 121.4737, "31.228458", "121.478223"},
        {39.9042, 116.4074, "39.905603", "116.413642"},
        {48.8566, 2.3522, "48.856600", "2.352200"},    // outside: unchanged
        {0.8293, 100.0, "0.830186", "100.000656"},     // on the bound: converted
        {0.8292, 100.0, "0.829200", "100.000000"},     // below it: unchanged
    };
    auto location = ZkLocation::sharedZkLocation();
    for (const auto& c : kCases) {
        location->didGetNewLocation({c.lat, c.lon});
        EXPECT_EQ(location->latitudeStr(), c.latText) << c.lat << "," << c.lon;
        EXPECT_EQ(location->longitudeStr(), c.lonText) << c.lat << "," << c.lon;
    }
}

TEST(ZkLocation, FirstFixOfAnUpdateIsGeocodedIntoAddressRegionAndCity) {
    std::vector<std::pair<dev::Coordinate, dev::LocationSimulator::Answer>> asked;
    // Keeps the answer callback instead of calling it, so the test can reply later with placemarks
    // of its choice.
    dev::LocationSimulator::setGeocodeProvider(
        [&](dev::Coordinate c, dev::LocationSimulator::Answer a) { asked.emplace_back(c, std::move(a)); });
    int posted = 0;
    // The counter's address serves as the observer's identity, and the same address removes it at
    // the end.
    fnd::NotificationCenter::defaultCenter().addObserver(&posted, "updateLocation", nullptr,
                                                         [&](const fnd::Notification&) { ++posted; });
    auto location = ZkLocation::sharedZkLocation();
    // Four parts joined by bars: state, city, district and postal code. Empty parts keep their
    // bars, so a reader can split the text by position even before the first answer.
    EXPECT_EQ(location->postalCode(), "|||");
    EXPECT_EQ(location->address(), "");
    EXPECT_EQ(dev::LocationSimulator::authorizationRequests(), 1);

    // Two positions arrive in one delivery, but only the first is sent to the geocoder.
    dev::LocationSimulator::deliverLocations({{48.8566, 2.3522}, {1, 1}});
    runLoop();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, (dev::Coordinate{48.8566, 2.3522}));

    dev::Placemark state;
    // With only a state in the answer, the city name falls back to the state while the city part
    // of the joined text stays empty.
    state.addressDictionary.set("State", "上海市");
    asked[0].second({state}, 0);
    runLoop();
    EXPECT_EQ(location->postalCode(), "上海市|||");
    EXPECT_EQ(location->cityName(), "上海市");
    EXPECT_EQ(posted, 1);

    dev::Placemark full;
    full.locality = "上海市";
    full.subLocality = "黄浦区";
    full.thoroughfare = "南京东路";
    // An empty house number adds nothing to the address; a later answer fills it in and the number
    // is appended.
    full.subThoroughfare = "";
    full.postalCode = "200001";
    full.addressDictionary = {{"State", "上海市"}, {"City", "上海市"}};
    location->didGetNewLocation({31.2304, 121.4737});
    asked.back().second({state, full}, 0);  // the last placemark counts
    runLoop();
    EXPECT_EQ(location->address(), "上海市黄浦区南京东路");
    EXPECT_EQ(location->postalCode(), "上海市|上海市|黄浦区|200001");

    full.subThoroughfare = "1号";
    location->didGetNewLocation({31.2304, 121.4737});
    asked.back().second({full}, 0);
    runLoop();
    EXPECT_EQ(location->address(), "上海市黄浦区南京东路1号");

    // A failed answer changes nothing and posts nothing.
    location->didGetNewLocation({31.2304, 121.4737});
    asked.back().second({}, 2);
    runLoop();
    EXPECT_EQ(location->address(), "上海市黄浦区南京东路1号");
    // Three answers succeeded before this one, and the failed one did not raise the count.
    EXPECT_EQ(posted, 3);
    // The block refers to a local variable, so it has to be removed before that variable goes out
    // of scope.
    fnd::NotificationCenter::defaultCenter().removeObserver(&posted);
}

TEST(ZkLocation, AnAnswerForAnOlderFixArrivingLateIsIgnored) {
    std::vector<dev::LocationSimulator::Answer> answers;
    dev::LocationSimulator::setGeocodeProvider(
        [&](dev::Coordinate, dev::LocationSimulator::Answer a) { answers.push_back(std::move(a)); });
    auto location = ZkLocation::sharedZkLocation();
    location->didGetNewLocation({31.0, 121.0});
    location->didGetNewLocation({32.0, 121.0});
    dev::Placemark older, newer;
    older.locality = "old";
    newer.locality = "new";
    // The answer to the second fix arrives first. The one for the first fix then comes too late
    // and must not overwrite it.
    answers[1]({newer}, 0);
    answers[0]({older}, 0);
    runLoop();
    EXPECT_EQ(location->address(), "new");
}

// A phone on the move: a fix every second, each answered 1.5 s later, so a newer fix is always waiting when
// an answer arrives. Every answer still applies, in order, and each posts "updateLocation".
TEST(ZkLocation, AnswersApplyWhileNewerFixesWait) {
    using namespace std::chrono_literals;
    // Numbers the requests, so the address shows which fix has been applied.
    int asked = 0;
    dev::LocationSimulator::setGeocodeProvider([&](dev::Coordinate, dev::LocationSimulator::Answer answer) {
        dev::Placemark p;
        p.locality = "fix" + std::to_string(++asked);
        p.postalCode = "20000" + std::to_string(asked);
        p.addressDictionary = {{"State", "上海市"}, {"City", "上海市"}};
        // The reply is put off on the simulated clock. With one fix a second and 1.5 seconds to
        // answer, dropping an answer whenever a newer fix exists would leave the address empty for
        // as long as the phone moves.
        fnd::RunLoop::main().performAfterDelay(1500ms, [answer, p] { answer({p}, 0); });
    });
    int posted = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(&posted, "updateLocation", nullptr,
                                                         [&](const fnd::Notification&) { ++posted; });
    auto location = ZkLocation::sharedZkLocation();
    for (int second = 0; second < 5; ++second) {
        dev::LocationSimulator::deliverLocations({{31.2304 + 0.001 * second, 121.4737}});
        fnd::World::current()->advance(1s);
        const int answered = second >= 1 ? second : 0;  // fix n is answered at n + 0.5 s
        EXPECT_EQ(posted, answered) << second;
        EXPECT_EQ(location->address(), answered ? "fix" + std::to_string(answered) : "") << second;
    }
    // The last fix was made at 4 s and is answered at 5.5 s, so one more second is needed to see
    // it.
    fnd::World::current()->advance(1s);
    EXPECT_EQ(posted, 5);
    EXPECT_EQ(location->address(), "fix5");
    // The placemark has no district, so its part stays empty between two bars.
    EXPECT_EQ(location->postalCode(), "上海市|上海市||200005");
    fnd::NotificationCenter::defaultCenter().removeObserver(&posted);
}

TEST(ZkLocation, LocatedNeedsPermissionAndANonZeroPosition) {
    auto location = ZkLocation::sharedZkLocation();
    dev::LocationSimulator::setAuthorizationStatus(dev::kAuthorizationDenied);
    EXPECT_FALSE(location->located());
    auto alerts = ui::Application::shared()->visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "请打开该瓦尔支付的定位服务");  // with the bundle's display name
    // Each alert is closed before the next call, so that a count of one always means a new alert.
    alerts[0]->pressButton(0);
    dev::LocationSimulator::setAuthorizationStatus(dev::kAuthorizationWhenInUse);
    EXPECT_FALSE(location->located());  // "when in use" is not enough before system version 8
    ASSERT_EQ(ui::Application::shared()->visibleAlerts().size(), 1u);
    ui::Application::shared()->visibleAlerts()[0]->pressButton(0);
    // From here the permission is enough, and the refusal now has another cause and another
    // message: permission is checked first, the position after it.
    fnd::DeviceInfo::setSystemVersion("8.1");
    EXPECT_FALSE(location->located());  // no fix yet
    alerts = ui::Application::shared()->visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "正在定位，请稍后重试!");
    location->didGetNewLocation({31.2304, 121.4737});
    EXPECT_TRUE(location->located());
}

TEST(ZkLocation, RefusedAccessShowsTheDisabledServiceAlert) {
    auto location = ZkLocation::sharedZkLocation();
    // Both errors are sent before the loop runs, so the single alert below belongs to the denial
    // alone.
    dev::LocationSimulator::failWithError(5);  // other errors are ignored
    dev::LocationSimulator::failWithError(dev::kLocationErrorDenied);
    runLoop();
    const auto alerts = ui::Application::shared()->visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "位于：【设置】-【隐私】-【定位服务】-【瓦尔支付】");
}

}  // namespace
