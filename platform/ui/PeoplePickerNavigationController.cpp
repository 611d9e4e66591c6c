/*
 * Fills a navigation controller with one list of names read from the address book at init, and
 * turns the list's callbacks into delegate calls. Row indexes are positions in people_, so the
 * rows must keep its order.
 */
#include "platform/ui/PeoplePickerNavigationController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/SystemPickerList.h"

namespace ui {

std::string PeoplePickerNavigationController::displayName(const dev::Person& person) {
    std::string name;
    for (const auto* part : {&person.firstName, &person.middleName, &person.lastName}) {
        // Skips absent and empty parts alike, so a missing middle name leaves a single blank
        // between first and last.
        if (!*part || (*part)->empty()) continue;
        if (!name.empty()) name += ' ';
        name += **part;
    }
    return name.empty() ? "无姓名" : name;
}

void PeoplePickerNavigationController::init() {
    NavigationController::init();
    if (auto book = dev::AddressBook::create()) people_ = book->allPeople();
    std::vector<std::string> rows;
    for (const auto& person : people_) rows.push_back(displayName(person));
    // The picker holds the list and the list holds these callbacks; a strong reference here would
    // keep the picker alive forever.
    std::weak_ptr<PeoplePickerNavigationController> self = weakSelf<PeoplePickerNavigationController>();
    auto list = fnd::make<SystemPickerList>(
        "通讯录", std::move(rows),
        [self](size_t index) {
            if (auto picker = self.lock()) picker->chosen(index);
        },
        [self] {
            if (auto picker = self.lock()) picker->cancelled();
        });
    setViewControllers({list}, false);
}

void PeoplePickerNavigationController::chosen(size_t index) {
    auto delegate = delegate_.lock();
    if (!delegate || index >= people_.size()) return;
    const dev::Person person = people_[index];
    // Keeps the picker alive through the delegate call, which may drop the last outside reference.
    auto keep = sharedSelf<PeoplePickerNavigationController>();
    if (Device::systemVersionNumber() < 8.0) {
        delegate->peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(*this, person);
        return;
    }
    delegate->peoplePickerNavigationControllerDidSelectPerson(*this, person);
    // A delegate that has already dismissed the picker leaves no presenter, so it is not dismissed
    // twice.
    if (presentingViewController()) dismissViewController(true);
}

void PeoplePickerNavigationController::cancelled() {
    auto keep = sharedSelf<PeoplePickerNavigationController>();
    if (auto delegate = delegate_.lock()) delegate->peoplePickerNavigationControllerDidCancel(*this);
}

}  // namespace ui
