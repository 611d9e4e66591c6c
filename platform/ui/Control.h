#pragma once
// A view that sends actions to targets when events happen to it (target–action per event), with the
// enabled, selected and highlighted states. Beside the named actions, which menus, pages and layouts name,
// a control runs typed actions: the screen's own code, called directly.
//
//   button->addTarget(sharedSelf(), "loadHelp:", ui::ControlEventTouchUpInside);  // named from outside
//   button->addAction([this] { nextStep(); });                                     // this code's own
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEditingEvents = 0x000F0000,
    ControlEventAllEvents = 0xFFFFFFFF,
};

enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using View::View;
    const char* className() const override { return "Control"; }

    using Action = std::function<void()>;

    // A null target sends the action along the responder chain.
    void addTarget(const std::shared_ptr<fnd::Object>& target, std::string action, unsigned events);
    // A typed action for the events (a tap by default); the control's actions run in the order they were
    // added, named or typed. The action holds what it captures for as long as the control keeps it.
    void addAction(Action action, unsigned events = ControlEventTouchUpInside);
    // Removes the typed actions of the events.
    void removeActions(unsigned events);
    // Removes the pairs of that target (null: every target) with that action (empty: any) for the events.
    void removeTarget(const fnd::Object* target, const std::string& action, unsigned events);
    std::vector<std::string> actionsForEvent(const fnd::Object* target, unsigned event) const;
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e) { enabled_ = e; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h) { highlighted_ = h; }
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; }
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; }

    // A touch inside the control: highlighted and touch-down on the way in, touch-up-inside on the way out.
    void touchesBegan() override;
    void touchesEnded() override;
    void touchesCancelled() override;

    void describe(std::vector<std::string>& parts) const override;

private:
    struct Entry {
        TargetAction pair;
        unsigned events;
        Action action;  // a typed action, in place of the pair
    };
    std::vector<Entry> entries_;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
