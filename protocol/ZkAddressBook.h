#pragma once
// Asks once for address-book access and stores the number of contacts in the session, where the identity
// upload reads it. The access question is answered asynchronously; the count is taken and stored on the
// main thread when the answer comes (0 until then).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/AddressBook.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class ZkAddressBook : public fnd::Object {
public:
    static std::shared_ptr<ZkAddressBook> sharedZkAddressBook();

    // Opens the book, asks for access and counts when the answer comes.
    void initTmpPeoples();
    // Yes when access is granted (always before iOS 6); otherwise the settings hint and no.
    static bool checkAuthorizationStatus();

    // One dictionary per person: "CONTACTS_PHONES" (every number, in record order) and "CONTACTS_NAME"
    // (first name then last name).
    static fnd::Array allContactsInfo(const std::vector<dev::Person>& people);
    static fnd::Value readContactAtIndex(const dev::Person& person);

    const fnd::Array& contactsArray() const { return contactsArray_; }
    void setContactsArray(fnd::Array contacts) { contactsArray_ = std::move(contacts); }
    int32_t peopleCount() const { return peopleCount_; }

protected:
    void init() override;

private:
    void countPeople(const std::shared_ptr<dev::AddressBook>& book);

    fnd::Array contactsArray_;
    int32_t peopleCount_ = 0;
};
