/*
 * Drives location updates and reverse geocoding through dev::LocationSimulator, with no real
 * positioning. A simulated fix or error is queued for the world's main loop, so each test triggers
 * an event, runs the loop until idle and then looks at what the delegate or callback received.
 * Checking before the loop runs shows that delivery is not synchronous.
 */
#include "platform/device/Location.h"

#include <gtest/gtest.h>

#include "platform/foundation/World.h"

namespace {

struct LocationRecorder : dev::LocationManagerDelegate {
    std::vector<std::vector<dev::Coordinate>> fixes;
    std::vector<int> errors;
    void locationManagerDidUpdateLocations(dev::LocationManager&, const std::vector<dev::Coordinate>& l) override {
        fixes.push_back(l);
    }
    void locationManagerDidFailWithError(dev::LocationManager&, int code) override { errors.push_back(code); }
};

TEST(Location, FixesAndErrorsReachOnlyUpdatingManagersOnTheMainLoop) {
    auto recorder = std::make_shared<LocationRecorder>();
    auto manager = fnd::make<dev::LocationManager>();
    manager->setDelegate(recorder);
    dev::LocationSimulator::deliverLocations({{1, 2}});
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(recorder->fixes.empty());  // not started

    manager->startUpdatingLocation();
    dev::LocationSimulator::deliverLocations({{31.2, 121.4}, {0, 0}});
    EXPECT_TRUE(recorder->fixes.empty());  // delivered through the loop
    fnd::World::current()->runUntilIdle();
    ASSERT_EQ(recorder->fixes.size(), 1u);
    // Both coordinates of one delivery arrive in a single callback, in one list.
    EXPECT_EQ(recorder->fixes[0].size(), 2u);

    dev::LocationSimulator::failWithError(dev::kLocationErrorDenied);
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(recorder->errors, std::vector<int>{dev::kLocationErrorDenied});

    manager->stopUpdatingLocation();
    dev::LocationSimulator::deliverLocations({{1, 2}});
    fnd::World::current()->runUntilIdle();
    // Still the single fix from the started period; the delivery after stopping added none.
    EXPECT_EQ(recorder->fixes.size(), 1u);
}

TEST(Location, GeocoderAnswersThroughTheProviderOrFailsWithoutOne) {
    auto geocoder = fnd::make<dev::Geocoder>();
    int error = -1;
    geocoder->reverseGeocodeLocation({1, 2}, [&](const std::vector<dev::Placemark>& p, int e) {
        EXPECT_TRUE(p.empty());
        error = e;
    });
    fnd::World::current()->runUntilIdle();
    EXPECT_NE(error, 0);

    // The provider parks its answer here, so the test decides when the geocoder gets its reply.
    dev::LocationSimulator::Answer held;
    dev::LocationSimulator::setGeocodeProvider([&](dev::Coordinate c, dev::LocationSimulator::Answer a) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(c, (dev::Coordinate{3, 4}));
        held = std::move(a);
    });
    std::string locality;
    geocoder->reverseGeocodeLocation({3, 4}, [&](const std::vector<dev::Placemark>& p, int e) {
        ASSERT_EQ(e, 0);
        locality = p.at(0).locality.value_or("");
    });
    // The loop has not run since the request, so the provider must have been asked within
    // reverseGeocodeLocation itself.
    ASSERT_TRUE(held);
    dev::Placemark place;
    place.locality = "上海市";
    held({place}, 0);
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(locality, "上海市");
}

}  // namespace
