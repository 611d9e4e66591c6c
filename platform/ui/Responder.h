#pragma once
// The base of everything that takes part in event handling (views, controllers, the application): the
// next-responder chain, the first responder, and named actions for target–action.
//
// An action is named by its selector text ("nextStep", "loadHelp:"). A responder answers an action when it
// registered a handler for it (setActionHandler) or when its class registered a method of that name with
// fnd::Registry. A control whose target is null sends its action along the chain, starting at the first
// responder (or at the control when there is none), to the first responder that answers it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace ui {

class Responder : public fnd::Object {
public:
    using ActionHandler = std::function<void(const std::shared_ptr<fnd::Object>& sender)>;

    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<Responder> currentFirstResponder();

    void setActionHandler(std::string action, ActionHandler handler);
    virtual bool respondsToAction(std::string_view action) const;
    // Runs the action on this responder; false when it does not answer it.
    virtual bool performAction(std::string_view action, const std::shared_ptr<fnd::Object>& sender);

protected:
    // Makes this responder the first one (after the old one resigned); used by subclasses' overrides.
    void takeFirstResponder();
    void dropFirstResponder();

private:
    std::map<std::string, ActionHandler, std::less<>> actions_;
};

// One target–action pair. A target that has gone away (weak) drops the action; an empty target means
// "the responder chain".
struct TargetAction {
    std::weak_ptr<fnd::Object> target;
    bool nilTarget = true;
    std::string action;
};

// Sends the action as the platform does: to the target, or along the responder chain when it is nil.
// Returns whether some responder handled it.
bool sendAction(const TargetAction& pair, const std::shared_ptr<fnd::Object>& sender, Responder* from);

}  // namespace ui
