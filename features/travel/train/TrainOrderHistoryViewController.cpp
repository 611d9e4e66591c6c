/*
 * Asks for the user's recent train orders page by page and lists them, one section to an order.
 * Loading the view, the refresh button and a pull past the end all lead to the same request, built
 * from the held page values; its reply updates those values and then the list. The footer is
 * decided while the table draws its last row, so it follows the list and the total as they stand
 * at that moment.
 */
#include "features/travel/train/TrainOrderHistoryViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Utils.h"
#include "features/travel/train/TrainOrderHistoryCell.h"
#include "features/travel/train/TrainOrderRules.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationItem.h"
#include "protocol/ModelUserInfo.h"

namespace {

// In seconds: 30 * 24 * 3600 = 2592000.
constexpr double kThirtyDays = 2592000;

const road::ReplyCheck& ordersCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(train::kHistoryOrderList).ignoreOtherRequests();
    return check;
}

// A missing number stays distinct from an empty text, and requestFields receives it as an absent
// value.
std::optional<std::string> userMobile() {
    const fnd::Value value = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
    if (value.isNilOrNull()) return std::nullopt;
    return value.stringValue();
}

}  // namespace

void TrainOrderHistoryViewController::registerClass() {
    fnd::Registry::define<TrainOrderHistoryViewController>("TrainOrderHistoryViewController");
}

void TrainOrderHistoryViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("近一个月订单");
    initBackTitle("back");
    navigationItem()->setRightBarButtonItem(Utils::rightAddButtonItemWithTitle("刷新", sharedSelf(), "refreshOrders"));
    // The name must equal the one given to the button above, as it is what joins the button to
    // this handler.
    setActionHandler("refreshOrders", [this](auto&) { refreshOrders(); });
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Weak, because the controller itself holds the table and the two would otherwise keep each
    // other alive.
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrainOrderHistoryViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrainOrderHistoryViewController>()));
    view()->addSubview(tableView);
    footer = std::make_unique<LoadMoreFooter>(view()->bounds().size.width);
    // The paging values outlive the view, so a view loaded again has to start from the first page
    // expressly.
    page = "1";
    pageSize = "8";
    searchOrders();
}

// Only the view parts go; the orders and paging values stay. Code that can run afterwards
// therefore tests tableView and footer.
void TrainOrderHistoryViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    tableView.reset();
    footer.reset();
}

long long TrainOrderHistoryViewController::totalCount() const { return fnd::Value(total).integerValue(); }

// The thirty days are counted back from the clock at each call, so a refresh on a later day also
// moves the range. The page and its size are those held at the time.
void TrainOrderHistoryViewController::searchOrders() {
    const fnd::Date now = fnd::Clock::date();
    const fnd::Dictionary fields =
        train::requestFields({{"application", std::string(train::kHistoryOrderList)},
                              {"mobileNo", userMobile()},
                              {"beginDate", train::dayText(fnd::Date{now.secondsSince1970 - kThirtyDays})},
                              {"endDate", train::dayText(now)},
                              {"page", page},
                              {"pageSize", pageSize},
                              {"obj_loading", std::string(train::kLoadingText)}});
    road::send(*this, road::Request(train::kHistoryOrderList, fields).check(ordersCheck()),
               [this](const road::Reply& reply) {
                   // Any reply ends the footer's loading.
                   if (footer && tableView) footer->loadDidEnd(*tableView);
                   // A reply without a payload leaves the list and the paging values as they are.
                   if (const auto payload = reply.payload()) showOrders(*payload);
               });
}

void TrainOrderHistoryViewController::showOrders(const fnd::Value& payload) {
    const fnd::Value& result = payload["resultBean"];
    const fnd::Array* orders = result["DATA"].array();
    // Returning before the paging values are taken keeps the held total and page when no orders
    // come.
    if (!orders || orders->empty()) {
        showErrorMsg(train::kEmptyResult);
        return;
    }
    // A value the reply leaves out keeps the one held.
    const auto take = [&](const char* key, std::string& into) {
        if (!result[key].isNilOrNull()) into = road::textAt(result, {key});
    };
    take("PAGE", page);
    take("TOTAL", total);
    take("PAGESIZE", pageSize);
    // The page named in the reply decides, not the one asked for: page "1" starts the list afresh,
    // another adds below it.
    if (road::textAt(result, {"PAGE"}) == "1") list.clear();
    list.insert(list.end(), orders->begin(), orders->end());
    // The orders are kept even without a table to show them.
    if (!tableView) return;
    // This has to come before the reload; the other way round it could undo what the last row has
    // just decided.
    if (footer) footer->show(*tableView, false);
    tableView->reloadData();  // the last row puts the footer back while more orders remain
}

std::shared_ptr<ui::TableViewCell> TrainOrderHistoryViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    static const std::string kCellId = "TrainOrderHistoryCell";
    auto cell = std::dynamic_pointer_cast<TrainOrderHistoryCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = fnd::make<TrainOrderHistoryCell>(kCellId);
    cell->initCellData(list.at(size_t(path.section)));
    // With 8 orders of 20, section 7 is the last and 8 < 20 shows the footer; with all 20 held,
    // section 19 takes it away.
    if (path.section == int(list.size()) - 1 && footer) {
        // The last row decides the footer: shown while the server holds more orders than the list.
        footer->show(table, (long long)list.size() < totalCount());
    }
    return cell;
}

std::optional<double> TrainOrderHistoryViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath) {
    return TrainOrderHistoryCell::kHeight;
}

void TrainOrderHistoryViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (footer) footer->willBeginDragging();
}

void TrainOrderHistoryViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    if (footer) footer->didScroll(scroll);
}

void TrainOrderHistoryViewController::scrollViewDidEndDragging(ui::ScrollView& scroll, bool) {
    if (!footer) return;
    // The footer judges the pull, told whether the list and the total still differ; only its yes
    // asks for another page.
    if (!footer->didEndDragging(scroll, (long long)list.size() != totalCount())) return;
    // The page is held as text, so it is read as a number, raised by one and written back: "1"
    // becomes "2".
    page = std::to_string(fnd::Value(page).intValue() + 1);
    searchOrders();
}
