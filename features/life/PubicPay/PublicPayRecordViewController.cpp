/*
 * Lets the user pick a start and an end day and lists the utility payments between them. Both date
 * fields share one date picker and one toolbar, and toolbarDone writes the picked day into the
 * field being edited. The query button runs nextStep, which checks the two dates and then calls
 * requestOrderInfo; the reply fills listArray, from which the table draws its cells. The views are
 * built in viewDidLoad and dropped in viewDidUnload, so a reply has to check that the table is
 * still there.
 */
#include "features/life/PubicPay/PublicPayRecordViewController.h"

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "features/life/PubicPay/PublicPayCell.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/BarButtonItem.h"
#include "protocol/DictionaryAdditions.h"
#include "protocol/ModelUserInfo.h"

namespace {

// Built on the first query and kept for later ones, since the check doesn't depend on the dates.
const road::ReplyCheck& recordsCheck() {
    static const road::ReplyCheck check =
        road::ReplyCheck::jsonInData(PublicPayRecordViewController::kQuery, road::ReplyCheck::DataShape::Array);
    return check;
}

}  // namespace

void PublicPayRecordViewController::registerClass() {
    // The toolbar items name their actions as text, so these names must match the ones given in
    // viewDidLoad.
    fnd::Registry::define<PublicPayRecordViewController>("PublicPayRecordViewController")
        .method("toolbarDone", [](PublicPayRecordViewController& self, const fnd::Arguments&) { self.toolbarDone(); })
        .method("toolbarCancel",
                [](PublicPayRecordViewController& self, const fnd::Arguments&) { self.toolbarCancel(); });
}

void PublicPayRecordViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("缴费记录");
    const ui::Size size = view()->bounds().size;
    // The picker and the toolbar must exist before initTextField runs below, as it attaches both
    // to each field.
    datePickerView = ui::makeView<ui::DatePicker>(ui::Rect(0, 0, size.width, 216));
    datePickerView->setMode(ui::DatePickerMode::Date);
    toolBar = ui::makeView<ui::Toolbar>(ui::Rect(0, 0, size.width, ui::Toolbar::kHeight));
    toolBar->setItems({fnd::make<ui::BarButtonItem>("取消", ui::BarButtonItemStyle::Bordered, sharedSelf(), "toolbarCancel"),
                       fnd::make<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr, ""),
                       fnd::make<ui::BarButtonItem>("完成", ui::BarButtonItemStyle::Done, sharedSelf(), "toolbarDone")});

    // The 50 points are two outer margins of 20 and a gap of 10. At a width of 320 each field is
    // 135 wide: the first spans 20 to 155, the second 165 to 300.
    const double half = (size.width - 50) / 2;
    startDate = ui::makeView<ui::TextField>(ui::Rect(20, 15, half, 36));
    startDate->setPlaceholder(kStartPrompt);
    endDate = ui::makeView<ui::TextField>(ui::Rect(30 + half, 15, half, 36));
    endDate->setPlaceholder(kEndPrompt);
    for (const auto& field : {startDate, endDate}) {
        field->setBorderStyle(ui::BorderStyle::RoundedRect);
        initTextField(*field);
        view()->addSubview(field);
    }
    queryBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 61, size.width - 40, 40));
    queryBtn->setTitle(std::string("查询"));
    queryBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
    queryBtn->addAction([this] { nextStep(); });
    view()->addSubview(queryBtn);

    // The button ends at 101, so the table starts 10 points below it and takes the remaining
    // height.
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 111, size.width, size.height - 111), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(ui::makeView<ui::View>(ui::Rect(0, 0, size.width, 0)));
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<PublicPayRecordViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<PublicPayRecordViewController>()));
    view()->addSubview(tableView);
    tableView->reloadData();
}

// Dropping tableView also marks the screen as unloaded for the reply handler in requestOrderInfo.
// listArray is kept.
void PublicPayRecordViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    startDate.reset();
    endDate.reset();
    datePickerView.reset();
    toolBar.reset();
    queryBtn.reset();
    tableView.reset();
}

void PublicPayRecordViewController::initTextField(ui::TextField& field) {
    field.setInputView(datePickerView);
    field.setInputAccessoryView(toolBar);
    // Each field gets its own padding view, because a view can have only one parent. It ignores
    // touches so that it does not take taps meant for the field.
    auto padding = ui::makeView<ui::View>(ui::Rect(0, 0, 3, 1));
    padding->setUserInteractionEnabled(false);
    field.setLeftView(padding);
    field.setLeftViewMode(ui::ViewMode::Always);
}

void PublicPayRecordViewController::toolbarDone() {
    // The picker is shared, so the field with the focus decides where the day goes; if it isn't
    // the start field, the end field is taken. Pressing the button without turning the wheel
    // enters the day the picker already shows.
    const auto field = startDate->isFirstResponder() ? startDate : endDate;
    field->setText(DateToString(datePickerView->date()));
    field->resignFirstResponder();
}

void PublicPayRecordViewController::toolbarCancel() {
    // Both fields are told to give up the focus, which saves finding out which one has it; neither
    // text changes.
    startDate->resignFirstResponder();
    endDate->resignFirstResponder();
}

// Missing dates are listed first, then the order, then dates that can't be converted. An
// unreadable date has no value, so the order test passes over it and the last two tests refuse it
// with that field's prompt. A start of "20240305" with an end of "20240301" is refused, while the
// same day in both fields is allowed.
void PublicPayRecordViewController::nextStep() {
    const auto begin = stringToTimeToStringFormat2(startDate->text());
    const auto end = stringToTimeToStringFormat2(endDate->text());
    if (!road::passChecks({{[&] { return startDate->text().empty(); }, kStartPrompt},
                           {[&] { return endDate->text().empty(); }, kEndPrompt},
                           // "yyyyMMdd" texts order as their days do.
                           {[&] { return begin && end && *begin > *end; }, "结束日期不能早于开始日期"},
                           {[&] { return !begin; }, kStartPrompt},
                           {[&] { return !end; }, kEndPrompt}})) {
        return;
    }
    requestOrderInfo();
}

void PublicPayRecordViewController::requestOrderInfo() {
    // The fields end at the first missing value: without a logged-in user only the name goes.
    const fnd::Dictionary fields = DictionaryAdditions::dictionaryWithVaParam(
        fnd::Value(kQuery), {"application", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"), "mobileNo",
                             fnd::Value(stringToTimeToStringFormat2(startDate->text()).value_or("")), "starttime",
                             fnd::Value(stringToTimeToStringFormat2(endDate->text()).value_or("")), "endtime",
                             fnd::Value("提交请求中,请稍等..."), "obj_loading"});
    road::send(*this, road::Request(kQuery, fields).check(recordsCheck()).unswitched(),
               [this](const fnd::Value& records) {
                   // The reply can arrive after viewDidUnload has dropped the table.
                   if (!tableView) return;
                   // Each query replaces the former records; a payload that is not an array leaves
                   // an empty list.
                   listArray = records.array() ? *records.array() : fnd::Array{};
                   tableView->reloadData();
               });
}

std::shared_ptr<ui::TableViewCell> PublicPayRecordViewController::tableViewCellForRow(ui::TableView& table,
                                                                                      ui::IndexPath path) {
    // The cast gives null both when there is no cell to reuse and when the cell is of another
    // type, so one test covers both.
    auto cell = std::dynamic_pointer_cast<PublicPayCell>(table.dequeueReusableCell(kCellId));
    if (!cell) cell = fnd::make<PublicPayCell>(kCellId);
    cell->setCellValue(listArray.at(size_t(path.row)));
    return cell;
}

std::optional<double> PublicPayRecordViewController::tableViewHeightForRow(ui::TableView&, ui::IndexPath) {
    return PublicPayCell::kHeight;
}
