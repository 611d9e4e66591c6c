// The agreement screen, accepted only through "同意", and the message centre's row for stored records.
#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "accounts/AccountsClasses.h"
#include "accounts/NoticeCell.h"
#include "accounts/WithProtocolViewController.h"

namespace {

// Checks the agreement screen inside a window and navigation stack built by hand, and the notice
// cell loaded straight from its layout, all without a back end. These are plain tests with no
// fixture, so each one registers the classes and builds what it needs. The agreement has two ways
// forward: "同意" returns to the screen below, while the button titled kAgreeTitle pushes the
// binding form and leaves the agreement on the stack. The cell test fills a record by hand and
// compares what the labels and the icon show.
TEST(WithProtocol, ShowsTheCallersTextAndReturnsOnlyThroughAgree) {
    registerAccountsClasses();
    struct Case {
        const char* name;
        std::optional<std::string> text;
    } kCases[] = {{"a notice", "实名注册后方可提现。"}, {"no text set", std::nullopt}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Window, stack and screen are new for each case, so the text of the first cannot show up
        // in the case that sets none.
        auto root = fnd::make<ui::ViewController>();
        auto navigation = fnd::make<ui::NavigationController>(root);
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        auto screen = std::dynamic_pointer_cast<WithProtocolViewController>(
            ui::LayoutRegistry::createScreen("WithProtocolViewController"));
        ASSERT_TRUE(screen);
        // Assigned before the push, which is when the screen comes up and fills its text view.
        // Without an assignment the view must be empty rather than show placeholder text from the
        // layout.
        if (c.text) screen->text = *c.text;
        navigation->pushViewController(screen, false);
        ui::Driver driver;
        driver.settle();
        EXPECT_EQ(driver.title(), "用户协议");
        EXPECT_EQ(screen->textview->text(), c.text.value_or(""));
        EXPECT_TRUE(screen->navigationItem()->hidesBackButton());
        // goBack has to fail here: with the back button hidden, the tap below is the way out that
        // the test allows.
        EXPECT_FALSE(driver.goBack()) << "no back button";
        ASSERT_TRUE(driver.tap("同意")) << driver.lastError();
        driver.settle();
        EXPECT_EQ(driver.topScreen(), root);
    }
}

// Stands in for the binding form of a withdrawal card, which lives in a module above this one.
class BindingFormStandIn : public ui::ViewController {
public:
    // Has to equal the name the class is registered under, since the test recognises the pushed
    // form by this string.
    const char* className() const override { return "WithdrawCardAddViewController"; }
};

TEST(WithProtocol, TheButtonUnderTheTextPushesTheBindingFormOverTheAgreement) {
    registerAccountsClasses();
    // Registered before the tap, so that the agreement can create the form by name without the
    // module that owns it.
    fnd::Registry::define<BindingFormStandIn>("WithdrawCardAddViewController");
    auto root = fnd::make<ui::ViewController>();
    auto navigation = fnd::make<ui::NavigationController>(root);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto screen = std::dynamic_pointer_cast<WithProtocolViewController>(
        ui::LayoutRegistry::createScreen("WithProtocolViewController"));
    ASSERT_TRUE(screen);
    screen->text = "实名注册后方可提现。";
    navigation->pushViewController(screen, false);
    ui::Driver driver;
    driver.settle();
    ASSERT_TRUE(driver.tap(WithProtocolViewController::kAgreeTitle)) << driver.lastError();
    driver.settle();
    // Root, agreement and form make three entries, with the agreement at index 1.
    const auto stack = navigation->viewControllers();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[1], screen) << "the agreement stays beneath the form";
    EXPECT_STREQ(stack[2]->className(), "WithdrawCardAddViewController");
}

TEST(NoticeCell, ShowsTheDateTitleTextAndReadState) {
    const std::string bundle = fnd::testing::testDirectory() + "/bundle";
    // The cell takes its icons from the bundle, so both files must exist before any cell is
    // filled; otherwise the image checked below would be missing.
    for (const char* icon : {"msgRead", "msgToRead"})
        ASSERT_TRUE(fnd::Sandbox::writeFile(bundle + "/" + icon + ".png", media::encodePng(media::Bitmap(8, 8))));
    fnd::Bundle::setRoot(bundle);
    registerAccountsClasses();

    // The last case leaves both optionals unset: a missing time gives an empty date rather than
    // the epoch, and a missing flag counts as unread.
    struct Case {
        const char* name;
        std::optional<fnd::Date> effectTime;
        std::optional<bool> read;
        std::string date;
        std::string icon;
    } kCases[] = {
        // 1700000000 s is 2023-11-14 22:13:20 UTC, 06:13:20 the next day in the tests' Asia/Shanghai.
        {"read", fnd::Date{1700000000}, true, "2023-11-15 06:13:20", "msgRead.png"},
        {"unread", fnd::Date{1700000000}, false, "2023-11-15 06:13:20", "msgToRead.png"},
        {"no time, no flag", std::nullopt, std::nullopt, "", "msgToRead.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fnd::Object owner;
        auto cell = ui::LayoutRegistry::loadAs<NoticeCell>("NoticeCell", owner);
        ASSERT_TRUE(cell);
        MessageList record;
        record.noticeTitle = "系统升级";
        record.noticeContent = "今晚零点起暂停服务两小时";
        record.effectTime = c.effectTime;
        record.read = c.read;
        cell->setElements(record);
        EXPECT_EQ(cell->dateLabel->text(), c.date);
        EXPECT_EQ(cell->titleLabel->text(), "系统升级");
        EXPECT_EQ(cell->subTitleLabel->text(), "今晚零点起暂停服务两小时");
        ASSERT_TRUE(cell->iconImageView->image());
        // Compared by name because both icons are written from identical blank 8 by 8 bitmaps,
        // which their pixels could not tell apart.
        EXPECT_EQ(cell->iconImageView->image()->name(), c.icon);
    }
}

}  // namespace
