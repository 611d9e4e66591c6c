/*
 * Counts the contacts of the device's address book and passes the number to ModelUserInfo.
 * Creating the shared object starts the work through init(); the count then arrives by way of the
 * access answer and a hop to the main thread. The contact readers are separate and work only on
 * the people handed to them.
 */
#include "protocol/ZkAddressBook.h"

#include <limits>

#include "common/MsgHelp.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

std::shared_ptr<ZkAddressBook> ZkAddressBook::sharedZkAddressBook() { return fnd::Shared<ZkAddressBook>::instance(); }

void ZkAddressBook::init() {
    contactsArray_ = {};
    initTmpPeoples();
}

void ZkAddressBook::initTmpPeoples() {
    if (ui::Device::systemVersionNumber() < 6.0) {
        countPeople(dev::AddressBook::createWithoutAsking());
        return;
    }
    auto book = dev::AddressBook::create();
    // Without a book there is nothing to ask, and the count stays as it was.
    if (!book) return;
    std::weak_ptr<ZkAddressBook> self = weakSelf<ZkAddressBook>();
    // Whatever the answer, the count is taken (a refused book counts nobody), on the main thread.
    book->requestAccess([self, book](bool) {
        // The closure holds the book strongly, keeping it alive until it is counted, but this
        // object only weakly, so a pending answer does not prolong its life.
        fnd::performOnMainThread([self, book] {
            if (auto addressBook = self.lock()) addressBook->countPeople(book);
        });
    });
}

void ZkAddressBook::countPeople(const std::shared_ptr<dev::AddressBook>& book) {
    const size_t people = book->allPeople().size();
    // Limited before the cast, so a huge size cannot turn into a negative count.
    peopleCount_ = int32_t(std::min<size_t>(people, size_t(std::numeric_limits<int32_t>::max())));
    ModelUserInfo::setContacts(peopleCount_);
}

bool ZkAddressBook::checkAuthorizationStatus() {
    if (ui::Device::systemVersionNumber() < 6.0) return true;
    // Any status other than authorized leads to the hint below.
    if (dev::AddressBook::authorizationStatus() == dev::kAddressBookAuthorized) return true;
    const std::string name = fnd::Bundle::infoValue("CFBundleDisplayName").stringValue();
    MsgHelp::alertTitle(fnd::format("请打开该%@的通讯录服务", name), fnd::format("位于：【设置】-【隐私】-【通讯录】-【%@】", name));
    return false;
}

fnd::Array ZkAddressBook::allContactsInfo(const std::vector<dev::Person>& people) {
    fnd::Array contacts;
    for (const auto& person : people) contacts.push_back(readContactAtIndex(person));
    return contacts;
}

fnd::Value ZkAddressBook::readContactAtIndex(const dev::Person& person) {
    fnd::Array phones;
    for (const auto& phone : person.phones) phones.push_back(phone.value);
    // A missing first or last name counts as empty, and no space is put between the two.
    return fnd::Value{{"CONTACTS_PHONES", fnd::Value(std::move(phones))},
                      {"CONTACTS_NAME", person.firstName.value_or("") + person.lastName.value_or("")}};
}
