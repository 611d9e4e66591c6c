// The application in the simulator shell: the key window is shown as text, commands come from standard
// input (or from the file named as the first argument), and the screen is shown again after each one.
// Until the application delegate exists a small demo screen stands in for it.
#include <fstream>
#include <iostream>

#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Shell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sim/backend/BackendSimulator.h"

namespace {

class DemoFormScreen : public ui::ViewController {
public:
    void viewDidLoad() override {
        setTitle("填写姓名");
        view()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
        name_ = ui::makeView<ui::TextField>(ui::Rect(20, 20, 280, 30));
        name_->setPlaceholder("姓名");
        name_->setBorderStyle(ui::BorderStyle::RoundedRect);
        view()->addSubview(name_);
        auto submit = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 70, 280, 44));
        submit->setTitle("提交");
        submit->addTarget(nullptr, "submit", ui::ControlEventTouchUpInside);
        view()->addSubview(submit);
        setActionHandler("submit", [this](const auto&) {
            std::string text = name_->text().empty() ? "请输入姓名" : "你好，" + name_->text();
            fnd::make<ui::AlertView>("提示", text, std::weak_ptr<ui::AlertViewDelegate>(), "知道了")->show();
        });
    }

private:
    std::shared_ptr<ui::TextField> name_;
};

class DemoHomeScreen : public ui::ViewController {
public:
    void viewDidLoad() override {
        setTitle("演示");
        view()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
        auto next = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 20, 280, 44));
        next->setTitle("下一步");
        next->addTarget(nullptr, "next", ui::ControlEventTouchUpInside);
        view()->addSubview(next);
        setActionHandler("next", [this](const auto&) {
            navigationController()->pushViewController(fnd::make<DemoFormScreen>(), true);
        });
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The demo settings ask for the back-end simulator in-process: the embedded default peer on loopback.
    auto backend = sim::BackendSimulator::startEmbedded();

    auto app = ui::Application::shared();
    auto window = fnd::make<ui::Window>();
    window->setRootViewController(fnd::make<ui::NavigationController>(fnd::make<DemoHomeScreen>()));
    window->makeKeyAndVisible();
    app->launch();

    std::ifstream script;
    if (argc > 1) {
        script.open(argv[1]);
        if (!script) {
            std::cerr << "pos_app: cannot read " << argv[1] << "\n";
            return 1;
        }
    }
    ui::Shell(argc > 1 ? static_cast<std::istream&>(script) : std::cin, std::cout).run();
    return 0;
}
