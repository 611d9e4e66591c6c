/*
 * Checks three ways of telling observers about a change: the notification center, the application
 * state that posts through it, and key-value observers of single values. Handlers run inside the
 * call that posts or sets, so the tests record what they hear in local lists and compare order as
 * well as content right afterwards. The center is one shared object, and an observer is known to
 * it by an address, here that of a local int. Handlers capture locals by reference, which ties
 * them to the scope of the test.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Observable.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"

using namespace std::chrono_literals;

namespace fnd {
namespace {

struct Decoder : Object {};

TEST(NotificationCenter, DeliversSynchronouslyByNameAndObject) {
    auto& nc = NotificationCenter::defaultCenter();
    auto decoder = make<Decoder>(), otherDecoder = make<Decoder>();
    int observerA = 0, observerB = 0;
    std::vector<std::string> heard;
    auto record = [&heard](std::string who) {
        return [&heard, who](const Notification& n) { heard.push_back(who + ":" + n.name); };
    };
    // The three registrations differ in their filter: one name from one object, one name from
    // whatever object, and, with an empty name and a null object, everything.
    nc.addObserver(&observerA, "kNotif_SignalStart_AE", decoder.get(), record("a-start-decoder"));
    nc.addObserver(&observerA, "kNotif_SignalEnd_AE", nullptr, record("a-end-any"));
    nc.addObserver(&observerB, "", nullptr, record("b-all"));

    nc.post("kNotif_SignalStart_AE", decoder);
    nc.post("kNotif_SignalStart_AE", otherDecoder);
    nc.post("kNotif_SignalEnd_AE", otherDecoder, Value("payload"));
    // Handlers are called in the order they registered. The second post comes from otherDecoder,
    // so the registration tied to decoder stays silent and b-all alone hears it.
    EXPECT_EQ(heard, (std::vector<std::string>{"a-start-decoder:kNotif_SignalStart_AE", "b-all:kNotif_SignalStart_AE",
                                               "b-all:kNotif_SignalStart_AE", "a-end-any:kNotif_SignalEnd_AE",
                                               "b-all:kNotif_SignalEnd_AE"}));

    heard.clear();
    nc.removeObserver(&observerA);  // all of its registrations
    nc.post("kNotif_SignalStart_AE", decoder);
    nc.post("kNotif_SignalEnd_AE", decoder);
    EXPECT_EQ(heard, (std::vector<std::string>{"b-all:kNotif_SignalStart_AE", "b-all:kNotif_SignalEnd_AE"}));

    heard.clear();
    nc.removeObserver(&observerB, "kNotif_SignalEnd_AE");  // names only what it names: b-all stays
    nc.post("kNotif_SignalEnd_AE");
    EXPECT_EQ(heard.size(), 1u);
}

TEST(NotificationCenter, PostRunsOnThePostingThreadAndSkipsObserversRemovedMeanwhile) {
    auto& nc = NotificationCenter::defaultCenter();
    int first = 0, second = 0;
    std::string thread;
    int secondCalls = 0;
    nc.addObserver(&first, "n", nullptr, [&](const Notification&) {
        thread = Thread::current().name();
        // The removal happens while the post that would reach second next is still running; second
        // must be skipped although it was registered when the post began.
        nc.removeObserver(&second);
    });
    nc.addObserver(&second, "n", nullptr, [&](const Notification&) { ++secondCalls; });
    Thread poster = Thread::start("audio input", [&] { nc.post("n"); });
    // Joining first makes the handler's writes to thread and secondCalls complete and visible
    // before they are checked here.
    poster.join();
    EXPECT_EQ(thread, "audio input");
    EXPECT_EQ(secondCalls, 0);
}

TEST(ApplicationState, TransitionsPostTheirNotificationsInOrder) {
    struct Case {
        ApplicationState from, to;
        std::vector<std::string> posted;
    };
    const std::string resign = kApplicationWillResignActiveNotification, background = kApplicationDidEnterBackgroundNotification,
                      foreground = kApplicationWillEnterForegroundNotification,
                      active = kApplicationDidBecomeActiveNotification;
    using S = ApplicationState;
    Case cases[] = {
        {S::Active, S::Background, {resign, background}},
        {S::Background, S::Active, {foreground, active}},
        {S::Active, S::Inactive, {resign}},
        {S::Inactive, S::Active, {active}},
        {S::Background, S::Inactive, {foreground}},
        {S::Inactive, S::Background, {background}},
        {S::Active, S::Active, {}},
    };
    EXPECT_EQ(applicationState(), S::Active);
    auto& nc = NotificationCenter::defaultCenter();
    for (auto& c : cases) {
        // The starting state is set before the observer is added, so the notifications of this
        // step do not end up in posted.
        setApplicationState(c.from);
        std::vector<std::string> posted;
        std::vector<S> statesSeen;
        int observer;
        nc.addObserver(&observer, "", nullptr, [&](const Notification& n) {
            posted.push_back(n.name);
            // Reading the state inside the handler shows whether the change had already happened
            // when the notification went out.
            statesSeen.push_back(applicationState());
        });
        setApplicationState(c.to);
        // The handler refers to lists local to this round of the loop, so it has to be removed
        // before the round ends.
        nc.removeObserver(&observer);
        EXPECT_EQ(posted, c.posted) << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(applicationState(), c.to);
        // A "will" is posted before the change, a "did" after it.
        for (size_t i = 0; i < posted.size(); ++i) {
            // Resigning is announced while still Active and becoming active once Active, so both
            // see Active; the other two see Background. For Active to Background the states seen
            // are Active, then Background.
            S expected = posted[i] == resign || posted[i] == active ? S::Active : S::Background;
            EXPECT_EQ(statesSeen[i], expected) << posted[i];
        }
    }
}

TEST(Observable, WillAndDidOncePerSetEvenWhenTheValueRepeats) {
    struct Validator {
        // Members are initialized in the order they are declared, so observers has to stand before
        // the two values that are given it.
        KeyValueObservers observers;
        Observable<int> state{observers, "KvoKeyPath_ValidateSignalResult_GA", 0};
        Observable<int> other{observers, "other", 0};
    } v;
    std::vector<std::string> trace;
    int facade = 0, watcher = 0;
    // The true at the end asks for a call before the change as well, which is why facade is called
    // twice per set and watcher once.
    v.observers.addObserver(&facade, "KvoKeyPath_ValidateSignalResult_GA", [&](const KeyValueChange& c) {
        trace.push_back(std::string(c.prior ? "will " : "did ") + std::to_string(v.state.get()));
    }, true);
    v.observers.addObserver(&watcher, "KvoKeyPath_ValidateSignalResult_GA",
                            [&](const KeyValueChange&) { trace.push_back("watcher"); });
    v.state.set(1);
    v.state = 1;
    v.other.set(5);
    v.state.setWithoutNotifying(0);
    // The first set gives "will 0", "did 1", "watcher"; assigning the same 1 again gives a full
    // second round. Setting other goes to a different key path, and setWithoutNotifying adds
    // nothing.
    EXPECT_EQ(trace, (std::vector<std::string>{"will 0", "did 1", "watcher", "will 1", "did 1", "watcher"}));
    trace.clear();
    v.observers.removeObserver(&facade);
    v.state.set(2);
    EXPECT_EQ(trace, (std::vector<std::string>{"watcher"}));
}

}  // namespace
}  // namespace fnd
