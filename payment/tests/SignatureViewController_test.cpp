// The signature screen: the checks before a signature leaves it, the picture's size, and closing.
#include "payment/SignatureViewController.h"

#include <gtest/gtest.h>

#include "payment/PaymentClasses.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "protocol/ModelQmOrder.h"

namespace {

// Drives the signature screen through its on-screen buttons and checks what reaches its delegate.
// The fixture builds the screen by its registered name, puts its view in a window and hands it a
// Receiver that records pictures and cancels. Tests draw with a scripted stroke, tap a button,
// then look at the alerts, the Receiver and the weak pointer to the screen. An expired pointer is
// the proof of closing, so a test must not keep a strong one across that check.
struct Receiver : fnd::Object, signatureViewDelegate {
    std::vector<ui::ImagePtr> images;
    int cancels = 0;
    void signatureViewDidGetImage(const ui::ImagePtr& image) override { images.push_back(image); }
    void signatureViewDidCancel() override { ++cancels; }
};

TEST(SignaturePicture, IsRedrawnFiveHundredWideWithTheHeightInProportion) {
    struct Case {
        ui::Size canvas, picture;
    };
    // The height is 500 * height / width: 640 by 256 gives 500 * 256 / 640 = 200. The second
    // canvas gives 312.5, so the height is not rounded to whole points.
    const Case cases[] = {{{640, 256}, {500, 200}}, {{320, 200}, {500, 312.5}}, {{460, 184}, {500, 200}}};
    for (const Case& c : cases) EXPECT_EQ(SignatureViewController::pictureSize(c.canvas), c.picture) << c.canvas.width;
}

class Signature : public ::testing::Test {
protected:
    void SetUp() override {
        registerPaymentClasses();
        // The amount is held in hundredths: 1234 is shown as 12.34.
        ModelQmOrder::shareModelOrder()->realAmount = 1234;
        window->setRootViewController(fnd::make<ui::ViewController>());
        window->makeKeyAndVisible();
        auto made = std::dynamic_pointer_cast<SignatureViewController>(ui::LayoutRegistry::createScreen("SignatureViewController"));
        ASSERT_TRUE(made);
        made->delegate = receiver;
        window->addSubview(made->view());
        // Only a weak pointer is kept, and `made` ends with SetUp, so from here the screen lives
        // by its own hold and the tests can see it released.
        screen = made;
        driver.settle();
    }
    // A screen still shown holds itself: close it as Cancel would.
    void TearDown() override {
        // After a confirm or cancel that closed the screen the pointer is null and there is
        // nothing to do.
        if (auto s = shown()) s->leftAction();
    }
    std::shared_ptr<SignatureViewController> shown() const { return screen.lock(); }
    // A failed ASSERT here returns from sign() alone; the calling test runs on.
    void sign() { ASSERT_TRUE(driver.stroke(shown()->drawingView, {{40, 90}, {200, 60}, {420, 120}})) << driver.lastError(); }
    static std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (const auto& a : ui::Application::shared()->visibleAlerts()) out.push_back(a->title() + "/" + a->message());
        return out;
    }

    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<Receiver> receiver = fnd::make<Receiver>();
    // The screen holds itself while shown; the test watches it go.
    std::weak_ptr<SignatureViewController> screen;
    ui::Driver driver;
};

TEST_F(Signature, ShowsTheAmountAndStartsWithTheAgreementTicked) {
    EXPECT_TRUE(driver.isVisible("交易金额：￥12.34"));
    EXPECT_EQ(shown()->drawingView->lineWidth(), 6.0);
    EXPECT_TRUE(shown()->selectedBtn->isSelected());
    ASSERT_TRUE(driver.tap(shown()->selectedBtn));
    EXPECT_FALSE(shown()->selectedBtn->isSelected());
    ASSERT_TRUE(driver.tap(shown()->selectedBtn));
    EXPECT_TRUE(shown()->selectedBtn->isSelected());
}

TEST_F(Signature, ConfirmChecksTheTickBeforeTheStrokes) {
    struct Case {
        const char* name;
        bool untick, draw, clear;
        const char* message;
    };
    const Case cases[] = {
        {"unticked with a signature", true, true, false, "提示/请点击左下角确认按钮，同意下方的签名协议"},
        {"drawn then cleared", false, true, true, "提示/请签名"},
        {"nothing drawn", false, false, false, "提示/请签名"},
    };
    // The rows share one screen, so the tick and the strokes are set afresh for each. The first
    // row has a signature but no tick, and the tick's message must win.
    for (const Case& c : cases) {
        auto s = shown();
        s->selectedBtn->setSelected(!c.untick);
        s->drawingView->clear();
        if (c.draw) sign();
        if (c.clear) {
            ASSERT_TRUE(driver.tap("清除"));
        }
        ASSERT_TRUE(driver.tap("确认")) << driver.lastError();
        EXPECT_EQ(alertMessages(), std::vector<std::string>{c.message}) << c.name;
        ASSERT_TRUE(driver.pressAlertButton("知道了"));
        EXPECT_TRUE(s->view()->window()) << c.name << ": the screen stays";
        // Undo is possible just in the first row, where strokes were made and not cleared: the
        // refusal must not wipe them.
        EXPECT_EQ(s->drawingView->canUndo(), c.draw && !c.clear) << c.name << ": the drawing stays";
    }
    EXPECT_TRUE(receiver->images.empty());
}

TEST_F(Signature, ConfirmHandsOverAFiveHundredPixelPictureAndCloses) {
    sign();
    // Holding the view, not its controller, lets the test ask for its window after the screen has
    // gone.
    auto view = shown()->view();
    ASSERT_TRUE(driver.tap("确认")) << driver.lastError();
    ASSERT_EQ(receiver->images.size(), 1u);
    ASSERT_TRUE(receiver->images[0]);
    EXPECT_EQ(receiver->images[0]->size(), (ui::Size{500, 200}));
    EXPECT_EQ(receiver->images[0]->bitmap()->width(), 500);
    EXPECT_FALSE(view->window());
    EXPECT_TRUE(screen.expired());
    EXPECT_EQ(receiver->cancels, 0);
}

TEST_F(Signature, CancelAfterSigningClosesWithoutAPicture) {
    sign();
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    EXPECT_TRUE(receiver->images.empty());
    EXPECT_EQ(receiver->cancels, 1);
    EXPECT_TRUE(screen.expired());
}

TEST_F(Signature, ADelegateThatTakesNoPictureStillLetsTheScreenClose) {
    // A plain object has none of the signature callbacks, so the picture has no taker and closing
    // must not depend on one.
    auto other = fnd::make<fnd::Object>();
    shown()->delegate = other;
    sign();
    ASSERT_TRUE(driver.tap("确认")) << driver.lastError();
    EXPECT_TRUE(screen.expired());
}

}  // namespace
