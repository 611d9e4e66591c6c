#pragma once
// Lets the user pick one person from the system's people picker and hands back the person's name and first
// mobile number, cleaned of formatting. The caller keeps the object until its block has run.
#include <functional>
#include <string>

#include "platform/device/AddressBook.h"
#include "platform/foundation/Object.h"
#include "platform/ui/PeoplePickerNavigationController.h"

class ZkPickContactsInfo : public fnd::Object, public ui::PeoplePickerNavigationControllerDelegate {
public:
    using PhoneBlock = std::function<void(const std::string& name, const std::string& phone)>;
    using ListBlock = std::function<void(const std::vector<std::string>&)>;

    // Keeps the block and shows the people picker; the block runs once, for a person with a mobile number.
    void pickContactsPhone(PhoneBlock block);
    // Keeps the block and shows the people picker; the pick is not delivered to it.
    void pickContactsList(ListBlock block);
    void showABPeoplePicker();
    void displayPerson(const dev::Person& person);
    void hidePeoplePickerNavigationController();

    // The picked mobile number without brackets, blanks, hyphens and the leading "+86" and "17951" prefixes.
    static std::string cleanMobile(const std::string& number);
    // First, middle and last name joined without separators; missing parts contribute nothing.
    static std::string joinedName(const dev::Person& person);

    bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(ui::PeoplePickerNavigationController&,
                                                                            const dev::Person& person) override;
    void peoplePickerNavigationControllerDidSelectPerson(ui::PeoplePickerNavigationController&,
                                                         const dev::Person& person) override;
    void peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController&) override;

    const PhoneBlock& pickContactsPhoneBlock() const { return pickContactsPhone_; }

private:
    PhoneBlock pickContactsPhone_;
    ListBlock pickContacts_;
};
