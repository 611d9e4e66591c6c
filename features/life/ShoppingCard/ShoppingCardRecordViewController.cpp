/*
 * Builds a form whose two date fields share one date picker, and turns the chosen range into an
 * order query. Tapping a field brings up the picker under a bar with cancel and done; done writes
 * the picked day into the field that has the focus. The query button reads both texts back, checks
 * them and sends the request, and the rows of the reply go to a new list screen. The range is kept
 * in the field texts alone, so what the user sees is what is asked for.
 */
#include "features/life/ShoppingCard/ShoppingCardRecordViewController.h"

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordListViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kOrders = "OFKMOrderInfo";

// Built on the first call and shared by later ones. A reply counts as successful when "code" is
// "0000"; "msg" is where the server's message is read from.
const road::ReplyCheck& ordersCheck() {
    static const road::ReplyCheck check =
        road::ReplyCheck::jsonInData(kOrders, road::ReplyCheck::DataShape::Object).status({"code"}, "0000", {"msg"});
    return check;
}

}  // namespace

void ShoppingCardRecordViewController::registerClass() {
    fnd::Registry::define<ShoppingCardRecordViewController>("ShoppingCardRecordViewController");
}

void ShoppingCardRecordViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(shoppingcard::storedCardName());
    const ui::Size size = view()->bounds().size;
    scrollView = ui::makeView<ui::ScrollView>(ui::Rect(0, 0, size.width, size.height));
    view()->addSubview(scrollView);
    // One picker serves both fields and does not know which of them it edits; doneEditing works
    // that out from the focus.
    customInput = ui::makeView<ui::DatePicker>(ui::Rect(0, 0, size.width, 216));
    customInput->setMode(ui::DatePickerMode::Date);
    accessoryView = ui::makeView<ui::View>(ui::Rect(0, 0, size.width, 44));
    auto cancel = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 7, 60, 30));
    cancel->setTitle("取消");
    cancel->addAction([this] { cancelEditing(); });
    auto done = ui::Button::make(ui::ButtonType::Custom, ui::Rect(size.width - 70, 7, 60, 30));
    done->setTitle("完成");
    done->addAction([this] { doneEditing(); });
    accessoryView->addSubview(cancel);
    accessoryView->addSubview(done);

    const fnd::Date now = fnd::Clock::date();
    double y = 30;
    // The loop goes over pointers to the members, so both fields get the same setup. They sit at y
    // 30 and 85, which leaves y at 140 and puts the query button at 150.
    for (auto* field : {&startDate, &endDate}) {
        *field = ui::makeView<ui::TextField>(ui::Rect(20, y, size.width - 40, 40));
        textFeildIndent(**field);
        (*field)->setInputView(customInput);
        (*field)->setInputAccessoryView(accessoryView);
        (*field)->setClearButtonMode(ui::ViewMode::WhileEditing);
        scrollView->addSubview(*field);
        y += 55;
    }
    startDate->setPlaceholder("开始日期");
    endDate->setPlaceholder("结束日期");
    startDate->setText(DateToString(fnd::Date{now.secondsSince1970 - kRangeSeconds}));
    endDate->setText(DateToString(now));
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, y + 10, size.width - 40, 44));
    nextBtn->setTitle("查询");
    nextBtn->addAction([this] { nextAction(); });
    scrollView->addSubview(nextBtn);
}

void ShoppingCardRecordViewController::doneEditing() {
    // With neither field focused there is no target for the picked day, and both texts stay as
    // they are.
    const auto field = startDate->isFirstResponder() ? startDate : endDate->isFirstResponder() ? endDate : nullptr;
    if (!field) return;
    field->setText(DateToString(customInput->date()));
    field->resignFirstResponder();
}

// Drops the focus without reading the picker, so its day is written nowhere. Both fields are told,
// which saves asking which one was being edited.
void ShoppingCardRecordViewController::cancelEditing() {
    startDate->resignFirstResponder();
    endDate->resignFirstResponder();
}

void ShoppingCardRecordViewController::nextAction() {
    const auto begin = stringToTimeToStringFormat2(startDate->text());
    const auto end = stringToTimeToStringFormat2(endDate->text());
    const auto code = shoppingcard::storedTypeCode(*this);
    // The order matters: the comparison dereferences both dates, so it has to come after the check
    // that refuses unreadable ones. Equal days pass, which allows a query for a single day. The
    // request below dereferences all three values and relies on these checks.
    if (!road::passChecks({{[&] { return startDate->text().empty() || endDate->text().empty(); }, "请选择日期"},
                           {[&] { return !begin || !end; }, "请选择日期"},
                           {[&] { return *end < *begin; }, "结束日期不能早于开始日期"},
                           // A brand with two kinds has no type code before a kind was chosen.
                           {[&] { return !code; }, "参数有误"}})) {
        return;
    }
    const road::Request request =
        road::Request(kOrders, {{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                {"productType", *code},
                                {"starttime", *begin},
                                {"endtime", *end},
                                {"obj_loading", "提交请求中,请稍等..."}})
            .check(ordersCheck())
            .unswitched();
    // Rows that are no dictionaries are skipped. The list gets its rows before it is pushed, and
    // it opens even when none were kept.
    road::send(*this, request, [this](const fnd::Value& orders) {
        auto list = fnd::make<ShoppingCardRecordListViewController>();
        if (const fnd::Array* rows = orders["records"].array()) {
            for (const fnd::Value& row : *rows) {
                 if (row.isDictionary()) list->dataList.push_back(row);
            }
        }
        if (auto navigation = navigationController()) navigation->pushViewController(list, true);
    });
}
