#include "app/road/Checks.h"

#include "platform/foundation/Object.h"
#include "platform/ui/AlertView.h"
#include "protocol/GlobalInfo.h"

namespace road {

MessageSink shortMessage() {
    return [](const std::string& message) { GlobalInfo::showErrorMsg(message); };
}

MessageSink alert(std::string title, std::string button) {
    return [title = std::move(title), button = std::move(button)](const std::string& message) {
        fnd::make<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), button)->show();
    };
}

MessageSink silent() {
    return [](const std::string&) {};
}

bool passChecks(std::initializer_list<Check> checks, const MessageSink& sink) {
    for (const Check& check : checks) {
        if (!check.fails || !check.fails()) continue;
        const MessageSink& target = check.sink ? check.sink : sink;
        if (target) target(check.message);
        return false;
    }
    return true;
}

}  // namespace road
