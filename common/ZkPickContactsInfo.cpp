/*
 * Stores the caller's block, shows the people picker and answers through its callbacks. Either
 * selection callback hides the picker and passes the person to displayPerson, which finds the
 * number, cleans it and runs the phone block. Cancelling only hides the picker, so a stored block
 * stays until a later pick uses or replaces it.
 */
#include "common/ZkPickContactsInfo.h"

#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace {

std::shared_ptr<ui::ViewController> keyRoot() {
    auto window = ui::Application::shared()->keyWindow();
    return window ? window->rootViewController() : nullptr;
}

}  // namespace

void ZkPickContactsInfo::pickContactsPhone(PhoneBlock block) {
    pickContactsPhone_ = std::move(block);
    showABPeoplePicker();
}

void ZkPickContactsInfo::pickContactsList(ListBlock block) {
    pickContacts_ = std::move(block);
    showABPeoplePicker();
}

void ZkPickContactsInfo::showABPeoplePicker() {
    auto root = keyRoot();
    // Without a root controller nothing is shown, and the block just stored is kept.
    if (!root) return;
    auto picker = fnd::make<ui::PeoplePickerNavigationController>();
    picker->setPeoplePickerDelegate(
        std::dynamic_pointer_cast<ui::PeoplePickerNavigationControllerDelegate>(sharedSelf<fnd::Object>()));
    root->presentViewController(picker, true);
}

void ZkPickContactsInfo::hidePeoplePickerNavigationController() {
    auto root = keyRoot();
    if (root && root->presentedViewController()) root->dismissViewController(true);
}

bool ZkPickContactsInfo::peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
    ui::PeoplePickerNavigationController&, const dev::Person& person) {
    hidePeoplePickerNavigationController();
    displayPerson(person);
    // False tells the picker not to go on to the person's details, since the pick is already
    // handled.
    return false;
}

void ZkPickContactsInfo::peoplePickerNavigationControllerDidSelectPerson(ui::PeoplePickerNavigationController&,
                                                                         const dev::Person& person) {
    hidePeoplePickerNavigationController();
    displayPerson(person);
}

void ZkPickContactsInfo::peoplePickerNavigationControllerDidCancel(ui::PeoplePickerNavigationController&) {
    hidePeoplePickerNavigationController();
}

std::string ZkPickContactsInfo::joinedName(const dev::Person& person) {
    return person.firstName.value_or("") + person.middleName.value_or("") + person.lastName.value_or("");
}

// Formatting goes first, as the prefix tests need adjacent digits: "+86 179-51 123" becomes
// "+8617951123", then "17951123", then "123".
std::string ZkPickContactsInfo::cleanMobile(const std::string& number) {
    std::string plain;
    for (char c : number)
        if (c != '(' && c != ')' && c != ' ' && c != '-') plain += c;
    // The country code and the carrier's call prefix are prefixes only: digits inside the number stay.
    if (fnd::text::hasPrefix(plain, "+86")) plain.erase(0, 3);
    // Tested after "+86" is gone, so a number carrying both in that order loses both.
    if (fnd::text::hasPrefix(plain, "17951")) plain.erase(0, 5);
    return plain;
}

void ZkPickContactsInfo::displayPerson(const dev::Person& person) {
    const std::string name = joinedName(person);
    const dev::LabeledPhone* mobile = nullptr;
    for (const auto& phone : person.phones) {
        // The first phone labelled mobile wins; with none, the block is neither run nor cleared.
        if (phone.label == dev::kPhoneLabelMobile) {
            mobile = &phone;
            break;
        }
    }
    if (!mobile) return;
    const std::string number = cleanMobile(mobile->value);
    if (!pickContactsPhone_) return;
    // Taken out and cleared before the call, so the block may start another pick whose new block
    // is not wiped afterwards. The explicit nullptr matters because a moved-from std::function has
    // an unspecified state. A second selection callback then finds nothing to run.
    auto block = std::move(pickContactsPhone_);
    pickContactsPhone_ = nullptr;
    block(name, number);
}
