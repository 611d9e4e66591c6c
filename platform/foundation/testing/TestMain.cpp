/*
 * Runs the Google Test suite with a listener that sets up and tears down the environment around
 * each test.
 */
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestHooks.h"

namespace {

// The start hook runs before the fixture is constructed, so fixture members can already use the
// test directory.
class PerTestHooks : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        fnd::testing::beginTest(info.test_suite_name(), info.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { fnd::testing::endTest(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestHooks);
    return RUN_ALL_TESTS();
}
