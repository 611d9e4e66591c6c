/*
 * Shows voucher orders of one partner within a range of days. The titles of the two date buttons
 * hold the range: the first request reads the defaults put there, the picker overwrites one of
 * them, and the query button sends the request again. One picker serves both buttons and its tag
 * tells which one it works for. The partner code must be set before the view loads, since loading
 * already sends a request. Replies refill the array that the table callbacks index by row.
 */
#include "features/life/TicketBuyViewController/TicketOrderListViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ZkBarButtonItem.h"
#include "features/life/TicketBuyViewController/TicketOrderCell.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kRecords = "QuqiGetHisRecords";

// An order reply succeeds with "00" under "code", and its message is read from "msg".
const road::ReplyCheck& recordsCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(kRecords).status({"code"}, "00", {"msg"});
    return check;
}

// Gives nothing for a text that is no such day. The pattern is the one used for picked days, so
// the button titles can be read back.
std::optional<fnd::Date> dayOf(const std::string& text) { return fnd::DateFormatter::posix("yyyy-MM-dd").parse(text); }

}  // namespace

// The screen that opens this list passes the partner code through "setTicketType:" by name, and
// the query button calls "rightAction" the same way.
void TicketOrderListViewController::registerClass() {
    fnd::Registry::define<TicketOrderListViewController>("TicketOrderListViewController")
        .method("setTicketType:", [](TicketOrderListViewController& self,
                                     const fnd::Arguments& a) { self.setTicketType(a.at(0).stringValue()); })
        .method("rightAction", [](TicketOrderListViewController& self, const fnd::Arguments&) { self.rightAction(); });
}

void TicketOrderListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("订单列表");
    const ui::Size size = view()->bounds().size;
    datePickView = ui::makeView<ui::View>(ui::Rect(0, 0, size.width, kHeaderHeight));
    startBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 2, 130, 26));
    endBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(size.width - 140, 2, 130, 26));
    startBtn->setTag(kStartTag);
    endBtn->setTag(kEndTag);
    for (const auto& button : {startBtn, endBtn}) {
        // The tag is copied when the action is made, so both tags must be set before this loop.
        button->addAction([this, tag = button->tag()] { showPickerView(tag); });
        datePickView->addSubview(button);
    }
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TicketOrderListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TicketOrderListViewController>()));
    view()->addSubview(tableView);
    listArray.clear();
    // Fills the button titles and sends the first request, so it needs the buttons to exist and
    // the old rows to be gone.
    initDateBtn();
    auto query = fnd::make<ZkBarButtonItem>("查询", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction");
    query->setTintColor(ui::Color::white());
    navigationItem()->setRightBarButtonItem(query);
    tableView->reloadData();
}

// Drops the rows with the table. A later reply may fill the array again, but its handler skips the
// reload while there is no table.
void TicketOrderListViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    listArray.clear();
    tableView.reset();
}

// Sets the default range, from kWeekSeconds before now until now, and queries it. The titles come
// first because the request reads its days from them.
void TicketOrderListViewController::initDateBtn() {
    const fnd::Date now = fnd::Clock::date();
    endBtn->setTitle(DateToString(now));
    startBtn->setTitle(DateToString(fnd::Date{now.secondsSince1970 - kWeekSeconds}));
    requestTicketOrder();
}

void TicketOrderListViewController::rightAction() { requestTicketOrder(); }

void TicketOrderListViewController::requestTicketOrder() {
    fnd::Dictionary params{{"application", kRecords}};
    // The fields end at the first missing value, as every request's field list does.
    const fnd::Value mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
    const auto begin = stringToTimeToStringFormat2(startBtn->currentTitle());
    const auto end = stringToTimeToStringFormat2(endBtn->currentTitle());
    if (!mobileNo.isNilOrNull()) {
        params.set("mobileNo", mobileNo.stringValue());
        // Each field depends on the one before it. With an unreadable start day, for example, the
        // request carries the application and mobile number but neither the end day nor the
        // product type.
        if (begin) {
            params.set("beginDate", *begin);
            if (end) {
                params.set("endDate", *end);
                params.set("productType", ticketType_);
            }
        }
    }
    // Outside the chain above, so the loading text is sent however many fields were set.
    params.set("obj_loading", "查询中,请稍等");
    road::send(*this, road::Request(kRecords, params).check(recordsCheck()), [this](const road::Reply& reply) {
        if (reply.answers()) {
            handleQuqiGetHisRecords(*reply.dictionary);
        } else {
            reply.show();  // unreadable ("网络错误，请稍后重试") or another request's reply (its "respDesc")
        }
    });
}

// A reply that fails the status check leaves the rows alone; an accepted one replaces them, with
// an empty list when "records" is no array.
void TicketOrderListViewController::handleQuqiGetHisRecords(const fnd::Dictionary& reply) {
    if (auto payload = recordsCheck().check(reply)) {
        listArray.clear();
        if (const fnd::Array* rows = (*payload)["records"].array()) {
            for (const fnd::Value& row : *rows) {
                if (row.isDictionary()) listArray.push_back(row);
            }
        }
    }
    if (tableView) tableView->reloadData();
}

void TicketOrderListViewController::showPickerView(int tag) {
    auto navigation = navigationController();
    // The navigation controller's view is preferred as host, so the picker takes its size from
    // that view and not from this screen's own.
    const std::shared_ptr<ui::View> host = navigation ? navigation->view() : view();
    // Made on the first tap and kept for later ones, for either button.
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(host->bounds());
        pickerShadowView->setDelegate(weakSelf<TicketOrderListViewController>());
        host->addSubview(pickerShadowView);
    }
    // Set before the picker is shown: the day limits and the button that receives the picked day
    // both depend on this tag.
    pickerShadowView->setTag(tag);
    pickerShadowView->setPickerType(1);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

// Puts the picked day on the button named by the tag. No request is sent here; the new range takes
// effect with the next query.
void TicketOrderListViewController::datePickerView(DatePickerView&, fnd::Date selectedDate) {
    pickerShadowView->showContentView(false);
    const std::string day = fnd::DateFormatter("yyyy-MM-dd", {}, "zh_Hans_CN").format(selectedDate);
    (pickerShadowView->tag() == kStartTag ? startBtn : endBtn)->setTitle(day);
}

// Only the end day has a lower limit, the day after the start. An unreadable start title gives no
// limit.
std::optional<fnd::Date> TicketOrderListViewController::datePickerViewMinDate(DatePickerView&) {
    if (!pickerShadowView || pickerShadowView->tag() == kStartTag) return std::nullopt;
    return nextDayDateByString(startBtn->currentTitle());
}

// The mirror case: only the start day has an upper limit, the day before the end. Together the two
// limits keep a picked start before the end.
std::optional<fnd::Date> TicketOrderListViewController::datePickerViewMaxDate(DatePickerView&) {
    if (!pickerShadowView || pickerShadowView->tag() != kStartTag) return std::nullopt;
    return lastDayDateByString(endBtn->currentTitle());
}

// Hides the picker without touching a title, so the range stays as it was.
void TicketOrderListViewController::datePickerViewHide(ui::View&) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
}

// Moves by a fixed number of seconds from the parsed day; a text that cannot be parsed gives
// nothing, which the limits pass on as no limit.
std::optional<fnd::Date> TicketOrderListViewController::nextDayDateByString(const std::string& day) {
    const auto date = dayOf(day);
    if (!date) return std::nullopt;
    return fnd::Date{date->secondsSince1970 + kDaySeconds};
}

std::optional<fnd::Date> TicketOrderListViewController::lastDayDateByString(const std::string& day) {
    const auto date = dayOf(day);
    if (!date) return std::nullopt;
    return fnd::Date{date->secondsSince1970 - kDaySeconds};
}

int TicketOrderListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(listArray.size()); }

std::optional<double> TicketOrderListViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath) {
    return TicketOrderCell::kHeight;
}

std::shared_ptr<ui::TableViewCell> TicketOrderListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                      ui::IndexPath path) {
    // The cast gives null both when there is no cell to reuse and when the cell is of another
    // type; either way a new one is made.
    auto cell = std::dynamic_pointer_cast<TicketOrderCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = fnd::make<TicketOrderCell>(kCellId);
    cell->setItemInfo(listArray.at(size_t(path.row)));
    return cell;
}
