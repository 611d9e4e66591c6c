#include "common/TextEditViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

void TextEditViewController::registerClass() {
    fnd::Registry::define<TextEditViewController>("TextEditViewController")
        .method("done", [](TextEditViewController& self, const fnd::Arguments&) { self.done(); })
        .method("cancel", [](TextEditViewController& self, const fnd::Arguments&) { self.cancel(); });
}

void TextEditViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("请输入文本");
    navigationItem()->setLeftBarButtonItem(
        fnd::make<ui::BarButtonItem>(ui::Image::named("back.png"), ui::BarButtonItemStyle::Plain, sharedSelf(), "cancel"));
    navigationItem()->setRightBarButtonItem(
        fnd::make<ui::BarButtonItem>(ui::BarButtonSystemItem::Done, sharedSelf(), "done"));
    const ui::Size size = view()->bounds().size;
    textView = ui::makeView<ui::TextView>(ui::Rect(0, 0, size.width, size.height));
    textView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    textView->setFont(ui::Font::system(17));
    textView->setAccessibilityLabel("文本");
    textView->setDelegate(std::weak_ptr<ui::TextViewDelegate>(sharedSelf<TextEditViewController>()));
    // A value outside the platform's keyboard types keeps the default keyboard.
    if (keyboardType >= int(ui::KeyboardType::Default) && keyboardType <= int(ui::KeyboardType::DecimalPad)) {
        textView->setKeyboardType(static_cast<ui::KeyboardType>(keyboardType));
    }
    view()->addSubview(textView);
}

void TextEditViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (textView) textView->becomeFirstResponder();
}

void TextEditViewController::viewDidUnload() {
    ui::ViewController::viewDidUnload();
    textView.reset();
}

void TextEditViewController::done() {
    if (auto d = delegate.lock()) {
        auto self = sharedSelf<TextEditViewController>();
        d->textEditViewController(*this, textView ? textView->text() : std::string());
    }
}

void TextEditViewController::cancel() {
    if (auto d = delegate.lock()) {
        auto self = sharedSelf<TextEditViewController>();
        d->textEditViewControllerDidCancel(*this);
    }
}

bool TextEditViewController::textViewShouldChangeText(ui::TextView&, fnd::text::Range, const std::string& replacement) {
    if (replacement != "\n") return true;
    done();
    return false;
}
