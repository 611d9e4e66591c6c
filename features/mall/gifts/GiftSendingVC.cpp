/*
 * Collects a recipient's number entered twice, an amount, a greeting and a picture, and turns them
 * into an order for road::pay. Finishing a number field looks up the recipient's name for display.
 * The send button checks the form and shows a confirmation alert, and only the alert's confirm
 * button starts the payment. The picture panel waits below the screen: chooseClicked raises it,
 * and btnClicked takes the choice and lowers it. The order is built from the fields and blessType
 * as they are when the alert closes.
 */
#include "features/mall/gifts/GiftSendingVC.h"

#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "features/mall/gifts/GiftBagRecord.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

namespace {

// The order matters: the index is also the button's tag, the number in the picture's file name and
// the key used by btnClicked.
constexpr const char* kPictureNames[12] = {"双子", "双鱼", "处女", "天秤", "天蝎", "射手",
                                           "巨蟹", "水瓶", "狮子", "白羊", "金牛", "摩羯"};

// The form of both layouts; the tall one leaves more room between the rows.
ui::ViewPtr buildForm(fnd::Object& owner, double gap) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    auto* screen = dynamic_cast<GiftSendingVC*>(&owner);
    // An owner of another class gets an empty root view, and viewDidLoad stops early when the
    // form's views are absent.
    if (!screen) return root;
    auto& s = *screen;
    s.createPaySv = ui::makeView<ui::ScrollView>(root->bounds());
    root->addSubview(s.createPaySv);
    double y = 15;
    // Gives the top of the next row and moves y past it. With a gap of 10 the tops are 15, 61,
    // 107, 141, 187 and 287; with 18 they are 15, 69, 123, 165, 219 and 327.
    auto next = [&](double height) {
        const double top = y;
        y += height + gap;
        return top;
    };
    s.txtFeildMobile1 = ui::makeView<ui::TextField>(ui::Rect(20, next(36), 230, 36));
    s.txtFeildMobile1->setPlaceholder("请输入收款人手机号码");
    s.txtFeildMobile1->setKeyboardType(ui::KeyboardType::NumberPad);
    // Lets textFieldDidEndEditing tell the first number field from the second.
    s.txtFeildMobile1->setTag(GiftSendingVC::kFirstMobileTag);
    // The top is read from the field's frame, because another call of next would start a new row.
    s.btnMobile1 = ui::Button::make(ui::ButtonType::Custom, ui::Rect(255, s.txtFeildMobile1->frame().origin.y, 50, 36));
    s.btnMobile1->setTitle(std::string("本机"));
    s.btnMobile1->addAction([&s] { s.pickSelf(); });
    s.txtFeildMobile2 = ui::makeView<ui::TextField>(ui::Rect(20, next(36), 230, 36));
    s.txtFeildMobile2->setPlaceholder("请再次输入收款人手机号码");
    s.txtFeildMobile2->setKeyboardType(ui::KeyboardType::NumberPad);
    s.btnMobile2 = ui::Button::make(ui::ButtonType::Custom, ui::Rect(255, s.txtFeildMobile2->frame().origin.y, 50, 36));
    s.btnMobile2->setTitle(std::string("通讯录"));
    s.btnMobile2->addAction([&s] { s.pickAbClick(); });
    // The caption and the name share one row, so next is called once for both.
    const double receiverTop = next(24);
    s.labelReceiver2 = ui::makeView<ui::Label>(ui::Rect(20, receiverTop, 80, 24));
    s.labelReceiver2->setText("收款人姓名:");
    s.labelReceiver = ui::makeView<ui::Label>(ui::Rect(100, receiverTop, 200, 24));
    s.txtFieldMoney = ui::makeView<MoneyTextField>(ui::Rect(20, next(36), 280, 36));
    s.txtFieldMoney->setPlaceholder("请输入礼包金额");
    const double wordsTop = next(90);
    s.viewBackofTxtView = ui::makeView<ui::View>(ui::Rect(20, wordsTop, 200, 90));
    s.txtViewGiftWords = ui::makeView<ui::TextView>(ui::Rect(0, 0, 200, 90));
    s.txtViewGiftWords->setAccessibilityLabel("祝福语");
    s.txtViewGiftWords->setText("祝你幸福快乐！");
    s.viewBackofTxtView->addSubview(s.txtViewGiftWords);
    // The 70-point picture and the 20-point button under it together match the 90-point height of
    // the greeting box.
    s.imageView = ui::makeView<ui::ImageView>(ui::Rect(230, wordsTop, 70, 70));
    s.btnChooseGift = ui::Button::make(ui::ButtonType::Custom, ui::Rect(230, wordsTop + 70, 70, 20));
    s.btnChooseGift->setTitle(std::string("选择礼包"));
    s.btnChooseGift->addAction([&s] { s.chooseClicked(); });
    s.btnSendGift = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, next(44), 280, 44));
    s.btnSendGift->setTitle(std::string("送出礼包"));
    s.btnSendGift->addAction([&s] { s.nextBtnClick(); });
    for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{s.txtFeildMobile1, s.btnMobile1, s.txtFeildMobile2, s.btnMobile2,
                                                         s.labelReceiver2, s.labelReceiver, s.txtFieldMoney,
                                                         s.viewBackofTxtView, s.imageView, s.btnChooseGift,
                                                         s.btnSendGift}) {
        s.createPaySv->addSubview(v);
    }
    return root;
}

}  // namespace

// The layout name has to be known before the base class is constructed, so the screen is measured
// here. Only a scale of exactly 2 with a height of 568 points takes the roomier layout; a scale of
// 3 takes the ordinary one.
GiftSendingVC::GiftSendingVC()
    : VarnelViewController(ui::Screen::scale() == 2.0 && ui::Screen::bounds().size.height == 568 ? "GiftSendingVC5s"
                                                                                                  : "GiftSendingVC") {}

void GiftSendingVC::registerClass() {
    fnd::Registry::define<GiftSendingVC>("GiftSendingVC").method(
        "SingleTap:", [](GiftSendingVC& s, const fnd::Arguments&) { s.SingleTap(); });
    // Both names build the same form and differ only in the gap, so a change in buildForm reaches
    // both layouts.
    ui::LayoutRegistry::add("GiftSendingVC", [](fnd::Object& owner) { return buildForm(owner, 10); });
    ui::LayoutRegistry::add("GiftSendingVC5s", [](fnd::Object& owner) { return buildForm(owner, 18); });
}

void GiftSendingVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("免费送礼包");
    initBackTitle("back");
    isHide = false;
    // Used for the order until btnClicked replaces it with the value for the chosen picture.
    blessType = "9";
    if (!createPaySv) return;
    createPaySv->setScrollDelegate(weakSelf<GiftSendingVC>());
    txtFieldMoney->setMaxNumber(kMaxNumber);
    // Only the two number fields report to this screen here, since the end of their editing starts
    // the name lookup.
    for (const auto& field : {txtFeildMobile1, txtFeildMobile2}) {
        field->setDelegate(weakSelf<GiftSendingVC>());
    }
    // The money field is converted to the base pointer so that the list has one element type.
    for (const std::shared_ptr<ui::TextField>& field : {txtFeildMobile1, txtFeildMobile2,
                                                        std::shared_ptr<ui::TextField>(txtFieldMoney)}) {
        textFeildIndent(*field);
        field->setClearButtonMode(ui::ViewMode::WhileEditing);
        field->setBackgroundColor(ui::Color::pattern("textFeildBack"));
    }
    txtViewGiftWords->setDelegate(weakSelf<GiftSendingVC>());
    // Makes giftsView, which movePanel uses without a null check, so this has to run before a
    // button or a scroll can move the panel.
    buildGiftsView();
    view()->setBackgroundColor(ui::Color::pattern("viewBackImage.jpeg"));
    viewBackofTxtView->setBackgroundColor(ui::Color::pattern("giftWords"));
    btnMobile1->setBackgroundImage(imageName("mobile1"));
    btnMobile2->setBackgroundImage(imageName("mobile2"));
    btnChooseGift->setBackgroundImage(imageName("chooseGift"));
    btnSendGift->setBackgroundImage(imageName("sendMoneyButtonBack"));
    imageView->setImage(gifts::picture("image9", {70, 70}));
    const ui::Rect screen = ui::Screen::bounds();
    // The content is 150 points taller than the screen, so the form can be scrolled even where it
    // would fit.
    createPaySv->setContentSize(ui::Size{screen.size.width, screen.size.height + 150});
    createPaySv->addGestureRecognizer(ui::GestureRecognizer::tap(sharedSelf(), "SingleTap:"));
}

void GiftSendingVC::buildGiftsView() {
    const ui::Rect screen = ui::Screen::bounds();
    // A top equal to the screen height puts the panel just below the visible area. The same value
    // is passed to movePanel later to hide it.
    giftsView = ui::makeView<ui::View>(ui::Rect(0, screen.size.height, screen.size.width, 200));
    giftsView->setBackgroundColor(ui::Color::clear());
    const double step = screen.size.width / 6;
    for (int i = 0; i < 12; ++i) {
        // Twelve pictures stand in two rows of six, each centred in its column. At a width of 320
        // the step is 53.3, so picture 7 lies in column 1 of the second row at x = 53.3 + 1.7 = 55
        // and y = 100.
        const double x = step * (i % 6) + (step - 50) / 2;
        const double y = i < 6 ? 0 : 100;
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(x, y, 50, 50));
        button->setTag(i);
        button->setImage(gifts::picture("image" + std::to_string(i) + ".png"));
        // The picture answers to its name (drawn clear: the label under it shows the name).
        button->setTitle(std::string(kPictureNames[i]));
        button->setTitleColor(ui::Color::clear());
        button->addAction([this, i] { btnClicked(i); });
        auto name = ui::makeView<ui::Label>(ui::Rect(x, y + 55, 50, 30));
        name->setText(kPictureNames[i]);
        name->setTextAlignment(ui::TextAlignment::Center);
        name->setFont(ui::Font{11, false, "American Typewriter"});
        name->setTextColor(ui::Color::gray());
        giftsView->addSubview(button);
        giftsView->addSubview(name);
    }
    // The panel is added to the screen's view and not to the scroll view, so it does not move with
    // the form's content.
    view()->addSubview(giftsView);
}

void GiftSendingVC::movePanel(double top) {
    // The animation block holds its own pointer to the panel and does not depend on this screen.
    auto panel = giftsView;
    ui::Animation::animate(0.5, [panel, top] {
        ui::Rect frame = panel->frame();
        frame.origin.y = top;
        panel->setFrame(frame);
    });
}

void GiftSendingVC::chooseClicked() {
    // The send button is hidden while the panel is up and comes back when a picture is chosen or a
    // drag ends.
    btnSendGift->setHidden(true);
    // Cleared so that scroll events do not lower the panel that is about to rise.
    isHide = false;
    // On a screen 568 points high the top becomes 318, so the 200-point panel ends at 518, 50
    // points above the bottom edge.
    movePanel(ui::Screen::bounds().size.height - 250);
}

void GiftSendingVC::btnClicked(int tag) {
    btnSendGift->setHidden(false);
    movePanel(ui::Screen::bounds().size.height);
    imageView->setImage(gifts::picture("image" + std::to_string(tag) + ".png", {70, 70}));
    // The two lists are keyed differently: tag 3 reads "3" in BlessType but "4" in GiftWords. The
    // greeting of the chosen picture replaces whatever text was in the box.
    blessType = getDataList("BlessType")[std::to_string(tag)].stringValue();
    txtViewGiftWords->setText(getDataList("GiftWords")[std::to_string(tag + 1)].stringValue());
}

void GiftSendingVC::scrollViewDidScroll(ui::ScrollView&) {
    // Scrolling lowers the panel only after a drag has ended since it was last raised; scroll
    // events during that first drag leave it up.
    if (isHide) movePanel(ui::Screen::bounds().size.height);
}

void GiftSendingVC::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    btnSendGift->setHidden(false);
    isHide = true;
}

bool GiftSendingVC::textViewShouldChangeText(ui::TextView& textView, fnd::text::Range, const std::string& text) {
    // The return key closes the keyboard and adds no line. Only a lone line break is caught, so
    // longer inserted text that contains one is accepted.
    if (text == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}

void GiftSendingVC::textViewDidChange(ui::TextView& textView) {
    // The limit is counted in UTF-16 units, so a character outside the basic plane, such as many
    // emoji, counts as 2. The text is set again only when it is too long, which leaves ordinary
    // typing undisturbed.
    if (fnd::text::utf16Length(textView.text()) > gifts::kGreetingUnits) {
        textView.setText(gifts::cutToUnits(textView.text(), gifts::kGreetingUnits));
    }
}

void GiftSendingVC::SingleTap() {
    for (const std::shared_ptr<ui::View>& editing : std::vector<std::shared_ptr<ui::View>>{
             txtViewGiftWords, txtFeildMobile1, txtFeildMobile2, txtFieldMoney}) {
        if (editing && editing->isFirstResponder()) editing->resignFirstResponder();
    }
}

void GiftSendingVC::textFieldDidEndEditing(ui::TextField& field) {
    field.resignFirstResponder();
    const std::string& first = txtFeildMobile1->text();
    const std::string& second = txtFeildMobile2->text();
    // The second number has not been entered yet at this point, so leaving the first field must
    // not raise an error.
    if (field.tag() == kFirstMobileTag && second.empty()) return;
    if (!road::passChecks({{[&] { return first.empty() || second.empty(); }, "请输入收款人手机号码!"},
                           {[&] { return !StringAdditions::isPhoneNumberString(first); }, "请输入正确的手机号！"},
                           {[&] {
                                return fnd::text::utf16Length(first) < 11 || fnd::text::utf16Length(second) < 11;
                            },
                            "输入的手机号码少于11位。"},
                           {[&] { return first != second; }, "两次输入的手机号不一致！"}})) {
        return;
    }
    // The envelope's code is not looked at: the result's code says whether the user was found.
    const road::Request request =
        road::Request("UserInfoQuery", {{"mobileNo", second}, {"transType", "01"}, {"obj_loading", "正在查询,请稍候..."}})
            .check(road::ReplyCheck::resultCode("UserInfoQuery").respCode("").ignoreOtherRequests())
            .unswitched();
    road::send(*this, request, [this](const road::Reply& reply) {
        // The old name is cleared before anything is shown, so it cannot remain beside a new
        // number. A passed reply puts in the name, or "--" when the name is empty; a Status
        // failure also gives "--", and other failures leave the label blank.
        labelReceiver->setText("");
        reply.show();
        if (reply.passed()) {
            const std::string name = road::textAt(reply.outcome.payload, {"resultBean", "realName"});
            labelReceiver->setText(name.empty() ? "--" : name);
        } else if (reply.outcome.layer == road::ReplyCheck::Layer::Status) {
            labelReceiver->setText("--");
        }
    });
}

void GiftSendingVC::pickSelf() {
    const std::string own = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    txtFeildMobile1->setText(own);
    txtFeildMobile2->setText(own);
    // The texts were set by code, so the lookup is started by a direct call, with both fields
    // already equal.
    textFieldDidEndEditing(*txtFeildMobile2);
}

void GiftSendingVC::pickAbClick() {
    // The member keeps the picker alive after this method returns, until a contact has been
    // delivered.
    picker_ = fnd::make<ZkPickContactsInfo>();
    picker_->pickContactsPhone([weak = weakSelf<GiftSendingVC>()](const std::string&, const std::string& phone) {
        // The weak pointer lets the screen go away while the contacts are open; a late choice is
        // then ignored.
        auto self = weak.lock();
        if (!self) return;
        self->txtFeildMobile1->setText(phone);
        self->txtFeildMobile2->setText(phone);
        self->view()->endEditing(true);
        // Passing the first field means that an empty phone ends quietly, because the tagged field
        // returns early when the second is empty.
        self->textFieldDidEndEditing(*self->txtFeildMobile1);
        // The picker is still running this block: it is let go once the block has returned.
        fnd::RunLoop::main().performAfterDelay(fnd::Duration::zero(), [weak] {
            if (auto screen = weak.lock()) screen->picker_.reset();
        });
    });
}

void GiftSendingVC::nextBtnClick() {
    // Editing is ended before the fields are read for the checks.
    endFormEditing();
    const std::string& first = txtFeildMobile1->text();
    const std::string& second = txtFeildMobile2->text();
    // The number checks are repeated because the lookup reports its errors without blocking the
    // send button. The amount is checked only here.
    if (!road::passChecks({{[&] { return first.empty(); }, "请输入收款人手机号码!"},
                           {[&] { return !StringAdditions::isPhoneNumberString(first); }, "请输入正确的手机号！"},
                           {[&] { return fnd::text::utf16Length(second) < 11; }, "输入的手机号码少于11位。"},
                           {[&] { return first != second; }, "两次输入的手机号不一致！"},
                           {[&] { return !Money::chargeable(txtFieldMoney->money()); }, "请输入正确的金额!"}})) {
        return;
    }
    // The confirm title must stay the same as the text compared in
    // alertViewDidDismissWithButtonIndex, or confirming would do nothing.
    showMessage("您确认向【" + first + "】送礼【￥" + Money::yuanText(txtFieldMoney->money()) + "】元吗？", "友情提示",
                "取消", "确定");
}

void GiftSendingVC::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) {
    // The button is recognised by its title, so its position in the alert does not matter.
    if (alert.buttonTitleAtIndex(index) != "确定") return;
    road::pay(*this, giftOrder(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(), txtFieldMoney->money(),
                               txtFeildMobile1->text(), blessType, txtViewGiftWords->text()));
}

road::OrderForm GiftSendingVC::giftOrder(const std::string& mobileNo, Money::Fen fen, const std::string& recipient,
                                         const std::string& blessType, const std::string& words) {
    // The order is made from the arguments alone; the parameter blessType hides the member of the
    // same name.
    road::OrderForm form;
    form.orderType = 1;
    form.merchantId = "0002000007";
    form.productId = "0000000005";
    form.merchantName = "免费送礼包";
    form.mobileNo = mobileNo;
    // The amount is in fen, a hundredth of a yuan: a gift of 12.50 yuan is 1250 here, while the
    // alert shows yuan.
    form.amount = fen;
    // The recipient's number travels as the order's description; mobileNo is the sender's own.
    form.orderDesc = recipient;
    form.orderRemark = "备注";
    form.needHandsign = true;
    form.blesstype = blessType;
    form.sendWord = words;
    // The picture's type and the greeting are given a second time as card payment fields, so a
    // change to either has to be made in both places.
    form.cardPayFields = {{"blesstype", blessType}, {"sendword", words}};
    form.payWays = {road::kCardWay, road::kAccountWay};
    return form;
}
