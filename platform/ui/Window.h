#pragma once
// A window: the top of a view tree, with a root controller whose view fills it. The application keeps
// the windows in order and knows the key window.
#include <memory>

#include "platform/ui/View.h"

namespace ui {

class ViewController;

class Window : public View {
public:
    Window();
    explicit Window(Rect frame) : View(frame) {}
    // A released key window hands the key role on as a hidden one does.
    ~Window() override;
    const char* className() const override { return "Window"; }

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    // Gives up the key role to the topmost other visible window; nothing when this window is not key.
    void resignKeyWindow();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_ && !isHidden(); }
    void setHidden(bool hidden) override;
    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    Window* window() const override { return const_cast<Window*>(this); }
    Responder* nextResponder() const override;

private:
    void installRoot(bool appear);
    std::shared_ptr<ViewController> root_;
    bool visible_ = false;
    double level_ = 0;
};

}  // namespace ui
