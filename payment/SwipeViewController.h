#pragma once
// The swipe prompt: while the reader waits for a card it tells the cardholder what to do, with an
// animation of the reader model in use. The screen that started the read pushes and pops it; Cancel only
// asks the reader facade to stop waiting.
#include <functional>
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "common/SvGifView.h"
#include "reader/manager/POSTypes.h"

class SwipeViewController : public VarnelViewController {
public:
    SwipeViewController() : VarnelViewController("SwipeViewController") {}
    const char* className() const override { return "SwipeViewController"; }

    // The class with "leftBarAction", and its layout.
    static void registerClass();

    struct Prompt {
        const char* title;
        const char* animation;  // a GIF of the bundle
    };
    // The title and animation for a reader type; the chip-reader prompt for types without one of their own.
    static Prompt promptFor(POSType type);

    void viewDidLoad() override;
    // Cancel: asks the reader facade to cancel, nothing else.
    void leftBarAction();
    // Title and animation for the facade's current reader type; the animation starts.
    void setImages();

    // Reads a card's number through the reader facade for a form: the prompt is pushed over `screen` while
    // the reader waits for a card and the navigation returns to `screen` when the read ends; a failure shows
    // its text in an alert, a number goes to `onNumber`. Every step runs on the main thread, and nothing
    // happens once `screen` is gone.
    static void readCardNumber(const std::shared_ptr<ui::ViewController>& screen,
                               std::function<void(const std::string& number)> onNumber);

    std::shared_ptr<SvGifView> gifView;
};
