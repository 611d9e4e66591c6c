/*
 * Takes the current order through its payment: shows its rows, lets the person pick a pay way and
 * starts that way. nextStep runs the checks and branches on payTypeCode; the card way goes from
 * the read through an optional signature upload to startPayAction, the others through another
 * screen or a step request. sendCharge sends the charges, and the card and account verdicts end in
 * endStep and then verdictRead, which clears the order or leaves it to the receipt. These steps
 * share the order singleton, matched by serial_, the read in cardRead_ and the hold at the
 * OrderGate.
 */
#include "payment/RequestOrderViewController.h"

#include <algorithm>
#include <numbers>
#include <utility>

#include "app/road/OrderGate.h"
#include "app/road/ReplyCheck.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "common/NavigationCategories.h"
#include "common/OEM.h"
#include "common/ZkBarButtonItem.h"
#include "common/ZkLocation.h"
#include "payment/AccountPayViewController.h"
#include "payment/CardNotPresent.h"
#include "payment/OrderReceiptViewController.h"
#include "payment/SwipeViewController.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "protocol/RecordText.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/manager/TableLayout.h"

namespace {

constexpr const char* kTag = "payment";
constexpr const char* kCellId = "RequestOrderCell";
constexpr const char* kPayWayTitle = "支付方式";
constexpr const char* kAmountTitle = "订单金额";
constexpr const char* kSucceededTitle = "交易成功";
constexpr const char* kFailedTitle = "交易失败";
constexpr const char* kNetworkFailure = "网络连接失败";
constexpr const char* kUnreadableReply = "网络错误，请稍后重试";
constexpr const char* kOrderGone = "该订单已失效，请重新下单";
constexpr const char* kOutcomeUnknown = "支付结果未知";

// The requests, by name; each is also the kind it is out as. The two card-not-present first steps are
// answered under their name followed by ".Req".
constexpr const char* kCardPay = "DravikCardPay";
constexpr const char* kAccountPay = "DravikAcctPay";
constexpr const char* kFormPay = "HXNoCardPay";
constexpr const char* kFormPayAnswer = "HXNoCardPay.Req";
constexpr const char* kPagePay = "NoCardPay";
constexpr const char* kPagePayAnswer = "NoCardPay.Req";
constexpr const char* kPageStep = "NoCardNC0002";
constexpr const char* kSignatureUpload = "UserSignatureUpload";

std::string yuan(long long fen) { return "￥" + Money::yuanText(fen); }

// The session user's number; nothing when it is not known, so that the field is left out.
fnd::Value sessionMobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"); }

// Sets the field unless the value is absent or an empty text.
void setPresent(fnd::Dictionary& params, std::string key, const fnd::Value& value) {
    if (value.isNilOrNull()) return;
    // A value that is not a text gives a null pointer here, so it skips the emptiness test and is
    // set.
    if (const std::string* text = value.text(); text && text->empty()) return;
    params.set(std::move(key), value);
}

// The business's own fields, in their order, each unless empty.
void addBusinessFields(fnd::Dictionary& params, const fnd::Dictionary& fields) {
    // The two builders that call this do so last, so a business field whose key is already set
    // replaces the value put there before.
    for (const auto& [key, value] : fields) setPresent(params, key, value);
}

// The order's business codes, amount in fen and id, as every payment request carries them.
void addOrderFields(fnd::Dictionary& params, const ModelQmOrder& order) {
    setPresent(params, "merchantId", order.merchantId);
    setPresent(params, "productId", order.productId);
    // Set outright, unlike its neighbours, so the amount is in the request even when it is 0. It
    // goes as decimal text in fen: 12.50 yuan is "1250".
    params.set("orderAmt", std::to_string(order.orderAmount));
    setPresent(params, "orderId", order.orderId());
}

// The switch is looked up by application, product and merchant together. Callers ask before they
// build the request and give the payment up on true; the requests themselves are marked
// unswitched().
bool switchedOff(const char* application, const ModelQmOrder& order) {
    return ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey(application, order.productId, order.merchantId));
}

// Whatever is neither the card nor the account application counts as the card-not-present form, so
// a new application given to sendCharge needs a branch of its own here.
road::OrderGate::Way wayOf(const std::string& application) {
    if (application == kCardPay) return road::OrderGate::Way::Card;
    if (application == kAccountPay) return road::OrderGate::Way::Account;
    return road::OrderGate::Way::NoCardForm;
}

}  // namespace

void RequestOrderViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<RequestOrderViewController>("RequestOrderViewController")
        .method("leftAction", [](RequestOrderViewController& self, const fnd::Arguments&) { self.leftAction(); })
        .method("rightAction", [](RequestOrderViewController& self, const fnd::Arguments&) { self.rightAction(); })
        .method("paySucceed:msg:", [](RequestOrderViewController& self, const fnd::Arguments& a) {
            self.paySucceed(a.at(0).boolValue(), a.at(1).stringValue());
        });
    ui::LayoutRegistry::add("RequestOrderViewController", [](fnd::Object& owner) {
        return reader_layout::fullScreenTable(ui::TableViewStyle::Grouped, [&owner](std::shared_ptr<ui::TableView> table) {
            // `owner` is captured by reference, so this must run while the owner is alive. An
            // owner of another type leaves the table unclaimed.
            if (auto* screen = dynamic_cast<RequestOrderViewController*>(&owner)) screen->tableView_ = std::move(table);
        });
    });
}

// --- the fields of the payment requests ---

fnd::Dictionary RequestOrderViewController::dravikCardPayParams(const ModelQmOrder& order, const std::string& cardInfo,
                                                                const std::string& cardPassword,
                                                                const std::string& posType) {
    fnd::Dictionary p;
    // The same text as kCardPay, which sendCharge puts in the request and wayOf uses to pick the
    // way; the two must change together.
    p.set("application", "DravikCardPay");
    setPresent(p, "mobileNo", sessionMobileNo());
    p.set("cardInfo", cardInfo);
    p.set("cardPassword", cardPassword);
    addOrderFields(p, order);
    p.set("posType", posType);
    setPresent(p, "transLogNo", order.transLogo);
    p.set("encodetype", "bankpassword");
    addBusinessFields(p, order.cardPayFields);
    return p;
}

fnd::Dictionary RequestOrderViewController::dravikAcctPayParams(const ModelQmOrder& order, const std::string& password,
                                                                const std::string& mobileMac) {
    fnd::Dictionary p;
    p.set("application", "DravikAcctPay");
    setPresent(p, "mobileNo", sessionMobileNo());
    p.set("password", password);
    p.set("mobileMac", mobileMac);
    addOrderFields(p, order);
    p.set("acctType", "00");
    p.set("encodetype", "userpassword");
    p.set("obj_loading", "");
    addBusinessFields(p, order.accountPayFields);
    return p;
}

std::pair<std::string, std::string> RequestOrderViewController::signatureFields(fnd::ByteView png) {
    // Both values come from the same raw PNG bytes: the digest covers the picture, not its hex
    // text. A picture of n bytes gives 2n hex digits, the digest is 32 digits long, and an empty
    // picture gives an empty first text beside the digest of no bytes.
    return {fnd::toHex(png, true), fnd::crypto::md5Hex(png, true)};
}

// --- the screen ---

void RequestOrderViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("订单");
    setLeftItem(*navigationItem(), fnd::make<ZkBarButtonItem>(ui::Image::named("back"), ui::BarButtonItemStyle::Plain,
                                                              sharedSelf(), "leftAction"));
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("下一步", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction"));
    // The table gets weak references, so it does not keep the screen that owns it alive.
    tableView_->setDataSource(weakSelf<RequestOrderViewController>());
    tableView_->setDelegate(weakSelf<RequestOrderViewController>());
    auto footer = fnd::make<ui::View>();
    footer->setBackgroundColor(ui::Color::clear());
    tableView_->setTableFooterView(footer);

    const auto order = ModelQmOrder::shareModelOrder();
    // Remembers which order this screen was opened for. The singleton may hold another order by
    // the time a reply or a tap comes, and ownsCurrentOrder compares against this number.
    serial_ = order->serial();
    const auto holding = weakSelf<RequestOrderViewController>();
    // The gate asks these callbacks about the order for as long as hold_ is kept. They lock a weak
    // pointer, so the hold does not keep the screen alive, and once the screen is gone the
    // questions are answered with false.
    hold_ = road::OrderGate::shared()->hold({.open = [holding] {
                                                 const auto screen = holding.lock();
                                                 return screen && screen->orderOpen();
                                             },
                                             .close = [holding] {
                                                 const auto screen = holding.lock();
                                                 return screen && screen->closeOrder();
                                             },
                                             .ended = [holding] {
                                                 const auto screen = holding.lock();
                                                 return screen && screen->orderEnded();
                                             },
                                             .kept = [holding] {
                                                 if (const auto screen = holding.lock()) screen->readKept();
                                             }});
    // setContent reaches rows by the indexes kBalanceRow and kPayWayRow, while the table picks a
    // row's look by its title. Moving or renaming a row therefore means changing those places too.
    auto row = [](const char* title, std::string content) {
        return fnd::Value{{"title", title}, {"content", std::move(content)}};
    };
    // A pay link need not name its merchant: the row then names the trade, an order's payment.
    listArray = {row("交易名称", order->merchantName.empty() ? std::string("订单支付") : order->merchantName),
                 row("我的账户", sessionMobileNo().stringValue()),
                 row("账户余额", ""),
                 row("订单号", order->orderId()),
                 row(kAmountTitle, yuan(order->realAmount)),
                 row(kPayWayTitle, "")};
    // A single way is chosen at once. With none or several the code stays empty, and nextStep asks
    // the person to choose.
    payTypeCode.clear();
    if (order->payTypeDics.size() == 1) {
        const auto& [code, label] = *order->payTypeDics.begin();
        payTypeCode = code;
        setContent(kPayWayRow, label.stringValue());
    }
    tableView_->reloadData();

    MsgHelp::defaultMsgHelp()->startHUDmessage("加载中...");
    std::weak_ptr<RequestOrderViewController> self = weakSelf<RequestOrderViewController>();
    // The balance shown is the enquiry's answer or none: the amounts the completion hears at once are the
    // last enquiry's, an earlier payment's or another user's, and are not shown.
    auto asked = std::make_shared<bool>(false);
    ModelUserInfo::newAccountMoney([self, asked](int64_t, int64_t available) {
        auto screen = self.lock();
        // The flag is set only after newAccountMoney has returned, so a call made from inside it
        // still finds false and is ignored, while a later one finds true and fills the balance
        // row.
        if (!screen || !*asked) return;
        screen->setContent(kBalanceRow, yuan(available));
        screen->tableView_->reloadData();
    });
    *asked = true;
}

void RequestOrderViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void RequestOrderViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    // A cleared order's payment screen closes itself when it is seen again, as does one whose order is
    // no longer the current one; one whose payment has no known outcome asks the order's state again.
    if (!ownsCurrentOrder()) {
        leftAction();
    } else if (outcomeUnknown() && !busy()) {
        enquireOrderState();
    }
}

void RequestOrderViewController::viewWillDisappear(bool animated) {
    VarnelViewController::viewWillDisappear(animated);
    if (parentViewController()) return;  // covered by a screen above it, not left
    cardRead_.stop();
    readHeld_ = false;
    // The order stays held until what is out has ended; a payment of it with no known outcome holds it on its
    // own (ModelQmOrder), until whichever screen asks has the back end's word.
    if (busy()) return;
    // The read is cancelled only when no payment is in doubt. After a charge with an unknown
    // outcome it is left alone, since ends() tells the reader about that case itself.
    if (!outcomeUnknown()) cardRead_.cancel();
    hold_.reset();
}

void RequestOrderViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    if (cardRead_.holdsCard()) cardRead_.cancel();
    tableView_.reset();
}

void RequestOrderViewController::setContent(size_t row, std::string content) {
    // `row` must be an index into listArray. This changes the data only, so callers reload the
    // table afterwards to show it.
    if (auto* entry = listArray.at(row).dictionary()) entry->set("content", std::move(content));
}

void RequestOrderViewController::leftAction() {
    // Keeps the screen in place while a request is out or the order's state is being asked. The
    // other callers, viewDidAppear and nextStep, are held back by the same test.
    if (busy()) return;
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Tells the gate whether the order can still be dropped with no charge in the way. A finished read
// that awaits its outcome makes this false; once cardReady has set readHeld_ it is true again,
// because nothing of that read has been sent.
bool RequestOrderViewController::orderOpen() {
    // A read that has sent all it needs is as good as a charge out, unless it is held for the question.
    return !ended_ && ownsCurrentOrder() && !busy() && !outcomeUnknown() && (!cardRead_.awaitsOutcome() || readHeld_);
}

// True from the verdict until the order is cleared, for example while the alert of endStep waits
// to be read.
bool RequestOrderViewController::orderEnded() { return ended_ && ownsCurrentOrder() && !busy(); }

// Leaves the order by popping to the screen just below this one, which also takes away whatever
// was pushed above. With a stack of home, basket, this screen and the account screen, the basket
// is on top afterwards. Each path returns true.
bool RequestOrderViewController::closeOrder() {
    const auto navigation = navigationController();
    if (navigation) {
        const auto& stack = navigation->viewControllers();
        const auto self = std::find(stack.begin(), stack.end(), sharedSelf<ui::ViewController>());
        // The first screen in the stack has none below it, and `self - 1` would then point before
        // the start.
        if (self != stack.end() && self != stack.begin()) {
            navigation->popToViewController(*(self - 1), false);
            return true;
        }
    }
    // With no screen to go back to, the read and the hold are given up here directly.
    readHeld_ = false;
    cardRead_.cancel();
    hold_.reset();
    return true;
}

void RequestOrderViewController::rightAction() { nextStep(); }

// The guards run in a fixed order: first whatever is still out, then a charge in doubt, then
// whether the order is still this screen's, and only then the chosen way, the balance and the
// gate. readWentNowhere_ lets a new tap through after a read that ended at the reader chooser.
void RequestOrderViewController::nextStep() {
    // One read at a time: a tap while one is being started or is out, or while its card waits, does nothing.
    if (busy() || (cardRead_.reading() && !readWentNowhere_) || cardRead_.awaitsOutcome()) return;
    // With an earlier charge in doubt, a tap asks for its state and returns, so the order is not
    // charged a second time.
    if (outcomeUnknown()) {
        enquireOrderState();
        return;
    }
    if (!ownsCurrentOrder()) {
        MsgHelp::alertTitle("提示", kOrderGone);
        leftAction();
        return;
    }
    // An empty code, which is what viewDidLoad leaves when there is not exactly one way, has
    // length 0 and stops here, as does any code shorter than 7 units.
    if (fnd::text::utf16Length(payTypeCode) < 7) {
        MsgHelp::alertTitle("提示", "请先选择支付方式");
        return;
    }
    const auto order = ModelQmOrder::shareModelOrder();
    // The cast makes the subtraction 64 bits wide. An order of 1250 fen against a balance of 1000
    // leaves 250 and is refused; an equal balance leaves 0 and passes.
    if (payTypeCode == kPayByAccount &&
        static_cast<long long>(order->realAmount) - ModelUserInfo::shareModelUserInfo()->availableAmount() > 0) {
        MsgHelp::alertTitle("提示", "账户余额不足");
        return;
    }
    // Asked before any way is started. The account and form callbacks ask again when their entry
    // is complete, since time has passed by then.
    if (!chargeMayGo()) return;
    if (payTypeCode == kPayByCard) {
        // Without a known position the location service's own alert says why.
        if (ZkLocation::sharedZkLocation()->located()) showSwipeView();
        return;
    }
    // The card way has returned above; a code that matches none of the ways below does nothing.
    if (payTypeCode == kPayByAccount) showAccountPayView();
    else if (payTypeCode == kPayByAlipay) showAlipayPayView();
    else if (payTypeCode == kPayByNoCardPage) showNoCardPayView();
    else if (payTypeCode == kPayByNoCardForm) showHXNoCardCode();
}

void RequestOrderViewController::showPickerView() {
    view()->endEditing(true);
    // Made on first use and kept, so later calls only set it up again and show it.
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(view()->bounds());
        pickerShadowView->setDelegate(weakSelf<RequestOrderViewController>());
        view()->addSubview(pickerShadowView);
    }
    pickerShadowView->setPickerType(0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

void RequestOrderViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

// Covers two things: a request of this screen that is out, and an enquiry about the current order.
// The enquiry is looked up by order id, so it does not depend on this screen's own requests.
bool RequestOrderViewController::busy() {
    return requestGate().anyOut() || (ownsCurrentOrder() && road::Charge::asking(ModelQmOrder::shareModelOrder()->orderId()));
}

// To be asked before a late callback reads or clears the order, because shareModelOrder gives
// whichever order is current at that moment. Without the test, a reply to an old order could clear
// a new one.
bool RequestOrderViewController::ownsCurrentOrder() const {
    return ModelQmOrder::shareModelOrder()->isCurrent(serial_);
}

bool RequestOrderViewController::outcomeUnknown() const {
    return ownsCurrentOrder() && road::Charge::unknown(ModelQmOrder::shareModelOrder()->orderId());
}

bool RequestOrderViewController::chargeMayGo() { return road::OrderGate::shared()->mayTake(); }

// --- the ways on other screens ---

void RequestOrderViewController::showAccountPayView() {
    auto account = std::dynamic_pointer_cast<AccountPayViewController>(ui::LayoutRegistry::createScreen("AccountPayViewController"));
    if (!account) return;
    std::weak_ptr<RequestOrderViewController> self = weakSelf<RequestOrderViewController>();
    account->getPayInfo([self](const std::string& password, const std::string& mobileMac) {
        auto screen = self.lock();
        const auto order = ModelQmOrder::shareModelOrder();
        // Checked afresh because the person may take any time over the password: a request may
        // have gone out, the gate may have closed or the way may have been switched off. The entry
        // is then dropped without a charge.
        if (!screen || screen->busy() || !screen->chargeMayGo() || switchedOff(kAccountPay, *order)) return;
        screen->sendCharge(kAccountPay, kAccountPay, dravikAcctPayParams(*order, password, mobileMac),
                           &RequestOrderViewController::handleDravikAcctPay);
    });
    push(account);
}

void RequestOrderViewController::showAlipayPayView() {
    auto alipay = ui::LayoutRegistry::createScreen("AplipayViewController");
    if (!alipay) {
        fnd::Log::warning(kTag, "no Alipay screen is registered");
        return;
    }
    push(alipay);
}

void RequestOrderViewController::showNoCardPayView() {
    const auto order = ModelQmOrder::shareModelOrder();
    fnd::Dictionary p;
    setPresent(p, "mobileNo", sessionMobileNo());
    setPresent(p, "orderDesc", order->orderDesc);
    // The value is the name of a field, not its content: it marks "orderDesc" as holding a card
    // number, and only when the order says so.
    if (order->orderDescIsCardNo) p.set(PyConn::kCardNumberFields, "orderDesc");
    addOrderFields(p, *order);
    MsgHelp::defaultMsgHelp()->startHUDmessage("加载中，请稍后...");
    // This only opens the page way, so it goes through sendStep and not sendCharge: a lost reply
    // leaves no payment in doubt. It passes when "RESULT" is "0000".
    sendStep(kPagePay, road::ReplyCheck(kPagePayAnswer).status({"RESULT"}, "0000", {"RESULT_MSG"}), std::move(p),
             &RequestOrderViewController::handleNoCardPay);
}

void RequestOrderViewController::showHXNoCardCode() {
    auto form = ui::LayoutRegistry::createScreen("HXNoCardViewController");
    // The form is known here only by this interface, through which it hands back the entry; the
    // same object is pushed below as a screen.
    auto receiver = std::dynamic_pointer_cast<HXNoCardPayInfoReceiver>(form);
    if (!receiver) {
        fnd::Log::warning(kTag, "no card-not-present form is registered");
        return;
    }
    std::weak_ptr<RequestOrderViewController> self = weakSelf<RequestOrderViewController>();
    receiver->setHxNoCardPayInfo([self](const std::string& cardInfo, const std::string& cardNo, const std::string& pass) {
        auto screen = self.lock();
        const auto order = ModelQmOrder::shareModelOrder();
        if (!screen || screen->busy() || !screen->chargeMayGo() || switchedOff(kFormPay, *order)) return;
        auto hud = ui::ProgressHUD::showHUDAddedTo(screen->view(), true);
        hud->mode = ui::ProgressHUDMode::Text;
        hud->labelText = "正在支付，请稍候...";
        hud->setUserInteractionEnabled(false);
        screen->payingOverlay_ = hud;
        fnd::Dictionary p;
        p.set("cardInfo", cardInfo);
        addOrderFields(p, *order);
        setPresent(p, "appUser", OEM::valueFor("englishName"));
        setPresent(p, "mobileNo", sessionMobileNo());
        // The number may be entered in groups: "1234 5678" is sent as "12345678".
        p.set("blesstype", fnd::text::replaceAll(cardNo, " ", ""));
        p.set("sendword", pass);
        // The overlay is already up, so a charge that did not start has to take it down here. If
        // it is hidden twice, the second call finds the pointer empty and does nothing.
        if (!screen->sendCharge(kFormPay, kFormPayAnswer, std::move(p), &RequestOrderViewController::handleHXNoCardNC0002))
            screen->hidePayingOverlay();
    });
    push(form);
}

// --- the card road ---

void RequestOrderViewController::showSwipeView() {
    // Taken anew for each read and kept on the order, where dravikCardPayParams picks it up for
    // the charge.
    ModelQmOrder::shareModelOrder()->transLogo = QmPOSManager::getTransLogo();
    std::weak_ptr<RequestOrderViewController> self = weakSelf<RequestOrderViewController>();
    readHeld_ = false;
    // With no reader to read, the reader chooser is presented at once and the read goes nowhere: it is no read out.
    const auto window = ui::Application::shared()->keyWindow();
    const auto root = window ? window->rootViewController() : nullptr;
    const auto presented = root ? root->presentedViewController() : nullptr;
    cardRead_.readCardData(sharedSelf<ui::ViewController>(), [self] {
        if (auto screen = self.lock()) screen->cardReady();
    });
    // Compares what is presented now with what was presented before the call. Only a screen that
    // appeared during readCardData counts as the chooser; one that was already up does not, and
    // neither does a missing root.
    readWentNowhere_ = root && root->presentedViewController() && root->presentedViewController() != presented;
}

void RequestOrderViewController::cardReady() {
    // Asked whether to drop this order, the person decides before anything of its read goes out.
    if (road::OrderGate::shared()->dropAsked()) {
        fnd::Log::info(kTag, "a card read waits for the answer whether to drop its order");
        // The read stops here with its card still held. The gate's `kept` callback leads to
        // readKept, which takes it up again or cancels it.
        readHeld_ = true;
        return;
    }
    showSignatureView();
}

void RequestOrderViewController::readKept() {
    // The flag is cleared as it is read, so a second call does nothing.
    if (!std::exchange(readHeld_, false)) return;
    // While the question was open the order may have been replaced or dropped, or the card lost;
    // the read then ends here and does not go on to the signature.
    if (!ownsCurrentOrder() || road::OrderGate::shared()->dropChosen() || !cardRead_.holdsCard()) {
        cardRead_.cancel();
        return;
    }
    showSignatureView();
}

void RequestOrderViewController::showSignatureView() {
    const auto order = ModelQmOrder::shareModelOrder();
    // Without the signature step sigImage keeps whatever it held, which is null unless an earlier
    // try was signed, and showReceipt shows no receipt without an image.
    if (!order->needHandsign || QmPOSManager::sharedQmPOSManager()->currentPOSType() == kPOSTypeCorvaPrint) {
        startPayAction();
        return;
    }
    auto signature = std::dynamic_pointer_cast<SignatureViewController>(ui::LayoutRegistry::createScreen("SignatureViewController"));
    auto app = AppDelegateServices::defaultDelegate();
    if (!signature || !app || !app->window()) return;
    // Drawn in landscape on a portrait phone: the view is turned a quarter turn anticlockwise and covers the
    // screen, its own width along the screen's height.
    const ui::Rect screen = ui::Screen::bounds();
    // On a screen of 320 by 480 the view gets bounds of 480 by 320; turned by 90 degrees about the
    // screen's centre it covers exactly 320 by 480. The sides must be swapped in the bounds,
    // because bounds are measured before the transform.
    auto view = signature->view();
    view->setTransform(ui::Transform::rotation(-std::numbers::pi / 2));
    view->setBounds(ui::Rect(0, 0, screen.size.height, screen.size.width));
    view->setCenter({screen.midX(), screen.midY()});
    signature->delegate = weakSelf<RequestOrderViewController>();
    app->window()->addSubview(view);
}

void RequestOrderViewController::signatureViewDidGetImage(const ui::ImagePtr& image) {
    // Kept beyond the upload: endStep prints it and showReceipt passes it to the receipt.
    sigImage = image;
    uploadSignImage();
}

// Frees the waiting read; nextStep ignores taps for as long as the read awaits its outcome.
void RequestOrderViewController::signatureViewDidCancel() { cardRead_.cancel(); }

void RequestOrderViewController::uploadSignImage() {
    const auto order = ModelQmOrder::shareModelOrder();
    // A switched-off upload ends the whole card payment, not just the upload: the read is
    // cancelled and no charge follows.
    if (switchedOff("UserSignatureUpload", *order)) {
        cardRead_.cancel();
        return;
    }
    const auto bitmap = sigImage ? sigImage->bitmap() : nullptr;
    const fnd::Bytes png = bitmap ? media::encodePng(*bitmap) : fnd::Bytes{};
    const auto [signPicAscii, picSign] = signatureFields(png);
    const auto location = ZkLocation::sharedZkLocation();
    fnd::Dictionary p;
    setPresent(p, "mobileNo", sessionMobileNo());
    p.set("longitude", location->longitudeStr());
    p.set("latitude", location->latitudeStr());
    setPresent(p, "merchantId", order->merchantId);
    setPresent(p, "orderId", order->orderId());
    p.set("signPicAscii", signPicAscii);
    p.set("picSign", picSign);
    p.set("obj_loading", "发送请求中,请稍候...");
    // Emptied before the send, so that a message found afterwards by cardRequestNotSent must come
    // from this attempt.
    refused_.reset();
    // The charge goes out only after this upload has passed. An unreadable reply or a lost
    // connection can therefore end the payment as failed at once, with no enquiry about the
    // order's state.
    const bool sent = road::send(
        *this, road::Request(kSignatureUpload, std::move(p)).unswitched(),
        road::OnReply([this](const road::Reply& reply) {
            if (!forOwnOrder(true)) return;
            if (!reply.answers()) return paymentCameToNothing(kUnreadableReply);
            handleUserSignatureUpload(reply);
        }),
        [this] {
            if (forOwnOrder(true)) paymentCameToNothing(kNetworkFailure);
        });
    if (!sent) cardRequestNotSent();
}

void RequestOrderViewController::startPayAction() {
    const auto order = ModelQmOrder::shareModelOrder();
    // The card is checked again because the signature and its upload take time, during which the
    // read may have been dropped.
    if (switchedOff("DravikCardPay", *order) || !cardRead_.holdsCard()) {
        cardRead_.cancel();
        return;
    }
    refused_.reset();
    // The read passes its card data and PIN to this callback, which returns whether the charge
    // went out. An older overlay is hidden first, since overwriting the pointer would leave it on
    // the view with nothing to remove it.
    const bool sent = cardRead_.send([&](const std::string& cardInfo, const std::string& pin) {
        const auto params =
            dravikCardPayParams(*order, cardInfo, pin, QmPOSManager::sharedQmPOSManager()->currentPOSTypeString());
        hidePayingOverlay();
        payingOverlay_ = ui::ProgressHUD::showHUDAddedTo(view(), true);
        payingOverlay_->mode = ui::ProgressHUDMode::Text;
        payingOverlay_->labelText = "正在支付，请稍候...";
        payingOverlay_->setUserInteractionEnabled(false);
        return sendCharge(kCardPay, kCardPay, params, &RequestOrderViewController::handleDravikCardPay);
    });
    if (!sent) cardRequestNotSent();
}

// For failures before a charge has gone out: tells the reader and the person that the payment
// failed. A charge that was sent and not answered goes through ends.unknown instead.
void RequestOrderViewController::paymentCameToNothing(const std::string& msg) {
    hidePayingOverlay();
    cardRead_.end(CardRead::Outcome::RequestFailed, msg);
    MsgHelp::alertTitle("提示", msg);
}

void RequestOrderViewController::requestRefused(const std::string& message) {
    // Noted on the way to the base class, so that cardRequestNotSent can tell a refusal with a
    // reason from a send that failed without one.
    refused_ = message;
    VarnelViewController::requestRefused(message);
}

void RequestOrderViewController::cardRequestNotSent() {
    // Reading the message also empties it. With a message the reader is given that text and no
    // further alert is shown from here; without one the failure counts as a network failure and is
    // alerted.
    const auto refused = std::exchange(refused_, std::nullopt);
    if (!refused) return paymentCameToNothing(kNetworkFailure);
    hidePayingOverlay();
    cardRead_.end(CardRead::Outcome::RequestFailed, *refused);
}

// Sends no payment, only the question. It goes by order id, so it also serves a charge that an
// earlier screen of the same order began.
void RequestOrderViewController::enquireOrderState() {
    // The answer may come once the screen is gone: it is still this screen's to end.
    road::Charge::askAgain(sharedSelf(), ModelQmOrder::shareModelOrder()->orderId(), ends(false));
}

void RequestOrderViewController::hidePayingOverlay() {
    if (payingOverlay_) payingOverlay_->hide(true);
    payingOverlay_.reset();
}

// --- replies ---

road::Charge::Ends RequestOrderViewController::ends(bool cardRoad) {
    // The callbacks a charge reports to, used both for a new charge and for a repeated enquiry.
    // They hold the screen weakly, so a reply that comes after the screen is gone finds nothing to
    // act on.
    const auto self = weakSelf<RequestOrderViewController>();
    road::Charge::Ends ends;
    // The screen is the person's while it stands and its order is the current one.
    ends.up = [self, cardRoad] {
        const auto screen = self.lock();
        // More than a test: forOwnOrder also resets isLoad and releases the hold of a screen that
        // was left, and for another order it drops the card read and hides the overlay.
        return screen && screen->forOwnOrder(cardRoad) && screen->parentViewController();
    };
    ends.unknown = [self] {
        const auto screen = self.lock();
        if (!screen) return;
        screen->hidePayingOverlay();
        // The reader cannot wait for the enquiry: it hears that the outcome is not known.
        screen->cardRead_.end(CardRead::Outcome::NoReply, kOutcomeUnknown);
    };
    ends.notSent = [self] {
        const auto screen = self.lock();
        if (!screen) return;
        screen->hidePayingOverlay();
        screen->cardRead_.end(CardRead::Outcome::RequestFailed, kNetworkFailure);
    };
    // Handles the answer to an enquiry about the order's state. Any state but Paid only takes the
    // overlay down; a paid order is marked ended before its business step runs, so the gate
    // already sees it as ended.
    ends.answered = [self](road::OrderState state, const fnd::Dictionary& reply, road::Charge::Telling& telling) {
        const auto screen = self.lock();
        if (!screen) return;
        screen->hidePayingOverlay();
        if (state != road::OrderState::Paid) return;
        screen->ended_ = true;
        // Charged after all: the approval's steps follow and tell it, and the reader already heard its outcome.
        if (screen->afterApproval(reply, false)) return telling.release();
        screen->cardRead_.drop();
        if (const auto outcome = ModelQmOrder::shareModelOrder()->outcome) outcome(true);
    };
    ends.read = [self](bool paid) {
        // Only a paid order moves the screen on; otherwise it stays as it is.
        if (const auto screen = self.lock(); screen && paid) screen->verdictRead(true);
    };
    // Left before the back end's word came: a paid order is done with, for whoever hears its end.
    ends.gone = [self](bool paid) {
        const auto screen = self.lock();
        // The ownership test comes first because what follows calls and clears whichever order is
        // current, and that may be a newer one.
        if (!screen || !paid || !screen->ownsCurrentOrder()) return;
        screen->cardRead_.drop();
        // Told before clearOrder, since the callback belongs to the order. `outcome` is a copy, so
        // it stays valid even if the call replaces the order.
        if (const auto outcome = ModelQmOrder::shareModelOrder()->outcome) outcome(true);
        ModelQmOrder::clearOrder();
    };
    return ends;
}

bool RequestOrderViewController::sendCharge(const std::string& application, const std::string& answeredAs,
                                            fnd::Dictionary fields, OnVerdict onVerdict) {
    const bool cardRoad = application == kCardPay;
    // The order's one charge: its course keeps it as its payer's unknown outcome unless a reply is the back
    // end's verdict on it, and asks the back end then.
    road::Charge::Ends ends = this->ends(cardRoad);
    const auto self = weakSelf<RequestOrderViewController>();
    // Both verdicts go to the same handler, which tells them apart by reply.passed().
    ends.paid = ends.refused = [self, onVerdict](const road::Reply& reply) {
        if (const auto screen = self.lock()) (screen.get()->*onVerdict)(reply);
    };
    // `answeredAs` may differ from the application: the form is sent as "HXNoCardPay" and answered
    // as "HXNoCardPay.Req". On false the callers take down their own overlay.
    return road::Charge::go(
        *this, wayOf(application),
        road::Request(application, std::move(fields)).check(road::ReplyCheck(answeredAs)).unswitched(), std::move(ends));
}

// For requests that prepare a payment but do not charge. A reply that does not answer the request
// shows its "respDesc" or a general text and stops there; only a real answer reaches `onReply`,
// which must itself look at reply.passed().
bool RequestOrderViewController::sendStep(const std::string& application, road::ReplyCheck check,
                                          fnd::Dictionary fields, OnVerdict onReply) {
    return road::send(
        *this, road::Request(application, std::move(fields)).check(std::move(check)).unswitched(),
        road::OnReply([this, onReply](const road::Reply& reply) {
            if (!forOwnOrder(false)) return;
            if (!reply.answers()) {
                MsgHelp::defaultMsgHelp()->showHUDmessage(
                    reply.dictionary ? recordText((*reply.dictionary)["respDesc"]).value_or("") : kUnreadableReply);
                return;
            }
            (this->*onReply)(reply);
        }),
        [this] { forOwnOrder(false); });
}

// Runs before a reply is acted on, and false means the reply must be ignored. The hold is released
// before the ownership test, so that a screen already left gives it up even when the reply belongs
// to another order.
bool RequestOrderViewController::forOwnOrder(bool cardRoad) {
    isLoad = false;
    if (!parentViewController() && !busy()) hold_.reset();  // the screen left while this was out
    if (ownsCurrentOrder()) return true;
    fnd::Log::info(kTag, "a reply for another order is dropped");
    if (cardRoad) cardRead_.drop();
    hidePayingOverlay();
    return false;
}

void RequestOrderViewController::handleUserSignatureUpload(const road::Reply& reply) {
    // Only a passed upload leads on to the charge. A refusal ends the read as declined, and
    // nothing has been charged by then.
    if (reply.passed()) {
        startPayAction();
        return;
    }
    const std::string refusal = reply.outcome.message.value_or("");
    cardRead_.end(CardRead::Outcome::Declined, refusal);
    fnd::make<ui::AlertView>("提示", refusal, std::weak_ptr<ui::AlertViewDelegate>{}, std::string("确定"))->show();
}

// Gives the business's own step the first say on an approval. True means the step has taken over
// and the caller must stop; with no step, or one that returns false, the usual ending follows.
// `cardRoad` is false when no reader is waiting for the approval.
bool RequestOrderViewController::afterApproval(const fnd::Dictionary& reply, bool cardRoad) {
    const auto order = ModelQmOrder::shareModelOrder();
    if (!order->afterApproval) return false;
    // A copy: the business's step may replace what the order holds.
    const ModelQmOrder::AfterApproval step = order->afterApproval;
    if (!step(reply, *this)) return false;
    // A chip card still needs the approval for its second step; no alert and no print follow.
    if (cardRoad) cardRead_.end(CardRead::Outcome::Approved, reply["respDesc"].stringValue());
    return true;
}

void RequestOrderViewController::handleDravikCardPay(const road::Reply& reply) {
    hidePayingOverlay();
    // The dereference rests on the charge calling its verdict handlers only with a reply that has
    // a dictionary.
    const fnd::Dictionary& answer = *reply.dictionary;
    if (reply.passed()) {
        if (afterApproval(answer, true)) return;
        // Must be stored before paySucceed, because endStep prints it and showReceipt tests it. A
        // refusal leaves it untouched.
        printInfo = answer["printInfo"].stringValue();
    }
    paySucceed(reply.passed(), answer["respDesc"].stringValue());
}

void RequestOrderViewController::handleDravikAcctPay(const road::Reply& reply) {
    const fnd::Dictionary& answer = *reply.dictionary;
    if (reply.passed() && afterApproval(answer, false)) return;
    paySucceed(reply.passed(), answer["respDesc"].stringValue());
}

void RequestOrderViewController::handleNoCardPay(const road::Reply& reply) {
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    if (!reply.passed()) {
        // The refusal's "respDesc", or the page service's "RESULT_MSG".
        MsgHelp::alertTitle("提示", reply.outcome.message.value_or(""));
    } else {
        MsgHelp::defaultMsgHelp()->startHUDmessage("加载中，请稍后...");
        // Second of two steps: the "id" from the first answer goes back as "bankId", and this
        // answer brings the address of the page to open.
        sendStep(kPageStep, road::ReplyCheck::resultBean(kPageStep), fnd::Dictionary{{"bankId", (*reply.dictionary)["id"]}},
                 &RequestOrderViewController::handleNoCardNC0002);
    }
}

void RequestOrderViewController::handleNoCardNC0002(const road::Reply& reply) {
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    if (!reply.passed()) {
        // The refusal's "respDesc", or the result's "RESULT_MSG".
        MsgHelp::alertTitle("提示", reply.outcome.message.value_or(""));
        return;
    }
    const fnd::Value& result = (*reply.dictionary)["resultBean"];
    auto screen = ui::LayoutRegistry::createScreen("NoCardPayVC");
    auto page = std::dynamic_pointer_cast<NoCardPayPage>(screen);
    if (!page) {
        fnd::Log::warning(kTag, "no card-not-present page is registered");
        return;
    }
    page->setRootUrl(result["url"].stringValue());
    page->setHideNavBar(false);
    page->setUrlNotEncode(true);
    std::weak_ptr<RequestOrderViewController> self = weakSelf<RequestOrderViewController>();
    // The page reports its result here and it ends like any other verdict. If this screen is gone,
    // `read` is called at once, since no alert will come whose button could call it.
    page->setResult([self](bool success, const std::string& message, std::function<void()> read) {
        if (auto me = self.lock()) return me->endStep(success, message, true, std::move(read));
        if (read) read();
    });
    push(screen);
}

// Ends the order without endStep: on either verdict it goes back to the first screen and clears
// the order at once, without waiting for the alert to be read.
void RequestOrderViewController::handleHXNoCardNC0002(const road::Reply& reply) {
    hidePayingOverlay();
    MsgHelp::alertTitle("提示", (*reply.dictionary)["respDesc"].stringValue());
    // A payment started from a web page hears its outcome, and the paid or refused order is done with.
    const bool success = reply.passed();
    // Has to come before clearOrder, because the callback is held by the order.
    if (const auto outcome = ModelQmOrder::shareModelOrder()->outcome) outcome(success);
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
    ModelQmOrder::clearOrder();
}

void RequestOrderViewController::paySucceed(bool success, const std::string& msg) { endStep(success, msg, true); }

// Common end of a verdict. The order is marked ended, the reader hears first, then the alert goes
// up, the order's listener is told and a card payment is printed. The order itself stays until the
// alert's button calls verdictRead, so the receipt can still use it.
void RequestOrderViewController::endStep(bool success, const std::string& msg, bool tellReader,
                                         std::function<void()> read) {
    ended_ = true;
    if (tellReader) {
        cardRead_.end(success ? CardRead::Outcome::Approved : CardRead::Outcome::Declined, msg);
    } else {
        cardRead_.drop();
    }
    auto alert = fnd::make<ui::AlertView>(success ? kSucceededTitle : kFailedTitle, msg,
                                          std::weak_ptr<ui::AlertViewDelegate>{}, std::string("确定"));
    // The alert keeps the screen: a screen that was left before its order's state came still ends it.
    alert->setButtonHandler([self = sharedSelf<RequestOrderViewController>(), success, read = std::move(read)](int) {
        self->verdictRead(success);
        if (read) read();
    });
    alert->show();
    if (const auto outcome = ModelQmOrder::shareModelOrder()->outcome) outcome(success);
    // Only the card way prints: printInfo comes from handleDravikCardPay, which stores it just
    // before calling paySucceed.
    if (tellReader && success && payTypeCode == kPayByCard) {
        QmPOSManager::sharedQmPOSManager()->posPrint(printInfo, sigImage);
    }
}

void RequestOrderViewController::verdictRead(bool success) {
    // The alert may stay up for any length of time; if another order has become current meanwhile,
    // it must be neither shown nor cleared.
    if (!ownsCurrentOrder()) return;
    // Returns without clearing, because the receipt still needs the order and clears it itself.
    if (success && showReceipt()) return;
    if (auto navigation = navigationController()) {
        // Read before clearOrder. The person goes back to the screen that created the order or,
        // without one, to the first screen; a refused payment takes the same way.
        const auto creator = ModelQmOrder::shareModelOrder()->viewController;
        if (creator) navigation->popToViewController(creator, true);
        else navigation->popToRootViewControllerAnimated(true);
    }
    ModelQmOrder::clearOrder();
}

// An approved card payment that the cardholder signed, with the back end's print text, ends on its sales
// receipt unless a screen created the order to hear the end; the receipt reads and then clears the order.
bool RequestOrderViewController::showReceipt() {
    const auto order = ModelQmOrder::shareModelOrder();
    if (payTypeCode != kPayByCard || !sigImage || printInfo.empty() || order->viewController) return false;
    auto navigation = navigationController();
    auto receipt = std::dynamic_pointer_cast<OrderReceiptViewController>(
        ui::LayoutRegistry::createScreen("OrderReceiptViewController"));
    // On false verdictRead falls back to popping and clearing, so a missing receipt screen does
    // not leave the order behind.
    if (!navigation || !receipt) return false;
    // Filled in before the push, so that both are there when the receipt loads its view.
    receipt->printInfo = printInfo;
    receipt->signImg = sigImage;
    navigation->pushViewController(receipt, true);
    return true;
}

// --- table ---

int RequestOrderViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> RequestOrderViewController::tableViewCellForRow(ui::TableView& table,
                                                                                  ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = ui::makeView<ui::TableViewCell>(ui::Rect(), ui::TableViewCellStyle::Value1, kCellId);
    const fnd::Value& row = listArray.at(static_cast<size_t>(path.row));
    const std::string title = row["title"].stringValue();
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(row["content"].stringValue());
    // A reused cell still has the look of its former row, so both branches set the same
    // properties; one set in only one branch would show up on the wrong rows after scrolling.
    if (title == kPayWayTitle) {
        cell->selectionStyle = ui::TableViewCellSelectionStyle::Gray;
        cell->accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
        cell->textLabel()->setFont(ui::Font::system(14));
    } else {
        cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell->accessoryType = ui::TableViewCellAccessoryType::None;
    }
    if (title == kAmountTitle) {
        cell->detailTextLabel()->setFont(ui::Font::boldSystem(16));
        cell->detailTextLabel()->setTextColor(ui::Color::black());
    } else {
        cell->detailTextLabel()->setFont(ui::Font::system(14));
        cell->detailTextLabel()->setTextColor(ui::Color::gray());
    }
    return cell;
}

void RequestOrderViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // The way cannot be changed while a payment is out or in doubt, or the code chosen would no
    // longer match the charge that was sent.
    if (busy() || outcomeUnknown()) {
        table.deselectRow(path, true);
        return;
    }
    if (listArray.at(static_cast<size_t>(path.row))["title"].stringValue() != kPayWayTitle) return;
    showPickerView();
    table.deselectRow(path, true);
}

std::optional<double> RequestOrderViewController::tableViewHeightForFooterInSection(ui::TableView&, int) {
    // The same height of 60 as the footer view below; without a note the section gets neither.
    return ModelQmOrder::shareModelOrder()->payNote.empty() ? 0 : 60;
}

std::shared_ptr<ui::View> RequestOrderViewController::tableViewViewForFooterInSection(ui::TableView&, int) {
    const std::string& note = ModelQmOrder::shareModelOrder()->payNote;
    if (note.empty()) return nullptr;
    auto label = ui::makeView<ui::Label>(ui::Rect(10, 0, 300, 60));
    label->setFont(ui::Font{14, false, "Arial"});
    label->setNumberOfLines(0);
    label->setText(note);
    // Measured at a fixed width of 300 with a height that is in effect unlimited, so the label
    // becomes as tall as its wrapped text and starts at the top of the footer.
    const ui::Size fitted = label->sizeThatFits({300, 1e6});
    label->setFrame(ui::Rect(10, 0, 300, fitted.height));
    auto footer = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 60));
    footer->addSubview(label);
    return footer;
}

// --- pay-way picker ---

fnd::Array RequestOrderViewController::customPickerSourceArray(CustomPickerView&) {
    // One dictionary makes one picker column, which is why the answer below reads only the first
    // key and the first value.
    return {fnd::Value(ModelQmOrder::shareModelOrder()->payTypeDics)};
}

void RequestOrderViewController::customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) {
    pickerShadowView->showContentView(false);
    // The picker is already closed here, so an empty choice only closes it and keeps the way
    // chosen before.
    if (keys.empty() || values.empty()) return;
    // The key is the code that nextStep branches on, the value the label shown in the row; both
    // must be set together.
    payTypeCode = keys[0].stringValue();
    setContent(kPayWayRow, values[0].stringValue());
    tableView_->reloadData();
}

void RequestOrderViewController::customPickerViewHide(CustomPickerView&) { pickerShadowView->showContentView(false); }
