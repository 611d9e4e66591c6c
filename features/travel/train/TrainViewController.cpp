/*
 * Builds the form in viewDidLoad and keeps its state in two layers: the texts the rows show, and
 * the values a search sends (outDate, trainType, outTime). Each row opens a chooser or the date
 * sheet, and the answer comes back through a delegate method or confirmDate, which updates both
 * layers. searchTrain copies them into trainSearchInfo and sends the request; showTrains reads the
 * reply, stores its paging there and opens the list. viewDidUnload drops the views and
 * trainSearchInfo together, so the callbacks test for null before they touch them.
 */
#include "features/travel/train/TrainViewController.h"

#include "accounts/ReadProtocolViewController.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Utils.h"
#include "features/travel/train/TrainNumberListViewController.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr double kRowHeight = 44;
constexpr double kSheetHeight = 260;
constexpr double kSheetSeconds = 0.5;

// Static, so the reference handed out stays valid after the call returns and each search uses the
// same check.
const road::ReplyCheck& trainsCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(train::kTrainNumberInfo).ignoreOtherRequests();
    return check;
}

// Binds the selector names that the bar items send to the form's methods. It is a template because
// each of the two screens has its own class table, while the methods live in their common base.
// The strings must match those given to the bar items in viewDidLoad and createDatePicker.
template <class T>
void defineActions(fnd::Registry::ClassTable<T> table) {
    const auto action = [&](const char* selector, void (TrainFormViewController::*member)()) {
        // The stored handler captures the member pointer by value, as it is called long after this
        // function has returned.
        table.method(selector, [member](T& self, const fnd::Arguments&) { (self.*member)(); });
    };
    action("showOrderList:", &TrainFormViewController::showOrderList);
    action("confirmDate:", &TrainFormViewController::confirmDate);
}

}  // namespace

void TrainViewController::registerClass() { defineActions(fnd::Registry::define<TrainViewController>("TrainViewController")); }

void TrainSearchViewController::registerClass() {
    defineActions(fnd::Registry::define<TrainSearchViewController>("TrainSearchViewController"));
}

// Makes one tappable row and returns only its text field; the row itself is kept by the view tree.
// The row is a button with the label and field laid over it. On a 320-wide view the field starts
// at 90 and is 220 wide, which leaves a margin of 10 on the right.
std::shared_ptr<ui::TextField> TrainFormViewController::fieldRow(double y, const std::string& title,
                                                                 ui::Control::Action action) {
    const double width = view()->bounds().size.width;
    auto row = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, y, width, kRowHeight));
    row->addAction(std::move(action));
    auto label = ui::makeView<ui::Label>(ui::Rect(10, 0, 80, kRowHeight));
    label->setText(title);
    // Without this the label would take the touches over its part of the row and the button's
    // action would not run there.
    label->setUserInteractionEnabled(false);
    auto field = ui::makeView<ui::TextField>(ui::Rect(90, 7, width - 100, 30));
    field->setUserInteractionEnabled(false);  // shown only; a tap on the row chooses
    row->addSubview(label);
    row->addSubview(field);
    view()->addSubview(row);
    return field;
}

void TrainFormViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("火车票");
    initBackTitle("back");
    if (variant_.helpButton) initHelp(std::string("train"));
    if (variant_.orderListButton) {
        navigationItem()->setRightBarButtonItem(Utils::rightAddButtonItemWithTitle("我的订单", sharedSelf(), "showOrderList:"));
    }
    const double width = view()->bounds().size.width;
    outcityValue = fieldRow(10, "出发城市", [this] { selectOutCity(); });
    outcityValue->setText("北京");
    arrcityValue = fieldRow(10 + kRowHeight, "到达城市", [this] { selectArrCity(); });
    arrcityValue->setText("上海");
    auto swap = ui::Button::make(ui::ButtonType::Custom, ui::Rect(width - 110, 10 + 2 * kRowHeight, 50, 30));
    swap->setTitle(std::string("交换"));
    swap->addAction([this] { exchangeCity(); });
    auto history = ui::Button::make(ui::ButtonType::Custom, ui::Rect(width - 60, 10 + 2 * kRowHeight, 60, 30));
    history->setTitle(std::string("历史查询"));
    history->addAction([this] { goCityHistory(); });
    view()->addSubview(swap);
    view()->addSubview(history);
    // y runs down the form from here: 138 for the date row, 182 for the train kind, 226 for the
    // time span, 276 for the agreement button and 316 for the search button. Each += both moves y
    // and places the row, so these statements depend on their order.
    double y = 50 + 2 * kRowHeight;
    outdateValue = fieldRow(y, "出发日期", [this] { selectOutDate(); });
    typeValue = fieldRow(y += kRowHeight, "车次类型", [this] { selectTrainType(); });
    outtimeValue = fieldRow(y += kRowHeight, "出发时段", [this] { selectOutTime(); });
    auto agreement = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, y += kRowHeight + 6, 100, 30));
    agreement->setTitle(std::string("购票须知"));
    agreement->addAction([this] { readAgreement(); });
    view()->addSubview(agreement);
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, y + 40, width - 40, 44));
    nextBtn->setTitle(std::string("查询"));
    nextBtn->addAction([this] { searchTrain(); });
    view()->addSubview(nextBtn);

    // Set before createDatePicker, which takes its earliest and latest day from this moment. It is
    // also the first chosen day.
    loadMoment_ = GlobalInfo::theDateRelativeTodayWithInterval(0);
    outDate = loadMoment_;
    outdateValue->setText(train::dateFieldText(outDate));
    createDatePicker();
    // The shown label and the code sent with a search are separate values; didSelectedTyainType
    // replaces them as a pair, so these defaults have to agree as well.
    typeValue->setText("全部");
    trainType = "G|D";
    trainSearchInfo = std::make_shared<TrainSearchInfo>();
    outtimeValue->setText(kWholeDayLabel);
    // Empty means that no span has been worked out yet; searchTrain then derives one from the
    // current time.
    outTime.clear();
    addTrainCityToHistory();
}

void TrainFormViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    outcityValue.reset();
    arrcityValue.reset();
    outdateValue.reset();
    typeValue.reset();
    outtimeValue.reset();
    dateView.reset();
    datePicker.reset();
    nextBtn.reset();
    selectIndex.clear();
    trainType.clear();
    outTime.clear();
    outDate = fnd::Date{};
    trainSearchInfo.reset();
}

// Builds the sheet just below the bottom edge of the view and hidden, the position from which
// showSelectView slides it up. The toolbar takes the top of the sheet and the picker the rest of
// its height.
void TrainFormViewController::createDatePicker() {
    const ui::Size size = view()->bounds().size;
    dateView = ui::makeView<ui::View>(ui::Rect(0, size.height, size.width, kSheetHeight));
    auto toolbar = ui::makeView<ui::Toolbar>(ui::Rect(0, 0, size.width, ui::Toolbar::kHeight));
    toolbar->setItems({fnd::make<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr, std::string()),
                       fnd::make<ui::BarButtonItem>(std::string("确定"), ui::BarButtonItemStyle::Plain, sharedSelf(),
                                                    std::string("confirmDate:"))});
    datePicker = ui::makeView<ui::DatePicker>(ui::Rect(0, ui::Toolbar::kHeight, size.width, kSheetHeight - ui::Toolbar::kHeight));
    datePicker->setMode(ui::DatePickerMode::Date);
    datePicker->setMinimumDate(loadMoment_);
    datePicker->setMaximumDate(fnd::Date{loadMoment_.secondsSince1970 + train::kBookableSeconds});
    dateView->addSubview(toolbar);
    dateView->addSubview(datePicker);
    dateView->setHidden(true);
    view()->addSubview(dateView);
}

// Slides a sheet in from below the view or back out. With a view 480 high the sheet moves between
// y 480 and y 220. The animation blocks hold the sheet by shared pointer, so it lives until they
// are done even if viewDidUnload has dropped dateView.
void TrainFormViewController::showSelectView(const std::shared_ptr<ui::View>& sheet, bool shouldShow) {
    if (!sheet) return;
    const ui::Size size = view()->bounds().size;
    const ui::Rect shown(0, size.height - kSheetHeight, size.width, kSheetHeight);
    const ui::Rect gone(0, size.height, size.width, kSheetHeight);
    if (shouldShow) {
        // The start position and zero alpha are set before the sheet is unhidden, so it does not
        // flash at its old place.
        sheet->setFrame(gone);
        sheet->setAlpha(0);
        sheet->setHidden(false);
        ui::Animation::animate(kSheetSeconds, [sheet, shown] {
            sheet->setFrame(shown);
            sheet->setAlpha(1);
        });
    } else {
        ui::Animation::animate(
            kSheetSeconds,
            [sheet, gone] {
                sheet->setFrame(gone);
                sheet->setAlpha(0);
            },
            [sheet](bool) { sheet->setHidden(true); });
    }
}

void TrainFormViewController::pushScreen(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

void TrainFormViewController::selectOutCity() {
    // Both station rows use the same picker and the same delegate method, so this mark, "0" for
    // departure and "1" for arrival, is what tells searchCityResultReturn which field to fill. It
    // must be set for each opening.
    selectIndex = "0";
    auto picker = fnd::make<TrainStationListViewController>();
    picker->searchCityDelegate = weakSelf<TrainFormViewController>();
    pushScreen(picker);
}

void TrainFormViewController::selectArrCity() {
    selectIndex = "1";
    auto picker = fnd::make<TrainStationListViewController>();
    picker->searchCityDelegate = weakSelf<TrainFormViewController>();
    pushScreen(picker);
}

void TrainFormViewController::searchCityResultReturn(const std::string& stationName) {
    if (selectIndex == "0" && outcityValue) outcityValue->setText(stationName);
    if (selectIndex == "1" && arrcityValue) arrcityValue->setText(stationName);
    addTrainCityToHistory();
}

void TrainFormViewController::goCityHistory() {
    auto picker = fnd::make<TrainCityHistoryViewController>();
    picker->historyDelegate = weakSelf<TrainFormViewController>();
    pushScreen(picker);
}

// Fills both stations at once from a stored route. Unlike a picked station or a swap, this does
// not add the route to the history.
void TrainFormViewController::didSelectedCity(const fnd::Value& route) {
    if (!outcityValue || !arrcityValue) return;
    outcityValue->setText(route[train::kOutCityKey].stringValue());
    arrcityValue->setText(route[train::kArrCityKey].stringValue());
}

void TrainFormViewController::exchangeCity() {
    if (!outcityValue || !arrcityValue) return;
    // Copied first, because the next line overwrites the departure text.
    const std::string departure = outcityValue->text();
    outcityValue->setText(arrcityValue->text());
    arrcityValue->setText(departure);
    addTrainCityToHistory();
}

void TrainFormViewController::addTrainCityToHistory() {
    if (outcityValue && arrcityValue) train::addRoute(outcityValue->text(), arrcityValue->text());
}

void TrainFormViewController::selectOutDate() {
    if (!datePicker) return;
    // outDate changes only on confirmation, so reopening the sheet puts the picker back on the
    // last confirmed day and drops a turn that was not confirmed.
    datePicker->setDate(outDate, true);
    datePicker->setHidden(false);
    showSelectView(dateView, true);
}

void TrainFormViewController::confirmDate() {
    if (!datePicker) return;
    outDate = datePicker->date();
    outdateValue->setText(train::dateFieldText(outDate));
    showSelectView(dateView, false);
}

void TrainFormViewController::selectTrainType() {
    auto chooser = fnd::make<TrainTypeViewController>();
    chooser->delegate = weakSelf<TrainFormViewController>();
    pushScreen(chooser);
}

// choice holds the label to show and then the code to send; a shorter list is ignored and the
// earlier choice stays.
void TrainFormViewController::didSelectedTyainType(const std::vector<std::string>& choice) {
    if (choice.size() < 2 || !typeValue) return;
    typeValue->setText(choice[0]);
    trainType = choice[1];
}

void TrainFormViewController::selectOutTime() {
    auto chooser = fnd::make<TrainOutTimeViewController>();
    chooser->delegate = weakSelf<TrainFormViewController>();
    pushScreen(chooser);
}

void TrainFormViewController::didSelectedTyainOutTime(const std::vector<std::string>& choice) {
    if (choice.size() < 2 || !outtimeValue || !trainSearchInfo) return;
    outtimeValue->setText(choice[0]);
    // The request's time is worked out from the choice and the current time, while the choice
    // itself is kept unchanged in outTimeOriginal.
    outTime = train::outTimeForChoice(choice[1], fnd::Clock::date());
    trainSearchInfo->outTimeOriginal = choice[1];
}

void TrainFormViewController::readAgreement() {
    auto agreement = fnd::make<ReadProtocolViewController>();
    agreement->fileName = "train_agreement";
    agreement->titleStr = "须知";
    agreement->rightTitle = "确定";
    pushScreen(agreement);
}

void TrainFormViewController::showOrderList() {
    // The screen is made by name through the registry, which may yield none; then the tap is only
    // logged.
    auto history = ui::LayoutRegistry::createScreen(kOrderHistoryScreen);
    if (!history) {
        fnd::Log::info("train", std::string("no ") + kOrderHistoryScreen + " to show the train orders");
        return;
    }
    pushScreen(history);
}

void TrainFormViewController::searchTrain() {
    if (!trainSearchInfo || !outcityValue || !arrcityValue) return;
    // Gathers the form's values into trainSearchInfo and builds the request from them. One reading
    // of the clock serves both the computed departure time and the request, so the two cannot
    // disagree.
    const auto fill = [this] {
        const fnd::Date now = fnd::Clock::date();
        if (outTime.empty()) {
            outTime = train::computedOutTime(now);
            trainSearchInfo->outTimeOriginal = train::kWholeDay;
        }
        TrainSearchInfo& info = *trainSearchInfo;
        info.outCity = outcityValue->text();
        info.arrCity = arrcityValue->text();
        info.outDateStr = train::dayText(outDate);
        info.outDate = outDate;
        info.trainType = trainType;
        info.outTime = outTime;
        return train::trainNumberRequest(info, std::string(), now);
    };
    road::send(*this, road::Request(train::kTrainNumberInfo).fill(fill).check(trainsCheck()),
               [this](const fnd::Value& payload) { showTrains(payload); });
}

void TrainFormViewController::showTrains(const fnd::Value& payload) {
    if (!trainSearchInfo) return;
    const fnd::Value& result = payload["resultBean"];
    const fnd::Array* trains = result["DATA"].array();
    // A missing DATA, one that is not an array and an empty one all end here with the message; no
    // list opens and the stored paging stays as it was.
    if (!trains || trains->empty()) {
        showErrorMsg(train::kEmptyResult);
        return;
    }
    // When the reply's SERVICE part gives no insurance cost, the default of "5" is used.
    const std::string cost = train::insureCost(result["SERVICE"], 10).value_or(kInsureCostDefault);
    // The paging is stored before the list opens, since the list is handed this trainSearchInfo.
    trainSearchInfo->currentPage = road::textAt(result, {"PAGE"});
    trainSearchInfo->totalSize = road::textAt(result, {"TOTAL"});
    trainSearchInfo->pageSize = road::textAt(result, {"PAGESIZE"});
    handleGetTrainNumberInfo(*trains, cost);
}

// Reads the station fields without a null test: showTrains has already returned if trainSearchInfo
// is gone, and viewDidUnload clears that along with the fields.
void TrainFormViewController::handleGetTrainNumberInfo(const fnd::Array& trains, const std::string& cost) {
    auto list = fnd::make<TrainNumberListViewController>();
    list->setTitle(outcityValue->text() + " - " + arrcityValue->text());
    list->trainList = trains;
    list->trainSearchInfo = trainSearchInfo;
    list->insureCost = cost;
    list->hasInsureCost = true;
    pushScreen(list);
}
