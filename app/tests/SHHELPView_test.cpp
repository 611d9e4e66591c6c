/*
 * Checks a help panel that finds its text in the stored "HelpInfoList" by key, takes its height
 * from that text and can be placed in another view. The text has to be in the defaults before the
 * panel is built, because the label is read straight after construction. A second form with two
 * buttons goes into a visible window, where a driver presses them and a delegate records what the
 * panel reports.
 */
#include "app/SHHELPView.h"

#include <gtest/gtest.h>

#include "common/OEM.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Window.h"

namespace {

double lineHeight() { return ui::TextMetrics::lineHeight(ui::Font::system(13)); }

// Looks only at direct children and gives back the first label, or null when the panel has none.
std::shared_ptr<ui::Label> textLabel(const ui::View& panel) {
    for (const auto& v : panel.subviews())
        if (auto label = std::dynamic_pointer_cast<ui::Label>(v)) return label;
    return nullptr;
}

TEST(HelpPanel, WithoutATextItIsAnEmptyTransparentPanelOfTheAskedFrame) {
    auto panel = SHHELPView::initWithFrame(ui::Rect(10, 20, 300, 20), "CreditCardPayment.PaymentInfo", true);
    EXPECT_EQ(panel->frame(), ui::Rect(10, 20, 300, 20));
    EXPECT_TRUE(panel->subviews().empty());
    EXPECT_FALSE(panel->backgroundColor().has_value() && panel->backgroundColor()->alpha > 0);
}

TEST(HelpPanel, ItsHeightIsTheTextsPlusTwentyAndEscapedBreaksAreRealOnes) {
    fnd::UserDefaults::standard().setObject(
        fnd::Value{{"MobileDrawings.DrawingInfo", "1. 提现一个工作日内到账\\r\\n2. 手续费见说明\\r\\n3. 请核对卡号"}},
        "HelpInfoList");
    auto panel = SHHELPView::initWithFrame(ui::Rect(10, 10, 300, 100), "MobileDrawings.DrawingInfo", true);
    auto label = textLabel(*panel);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "1. 提现一个工作日内到账\r\n2. 手续费见说明\r\n3. 请核对卡号");
    EXPECT_EQ(label->numberOfLines(), 0);
    // The label starts 10 below the top and the panel is 20 higher than the text, which leaves 10
    // under it. The asked height of 100 gives way to three lines plus 20.
    EXPECT_EQ(label->frame().origin, (ui::Point{10, 10}));
    EXPECT_DOUBLE_EQ(label->frame().size.height, 3 * lineHeight());
    EXPECT_EQ(panel->frame(), ui::Rect(10, 10, 300, 3 * lineHeight() + 20));
    // The background picture lies under the text, over the whole panel.
    ASSERT_FALSE(panel->subviews().empty());
    EXPECT_EQ(panel->subviews().front()->frame(), panel->bounds());
}

TEST(HelpPanel, PlacedInAScrollViewItLengthensTheScrollArea) {
    struct Case {
        double panelHeight, reference, growth;
    };
    // The expected growth is panel height minus reference plus 20: 100 - 50 + 20 = 70, 100 - 90 +
    // 20 = 30, and 100 - 120 + 20 = 0.
    const Case kCases[] = {{100, 50, 70}, {100, 120, 0}, {100, 90, 30}};
    for (const auto& c : kCases) {
        auto scroll = ui::makeView<ui::ScrollView>(ui::Rect(0, 0, 320, 400));
        scroll->setContentSize({320, 500});
        auto panel = ui::makeView<SHHELPView>(ui::Rect(0, 0, 300, c.panelHeight));
        panel->showIn(scroll, {10, 300}, {300, c.reference});
        EXPECT_EQ(panel->superview(), scroll.get());
        EXPECT_EQ(panel->frame().origin, (ui::Point{10, 300}));
        EXPECT_EQ(scroll->contentSize(), (ui::Size{320, 500 + c.growth})) << c.reference;
    }
    auto plain = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 400));
    auto panel = ui::makeView<SHHELPView>(ui::Rect(0, 0, 300, 100));
    // A plain view has no content size to lengthen, so only the origin moves and the height stays
    // 100, whatever the reference.
    panel->showIn(plain, {10, 5}, {300, 10});
    EXPECT_EQ(panel->frame(), ui::Rect(10, 5, 300, 100));
}

struct Presses : registFXdelegte {
    std::vector<int> tags;
    void registButtonAction(ui::Button& button) override { tags.push_back(button.tag()); }
};

TEST(HelpPanel, TheSecondFormReportsBothButtonsOnTouchDown) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto panel = SHHELPView::initWithFrame(ui::Rect(0, 0, 320, 10), "温馨提示", true, 2, SHHELPView::kServiceViewType);
    auto presses = std::make_shared<Presses>();
    panel->delegte = presses;
    window->addSubview(panel);

    ui::Driver driver;
    EXPECT_TRUE(driver.isVisible("2. 使用本服务需预先注册为" + OEM::valueFor("name").stringValue() + "用户，注册请按"));
    ASSERT_TRUE(driver.touchDown("账户注册")) << driver.lastError();
    ASSERT_TRUE(driver.touchDown("拨打客服电话")) << driver.lastError();
    EXPECT_EQ(presses->tags, (std::vector<int>{SHHELPView::kRegisterButtonTag, SHHELPView::kServiceButtonTag}));
    // Title, hint, the button and the margins make the height.
    const double expected = 5 + lineHeight() + 15 + 5 + (lineHeight() + 6);
    // The sum is two line heights plus 31. It replaces the asked height of 10, and helpy has to
    // agree with the frame.
    EXPECT_DOUBLE_EQ(panel->helpy, expected);
    EXPECT_DOUBLE_EQ(panel->frame().size.height, expected);
}

}  // namespace
