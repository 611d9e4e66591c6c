/*
 * Lays out the page in code, stores the views in the screen's fields, and handles copying the id
 * and saving the picture. The layout fills the fields and viewDidLoad then styles them and sets
 * the instructions. Button taps reach the methods by the names entered in registerClass. Saving
 * runs from savePicture through the sheet's callback to saveClick, and the album's answer comes
 * back to imageDidFinishSaving, which shows the outcome.
 */
#include "features/personal/more/WeChatViewController.h"

#include "common/ImageCategories.h"
#include "common/OEM.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kClassName = "WeChatViewController";
// The official account's QR picture shown on the page.
constexpr const char* kQrPicture = "wx_public_qr";

// The action is a method name and not a pointer, so it must match an entry in registerClass; the
// compiler can't catch a misspelling.
std::shared_ptr<ui::Button> button(fnd::Object& owner, ui::Rect frame, const char* title, const char* action) {
    auto b = ui::makeView<ui::Button>(frame);
    b->setTitle(std::string(title));
    b->addTarget(owner.shared_from_this(), action, ui::ControlEventTouchUpInside);
    return b;
}

ui::ViewPtr layout(fnd::Object& owner) {
    auto root = ui::makeView<ui::View>(ui::Screen::applicationFrame());
    const double width = root->frame().size.width;
    root->setFrame(ui::Rect(0, 0, width, root->frame().size.height));
    root->setBackgroundColor(ui::Color::white());
    auto* s = dynamic_cast<WeChatViewController*>(&owner);
    // An owner of another class gets the empty white page, as there are no fields to fill.
    if (!s) return root;
    // At a width of 320 the label spans 15 to 225 and the copy button 230 to 305, leaving a margin
    // of 15 on both sides.
    auto account = ui::makeView<ui::Label>(ui::Rect(15, 15, width - 110, 30));
    account->setText("微信公众号：" + OEM::valueFor("WeChatPublicNO").stringValue());
    root->addSubview(account);
    s->publicNOCopy = button(owner, ui::Rect(width - 90, 15, 75, 30), "复制", "copyWechatPublicNO");
    s->textView = ui::makeView<ui::TextView>(ui::Rect(15, 55, width - 30, 130));
    s->textView->setEditable(false);
    // Centred: at a width of 320 the picture starts at (320 - 180) / 2 = 70. It covers 195 to 375
    // vertically, between the text that ends at 185 and the save button at 385.
    s->imageView = ui::makeView<ui::ImageView>(ui::Rect((width - 180) / 2, 195, 180, 180));
    s->imageView->setImage(imageName(kQrPicture));
    s->saveToAlbum = button(owner, ui::Rect((width - 120) / 2, 385, 120, 30), "保存二维码", "savePicture");
    // The filled button copies the account id, as the first way to follow the account needs it.
    s->shareBtn = button(owner, ui::Rect(15, 430, width - 30, 44), "复制公众号", "copyWechatPublicNO");
    s->shareBtn->setTitleColor(ui::Color::white());
    for (const auto& view : std::vector<ui::ViewPtr>{s->publicNOCopy, s->textView, s->imageView, s->saveToAlbum,
                                                     s->shareBtn}) {
        root->addSubview(view);
    }
    return root;
}

}  // namespace

void WeChatViewController::registerClass() {
    fnd::Registry::define<WeChatViewController>(kClassName)
        .method("copyWechatPublicNO", [](WeChatViewController& s, const fnd::Arguments&) { s.copyWechatPublicNO(); })
        .method("savePicture", [](WeChatViewController& s, const fnd::Arguments&) { s.savePicture(); });
    ui::LayoutRegistry::add(kClassName, layout);
}

void WeChatViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    navigationItem()->setTitle("关注微信公众号");
    // The views are tested one by one because they exist only if the layout ran for this screen.
    if (publicNOCopy) layOutButtonLayer(*publicNOCopy);
    if (saveToAlbum) layOutButtonLayer(*saveToAlbum);
    if (shareBtn) {
        shareBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
        setCornerRadius(*shareBtn, 2);
    }
    if (textView) textView->setText(kInstructions);
}

void WeChatViewController::layOutButtonLayer(ui::Button& button) {
    button.layer().masksToBounds = true;
    // The width is in points, so 0.6 gives a line thinner than a full point.
    button.layer().borderWidth = 0.6;
    button.layer().borderColor = ui::Color::redColor();
}

void WeChatViewController::copyWechatPublicNO() {
    // Reads the same setting as the label, so the copied id is the one on the page, without the
    // label's prefix.
    ui::Pasteboard::general()->setString(OEM::valueFor("WeChatPublicNO").stringValue());
    showErrorMsg(kCopied);
}

void WeChatViewController::savePicture() {
    // Nothing is written yet; the sheet only asks, and the write starts from its callback.
    auto sheet = fnd::make<ui::ActionSheet>("", weakSelf<WeChatViewController>(), std::string("取消"),
                                            std::string("保存到相册"));
    sheet->showInView(view());
}

void WeChatViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    // The sheet has no other buttons, so the save button comes first at index 0 and cancel follows
    // it. Adding buttons to the sheet means checking this index again.
    if (buttonIndex == 0) saveClick();
}

void WeChatViewController::saveClick() {
    if (!imageView || !imageView->image()) return;
    auto weak = weakSelf<WeChatViewController>();
    // The album answers later, when the user may have left the page. The weak reference doesn't
    // keep the screen alive for it, and an answer to a vanished screen is dropped.
    ui::writeImageToSavedPhotosAlbum(imageView->image(), [weak](const std::optional<std::string>& error) {
        if (auto screen = weak.lock()) screen->imageDidFinishSaving(error);
    });
}

void WeChatViewController::imageDidFinishSaving(const std::optional<std::string>& error) {
    showErrorMsg(error ? kSaveFailed : kSaved);
}
