#pragma once
// The world of a feature screen: the launched application with its real bundle, past the first-run guide,
// every module's screens registered, the demo user logged in through the login panel with a balance, the
// back-end simulator behind the request client and a fake reader at hand. A test opens its screen from the
// home menu as a person would, drives it, and follows the order through the payment screen with the shared
// payment steps:
//
//   TEST_F(FeatureWorld, PaysTheBill) {
//       ASSERT_TRUE(openTile("PublicPayViewController"));
//       ... type and tap on the screen ...
//       EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0017000002"}, {"orderAmt", "1250"}}));
//       chooseWay("账户支付");
//       accountWay();
//       resultToRoot();
//   }
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accounts/SMSButton.h"
#include "accounts/ZkButtonSMS.h"
#include "app/AppListCell.h"
#include "app/Model0TabBarController.h"
#include "app/Model0ViewController.h"
#include "common/PlistReader.h"
#include "main/Modules.h"
#include "payment/AccountPayViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"

class FeatureWorld : public PaymentWorld {
protected:
    static constexpr const char* kSmsCode = "246810";
    static constexpr const char* kCardData = "FF0011223344556677";
    static constexpr long long kBalance = 100000;  // 1000.00 yuan

    void SetUp() override {
        PaymentWorld::SetUp();
        ModelQmOrder::clearOrder();
        registerAllModules();
        auto& settings = fnd::Settings::current();
        settings.set("protocol.newsServiceUrl",
                     "https://127.0.0.1:" + std::to_string(backend->newsPort()) + "/newsManagePlatform/");
        settings.set("protocol.agentServiceUrl", settings.text("protocol.newsServiceUrl").value_or(""));
        settings.set("mall.picServiceUrl", backend->pictureServiceUrl());
        settings.set("backend.sim.mobileMac", kSmsCode);
        backend->addUser({.mobileNo = kMobileNo,
                          .password = kAccountPassword,
                          .realName = "测试用户",
                          .userName = kMobileNo,
                          .balance = kBalance});

        ModelUserInfo::setUserOld();  // past the guide
        ASSERT_TRUE(ui::Application::shared()->launch());
        driver.settle();
        // Every launch starts logged out: the login panel comes up over the app centre and the user logs in.
        logInAtThePanel(kMobileNo, kAccountPassword);
        if (HasFatalFailure()) return;
        tabs = std::dynamic_pointer_cast<Model0TabBarController>(app->window()->rootViewController());
        ASSERT_TRUE(tabs) << driver.screenText();
        navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(0));
        ASSERT_TRUE(navigation);
        centre = std::dynamic_pointer_cast<Model0ViewController>(navigation->viewControllers().at(0));
        ASSERT_TRUE(centre);
        window = app->window();
        advance(0.2);  // the first segment's tiles arrive after the highlight's slide
    }

    // The login screen over the app centre (which logs the session out), then the user logs in there.
    void logIn(const std::string& mobileNo, const std::string& password) {
        app->openLoginViewController();
        logInAtThePanel(mobileNo, password);
    }
    // The user logs in at the login panel that is coming up.
    void logInAtThePanel(const std::string& mobileNo, const std::string& password) {
        advance(0.5);
        (void)driver.clear("请输入登录手机号码");
        ASSERT_TRUE(driver.type("请输入登录手机号码", mobileNo)) << driver.lastError() << driver.screenText();
        ASSERT_TRUE(driver.type("请输入登录密码", password)) << driver.lastError();
        ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return ModelUserInfo::userDidLogin() && driver.overlays().empty(); }))
            << driver.screenText();
        advance(1);
    }

    // Taps the home menu's tile that names the class, after choosing its segment; fails when no tile does.
    ::testing::AssertionResult openTile(const std::string& className) {
        const fnd::Value segments = PlistReader::getDictionary("AppList", "AppList");
        for (size_t s = 0; s < segments.count(); ++s) {
            for (size_t t = 0; t < segments[s].count(); ++t) {
                if (segments[s][t]["class"].stringValue() != className) continue;
                navigation->popToRootViewControllerAnimated(false);
                driver.settle();
                if (centre->listArray() != *segments[s].array()) {
                    if (!driver.tap(centre->segView()->btnArray().at(s))) {
                        return ::testing::AssertionFailure() << "segment " << s << ": " << driver.lastError();
                    }
                    advance(1);  // the highlight's slide, then the segment's tiles
                }
                ui::View::runDisplayPass();
                for (const auto& cell : driver.findAllOf<AppListCell>()) {
                    for (const auto& tile : cell->itemsArray()) {
                        if (tile->isHidden() || tile->tag() != int(t)) continue;
                        if (!driver.tap(tile)) return ::testing::AssertionFailure() << driver.lastError();
                        advance(1);  // the push
                        return ::testing::AssertionSuccess();
                    }
                }
                return ::testing::AssertionFailure() << "the tile of " << className << " is not shown:\n"
                                                     << driver.screenText();
            }
        }
        return ::testing::AssertionFailure() << "no home-menu tile names " << className;
    }

    // The last request of that name carried these fields with these values, in this order (other fields
    // may stand between them).
    ::testing::AssertionResult expectRequest(const std::string& name,
                                             const std::vector<std::pair<std::string, std::string>>& fields) const {
        const auto request = last(name);
        if (!request) return ::testing::AssertionFailure() << "no " << name << " request was sent";
        if (!request->problem.empty()) return ::testing::AssertionFailure() << name << " refused: " << request->problem;
        std::vector<std::pair<std::string, std::string>> seen;
        for (const auto& [key, value] : request->fields) {
            for (const auto& wanted : fields) {
                if (wanted.first == key) seen.emplace_back(key, value);
            }
        }
        if (seen == fields) return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << name << " sent";
        for (const auto& [key, value] : seen) failure << " " << key << "=" << value;
        failure << "; expected";
        for (const auto& [key, value] : fields) failure << " " << key << "=" << value;
        return failure;
    }

    // The payment screen on top, once the order is registered and the balance loaded.
    std::shared_ptr<RequestOrderViewController> paymentScreen() {
        EXPECT_TRUE(waitFor([&] {
            return std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()) &&
                   sent("DravikAcctEnquiry") > 0 && driver.overlays().empty();
        })) << driver.screenText();
        advance(1);
        return std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController());
    }

    // The "orderAmt" of the order registered after `before` of them, once the payment screen is up; then the
    // payment screen is left again for the screen that made the order.
    std::string orderAmtThenBack(size_t before) {
        EXPECT_TRUE(waitFor([&] { return sent("RequestOrder") > before; })) << driver.screenText();
        const auto order = last("RequestOrder");
        const std::string amount = order ? order->field("orderAmt").value_or("") : std::string();
        EXPECT_TRUE(paymentScreen());
        EXPECT_TRUE(driver.goBack()) << driver.lastError();
        advance(1);
        return amount;
    }

    // The pay ways the payment screen offers, in its order, by label.
    static std::vector<std::string> offeredWays() {
        std::vector<std::string> labels;
        for (const auto& [code, label] : ModelQmOrder::shareModelOrder()->payTypeDics) {
            labels.push_back(label.stringValue());
        }
        return labels;
    }

    // On the payment screen: the way picked from its list (when several are offered).
    void chooseWay(const std::string& label) {
        ASSERT_TRUE(driver.selectRow("支付方式")) << driver.lastError();
        ASSERT_TRUE(driver.pick(label)) << driver.lastError();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    }

    // From the payment screen to the result alert by the account balance: password, text-message code, pay.
    void accountWay() {
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        auto account = std::dynamic_pointer_cast<AccountPayViewController>(navigation->topViewController());
        ASSERT_TRUE(account) << driver.screenText();
        driver.settle();
        ASSERT_TRUE(driver.type("请输入账户支付密码", kAccountPassword)) << driver.lastError();
        const size_t codes = sent("GetMobileMac");
        ASSERT_TRUE(driver.tap(account->smsButton->button())) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return sent("GetMobileMac") > codes && driver.overlays().empty(); }));
        advance(2);
        ASSERT_TRUE(driver.type("请输入短信验证码", kSmsCode)) << driver.lastError();
        ASSERT_TRUE(driver.tap("确认支付")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    }

    // From the payment screen to the result alert by card: a fake reader on the jack, a location fix,
    // "下一步", the swipe, the PIN typed on the phone and, when the order asks for it, the signature.
    void cardWay() {
        locate();
        if (!fake) plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()))
            << driver.screenText();
        advance(1);
        typePhonePin("123456");
        if (ModelQmOrder::shareModelOrder()->needHandsign) sign();
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    }

    // The result alert shows the text; "确定" returns to the app centre with the order cleared, a signed card
    // payment by way of its sales receipt, whose "完成" returns.
    void resultToRoot(const std::string& alert = "交易成功/交易成功") {
        EXPECT_EQ(alertTexts(), std::vector<std::string>{alert});
        ASSERT_TRUE(driver.pressAlertButton("确定")) << driver.lastError();
        advance(1);
        EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
        if (driver.title() == "签购单") {
            ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
            advance(1);
        }
        EXPECT_EQ(navigation->topViewController(), centre);
    }

    // The actions that the controls of a screen's views (a field's side views included) name on the screen;
    // a screen whose buttons run typed actions names none.
    static std::vector<std::string> namedActionsOn(ui::ViewController& screen) {
        std::vector<std::string> out;
        std::function<void(const ui::ViewPtr&)> walk = [&](const ui::ViewPtr& view) {
            if (!view) return;
            if (auto control = std::dynamic_pointer_cast<ui::Control>(view)) {
                for (auto& action : control->actionsForEvent(&screen, ui::ControlEventAllEvents)) out.push_back(action);
            }
            if (auto field = std::dynamic_pointer_cast<ui::TextField>(view)) {
                walk(field->leftView());
                walk(field->rightView());
            }
            for (const auto& sub : view->subviews()) walk(sub);
        };
        walk(screen.view());
        return out;
    }

    std::shared_ptr<Model0TabBarController> tabs;
    std::shared_ptr<Model0ViewController> centre;
};
