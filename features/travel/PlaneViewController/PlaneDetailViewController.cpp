#include "features/travel/PlaneViewController/PlaneDetailViewController.h"

#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/MsgHelp.h"
#include "common/ZkBarButtonItem.h"
#include "features/travel/PlaneViewController/PlaneRules.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kCellId = "contact";

std::optional<std::string> userValue(const char* key) {
    const fnd::Value value = ModelUserInfo::valueOfUserInfoDicForKey(key);
    if (value.isNilOrNull()) return std::nullopt;
    return plane::textOf(value);
}

const road::ReplyCheck& orderCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(plane::kMakeOrder).ignoreOtherRequests();
    return check;
}

}  // namespace

void PlaneDetailViewController::registerClass() {
    fnd::Registry::define<PlaneDetailViewController>("PlaneDetailViewController")
        .method("addPassengerInfo",
                [](PlaneDetailViewController& self, const fnd::Arguments&) { self.addPassengerInfo(); });
}

void PlaneDetailViewController::viewDidLoad() {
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
    startCity = label(10, 8, 90);
    endCity = label(width - 100, 8, 90);
    airNameLabel = label(100, 8, width - 200);
    startTime = label(10, 32, 90);
    endTime = label(width - 100, 32, 90);
    dateLabel = label(100, 32, width - 200);
    ticketPriceLabel = label(10, 58, 140);
    seatLabel = label(160, 58, 140);
    jijianLabel = label(10, 82, 140);
    ranyouLabel = label(160, 82, 140);
    baoxianLabel = label(10, 106, 200);
    const double top = 132;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, top, width, view()->bounds().size.height - top),
                                            ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<PlaneDetailViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<PlaneDetailViewController>()));
    view()->addSubview(tableView);
    initInfo();
    passengerArray.clear();
    contactDic = fnd::Dictionary{{"name", userValue("realName").value_or("")},
                                 {"phone", userValue("mobileNo").value_or("")}};
    navigationItem()->setRightBarButtonItem(fnd::make<ZkBarButtonItem>(std::string("添加乘机人"),
                                                                       ui::BarButtonItemStyle::Plain, sharedSelf(),
                                                                       "addPassengerInfo"));
    tableView->reloadData();
}

void PlaneDetailViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    for (auto* outlet : {&startCity, &endCity, &dateLabel, &startTime, &endTime, &airNameLabel, &ticketPriceLabel,
                         &seatLabel, &jijianLabel, &ranyouLabel, &baoxianLabel}) {
        outlet->reset();
    }
    tableView.reset();
}

void PlaneDetailViewController::initInfo() {
    const fnd::Value info(infoDic);
    const auto text = [&](const char* key) { return plane::textOf(info, key); };
    startCity->setText(text("startCity"));
    endCity->setText(text("endCity"));
    dateLabel->setText(text("DATE"));
    startTime->setText(text("GO_TIME"));
    endTime->setText(text("TO_TIME"));
    airNameLabel->setText(plane::airName(text("FLIGHT")));
    ticketPriceLabel->setText("票价：" + text("PRICE_STAND") + "元");
    seatLabel->setText("仓位：" + text("SEAT"));
    jijianLabel->setText("基建费：" + text("JJ") + "元");
    ranyouLabel->setText("燃油费：" + text("RY") + "元");
    baoxianLabel->setText("保险费：" + text("INSURE") + "元");
}

void PlaneDetailViewController::openPassengers(bool forPassengers) {
    auto list = std::dynamic_pointer_cast<PassengerViewController>(ui::LayoutRegistry::createScreen("PassengerViewController"));
    if (!list) return;
    list->isPassnager = forPassengers;
    list->delegate = weakSelf<PlaneDetailViewController>();
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

void PlaneDetailViewController::addPassengerInfo() { openPassengers(true); }

void PlaneDetailViewController::passengerViewControllerDidSelectContact(PassengerViewController& list,
                                                                        const train::LinkManRecord& record) {
    if (list.isPassnager) {
        if (plane::addPassenger(passengerArray, record) == plane::Added::Full) showErrorMsg(plane::kTooManyPassengers);
    } else {
        contactDic.set("name", plane::textOf(record, "CNAME"));
        contactDic.set("phone", plane::textOf(record, "MOBILENO"));
    }
    if (tableView) tableView->reloadData();
}

int PlaneDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section == 0) return 1;
    if (section == 1) return int(passengerArray.size());
    return 0;
}

std::shared_ptr<ui::TableViewCell> PlaneDetailViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellId);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    if (path.section == 0) {
        const fnd::Value contact(contactDic);
        cell->textLabel()->setText(plane::textOf(contact, "name"));
        cell->detailTextLabel()->setText(plane::textOf(contact, "phone"));
    } else if (path.row >= 0 && path.row < int(passengerArray.size())) {
        const fnd::Value& passenger = passengerArray[size_t(path.row)];
        cell->textLabel()->setText(plane::textOf(passenger, "CNAME"));
        cell->detailTextLabel()->setText(plane::textOf(passenger, "PID"));
    }
    return cell;
}

std::optional<std::string> PlaneDetailViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    if (section == 0) return std::string("联系人");
    if (section == 1) return std::string("乘机人");
    return std::nullopt;
}

std::shared_ptr<ui::View> PlaneDetailViewController::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    if (section != 2) return nullptr;
    auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, view()->bounds().size.width, kSubmitHeaderHeight));
    button->setTitle(std::string("提 交"));
    button->setTitleColor(ui::Color::white());
    button->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    button->addAction([this] { submitOrderAction(); });
    return button;
}

std::optional<double> PlaneDetailViewController::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    return section == 2 ? kSubmitHeaderHeight : kSectionHeaderHeight;
}

void PlaneDetailViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    if (path.section == 0) openPassengers(false);
}

void PlaneDetailViewController::tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                                            ui::IndexPath path) {
    if (style != ui::TableViewCellEditingStyle::Delete || path.section != 1) return;
    if (path.row < 0 || path.row >= int(passengerArray.size())) return;
    passengerArray.erase(passengerArray.begin() + path.row);
    table.reloadSections({1}, ui::TableViewRowAnimation::Automatic);
}

void PlaneDetailViewController::submitOrderAction() {
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        if (passengerArray.empty()) {
            showErrorMsg(plane::kNoPassenger);
            return std::nullopt;
        }
        const fnd::Value info(infoDic);
        const fnd::Value contact(contactDic);
        return train::requestFields(
            {{"application", std::string(plane::kMakeOrder)},
             {"mobileNo", userValue("mobileNo")},
             {"flight_info", plane::flightInfoText(info)},
             {"seat_info", plane::seatInfoText(info)},
             {"contactInfo", plane::contactText(plane::textOf(contact, "name"), plane::textOf(contact, "phone"))},
             {"passenageInfo", plane::passengersText(passengerArray, info)},
             {"expInfo", std::string(train::kExpInfo)},
             {"obj_loading", std::string(plane::kLoadingText)}});
    };
    road::send(*this, road::Request(plane::kMakeOrder).fill(fill).check(orderCheck()),
               [this](const fnd::Value& reply) { payOrder(reply); });
}

void PlaneDetailViewController::payOrder(const fnd::Value& reply) {
    const fnd::Value& result = reply["resultBean"];
    if (plane::textOf(result, "RESULT") != "0") {
        MsgHelp::alertTitle("提示", plane::textOf(result, "MSG"));
        return;
    }
    const std::string mobileNo = userValue("mobileNo").value_or("");
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = mobileNo;
    form.merchantName = plane::kPlaneMerchantName;
    form.merchantId = plane::kPlaneMerchant;
    const auto amount = plane::amountFen(plane::textOf(result, "AMOUNT"));
    if (!amount) return showErrorMsg(ModelQmOrder::kAmountRefused);
    form.amount = *amount;
    form.orderDesc = plane::textOf(result, "ORDERID");
    form.orderRemark = mobileNo;
    form.needHandsign = false;
    form.payWays = {road::kCardWay, road::kAccountWay};
    road::pay(*this, form);
}
