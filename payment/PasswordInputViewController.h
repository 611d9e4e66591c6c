#pragma once
// The phone-side PIN entry: it presents itself over the application window, takes exactly six ASCII
// digits and hands them, or the cancellation, to one callback. The PIN is plain text only between this
// screen and its caller: it is never logged, and the field is emptied once the PIN is handed over.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "reader/manager/PasswordEntry.h"

class PasswordInputViewController : public VarnelViewController, public ui::TextFieldDelegate {
public:
    PasswordInputViewController() : VarnelViewController("PasswordInputViewController") {}
    const char* className() const override { return "PasswordInputViewController"; }

    // The class with "leftAction" and "rightAction", its layout, and the screen as the reader side's PIN entry.
    static void registerClass();

    // Creates the screen with the callback and presents it on the main thread; a caller on another thread
    // waits until it is on its way in. The presentation keeps the screen alive.
    static std::shared_ptr<PasswordInputViewController> initWithPasswordResult(PasswordEntry::Result result);
    // Presents the screen, inside its own navigation controller, from the top-most screen presented over the
    // application window's root screen (the root itself when it presents none).
    void showView();

    void viewDidLoad() override;
    void viewDidUnload() override;
    // Cancel: the callback gets nothing and yes; the screen goes.
    void leftAction();
    // Done: six characters go to the callback and the screen goes; anything else shows the placeholder. Once the
    // PIN or the cancellation is handed over, a tap does nothing.
    void rightAction();

    // At most six characters, ASCII digits only; the length of the replaced range is not taken off.
    bool textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range,
                                         const std::string& replacement) override;

    PasswordEntry::Result cardPasswordResult;
    std::shared_ptr<ui::TextField> psdTextField;  // from the layout

private:
    // Calls the callback once, empties the field and dismisses the screen.
    void finish(const std::optional<std::string>& password, bool cancelled);
    // The alert of refused characters while it is up.
    std::weak_ptr<ui::AlertView> illegalAlert_;
};
