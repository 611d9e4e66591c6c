#include "payment/NumberPayViewController.h"

#include "app/VarnelAppDelegate.h"
#include "app/road/OrderForm.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/Money.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

namespace {

constexpr const char* kEnquiry = "EnquiryOrder";
// Why an order found by its number is not paid.
constexpr const char* kOrderPaid = "订单已支付";
constexpr const char* kOrderNotPayable = "订单状态异常，无法支付";
// A scanned text with "#" that is no shop code (not three parts) is taken as the order number, and the person
// is told why it was not paid as a shop code.
constexpr const char* kNoShopCode = "不是三段的商户码（商户#订单#金额），已作为订单号填入";

ui::ViewPtr numberPayLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<NumberPayViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    auto number = ui::makeView<LongNumberField>(ui::Rect(15, 15, 220, 36));
    number->setPlaceholder("请输入订单号");
    number->setKeyboardType(ui::KeyboardType::NumberPad);
    number->setBorderStyle(ui::BorderStyle::RoundedRect);
    root->addSubview(number);
    auto scan = ui::makeView<ui::Button>(ui::Rect(245, 15, 60, 36));
    scan->setTitle("扫码");
    root->addSubview(scan);
    auto next = ui::makeView<ui::Button>(ui::Rect(15, 70, 290, 40));
    next->setTitle("下一步");
    root->addSubview(next);
    if (screen) {
        scan->addTarget(owner.shared_from_this(), "scanBtnClick:", ui::ControlEventTouchUpInside);
        next->addTarget(owner.shared_from_this(), "nextBtnClick:", ui::ControlEventTouchUpInside);
        screen->numberTxt = number;
        screen->nextBtn = next;
    }
    return root;
}

// A whole number of fen that an order can charge, from a text of digits or a number.
std::optional<int32_t> fenValue(const fnd::Value& value) {
    const auto text = Money::textOf(value);
    const auto fen = text ? Money::exactFen(*text, true) : std::nullopt;
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    return int32_t(*fen);
}

}  // namespace

void NumberPayViewController::registerClass() {
    VarnelViewController::registerClass();
    ZbarScanViewController::registerClass();
    fnd::Registry::define<NumberPayViewController>("NumberPayViewController")
        .method("scanBtnClick:", [](NumberPayViewController& s, const fnd::Arguments&) { s.scanBtnClick(); })
        .method("nextBtnClick:", [](NumberPayViewController& s, const fnd::Arguments&) { s.nextBtnClick(); });
    ui::LayoutRegistry::add("NumberPayViewController", numberPayLayout);
}

std::optional<std::string> NumberPayViewController::payURLForScannedText(std::string_view text, std::string_view scheme,
                                                                         std::string_view host,
                                                                         std::string_view mobileNo) {
    if (scheme.empty()) return std::nullopt;
    const std::string own = std::string(scheme) + "://";
    if (!host.empty()) {
        const std::string path = std::string(host) + "/";
        if (text.starts_with("https://" + path) || text.starts_with(own + path)) {
            return fnd::text::replaceAll(text, "https://", own);
        }
    }
    const std::vector<std::string> pieces = fnd::text::split(text, "#");
    if (pieces.size() != 3) return std::nullopt;
    return own + std::string(host) + "/pay?partner_id=" + StringAdditions::URLEncodedString(pieces[0]) +
           "&product_id=00000000&out_trade_no=" + StringAdditions::URLEncodedString(pieces[1]) +
           "&phone=" + StringAdditions::URLEncodedString(mobileNo) +
           "&total_fee=" + StringAdditions::URLEncodedString(pieces[2]);
}

void NumberPayViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("订单支付");
    initBackTitle("back");
    initHelp("orderid_pay");
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*nextBtn, 2.0);
}

void NumberPayViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    numberTxt.reset();
    nextBtn.reset();
}

void NumberPayViewController::scanBtnClick() {
    auto scan = fnd::make<ZbarScanViewController>();
    scan->delegate = std::dynamic_pointer_cast<ZbarViewDelegate>(sharedSelf());
    scan->hidesBottomBarWhenPushed = true;
    if (auto navigation = navigationController()) navigation->pushViewController(scan, true);
}

void NumberPayViewController::zbarcodeReaded(const std::string& text) {
    auto delegate = VarnelAppDelegate::defaultDelegate();
    const std::string scheme = delegate ? delegate->schemes()["sdk"].stringValue() : std::string();
    const std::string host = fnd::Settings::current().text(kOrderPayHostSetting).value_or("");
    const auto url = payURLForScannedText(text, scheme, host, ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue());
    auto navigation = navigationController();
    if (!url) {
        numberTxt->setText(text);
        if (navigation) navigation->popToViewController(sharedSelf<ui::ViewController>(), true);
        if (text.find('#') != std::string::npos) showErrorMsg(kNoShopCode);
        return;
    }
    if (navigation) navigation->popToViewController(sharedSelf<ui::ViewController>(), false);
    ui::Application::shared()->openURL(*url);
}

void NumberPayViewController::nextBtnClick() {
    // The switch first, then the number: an empty one shows the field's placeholder and sends nothing.
    const std::string number = numberTxt->numberText();
    const auto fields = [this, number]() -> std::optional<fnd::Dictionary> {
        if (number.empty()) {
            showErrorMsg(numberTxt->placeholder());
            return std::nullopt;
        }
        return fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                               {"orderId", number},
                               {"obj_loading", "正在查询,请稍候..."}};
    };
    road::send(*this, road::Request(kEnquiry).fill(fields).check(road::ReplyCheck::resultCode(kEnquiry)),
               road::OnReply([this, number](const road::Reply& reply) {
                   const auto payload = reply.payload();
                   if (!payload) return;
                   // Only an order the back end says is unpaid is paid; any other state, or no state of this
                   // order, is refused.
                   const auto isPaid = road::orderPaid(reply, number);
                   if (!isPaid || *isPaid) {
                       showErrorMsg(isPaid ? kOrderPaid : kOrderNotPayable);
                       return;
                   }
                   handleEnquiryOrder(*payload);
               }));
}

bool NumberPayViewController::holdsCardNumber(std::string_view text) {
    // A run of 13 or more digits, which may be grouped by single spaces or dashes, as a card number is written.
    size_t digits = 0;
    char last = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (++digits >= 13) return true;
        } else if (!((c == ' ' || c == '-') && last >= '0' && last <= '9')) {
            digits = 0;
        }
        last = c;
    }
    return false;
}

void NumberPayViewController::handleEnquiryOrder(const fnd::Value& reply) {
    // The order is taken only when every field it needs has the expected type; anything else changes nothing.
    const fnd::Value& bean = reply["resultBean"];
    if (!bean.isDictionary()) return;
    const auto fen = fenValue(bean["orderAmt"]);
    for (const char* key : {"merchantId", "productId", "orderId"})
        if (!bean[key].isText()) return;
    const fnd::Value& remark = bean["orderDesc"];
    if (!(remark.isText() || remark.isNil())) return;
    if (!fen) {
        showErrorMsg(ModelQmOrder::kAmountRefused);
        return;
    }
    // An order found by its number is an outside order: its merchant must be on the outside list, and its
    // trade name is the one the back end gives when it registers the order.
    road::OrderForm form;
    form.outside = true;
    form.orderType = 1;
    form.merchantId = *bean["merchantId"].text();
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.productId = *bean["productId"].text();
    form.amount = *fen;
    form.orderDesc = *bean["orderId"].text();
    // The back end's description goes back with the order as its remark, which is sent as it stands: one
    // that holds a full card number is not sent at all.
    form.orderRemark = remark.isText() && !holdsCardNumber(*remark.text()) ? *remark.text() : std::string();
    form.needHandsign = false;
    form.payWays = {road::kAccountWay, road::kCardWay};
    road::pay(*this, form);
}
