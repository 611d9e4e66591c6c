/*
 * Shows the user's number, balances and photo above a menu of personal services, and keeps them
 * current. The views come from the registered layout or, failing that, from viewDidLoad; both ways
 * use buildViews. Each appearance updates the message badge and, with a user logged in, requests
 * the balance and the user information, whose replies fill the labels. Row taps go by name through
 * the registry to the row methods, most of which open another screen. A chosen photo is shrunk,
 * encoded and uploaded, and the address in the reply is stored in the user information for later
 * visits.
 */
#include "features/personal/centre/PersonalViewController.h"

#include <cctype>

#include "app/TradeControlAndHelp.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "app/web/WebSettings.h"
#include "common/ImageCategories.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "common/PlistReader.h"
#include "features/personal/centre/MenuRows.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/WebView.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelMessage.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/SessionListeners.h"

namespace {

constexpr const char* kClassName = "PersonalViewController";

using RowMethod = void (PersonalViewController::*)();
struct Row {
    const char* sel;
    RowMethod method;
};
// Row names from the menu list and the methods they run. A name must also stand in kRowMethods, or
// a tap on its row does nothing.
constexpr Row kRows[] = {
    {"showMyShop", &PersonalViewController::showMyShop},
    {"withdrawal", &PersonalViewController::withdrawal},
    {"showMyPoints", &PersonalViewController::showMyPoints},
    {"showTradeList", &PersonalViewController::showTradeList},
    {"showFundelo", &PersonalViewController::showFundelo},
    {"showMessageView", &PersonalViewController::showMessageView},
    {"showPrepaidCardView", &PersonalViewController::showPrepaidCardView},
    {"showSwipeCards", &PersonalViewController::showSwipeCards},
    {"posDeviceCheck", &PersonalViewController::posDeviceCheck},
    {"securityCenter", &PersonalViewController::securityCenter},
    {"logOff", &PersonalViewController::logOff},
    {"logout", &PersonalViewController::logout},
    {"updateHelpInfo", &PersonalViewController::updateHelpInfo},
};
// This catches a row added to one list only, but not two names that differ.
static_assert(std::size(kRows) == std::size(PersonalViewController::kRowMethods));

std::string userValue(const char* key) { return ModelUserInfo::valueOfUserInfoDicForKey(key).stringValue(); }

// The parent view keeps the label, so a caption that never changes needs no member of its own.
std::shared_ptr<ui::Label> label(ui::View& parent, ui::Rect frame, const ui::Color& colour) {
    auto l = ui::makeView<ui::Label>(frame);
    l->setTextColor(colour);
    parent.addSubview(l);
    return l;
}

}  // namespace

// The screen's views, from its layout or, when made without one, into its own view.
void PersonalViewController::buildViews(PersonalViewController& s, ui::View& root) {
    const double width = root.bounds().size.width;
    s.tableView = ui::makeView<ui::TableView>(root.bounds(), ui::TableViewStyle::Plain);
    s.tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root.addSubview(s.tableView);

    // Not added to the root: the table shows this view as the header of section 0, and its height
    // of 120 must match the header height reported there.
    s.userInfoView = ui::makeView<ui::View>(ui::Rect(0, 0, width, 120));
    s.userInfoView->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    s.headerImageView = ui::makeView<ui::ImageView>(ui::Rect(15, 30, 60, 60));
    s.userInfoView->addSubview(s.headerImageView);
    // The button has the photo's frame and is added after it, so it lies on top and takes the taps
    // meant for the photo.
    s.headButton = ui::Button::make(ui::ButtonType::Custom, ui::Rect(15, 30, 60, 60));
    s.headButton->setAccessibilityLabel("头像");
    // The action refers to the screen without owning it, because the screen already owns the
    // button.
    s.headButton->addAction([&s] { s.headBtnAction(); });
    s.userInfoView->addSubview(s.headButton);
    s.userPhoneLabel = label(*s.userInfoView, ui::Rect(90, 20, width - 100, 21), ui::Color::white());
    auto caption = label(*s.userInfoView, ui::Rect(90, 50, 80, 21), ui::Color::white());
    caption->setText("账户余额:");
    s.userTotleAmtLabel = label(*s.userInfoView, ui::Rect(170, 50, width - 180, 21), ui::Color::white());
    auto cash = label(*s.userInfoView, ui::Rect(90, 80, 80, 21), ui::Color::white());
    cash->setText("可提现:");
    s.userCashLabel = label(*s.userInfoView, ui::Rect(170, 80, width - 180, 21), ui::Color::white());
    s.shopCenterBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(width - 70, 10, 60, 24));
    s.userInfoView->addSubview(s.shopCenterBtn);

    // The header of section 1, again outside the root; its 100 points match the height reported
    // for that section.
    s.logOutView = ui::makeView<ui::View>(ui::Rect(0, 0, width, 100));
    s.logoutBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 30, width - 40, 44));
    s.logoutBtn->setTitle(std::string("退出登录"));
    s.logoutBtn->addAction([&s] { s.logout(); });
    s.logOutView->addSubview(s.logoutBtn);
}

void PersonalViewController::registerClass() {
    auto table = fnd::Registry::define<PersonalViewController>(kClassName);
    for (const Row& row : kRows) {
        table.method(row.sel, [method = row.method](PersonalViewController& s, const fnd::Arguments&) { (s.*method)(); });
    }
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) -> ui::ViewPtr {
        auto root = ui::makeView<ui::View>(ui::Screen::applicationFrame());
        // The application frame can start below the status bar. Only its size is kept: a frame at
        // (0, 20) of 320 by 460 becomes one at (0, 0) of the same size.
        root->setFrame(ui::Rect(0, 0, root->frame().size.width, root->frame().size.height));
        if (auto* s = dynamic_cast<PersonalViewController*>(&owner)) buildViews(*s, *root);
        return root;
    });
}

void PersonalViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // A screen made without its layout has no table yet. The views must exist before the lines
    // below, which use them unchecked.
    if (!tableView) buildViews(*this, *view());
    setTitle("个人中心");
    navigationItem()->setTitle("个人中心");
    const fnd::Value menu = PlistReader::getDictionary("PersonalItemList", "ItemList");
    // With no usable list the table has no sections, and so neither of the two headers that carry
    // the user's data and the log-out button.
    listArray = menu.array() ? *menu.array() : fnd::Array{};
    logOutView->setBackgroundColor(ui::Color::pattern("logOut.png"));
    logoutBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*logoutBtn, 2);
    // Half of the photo's 60 points, which turns the square into a circle.
    setCornerRadius(*headerImageView, 30);
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
    // Weak references, since the screen owns the table. They are set before the reload, which asks
    // them for sections and rows.
    tableView->setDataSource(weakSelf<PersonalViewController>());
    tableView->setDelegate(weakSelf<PersonalViewController>());
    tableView->reloadData();
    // Shows the photo stored in the user information, or the placeholder, without waiting for a
    // request.
    updateHeadImage();
}

void PersonalViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    auto navigation = navigationController();
    if (navigation) {
        navigation->setNavigationBarHidden(false, false);
        // The item is a copy, so the new badge takes effect only once it is set back on the
        // navigation controller.
        ui::TabBarItem item = navigation->tabBarItem();
        const size_t count = ModelMessage::newMessageCount();
        // An empty text stands for no badge, so a count of 0 does not show as "0".
        item.badgeValue = count > 0 ? std::to_string(count) : std::string();
        navigation->setTabBarItem(item);
        if (auto tabs = tabBarController()) tabs->refreshBar();
    }
    // Without a login there is no number to ask about, so the login panel opens and no request is
    // sent.
    if (!ModelUserInfo::userDidLogin()) {
        if (auto services = AppDelegateServices::defaultDelegate()) services->showLoginPanel();
        return;
    }
    // On the main loop: the refresh only starts requests, whose replies arrive here too.
    upDateUserInfo();
}

void PersonalViewController::upDateUserInfo() {
    requestAcctEnquiry();
    // The number of the login shows at once; the user information, once complete, sets it again.
    userPhoneLabel->setText(userValue("mobileNo"));
    auto weak = weakSelf<PersonalViewController>();
    // The reply may come after the screen has gone, so the closure holds it weakly and gives up
    // when it no longer exists.
    ModelUserInfo::newUserInfo([weak](const fnd::Dictionary&) {
        auto self = weak.lock();
        if (!self || !self->userPhoneLabel) return;
        self->userPhoneLabel->setText(userValue("mobileNo"));
        // The cells read the message state when they are built, so the reload also brings the
        // "news" mark up to date.
        self->tableView->reloadData();
    });
}

void PersonalViewController::requestAcctEnquiry() {
    // The number is read when the request is made, so each refresh asks for the user logged in at
    // that moment.
    const road::Request request =
        road::Request(kEnquiry, {{"mobileNo", userValue("mobileNo")}, {"acctType", "00"}, {"obj_loading", "查询中,请稍等"}})
            .unswitched();
    road::send(*this, request, [this](const fnd::Value& reply) { handleIAcctBalanceEnquiry(reply); });
}

// --- the menu ---

int PersonalViewController::numberOfSectionsInTableView(ui::TableView&) { return int(listArray.size()); }

int PersonalViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Only the first group supplies rows. A second group adds a section with none, and that
    // section's header holds the log-out button.
    if (section != 0 || listArray.empty()) return 0;
    return int(listArray[0].count());
}

std::shared_ptr<ui::TableViewCell> PersonalViewController::tableViewCellForRow(ui::TableView& table,
                                                                              ui::IndexPath path) {
    auto cell = table.dequeueReusableCell("CellID");
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "CellID");
    // An empty list gives an empty value, whose texts are empty as well, so no entry is read out
    // of range.
    const fnd::Value item = listArray.empty() ? fnd::Value() : listArray[0][size_t(path.row)];
    cell->imageView()->setImage(imageName(item["logo"].stringValue()));
    cell->textLabel()->setText(item["title"].stringValue());
    // The mark depends on this exact title as well as on new messages; a renamed row would lose
    // it.
    if (item["title"].stringValue() == "消息中心" && ModelMessage::getHaveNew()) {
        auto news = ui::makeView<ui::ImageView>(ui::Rect(0, 0, 53, 25));
        news->setImage(imageName("news"));
        cell->setAccessoryView(news);
        cell->accessoryType = ui::TableViewCellAccessoryType::None;
    } else {
        // Clears a mark that a reused cell may have kept from the message row.
        cell->setAccessoryView(nullptr);
        cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
    }
    return cell;
}

std::optional<double> PersonalViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    // These heights repeat those of userInfoView and logOutView in buildViews; change them
    // together.
    return section == 0 ? 120 : 100;
}

std::shared_ptr<ui::View> PersonalViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    return section == 0 ? userInfoView : logOutView;
}

void PersonalViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    personal::runRowMethod(*this, listArray, path.row, kRowMethods);
    table.deselectRow(path, true);
}

// --- the row methods ---

void PersonalViewController::open(const char* className, const std::function<void(ui::ViewController&)>& prepare) {
    // Every screen opened from the menu passes through here, so a name that is not registered does
    // nothing for any of them.
    personal::openRegistered(*this, className, prepare);
}

bool PersonalViewController::realNamePassed(const fnd::Value& authenFlag) {
    // A missing flag, or one of another kind, is refused before it is read as a number. After that
    // "3" and 6 pass, while 0 and 4 do not.
    if (!authenFlag.isText() && !authenFlag.isNumber()) return false;
    const int flag = authenFlag.intValue();
    return flag == 3 || flag == 6;
}

// Shows the reason itself when it refuses, so callers just stop. The flag is read at every tap, so
// a status that changes in between counts at once.
bool PersonalViewController::passRealNameGate() {
    if (realNamePassed(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag"))) return true;
    MsgHelp::alertTitle("提示", "请先完成实名认证");
    return false;
}

void PersonalViewController::showMyShop() {
    // The shop and the withdrawal are the two rows behind the real-name gate; the other rows open
    // without it.
    if (passRealNameGate()) open("QmEMBViewController");
}
void PersonalViewController::withdrawal() {
    if (passRealNameGate()) open("WithdrawCardTableViewController");
}
void PersonalViewController::showMyPoints() { open("MyPointsViewController"); }
void PersonalViewController::showTradeList() { open("TradeRecordViewController"); }
void PersonalViewController::showFundelo() {
    // The wealth site's account page, on the host of its configured account address.
    const std::string account = web::setting("web.fundelo.accountUrl");
    const size_t scheme = account.find("://");
    const std::string site = scheme == std::string::npos ? std::string()
                                                         : account.substr(0, account.find_first_of("/?#", scheme + 3));
    // Capturing by reference works because openRegistered runs the preparation before it returns,
    // while site still exists.
    open("Fundelo", [&](ui::ViewController& screen) {
        fnd::Registry::call(screen, "setRootUrl:", {fnd::Value(site + "/myAccount1")});
    });
}
void PersonalViewController::showMessageView() { open("MessageViewController"); }
void PersonalViewController::showPrepaidCardView() { open("CardManagerViewController"); }
void PersonalViewController::showSwipeCards() { open("UserSwipeCardController"); }
void PersonalViewController::posDeviceCheck() { open("PayDeviceViewController"); }
void PersonalViewController::securityCenter() { open("PersonalSecViewController"); }
void PersonalViewController::logOff() { open("LogOffViewController"); }

void PersonalViewController::updateHelpInfo() { TradeControlAndHelp::updateHelpInfo(*this); }

void PersonalViewController::logout() {
    auto alert = fnd::make<ui::AlertView>("", "确定要退出当前账户", weakSelf<PersonalViewController>(),
                                          std::string("取消"), std::vector<std::string>{"确定"});
    // Remembered so that the answer can be matched to this alert. The reference is weak and does
    // not prolong the alert's life.
    logoutAlert_ = alert;
    alert->show();
}

void PersonalViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Only button 1, the confirmation, of the remembered alert ends the session. Once that alert
    // has gone the reference yields null, which equals no alert's address.
    if (&alert != logoutAlert_.lock().get() || buttonIndex != 1) return;
    // The session ends the one way a session ends: the person leaving takes their screens along.
    SessionListeners::endSession();
}

// --- replies ---

void PersonalViewController::handleIAcctBalanceEnquiry(const fnd::Value& root) {
    // Read exactly; an amount that is no whole number of fen is shown as no number at all.
    auto shown = [&](const char* key) {
        // The amounts are judged separately, so one can show "--" beside a proper figure for the
        // other.
        const auto fen = Money::fenOf(root[key]);
        return fen ? amountHandle(*fen) : std::string("--");
    };
    userTotleAmtLabel->setText(shown("availableAmt"));
    userCashLabel->setText(shown("cashAvailableAmt"));
}

// --- the head photo ---

void PersonalViewController::headBtnAction() {
    auto sheet = fnd::make<ui::ActionSheet>("请选择获取图片来源", weakSelf<PersonalViewController>(), std::string("取消"),
                                            std::nullopt, std::vector<std::string>{"相册", "拍照"});
    sheet->actionSheetStyle = ui::ActionSheetStyle::BlackTranslucent;
    sheet->showInView(view());
}

void PersonalViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) {
    // The choice is matched by title, so these texts must stay equal to the ones headBtnAction
    // offers. Cancel matches neither and does nothing. Acting on the dismissal means the picker
    // opens after the sheet has closed.
    const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
    if (title == "拍照") {
        ZkImagePicker::showImagePicker(weakSelf<PersonalViewController>(), ui::ImagePickerSourceType::Camera, true);
    } else if (title == "相册") {
        ZkImagePicker::showImagePicker(weakSelf<PersonalViewController>(), ui::ImagePickerSourceType::PhotoLibrary, true);
    }
}

void PersonalViewController::zKImagePicker(ZkImagePicker&, const ui::ImagePickerInfo& info) {
    // The version the user edited wins; the original is used only when there is none.
    uploadPhoto(info.editedImage ? info.editedImage : info.originalImage);
}

std::string PersonalViewController::hexText(const fnd::Bytes& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        // High half first, then the low half, so every byte gives two characters: 0xD8 becomes
        // "D8" and 0x0A becomes "0A".
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

void PersonalViewController::uploadPhoto(const ui::ImagePtr& photo) {
    const ui::ImagePtr thumb = thumbImage(photo, {kPhotoSide, kPhotoSide});
    const auto bitmap = thumb ? thumb->bitmap() : nullptr;
    // A photo without a thumbnail or bitmap ends the upload here, before any request and without a
    // message; an encoding that yields no bytes does the same below.
    if (!bitmap) return;
    const fnd::Bytes jpeg = media::encodeJpeg(*bitmap, kPhotoQuality);
    if (jpeg.empty()) return;
    // The picture travels as hex text, twice as long as the JPEG, which is one reason to shrink it
    // first.
    const road::Request request = road::Request(kUpload, {{"mobileNo", userValue("mobileNo")},
                                                          {"customerId", userValue("customerId")},
                                                          {"imgApplyType", ".jpg"},
                                                          {"userPicAscii", hexText(jpeg)},
                                                          {"obj_loading", "上传中,请稍等"}})
                                     .check(road::ReplyCheck::resultCode(kUpload))
                                     .unswitched();
    road::send(*this, request, [this](const fnd::Value& reply) { handleImageUpload(reply); });
}

bool PersonalViewController::formsURL(const std::string& text) {
    const size_t scheme = text.find("://");
    // Something must stand before "://", so a text that begins with it is refused.
    if (scheme == std::string::npos || scheme == 0) return false;
    for (size_t i = 0; i < scheme; ++i) {
        const char c = text[i];
        // The first character must be a letter; digits, "+", "-" and "." may follow. So "h2"
        // passes as a scheme and "2h" does not. The casts matter because the character tests are
        // undefined for negative values.
        if (!std::isalpha(static_cast<unsigned char>(c)) && !(i > 0 && (std::isdigit(static_cast<unsigned char>(c)) ||
                                                                         c == '+' || c == '-' || c == '.'))) {
            return false;
        }
    }
    for (const char c : text) {
        // Spaces and control characters are refused. Without the cast, bytes above 0x7F would be
        // negative where char is signed and would be refused too.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    }
    // A proper scheme is not enough: a text with no host after it fails here.
    return !ui::WebView::hostOf(text).empty();
}

void PersonalViewController::handleImageUpload(const fnd::Value& reply) {
    const std::string memo = road::textAt(reply, {"memo"});
    // A reply without a usable address changes nothing: the photo on screen and the stored "memo"
    // stay as they were.
    if (!formsURL(memo)) return;
    // Stored under the key that updateHeadImage reads, so the new photo is found when the screen
    // is next built.
    ModelUserInfo::setValueOfUserInfo(fnd::Value(memo), "memo");
    setImageWithURLString(headerImageView, memo, imageName("personCenterPhoto"));
}

void PersonalViewController::updateHeadImage() {
    if (!headerImageView) return;
    const std::string memo = userValue("memo");
    // Before the first upload "memo" may be empty or hold other text; the placeholder is shown
    // then, and nothing is loaded.
    if (!formsURL(memo)) {
        headerImageView->setImage(imageName("personCenterPhoto"));
        return;
    }
    setImageWithURLString(headerImageView, memo, imageName("personCenterPhoto"));
}
