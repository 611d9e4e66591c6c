// The About screen and the user-information screen, pushed as the More tab and a menu entry push them.
#include <gtest/gtest.h>

#include "common/OEM.h"
#include "platform/media/QrCode.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelAgent.h"
#include "protocol/ModelUserInfo.h"
#include "accounts/AboutViewController.h"
#include "accounts/UserinfoViewController.h"
#include "accounts/tests/AccountsWorld.h"

namespace {

// Puts the account data each screen depends on (agent information, edition settings or session)
// into process-wide state, pushes the screen from its registered layout and compares its labels,
// image and panels with the expected text. That state is set before push, which then runs the loop
// until idle, so the assertions see a loaded screen. The table-driven tests pop back to the root
// after each case, so the next one starts from the same stack. The cases pin the fallback order
// for company and address, and the masks for names and document numbers.
class AccountScreens : public AccountsWorld {
protected:
    void SetUp() override {
        AccountsWorld::SetUp();
        root = fnd::make<ui::ViewController>();
        show(root);
    }
    // Creates the screen by its registered name and returns it once the loop is idle. The result
    // is null when the name yields no screen or the screen is not a T, so callers check it before
    // use. EXPECT_TRUE with an explicit return stands here because gtest's ASSERT macros only work
    // in functions returning void.
    template <class T>
    std::shared_ptr<T> push(const char* className) {
        auto screen = ui::LayoutRegistry::createScreen(className);
        EXPECT_TRUE(screen) << className;
        if (!screen) return nullptr;
        screen->hidesBottomBarWhenPushed = true;
        navigation->pushViewController(screen, true);
        fnd::World::current()->runUntilIdle();
        return std::dynamic_pointer_cast<T>(screen);
    }
    // Reads the QR code back into text. A missing image, a missing bitmap and an unreadable symbol
    // each give nullopt, so comparing the result with an address fails cleanly instead of
    // dereferencing nothing.
    static std::optional<std::string> decoded(const ui::ImagePtr& image) {
        auto bitmap = image ? image->bitmap() : nullptr;
        auto symbol = bitmap ? media::decodeQrImage(*bitmap) : std::nullopt;
        if (!symbol) return std::nullopt;
        return symbol->text;
    }

    std::shared_ptr<ui::ViewController> root;
    ui::Driver driver;
};

TEST_F(AccountScreens, AboutShowsTheVersionTheAgentsCompanyAndItsDownloadCode) {
    // AccountsWorld::SetUp has already written an edition with another company and another
    // address, so the values expected below can only come from the agent.
    ModelAgent::setAgentInfo(
        fnd::Value{{"fullName", "上海某代理有限公司"}, {"dwnAddr", "https://agent.example/dl?id=7"}});
    auto about = push<AboutViewController>("AboutViewController");
    ASSERT_TRUE(about);
    EXPECT_EQ(driver.title(), "版本信息");
    EXPECT_TRUE(driver.isVisible("2.0.9"));
    EXPECT_TRUE(driver.isVisible("上海某代理有限公司"));
    EXPECT_EQ(about->versionLabel->text(), "2.0.9");
    EXPECT_EQ(decoded(about->qrImageView->image()), "https://agent.example/dl?id=7");
}

TEST_F(AccountScreens, AboutFallsBackToTheEditionSettings) {
    // Missing, empty and null agent texts all count as absent and give way to the edition. With no
    // address in either place there is no code at all, and with no company the label is empty.
    struct Case {
        const char* name;
        fnd::Value agent;
        fnd::Value edition;
        std::string company;
        std::optional<std::string> code;
    } kCases[] = {
        {"no agent information", fnd::Value(fnd::Dictionary{}),
         fnd::Value{{"company", "瓦尔支付"}, {"download_url", "https://dl.example/app"}}, "瓦尔支付",
         "https://dl.example/app"},
        {"empty agent texts", fnd::Value{{"fullName", ""}, {"dwnAddr", ""}},
         fnd::Value{{"company", "瓦尔支付"}, {"download_url", "https://dl.example/app"}}, "瓦尔支付",
         "https://dl.example/app"},
        {"no address anywhere", fnd::Value{{"dwnAddr", fnd::Value::null()}}, fnd::Value{{"company", "瓦尔支付"}},
         "瓦尔支付", std::nullopt},
        {"an empty edition address", fnd::Value(fnd::Dictionary{}), fnd::Value{{"download_url", ""}}, "", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both sources are set again in every case because they outlive the screen. The last case
        // expects an empty company after three that had one, which holds only if setData replaces
        // the stored edition instead of merging into it.
        OEM::shareInstance()->setData(c.edition);
        ModelAgent::setAgentInfo(c.agent);
        auto about = push<AboutViewController>("AboutViewController");
        ASSERT_TRUE(about);
        EXPECT_EQ(about->companyLabel->text(), c.company);
        if (c.code) {
            EXPECT_EQ(decoded(about->qrImageView->image()), c.code);
        } else {
            // No address means no image, not a code that holds an empty text.
            EXPECT_FALSE(about->qrImageView->image());
        }
        EXPECT_TRUE(driver.alerts().empty());
        // Popped without animation and run until idle, so that the next case pushes onto the bare
        // root.
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
}

TEST_F(AccountScreens, UserInformationMasks) {
    // Worked lengths: 18 characters become 4 kept, 6 stars and the last 2, which makes 12. Nine
    // characters also end up 12 long, as 10 stars and the last 2, because two masks run one after
    // the other. Six characters keep their length with 4 stars and the last 2, and five are not
    // masked.
    struct Case {
        const char* name;
        fnd::Dictionary session;
        const char* shownType;
        std::string shownNumber;
    } kCases[] = {
        {"18-character ID card",
         {{"userType", "00"}, {"certType", "01"}, {"certPid", "310101199001011234"}},
         "身份证",
         "3101******34"},
        {"9 characters: document mask then card mask",
         {{"userType", "00"}, {"certType", "01"}, {"certPid", "123456789"}},
         "身份证",
         "**********89"},
        {"6 characters", {{"userType", "00"}, {"certType", "01"}, {"certPid", "123456"}}, "身份证", "****56"},
        {"5 characters are shown as they are", {{"userType", "00"}, {"certPid", "12345"}}, "身份证", "12345"},
        {"organisation certificate",
         {{"userType", "00"}, {"certType", "02"}, {"certPid", "1234567890"}},
         "企业机构代码证",
         "**********90"},
        {"another document type keeps the layout's text",
         {{"userType", "00"}, {"certType", "09"}, {"certPid", ""}},
         "身份证",
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Copied because the case is const; the name is the same for every case and is shown
        // unmasked for this account kind.
        fnd::Dictionary session = c.session;
        session.set("realName", "张三");
        ModelUserInfo::setUserInfoDic(session);
        auto screen = push<UserinfoViewController>("UserinfoViewController");
        ASSERT_TRUE(screen);
        EXPECT_EQ(driver.title(), "实名认证");
        EXPECT_EQ(screen->usrNameLabel->text(), "张三");
        EXPECT_EQ(screen->usrCardTypeLabel->text(), c.shownType);
        EXPECT_EQ(screen->usrCardNoLabel->text(), c.shownNumber);
        // With userType 00 the enterprise panel exists but is not part of the view tree.
        EXPECT_FALSE(screen->orgView->superview());
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
}

TEST_F(AccountScreens, EnterpriseAccountsShowTheEnterprisePanelMasked) {
    // The name and the code are masked differently. The 12-character name keeps 2 at each end
    // around 8 stars, so its length stays, while the 18-character code shrinks to 4 kept, 6 stars
    // and the last 2. Two and four characters are too short to mask and appear whole.
    struct Case {
        const char* realName;
        const char* certPid;
        std::string name;
        std::string code;
    } kCases[] = {
        {"上海瓦尔支付科技有限公司", "91310000MA1FL0XX7Q", "上海********公司", "9131******7Q"},
        {"瓦尔科技公司", "12345678", "****公司", "******78"},  // 6 to 9 characters keep only the last 2
        {"瓦尔", "1234", "瓦尔", "1234"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.realName);
        ModelUserInfo::setUserInfoDic(
            {{"userType", "01"}, {"realName", c.realName}, {"certType", "02"}, {"certPid", c.certPid}});
        auto screen = push<UserinfoViewController>("UserinfoViewController");
        ASSERT_TRUE(screen);
        // The panel has to hang directly under the screen's own view, not inside another
        // container.
        EXPECT_EQ(screen->orgView->superview(), screen->view().get());
        EXPECT_EQ(screen->orgNameLabel->text(), c.name);
        EXPECT_EQ(screen->orgCodeLabel->text(), c.code);
        // The label holds its text even when the panel is detached, so visibility is checked as
        // well.
        EXPECT_TRUE(driver.isVisible(c.name));
        navigation->popToRootViewControllerAnimated(false);
        fnd::World::current()->runUntilIdle();
    }
}

// Covers a session with no userType and one with a value other than 00 and 01. The result of push
// is ignored because the screen may already be gone; the test only requires that the root ends up
// on top.
TEST_F(AccountScreens, WithoutAKnownAccountKindTheScreenCloses) {
    for (const fnd::Dictionary& session : {fnd::Dictionary{}, fnd::Dictionary{{"userType", "02"}}}) {
        ModelUserInfo::setUserInfoDic(session);
        push<UserinfoViewController>("UserinfoViewController");
        ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == root; }));
    }
}

}  // namespace
