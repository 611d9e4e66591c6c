/*
 * Checks how address book access is asked for, answered and refused, with the simulator scripting
 * the user's answer and virtual time deciding when it arrives. The simulator must be set up before
 * the book is created or asked. Callbacks write to local variables, which the tests read after
 * advancing the clock.
 */
#include "platform/device/AddressBook.h"

#include <gtest/gtest.h>

#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"

namespace {

using fnd::testing::world;

TEST(AddressBook, TheUsersAnswerComesOnAnotherThreadAfterItsDelayAndSticks) {
    NEEDS_VIRTUAL_TIME();
    dev::AddressBookSimulator::setPeople({dev::Person{"三", {}, "张", {}}});
    dev::AddressBookSimulator::setUserAnswer(true, fnd::fromSeconds(3));
    auto book = dev::AddressBook::create();
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->allPeople().empty()) << "nobody is readable before access is granted";

    std::optional<bool> answer;
    bool onMain = true;
    book->requestAccess([&](bool granted) {
        answer = granted;
        onMain = fnd::isMainThread();
    });
    // The answer is due after 3 s, so at 2.9 s it must still be missing.
    world().advance(fnd::fromSeconds(2.9));
    EXPECT_FALSE(answer);
    // The remaining 0.1 s reaches the deadline, and the added latency lets the callback run.
    world().advance(fnd::fromSeconds(0.1) + fnd::kDeadlineLatency);
    ASSERT_EQ(answer, true);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(dev::AddressBook::authorizationStatus(), dev::kAddressBookAuthorized);
    EXPECT_EQ(book->allPeople().size(), 1u);

    // A decided status is answered at once, without asking again.
    answer.reset();
    book->requestAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, true);
    // The request that was answered at once is counted too.
    EXPECT_EQ(dev::AddressBookSimulator::accessRequests(), 2);
}

TEST(AddressBook, RefusedBooksDoNotOpenAndAnUnansweredQuestionStaysOpen) {
    for (int status : {dev::kAddressBookDenied, dev::kAddressBookRestricted}) {
        dev::AddressBookSimulator::setAuthorizationStatus(status);
        EXPECT_FALSE(dev::AddressBook::create()) << status;
        EXPECT_TRUE(dev::AddressBook::createWithoutAsking()) << "systems that never ask always open it";
    }
    dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookNotDetermined);
    dev::AddressBookSimulator::setUserNeverAnswers();
    bool called = false;
    dev::AddressBook::create()->requestAccess([&](bool) { called = true; });
    // Ten minutes of virtual time pass without an answer, and the status must remain undecided.
    world().advance(fnd::fromSeconds(600));
    EXPECT_FALSE(called);
    EXPECT_EQ(dev::AddressBook::authorizationStatus(), dev::kAddressBookNotDetermined);
}

}  // namespace
