#pragma once
// "请输入文本": a full-screen editor for one text value. The opener creates it, sets the delegate and, before
// it touches the editor's view, the keyboard; it may mark the edited field with the tag of the editor's view,
// which the editor never reads. The editor never closes itself: the opener pops it from either callback.
// Done and a typed Return hand back the text as it stands; a Return never enters the text, a pasted text keeps
// its line breaks.
#include <memory>
#include <string>

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class TextEditViewController;

class TextEditViewControllerDelegate {
public:
    virtual ~TextEditViewControllerDelegate() = default;
    // The user finished: the text unchanged (not trimmed, possibly empty).
    virtual void textEditViewController(TextEditViewController& editor, const std::string& text) = 0;
    // The user left without a result; by default nothing happens.
    virtual void textEditViewControllerDidCancel(TextEditViewController&) {}
};

class TextEditViewController : public ui::ViewController, public ui::TextViewDelegate {
public:
    TextEditViewController() : ui::ViewController("TextEditViewController") {}
    const char* className() const override { return "TextEditViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;

    void done();
    void cancel();
    bool textViewShouldChangeText(ui::TextView& view, fnd::text::Range range, const std::string& replacement) override;

    std::weak_ptr<TextEditViewControllerDelegate> delegate;
    // The platform's keyboard-type value, copied into the text view once when the view loads.
    int keyboardType = 0;
    std::shared_ptr<ui::TextView> textView;
};
