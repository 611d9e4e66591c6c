#pragma once
// Tap and swipe recognisers attached to a view. The driver recognises a gesture when it taps, double-taps
// or swipes the view; the recogniser then sends its actions (target–action, as controls do). A tap
// recogniser answers only the number of taps it requires.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class View;

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

class GestureRecognizer : public fnd::Object {
public:
    enum class Kind { Tap, Swipe };

    explicit GestureRecognizer(Kind kind) : kind_(kind) {}
    static std::shared_ptr<GestureRecognizer> tap(const std::shared_ptr<fnd::Object>& target, std::string action);
    static std::shared_ptr<GestureRecognizer> swipe(const std::shared_ptr<fnd::Object>& target, std::string action,
                                                    unsigned direction = SwipeRight);

    Kind kind() const { return kind_; }
    void addTarget(const std::shared_ptr<fnd::Object>& target, std::string action);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }
    unsigned direction() const { return direction_; }
    void setDirection(unsigned d) { direction_ = d; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool c) { cancelsTouches_ = c; }
    View* view() const { return view_; }
    // Where the finger was when the gesture was recognised, in the view's own coordinates (the driver
    // records it in window coordinates before it fires the recogniser).
    Point locationInView(const View& view) const;
    void setLocationInWindow(Point p) { location_ = p; }

    // Recognised: sends every action with this recogniser as sender.
    void fire();

private:
    friend class View;
    Kind kind_;
    bool enabled_ = true;
    int taps_ = 1;
    unsigned direction_ = SwipeRight;
    bool cancelsTouches_ = true;
    View* view_ = nullptr;
    Point location_;
    std::vector<TargetAction> actions_;
};

}  // namespace ui
