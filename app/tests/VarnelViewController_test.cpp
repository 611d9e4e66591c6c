/*
 * Checks the base screen on a working navigation controller and window: the look and lookup tables
 * that come with the view, date and money texts, the loading overlay, timed messages, the help
 * button and the bundled lists. The ScreenBase tests each start from a fresh screen whose view is
 * already loaded. Time moves only when a test advances fnd::World, so the two-second messages are
 * checked without waiting. The DataList test needs no screen, because getDataList() is static.
 */
#include "app/VarnelViewController.h"

#include <gtest/gtest.h>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/World.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

struct PlainScreen : VarnelViewController {};

// A screen that draws its own bar.
struct OwnBarScreen : VarnelViewController, NavItemOwner {
    // Kept by the screen, so navItem() hands back the same item on every call and a test can look
    // at it directly.
    std::shared_ptr<ui::NavigationItem> item = fnd::make<ui::NavigationItem>();
    std::shared_ptr<ui::NavigationItem> navItem() override { return item; }
};

// Holds the screen, its navigation controller and the window as members, so that all three outlive
// the test body.
class ScreenBase : public ::testing::Test {
protected:
    void SetUp() override {
        VarnelViewController::registerClass();
        screen = fnd::make<PlainScreen>();
        // Set before the view is asked for, so the title label test also covers a title that was
        // given ahead of the view.
        screen->setTitle("账户");
        navigation = fnd::make<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        screen->view();
    }
    // Goes kDeadlineLatency beyond the asked time, so that work due exactly then has run by the
    // return. After 1.9 s, advance(0.1) therefore passes the two-second mark instead of just
    // touching it.
    static void advance(double s) { fnd::World::current()->advance(fnd::fromSeconds(s) + fnd::kDeadlineLatency); }

    std::shared_ptr<PlainScreen> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ScreenBase, TheLookAndTheGiftCardTablesComeWithTheView) {
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::rgb(239, 239, 244));
    EXPECT_FALSE(navigation->navigationBar()->translucent);
    auto titleLabel = std::dynamic_pointer_cast<ui::Label>(screen->navigationItem()->titleView());
    ASSERT_TRUE(titleLabel);
    EXPECT_EQ(titleLabel->text(), "账户");

    struct Case {
        const char* name;
        const char* type;    // nullptr: no entry
        const char* helpId;  // nullptr: no entry
    };
    // The two tables are not keyed alike: "携程礼品卡任我行" has a type but no help id, while "携程礼品卡" has
    // a help id but no type. Finding a name in one says nothing about the other.
    const Case kCases[] = {
        {"京东E卡", "6523", "jdCard"},
        {"国美礼品卡（红券）", "6505", "gomeCard"},
        {"携程礼品卡任我行", "6520", nullptr},
        {"携程礼品卡任我游", "6521", nullptr},
        {"携程礼品卡", nullptr, "CtripWindTook"},
        {"国美礼品卡(红券)", nullptr, nullptr},  // the brackets must be full-width
    };
    for (const auto& c : kCases) {
        const fnd::Value* type = screen->shoppingCardType().find(c.name);
        const fnd::Value* help = screen->shoppingCardHelpID().find(c.name);
        // Both sides turn an absent entry into "-", so an entry that is missing as expected
        // compares equal and an unexpected one fails with the card's name.
        EXPECT_EQ(type ? type->stringValue() : "-", c.type ? c.type : "-") << c.name;
        EXPECT_EQ(help ? help->stringValue() : "-", c.helpId ? c.helpId : "-") << c.name;
    }
    // The sizes catch entries added or dropped outside the cases, which name only four of the
    // eight types and three of the seven help ids.
    EXPECT_EQ(screen->shoppingCardType().size(), 8u);
    EXPECT_EQ(screen->shoppingCardHelpID().size(), 7u);
}

TEST_F(ScreenBase, DateAndMoneyTexts) {
    struct Case {
        // A pointer to member lets one table drive the three conversions that share this
        // signature; the one taking date and time separately is checked below.
        std::optional<std::string> (VarnelViewController::*convert)(std::string_view);
        const char* in;
        std::optional<std::string> out;
    };
    // Input must have the exact shape a conversion reads. Text already in the output form gives
    // nullopt instead of passing through, so "2015-07-01" is refused by the first conversion and
    // read by the last, which works the other way round.
    const Case kCases[] = {
        {&VarnelViewController::stringToDateToStringFormat1, "20150701", "2015-07-01"},
        {&VarnelViewController::stringToDateToStringFormat1, "2015-07-01", std::nullopt},
        {&VarnelViewController::stringToDateToStringFormat1, "20150231", std::nullopt},  // no such day
        {&VarnelViewController::stringToTimeToString, "093005", "09:30:05"},
        {&VarnelViewController::stringToTimeToString, "09:30:05", std::nullopt},
        {&VarnelViewController::stringToTimeToStringFormat2, "2015-07-01", "20150701"},
        {&VarnelViewController::stringToTimeToStringFormat2, "20150701", std::nullopt},
    };
    for (const auto& c : kCases) EXPECT_EQ(((*screen).*c.convert)(c.in), c.out) << c.in;
    EXPECT_EQ(screen->stringToDateToString("20151231", "235959"), "2015-12-31 23:59:59");
    // Both parts must read: "2359" lacks its seconds, so the whole result is nullopt, not the date
    // alone.
    EXPECT_EQ(screen->stringToDateToString("20151231", "2359"), std::nullopt);

    // Gregorian whatever the device's calendar.
    fnd::DeviceLocale::setLocale("th_TH@calendar=buddhist");
    // The Buddhist calendar counts 2015 as 2558, so a formatter that followed the device's locale
    // would get the year wrong here.
    EXPECT_EQ(screen->stringToDateToStringFormat1("20150701"), "2015-07-01");
    EXPECT_EQ(screen->DateToString(fnd::Date{0}), "1970-01-01");

    // Amounts are whole fen, a hundredth of a yuan: 123450 is 1234 yuan and 50 fen. Two decimals
    // are kept even for zero, and a minus sign goes before the currency sign.
    EXPECT_EQ(VarnelViewController::amountHandle(123450), "¥1,234.50");
    EXPECT_EQ(VarnelViewController::amountHandle(0), "¥0.00");
    EXPECT_EQ(VarnelViewController::amountHandle(123456789), "¥1,234,567.89");
    EXPECT_EQ(VarnelViewController::amountHandle(-5), "-¥0.05");
}

TEST_F(ScreenBase, OneLoadingOverlayThatKeepsItsFirstLabel) {
    screen->removeLoadding();  // none yet: harmless
    auto first = screen->getLoaddingView("加载中");
    screen->view()->addSubview(first);
    auto again = screen->getLoaddingView("另一个");
    // While an overlay exists, the call returns it and ignores the new text, so the label changes
    // only after a removal.
    EXPECT_EQ(again, first);
    EXPECT_EQ(screen->loaddingView()->labelText, "加载中");
    EXPECT_TRUE(screen->loaddingView()->isShowing());

    screen->removeLoadding();
    // Removal has two halves: the screen forgets the overlay and the overlay leaves its superview.
    // If the reference stayed, the next getLoaddingView() would return the old overlay with its
    // old label.
    EXPECT_FALSE(screen->loaddingView());
    EXPECT_EQ(first->superview(), nullptr);
    screen->removeLoadding();
    auto next = screen->getLoaddingView("另一个");
    // The test still holds the first overlay, so a new one cannot land at the same address and
    // pass for it.
    EXPECT_NE(next, first);
    EXPECT_EQ(screen->loaddingView()->labelText, "另一个");
}

TEST_F(ScreenBase, ShortMessagesLetTouchesThroughAndGoAfterTwoSeconds) {
    screen->showInfo("已保存");
    screen->showLongErrorMsg("一段很长的说明");
    // The second message does not replace the first: both are subviews, in the order they were
    // shown, and the indexes below rely on that order.
    auto overlays = screen->view()->subviews();
    ASSERT_EQ(overlays.size(), 2u);
    auto info = std::dynamic_pointer_cast<ui::ProgressHUD>(overlays[0]);
    auto detail = std::dynamic_pointer_cast<ui::ProgressHUD>(overlays[1]);
    ASSERT_TRUE(info && detail);
    EXPECT_EQ(info->labelText, "已保存");
    // The long text goes into the details label, not into labelText as the short one does.
    EXPECT_EQ(detail->detailsLabelText, "一段很长的说明");
    EXPECT_EQ(info->mode, ui::ProgressHUDMode::Text);
    EXPECT_FALSE(info->isUserInteractionEnabled());
    // Advances the world directly, without the added latency, to stop just short of the two
    // seconds.
    fnd::World::current()->advance(fnd::fromSeconds(1.9));
    EXPECT_TRUE(info->isShowing());
    advance(0.1);
    EXPECT_FALSE(info->isShowing());
    EXPECT_FALSE(detail->isShowing());
}

TEST_F(ScreenBase, TheHelpButtonGoesOnTheBarOrOnTheScreensOwnItem) {
    screen->initHelp(std::nullopt);
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(screen->helpKey(), "");

    screen->initHelp("A.Key");
    auto first = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(first);
    // The bar item only wraps a button, so the action has to be looked for on the button, under
    // touch-down.
    auto button = std::dynamic_pointer_cast<ui::Button>(first->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->actionsForEvent(screen.get(), ui::ControlEventTouchDown),
              std::vector<std::string>{"loadHelp:"});
    EXPECT_EQ(screen->helpKey(), "A.Key");

    screen->initHelp(std::nullopt);  // keeps both
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), first);
    EXPECT_EQ(screen->helpKey(), "A.Key");
    screen->initHelp("B.Key");  // replaces the button
    EXPECT_NE(screen->navigationItem()->rightBarButtonItem(), first);
    EXPECT_EQ(screen->helpKey(), "B.Key");

    // This screen is in no window or navigation controller, and initHelp() works all the same.
    // Because it is a NavItemOwner, the button goes on its own item and the ordinary navigation
    // item stays empty.
    auto own = fnd::make<OwnBarScreen>();
    own->initHelp("C.Key");
    EXPECT_TRUE(own->item->rightBarButtonItem());
    EXPECT_FALSE(own->navigationItem()->rightBarButtonItem());
}

TEST(DataList, ValuesOfTheBundleList) {
    const fnd::Value reasons = VarnelViewController::getDataList("PayReason");
    // Has to stop the test on failure, since the next line dereferences dictionary().
    ASSERT_TRUE(reasons.isDictionary());
    EXPECT_FALSE(reasons.dictionary()->empty());
    EXPECT_TRUE(VarnelViewController::getDataList("PayType").isDictionary());
    // An unknown list name gives a nil value, which a caller can tell from an empty dictionary.
    EXPECT_TRUE(VarnelViewController::getDataList("NoSuchList").isNil());
}

}  // namespace
