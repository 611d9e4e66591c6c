/*
 * Asks for the user name of a points account, looks it up on the server and, when the reply is
 * accepted, opens the amount screen with the name and e-mail address. The request carries its own
 * check, which turns a refusal into the server's message. The text inset used by both recharge
 * screens is defined here as well.
 */
#include "features/mall/goldpoints/GoldenPointsVC.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/mall/goldpoints/GoldenPointsNextVC.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char* kLookup = "GoldGO0001";
constexpr double kTimeoutSeconds = 30;
}  // namespace

// The blank takes its height from the field's frame at the time of the call, so the field needs
// its final frame first. It takes no touches itself, so that it does not get in the way of tapping
// the field.
void goldenPointsIndent(ui::TextField& field) {
    auto blank = ui::makeView<ui::View>(ui::Rect(0, 0, 8, field.frame().size.height));
    blank->setUserInteractionEnabled(false);
    field.setLeftView(blank);
    field.setLeftViewMode(ui::ViewMode::Always);
}

void GoldenPointsVC::registerClass() {
    fnd::Registry::define<GoldenPointsVC>("GoldenPointsVC").method(
        "singleTap:", [](GoldenPointsVC& s, const fnd::Arguments&) { s.singleTap(); });
    ui::LayoutRegistry::add("GoldenPointsVC", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<GoldenPointsVC*>(&owner);
        if (!s) return root;
        s->scrollView = ui::makeView<ui::ScrollView>(root->bounds());
        root->addSubview(s->scrollView);
        auto caption = ui::makeView<ui::Label>(ui::Rect(20, 20, 280, 24));
        caption->setText("请输入积分账户用户名");
        s->txtFeildPoints = ui::makeView<ui::TextField>(ui::Rect(20, 50, 280, 36));
        s->txtFeildPoints->setPlaceholder("用户名");
        auto next = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 110, 280, 44));
        next->setTitle(std::string("下一步"));
        // The screen owns its view, which owns the button and this action; capturing a shared
        // pointer here would close that circle and keep the screen alive.
        next->addAction([s] { s->nextBtnClick(); });
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{caption, s->txtFeildPoints, next}) {
            s->scrollView->addSubview(v);
        }
        return root;
    });
}

void GoldenPointsVC::textFeildIndent(ui::TextField& field) { goldenPointsIndent(field); }

void GoldenPointsVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("Pendaro");
    initBackTitle("back");
    // Without the layout the field and the scroll view are both null, so nothing below may run.
    if (!txtFeildPoints) return;
    textFeildIndent(*txtFeildPoints);
    txtFeildPoints->setDelegate(weakSelf<GoldenPointsVC>());
    scrollView->setContentSize(ui::Size{320, 560});
    scrollView->addGestureRecognizer(ui::GestureRecognizer::tap(sharedSelf(), "singleTap:"));
}

void GoldenPointsVC::singleTap() { txtFeildPoints->resignFirstResponder(); }

void GoldenPointsVC::nextBtnClick() {
    // The status function returns no value to accept the reply and a text to refuse it. A true
    // State accepts; otherwise the server's Message becomes the refusal.
    const auto check = road::ReplyCheck(kLookup).status([](const fnd::Value& reply) -> std::optional<std::string> {
        if (road::valueAt(reply, {"resultBean", "State"}).boolValue()) return std::nullopt;
        return road::textAt(reply, {"resultBean", "Message"});
    });
    // Spaces are taken out of the name for the lookup, so "ab 12" is sent as "ab12".
    const road::Request request =
        road::Request(kLookup, {{"userName", fnd::text::replaceAll(txtFeildPoints->text(), " ", "")},
                                {"obj_loading", "发送请求中,请稍候..."}})
            .check(check)
            .unswitched()
            .timeout(fnd::fromSeconds(kTimeoutSeconds));
    road::send(*this, request, [this](const fnd::Value& bean) {
        // Both texts are set before the push because the next screen reads them once, in its
        // viewDidLoad; set later, they would not show.
        auto next = fnd::make<GoldenPointsNextVC>();
        next->name1 = txtFeildPoints->text();
        next->email1 = road::textAt(bean, {"resultBean", "Obj", "Email"});
        if (auto navigation = navigationController()) navigation->pushViewController(next, true);
    });
}
