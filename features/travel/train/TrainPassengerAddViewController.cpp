/*
 * Collects one passenger's name, sex, ID number and phone and sends them as a new or a changed
 * entry, depending on whether passengerInfo is set. That record has to be there before the view
 * loads: viewDidLoad prefills the form from it, and a later one would change the request but not
 * the fields. The sex is kept in isMale by the two button handlers, while the texts are read from
 * the fields on saving. savePassengerInfo tests for blanks and calls savePassenger, which tests
 * the formats, sends the request and closes the screen after the reply.
 */
#include "features/travel/train/TrainPassengerAddViewController.h"

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/travel/train/TrainRules.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

namespace {

ui::ImagePtr picture(const std::string& name) {
    if (auto image = ui::Image::named(name)) return image;
    return ui::Image::make(name, {20, 20});
}

// Nothing is returned for an absent number, which lets savePassenger give up instead of sending an
// empty one.
std::optional<std::string> userMobile() {
    const fnd::Value value = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo");
    if (value.isNilOrNull()) return std::nullopt;
    return value.stringValue();
}

}  // namespace

void TrainPassengerAddViewController::registerClass() {
    fnd::Registry::define<TrainPassengerAddViewController>("TrainPassengerAddViewController");
}

void TrainPassengerAddViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("新增乘客");
    initBackTitle("back");
    const auto field = [&](ui::Rect frame, const char* placeholder) {
        auto made = ui::makeView<JXTextField>(frame);
        if (placeholder) made->setPlaceholder(placeholder);
        view()->addSubview(made);
        return made;
    };
    name = field(ui::Rect(90, 20, 210, 36), kNamePrompt);
    pidType = field(ui::Rect(90, 110, 210, 36), nullptr);
    pid = field(ui::Rect(90, 155, 210, 36), kPidPrompt);
    mobileNo = field(ui::Rect(90, 200, 210, 36), kPhonePrompt);
    mobileNo->setKeyboardType(ui::KeyboardType::PhonePad);
    maleBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(90, 65, 80, 36));
    maleBtn->setTitle(std::string("男"));
    femaleBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(180, 65, 80, 36));
    femaleBtn->setTitle(std::string("女"));
    // Has the same frame as the pidType field and is added to the view after it, so it lies on top
    // and a tap opens the picker.
    pidTypeBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(90, 110, 210, 36));
    pidTypeBtn->setAccessibilityLabel("证件类型");
    saveBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 260, 280, 44));
    saveBtn->setTitle(std::string("保存"));
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{maleBtn, femaleBtn, pidTypeBtn, saveBtn}) view()->addSubview(v);
    maleBtn->addAction([this] { maleBtnTouchDown(); }, ui::ControlEventTouchDown);
    femaleBtn->addAction([this] { femaleBtnTouchDown(); }, ui::ControlEventTouchDown);
    pidTypeBtn->addAction([this] { showPickView(); });
    saveBtn->addAction([this] { savePassengerInfo(); });

    // Filled before the branches below, since one searches the list and the other calls front(),
    // which needs an entry.
    pidTypes = {train::kIdCard};
    if (passengerInfo) {
        name->setText(train::recordText(*passengerInfo, "CNAME"));
        pidType->setText(train::recordText(*passengerInfo, "PIDTYPE"));
        pid->setText(train::recordText(*passengerInfo, "PID"));
        mobileNo->setText(train::recordText(*passengerInfo, "MOBILENO"));
        // Index 0 stays in force when the stored type is not in pidTypes.
        pickerSelectedIndex = 0;
        for (size_t i = 0; i < pidTypes.size(); ++i) {
            if (pidTypes[i] == train::recordText(*passengerInfo, "PIDTYPE")) pickerSelectedIndex = int(i);
        }
        // Any other value, an empty one included, selects female. Going through the tap handlers
        // sets the images and isMale together.
        if (train::recordText(*passengerInfo, "SEX") == "男") {
            maleBtnTouchDown();
        } else {
            femaleBtnTouchDown();
        }
    } else {
        pickerSelectedIndex = 0;
        pidType->setText(pidTypes.front());
        maleBtnTouchDown();
    }
    pidType->setEnabled(false);
}

void TrainPassengerAddViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    // The handlers and savePassengerInfo test these pointers because they are null from here until
    // the view is loaded again.
    name.reset();
    pidType.reset();
    pid.reset();
    mobileNo.reset();
    pidTypeBtn.reset();
    maleBtn.reset();
    femaleBtn.reset();
    saveBtn.reset();
    pidTypePickView.reset();
}

void TrainPassengerAddViewController::maleBtnTouchDown() {
    // Both buttons are redrawn on each tap, so one tick replaces the other.
    if (maleBtn) maleBtn->setImage(picture("tick_check.png"), ui::ControlStateNormal);
    if (femaleBtn) femaleBtn->setImage(picture("tick.png"), ui::ControlStateNormal);
    isMale = true;
}

void TrainPassengerAddViewController::femaleBtnTouchDown() {
    if (femaleBtn) femaleBtn->setImage(picture("tick_check.png"), ui::ControlStateNormal);
    if (maleBtn) maleBtn->setImage(picture("tick.png"), ui::ControlStateNormal);
    isMale = false;
}

std::string TrainPassengerAddViewController::pickerViewTitleForRow(ui::PickerView&, int row, int) {
    // The test for negative rows has to precede the cast, which would turn -1 into a huge index.
    return row >= 0 && row < int(pidTypes.size()) ? pidTypes[size_t(row)] : std::string();
}

void TrainPassengerAddViewController::showPickView() {
    auto sheet = fnd::make<ui::ActionSheet>("请选择证件类型",
                                            std::weak_ptr<ui::ActionSheetDelegate>(sharedSelf<TrainPassengerAddViewController>()),
                                            std::string("确认"));
    sheet->setTag(kSheetTag);
    pidTypePickView = ui::makeView<ui::PickerView>(ui::Rect(0, 40, 320, 216));
    pidTypePickView->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(sharedSelf<TrainPassengerAddViewController>()));
    pidTypePickView->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(sharedSelf<TrainPassengerAddViewController>()));
    // The data source and delegate are set first, because the reload asks them for rows and
    // titles; the current type is selected once those rows exist.
    pidTypePickView->reloadAllComponents();
    pidTypePickView->selectRow(pickerSelectedIndex, 0, false);
    sheet->addSubview(pidTypePickView);
    sheet->showInView(view());
}

void TrainPassengerAddViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int) {
    // The button index is not looked at: whichever button is pressed, the type at
    // pickerSelectedIndex is written to the field.
    if (pidType && pickerSelectedIndex >= 0 && pickerSelectedIndex < int(pidTypes.size())) {
        pidType->setText(pidTypes[size_t(pickerSelectedIndex)]);
    }
}

bool TrainPassengerAddViewController::checkUserRealName(const ui::TextField& field) const {
    // True means the name is refused, not accepted, which is the sense passChecks expects of a
    // condition.
    return train::refusedName(field.text());
}

void TrainPassengerAddViewController::savePassengerInfo() {
    if (!name || !pid || !mobileNo) return;
    // Blank fields are caught before the format checks, so they get their own prompt, the same
    // text as the placeholder, rather than a message about a bad format.
    if (!road::passChecks({{[&] { return name->text().empty(); }, kNamePrompt},
                           {[&] { return pid->text().empty(); }, kPidPrompt},
                           {[&] { return mobileNo->text().empty(); }, kPhonePrompt}})) {
        return;
    }
    savePassenger();
}

void TrainPassengerAddViewController::savePassenger() {
    const auto alert = road::alert("提示", "确定");
    // A mobile number (11 digits, the first a 1) and an 18-character ID number (17 digits, then a digit or
    // "X"): neither can hold the "|" or "^" the server joins the fields with.
    if (!road::passChecks({{[&] { return checkUserRealName(*name); }, train::kBadName},
                           {[&] { return !StringAdditions::isPhoneNumberString(mobileNo->text()); }, train::kBadPhone, alert},
                           {[&] { return !train::isPassengerPid(pid->text()); }, train::kBadPid, alert}})) {
        return;
    }
    const bool update = passengerInfo.has_value();
    const char* application = update ? train::kUpdateLinkMan : train::kSaveLinkMan;
    // application and update are captured by value, so the lambda does not depend on locals of
    // this method when it is run.
    const auto fill = [this, application, update]() -> std::optional<fnd::Dictionary> {
        fnd::Dictionary params =
            train::requestFields({{"application", std::string(application)}, {"mobileNo", userMobile()}});
        // Two fields were asked for. A size of 1 means that mobileNo had no value and was left
        // out, so no parameters are produced.
        if (params.size() < 2) return std::nullopt;
        // CID tells the server which entry to change; a new passenger has none to send.
        if (update) params.set("linkManNum", fnd::Value(train::recordText(*passengerInfo, "CID")));
        params.set("linkManName", fnd::Value(name->text()));
        params.set("linkManSex", fnd::Value(std::string(isMale ? "男" : "女")));
        // Matches the single entry of pidTypes. If another type is added there, this line has to
        // send the chosen one.
        params.set("cardType", fnd::Value(std::string(train::kIdCard)));
        params.set("cardNum", fnd::Value(pid->text()));
        params.set("linkManType", fnd::Value(std::string(train::kAdult)));
        params.set("linkManPhone", fnd::Value(mobileNo->text()));
        params.set("sequenceNum", fnd::Value(std::string("888")));
        params.set("obj_loading", fnd::Value(std::string(train::kWorkingText)));
        return params;
    };
    // The reply of another request shows nothing.
    const road::Request request =
        road::Request(application).fill(fill).check(road::ReplyCheck(application).ignoreOtherRequests());
    road::send(*this, request, [this](const fnd::Value& reply) {
        showInfo(road::textAt(reply, {"respDesc"}));
        // The delay leaves the message visible for a second before the screen closes. If the
        // controller is gone by then, the weak pointer yields nothing and no screen is popped.
        fnd::DispatchQueue::main().after(fnd::fromSeconds(1), [weak = weakSelf<TrainPassengerAddViewController>()] {
            auto self = weak.lock();
            if (!self) return;
            if (auto navigation = self->navigationController()) navigation->popViewControllerAnimated(true);
        });
    });
}
