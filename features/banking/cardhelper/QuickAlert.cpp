/*
 * Builds an alert with an empty delegate pointer, shows it at once and returns it to the caller.
 */
#include "features/banking/cardhelper/QuickAlert.h"

std::shared_ptr<ui::AlertView> quickAlertWithTitle(const std::string& title, const std::string& messageTitle,
                                                   const std::string& dismissTitle) {
    auto alert = fnd::make<ui::AlertView>(title, messageTitle, std::weak_ptr<ui::AlertViewDelegate>(), dismissTitle);
    alert->show();
    return alert;
}
