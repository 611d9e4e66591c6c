/*
 * Shared behaviour that feature screens inherit. The help flow spans three methods: initHelp
 * stores the key and puts a button on the bar, the button sends "loadHelp:" by the name
 * registerClass defines, and loadHelp hands the stored key to the instruction screen. The loading
 * overlay is one kept object, created on demand and dropped on removal or unload, while short text
 * messages each get an overlay of their own that goes away by itself. The date conversions share
 * one parse-then-format helper.
 */
#include "app/VarnelViewController.h"

#include "app/road/OrderForm.h"
#include "common/Money.h"
#include "common/PlistReader.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelQmOrder.h"

namespace {

constexpr double kBarHeight = 44, kBarMargin = 12;

// Here the two travel cards are separate keys (6520 and 6521). Neither full name is a key of the
// help table below, so a lookup there must use the shorter shared name.
fnd::Dictionary shoppingCardTypes() {
    return {{"中粮我买卡", "zhongliang"},       {"唯品会礼品卡", "weipinhui"},   {"京东E卡", "6523"},
            {"苏宁电子礼品卡", "6522"},         {"携程礼品卡任我行", "6520"},    {"携程礼品卡任我游", "6521"},
            {"国美礼品卡（红券）", "6505"},     {"1号店礼品卡", "6503"}};
}

// The two travel cards share one help text under the entry tile's shorter name.
fnd::Dictionary shoppingCardHelpIDs() {
    return {{"中粮我买卡", "womaiCard"},     {"唯品会礼品卡", "vipCard"},      {"京东E卡", "jdCard"},
            {"苏宁电子礼品卡", "suningCard"}, {"携程礼品卡", "CtripWindTook"}, {"国美礼品卡（红券）", "gomeCard"},
            {"1号店礼品卡", "yhdCard"}};
}

// Parses with one pattern and prints with the other, so text that fails to parse gives nothing
// instead of a wrong date. With "yyyyMMdd" and "yyyy-MM-dd", "20240305" becomes "2024-03-05".
std::optional<std::string> reformat(std::string_view text, const char* from, const char* to) {
    const auto date = fnd::DateFormatter::posix(from).parse(text);
    if (!date) return std::nullopt;
    return fnd::DateFormatter::posix(to).format(*date);
}

}  // namespace

VarnelViewController::VarnelViewController() = default;

VarnelViewController::VarnelViewController(std::string layoutName) : ui::ViewController(std::move(layoutName)) {}

void VarnelViewController::registerClass() {
    OstrelUIViewController::registerClass();
    // The method names are matched as strings: "loadHelp:" must stay identical to the action
    // initHelp gives its button.
    fnd::Registry::define<VarnelViewController>("VarnelViewController")
        .method("loadHelp:", [](VarnelViewController& self, const fnd::Arguments& a) { self.loadHelp(a.at(0).handle()); })
        .method("goBack", [](VarnelViewController& self, const fnd::Arguments&) { self.goBack(); });
}

void VarnelViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    createTitle();
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
        navigation->navigationBar()->translucent = false;
    }
    view()->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    shoppingCardType_ = shoppingCardTypes();
    shoppingCardHelpID_ = shoppingCardHelpIDs();
}

void VarnelViewController::viewDidUnload() {
    ui::ViewController::viewDidUnload();
    // The overlay was built for the view now going away. Dropping it lets the next getLoaddingView
    // build one for the new view.
    loaddingView_.reset();
    responserData.clear();
}

void VarnelViewController::touchesBegan() { endFormEditing(); }

void VarnelViewController::viewWillDisappear(bool animated) {
    // Without the check, a screen leaving before its view was loaded would ask for a view just to
    // end editing in it.
    if (isViewLoaded()) view()->endEditing(true);
    ui::ViewController::viewWillDisappear(animated);
}

std::shared_ptr<ui::View> VarnelViewController::getLoaddingView(const std::string& text) {
    if (!loaddingView_) {
        loaddingView_ = std::make_shared<ui::ProgressHUD>(*view());
        loaddingView_->mode = ui::ProgressHUDMode::Indeterminate;
        loaddingView_->labelText = text;
        loaddingView_->show(true);
    }
    return loaddingView_;
}

void VarnelViewController::removeLoadding() {
    if (!loaddingView_) return;
    // The member is emptied before the overlay is touched, so a getLoaddingView from here on makes
    // a fresh one. The local pointer keeps the old overlay alive until it has left its superview.
    const auto overlay = std::move(loaddingView_);
    overlay->hide(true);
    overlay->removeFromSuperview();
}

// Independent of loaddingView_, so a message neither replaces nor ends a running loading overlay.
// The overlay is attached before it is shown, and removal on hide is set before the delayed hide
// is requested, so it does not stay in the view tree.
std::shared_ptr<ui::ProgressHUD> VarnelViewController::textOverlay(const std::string& label, const std::string& detail) {
    auto hud = std::make_shared<ui::ProgressHUD>(*view());
    view()->addSubview(hud);
    hud->mode = ui::ProgressHUDMode::Text;
    hud->labelText = label;
    hud->detailsLabelText = detail;
    hud->setUserInteractionEnabled(false);
    hud->removeFromSuperViewOnHide = true;
    hud->show(true);
    hud->hide(true, kShortMessageSeconds);
    return hud;
}

void VarnelViewController::showInfo(const std::string& text) { textOverlay(text, {}); }

void VarnelViewController::showLongErrorMsg(const std::string& text) { textOverlay({}, text); }

void VarnelViewController::showErrorMsg(const std::string& text) { GlobalInfo::showErrorMsg(text); }

void VarnelViewController::showErrorMsg(const std::string& text, double seconds) {
    GlobalInfo::showErrorMsg(text, seconds);
}

std::optional<fnd::Dictionary> VarnelViewController::parseRequest(const net::HttpRequest& request) {
    return PyConn::parseRequest(request);
}

void VarnelViewController::goBack() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void VarnelViewController::setFor7() {
    // The version is a floating-point number: 6.1 returns here, 7.0 goes on.
    if (ui::Device::systemVersionNumber() <= 6.99) return;
    edgesForExtendedLayout = ui::RectEdgeNone;
    extendedLayoutIncludesOpaqueBars = false;
}

void VarnelViewController::loadHelp(const std::shared_ptr<fnd::Object>&) {
    auto screen = ui::LayoutRegistry::createScreen("InstructionViewController");
    auto navigation = navigationController();
    if (!screen || !navigation) return;
    // The screen is known only by its layout name, so the key is passed by method name, and before
    // the push, so that it is set when the screen appears.
    fnd::Registry::call(*screen, "setHelpKey:", {fnd::Value(helpKey_)});
    navigation->pushViewController(screen, true);
}

void VarnelViewController::initHelp(const std::optional<std::string>& key) {
    if (!key) return;
    std::shared_ptr<ui::NavigationItem> item;
    // NavItemOwner is not a base of this class; the cast succeeds only for a subclass that also
    // inherits it. A null item from it falls back to the navigation item.
    if (auto* owner = dynamic_cast<NavItemOwner*>(this)) item = owner->navItem();
    if (!item) item = navigationItem();
    helpKey_ = *key;

    auto normal = ui::Image::named("help.png");
    const ui::Size size = normal ? normal->size() : ui::Size{};
    double barWidth = ui::Screen::bounds().size.width;
    if (auto navigation = navigationController()) barWidth = navigation->navigationBar()->bounds().size.width;
    // Right-aligned and vertically centred: a 24 x 24 image on a 320-point bar gives x = 320 - 12
    // - 24 = 284 and y = (44 - 24) / 2 = 10. Without the image the button has zero size.
    auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(barWidth - kBarMargin - size.width,
                                                                    (kBarHeight - size.height) / 2, size.width,
                                                                    size.height));
    button->setBackgroundImage(normal);
    button->setBackgroundImage(ui::Image::named("help_a.png"), ui::ControlStateHighlighted);
    button->titleLabel().setFont(ui::Font::boldSystem(12));
    button->setTitleColor(ui::Color::white());
    button->addTarget(sharedSelf(), "loadHelp:", ui::ControlEventTouchDown);
    item->setRightBarButtonItem(fnd::make<ZkBarButtonItem>(button));
}

fnd::Value VarnelViewController::getDataList(std::string_view key) { return PlistReader::getDictionary("DataList", key); }

void VarnelViewController::goOrderView() {
    // The answer may come after the screen is gone. A weak pointer does not keep the screen alive
    // for it, and the callback then does nothing.
    std::weak_ptr<VarnelViewController> weak = sharedSelf<VarnelViewController>();
    road::registerOrder(*this, [weak](bool success, const std::string& message) {
        auto self = weak.lock();
        if (!self) return;
        if (!success) {
            fnd::make<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"))->show();
            return;
        }
        auto screen = ui::LayoutRegistry::createScreen("RequestOrderViewController");
        if (auto navigation = self->navigationController(); screen && navigation) {
            navigation->pushViewController(screen, true);
        }
    });
}

std::optional<std::string> VarnelViewController::stringToDateToStringFormat1(std::string_view text) {
    return reformat(text, "yyyyMMdd", "yyyy-MM-dd");
}

std::string VarnelViewController::DateToString(fnd::Date date) {
    return fnd::DateFormatter::posix("yyyy-MM-dd").format(date);
}

std::optional<std::string> VarnelViewController::stringToTimeToString(std::string_view text) {
    return reformat(text, "HHmmss", "HH:mm:ss");
}

std::optional<std::string> VarnelViewController::stringToDateToString(std::string_view date, std::string_view time) {
    // Joined first, so a single parse covers both parts: "20240305" and "091500" give "2024-03-05
    // 09:15:00".
    return reformat(std::string(date) + std::string(time), "yyyyMMddHHmmss", "yyyy-MM-dd HH:mm:ss");
}

std::optional<std::string> VarnelViewController::stringToTimeToStringFormat2(std::string_view text) {
    // Despite its name this converts a date, the reverse of stringToDateToStringFormat1.
    return reformat(text, "yyyy-MM-dd", "yyyyMMdd");
}

void VarnelViewController::textFeildIndent(ui::TextField& field) {
    auto padding = ui::makeView<ui::View>(ui::Rect(0, 0, 10, 0));
    padding->setUserInteractionEnabled(false);
    field.setLeftView(padding);
    field.setLeftViewMode(ui::ViewMode::Always);
}

std::string VarnelViewController::amountHandle(int64_t fen) {
    const std::string yuan = Money::groupedYuanText(fen);
    // Moves the minus sign in front of the currency sign: -123450 gives "-¥1,234.50". This relies
    // on the grouped text of a negative amount starting with a one-character sign.
    return fen < 0 ? "-¥" + yuan.substr(1) : "¥" + yuan;
}
