/*
 * Shows one day's trains and keeps the rows, the date and the paging values in step with the
 * server's replies. A day button or a pull past the end saves the shown day and page, changes the
 * shared search record and sends a request built from it. A reply with trains drops the saved
 * state and fills the list; one without them puts that state back. The saving therefore has to
 * come before the record is changed.
 */
#include "features/travel/train/TrainNumberListViewController.h"

#include <utility>

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/travel/train/TrainNumberCell.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

namespace {

// Built on the first call and kept, since nothing in it depends on the day or page asked for.
const road::ReplyCheck& trainsCheck() {
    static const road::ReplyCheck check = road::ReplyCheck(train::kTrainNumberInfo).ignoreOtherRequests();
    return check;
}

// A name that finds no picture gets one made under that name, 30 by 30 to match the buttons'
// height.
ui::ImagePtr picture(const std::string& name) {
    if (auto image = ui::Image::named(name)) return image;
    return ui::Image::make(name, {30, 30});
}

// A day button: its pictures and its action while the day can move that way; the off picture and no action
// at the end of the bookable days.
void setDayButton(ui::Button& button, ui::Control::Action action, const std::string& stem, bool enabled) {
    // updateButtons comes here again after each day change, so the former action goes first; a
    // button being switched off is thereby left without one.
    button.removeActions(ui::ControlEventTouchUpInside);
    if (enabled) {
        button.setImage(picture(stem + ".png"), ui::ControlStateNormal);
        button.setImage(picture(stem + "_a.png"), ui::ControlStateSelected);
        button.addAction(std::move(action));
    } else {
        button.setImage(picture(stem + "_ina.png"), ui::ControlStateNormal);
        // The selected state is replaced as well, or the picture set while the button was enabled
        // would remain there.
        button.setImage(picture(stem + "_ina.png"), ui::ControlStateSelected);
    }
    button.setEnabled(enabled);
}

}  // namespace

void TrainNumberListViewController::registerClass() {
    fnd::Registry::define<TrainNumberListViewController>("TrainNumberListViewController");
}

void TrainNumberListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    initBackTitle("back");
    // The lines below read the record without a test, so an empty one stands in when none was set
    // beforehand.
    if (!trainSearchInfo) trainSearchInfo = std::make_shared<TrainSearchInfo>();
    const ui::Size size = view()->bounds().size;
    auto bar = ui::makeView<ui::View>(ui::Rect(0, 0, size.width, 40));
    prevBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(5, 5, 80, 30));
    prevBtn->setTitle(std::string("前一天"));
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(size.width - 85, 5, 80, 30));
    nextBtn->setTitle(std::string("后一天"));
    // The label fills what the buttons leave, with gaps of 5: at a width of 320 the buttons cover
    // 5 to 85 and 235 to 315, the label 90 to 230.
    dateLabel = ui::makeView<ui::Label>(ui::Rect(90, 5, size.width - 180, 30));
    dateLabel->setTextAlignment(ui::TextAlignment::Center);
    dateLabel->setText(trainSearchInfo->outDateStr);
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{prevBtn, dateLabel, nextBtn}) bar->addSubview(v);
    view()->addSubview(bar);
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 40, size.width, size.height - 40), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The controller holds the table, so the table refers back weakly; strong pointers both ways
    // would keep the two alive for good.
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<TrainNumberListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<TrainNumberListViewController>()));
    view()->addSubview(tableView);
    footer = std::make_unique<LoadMoreFooter>(size.width);
    updateButtons();
    // No search is sent here: the rows are the trains already in trainList, and the footer is
    // judged from them and the record's total.
    tableView->reloadData();
    showFooter();
}

void TrainNumberListViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    tableView.reset();
    prevBtn.reset();
    nextBtn.reset();
    dateLabel.reset();
    trainList.clear();
    footer.reset();
    // With the record gone, a reply that still arrives ends at the first test of showTrains.
    trainSearchInfo.reset();
    insureCost.clear();
    hasInsureCost = false;
}

// The total is kept as text and read anew each time. Without a record it is 0, which showFooter
// takes as no further trains.
long long TrainNumberListViewController::totalSize() const {
    return trainSearchInfo ? fnd::Value(trainSearchInfo->totalSize).integerValue() : 0;
}

void TrainNumberListViewController::updateButtons() {
    if (!prevBtn || !nextBtn || !trainSearchInfo) return;
    const fnd::Date now = fnd::Clock::date();
    // The days are compared as texts, not as seconds, so two times that give the same day text
    // count as equal.
    const std::string day = train::dayText(trainSearchInfo->outDate);
    setDayButton(*prevBtn, [this] { prevBtnPressed(); }, "prev", day != train::dayText(now));
    setDayButton(*nextBtn, [this] { nextBtnPressed(); }, "next",
                 day != train::dayText(fnd::Date{now.secondsSince1970 + train::kBookableSeconds}));
}

// Asks for the day and page that stand in the record, so callers set both before calling.
void TrainNumberListViewController::search() {
    if (!trainSearchInfo) return;
    // Another day or page asks again: what was asked before is not taken.
    const auto fill = [this] {
        const TrainSearchInfo& info = *trainSearchInfo;
        return train::trainNumberRequest(info, info.currentPage, fnd::Clock::date());
    };
    const bool sent = road::send(
        *this, road::Request(train::kTrainNumberInfo).fill(fill).check(trainsCheck()).replacing(),
        [this](const road::Reply& reply) {
            // Any reply ends the footer's loading.
            if (footer && tableView) footer->loadDidEnd(*tableView);
            const auto payload = reply.payload();
            // Without a payload there is nothing to list, so the day and page return to those of
            // the trains on screen.
            if (!payload) {
                restoreShown();
                return;
            }
            showTrains(*payload);
        },
        [this] {
            // No reply comes with this callback, so the footer's loading is ended here too.
            if (footer && tableView) footer->loadDidEnd(*tableView);
            restoreShown();
        });
    // A second call is harmless: restoreShown empties the saved state when it uses it.
    if (!sent) restoreShown();
}

void TrainNumberListViewController::showTrains(const fnd::Value& payload) {
    if (!trainSearchInfo) return;
    const fnd::Value& result = payload["resultBean"];
    const fnd::Array* trains = result["DATA"].array();
    // Missing DATA, DATA that is no array and an empty array are treated alike: a message appears
    // and trainList stays untouched.
    if (!trains || trains->empty()) {
        showErrorMsg(train::kEmptyResult);
        restoreShown();
        return;
    }
    // The new day and page now hold, so the next rememberShown must start from them and not from
    // the older state.
    shownBeforeSearch_.reset();
    // Without a cost in this reply the one already held stays in use.
    if (auto cost = train::insureCost(result["SERVICE"], 15)) {
        insureCost = *cost;
        hasInsureCost = true;
    }
    // The reply's values replace those asked for, and the next pull counts on from this page.
    trainSearchInfo->currentPage = road::textAt(result, {"PAGE"});
    trainSearchInfo->totalSize = road::textAt(result, {"TOTAL"});
    trainSearchInfo->pageSize = road::textAt(result, {"PAGESIZE"});
    if (trainSearchInfo->currentPage == "1") trainList.clear();
    trainList.insert(trainList.end(), trains->begin(), trains->end());
    if (!tableView) return;
    tableView->reloadData();
    showFooter();
}

void TrainNumberListViewController::rememberShown() {
    // A search still out keeps the state from before it.
    if (trainSearchInfo && !shownBeforeSearch_)
        shownBeforeSearch_ = Shown{trainSearchInfo->outDate, trainSearchInfo->outDateStr, trainSearchInfo->currentPage};
}

void TrainNumberListViewController::restoreShown() {
    // Reading and emptying in one step lets a later search save its own starting state.
    const auto shown = std::exchange(shownBeforeSearch_, std::nullopt);
    if (!shown || !trainSearchInfo) return;
    trainSearchInfo->outDate = shown->outDate;
    trainSearchInfo->outDateStr = shown->outDateStr;
    trainSearchInfo->currentPage = shown->currentPage;
    if (dateLabel) dateLabel->setText(trainSearchInfo->outDateStr);
    // The restored day may lie at another end of the bookable days than the one left, so the
    // buttons are judged again.
    updateButtons();
}

void TrainNumberListViewController::showFooter() {
    // With 20 trains held of 45 the footer shows; with 45 of 45, or with none held, it does not.
    if (footer && tableView) footer->show(*tableView, !trainList.empty() && (long long)trainList.size() < totalSize());
}

void TrainNumberListViewController::moveDay(double seconds) {
    if (!trainSearchInfo) return;
    // Saved first, since the next line overwrites the day.
    rememberShown();
    trainSearchInfo->outDate = fnd::Date{trainSearchInfo->outDate.secondsSince1970 + seconds};
    didChangeSearchDate();
}

void TrainNumberListViewController::prevBtnPressed() { moveDay(-train::kDaySeconds); }
void TrainNumberListViewController::nextBtnPressed() { moveDay(train::kDaySeconds); }

// Needs a record, which moveDay has checked. The buttons read outDate and not its text, so they
// can be updated before the text is. Going back to page "1" makes the reply replace the old day's
// trains.
void TrainNumberListViewController::didChangeSearchDate() {
    updateButtons();
    trainSearchInfo->outDateStr = train::dayText(trainSearchInfo->outDate);
    if (dateLabel) dateLabel->setText(trainSearchInfo->outDateStr);
    trainSearchInfo->currentPage = "1";
    search();
}

std::shared_ptr<ui::TableViewCell> TrainNumberListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                      ui::IndexPath path) {
    static const std::string kCellId = "TrainNumberCell";
    auto cell = std::dynamic_pointer_cast<TrainNumberCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = fnd::make<TrainNumberCell>(kCellId);
    // Each train is a section of one row, so the section is the index into trainList. A reused
    // cell is filled again here.
    cell->initCellData(trainList.at(size_t(path.section)));
    return cell;
}

std::optional<double> TrainNumberListViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath) {
    return TrainNumberCell::kHeight;
}

void TrainNumberListViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // Done before the tests, so a train that cannot be booked does not stay highlighted either.
    table.deselectRow(path, true);
    if (path.section < 0 || path.section >= int(trainList.size())) return;
    const fnd::Value& chosen = trainList[size_t(path.section)];
    if (!train::hasBookableSeat(chosen["SEAT"])) return;
    // With no cost known an empty one is passed on, so the order screen still finds the key.
    if (!hasInsureCost) {
        insureCost.clear();
        hasInsureCost = true;
    }
    fnd::Value trainInfo = chosen;
    trainInfo.dictionary()->set("outDate", fnd::Value(trainSearchInfo->outDate));
    trainInfo.dictionary()->set("insureCost", fnd::Value(insureCost));
    auto order = ui::LayoutRegistry::createScreen(kOrderScreen);
    if (!order) {
        fnd::Log::info("train", std::string("no ") + kOrderScreen + " to book " + chosen["TRAIN_NO"].stringValue());
        return;
    }
    // Both the screen and this call are found by name, so the texts must match what that screen
    // registers. The train is handed over before the push.
    fnd::Registry::call(*order, "setTrainInfo:", {trainInfo});
    if (auto navigation = navigationController()) navigation->pushViewController(order, true);
}

void TrainNumberListViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (footer) footer->willBeginDragging();
}

void TrainNumberListViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    if (footer) footer->didScroll(scroll);
}

void TrainNumberListViewController::scrollViewDidEndDragging(ui::ScrollView& scroll, bool) {
    if (!footer || !trainSearchInfo) return;
    if (!footer->didEndDragging(scroll, (long long)trainList.size() != totalSize())) return;
    // Saving the page first means a failed load gives the number back, and the next pull asks for
    // the same page again.
    rememberShown();
    // The page is text: "2" is read as 2 and stored as "3".
    trainSearchInfo->currentPage = std::to_string(fnd::Value(trainSearchInfo->currentPage).intValue() + 1);
    search();
}
