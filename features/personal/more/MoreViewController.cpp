/*
 * Builds the menu table, runs the row method that a tapped item names, and carries out sharing,
 * mail, text message and call actions. registerClass must run first: it enters the methods by name
 * and the layout that makes the table. viewDidLoad then reads the menu into listArray, which the
 * table callbacks and the row dispatch share. Sharing passes through an action sheet whose
 * dismissal picks the channel, and the composers report back to this screen, which closes them.
 * Most other rows open a screen by its registered name.
 */
#include "features/personal/more/MoreViewController.h"

#include "app/web/ZkWebViewController.h"
#include "common/EngineWeiXin.h"
#include "common/ImageCategories.h"
#include "common/OEM.h"
#include "common/PlistReader.h"
#include "features/personal/centre/MenuRows.h"
#include "features/personal/more/MoreRules.h"
#include "features/personal/points/PointsRules.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelAgent.h"
#include "protocol/ZkVersionCheck.h"

namespace {

// Serves as the key for both the registry entry and the layout, so the two stay in step.
constexpr const char* kClassName = "MoreViewController";
constexpr const char* kCellId = "cell_id";
// The application's icon, sent with a shared link and attached to a shared mail.
constexpr const char* kIconName = "icon@2x";

using RowMethod = void (MoreViewController::*)();
// Ties the name used in the menu list to the member function that it runs.
struct Row {
    const char* sel;
    RowMethod method;
};
constexpr Row kRows[] = {
    {"shareAction", &MoreViewController::shareAction},
    {"emailShare", &MoreViewController::emailShare},
    {"showWeChat", &MoreViewController::showWeChat},
    {"guanzhuWX", &MoreViewController::guanzhuWX},
    {"sendSuggestion", &MoreViewController::sendSuggestion},
    {"feedBackAction", &MoreViewController::feedBackAction},
    {"callService", &MoreViewController::callService},
    {"callBusinessService", &MoreViewController::callBusinessService},
    {"showAboutViewController", &MoreViewController::showAboutViewController},
    {"checkVersion", &MoreViewController::checkVersion},
};
// Compares the lengths only. A row added or renamed must be spelled the same in kRows and in the
// header's kRowMethods.
static_assert(std::size(kRows) == std::size(MoreViewController::kRowMethods));

std::string editionName() { return OEM::valueFor("name").stringValue(); }

// Gives null when the bundle has no such picture.
ui::ImagePtr icon() {
    const auto path = fnd::Bundle::pathForResource(kIconName, "png");
    return path ? ui::Image::withContentsOfFile(*path) : nullptr;
}

// Makes the table, fills the given root with it and makes the screen its data source and delegate.
// The screen must already be held by a shared pointer, because shared_from_this is used; this
// can't be called from a constructor.
void buildViews(MoreViewController& screen, ui::View& root) {
    screen.tableView_ = ui::makeView<ui::TableView>(root.bounds(), ui::TableViewStyle::Plain);
    screen.tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    auto self = std::static_pointer_cast<MoreViewController>(screen.shared_from_this());
    screen.tableView_->setDataSource(self);
    screen.tableView_->setDelegate(self);
    root.addSubview(screen.tableView_);
}

}  // namespace

void MoreViewController::registerClass() {
    auto table = fnd::Registry::define<MoreViewController>(kClassName);
    for (const Row& row : kRows) {
        // The member pointer is copied into the closure, so the entry doesn't depend on the loop
        // variable. The arguments of the call are dropped, as row methods take none.
        table.method(row.sel, [method = row.method](MoreViewController& s, const fnd::Arguments&) { (s.*method)(); });
    }
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) -> ui::ViewPtr {
        auto root = ui::makeView<ui::View>(ui::Screen::applicationFrame());
        // The application frame can start below the status bar; only its size is kept, and the
        // origin goes back to 0, 0.
        root->setFrame(ui::Rect(0, 0, root->frame().size.width, root->frame().size.height));
        // Any other kind of owner gets a bare root view without a table.
        if (auto* s = dynamic_cast<MoreViewController*>(&owner)) buildViews(*s, *root);
        return root;
    });
}

std::string MoreViewController::suggestionPage() {
    return points::newsServiceBase() + "/newsManagePlatform/userAdvise";
}

void MoreViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // The layout has normally made the table already. Building it here only when it is missing
    // keeps a second table from being stacked on the first.
    if (!tableView_) buildViews(*this, *view());
    navigationItem()->setTitle("更多");
    const fnd::Value menu = PlistReader::getDictionary("MoreItemList", "ItemList");
    // A missing or malformed list becomes an empty array, which the row callbacks read as a menu
    // without rows.
    listArray = menu.array() ? *menu.array() : fnd::Array{};
    EngineWeiXin::registerApp(true);
    // A plain table draws separator lines for the unused space below its last row; a footer view,
    // even one of zero size, stops that.
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    tableView_->setTableFooterView(footer);
    // Must follow the assignment of listArray, from which the row count is taken.
    tableView_->reloadData();
}

void MoreViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // Done at each appearance, not just at load, so the bar comes back without animation if a
    // screen shown in between had hidden it.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
}

int MoreViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // The test for an empty list must come before listArray[0] is read below.
    if (section != 0 || listArray.empty()) return 0;
    return int(listArray[0].count());
}

std::shared_ptr<ui::TableViewCell> MoreViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
    // The row index counts within the first group, the same group that gives the row count.
    const fnd::Value item = listArray.empty() ? fnd::Value() : listArray[0][size_t(path.row)];
    cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
    // A reused cell still holds its former row's picture and title, so both are set on every pass.
    cell->imageView()->setImage(imageName(item["logo"].stringValue()));
    cell->textLabel()->setText(item["title"].stringValue());
    return cell;
}

void MoreViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // Passes kRowMethods along with the menu and the row, so the names the screen accepts are
    // those in that list. The row is deselected afterwards, whatever the method did.
    personal::runRowMethod(*this, listArray, path.row, kRowMethods);
    table.deselectRow(path, true);
}

void MoreViewController::shareAction() {
    // The length is counted in bytes: an id of 7 or more leads to the four-way sheet, while one of
    // 6 or fewer, or none, goes on to the system's share sheet.
    if (OEM::valueFor("sns_wx").stringValue().size() >= kShortestWeChatId) {
        auto sheet = fnd::make<ui::ActionSheet>("分享", weakSelf<MoreViewController>(), std::string("取消"),
                                                   std::nullopt,
                                                   std::vector<std::string>{"微信", "微信朋友圈", "邮件", "短信"});
        // The dismissal callback acts only on a sheet with this tag.
        sheet->setTag(kShareSheetTag);
        auto navigation = navigationController();
        // Outside a navigation controller the sheet is shown in the screen's own view.
        sheet->showInView(navigation ? navigation->view() : view());
        return;
    }
    if (ui::ActivityViewController::isAvailable()) {
        // The system sheet is presented from the window's root controller. Each link of this chain
        // may be null, and without a root the share ends silently.
        auto services = AppDelegateServices::defaultDelegate();
        auto window = services ? services->window() : nullptr;
        auto root = window ? window->rootViewController() : nullptr;
        if (!root) return;
        auto share = fnd::make<ui::ActivityViewController>(
            std::vector<std::string>{more::shareText(ModelAgent::getAgentInfo())});
        root->presentViewController(share, true);
        return;
    }
    showInfo(kNoShare);
}

void MoreViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() != kShareSheetTag) return;
    // The choice is made by title, not by index, so the buttons can be reordered freely, but a
    // title changed in shareAction must be changed here too. The cancel button matches none of
    // them and does nothing.
    const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
    if (title == "微信") {
        shareToWeChat(0);
    } else if (title == "微信朋友圈") {
        shareToWeChat(1);
    } else if (title == "邮件") {
        emailShare();
    } else if (title == "短信") {
        // No recipients are given, which leaves the user to enter them in the composer.
        smsShare(more::shareText(ModelAgent::getAgentInfo()), {});
    }
}

void MoreViewController::shareToWeChat(int scene) {
    // Read once, so that the address inside the text and the link itself come from the same agent
    // information.
    const fnd::Dictionary agent = ModelAgent::getAgentInfo();
    EngineWeiXin::sendLinkTitle(editionName(), more::shareText(agent), icon(), more::downloadAddress(agent), scene);
}

void MoreViewController::emailShare() {
    // Checked before the composer is made, since a device without a mail account can't present
    // one.
    if (!ui::MailComposeViewController::canSendMail()) {
        showErrorMsg(kNoMail);
        return;
    }
    auto composer = fnd::make<ui::MailComposeViewController>();
    composer->setMailComposeDelegate(weakSelf<MoreViewController>());
    composer->setSubject(editionName() + "分享");
    composer->addAttachmentData(fnd::Bundle::dataForResource(kIconName, "png").value_or(fnd::Bytes{}), "image/png",
                                "icon.png");
    // The false marks the body as plain text, not HTML.
    composer->setMessageBody(more::shareText(ModelAgent::getAgentInfo()), false);
    presentViewController(composer, true);
}

void MoreViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& composer,
                                                                  ui::MailComposeResult,
                                                                  const std::optional<std::string>&) {
    // The composer doesn't close itself. It is dismissed for every result, sent, cancelled or
    // failed alike.
    composer.dismissViewController(true);
}

void MoreViewController::smsShare(const std::string& body, const std::vector<std::string>& recipients) {
    // Unlike mail, a device that can't send text messages gets no notice here.
    if (!ui::MessageComposeViewController::canSendText()) return;
    auto composer = fnd::make<ui::MessageComposeViewController>();
    composer->setBody(body);
    composer->setRecipients(recipients);
    composer->setMessageComposeDelegate(weakSelf<MoreViewController>());
    presentViewController(composer, true);
}

void MoreViewController::messageComposeViewControllerDidFinishWithResult(ui::MessageComposeViewController& composer,
                                                                         ui::MessageComposeResult) {
    composer.dismissViewController(true);
}

void MoreViewController::showWeChat() { personal::openRegistered(*this, "WeChatViewController", {}); }

void MoreViewController::guanzhuWX() { personal::openRegistered(*this, "WxQrViewController", {}); }

void MoreViewController::sendSuggestion() {
    personal::openRegistered(*this, "VavoDo", [](ui::ViewController& screen) {
        // The screen is opened by name, so its type is checked before the address is set; a screen
        // of another type is left as it is.
        if (auto* web = dynamic_cast<ZkWebViewController*>(&screen)) web->rootUrl = suggestionPage();
    });
}

void MoreViewController::feedBackAction() { personal::openRegistered(*this, "FeedBackViewController", {}); }

void MoreViewController::callService() { personal::openRegistered(*this, "ContactUsViewController", {}); }

void MoreViewController::callBusinessService() {
    const std::string number = more::businessHotline(ModelAgent::getAgentInfo());
    if (number.empty()) {
        showErrorMsg(kNoHotline);
        return;
    }
    // The "telprompt:" scheme asks the user to confirm before it dials. The empty number was ruled
    // out above, so the address has digits or text after the colon.
    ui::Application::shared()->openURL("telprompt:" + number);
}

void MoreViewController::showAboutViewController() { personal::openRegistered(*this, "AboutViewController", {}); }

void MoreViewController::checkVersion() {
    // The empty callback means this screen does nothing with the text the check hands back.
    fnd::make<ZkVersionCheck>()->startCheck(true, [](const std::string&) {});
}
