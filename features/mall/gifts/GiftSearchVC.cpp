/*
 * Asks the server for the packs sent or received between two dates and passes a non-empty answer
 * to a new GiftListVC. The registered layout fills the screen's fields first, then viewDidLoad
 * connects both date fields to one shared picker and one toolbar. Because those are shared, the
 * toolbar's actions look for the field that is being edited. giftType has to be set before the
 * view loads and selects the title, the request and the array that the reply goes into.
 */
#include "features/mall/gifts/GiftSearchVC.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/mall/gifts/GiftBagRecord.h"
#include "features/mall/gifts/GiftListVC.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

namespace {
constexpr const char* kSent = "DVGetSenderTradeInfo";
constexpr const char* kReceived = "DVGetRecverTradeInfo";
constexpr double kTimeoutSeconds = 30;
}  // namespace

void GiftSearchVC::registerClass() {
    using A = const fnd::Arguments&;
    fnd::Registry::define<GiftSearchVC>("GiftSearchVC")
        .method("doneEditing:", [](GiftSearchVC& s, A) { s.doneEditing(); })
        .method("cancelEditing:", [](GiftSearchVC& s, A) { s.cancelEditing(); });
    ui::LayoutRegistry::add("GiftSearchVC", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<GiftSearchVC*>(&owner);
        // An owner of another class gets an empty root view, since there are no fields to fill.
        if (!screen) return root;
        const auto self = owner.shared_from_this();
        screen->txtFeildStartDate = ui::makeView<ui::TextField>(ui::Rect(20, 30, 280, 36));
        screen->txtFeildStartDate->setPlaceholder("开始日期");
        screen->txtFeildEndDate = ui::makeView<ui::TextField>(ui::Rect(20, 80, 280, 36));
        screen->txtFeildEndDate->setPlaceholder("结束日期");
        auto picker = ui::makeView<ui::DatePicker>(ui::Rect(0, 0, root->bounds().size.width, 216));
        // Both members point to the same picker: viewDidLoad sets the mode through datePicker,
        // while the dates are read and set through customInput.
        screen->customInput = picker;
        screen->datePicker = picker;
        screen->accessoryView = ui::makeView<ui::Toolbar>(ui::Rect(0, 0, root->bounds().size.width, 44));
        // The two action texts must match the names registered above. The flexible space pushes
        // the cancel button to the left and the done button to the right.
        screen->accessoryView->setItems(
            {fnd::make<ui::BarButtonItem>("取消", ui::BarButtonItemStyle::Plain, self, "cancelEditing:"),
             fnd::make<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr, ""),
             fnd::make<ui::BarButtonItem>("完成", ui::BarButtonItemStyle::Done, self, "doneEditing:")});
        auto search = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 140, 280, 44));
        search->setTitle(std::string("查询"));
        search->addAction([screen] { screen->searchGift(); });
        root->addSubview(screen->txtFeildStartDate);
        root->addSubview(screen->txtFeildEndDate);
        root->addSubview(search);
        return root;
    });
}

void GiftSearchVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    if (giftType == 0) setTitle("送出的红包");
    if (giftType == 1) setTitle("收到的红包");
    // The fields stay null when the layout did not fill them, and everything below uses them.
    if (!txtFeildStartDate) return;
    datePicker->setMode(ui::DatePickerMode::Date);
    for (const auto& field : {txtFeildStartDate, txtFeildEndDate}) {
        field->resignFirstResponder();
        textFeildIndent(*field);
        field->setDelegate(weakSelf<GiftSearchVC>());
        field->setInputView(customInput);
        field->setInputAccessoryView(accessoryView);
        field->setClearButtonMode(ui::ViewMode::WhileEditing);
        field->setBackgroundColor(ui::Color::pattern("searchBack.png"));
    }
    const fnd::Date now = fnd::Clock::date();
    // The default period is 30 * 86400 = 2592000 seconds, so on 31 March the start field shows 1
    // March.
    txtFeildStartDate->setText(DateToString(fnd::Date{now.secondsSince1970 - kDefaultPeriodSeconds}));
    txtFeildEndDate->setText(DateToString(now));
}

// The picker starts from the current date at each edit, not from the date already in the field.
void GiftSearchVC::textFieldDidBeginEditing(ui::TextField&) { customInput->setDate(fnd::Clock::date()); }

void GiftSearchVC::doneEditing() {
    for (const auto& field : {txtFeildStartDate, txtFeildEndDate}) {
        // The picker's date goes only to the field being edited, and the loop stops there. With
        // neither field in editing, nothing changes.
        if (!field->isEditing()) continue;
        field->setText(DateToString(customInput->date()));
        field->resignFirstResponder();
        return;
    }
}

void GiftSearchVC::cancelEditing() {
    for (const auto& field : {txtFeildStartDate, txtFeildEndDate}) {
        if (field->isEditing()) {
            // Ends the editing without touching the text, so the earlier date stays.
            field->resignFirstResponder();
            return;
        }
    }
}

int GiftSearchVC::compareDate(const std::string& first, const std::string& second) const {
    return gifts::compareDate(first, second);
}

void GiftSearchVC::searchGift() {
    const std::string& start = txtFeildStartDate->text();
    const std::string& end = txtFeildEndDate->text();
    // The result -1 means that the start is later than the end: 5 May to 3 May is refused, while
    // the same day twice gives 0 and is accepted.
    if (!road::passChecks({{[&] { return start.empty() || end.empty(); }, "请选择日期"},
                           {[&] { return compareDate(start, end) == -1; }, "结束日期不能早于开始日期"}})) {
        return;
    }
    const bool sent = giftType == 0;
    // A date text that cannot be converted is sent as an empty string by the request below.
    const char* application = sent ? kSent : kReceived;
    // An unreadable reply shows the empty message.
    const road::Request request =
        road::Request(application, {{"startDate", stringToTimeToStringFormat2(start).value_or("")},
                                    {"endDate", stringToTimeToStringFormat2(end).value_or("")},
                                    {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                    {"obj_loading", "发送请求中,请稍候..."}})
            .check(road::ReplyCheck(application).unreadable(""))
            .unswitched()
            .timeout(fnd::fromSeconds(kTimeoutSeconds));
    // The direction is copied into the callback, so the reply is read as the kind that was asked
    // for.
    road::send(*this, request, [this, sent](const fnd::Value& root) {
        const fnd::Value& list = root["list"];
        // A missing list, a value that is not an array and an empty array are treated alike: a
        // message is shown and this screen stays.
        if (!list.isArray() || list.count() == 0) {
            showErrorMsg(sent ? "此时间段没有送出的红包" : "此时间段没有收到的红包");
            return;
        }
        auto next = fnd::make<GiftListVC>();
        // The type and its array must agree, and both are set before the push because the list
        // screen reads them when it loads its table.
        next->giftListType = sent ? 0 : 1;
        (sent ? next->arraySentData : next->arrayReceiveData) = *list.array();
        if (auto navigation = navigationController()) navigation->pushViewController(next, true);
    });
}
