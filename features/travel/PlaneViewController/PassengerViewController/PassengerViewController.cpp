#include "features/travel/PlaneViewController/PassengerViewController/PassengerViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ZkBarButtonItem.h"
#include "features/travel/train/TrainPassengerAddViewController.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "protocol/ModelUserInfo.h"

namespace {

std::optional<std::string> userMobile() {
    const fnd::Value value = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
    if (value.isNilOrNull()) return std::nullopt;
    return value.stringValue();
}

}  // namespace

PassengerCell::PassengerCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    const auto label = [&](ui::Rect frame) {
        auto made = ui::makeView<ui::Label>(frame);
        contentView()->addSubview(made);
        return made;
    };
    nameLabel = label(ui::Rect(10, 6, 100, 20));
    phoneLabel = label(ui::Rect(120, 6, 140, 20));
    idLabel = label(ui::Rect(10, 36, 250, 20));
}

void PassengerViewController::registerClass() {
    fnd::Registry::define<PassengerViewController>("PassengerViewController");
}

void PassengerViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    initBackTitle("back");
    setTitle("乘客列表");
    navigationItem()->setRightBarButtonItem(fnd::make<ZkBarButtonItem>(std::string("新增"), ui::BarButtonItemStyle::Plain, sharedSelf(), "rightItemAction"));
    setActionHandler("rightItemAction", [this](auto&) { rightItemAction(); });
    listArray.clear();
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<PassengerViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<PassengerViewController>()));
    view()->addSubview(tableView);
}

void PassengerViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    requestHistoryLinkMan();
}

void PassengerViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    tableView.reset();
}

// The reply of another request shows nothing. The list asked for again (back on screen, a passenger deleted)
// replaces a request still out, which may have been answered before the change.
void PassengerViewController::requestHistoryLinkMan() {
    const road::Request request = road::Request(train::kHistoryLinkMan, train::historyLinkManRequest(userMobile()))
                                     .check(road::ReplyCheck(train::kHistoryLinkMan).ignoreOtherRequests())
                                     .replacing();
    road::send(*this, request, [this](const fnd::Value& reply) {
        const fnd::Array* records = reply["resultBean"].array();
        listArray = records ? *records : fnd::Array();
        if (tableView) tableView->reloadData();
    });
}

void PassengerViewController::deleteLinkManInfo(const std::string& linkManNum) {
    const road::Request request =
        road::Request(train::kDeleteLinkMan, train::deleteLinkManRequest(userMobile(), linkManNum))
            .check(road::ReplyCheck(train::kDeleteLinkMan).ignoreOtherRequests());
    road::send(*this, request, [this](const fnd::Value& reply) {
        showErrorMsg(road::textAt(reply, {"respDesc"}));
        requestHistoryLinkMan();
    });
}

void PassengerViewController::rightItemAction() {
    auto editor = ui::LayoutRegistry::createScreen("TrainPassengerAddViewController");
    if (!editor) return;
    if (auto navigation = navigationController()) navigation->pushViewController(editor, true);
}

std::shared_ptr<ui::TableViewCell> PassengerViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    static const std::string kCellId = "PassengerCell";
    auto cell = std::dynamic_pointer_cast<PassengerCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = fnd::make<PassengerCell>(kCellId);
    const train::LinkManRecord& record = listArray.at(size_t(path.row));
    cell->nameLabel->setText(train::recordText(record, "CNAME"));
    cell->phoneLabel->setText(train::recordText(record, "MOBILENO"));
    cell->idLabel->setText(train::recordText(record, "PID"));
    return cell;
}

void PassengerViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    if (path.row < 0 || path.row >= int(listArray.size())) return;
    auto receiver = delegate.lock();
    if (!receiver) return;
    const train::LinkManRecord record = listArray[size_t(path.row)];
    receiver->passengerViewControllerDidSelectContact(*this, record);
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void PassengerViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style, ui::IndexPath path) {
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    if (path.row < 0 || path.row >= int(listArray.size())) return;
    deleteLinkManInfo(train::recordText(listArray[size_t(path.row)], "CID"));
}
