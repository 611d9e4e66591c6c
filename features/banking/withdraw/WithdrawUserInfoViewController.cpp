/*
 * Runs the identity form of a withdrawal: the layout builds the views, viewDidLoad either queries
 * the server or shows the form, and viewWillAppear fills and locks the fields from the stored user
 * data. The replies of the query and of the update both arrive in takeReply, which hands them on
 * by the request they answer. `isGetCash` steers the start and the end of that path, so it must be
 * set before the view loads. `currentPickerType` tells the one shared picker which of two lists it
 * serves, so it must be set before the picker reloads.
 */
#include "features/banking/withdraw/WithdrawUserInfoViewController.h"

#include "accounts/WithProtocolViewController.h"
#include "app/SHHELPView.h"
#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/OEM.h"
#include "common/TextLimit.h"
#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

namespace {

constexpr const char* kClassName = "WithdrawUserInfoViewController";
constexpr const char* kPersonal = "个人用户";
constexpr size_t kIdentityLength = 18;

std::string userValue(std::string_view key) { return ModelUserInfo::valueOfUserInfoDicForKey(key).stringValue(); }

// Characters, not bytes: a number typed with other characters than digits still counts each one once.
size_t characters(const std::string& text) {
    size_t count = 0;
    // Counts the bytes that do not continue a UTF-8 sequence, that is, those whose top two bits
    // are not 10. "身" is E8 BA AB: E8 counts, BA and AB do not, which gives 1, while 18 ASCII
    // digits give 18.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// A missing field gives an empty text, so the check lists can name a prompt without testing the
// field first.
std::string placeholderOf(const std::shared_ptr<ui::TextField>& field) {
    return field ? field->placeholder() : std::string();
}

// A field the layout did not create counts as empty. The check lists lean on this: once the test
// has passed, the field pointer can be dereferenced.
bool emptyField(const std::shared_ptr<ui::TextField>& field) { return !field || OstrelUIViewController::checkEmpty(*field); }

std::shared_ptr<ui::TextField> textField(ui::View& parent, double y, const char* placeholder) {
    auto field = ui::makeView<ui::TextField>(ui::Rect(15, y, parent.bounds().size.width - 30, 40));
    field->setPlaceholder(placeholder);
    field->setBorderStyle(ui::BorderStyle::RoundedRect);
    parent.addSubview(field);
    return field;
}

std::shared_ptr<ui::Button> button(ui::View& parent, ui::Rect frame, const std::string& title,
                                   ui::Control::Action action) {
    auto b = ui::Button::make(ui::ButtonType::Custom, frame);
    // An empty title is left unset; the overlays on the two labels and the agreement tick are made
    // this way and get an accessibility label instead.
    if (!title.empty()) b->setTitle(title);
    b->setTitleColor(ui::Color::black());
    b->addAction(std::move(action));
    parent.addSubview(b);
    return b;
}

}  // namespace

WithdrawUserInfoViewController::WithdrawUserInfoViewController() { setTitle("提款到银行账户"); }

// The methods are reachable by name. "cancelSelectDate" and "confirmDate" are the names
// showDatePicker gives to the picker sheet, so both places must change together.
void WithdrawUserInfoViewController::registerClass() {
    fnd::Registry::define<WithdrawUserInfoViewController>(kClassName)
        .method("setIsGetCash:",
                [](WithdrawUserInfoViewController& s, const fnd::Arguments& args) {
                    if (!args.empty()) s.setIsGetCash(args[0].boolValue());
                })
        .method("isGetCash", [](WithdrawUserInfoViewController& s, const fnd::Arguments&) { return fnd::Value(s.isGetCash); })
        .method("refresh", [](WithdrawUserInfoViewController& s, const fnd::Arguments&) { s.refresh(); })
        .method("confirmDate", [](WithdrawUserInfoViewController& s, const fnd::Arguments&) { s.confirmDate(); })
        .method("cancelSelectDate",
                [](WithdrawUserInfoViewController& s, const fnd::Arguments&) { s.cancelSelectDate(); });
    // The views are stored in the controller's own fields as they are built, because the methods
    // reach them there. The button actions capture the bare controller pointer, so they add no
    // ownership cycle but must not run once the controller is gone.
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<WithdrawUserInfoViewController*>(&owner);
        // An owner of another type gets the empty root view, with no fields set.
        if (!s) return root;
        const double width = root->bounds().size.width;
        s->mainScrl = ui::makeView<ui::ScrollView>(root->bounds());
        s->mainScrl->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(s->mainScrl);
        ui::View& form = *s->mainScrl;

        s->accountTypeLabel = ui::makeView<JXLabel>(ui::Rect(15, 10, width - 140, 40));
        form.addSubview(s->accountTypeLabel);
        s->statusButton = button(form, ui::Rect(width - 120, 10, 105, 40), kStatus, [s] { s->checkRealName(); });
        // The untitled button takes the label's frame and is added after it, so it lies on top and
        // receives the taps meant for the label.
        s->accountTypeButton = button(form, s->accountTypeLabel->frame(), "", [s] { s->showUsrType(); });
        s->accountTypeButton->setAccessibilityLabel(kAccountKindLabel);

        s->usrView = ui::makeView<ui::View>(ui::Rect(0, 55, width, 185));
        form.addSubview(s->usrView);
        ui::View& usr = *s->usrView;
        s->realNameTxt = textField(usr, 0, kNamePrompt);
        s->usrCardNoTextField = ui::makeView<JXLabel>(ui::Rect(15, 45, width - 30, 40));
        usr.addSubview(s->usrCardNoTextField);
        s->usrCardNoTypeButton = button(usr, s->usrCardNoTextField->frame(), "", [s] { s->showCardType(); });
        s->usrCardNoTypeButton->setAccessibilityLabel(kDocumentLabel);
        s->usrCardNoField = ui::makeView<JXTextField>(ui::Rect(15, 90, width - 30, 40));
        s->usrCardNoField->setPlaceholder(kNumberPrompt);
        s->usrCardNoField->setBorderStyle(ui::BorderStyle::RoundedRect);
        usr.addSubview(s->usrCardNoField);
        // Same frame as usrCardNoField; hiding this one keeps the two from covering each other.
        s->certPidTxt = ui::makeView<LongNumberField>(s->usrCardNoField->frame());
        s->certPidTxt->setPlaceholder(kNumberPrompt);
        s->certPidTxt->setHidden(true);
        usr.addSubview(s->certPidTxt);
        s->emailTxt = textField(usr, 135, kEmailPrompt);
        s->emailTxt->setKeyboardType(ui::KeyboardType::EmailAddress);

        s->buttomView = ui::makeView<ui::View>(ui::Rect(0, 250, width, 190));
        form.addSubview(s->buttomView);
        ui::View& bottom = *s->buttomView;
        s->checkButton = button(bottom, ui::Rect(15, 0, 30, 30), "", [s] { s->check(); });
        s->checkButton->setAccessibilityLabel(kAgreementTick);
        s->readButton = button(bottom, ui::Rect(50, 0, width - 65, 30), kAgreement, [s] { s->read(); });
        s->nextBtn = button(bottom, ui::Rect(15, 40, width - 30, 44), kSubmit, [s] { s->nextBtnClick(); });
        s->nextBtn->setTitleColor(ui::Color::white());
        s->helpInfo = SHHELPView::initWithFrame(ui::Rect(10, 95, width - 20, 0), "withdrawUserInfo", true);
        bottom.addSubview(s->helpInfo);

        // Starts at the same height as buttomView, because the two are alternatives:
        // viewWillAppear shows the submit area while the details can be edited and this notice
        // once they are locked.
        s->buttom2View = ui::makeView<ui::View>(ui::Rect(0, 250, width, 60));
        s->buttom2View->setHidden(true);
        form.addSubview(s->buttom2View);
        auto locked = ui::makeView<ui::Label>(ui::Rect(15, 0, width - 30, 44));
        locked->setText(kLocked);
        s->buttom2View->addSubview(locked);

        // The picker is created here but not added to the form; showDatePicker hands it to the
        // sheet on first use.
        s->datePicker = ui::makeView<ui::PickerView>(ui::Rect(0, 0, width, 216));
        return root;
    });
}

void WithdrawUserInfoViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    initBackTitle("back");
    for (const auto& label : {usrCardNoTextField, accountTypeLabel}) {
        if (label) label->setTextColor(Utils::colorWithHexString("6f7278").value_or(ui::Color::black()));
    }
    if (usrCardNoTextField) usrCardNoTextField->setText("身份证");
    // The cast gives the list a single element type, which a braced list in a range-for needs.
    // certPidTxt is left out, as nobody types into it.
    for (const auto& field : {realNameTxt, emailTxt, std::static_pointer_cast<ui::TextField>(usrCardNoField)}) {
        // The delegate is passed as a weak pointer: the controller owns the fields, and a strong
        // one back would keep both alive.
        if (field) field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(sharedSelf<WithdrawUserInfoViewController>()));
    }
    if (mainScrl) {
        // The form stays hidden until it is known whether it is needed; on the withdrawal road
        // showForm reveals it after the reply.
        mainScrl->setHidden(true);
        mainScrl->setContentSize(ui::Size{320, 460});
    }
    // Moves the user area directly under the account label: from 55 in the layout to 50, the
    // label's top of 10 plus its height of 40. This has to precede applyAccountKind, which stacks
    // the lower areas from this frame.
    if (usrView && accountTypeLabel) {
        ui::Rect frame = usrView->frame();
        frame.origin.y = accountTypeLabel->frame().maxY();
        usrView->setFrame(frame);
    }
    // One document kind, whose code "01" is also the certType that nextBtnClick sends.
    cardTypes = fnd::Array{fnd::Value(fnd::Dictionary{{"name", "身份证"}, {"code", "01"}})};
    // Reads `isGetCash` once; a value set after this point still decides where a successful update
    // leads, but no longer whether the query is sent.
    if (isGetCash) {
        requestUserInfo();
    } else if (mainScrl) {
        mainScrl->setHidden(false);
    }
    currentPickerType = 0;
    type = 0;
    applyAccountKind();
    if (checkButton) checkButton->setImage(ui::Image::named("btn_sign_agree_selected.png"), ui::ControlStateSelected);
    if (nextBtn) {
        if (auto parent = nextBtn->superview()) parent->bringSubviewToFront(nextBtn.get());
        nextBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        nextBtn->layer().cornerRadius = 2;
    }
}

// Stacks the two lower areas below the user area and fits the scroll height to the lower end of
// the taller one. With the layout's sizes the user area ends at 50 + 185 = 235, so both areas
// start at 245; buttomView ends at 435 and the content becomes 445 high. Running it again gives
// the same result, so confirmDate may repeat it.
void WithdrawUserInfoViewController::applyAccountKind() {
    if (usrView) usrView->setHidden(false);
    const double below = usrView ? usrView->frame().maxY() + 10 : 0;
    double bottom = below;
    for (const auto& area : {buttomView, buttom2View}) {
        if (!area) continue;
        ui::Rect frame = area->frame();
        frame.origin.y = below;
        area->setFrame(frame);
        bottom = std::max(bottom, frame.maxY());
    }
    // The width set in viewDidLoad is kept; only the height is replaced.
    if (mainScrl) mainScrl->setContentSize(ui::Size{mainScrl->contentSize().width, bottom + 10});
    if (accountTypeLabel) accountTypeLabel->setText(kPersonal);
}

void WithdrawUserInfoViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // The stored details are filled in for the user type "00"; for another type the fields keep
    // their contents.
    if (userValue("userType") == "00") {
        if (realNameTxt) realNameTxt->setText(userValue("realName"));
        if (usrCardNoField) usrCardNoField->setText(userValue("certPid"));
        if (emailTxt) emailTxt->setText(userValue("email"));
    }
    // The flags "0" and "4" leave the fields open and show the submit area. Any other text, an
    // empty one included, locks the fields and shows the notice instead. The status button belongs
    // to neither area and stays in both cases.
    const std::string flag = userValue("authenFlag");
    const bool editable = flag == "0" || flag == "4";
    for (const auto& field : {realNameTxt, emailTxt, std::static_pointer_cast<ui::TextField>(usrCardNoField)}) {
        if (field) field->setEnabled(editable);
    }
    if (buttomView) buttomView->setHidden(!editable);
    if (buttom2View) buttom2View->setHidden(editable);
}

void WithdrawUserInfoViewController::requestUserInfo() {
    road::send(*this,
               road::Request(kQuery, {{"mobileNo", userValue("mobileNo")}, {"obj_loading", "正在获取资料,请稍候..."}}),
               [this](const road::Reply& reply) { takeReply(reply.dictionary); });
}

// Common end of the query and the update. No dictionary means that no usable answer came, and the
// screen then closes itself, whichever of the two was asked; otherwise the reply goes to the
// handler of its request.
void WithdrawUserInfoViewController::takeReply(const std::optional<fnd::Dictionary>& reply) {
    isLoad = false;
    if (!reply) {
        showErrorMsg("网络错误，请稍后重试");
        // The message stays up for two seconds before the screen leaves. The weak pointer makes
        // the delayed call do nothing if the screen is gone by then.
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kLeaveDelaySeconds),
                                               [weak = weakSelf<WithdrawUserInfoViewController>()] {
                                                   if (auto self = weak.lock()) self->goBack();
                                               });
        return;
    }
    // A refused query says nothing: the form asks for the details.
    static const road::ReplyCheck queryCheck = road::ReplyCheck(kQuery).sink(road::silent());
    // A refused query has no checked value, so an empty one is passed on; it holds no name and
    // therefore ends in showForm.
    if (queryCheck.answers(reply)) return handleQueryUserCash(queryCheck.check(reply).value_or(fnd::Value()));
    handleUserUpdateInfo(*reply);
}

void WithdrawUserInfoViewController::handleQueryUserCash(const fnd::Value& reply) {
    // A legal name on record: the card list takes this screen's place, which is never shown. An empty name
    // counts as none, and so does a refused query.
    const fnd::Value& name = reply["realName"];
    if (name.isText() && !name.stringValue().empty()) {
        ModelUserInfo::setValueOfUserInfo(name, "realName");
        // Held weakly, so a screen closed within the 0.4 seconds opens no list.
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kListDelaySeconds),
                                               [weak = weakSelf<WithdrawUserInfoViewController>()] {
                                                   if (auto self = weak.lock()) self->showList();
                                               });
        return;
    }
    showForm();
}

void WithdrawUserInfoViewController::showForm() {
    if (!mainScrl) return;
    // The alpha goes to 0 before the form is unhidden, otherwise it would flash at full strength
    // before fading in. The animation holds the form itself, not the controller.
    mainScrl->setAlpha(0);
    mainScrl->setHidden(false);
    ui::Animation::animate(kFadeSeconds, [form = mainScrl] { form->setAlpha(1); });
}

void WithdrawUserInfoViewController::showList() {
    // The navigation controller is fetched before the pop, because a popped screen may no longer
    // find it. After the pop only locals are used, so it does not matter if this controller is
    // released by then.
    auto navigation = navigationController();
    if (!navigation) return;
    auto list = ui::LayoutRegistry::createScreen("WithdrawCardTableViewController");
    // The pop is not animated, so the user sees a single transition, the push of the list. Without
    // a list the screen is still popped.
    navigation->popViewControllerAnimated(false);
    if (list) navigation->pushViewController(list, true);
}

void WithdrawUserInfoViewController::nextBtnClick() {
    // Validates and collects in one step: it returns the fields to send, or nothing when a check
    // fails.
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        const std::string number = usrCardNoField ? usrCardNoField->text() : std::string();
        const std::string email = emailTxt ? emailTxt->text() : std::string();
        // The order matters: realNameTxt is dereferenced in the second check, after the first has
        // ruled out a missing field, and an absent number gets its own message before the length
        // is tested. A number of 17 characters ends at the length check and the e-mail address is
        // not looked at.
        if (!road::passChecks({
                {[&] { return emptyField(realNameTxt); }, placeholderOf(realNameTxt)},
                {[&] { return !textlimits::kPersonName.accepts(realNameTxt->text()); }, "请输入正确的姓名"},
                {[&] { return number.empty(); }, placeholderOf(certPidTxt)},
                {[&] { return characters(number) != kIdentityLength; }, "用户证件号码错误"},
                {[&] { return emptyField(emailTxt); }, placeholderOf(emailTxt)},
                {[&] { return !StringAdditions::isEmailString(email); }, "请填写正确的邮箱"},
            }))
            return std::nullopt;
        // As typed: nothing is trimmed; the agreement tick is not asked.
        return fnd::Dictionary{{"mobileNo", userValue("mobileNo")},
                               {"realName", realNameTxt->text()},
                               {"certPid", number},
                               {"email", email},
                               {"certType", "01"},
                               {"obj_loading", "请稍候..."}};
    };
    road::send(*this, road::Request(kUpdate).fill(fill),
               [this](const road::Reply& reply) { takeReply(reply.dictionary); });
}

void WithdrawUserInfoViewController::handleUserUpdateInfo(const fnd::Dictionary& reply) {
    const road::ReplyCheck check(kUpdate);
    // The flag an update reply brings is kept whether the server took the details or not; the reply of
    // another request shows its message.
    const fnd::Value& flag = reply["authenFlag"];
    // Stored ahead of the check below, which returns on a refusal. The open or locked state of the
    // fields follows the new flag at the next viewWillAppear.
    if (check.answers(reply) && !flag.isNilOrNull()) ModelUserInfo::setValueOfUserInfo(flag, "authenFlag");
    if (!check.check(reply)) return;
    // The number is taken from the field, since it is not read from the reply; the name is
    // replaced only if the reply carries one.
    ModelUserInfo::setValueOfUserInfo(fnd::Value(usrCardNoField ? usrCardNoField->text() : std::string()), "certPid");
    if (!reply["realName"].isNilOrNull()) ModelUserInfo::setValueOfUserInfo(reply["realName"], "realName");
    // On the withdrawal road the form's work ends here; the other road confirms the update and
    // goes on to the photo upload.
    if (isGetCash) {
        showList();
        return;
    }
    showErrorMsg("用户信息更新成功");
    auto upload = ui::LayoutRegistry::createScreen("UploadPhotoViewController");
    auto navigation = navigationController();
    if (!upload || !navigation) return;
    // The upload screen is known here by name alone, so it is asked whether it has the setter
    // before the call.
    if (fnd::Registry::responds(*upload, "setIsFromUserDetailInfo:")) {
        fnd::Registry::call(*upload, "setIsFromUserDetailInfo:", {fnd::Value(true)});
    }
    navigation->pushViewController(upload, true);
}

// Opens the picker for the flag "0" only; with another flag a tap on the account label does
// nothing. The list is chosen before showDatePicker, whose reload asks for rows by it.
void WithdrawUserInfoViewController::showUsrType() {
    if (userValue("authenFlag") != "0") return;
    currentPickerType = 0;
    showDatePicker();
}

void WithdrawUserInfoViewController::showCardType() {
    if (userValue("authenFlag") != "0") return;
    currentPickerType = 1;
    showDatePicker();
}

// Closes the keyboard, builds the sheet on first use and shows it. Later calls reuse the sheet, so
// the picker's data source and delegate are attached once.
void WithdrawUserInfoViewController::showDatePicker() {
    if (view()) view()->endEditing(true);
    if (!dateView && view()) {
        if (datePicker) {
            datePicker->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(sharedSelf<WithdrawUserInfoViewController>()));
            datePicker->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(sharedSelf<WithdrawUserInfoViewController>()));
            datePicker->showsSelectionIndicator = true;
        }
        dateView = std::make_unique<banking::PickerSheet>(*view(), datePicker, sharedSelf(), "", "cancelSelectDate",
                                                          "confirmDate");
    }
    // One picker serves both lists, so it is reloaded at each opening; otherwise it could show the
    // rows of the previous list. The account list reopens on the confirmed kind, the document list
    // on its first row.
    if (datePicker) {
        datePicker->reloadAllComponents();
        datePicker->selectRow(currentPickerType == 0 ? type : 0, 0, false);
    }
    if (dateView) dateView->show();
}

void WithdrawUserInfoViewController::confirmDate() {
    if (dateView) dateView->hide();
    if (currentPickerType != 0) return;  // one document kind: nothing changes on the personal form
    // A negative row, such as -1 for no selection, becomes 0, as does a missing picker.
    type = datePicker ? std::max(0, datePicker->selectedRowInComponent(0)) : 0;
    applyAccountKind();
}

void WithdrawUserInfoViewController::cancelSelectDate() {
    if (dateView) dateView->hide();
}

int WithdrawUserInfoViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) {
    return currentPickerType == 0 ? 1 : int(cardTypes.size());
}

std::string WithdrawUserInfoViewController::pickerViewTitleForRow(ui::PickerView&, int row, int) {
    if (currentPickerType == 0) return kPersonal;
    // The sign is tested before the cast, since -1 would turn into a huge index. A row outside the
    // list gives an empty title.
    return row >= 0 && size_t(row) < cardTypes.size() ? cardTypes[size_t(row)]["name"].stringValue() : std::string();
}

void WithdrawUserInfoViewController::check() {
    if (checkButton) checkButton->setSelected(!checkButton->isSelected());
}

// Put together at each call, with the name looked up from OEM inserted into the second clause.
std::string WithdrawUserInfoViewController::agreementText() {
    return "1、使用本服务前需实名注册，实名注册信息一经提交不可修改，如确需修改信息，请致电客服热线。\n"
           "2、实名注册成功即可提取" +
           OEM::valueFor("name").stringValue() +
           "账户内的资金到指定银行账户，银行账户户名需为用户本人。\n"
           "3、账户内信用卡支付的资金不可提款，仅可用于消费支付。\n";
}

void WithdrawUserInfoViewController::read() {
    // Opening the agreement also ticks it, and this happens even if the agreement screen cannot be
    // created. Unlike check(), it does not toggle, so reading twice leaves the tick set.
    if (checkButton) checkButton->setSelected(true);
    auto agreement = std::dynamic_pointer_cast<WithProtocolViewController>(
        ui::LayoutRegistry::createScreen("WithProtocolViewController"));
    auto navigation = navigationController();
    if (!agreement || !navigation) return;
    agreement->text = agreementText();
    navigation->pushViewController(agreement, true);
}

// Asks for the name and number alone, as the status screen is given nothing else. The e-mail
// address and the form of the name are not checked here, and nothing is sent from this screen.
void WithdrawUserInfoViewController::checkRealName() {
    const std::string number = usrCardNoField ? usrCardNoField->text() : std::string();
    if (!road::passChecks({
            {[&] { return emptyField(realNameTxt); }, placeholderOf(realNameTxt)},
            {[&] { return number.empty(); }, placeholderOf(certPidTxt)},
            {[&] { return characters(number) != kIdentityLength; }, "请输入证件号码"},
        }))
        return;
    auto status = ui::LayoutRegistry::createScreen("CheckRealNameController");
    auto navigation = navigationController();
    if (!status || !navigation) return;
    // Both values are set before the push, through methods called by name.
    fnd::Registry::call(*status, "setName:", {fnd::Value(realNameTxt->text())});
    fnd::Registry::call(*status, "setCardNO:", {fnd::Value(number)});
    navigation->pushViewController(status, true);
}

// Fields are told apart by address. Return in the e-mail field moves the focus nowhere, and the
// result is true for any field.
bool WithdrawUserInfoViewController::textFieldShouldReturn(ui::TextField& field) {
    // The name moves on to the identity number, the number to the e-mail address.
    if (realNameTxt && &field == realNameTxt.get()) focusLater(usrCardNoField);
    else if (usrCardNoField && &field == usrCardNoField.get()) focusLater(emailTxt);
    return true;
}

// The focus moves from the run loop 0.1 seconds later, after the return key has been handled. The
// field is held weakly and is skipped if it is gone by then, as is a null one.
void WithdrawUserInfoViewController::focusLater(const std::shared_ptr<ui::TextField>& field) {
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kFocusDelaySeconds),
                                           [weak = std::weak_ptr<ui::TextField>(field)] {
                                               if (auto f = weak.lock()) f->becomeFirstResponder();
                                           });
}
