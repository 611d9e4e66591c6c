#pragma once
// The cardholder's signature: the amount, a drawing canvas, the tick box of the signature agreement, Clear
// and Confirm. Confirm needs the tick and at least one stroke, then hands the signature, redrawn 500 pixels
// wide, to the delegate. The opener lays the screen's view over the application window, turned a quarter
// turn (the screen is drawn in landscape on a portrait phone); the screen keeps itself alive while shown.
#include <memory>
#include <string>

#include "app/SessionScreen.h"
#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

class signatureViewDelegate {
public:
    virtual ~signatureViewDelegate() = default;
    virtual void signatureViewDidGetImage(const ui::ImagePtr& image) = 0;
    // The cardholder backed out: no signature comes, and the opener can let go of what it holds for it.
    virtual void signatureViewDidCancel() {}
};

class SignatureViewController : public VarnelViewController, public SessionScreen {
public:
    static constexpr double kPictureWidth = 500;
    static constexpr double kLineWidth = 6.0;

    SignatureViewController() : VarnelViewController("SignatureViewController") {}
    const char* className() const override { return "SignatureViewController"; }

    // The class with its actions, and its layout.
    static void registerClass();

    // The size the signature is redrawn at: 500 wide, the height in proportion (the height keeps its
    // fraction, in single precision).
    static ui::Size pictureSize(ui::Size canvas);

    void viewDidLoad() override;
    void viewDidUnload() override;

    void selectedAction();
    void clearAction();
    void confirmAcction();
    // Removes the view from the window and ends the screen; the delegate only hears that nothing comes.
    void leftAction();
    // A signature nobody gave when the session ends is not asked of the next user: the screen closes as
    // leftAction closes it, and the opener hears that no signature comes.
    void sessionDidEnd() override { leftAction(); }

    // Answers signatureViewDelegate to receive the picture.
    std::weak_ptr<fnd::Object> delegate;

    // Outlets of the layout.
    std::shared_ptr<ui::NavigationItem> navBarItem;
    std::shared_ptr<ui::DrawingView> drawingView;
    std::shared_ptr<ui::Label> amountLabel;
    std::shared_ptr<ui::Button> selectedBtn;
    std::shared_ptr<ui::Button> clearBtn;
    std::shared_ptr<ui::Button> confirmBtn;

private:
    // Closes the screen: the view leaves the window and the screen lets go of itself.
    void close();

    std::shared_ptr<SignatureViewController> self_;
};
