#pragma once
// The swipe prompt: while the reader waits for a card it tells the cardholder what to do, with an
// animation of the reader model in use. The card read (CardRead) that the screen started pushes and pops
// it, one prompt for each read; Cancel only asks the reader facade to stop waiting.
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
    // Cancel: asks the reader facade to cancel, nothing else; once for the prompt's read, however often it is tapped.
    void leftBarAction();
    // Title and animation for the facade's current reader type; the animation starts.
    void setImages();
    // The title says what the reader waits for: this text (the amount to confirm on the reader), or, empty, the
    // card as the reader type's prompt asks for it.
    void showWaitingFor(const std::string& text);

    std::shared_ptr<SvGifView> gifView;

private:
    std::string waitingFor_;
    bool cancelAsked_ = false;  // the read's cancel has been asked for
};
