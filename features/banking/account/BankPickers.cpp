/*
 * Shows lists of banks, provinces, cities and branches, and hands the chosen record to a delegate.
 * BankPickerList does the shared work: it builds or adopts the table, serves rows from tableData
 * and passes a tap to chosen, which each subclass overrides to call its own delegate method and
 * then leave the page. Subclasses differ mainly in how tableData is filled: by one request, from
 * GlobalInfo, or page by page for branches. After tableData changes, reload has to be called so
 * that the table shows it.
 */
#include "features/banking/account/BankPickers.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/banking/account/BankIcon.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/GlobalInfo.h"

namespace {

constexpr const char* kCellId = "BankPickerCell";
constexpr double kLeaveDelaySeconds = 1.0;
constexpr double kSearchBarHeight = 44;

// Anything that is not an array gives an empty one, so a reply without a list simply shows no
// rows.
fnd::Array arrayOf(const fnd::Value& value) {
    fnd::Array out;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& entry : *list) out.push_back(entry);
    }
    return out;
}

std::string text(const fnd::Value& record, const char* key) { return record[key].stringValue(); }

}  // namespace

// ---- the shared list

ui::ViewPtr BankPickerList::pickerLayout(fnd::Object& owner, bool withSearchBar) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    auto* picker = dynamic_cast<BankPickerList*>(&owner);
    // An owner of another type still gets a plain view, just without a table.
    if (!picker) return root;
    const ui::Size size = root->bounds().size;
    // With a search bar the table starts 44 points down and is 44 points shorter: on a 480 point
    // screen it gets 436.
    const double top = withSearchBar ? kSearchBarHeight : 0;
    picker->mainTable =
        ui::makeView<ui::TableView>(ui::Rect(0, top, size.width, size.height - top), ui::TableViewStyle::Plain);
    picker->mainTable->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    root->addSubview(picker->mainTable);
    // Only the branch picker has a searchBar member, hence the second cast. The bar stretches in
    // width alone, so it stays 44 points high.
    if (auto* branches = dynamic_cast<BankBranchSelectViewController*>(picker); branches && withSearchBar) {
        branches->searchBar = ui::makeView<ui::SearchBar>(ui::Rect(0, 0, size.width, kSearchBarHeight));
        branches->searchBar->setAutoresizingMask(ui::FlexibleWidth);
        root->addSubview(branches->searchBar);
    }
    return root;
}

void BankPickerList::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // A table made by pickerLayout is kept. Building a second one would cover it.
    if (!mainTable) {
        // Made without its layout.
        const ui::Size size = view()->bounds().size;
        const double top = tableTop();
        mainTable =
            ui::makeView<ui::TableView>(ui::Rect(0, top, size.width, size.height - top), ui::TableViewStyle::Plain);
        mainTable->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        view()->addSubview(mainTable);
    }
    // The picker owns the table, so the table gets weak pointers back. Strong ones would form a
    // cycle and neither would be freed.
    mainTable->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<BankPickerList>()));
    mainTable->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<BankPickerList>()));
}

std::shared_ptr<ui::TableViewCell> BankPickerList::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
    // The cast turns a negative row into a huge number, so this one comparison covers both ends of
    // the range.
    if (size_t(path.row) < tableData.size()) fillRow(*cell, tableData[size_t(path.row)]);
    return cell;
}

void BankPickerList::fillRow(ui::TableViewCell& cell, const fnd::Value& record) {
    cell.textLabel()->setText(record[rowTextKey()].stringValue());
}

void BankPickerList::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    if (size_t(path.row) >= tableData.size()) return;
    // This is a copy because chosen runs delegate code, and a reference into tableData would
    // dangle if that code changed the list.
    const fnd::Value record = tableData[size_t(path.row)];
    chosen(record);
}

void BankPickerList::leave() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void BankPickerList::leaveWithMessage(const std::string& message) {
    showErrorMsg(message);
    auto weak = weakSelf<BankPickerList>();
    // The delay leaves the message on screen for a second before the page goes. The block holds a
    // weak pointer and does nothing if the page no longer exists.
    fnd::performAfterDelay(sharedSelf(), "leave", {}, fnd::fromSeconds(kLeaveDelaySeconds), [weak] {
        if (auto self = weak.lock()) self->leave();
    });
}

void BankPickerList::reload() {
    if (mainTable) mainTable->reloadData();
}

// ---- banks

void BankSelectViewController::registerClass() {
    // The class and its layout are stored under the same name, so the two strings have to change
    // together.
    fnd::Registry::define<BankSelectViewController>("BankSelectViewController");
    ui::LayoutRegistry::add("BankSelectViewController", [](fnd::Object& owner) { return pickerLayout(owner, false); });
}

void BankSelectViewController::viewDidLoad() {
    BankPickerList::viewDidLoad();
    setTitle("选择银行");
    initBackTitle("back");
    // The code is not looked at: a reply without banks leaves the list empty.
    const road::Request request = road::Request(kRequest, {{"token", "0000"}, {"obj_loading", "请稍候..."}})
                                     .check(road::ReplyCheck(kRequest).ignoreOtherRequests().respCode(""));
    // The page opens with an empty list, and the reply replaces tableData as a whole instead of
    // adding to it.
    road::send(*this, request, [this](const fnd::Value& reply) {
        tableData = arrayOf(reply["resultBean"]);
        reload();
    });
}

void BankSelectViewController::fillRow(ui::TableViewCell& cell, const fnd::Value& record) {
    // A reused row loses the pictures of the bank it showed.
    auto content = cell.contentView();
    // The loop runs over a copy, since removeFromSuperview changes the list of subviews. It has to
    // come before setImage below, or it could take away the new picture.
    for (const auto& child : std::vector<std::shared_ptr<ui::View>>(content->subviews())) {
        if (std::dynamic_pointer_cast<ui::ImageView>(child)) child->removeFromSuperview();
    }
    cell.textLabel()->setText(text(record, "bankName"));
    cell.imageView()->setImage(banking::bankIcon(text(record, "bankId")));
    cell.setBackgroundColor(ui::Color::white());
    content->setBackgroundColor(ui::Color::white());
}

void BankSelectViewController::chosen(const fnd::Value& record) {
    // The delegate is told before the page goes. If it no longer exists, the choice is dropped and
    // the page still closes.
    if (auto d = delegate.lock()) d->setTheBank(record);
    leave();
}

// ---- provinces

void ProvinceSelectViewController::registerClass() {
    fnd::Registry::define<ProvinceSelectViewController>("ProvinceSelectViewController");
    ui::LayoutRegistry::add("ProvinceSelectViewController", [](fnd::Object& owner) { return pickerLayout(owner, false); });
}

void ProvinceSelectViewController::viewDidLoad() {
    BankPickerList::viewDidLoad();
    setTitle("选择省份");
    initBackTitle("back");
    // The provinces are returned directly by the call, so the rows are ready as soon as the view
    // has loaded.
    tableData = arrayOf(GlobalInfo::getProvinceList());
    reload();
}

void ProvinceSelectViewController::chosen(const fnd::Value& record) {
    if (auto d = delegate.lock()) d->setTheProvince(record);
    leave();
}

// ---- cities

void CitySelectViewController::registerClass() {
    fnd::Registry::define<CitySelectViewController>("CitySelectViewController");
    ui::LayoutRegistry::add("CitySelectViewController", [](fnd::Object& owner) { return pickerLayout(owner, false); });
}

void CitySelectViewController::viewDidLoad() {
    BankPickerList::viewDidLoad();
    setTitle("选择城市");
    initBackItemWithImageName("back5");
    // provinceId has to be set before the view loads, because the list is read only here.
    tableData = arrayOf(GlobalInfo::getCityList(provinceId));
    reload();
}

void CitySelectViewController::viewDidAppear(bool animated) {
    BankPickerList::viewDidAppear(animated);
    // The check waits until the page has appeared, when it is on the navigation stack and leave
    // can pop it.
    if (provinceId.empty()) leaveWithMessage(kNoProvince);
}

void CitySelectViewController::chosen(const fnd::Value& record) {
    if (auto d = delegate.lock()) d->setTheCity(record);
    leave();
}

// ---- branches

void BankBranchSelectViewController::registerClass() {
    fnd::Registry::define<BankBranchSelectViewController>("BankBranchSelectViewController");
    ui::LayoutRegistry::add("BankBranchSelectViewController", [](fnd::Object& owner) { return pickerLayout(owner, true); });
}

void BankBranchSelectViewController::viewDidLoad() {
    BankPickerList::viewDidLoad();
    setTitle("选择支行");
    initBackTitle("back");
    if (!searchBar) {
        searchBar = ui::makeView<ui::SearchBar>(ui::Rect(0, 0, view()->bounds().size.width, kSearchBarHeight));
        view()->addSubview(searchBar);
    }
    searchBar->setPlaceholder(kSearchPrompt);
    searchBar->setDelegate(std::weak_ptr<ui::SearchBarDelegate>(sharedSelf<BankBranchSelectViewController>()));
    searchBar->setText("");
    tableData.clear();
    reload();
}

void BankBranchSelectViewController::viewDidAppear(bool animated) {
    BankPickerList::viewDidAppear(animated);
    // The checks run from province to city to bank, so the message names the first missing choice.
    // Each return also prevents a request with an empty id.
    if (provinceId.empty()) return leaveWithMessage("请先选择省份");
    if (cityId.empty()) return leaveWithMessage("请先选择城市");
    if (bankId.empty()) return leaveWithMessage("请先选择银行");
    // Every appearance starts again at offset 0, so coming back to this page empties the list and
    // loads it anew with the text in the search bar.
    requestBankList(searchBar ? searchBar->text() : std::string(), 0);
}

void BankBranchSelectViewController::requestBankList(const std::string& condition, int offset) {
    // A new search starts over even while a request is outstanding, and that reply then fills the new list:
    // the list keeps its own one-at-a-time rule (isLoad) after the emptying, where the gate would stop first.
    const auto fill = [this, condition, offset]() -> std::optional<fnd::Dictionary> {
        // Offset 0 means a new search and empties the list. Any other offset is the number of rows
        // already shown: with 20 rows loaded the next page is asked for with "20".
        if (offset == 0) {
            tableData.clear();
            pageEnd = false;
            reload();
        }
        if (isLoad) return std::nullopt;
        // Set here and cleared in both callbacks below. If the last one did not clear it, a
        // request that ended without a reply would block all later searches and pages.
        isLoad = true;
        return fnd::Dictionary{{"bankId", bankId},
                               {"bankProvinceId", provinceId},
                               {"bankCityId", cityId},
                               {"condition", condition},
                               {"offset", std::to_string(offset)},
                               {"obj_loading", "查询中,请稍等"}};
    };
    road::send(
        *this, road::Request(kRequest).fill(fill).replacing(),
        [this](const road::Reply& reply) {
            // Cleared before the payload is looked at, so a reply without one still lets the next
            // request through.
            isLoad = false;
            const auto branches = reply.payload();
            if (!branches) return;
            // Only "1" ends the paging. A missing summary counts as more to come.
            pageEnd = (*branches)["summary"]["isLast"].stringValue() == "1";
            // Rows are appended, because a reply may be a later page. For a new search the list
            // was emptied when the request was filled.
            for (const fnd::Value& branch : arrayOf((*branches)["resultBean"])) tableData.push_back(branch);
            reload();
        },
        [this] { isLoad = false; });
}

void BankBranchSelectViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.searchField()->resignFirstResponder();
    bar.setShowsCancelButton(false);
    requestBankList(bar.text(), 0);
}

void BankBranchSelectViewController::scrollViewDidEndDragging(ui::ScrollView& scroll, bool) {
    if (isLoad || pageEnd) return;
    // The distance runs from the top of the visible part to the end of the content, so it still
    // includes the visible height. With 2000 points of content scrolled to 1500 it is 500.
    if (scroll.contentSize().height - scroll.contentOffset().y < kNextPageReach) {
        requestBankList(searchBar ? searchBar->text() : std::string(), int(tableData.size()));
    }
}

void BankBranchSelectViewController::chosen(const fnd::Value& record) {
    if (auto d = delegate.lock()) d->setTheBankBranch(record);
    leave();
}

// ---- the withdrawal-card form's list

void WDCityViewController::registerClass() {
    fnd::Registry::define<WDCityViewController>("WDCityViewController");
    ui::LayoutRegistry::add("WDCityViewController", [](fnd::Object& owner) { return pickerLayout(owner, false); });
}

void WDCityViewController::viewDidLoad() {
    BankPickerList::viewDidLoad();
    initBackTitle("back");
    setTitle(type == Cities ? "选择开户行城市" : "选择开户行省份");
    // No request is made here: the rows are whatever tableData holds when the view loads.
    reload();
}

void WDCityViewController::chosen(const fnd::Value& record) {
    // The type goes along with the record, so one delegate method can tell a city from a province.
    if (auto d = delegate.lock()) d->itemDidSelected(record, type);
    leave();
}
