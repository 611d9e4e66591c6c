/*
 * Simulates the phone's address book with one state object that the AddressBook instances and the
 * static AddressBookSimulator setters share, each access under its mutex. A request for access
 * that finds the status undecided is answered later from the global dispatch queue, and that
 * answer writes the status which allPeople() then checks. An instance itself holds only whether it
 * must ask.
 */
#include "platform/device/AddressBook.h"

#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Shared.h"

namespace dev {

namespace {

struct State {
    std::mutex m;
    std::vector<Person> people;
    int status = kAddressBookNotDetermined;
    int requests = 0;
    bool answers = true;
    bool grant = true;
    fnd::Duration delay{};
};

std::shared_ptr<State> state() { return fnd::Shared<State>::instance(); }

bool readable(int status) { return status == kAddressBookAuthorized; }

}  // namespace

int AddressBook::authorizationStatus() {
    auto s = state();
    std::lock_guard lock(s->m);
    return s->status;
}

std::shared_ptr<AddressBook> AddressBook::create() {
    const int status = authorizationStatus();
    // An undecided status still gives a book; allPeople() on it is empty until access is granted.
    if (status == kAddressBookDenied || status == kAddressBookRestricted) return nullptr;
    return std::make_shared<AddressBook>();
}

std::shared_ptr<AddressBook> AddressBook::createWithoutAsking() {
    auto book = std::make_shared<AddressBook>();
    book->asks_ = false;
    return book;
}

void AddressBook::requestAccess(std::function<void(bool granted)> completion) {
    auto s = state();
    bool decided, grant, answers;
    fnd::Duration delay;
    {
        std::lock_guard lock(s->m);
        ++s->requests;
        decided = s->status != kAddressBookNotDetermined;
        // The simulated answer is fixed here, at the time of the question; a later setUserAnswer()
        // affects later requests only.
        grant = decided ? readable(s->status) : s->grant;
        answers = s->answers;
        delay = s->delay;
    }
    // The completion runs after the lock is released, since it may call back into the book and the
    // mutex is not recursive.
    if (decided) {
        if (completion) completion(grant);
        return;
    }
    if (!answers) return;
    fnd::DispatchQueue::global().after(delay, [s, grant, completion = std::move(completion)] {
        {
            std::lock_guard lock(s->m);
            // A status that the simulator set while the question was open stays as it is.
            if (s->status == kAddressBookNotDetermined)
                s->status = grant ? kAddressBookAuthorized : kAddressBookDenied;
        }
        if (completion) completion(grant);
    });
}

std::vector<Person> AddressBook::allPeople() const {
    auto s = state();
    std::lock_guard lock(s->m);
    if (asks_ && !readable(s->status)) return {};
    return s->people;
}

void AddressBookSimulator::setPeople(std::vector<Person> people) {
    auto s = state();
    std::lock_guard lock(s->m);
    s->people = std::move(people);
}

void AddressBookSimulator::setAuthorizationStatus(int status) {
    auto s = state();
    std::lock_guard lock(s->m);
    s->status = status;
}

void AddressBookSimulator::setUserAnswer(bool grant, fnd::Duration after) {
    auto s = state();
    std::lock_guard lock(s->m);
    // Undoes an earlier setUserNeverAnswers().
    s->answers = true;
    s->grant = grant;
    s->delay = after;
}

void AddressBookSimulator::setUserNeverAnswers() {
    auto s = state();
    std::lock_guard lock(s->m);
    s->answers = false;
}

int AddressBookSimulator::accessRequests() {
    auto s = state();
    std::lock_guard lock(s->m);
    return s->requests;
}

}  // namespace dev
