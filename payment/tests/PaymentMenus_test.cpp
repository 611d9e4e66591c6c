// The transfer menu, the help-text screen and the placeholder screen, driven as a person would.
#include <gtest/gtest.h>

#include "app/tests/BackendWorld.h"
#include "payment/InstructionViewController.h"
#include "payment/NotReadyViewController.h"
#include "payment/PaymentClasses.h"
#include "payment/TransViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

namespace {

// A registered screen that takes no menu entry.
struct PlainScreen : VarnelViewController {
    // Matches the name that SetUp registers and the second menu entry's class.
    const char* className() const override { return "PlainScreen"; }
};

// The entries cover both ways a row can end: the first two open a screen, while the last two leave
// the menu in place and bring up the "即将推出" overlay. Tests pick rows by these titles, so a changed
// title has to be changed there as well.
const fnd::Array kTransType{
    fnd::Value{{"title", "转到银行卡"}, {"class", "NotReadyViewController"}},
    fnd::Value{{"title", "手机号转账"}, {"class", "PlainScreen"}},
    fnd::Value{{"title", "信用卡还款"}, {"class", "NoSuchScreen"}},
    fnd::Value{{"title", "余额转出"}, {"class", ""}},
};

class PaymentMenus : public BackendWorld {
protected:
    // The classes are registered and the list is written before a test builds a menu, because the
    // menu looks its entries and their screens up by name.
    void SetUp() override {
        BackendWorld::SetUp();
        registerPaymentClasses();
        fnd::Registry::define<PlainScreen>("PlainScreen");
        useAppList(fnd::Value{{"TransType", kTransType}});
    }
    // The bundle root is set through a static call and would outlast the fixture, so it is put
    // back before the base world goes down.
    void TearDown() override {
        fnd::Bundle::reset();
        BackendWorld::TearDown();
    }
    // Writes the list as a real property list under the test's own directory and points the bundle
    // there. A second call in the same test overwrites the file and sets the root again, which is
    // how a test swaps SetUp's list for another. A failed write ends this helper but not the
    // calling test.
    static void useAppList(const fnd::Value& appList) {
        const std::string root = fnd::testing::testDirectory() + "/bundle";
        ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/AppList.plist",
                                            fnd::view(fnd::PropertyList::writeXml(appList).value_or(""))));
        fnd::Bundle::setRoot(root);
    }
    // Builds a new menu through the layout registry. The checks here are EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value; a failed creation therefore comes
    // back as null, and the callers assert on it.
    std::shared_ptr<TransViewController> showMenu() {
        auto menu =
            std::dynamic_pointer_cast<TransViewController>(ui::LayoutRegistry::createScreen("TransViewController"));
        EXPECT_TRUE(menu);
        if (menu) show(menu);
        return menu;
    }
    // Read from the driver's rows and not from the plist, so a comparison covers what the table
    // really shows, order included.
    std::vector<std::string> rowTitles() const {
        std::vector<std::string> titles;
        for (const auto& row : driver.rows()) titles.push_back(row.text);
        return titles;
    }

    ui::Driver driver;
};

TEST_F(PaymentMenus, TheTransferMenuListsItsEntriesInFileOrder) {
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(driver.title(), "转账");
    EXPECT_EQ(rowTitles(), (std::vector<std::string>{"转到银行卡", "手机号转账", "信用卡还款", "余额转出"}));
    EXPECT_EQ(menu->tableView->frame(), menu->view()->bounds());
    ASSERT_TRUE(menu->tableView->tableFooterView());
    EXPECT_EQ(menu->tableView->tableFooterView()->backgroundColor(), ui::Color::clear());
}

TEST_F(PaymentMenus, MenusWithoutTransferEntriesAreEmpty) {
    // The first list has the entries under another key; the second has the right key holding a
    // string where an array belongs. Both must give a menu that opens with no rows.
    for (const fnd::Value& appList : {fnd::Value{{"HomeType", kTransType}}, fnd::Value{{"TransType", "x"}}}) {
        useAppList(appList);
        ASSERT_TRUE(showMenu());
        EXPECT_TRUE(driver.rows().empty()) << appList.description();
    }
}

TEST_F(PaymentMenus, ARowOpensItsScreenWithTheEntryAndTheTabBarHidden) {
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(driver.selectRow("转到银行卡")) << driver.lastError();
    // Lets the push finish before the top screen is read.
    fnd::World::current()->runUntilIdle();
    auto placeholder = std::dynamic_pointer_cast<NotReadyViewController>(navigation->topViewController());
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->hidesBottomBarWhenPushed);
    // The title is the entry's own, which shows that the entry was handed to the screen it opened.
    EXPECT_EQ(driver.title(), "转到银行卡");
    EXPECT_TRUE(driver.isVisible("该功能即将推出，敬请期待"));
    // The selection is cleared when the row is acted on, so no row is still marked when the person
    // comes back.
    EXPECT_FALSE(menu->tableView->indexPathForSelectedRow());

    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    ASSERT_TRUE(driver.selectRow("手机号转账")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    auto plain = std::dynamic_pointer_cast<PlainScreen>(navigation->topViewController());
    ASSERT_TRUE(plain) << "a screen without setMenuItem: opens without it";
    // The tab bar is hidden for this screen too, so the flag does not depend on the screen
    // accepting the entry.
    EXPECT_TRUE(plain->hidesBottomBarWhenPushed);
}

TEST_F(PaymentMenus, AnEntryWithoutARegisteredScreenOpensNothing) {
    auto menu = showMenu();
    ASSERT_TRUE(menu);
    for (const char* title : {"信用卡还款", "余额转出"}) {
        ASSERT_TRUE(driver.selectRow(title)) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(navigation->topViewController(), menu) << title;
        // Fatal, because back() on an empty list in the next check would be undefined.
        ASSERT_FALSE(driver.overlays().empty()) << title;
        EXPECT_EQ(driver.overlays().back()->labelText, "即将推出");
        EXPECT_FALSE(menu->tableView->indexPathForSelectedRow());
        // Without this pause the overlay left by the first row could satisfy the check made for
        // the second.
        advance(3);
    }
}

TEST_F(PaymentMenus, TheHelpScreenShowsItsTextAnewOnEachAppearance) {
    auto& defaults = fnd::UserDefaults::standard();
    // The doubled backslashes put the four characters \r\n into the stored text, not a line break.
    // The screen has to turn them into a real carriage return and line feed, as the check on the
    // text below expects.
    defaults.setObject(fnd::Value{{"Trans.Info", "第一行\\r\\n第二行"}}, "HelpInfoList");
    show(fnd::make<PlainScreen>());
    auto help = std::dynamic_pointer_cast<InstructionViewController>(
        ui::LayoutRegistry::createScreen("InstructionViewController"));
    ASSERT_TRUE(help);
    // The key goes in before the push, since the text is looked up when the screen appears.
    help->setHelpKey("Trans.Info");
    navigation->pushViewController(help, true);
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(driver.title(), "用户须知");
    ASSERT_TRUE(help->txtView);
    EXPECT_EQ(help->txtView->text(), "第一行\r\n第二行");
    EXPECT_EQ(help->txtView->font(), ui::Font::system(12));
    // The last value follows the screen width: on a screen 320 wide it is 320 - 30 = 290.
    EXPECT_EQ(help->txtView->paragraphStyle(), (ui::ParagraphStyle{15, 32, ui::Screen::bounds().size.width - 30}));
    EXPECT_FALSE(help->txtView->isEditable());

    // Another screen over it and back: the cache is read again.
    defaults.setObject(fnd::Value{{"Trans.Info", "新的说明"}}, "HelpInfoList");
    // The same help object stays on the stack under the plain screen, so new text can come only
    // from a lookup on reappearing, not from construction.
    navigation->pushViewController(fnd::make<PlainScreen>(), false);
    fnd::World::current()->runUntilIdle();
    navigation->popViewControllerAnimated(false);
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(help->txtView->text(), "新的说明");

    // A key without a text opens the screen with an empty text.
    defaults.setObject(fnd::Value(fnd::Dictionary{}), "HelpInfoList");
    // The text shown before must be replaced here, not left standing because the lookup found
    // nothing.
    navigation->pushViewController(fnd::make<PlainScreen>(), false);
    fnd::World::current()->runUntilIdle();
    navigation->popViewControllerAnimated(false);
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), help);
    EXPECT_EQ(help->txtView->text(), "");
}

}  // namespace
