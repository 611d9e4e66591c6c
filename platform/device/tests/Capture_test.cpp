/*
 * Tests frame rotation on its own and then a whole capture fed by the camera simulator. A pushed
 * frame is turned, shown on the luminance layer and decoded away from the main thread, and a
 * decoded text comes back to the delegate on the main thread. Nothing is reported until the world
 * runs, so results are checked after runUntilIdle.
 */
#include "platform/device/Capture.h"

#include <gtest/gtest.h>

#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"

namespace {

struct CaptureRecorder : dev::CaptureDelegate {
    std::vector<std::optional<std::string>> results;
    int ready = 0;
    bool resultsOnMain = true;
    void captureResult(dev::Capture&, const std::optional<std::string>& text) override {
        // Once a result arrives off the main thread this stays false, so a single check at the end
        // covers them all.
        resultsOnMain = resultsOnMain && fnd::isMainThread();
        results.push_back(text);
    }
    void captureCameraIsReady(dev::Capture&) override { ++ready; }
};

// A 2 × 1 frame whose first pixel is the "code".
dev::GreyFrame frameOf(uint8_t code) { return {2, 1, {code, 0}}; }

TEST(Capture, FramesAreTurnedByWholeQuarterTurns) {
    const dev::GreyFrame frame{3, 2, {1, 2, 3, 4, 5, 6}};
    struct Case {
        int degrees;
        dev::GreyFrame expected;
    };
    // Positive degrees turn clockwise: the rows 123 and 456 become 41, 52 and 63 at 90. -90 equals
    // 270, and 45 is no quarter turn, so the frame comes back unchanged.
    const Case kCases[] = {
        {0, frame},
        {90, {2, 3, {4, 1, 5, 2, 6, 3}}},
        {180, {3, 2, {6, 5, 4, 3, 2, 1}}},
        {270, {2, 3, {3, 6, 2, 5, 1, 4}}},
        {-90, {2, 3, {3, 6, 2, 5, 1, 4}}},
        {45, frame},
    };
    for (const Case& c : kCases) EXPECT_EQ(dev::rotated(frame, c.degrees), c.expected) << c.degrees;
    const dev::GreyFrame short_{3, 2, {1, 2}};
    EXPECT_EQ(dev::rotated(short_, 90), short_) << "a frame shorter than its size is left alone";
}

TEST(Capture, RunningCapturesDecodeOffTheMainThreadAndReportOnIt) {
    auto& world = *fnd::World::current();
    auto recorder = std::make_shared<CaptureRecorder>();
    auto capture = fnd::make<dev::Capture>();
    capture->setDelegate(recorder);
    capture->setRotation(90);
    capture->setLuminance(true);
    bool decodedOnMain = false;
    // The text includes the frame's width, so the result also proves that the turn came before
    // decoding.
    capture->setFrameDecoder([&](const dev::GreyFrame& frame) -> std::optional<std::string> {
        decodedOnMain = decodedOnMain || fnd::isMainThread();
        if (frame.luminance[0] == 0) return std::nullopt;
        return "code " + std::to_string(frame.luminance[0]) + " " + std::to_string(frame.width);
    });

    dev::CameraSimulator::pushFrame(frameOf(1));
    world.runUntilIdle();
    EXPECT_TRUE(recorder->results.empty()) << "not started";

    capture->start();
    // A second start changes nothing: the ready callback count and the number of running captures
    // both stay at 1.
    capture->start();
    EXPECT_EQ(recorder->ready, 1);
    EXPECT_EQ(dev::CameraSimulator::runningCaptures(), 1);
    dev::CameraSimulator::pushFrame(frameOf(7));
    dev::CameraSimulator::pushFrame(frameOf(0));  // no code
    // This capture does not take front camera frames, so no result for code 9 may appear.
    dev::CameraSimulator::pushFrame(frameOf(9), dev::CameraPosition::Front);
    EXPECT_TRUE(recorder->results.empty());
    world.runUntilIdle();
    // The frame was turned before decoding: 2 × 1 became 1 × 2.
    EXPECT_EQ(recorder->results, std::vector<std::optional<std::string>>{"code 7 1"});
    EXPECT_TRUE(recorder->resultsOnMain);
    EXPECT_FALSE(decodedOnMain);
    // The layer holds the last frame taken, the one with code 0, although decoding it gave no
    // text.
    EXPECT_EQ(capture->luminanceLayer()->shown, (dev::GreyFrame{1, 2, {0, 0}})) << "every frame is shown";

    capture->stop();
    EXPECT_FALSE(capture->running());
    EXPECT_EQ(dev::CameraSimulator::runningCaptures(), 0);
    dev::CameraSimulator::pushFrame(frameOf(8));
    world.runUntilIdle();
    EXPECT_EQ(recorder->results.size(), 1u);
}

}  // namespace
