#pragma once
// The system's people picker: a navigation screen listing the address book's people by name, presented
// modally by the application. The delegate hears the chosen person (through the call of the running
// system version) or the cancel.
#include <memory>

#include "platform/device/AddressBook.h"
#include "platform/ui/NavigationController.h"

namespace ui {

class PeoplePickerNavigationController;

class PeoplePickerNavigationControllerDelegate {
public:
    virtual ~PeoplePickerNavigationControllerDelegate() = default;
    // Before iOS 8: asked when a person is chosen; no keeps the list (the delegate dismisses the picker).
    virtual bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(PeoplePickerNavigationController&,
                                                                                    const dev::Person&) {
        return true;
    }
    // iOS 8 and later: a person was chosen; the picker dismisses itself afterwards unless the delegate did.
    virtual void peoplePickerNavigationControllerDidSelectPerson(PeoplePickerNavigationController&,
                                                                 const dev::Person&) {}
    virtual void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController&) {}
};

class PeoplePickerNavigationController : public NavigationController {
public:
    const char* className() const override { return "PeoplePickerNavigationController"; }

    void setPeoplePickerDelegate(std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The text a row shows for a person: first, middle and last name with blanks between the parts present.
    static std::string displayName(const dev::Person& person);

protected:
    void init() override;

private:
    void chosen(size_t index);
    void cancelled();

    std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate_;
    std::vector<dev::Person> people_;
};

}  // namespace ui
