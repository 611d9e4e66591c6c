#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderDetailViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/travel/PlaneViewController/PlaneRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/TableViewCell.h"

namespace {

const road::ReplyCheck& detailCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(plane::kOrderDetailQuery);
    return check;
}

}  // namespace

void PlaneOrderDetailViewController::registerClass() {
    fnd::Registry::define<PlaneOrderDetailViewController>("PlaneOrderDetailViewController");
}

void PlaneOrderDetailViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("订单详情");
    initBackTitle("back");
    const double width = view()->bounds().size.width;
    const auto label = [&](double x, double y, double w) {
        auto made = ui::makeView<ui::Label>(ui::Rect(x, y, w, 20));
        view()->addSubview(made);
        return made;
    };
    payDateLabel = label(10, 8, width - 20);
    startCityLabel = label(10, 32, 90);
    airNameLabel = label(100, 32, width - 200);
    endCityLabel = label(width - 100, 32, 90);
    startTimeLabel = label(10, 56, 90);
    dateLabel = label(100, 56, width - 200);
    endTimeLabel = label(width - 100, 56, 90);
    priceLabel = label(10, 80, 140);
    seatLabel = label(160, 80, 140);
    jijianLabel = label(10, 104, 140);
    ranyouLabel = label(160, 104, 140);
    baoxianLabel = label(10, 128, 200);
    const double top = 154;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, top, width, view()->bounds().size.height - top),
                                            ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<PlaneOrderDetailViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<PlaneOrderDetailViewController>()));
    view()->addSubview(tableView);
    listArray.clear();
    requestOrderDetail();
}

void PlaneOrderDetailViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    tableView.reset();
}

void PlaneOrderDetailViewController::requestOrderDetail() {
    road::send(*this,
               road::Request(plane::kOrderDetailQuery, {{"orderId", orderId}, {"obj_loading", plane::kQueryingText}})
                   .check(detailCheck()),
               [this](const fnd::Value& reply) { handleQmAriOrderDetailQuery(reply); });
}

void PlaneOrderDetailViewController::handleQmAriOrderDetailQuery(const fnd::Value& reply) {
    const plane::OrderDetail detail = plane::orderDetail(reply["resultBean"]);
    payDateLabel->setText(detail.payDate);
    listArray = detail.passengers;
    if (tableView) tableView->reloadData();
    airNameLabel->setText(detail.airName);
    startCityLabel->setText(detail.startCity);
    endCityLabel->setText(detail.endCity);
    startTimeLabel->setText(detail.startTime);
    endTimeLabel->setText(detail.endTime);
    dateLabel->setText(detail.date);
    priceLabel->setText(detail.price);
    seatLabel->setText(detail.seat);
    jijianLabel->setText(detail.jijian);
    ranyouLabel->setText(detail.ranyou);
    baoxianLabel->setText("");
}

std::shared_ptr<ui::TableViewCell> PlaneOrderDetailViewController::tableViewCellForRow(ui::TableView& table,
                                                                                     ui::IndexPath path) {
    static const std::string kCellId = "PlaneOrderPassengerCell";
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellId);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    if (path.row >= 0 && path.row < int(listArray.size())) {
        cell->textLabel()->setText(plane::textOf(listArray[size_t(path.row)], "TRUENAME"));
        cell->detailTextLabel()->setText(plane::textOf(listArray[size_t(path.row)], "CARD_NO"));
    }
    return cell;
}
