/*
 * Shows the fetched passengers as one-row sections and keeps three lists in step: passengerList is
 * what the server sent, selectPassengers the ticks of this visit, confirmPassengers what the
 * screen below gets when the user goes back. Each appearance fetches the list again, and drawing a
 * row copies the fresh record over its entries in the other two. Leaving runs through handBack,
 * which passes one of these lists to the screen below and then pops. The section number is the
 * index into passengerList throughout.
 */
#include "features/travel/train/TrainPassengerViewController.h"

#include <algorithm>

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Utils.h"
#include "features/travel/train/TrainPassengerAddViewController.h"
#include "features/travel/train/TrainPassengerCell.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "protocol/ModelUserInfo.h"

namespace {

// The change button's tag is the section plus this base: section 3 gets tag 10003, and
// updatePassenger subtracts the base to get 3 again.
constexpr int kUpdateTagBase = 10000;

std::optional<std::string> userMobile() {
    const fnd::Value value = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
    if (value.isNilOrNull()) return std::nullopt;
    return value.stringValue();
}

// The first entry of the list for the same passenger as the record.
fnd::Array::iterator firstSame(fnd::Array& list, const train::LinkManRecord& record) {
    return std::find_if(list.begin(), list.end(), [&](const fnd::Value& entry) { return train::samePassenger(entry, record); });
}

}  // namespace

void TrainPassengerViewController::registerClass() {
    fnd::Registry::define<TrainPassengerViewController>("TrainPassengerViewController");
}

void TrainPassengerViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("乘客列表");
    initBackTitle("back");
    navigationItem()->setRightBarButtonItem(Utils::rightAddButtonItemWithTitle("编辑", sharedSelf(), "editPassenger:"));
    setActionHandler("gotoBackEx:", [this](auto&) { gotoBackEx(); });  // back hands the confirmed list back
    setActionHandler("editPassenger:", [this](auto&) { editPassenger(); });
    const ui::Size size = view()->bounds().size;
    // The table sits between the two buttons: in a view 480 high it covers 50 to 420, below the
    // add button that ends at 45 and above the confirm button that starts at 425.
    passengerTableView = ui::makeView<ui::TableView>(ui::Rect(0, 50, size.width, size.height - 110), ui::TableViewStyle::Grouped);
    passengerTableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    passengerTableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrainPassengerViewController>()));
    passengerTableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrainPassengerViewController>()));
    view()->addSubview(passengerTableView);
    addPassengerBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 5, size.width - 20, 40));
    addPassengerBtn->setTitle(std::string("新增乘客"));
    addPassengerBtn->addAction([this] { addPassenger(); });
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, size.height - 55, size.width - 20, 44));
    nextBtn->setTitle(std::string("确定"));
    nextBtn->addAction([this] { saveSelectedPassengers(); });
    view()->addSubview(addPassengerBtn);
    view()->addSubview(nextBtn);
    // The controller can outlive its view, so a view loaded again starts out of editing mode, in
    // line with the "编辑" title set above.
    editing = false;
}

void TrainPassengerViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    getHistoryLinkMan();
}

// Only the views go; the three lists stay, so ticks survive a reload of the view. That is why code
// run from replies tests passengerTableView before using it.
void TrainPassengerViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    passengerTableView.reset();
    addPassengerBtn.reset();
    nextBtn.reset();
}

void TrainPassengerViewController::getHistoryLinkMan() {
    // The reply of another request shows nothing.
    const road::Request request = road::Request(train::kHistoryLinkMan, train::historyLinkManRequest(userMobile()))
                                     .check(road::ReplyCheck(train::kHistoryLinkMan).ignoreOtherRequests());
    road::send(*this, request, [this](const fnd::Value& reply) {
        const fnd::Array* records = reply["resultBean"].array();
        // An empty or missing list shows the message and leaves the rows already on screen as they
        // were.
        if (!records || records->empty()) {
            showErrorMsg(train::kEmptyResult);
            return;
        }
        passengerList = *records;
        if (passengerTableView) passengerTableView->reloadData();
    });
}

void TrainPassengerViewController::deleteLinkManInfo(const std::string& linkManNum, ui::IndexPath at) {
    road::send(*this, road::Request(train::kDeleteLinkMan, train::deleteLinkManRequest(userMobile(), linkManNum)),
               [this, at](const fnd::Value& reply) {
                   showErrorMsg(road::textAt(reply, {"respDesc"}));
                   // The index dates from the moment of the request, so it is checked against the
                   // list as it stands when the reply arrives.
                   if (at.section < 0 || at.section >= int(passengerList.size())) return;
                   // A copy, because the record is still needed to find its matches in the other
                   // two lists, and its own entry is erased below.
                   const train::LinkManRecord gone = passengerList[size_t(at.section)];
                   for (fnd::Array* list : {&selectPassengers, &confirmPassengers}) {
                       auto same = firstSame(*list, gone);
                       if (same != list->end()) list->erase(same);
                   }
                   // The entry must go before deleteSections: the table asks
                   // numberOfSectionsInTableView for its count, which comes from passengerList and
                   // has to be one lower by then.
                   passengerList.erase(passengerList.begin() + at.section);
                   if (passengerTableView) {
                       passengerTableView->deleteSections({at.section}, ui::TableViewRowAnimation::Fade);
                   }
               });
}

std::shared_ptr<ui::TableViewCell> TrainPassengerViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    static const std::string kCellId = "TrainPassengerCell";
    auto cell = std::dynamic_pointer_cast<TrainPassengerCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = fnd::make<TrainPassengerCell>(kCellId);
    // at() throws on a section outside the list, so passengerList must not shrink without the
    // table being told.
    const train::LinkManRecord& record = passengerList.at(size_t(path.section));
    cell->accessoryType = ui::TableViewCellAccessoryType::None;
    auto ticked = firstSame(selectPassengers, record);
    if (ticked != selectPassengers.end()) {
        *ticked = record;  // the ticked entry takes the freshly fetched record
        cell->accessoryType = ui::TableViewCellAccessoryType::Checkmark;
    }
    auto confirmed = firstSame(confirmPassengers, record);
    if (confirmed != confirmPassengers.end()) *confirmed = record;
    cell->initCellData(record);
    cell->updateBtn->setTag(path.section + kUpdateTagBase);
    // A reused cell still carries the action of the row it showed before; without this, one tap
    // would open the editor for the earlier passenger as well.
    cell->updateBtn->removeActions(ui::ControlEventTouchUpInside);
    cell->updateBtn->setHidden(!editing);
    cell->updateImageView->setHidden(!editing);
    if (editing) cell->updateBtn->addAction([this, tag = path.section + kUpdateTagBase] { updatePassenger(tag); });
    return cell;
}

std::optional<double> TrainPassengerViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath) {
    return TrainPassengerCell::kHeight;
}

void TrainPassengerViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    if (path.section < 0 || path.section >= int(passengerList.size())) return;
    const train::LinkManRecord record = passengerList[size_t(path.section)];
    // The checkmark on the visible cell decides whether the tap ticks or unticks. With no cell to
    // look at, the tap counts as a tick.
    auto cell = table.cellForRow(path);
    if (cell && cell->accessoryType == ui::TableViewCellAccessoryType::Checkmark) {
        cell->accessoryType = ui::TableViewCellAccessoryType::None;
        // Erases by full equality, which works because drawing the ticked row replaced the entry
        // in selectPassengers with this very record.
        std::erase(selectPassengers, record);
        table.reloadData();
        return;
    }
    // The limit is tested only on the way to adding, so a passenger can still be unticked when the
    // list is full.
    if (selectPassengers.size() >= size_t(train::kMaxPassengers)) {
        showErrorMsg(train::kTooManyPassengers);
        return;
    }
    selectPassengers.push_back(record);
    table.reloadData();
}

void TrainPassengerViewController::tableViewCommitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                               ui::IndexPath path) {
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    if (path.section < 0 || path.section >= int(passengerList.size())) return;
    // The row stays until the server has answered; deleteLinkManInfo removes it from the reply
    // handler.
    deleteLinkManInfo(train::recordText(passengerList[size_t(path.section)], "CID"), path);
}

void TrainPassengerViewController::editPassenger() {
    editing = !editing;
    if (auto item = navigationItem()->rightBarButtonItem()) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(item->customView())) {
            button->setTitle(std::string(editing ? "完成" : "编辑"));
        }
    }
    if (passengerTableView) passengerTableView->setEditing(editing, true);
    // The reload is needed because tableViewCellForRow reads the editing flag to show or hide each
    // change button.
    resetCellUpdateBtn();
}

void TrainPassengerViewController::resetCellUpdateBtn() {
    if (passengerTableView) passengerTableView->reloadData();
}

void TrainPassengerViewController::addPassenger() { openEditor(std::nullopt); }

void TrainPassengerViewController::updatePassenger(int tag) {
    const int index = tag - kUpdateTagBase;
    if (index < 0 || index >= int(passengerList.size())) return;
    openEditor(passengerList[size_t(index)]);
}

void TrainPassengerViewController::openEditor(std::optional<train::LinkManRecord> record) {
    auto editor = std::dynamic_pointer_cast<TrainPassengerAddViewController>(
        ui::LayoutRegistry::createScreen("TrainPassengerAddViewController"));
    if (!editor) return;
    // Set before the push, so the editor already has its record when it comes up; an empty
    // optional means a new passenger.
    editor->passengerInfo = std::move(record);
    if (auto navigation = navigationController()) navigation->pushViewController(editor, true);
}

void TrainPassengerViewController::saveSelectedPassengers() {
    // Confirming makes the ticks the new confirmed list; going back skips this step and so drops
    // the ticks of this visit.
    confirmPassengers = selectPassengers;
    handBack(confirmPassengers);
}

void TrainPassengerViewController::gotoBackEx() { handBack(confirmPassengers); }

void TrainPassengerViewController::handBack(const fnd::Array& passengers) {
    auto navigation = navigationController();
    if (!navigation) return;
    const auto& stack = navigation->viewControllers();
    // The receiver is the entry just below this screen in the stack, so it has to be looked up
    // before the pop takes this screen out. At the bottom of the stack, or above a screen that is
    // no TrainPassengerReceiver, nothing is delivered.
    const auto self = std::find(stack.begin(), stack.end(), sharedSelf<ui::ViewController>());
    if (self != stack.end() && self != stack.begin()) {
        if (auto receiver = std::dynamic_pointer_cast<TrainPassengerReceiver>(*(self - 1))) receiver->insertPassengers(passengers);
    }
    navigation->popViewControllerAnimated(true);
}
