/*
 * Serves two levels of a list with one class, told apart by a flag. Loading the view sends the
 * query for the current level, and both queries end in the same handler, which replaces the rows
 * and reloads the table. Selecting a row at the first level pushes a second instance of this class
 * with the flag set; at the second level it pushes the detail screen with the row's data.
 */
#include "features/life/game/GameChargeViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/life/game/GameDetailViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr const char* kCellId = "GameCell";
constexpr const char* kLoading = "正在查询,请稍候...";

// The lists answer "00" and carry their rows as JSON text in "data"; a "retcode" other than "1" is an empty
// list, shown without a message.
road::ReplyCheck listCheck(const char* application) {
    return road::ReplyCheck::jsonInData(application, road::ReplyCheck::DataShape::Object)
        .respCode("00")
        .ignoreOtherRequests();
}

}  // namespace

void GameChargeViewController::registerClass() {
    fnd::Registry::define<GameChargeViewController>("GameChargeViewController");
}

void GameChargeViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("游戏列表");
    initBackTitle("back");
    initHelp("gameCharge");
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView->setTableFooterView(ui::makeView<ui::View>(ui::Rect()));
    tableView->setDataSource(weakSelf<GameChargeViewController>());
    tableView->setDelegate(weakSelf<GameChargeViewController>());
    view()->addSubview(tableView);
    listArray.clear();
    // The flag and the card id are read here, once per load, so they must be set before the view
    // loads.
    if (isGameList) {
        requestGameList();
    } else {
        requestGameTypes();
    }
}

void GameChargeViewController::requestGameTypes() {
    road::send(*this, road::Request(kFamilies, {{"obj_loading", kLoading}}).check(listCheck(kFamilies)),
               [this](const fnd::Value& list) { showList(list); });
}

// Sends the card id taken from the row chosen on the previous level, which limits the reply to
// that family.
void GameChargeViewController::requestGameList() {
    road::send(*this, road::Request(kCards, {{"cardid", cardId}, {"obj_loading", kLoading}}).check(listCheck(kCards)),
               [this](const fnd::Value& list) { showList(list); });
}

// The old rows are cleared first and the table is reloaded in every case, so a reply with another
// code, or without an array at the expected place, shows an empty table instead of stale rows.
void GameChargeViewController::showList(const fnd::Value& list) {
    listArray.clear();
    if (road::textAt(list, {"retcode"}) == "1") {
        if (const fnd::Array* rows = road::valueAt(list, {"ret_cardinfos", "list"}).array()) listArray = *rows;
    }
    tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> GameChargeViewController::tableViewCellForRow(ui::TableView& table,
                                                                                ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
    const fnd::Value& row = listArray.at(size_t(path.row));
    cell->textLabel()->setText(road::textAt(row, {"cardname"}));
    // The second line comes from a different field at each level, as the two replies describe
    // their rows differently.
    cell->detailTextLabel()->setText(road::textAt(row, {isGameList ? "othername" : "proare"}));
    cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
    return cell;
}

void GameChargeViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // Done before any early return, so the row does not stay highlighted when nothing opens.
    table.deselectRow(path, true);
    // Guards the unchecked index below against a path that no longer matches the current rows.
    if (path.row < 0 || size_t(path.row) >= listArray.size()) return;
    const fnd::Value& row = listArray[size_t(path.row)];
    auto navigation = navigationController();
    if (!navigation) return;
    if (!isGameList) {
        auto cards = fnd::make<GameChargeViewController>();
        // Both values are set before the push, because the new screen picks its query from them
        // when its view loads. Without the flag it would ask for the families again.
        cards->cardId = road::textAt(row, {"cardid"});
        cards->isGameList = true;
        navigation->pushViewController(cards, true);
        return;
    }
    auto detail = fnd::make<GameDetailViewController>();
    // The whole row is handed over, also before the push, so the form needs no query here for the
    // card's data.
    detail->gameDetailDic = row;
    navigation->pushViewController(detail, true);
}
