#include "platform/ui/Shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// A form: a name field and a button that greets in an alert.
struct FormScreen : ViewController {
    std::shared_ptr<TextField> name;
    std::string greeted;
    void viewDidLoad() override {
        setTitle("填写");
        name = makeView<TextField>(Rect(20, 20, 280, 30));
        name->setPlaceholder("姓名");
        view()->addSubview(name);
        auto submit = Button::make(ButtonType::Custom, Rect(20, 70, 280, 44));
        submit->setTitle("提交");
        submit->addTarget(nullptr, "submit", ControlEventTouchUpInside);
        view()->addSubview(submit);
        setActionHandler("submit", [this](auto&) {
            fnd::make<AlertView>("提示", "你好，" + name->text(), std::weak_ptr<AlertViewDelegate>(), "知道了")->show();
        });
    }
};

struct HomeScreen : ViewController {
    void viewDidLoad() override {
        setTitle("首页");
        auto next = Button::make(ButtonType::Custom, Rect(20, 20, 280, 44));
        next->setTitle("下一步");
        next->addTarget(nullptr, "next", ControlEventTouchUpInside);
        view()->addSubview(next);
        setActionHandler("next", [this](auto&) { navigationController()->pushViewController(fnd::make<FormScreen>(), true); });
    }
};

TEST(Shell, ScriptedSessionPushesTypesPressesAndAnswersTheAlert) {
    auto window = fnd::make<Window>();
    auto nav = fnd::make<NavigationController>(fnd::make<HomeScreen>());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();

    std::string path = fnd::testing::testDirectory() + "/session.txt";
    std::ofstream(path) << "# a short session\n"
                           "tap 下一步\n"
                           "type 姓名=小明\n"
                           "tap 提交\n"
                           "tap 提交\n"
                           "alert 知道了\n"
                           "frobnicate\n"
                           "back\n"
                           "quit\n"
                           "tap 下一步\n";
    std::ifstream script(path);
    std::ostringstream out;
    Shell(script, out).run();
    std::string text = out.str();

    auto after = [&](const std::string& marker) {
        auto at = text.find(marker);
        EXPECT_NE(at, std::string::npos) << marker << "\n" << text;
        return at == std::string::npos ? std::string() : text.substr(at);
    };
    EXPECT_NE(after("> tap 下一步").find("=== 填写 ==="), std::string::npos);
    EXPECT_NE(after("> type 姓名=小明").find("TextField \"小明\" editing"), std::string::npos);
    EXPECT_NE(after("> tap 提交").find("AlertView \"提示\" \"你好，小明\" \"知道了\""), std::string::npos);
    // With the alert up the screen below does not take taps.
    EXPECT_NE(after("> tap 提交\n!").find("! an alert covers the screen: 提示"), std::string::npos);
    std::string afterAlert = after("> alert 知道了");
    EXPECT_EQ(afterAlert.substr(0, afterAlert.find("> frobnicate")).find("AlertView"), std::string::npos);
    EXPECT_NE(after("> frobnicate").find("! unknown command: frobnicate"), std::string::npos);
    EXPECT_NE(after("> back").find("=== 首页 ==="), std::string::npos);
    EXPECT_EQ(text.rfind("> "), text.find("> quit")) << "nothing runs after quit";
}

}  // namespace
}  // namespace ui
