/*
 * Collects a credit card, its holder's details and two photos, and submits them for
 * authentication. The layout function builds the widgets and hands them to the screen; a card read
 * can fill in the number, and the photo picker delivers both pictures through one callback, told
 * apart by a remembered button tag. Submitting first runs the form check, whose success also
 * guarantees that both photos exist, and then sends one request that leaves the screen when it is
 * accepted.
 */
#include "payment/CreditCardAuthViewController.h"

#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/PhotoEncoding.h"
#include "common/TextLimit.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"
#include "reader/manager/QmPOSManager.h"

namespace {

constexpr const char* kSave = "SavePayCreditCard";

ui::ViewPtr creditCardAuthLayout(fnd::Object& owner) {
    // An owner of another type still gets the view, but without actions and without its widgets
    // being handed over.
    auto* screen = dynamic_cast<CreditCardAuthViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    // The running top edge. Each field advances it by 44, so the four fields stand at 10, 54, 98
    // and 142 and the photo buttons at 186; these share a row, so `y` moves on by 100 only after
    // both, which puts the submit button at 286.
    double y = 10;
    auto field = [&](const char* placeholder, double width, ui::KeyboardType keyboard) {
        auto f = ui::makeView<ui::TextField>(ui::Rect(15, y, width, 36));
        f->setPlaceholder(placeholder);
        f->setKeyboardType(keyboard);
        f->setBorderStyle(ui::BorderStyle::RoundedRect);
        root->addSubview(f);
        y += 44;
        return f;
    };
    auto card = field("请输入信用卡卡号", 200, ui::KeyboardType::NumberPad);
    // Placed with a literal top of 10 because `field` has already moved `y` on; the number field
    // is narrowed to 200 and ends at 215, leaving room for this button at 220.
    auto swipe = ui::makeView<ui::Button>(ui::Rect(220, 10, 85, 36));
    swipe->setTitle("刷卡获取");
    root->addSubview(swipe);
    auto holder = field("请输入持卡人姓名", 290, ui::KeyboardType::Default);
    auto id = field("请输入持卡人身份证号码", 290, ui::KeyboardType::ASCIICapable);
    auto phone = field("请输入银行预留手机号码", 290, ui::KeyboardType::NumberPad);
    auto photo = [&](const char* title, double x, int tag) {
        auto b = ui::makeView<ui::Button>(ui::Rect(x, y, 140, 90));
        b->setTitle(title);
        // `takePhote` reads this tag to learn which picture is being taken.
        b->setTag(tag);
        root->addSubview(b);
        return b;
    };
    auto cardPhoto = photo("拍摄银行卡照片", 15, CreditCardAuthViewController::kCardPhotoTag);
    auto handPhoto = photo("拍摄手持银行卡照片", 165, CreditCardAuthViewController::kHandPhotoTag);
    y += 100;
    auto next = ui::makeView<ui::Button>(ui::Rect(15, y, 290, 40));
    next->setTitle("提交认证");
    root->addSubview(next);
    if (screen) {
        swipe->addTarget(owner.shared_from_this(), "swipGetCardNo:", ui::ControlEventTouchUpInside);
        cardPhoto->addTarget(owner.shared_from_this(), "takePhote:", ui::ControlEventTouchUpInside);
        handPhoto->addTarget(owner.shared_from_this(), "takePhote:", ui::ControlEventTouchUpInside);
        next->addTarget(owner.shared_from_this(), "nextStep:", ui::ControlEventTouchUpInside);
        screen->cardNo = card;
        screen->swipeCardBtn = swipe;
        screen->name = holder;
        screen->IDCard = id;
        screen->phoneNo = phone;
        screen->photoCardBtn = cardPhoto;
        screen->photoCardHangBtn = handPhoto;
        screen->nextStepBtn = next;
    }
    return root;
}

}  // namespace

void CreditCardAuthViewController::registerClass() {
    VarnelViewController::registerClass();
    // The names registered here must match those given to `addTarget` in the layout. A call
    // without arguments passes a null sender, which `takePhote` ignores.
    fnd::Registry::define<CreditCardAuthViewController>("CreditCardAuthViewController")
        .method("takePhote:",
                [](CreditCardAuthViewController& s, const fnd::Arguments& a) { s.takePhote(a.empty() ? nullptr : a.at(0).handle()); })
        .method("swipGetCardNo:", [](CreditCardAuthViewController& s, const fnd::Arguments&) { s.swipGetCardNo(); })
        .method("nextStep:", [](CreditCardAuthViewController& s, const fnd::Arguments&) { s.nextStep(); });
    ui::LayoutRegistry::add("CreditCardAuthViewController", creditCardAuthLayout);
}

// Checks in the order of the form and reports only the first problem. An empty field answers with
// its own placeholder: a valid card number with no name gives "请输入持卡人姓名", while a name that is not
// accepted gives the correction text. No value means the form can be sent, both photos included.
std::optional<std::string> CreditCardAuthViewController::formProblem(const Form& f) {
    if (f.cardNo.empty()) return f.cardNoPlaceholder;
    if (!StringAdditions::isBankCardNumber(f.cardNo)) return "请输入正确的信用卡卡号";
    if (f.name.empty()) return f.namePlaceholder;
    if (!textlimits::kPersonName.accepts(f.name)) return "请输入正确的持卡人姓名";
    if (f.idCard.empty()) return f.idCardPlaceholder;
    if (!StringAdditions::isIDCardNumber(f.idCard)) return "请输入正确的身份证号码";
    if (f.phoneNo.empty()) return f.phoneNoPlaceholder;
    if (!StringAdditions::isPhoneNumberString(f.phoneNo)) return "请输入正确的手机号码";
    if (!f.cardPhoto) return "请上传交易银行卡照片";
    if (!f.handPhoto) return "请上传本人手持银行卡照片";
    return std::nullopt;
}

void CreditCardAuthViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("银行卡认证");
    for (const auto& button : {swipeCardBtn, nextStepBtn}) {
        setCornerRadius(*button, 8);
        button->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    }
}

// Only the widgets are let go; the encoded photos and the remembered tag are not touched here.
void CreditCardAuthViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    cardNo.reset();
    swipeCardBtn.reset();
    name.reset();
    IDCard.reset();
    phoneNo.reset();
    photoCardBtn.reset();
    photoCardHangBtn.reset();
    nextStepBtn.reset();
}

void CreditCardAuthViewController::takePhote(const std::shared_ptr<fnd::Object>& sender) {
    auto button = std::dynamic_pointer_cast<ui::View>(sender);
    if (!button) return;
    // Kept because the picker's callback does not say which button opened it, so it must be set
    // before the picker is shown.
    btnTag = button->tag();
    ZkImagePicker::showImagePicker(sharedSelf(), ui::ImagePickerSourceType::Camera, false);
}

void CreditCardAuthViewController::zKImagePicker(ZkImagePicker&, const ui::ImagePickerInfo& info) {
    auto jpeg = encodePhoto(info.originalImage, cardPhotoSize);
    // A picture that cannot be encoded changes nothing: an earlier photo and the image on its
    // button both stay, so the button keeps showing what would be sent.
    if (!jpeg) return;
    // Any tag other than the card photo's counts as the photo with the card in hand.
    const bool cardPhoto = btnTag == kCardPhotoTag;
    (cardPhoto ? photoCardData : photoCardHangData) = std::move(*jpeg);
    (cardPhoto ? photoCardBtn : photoCardHangBtn)->setImage(info.originalImage);
}

void CreditCardAuthViewController::swipGetCardNo() {
    // `cardRead_` stores the callback, so a strong pointer to the screen would make the screen
    // keep itself alive.
    std::weak_ptr<CreditCardAuthViewController> weak = weakSelf<CreditCardAuthViewController>();
    cardRead_.readCardNumber(sharedSelf<ui::ViewController>(), [weak](const std::string& number) {
        if (auto self = weak.lock()) self->cardNo->setText(number);
    });
}

void CreditCardAuthViewController::nextStep() {
    // Filled by position: text and placeholder for each of the four fields, then the two photo
    // flags. A change to the order of the members in `Form` has to be made here too, as
    // neighbouring strings would swap without a compile error.
    const Form form{cardNo->text(),  cardNo->placeholder(),  name->text(),    name->placeholder(),
                    IDCard->text(),  IDCard->placeholder(),  phoneNo->text(), phoneNo->placeholder(),
                    bool(photoCardData), bool(photoCardHangData)};
    // The request below dereferences both photos without checking, which holds only because this
    // return catches a missing one. Each upload and its sign are made from the same encoded bytes,
    // so the numbered pairs must stay matched.
    if (auto problem = formProblem(form)) {
        showErrorMsg(*problem);
        return;
    }
    // The card and ID numbers go as entered; the request client encrypts them under the card key.
    road::send(*this,
               road::Request(kSave, fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                                    {"customerId", ModelUserInfo::valueOfUserInfoDicForKey("customerId").stringValue()},
                                                    {"cardNo", cardNo->text()},
                                                    {"cardName", name->text()},
                                                    {"idNumber", IDCard->text()},
                                                    {"resMobileNo", phoneNo->text()},
                                                    {"imgUpload1", photoBase64(*photoCardData)},
                                                    {"imgUpload2", photoBase64(*photoCardHangData)},
                                                    {"imgUploadSign1", photoSign(*photoCardData)},
                                                    {"imgUploadSign2", photoSign(*photoCardHangData)},
                                                    {"obj_loading", "发送请求中,请稍候..."}})
                   .unswitched(),
               road::OnPayload([this](const fnd::Value&) { goBack(); }));
}
