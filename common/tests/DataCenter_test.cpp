/*
 * Checks that DataCenter keeps what it is given: values of several kinds read back as text once
 * the standard defaults object has been reset, and the button dictionary does too. Writes made
 * from four threads at once are then read back on the test's own thread.
 */
#include "common/DataCenter.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"

namespace {

TEST(DataCenter, ValuesReadBackAsTextAndSurviveARestart) {
    struct Case {
        fnd::Value value;
        std::string text;
    };
    const Case kCases[] = {{fnd::Value("abc"), "abc"}, {fnd::Value(12), "12"}, {fnd::Value(), ""}};
    for (const Case& c : kCases) {
        DataCenter::setStrValue(c.value, "k");
        fnd::UserDefaults::resetStandard();  // written at once
        EXPECT_EQ(DataCenter::getStrValue("k"), c.text) << c.text;
    }
    EXPECT_EQ(DataCenter::getStrValue("never"), "");

    EXPECT_EQ(DataCenter::getBtnItemDic(), fnd::Value(fnd::Dictionary{}));
    DataCenter::setBtnItemDic(fnd::Dictionary{{"home", 1}});
    fnd::UserDefaults::resetStandard();
    fnd::Value copy = DataCenter::getBtnItemDic();
    EXPECT_EQ(copy, fnd::Value(fnd::Dictionary{{"home", 1}}));
    // Changing the returned dictionary must not reach the stored one: the copy now holds two
    // entries while the next read still counts 1.
    copy.dictionary()->set("more", 2);
    EXPECT_EQ(DataCenter::getBtnItemDic().count(), 1u) << "a copy";
}

TEST(DataCenter, WritersOnSeveralThreadsLeaveEveryValue) {
    // Thread t writes t * 100 + i under its own key, so the last write of thread 3 is 319 under
    // "key3_19". With 80 distinct keys, a write lost to another thread shows as a missing text.
    std::atomic<int> finished = 0;
    for (int t = 0; t < 4; ++t)
        fnd::Thread::detach("writer", [t, &finished] {
            for (int i = 0; i < 20; ++i)
                DataCenter::setStrValue(fnd::Value(t * 100 + i), "key" + std::to_string(t) + "_" + std::to_string(i));
            ++finished;
        });
    ASSERT_TRUE(fnd::World::current()->runUntil([&] { return finished == 4; }, fnd::fromSeconds(5)));
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(DataCenter::getStrValue("key" + std::to_string(t) + "_" + std::to_string(i)),
                      std::to_string(t * 100 + i));
}

}  // namespace
