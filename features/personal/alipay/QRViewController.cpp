/*
 * Shows a payment picture and lets the user ask for the order's state or its list of orders. The
 * opener sets responseData, which is read when the view first appears to find the picture's
 * address. The two server requests go through post, which stores the reply in respData and then
 * runs the caller's step; those steps, and the alert's button later on, read respData and take no
 * argument. The next screen is handed its data from there before it is pushed.
 */
#include "features/personal/alipay/QRViewController.h"

#include "app/road/ReplyCheck.h"
#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "features/personal/alipay/AlipayGoodsDetail.h"
#include "features/personal/alipay/OrderListVC.h"
#include "features/personal/alipay/OrderStatusVC.h"
#include "platform/foundation/Registry.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelQmOrder.h"

namespace {

constexpr const char* kState = "HomeLifeHL0005";
constexpr const char* kList = "HomeLifeHL0006";

// The QR screen shows the empty message for an unreadable reply.
const road::ReplyCheck kStateCheck = road::ReplyCheck(kState).unreadable("");
const road::ReplyCheck kListCheck = road::ReplyCheck(kList).unreadable("");

// Builds the views in code and hands the image view and the list button to the owner. An owner of
// another type still gets the views, but no action and no members set.
ui::ViewPtr qrLayout(fnd::Object& owner) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::white());
    auto image = ui::makeView<ui::ImageView>(ui::Rect(60, 30, 200, 200));
    image->setAccessibilityLabel("支付宝二维码");
    auto list = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 260, 280, 44));
    list->setTitle(std::string("订单列表"));
    root->addSubview(image);
    root->addSubview(list);
    if (auto* screen = dynamic_cast<QRViewController*>(&owner)) {
        // The action captures a plain pointer: the screen holds listButton and the button holds
        // the action, so a shared pointer would form a cycle and neither would be freed.
        list->addAction([screen] { screen->orderList(); });
        screen->imageView = image;
        screen->listButton = list;
    }
    return root;
}

}  // namespace

void QRViewController::registerClass() {
    using A = const fnd::Arguments&;
    VarnelViewController::registerClass();
    // "leftAction" has to match the string given to the bar button item in viewDidLoad.
    fnd::Registry::define<QRViewController>("QRViewController")
        .method("leftAction", [](QRViewController& s, A) { s.leftAction(); })
        .method("checkOrderState", [](QRViewController& s, A) { s.checkOrderState(); });
    ui::LayoutRegistry::add("QRViewController", qrLayout);
}

void QRViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("支付宝二维码");
    initBackTitle("back");
    setLeftItem(*navigationItem(), fnd::make<ZkBarButtonItem>(ui::Image::named("back"), ui::BarButtonItemStyle::Plain,
                                                              sharedSelf(), "leftAction"));
    initRefreshBtn();
    // An empty dictionary stands here until post puts the first reply in its place.
    respData = fnd::Value(fnd::Dictionary{});
}

void QRViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    // Once per screen, after it shows: the view's load never waits on the network.
    if (!std::exchange(pictureAsked_, true)) loadPicture();
}

void QRViewController::loadPicture() {
    // An address that pictureUrl turns down gives no value, and then no request is made.
    const auto url = alipay::pictureUrl(responseData["pic_url"]);
    if (!url) return;
    auto request = net::HttpRequest::request(*url);
    // Reading stops as soon as the picture runs past its limit.
    request->setMaxResponseBytes(alipay::kMaxPictureBytes);
    // The block can run after the screen has gone, so it holds the screen weakly and ends when the
    // lock fails.
    request->setCompletionBlock([weak = weakSelf<QRViewController>()](const std::shared_ptr<net::HttpRequest>& r) {
        auto screen = weak.lock();
        if (!screen || !screen->imageView) return;
        const fnd::Bytes& body = r->responseData();
        // The size is tested again on the finished body: exactly kMaxPictureBytes passes and one
        // byte more is dropped. Neither an oversized body nor one with a status other than 200
        // reaches the decoder.
        if (r->responseStatusCode() != 200 || body.size() > alipay::kMaxPictureBytes) return;
        if (auto bitmap = media::decodeImage(body)) screen->imageView->setImage(ui::Image::withBitmap(std::move(*bitmap), "二维码"));
    });
    request->startAsynchronous();
}

void QRViewController::leftAction() {
    // Goes to the first screen of the stack, not back to the one that opened the QR.
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void QRViewController::initRefreshBtn() {
    auto refresh = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 22, 22));
    refresh->setBackgroundImage(ui::Image::named("refresh.png"));
    refresh->setBackgroundImage(ui::Image::named("refresh_a.png"), ui::ControlStateHighlighted);
    // The button answers to its name, drawn clear over its pictures.
    refresh->setTitle(std::string("刷新"));
    refresh->setTitleColor(ui::Color::clear());
    refresh->addAction([this] { refreshBtnClick(); });
    navigationItem()->setRightBarButtonItem(fnd::make<ZkBarButtonItem>(refresh));
}

void QRViewController::refreshBtnClick() { checkOrderState(); }

void QRViewController::checkOrderState() {
    const fnd::Dictionary fields{{"outTradeNo", ModelQmOrder::shareModelOrder()->orderId()},
                                 {"obj_loading", alipay::kLoadingText}};
    post(road::Request(kState, fields).check(kStateCheck), [this] {
        // post has stored the reply by the time this runs, so respData is the state reply that
        // passed kStateCheck.
        auto alert = fnd::make<ui::AlertView>("", road::textAt(respData, {"resultBean", "RESULT_MSG"}),
                                              weakSelf<QRViewController>(), std::string("确定"),
                                              std::vector<std::string>{"查看交易状态"});
        alert->setTag(kStateAlertTag);
        alert->show();
    });
}

void QRViewController::orderList() {
    // This asks for page 0 only; OrderListVC sends its own page requests once it is open.
    const fnd::Dictionary fields{{"cmobile", ModelQmOrder::shareModelOrder()->orderDesc},
                                 {"flag", "0"},
                                 {"page", "0"},
                                 {"obj_loading", alipay::kLoadingText}};
    post(road::Request(kList, fields).check(kListCheck), [this] {
        auto screen = fnd::make<OrderListVC>();
        const fnd::Value& rows = road::valueAt(respData, {"resultBean", "orderList"});
        // Anything but an array under resultBean.orderList opens the list with no rows.
        screen->reponseData = rows.isArray() ? *rows.array() : fnd::Array{};
        if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
    });
}

void QRViewController::post(road::Request request, std::function<void()> onPassed) {
    // Whatever the reply, it is the one kept; no business switch stops these requests.
    road::send(*this, std::move(request.unswitched().timeout(fnd::fromSeconds(alipay::kTimeoutSeconds))),
               [this, onPassed = std::move(onPassed)](const road::Reply& reply) {
                   // The reply is stored before its payload is tested, so a refused reply replaces
                   // the previous one as well, and a reply without a dictionary leaves an empty
                   // Value. onPassed has to come last because the callers' steps read respData.
                   respData = reply.dictionary ? fnd::Value(*reply.dictionary) : fnd::Value();
                   if (reply.payload()) onPassed();
               });
}

void QRViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Index 0 is "确定", which opens nothing, and index 1 is "查看交易状态". The whole of respData is
    // handed on, since OrderStatusVC reads fields both at its top level and inside resultBean.
    if (alert.tag() != kStateAlertTag || buttonIndex != 1) return;
    auto screen = fnd::make<OrderStatusVC>();
    screen->reponseData = respData;
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}
