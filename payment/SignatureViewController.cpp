/*
 * Shows a signing canvas with the order amount, an agreement tick and buttons to clear or confirm,
 * and hands the drawing to a delegate as a scaled picture. The layout function builds the views
 * and stores them in the screen's fields, which viewDidLoad then fills and wires to actions by
 * registered name. Confirming and cancelling both end in close(), which gives up the reference the
 * screen holds to itself from viewDidLoad on.
 */
#include "payment/SignatureViewController.h"

#include <utility>

#include "common/ImageCategories.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationBar.h"
#include "protocol/ModelQmOrder.h"

namespace {

// The canvas is 460 × 184 points, so a signature comes out 500 × 200 pixels.
ui::ViewPtr signatureLayout(fnd::Object& owner) {
    // Null for an owner of another class: the views are still built, but no fields are filled at
    // the end.
    auto* screen = dynamic_cast<SignatureViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 480, 320));
    root->setBackgroundColor(ui::Color::white());

    auto bar = ui::makeView<ui::NavigationBar>(ui::Rect(0, 0, 480, 44));
    auto item = fnd::make<ui::NavigationItem>("持卡人签名");
    bar->pushNavigationItem(item);
    root->addSubview(bar);

    auto amount = ui::makeView<ui::Label>(ui::Rect(20, 50, 440, 24));
    root->addSubview(amount);

    auto canvas = ui::makeView<ui::DrawingView>(ui::Rect(10, 80, 460, 184));
    canvas->setBackgroundColor(ui::Color::white());
    canvas->layer().borderWidth = 1;
    canvas->layer().borderColor = ui::Color::lightGray();
    root->addSubview(canvas);

    auto tick = ui::makeView<ui::Button>(ui::Rect(10, 272, 24, 24));
    tick->setAccessibilityLabel("同意签名协议");
    root->addSubview(tick);
    auto agreement = ui::makeView<ui::Label>(ui::Rect(40, 272, 250, 24));
    agreement->setFont(ui::Font::system(11));
    agreement->setText("本人确认以上交易，同意将其记入本卡账户");
    root->addSubview(agreement);

    auto clear = ui::makeView<ui::Button>(ui::Rect(300, 270, 80, 36));
    clear->setTitle("清除");
    root->addSubview(clear);
    auto confirm = ui::makeView<ui::Button>(ui::Rect(390, 270, 80, 36));
    confirm->setTitle("确认");
    root->addSubview(confirm);

    if (screen) {
        screen->navBarItem = item;
        screen->amountLabel = amount;
        screen->drawingView = canvas;
        screen->selectedBtn = tick;
        screen->clearBtn = clear;
        screen->confirmBtn = confirm;
    }
    return root;
}

}  // namespace

void SignatureViewController::registerClass() {
    VarnelViewController::registerClass();
    // Targets are looked up by these strings, so each must match the one passed in viewDidLoad
    // letter for letter, "confirmAcction:" included.
    fnd::Registry::define<SignatureViewController>("SignatureViewController")
        .method("selectedAction:", [](SignatureViewController& self, const fnd::Arguments&) { self.selectedAction(); })
        .method("clearAction:", [](SignatureViewController& self, const fnd::Arguments&) { self.clearAction(); })
        .method("confirmAcction:", [](SignatureViewController& self, const fnd::Arguments&) { self.confirmAcction(); })
        .method("leftAction", [](SignatureViewController& self, const fnd::Arguments&) { self.leftAction(); });
    ui::LayoutRegistry::add("SignatureViewController", signatureLayout);
}

ui::Size SignatureViewController::pictureSize(ui::Size canvas) {
    // Width is fixed and height keeps the canvas's proportions: 500 / 460 * 184 gives 200. The
    // canvas width must not be zero.
    const double height = kPictureWidth / canvas.width * canvas.height;
    // Passing through float drops the tiny error the double division can leave, so the height
    // comes out as 200 rather than a hair off it.
    return {kPictureWidth, static_cast<double>(static_cast<float>(height))};
}

void SignatureViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // Shown over the window rather than pushed, the screen holds itself until it closes.
    self_ = sharedSelf<SignatureViewController>();
    if (navBarItem) setLeftItem(*navBarItem, fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Cancel, sharedSelf(), "leftAction"));
    if (amountLabel) amountLabel->setText("交易金额：￥" + Money::yuanText(ModelQmOrder::shareModelOrder()->realAmount));
    if (selectedBtn) {
        // The agreement starts out ticked; a tap on it toggles the state that confirmAcction
        // checks.
        selectedBtn->setSelected(true);
        selectedBtn->addTarget(sharedSelf(), "selectedAction:", ui::ControlEventTouchUpInside);
    }
    for (const auto& [button, action] : {std::pair{clearBtn, "clearAction:"}, std::pair{confirmBtn, "confirmAcction:"}}) {
        if (!button) continue;
        setCornerRadius(*button, 2.5);
        button->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
        button->addTarget(sharedSelf(), action, ui::ControlEventTouchUpInside);
    }
    if (drawingView) drawingView->setLineWidth(kLineWidth);
}

// Lets go of the views only; self_ stays, so unloading the view does not end the screen's life.
void SignatureViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    navBarItem.reset();
    drawingView.reset();
    amountLabel.reset();
    selectedBtn.reset();
    clearBtn.reset();
    confirmBtn.reset();
}

void SignatureViewController::selectedAction() { selectedBtn->setSelected(!selectedBtn->isSelected()); }

void SignatureViewController::clearAction() { drawingView->clear(); }

void SignatureViewController::confirmAcction() {
    // Both checks return with the screen still open, so the person can tick or sign and confirm
    // again.
    if (!selectedBtn->isSelected()) {
        MsgHelp::alertTitle("提示", "请点击左下角确认按钮，同意下方的签名协议");
        return;
    }
    // Nothing to undo means no stroke is on the canvas.
    if (!drawingView->canUndo()) {
        MsgHelp::alertTitle("提示", "请签名");
        return;
    }
    // The delegate is held weakly: if it is gone, or is no signatureViewDelegate, the picture is
    // dropped and the screen still closes.
    if (auto receiver = std::dynamic_pointer_cast<signatureViewDelegate>(delegate.lock())) {
        const ui::ImagePtr drawing = drawingView->image();
        // Without a drawing the receiver is called with a null picture, so it must cope with one.
        const ui::ImagePtr picture = drawing ? thumbImage(drawing, pictureSize(drawing->size())) : nullptr;
        receiver->signatureViewDidGetImage(picture);
    }
    close();
}

void SignatureViewController::leftAction() {
    // Locked before close(), which may release the last reference to this screen; afterwards only
    // the local receiver is used.
    auto receiver = std::dynamic_pointer_cast<signatureViewDelegate>(delegate.lock());
    close();
    if (receiver) receiver->signatureViewDidCancel();
}

void SignatureViewController::close() {
    // Moving the reference into a local keeps the screen alive until this function returns, while
    // its view is being removed. On a second call self_ is already empty.
    auto keep = std::move(self_);
    if (isViewLoaded()) view()->removeFromSuperview();
}
