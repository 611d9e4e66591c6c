#pragma once
// The phone's address book: the access permission (asked once, answered by the user on another thread),
// and the people with their names and labelled phone numbers. On this platform the book and the user's
// answer come from the simulated device (AddressBookSimulator), which tests and the simulator shell set.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

namespace dev {

// The platform's labels of phone numbers.
inline constexpr const char* kPhoneLabelMobile = "_$!<Mobile>!$_";
inline constexpr const char* kPhoneLabelHome = "_$!<Home>!$_";
inline constexpr const char* kPhoneLabelWork = "_$!<Work>!$_";
inline constexpr const char* kPhoneLabelMain = "_$!<Main>!$_";
inline constexpr const char* kPhoneLabelIPhone = "iPhone";

// Authorisation states of the address book.
enum AddressBookAuthorization : int {
    kAddressBookNotDetermined = 0,
    kAddressBookRestricted = 1,
    kAddressBookDenied = 2,
    kAddressBookAuthorized = 3,
};

struct LabeledPhone {
    std::string label;
    std::string value;
};

struct Person {
    std::optional<std::string> firstName;
    std::optional<std::string> middleName;
    std::optional<std::string> lastName;
    std::vector<LabeledPhone> phones;  // in the order of the record
};

class AddressBook {
public:
    static int authorizationStatus();
    // Opens the book; nothing when access was refused or is restricted.
    static std::shared_ptr<AddressBook> create();
    // The book of systems that do not ask for access (before iOS 6): always open, everybody readable.
    static std::shared_ptr<AddressBook> createWithoutAsking();

    // Asks the user for access (once: a decided status is answered at once, on the calling thread). The
    // user's answer arrives on another thread, after the simulator's delay, or never.
    void requestAccess(std::function<void(bool granted)> completion);

    // Everybody in the book; nothing until access is granted.
    std::vector<Person> allPeople() const;

private:
    bool asks_ = true;
};

// The simulated device's address book. Reset with each test world.
class AddressBookSimulator {
public:
    static void setPeople(std::vector<Person> people);
    static void setAuthorizationStatus(int status);
    // What the user answers when asked, and how long after the question (virtual time in tests).
    static void setUserAnswer(bool grant, fnd::Duration after = {});
    // The user never answers.
    static void setUserNeverAnswers();
    static int accessRequests();
};

}  // namespace dev
