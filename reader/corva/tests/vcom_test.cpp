// The Corva audio controller end to end: commands played through the simulated jack to the simulated
// reader, whose replies come back through a seeded channel into the capture path, the parser and the
// listener, each callback on its thread.
#include "reader/corva/tests/CorvaAudioController.h"

namespace corva::testing {
namespace {

using namespace std::chrono_literals;
using fnd::testing::world;

TEST_F(CorvaAudioController, KsnRequestDeliversTheKsnTextOnMain) {
    struct Case {
        const char* name;
        int communicationMode;
    } cases[] = {{"F2F", 7}, {"4k", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugAndOpen();
        controller->setMode(0, 0);
        controller->setF2F4k(false);
        controller->setCommmunicatinMode(c.communicationMode);
        ASSERT_EQ(controller->Request_GetKsn(), 0);
        controller->StartRec();
        ASSERT_TRUE(waitFor("onGetKsnAndVersionCompleted"));
        world().runUntilIdle();
        const std::string ksn = "0102030405060708090a0b0c0d0e0f101112";
        EXPECT_EQ(listener->replies(), (std::vector<std::string>{"onGetKsnCompleted " + ksn + " @main",
                                                                 "onGetKsnAndVersionCompleted " + ksn + " V5.10ab @main"}));
        EXPECT_FALSE(controller->replyTimerArmed());
        EXPECT_FALSE(controller->recorder().isRunning()) << "the KSN reply ends the capture";
        listener->clear();
    }
}

}  // namespace
}  // namespace corva::testing
