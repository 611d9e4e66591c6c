/*
 * Shows a menu read from the bundle and opens the security screens its rows name. viewDidLoad
 * builds the table by hand, since no layout is registered here, and fills listArray, which the row
 * count, the cells and the selection all read. A tapped row's "sel" is looked up among the allowed
 * names and called through the registry, so registerClass must have run first. The real-name rows
 * then choose their screen by the user's "authenFlag".
 */
#include "features/personal/centre/PersonalSecViewController.h"

#include "common/ImageCategories.h"
#include "common/PlistReader.h"
#include "features/personal/centre/MenuRows.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kClassName = "PersonalSecViewController";

using RowMethod = void (PersonalSecViewController::*)();
struct Row {
    const char* sel;
    RowMethod method;
};
// The names callable through the registry, each with its method. A new row method needs an entry
// here and its name in kRowMethods, which decides what a tap may run.
constexpr Row kRows[] = {
    {"showChangePwdView", &PersonalSecViewController::showChangePwdView},
    {"showAuthenRealName", &PersonalSecViewController::showAuthenRealName},
    {"showUsrInfo", &PersonalSecViewController::showUsrInfo},
    {"gotoWithDrawInfo", &PersonalSecViewController::gotoWithDrawInfo},
    {"seniorAuthenRealName", &PersonalSecViewController::seniorAuthenRealName},
};
// Compares only the lengths of the two lists; that the names agree has to be kept by hand.
static_assert(std::size(kRows) == std::size(PersonalSecViewController::kRowMethods));

std::shared_ptr<ui::Label> statusLabel(const std::string& text, const ui::Color& colour) {
    // As high as a row (44 points). With the line limit at 0, a longer status wraps instead of
    // being cut to one line.
    auto label = ui::makeView<ui::Label>(ui::Rect(0, 0, 172, 44));
    label->setFont(ui::Font::system(14));
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Right);
    label->setText(text);
    label->setTextColor(colour);
    return label;
}

}  // namespace

void PersonalSecViewController::registerClass() {
    auto table = fnd::Registry::define<PersonalSecViewController>(kClassName);
    for (const Row& row : kRows) {
        // The member pointer is copied into the closure, so the closure does not depend on the
        // loop variable.
        table.method(row.sel, [method = row.method](PersonalSecViewController& s, const fnd::Arguments&) { (s.*method)(); });
    }
}

void PersonalSecViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(weakSelf<PersonalSecViewController>());
    tableView->setDelegate(weakSelf<PersonalSecViewController>());
    view()->addSubview(tableView);
    navigationItem()->setTitle("安全中心");
    const fnd::Value menu = PlistReader::getDictionary("PersonalItemList", "ItemList2");
    // A missing list, or one that is no array, leaves listArray empty, and the table then has no
    // rows.
    listArray = menu.array() ? *menu.array() : fnd::Array{};
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
    tableView->reloadData();
}

void PersonalSecViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    // Asked on every appearance, so a session that ended while another screen was in front leads
    // to the login here.
    if (!ModelUserInfo::userDidLogin()) {
        if (auto services = AppDelegateServices::defaultDelegate()) services->openLoginViewController();
    }
}

int PersonalSecViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section != 0 || listArray.empty()) return 0;
    return int(listArray[0].count());
}

std::shared_ptr<ui::TableViewCell> PersonalSecViewController::tableViewCellForRow(ui::TableView& table,
                                                                                 ui::IndexPath path) {
    auto cell = table.dequeueReusableCell("CellID");
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "CellID");
    const fnd::Value item = listArray.empty() ? fnd::Value() : listArray[0][size_t(path.row)];
    const std::string title = item["title"].stringValue();
    cell->imageView()->setImage(imageName(item["logo"].stringValue()));
    cell->textLabel()->setText(title);
    // The status rows are recognised by their title, so a title changed in the bundle list turns
    // its row into a plain one with an arrow.
    if (title == "实名认证") {
        cell->setAccessoryView(statusLabel(ModelUserInfo::authText(), ModelUserInfo::authTextColor()));
        cell->accessoryType = ui::TableViewCellAccessoryType::None;
    } else if (title == "高级认证") {
        cell->setAccessoryView(statusLabel(ModelUserInfo::seniorAuthText(), ModelUserInfo::seniorAuthTextColor()));
        cell->accessoryType = ui::TableViewCellAccessoryType::None;
    } else {
        // A reused cell may still carry a status label from an earlier row, so the plain case has
        // to clear it.
        cell->setAccessoryView(nullptr);
        cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
    }
    return cell;
}

void PersonalSecViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // Only the first group's entry at this row counts. The row is deselected even when its name
    // runs nothing.
    personal::runRowMethod(*this, listArray, path.row, kRowMethods);
    table.deselectRow(path, true);
}

void PersonalSecViewController::open(const char* className, const std::function<void(ui::ViewController&)>& prepare) {
    personal::openRegistered(*this, className, prepare);
}

void PersonalSecViewController::showChangePwdView() { open("PassportViewController"); }

void PersonalSecViewController::showAuthenRealName() {
    const int flag = ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").intValue();
    // For example, flag 0 opens the form, while 3 opens the status screen.
    if (flag == 0 || flag == 4) {
        gotoWithDrawInfo();
    } else {
        open("CheckRealNameController");
    }
}

void PersonalSecViewController::gotoWithDrawInfo() {
    // The preparation runs before the push, so the title and the flag are set by the time the
    // screen appears. The setter is called by name, which spares this file the other screen's
    // header.
    open("WithdrawUserInfoViewController", [](ui::ViewController& screen) {
        screen.setTitle("实名认证");
        fnd::Registry::call(screen, "setIsGetCash:", {fnd::Value(false)});
    });
}

void PersonalSecViewController::seniorAuthenRealName() {
    // Only "3" goes on to the senior screen: a "6" ends at the real-name status, and a "4" at the
    // real-name form.
    if (ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").stringValue() == "3") {
        open("SeniorCertificationViewController");
    } else {
        showAuthenRealName();
    }
}
