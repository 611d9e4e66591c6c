/*
 * Works out the shape of a flight table on demand from listArray, openSection and isLoading.
 * requestData sends the query for one page, and the table callbacks count sections and rows from
 * that state, reaching a flight's cabins through cabinsOf. A header tap changes openSection and
 * reloads, so the row counts do the folding. A cabin tap merges the search, the flight, the cabin
 * and otherInfoDic into the record handed to the order form.
 */
#include "features/travel/PlaneViewController/AirListViewController.h"

#include "app/road/Request.h"
#include "features/travel/PlaneViewController/AirRouteCells.h"
#include "features/travel/PlaneViewController/PlaneDetailViewController.h"
#include "features/travel/PlaneViewController/PlaneRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"

void AirListViewController::registerClass() {
    fnd::Registry::define<AirListViewController>("AirListViewController")
        .method("tapHeader:", [](AirListViewController& self, const fnd::Arguments& a) { self.tapHeader(a.at(0).handle()); });
}

void AirListViewController::viewDidLoad() {
    // argDic must be filled before the view loads, because the title is built from it here.
    setTitle(plane::textOf(argDic["startCity"]) + "-" + plane::textOf(argDic["endCity"]));
    initBackTitle("back");
    BaseListViewController::viewDidLoad();
}

void AirListViewController::requestData(const fnd::Dictionary& arguments) {
    auto request = road::Request(plane::kFlightQuery).check(plane::listCheck(plane::kFlightQuery));
    // The lambda holds its own copy of arguments but reads currentPage when it runs. Pages are
    // numbered from one in the request, so currentPage 0 asks for page "1".
    request.fill([this, arguments] {
        return fnd::Dictionary{{"dep", plane::textOf(arguments["startCode"])},
                               {"arr", plane::textOf(arguments["endCode"])},
                               {"date", plane::textOf(arguments["date"])},
                               {"page", std::to_string(currentPage + 1)},
                               {"obj_loading", plane::kQueryingText}};
    });
    sendPage(std::move(request), plane::listPages());
}

// Gives null for a section outside the list, which covers both -1 (no flight open) and the
// placeholder section of an empty list. The pointer is borrowed from listArray, so use it before
// the list changes.
const fnd::Array* AirListViewController::cabinsOf(int section) const {
    if (section < 0 || section >= int(listArray.size())) return nullptr;
    return listArray[size_t(section)]["DATA"].array();
}

int AirListViewController::numberOfSectionsInTableView(ui::TableView&) {
    const int flights = int(listArray.size());
    // An empty list that is not loading still gets one section, so that its single placeholder row
    // has somewhere to go.
    return isLoading || flights > 0 ? flights : 1;
}

int AirListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (listArray.empty()) return isLoading ? 0 : 1;
    if (section != openSection) return 0;
    const fnd::Array* cabins = cabinsOf(section);
    return cabins ? int(cabins->size()) : 0;
}

std::shared_ptr<ui::View> AirListViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    if (section < 0 || section >= int(listArray.size())) return nullptr;
    auto header = fnd::make<AirRouteHeaderCell>();
    header->setFrame(ui::Rect(0, 0, view()->bounds().size.width, kHeaderHeight));
    header->contentView()->addGestureRecognizer(ui::GestureRecognizer::tap(sharedSelf(), "tapHeader:"));
    // tapHeader reads the section back from this tag, so it must sit on the same view as the
    // recogniser.
    header->contentView()->setTag(section);
    header->setFlight(listArray[size_t(section)]);
    return header;
}

std::optional<double> AirListViewController::tableViewHeightForHeaderInSection(ui::TableView&, int) {
    return listArray.empty() ? kEmptyHeaderHeight : kHeaderHeight;
}

std::shared_ptr<ui::TableViewCell> AirListViewController::customTableView(ui::TableView& table, ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<AirRouteCell>(table.dequeueReusableCell(AirRouteCell::kReuseId));
    if (!cell) cell = fnd::make<AirRouteCell>();
    const fnd::Array* cabins = cabinsOf(path.section);
    if (cabins && path.row >= 0 && path.row < int(cabins->size())) cell->setItemInfo((*cabins)[size_t(path.row)]);
    return cell;
}

void AirListViewController::tapHeader(const std::shared_ptr<fnd::Object>& sender) {
    auto recogniser = std::dynamic_pointer_cast<ui::GestureRecognizer>(sender);
    if (!recogniser || !recogniser->view()) return;
    const int section = recogniser->view()->tag();
    // With flight 0 open, a tap on flight 2 gives 2, and a second tap on it gives -1, for which
    // cabinsOf returns null and nothing scrolls.
    openSection = section == openSection ? -1 : section;
    const auto& table = tableView_();
    if (!table) return;
    // The reload must come before the scroll: until then the table still has the old row counts,
    // with no rows under the newly opened flight.
    table->reloadData();
    const fnd::Array* cabins = cabinsOf(openSection);
    if (cabins && !cabins->empty()) table->scrollToRow({openSection, 0}, ui::TableViewScrollPosition::Top, true);
}

void AirListViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    const fnd::Array* cabins = cabinsOf(path.section);
    // A tap on the placeholder row ends here, since an empty list has no cabins.
    if (!cabins || path.row < 0 || path.row >= int(cabins->size())) return;
    auto form = std::dynamic_pointer_cast<PlaneDetailViewController>(
        ui::LayoutRegistry::createScreen("PlaneDetailViewController"));
    if (!form) return;
    form->setInfoDic(plane::orderInfo(fnd::Value(argDic), listArray[size_t(path.section)], (*cabins)[size_t(path.row)],
                                      fnd::Value(otherInfoDic)));
    if (auto navigation = navigationController()) navigation->pushViewController(form, true);
}
