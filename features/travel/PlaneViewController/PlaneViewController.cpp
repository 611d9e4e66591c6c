/*
 * Builds the ticket form in code and fills it through pickers only: a tap on a field is refused
 * for editing and opens the airport screen or the date sheet, whose callback writes the result
 * back. An airport is held twice, as the name in its text field and as the code in startCode or
 * endCode, and both must change together. Searching runs checkArgs first, then hands searchArgs to
 * the flight list before pushing it.
 */
#include "features/travel/PlaneViewController/PlaneViewController.h"

#include "app/BaseListViewController.h"
#include "common/MsgHelp.h"
#include "common/Utils.h"
#include "features/travel/PlaneViewController/PlaneRules.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace {

// Spacing of the three field rows; the search button's position is derived from it too.
constexpr double kRowHeight = 44;

}  // namespace

void PlaneViewController::registerClass() {
    // The buttons made in viewDidLoad name their actions by these strings, so a rename must be
    // made in both places.
    fnd::Registry::define<PlaneViewController>("PlaneViewController")
        .method("submitAction:", [](PlaneViewController& self, const fnd::Arguments&) { self.submitAction(); })
        .method("goOrderHistory:", [](PlaneViewController& self, const fnd::Arguments&) { self.goOrderHistory(); });
}

void PlaneViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("机票预订");
    initBackTitle("back");
    // The bar holds the title and the order history button, so it is shown even if the previous
    // screen had hidden it.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, false);
    navigationItem()->setRightBarButtonItem(Utils::rightAddButtonItemWithTitle("我的订单", sharedSelf(), "goOrderHistory:"));
    const double width = view()->bounds().size.width;
    // Tags count from 1 and give the row's position: tags 1, 2 and 3 start at y 10, 54 and 98. The
    // 30-point field sits 7 below the row's top, which centres it in 44, and on a 320-point view
    // it runs from x 90 to 310.
    const auto field = [&](int tag, const char* title, const char* prompt) {
        const double y = 10 + (tag - 1) * kRowHeight;
        auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 80, kRowHeight));
        label->setText(title);
        view()->addSubview(label);
        auto made = ui::makeView<CustomTextField>(ui::Rect(90, y + 7, width - 100, 30));
        // textFieldShouldBeginEditing chooses the picker by this tag, so renumbering the rows
        // changes what they open.
        made->setTag(tag);
        made->setPlaceholder(prompt);
        made->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<PlaneViewController>()));
        view()->addSubview(made);
        return made;
    };
    startTextField = field(1, "出发机场", kStartPrompt);
    endTextField = field(2, "到达机场", kEndPrompt);
    dateTextField = field(3, "出发日期", kDatePrompt);
    // Lands at y 162, which is 20 below the end of the third row at 142.
    submitBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 30 + 3 * kRowHeight, width - 40, 44));
    submitBtn->setTitle(std::string("搜索"));
    submitBtn->setTitleColor(ui::Color::white());
    submitBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    submitBtn->layer().cornerRadius = 2;
    submitBtn->addTarget(sharedSelf(), "submitAction:", ui::ControlEventTouchUpInside);
    view()->addSubview(submitBtn);
    // The fields were just made anew without text; a code left from an earlier load would pass
    // checkArgs beside an empty field.
    startCode.clear();
    endCode.clear();
}

void PlaneViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    startTextField.reset();
    endTextField.reset();
    dateTextField.reset();
    submitBtn.reset();
}

bool PlaneViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    if (field.tag() == 1 || field.tag() == 2) {
        openAirports(field.tag() == 1);
    } else if (field.tag() >= 3) {
        showPickerView();
    }
    // Refusing every edit means the fields' texts change only through the picker callbacks, which
    // keeps names in step with codes and the day in its fixed format.
    return false;
}

void PlaneViewController::openAirports(bool isStartPlace) {
    auto picker = std::dynamic_pointer_cast<AirportViewController>(ui::LayoutRegistry::createScreen("AirportViewController"));
    if (!picker) return;
    picker->delegate = weakSelf<PlaneViewController>();
    // Tells the picker which end is being chosen; the selection callback takes the same flag, so
    // the form needn't remember which field was tapped. Both settings are made before the push.
    picker->isStartPlace = isStartPlace;
    if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void PlaneViewController::showPickerView() {
    auto navigation = navigationController();
    const std::shared_ptr<ui::View> host = navigation ? navigation->view() : view();
    // Made at the first tap and reused after that. It needs no tag, unlike a sheet shared by
    // several days, as this form has a single date.
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(host->bounds());
        pickerShadowView->setDelegate(weakSelf<PlaneViewController>());
        host->addSubview(pickerShadowView);
    }
    pickerShadowView->setPickerType(1);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

void PlaneViewController::datePickerView(DatePickerView&, fnd::Date selectedDate) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
    // The text has the 10 characters checkArgs requires, and searchArgs passes it on unchanged.
    if (dateTextField) dateTextField->setText(fnd::DateFormatter("yyyy-MM-dd", {}, "zh_Hans_CN").format(selectedDate));
}

// The clock is read at each request, so a form left open past midnight offers the new day as the
// earliest.
std::optional<fnd::Date> PlaneViewController::datePickerViewMinDate(DatePickerView&) { return fnd::Clock::date(); }

void PlaneViewController::datePickerViewHide(ui::View&) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
}

void PlaneViewController::airportViewControllerSelectAirport(AirportViewController&, const std::string& airportName,
                                                             const std::string& airportCode, bool isStartPlace) {
    // Compares with the opposite end's code. With "PEK" as departure, choosing "PEK" for arrival
    // shows the alert and leaves the arrival's old name and code as they were.
    if (airportCode == (isStartPlace ? endCode : startCode)) {
        MsgHelp::alertTitle(plane::kSameAirportTitle, plane::kSameAirport);
        return;
    }
    const auto& field = isStartPlace ? startTextField : endTextField;
    if (field) field->setText(airportName);
    (isStartPlace ? startCode : endCode) = airportCode;
}

bool PlaneViewController::checkArgs() {
    // Checked in the order of the rows, so the topmost gap is reported first. The code is tested,
    // not the visible name: "PEK" passes, and an end not chosen yet has length 0 and fails.
    if (fnd::text::utf16Length(startCode) != 3) {
        showErrorMsg(kStartPrompt);
        return false;
    }
    if (fnd::text::utf16Length(endCode) != 3) {
        showErrorMsg(kEndPrompt);
        return false;
    }
    if (!dateTextField || fnd::text::utf16Length(dateTextField->text()) < 10) {
        showErrorMsg(kDatePrompt);
        return false;
    }
    return true;
}

fnd::Dictionary PlaneViewController::searchArgs() const {
    // The cities are the airport names as the fields show them; plane::orderInfo later copies
    // startCity and endCity from such a search into the order.
    return fnd::Dictionary{{"startCode", startCode},
                           {"endCode", endCode},
                           {"date", dateTextField ? dateTextField->text() : std::string()},
                           {"startCity", startTextField ? startTextField->text() : std::string()},
                           {"endCity", endTextField ? endTextField->text() : std::string()}};
}

void PlaneViewController::submitAction() {
    if (!checkArgs()) return;
    auto list = std::dynamic_pointer_cast<BaseListViewController>(ui::LayoutRegistry::createScreen("AirListViewController"));
    if (!list) return;
    // Set before the push, so the list has its search when it appears.
    list->argDic = searchArgs();
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

// Needs no checkArgs and passes no arguments: the history form sets its own range to today when it
// loads.
void PlaneViewController::goOrderHistory() {
    auto history = ui::LayoutRegistry::createScreen("PlaneOrderViewController");
    if (!history) return;
    if (auto navigation = navigationController()) navigation->pushViewController(history, true);
}
