/*
 * Runs the purchase of a lecture from a web page to a native result panel. viewDidLoad sets the
 * address and builds the hidden panel, and each finished load injects the script functions. The
 * page's calls arrive through the bridge: makeOrder sends the exchange, handleMakeOrder passes its
 * outcome to the news service, and handleResult fills and reveals the panel. The panel's button,
 * the failure alert and the page's own goScore and goHome calls all leave through goScore, while
 * an exchange without a readable reply leaves through goBack.
 */
#include "features/personal/points/LectureListViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

// The functions offered to the page as script, with the way each passes its argument. goHome is
// not in this table although init gives the bridge a handler for it.
const ScriptFunction LectureListViewController::kScriptFunctions[3] = {
    {"getUserInfo", "getUserInfo", ScriptFunction::Argument::None},
    {"makeOrder", "makeOrder", ScriptFunction::Argument::Quoted},
    {"goScore", "goScore", ScriptFunction::Argument::None},
};

namespace {
std::string mobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }
}  // namespace

void LectureListViewController::registerClass() {
    fnd::Registry::define<LectureListViewController>("LectureListViewController")
        .method("goScore", [](LectureListViewController& s, const fnd::Arguments&) { s.goScore(); });
}

std::string LectureListViewController::lecturePage() {
    return points::newsServiceBase() + "/newsManagePlatform/jifenLesson";
}

void LectureListViewController::init() {
    ZkWebViewController::init();
    // A message names the handler without its colon; only makeOrder takes an argument.
    bridge_ = std::make_unique<WebBridge>(className());
    // The controller owns the bridge, so the handlers get a weak reference; a strong one would
    // form a cycle and keep both alive.
    auto weak = weakSelf<LectureListViewController>();
    bridge_->handle("getUserInfo", weak, &LectureListViewController::getUserInfo);
    bridge_->handle("makeOrder", weak, &LectureListViewController::makeOrder);
    bridge_->handle("goScore", weak, &LectureListViewController::goScore);
    bridge_->handle("goHome", weak, &LectureListViewController::goHome);
}

void LectureListViewController::viewDidLoad() {
    // These fields are set ahead of the base class's viewDidLoad so that it finds them filled in.
    hideNavBar = true;
    urlNotEncode = true;
    rootUrl = lecturePage();
    ZkWebViewController::viewDidLoad();
    buildPanel();
    colourStatusBar();
}

void LectureListViewController::buildPanel() {
    const ui::Color red = ui::Color::rgb(230, 66, 57);
    infoView = ui::makeView<ui::View>(ui::Rect(30, 120, 260, 200));
    infoView->setBackgroundColor(ui::Color::white());
    setCornerRadius(*infoView, 6);
    infoView->layer().borderWidth = 2;
    infoView->layer().borderColor = red;
    // Stays hidden until handleResult has an outcome to show.
    infoView->setHidden(true);
    status = ui::makeView<ui::Label>(ui::Rect(10, 10, 240, 21));
    infoView->addSubview(status);
    auto lecture = ui::makeView<ui::View>(ui::Rect(0, 40, 260, 110));
    // The tag lets handleResult find this group and hide its four lines at once, leaving the
    // status line and the button visible.
    lecture->setTag(kLectureInfoTag);
    // Adds one 21-high label at the given height in the group. The calls step by 26, so the last
    // one, at 78, ends at 99, inside the group's 110.
    auto line = [&](double y) {
        auto label = ui::makeView<ui::Label>(ui::Rect(10, y, 240, 21));
        lecture->addSubview(label);
        return label;
    };
    lectureName = line(0);
    personNo = line(26);
    lectureDate = line(52);
    lectureAddr = line(78);
    infoView->addSubview(lecture);
    sureButton = ui::Button::make(ui::ButtonType::Custom, ui::Rect(90, 160, 80, 30));
    sureButton->setTitle(std::string("确定"));
    sureButton->setBackgroundImage(imageWithColor(red));
    setCornerRadius(*sureButton, 6);
    sureButton->addAction([this] { sure(); });
    infoView->addSubview(sureButton);
    view()->addSubview(infoView);
}

bool LectureListViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                                                   ui::WebViewNavigationType type) {
    // The base class is called for its effects only; its answer is dropped, and the bridge decides
    // whether the load goes ahead.
    ZkWebViewController::webViewShouldStartLoadWithRequest(webView, url, type);
    return bridge_->shouldStartLoad(url, webView, rootUrl);
}

void LectureListViewController::webViewDidStartLoad(ui::WebView& webView) {
    ZkWebViewController::webViewDidStartLoad(webView);
    MsgHelp::defaultMsgHelp()->startHUDmessage("加载中...", view());
}

void LectureListViewController::webViewDidFinishLoad(ui::WebView& webView) {
    // The script object has to exist before the page is told so with _jsInserted(), hence the
    // order of these two calls.
    webView.stringByEvaluatingJavaScriptFromString(QmPayScript::injectionScript(kScriptFunctions));
    webView.stringByEvaluatingJavaScriptFromString("_jsInserted()");
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    ZkWebViewController::webViewDidFinishLoad(webView);
}

void LectureListViewController::getUserInfo() {
    if (webViewRoot()) {
        // The mobile number goes back to the page under the key "userName".
        bridge_->answer(*webViewRoot(), rootUrl, "getUserInfoBack('%@')", fnd::Value{{"userName", mobileNo()}});
    }
}

void LectureListViewController::makeOrder(const fnd::Value& argument) {
    // An argument that is not a text, or that lectureOrder cannot turn into an order, ends here
    // silently: nothing is sent and the page gets no answer.
    if (!argument.isText()) return;
    const auto order = points::lectureOrder(argument.stringValue());
    if (!order) return;
    // Whatever the server answers goes on to the news service (a refusal shows nothing here); no reply that
    // can be read closes the screen. No business switch stops the exchange.
    const road::Request request = road::Request(kExchange, {{"merchantId", kMerchantId},
                                                            {"productId", "0000000000"},
                                                            {"orderId", order->orderId},
                                                            {"mobileNo", mobileNo()},
                                                            {"orderAmt", order->orderAmt}})
                                     .check(road::ReplyCheck(""))
                                     .unswitched();
    road::send(*this, request, [this](const road::Reply& reply) {
        if (!reply.dictionary) {
            showErrorMsg("网络错误，请稍后重试");
            auto weak = weakSelf<LectureListViewController>();
            // Leaves the message on screen for two seconds before going back; the weak reference
            // skips the step if the screen is gone by then.
            fnd::performAfterDelay(sharedSelf(), "goBack", {}, fnd::fromSeconds(kCloseDelaySeconds), [weak] {
                 if (auto self = weak.lock()) self->goBack();
            });
            return;
        }
        handleMakeOrder(*reply.dictionary, reply.outcome);
    });
}

void LectureListViewController::handleMakeOrder(const fnd::Dictionary& reply, const road::ReplyCheck::Outcome& outcome) {
    // The status tells the service how the exchange went. For order 123 the query reads
    // "orderId=123&status=1" when the outcome passed and "orderId=123&status=2" otherwise.
    const std::string url = points::newsServiceBase() + "/newsManagePlatform/updateInfo?orderId=" +
                            points::percentEncode(road::textAt(fnd::Value(reply), {"orderId"})) +
                            "&status=" + (outcome.passed() ? "1" : "2");
    auto update = net::HttpRequest::request(url);
    update->setTimeout(fnd::fromSeconds(kUpdateTimeoutSeconds));
    auto weak = weakSelf<LectureListViewController>();
    // The block runs after this method has returned, so it keeps its own copy of the code instead
    // of the outcome reference.
    update->setCompletionBlock([weak, code = outcome.code](const std::shared_ptr<net::HttpRequest>& done) {
        if (auto self = weak.lock()) self->handleResult(points::lectureUpdate(done->responseString()), code);
    });
    update->setFailedBlock([weak](const std::shared_ptr<net::HttpRequest>& failed) {
        auto self = weak.lock();
        if (!self) return;
        const std::string message = failed->error() ? failed->error()->message : std::string();
        // The screen is the alert's delegate, so pressing the button ends in goScore. Without an
        // error object the message is empty.
        auto alert = fnd::make<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>(self),
                                              std::string("确定"));
        alert->show();
    });
    update->startAsynchronous();
}

void LectureListViewController::handleResult(const std::optional<points::LectureUpdate>& update,
                                             const std::string& code) {
    // There is no panel before buildPanel has run.
    if (!infoView) return;
    infoView->setHidden(false);
    // Keeps the panel above its sibling views, which could otherwise cover it.
    if (auto* parent = infoView->superview()) parent->bringSubviewToFront(infoView.get());
    if (update && update->status == points::kPurchased) {
        status->setText("恭喜您课程兑换成功");
        personNo->setText(update->pnumber);
        lectureDate->setText(update->lessonTime);
        lectureAddr->setText(update->lessonAddr);
        lectureName->setText(update->lessonName);
        return;
    }
    // Reached when the update could not be read or its status is not the purchased one. With the
    // lecture lines hidden, the status moves down from 10 to 30 and the button up from 160 to 120,
    // closing the gap.
    if (auto lecture = infoView->viewWithTag(kLectureInfoTag)) lecture->setHidden(true);
    status->setFrame(ui::Rect(10, 30, 240, 21));
    sureButton->setFrame(ui::Rect(90, 120, 80, 20));
    // Code "0051" from the exchange shows the shortage of points whatever the news service
    // answered. Any other code shows the service's own status, or an empty line if there was no
    // update.
    status->setText(code == "0051" ? kShortOfPoints : (update ? update->status : std::string()));
}

void LectureListViewController::goScore() {
    auto navigation = navigationController();
    if (!navigation) return;
    const auto stack = navigation->viewControllers();
    // The bar is hidden for this page, so it is brought back before the screens below appear.
    navigation->setNavigationBarHidden(false, false);
    // The points screen sits second on the stack; with a shorter stack the root is the way back.
    if (stack.size() > 2) {
        // With three screens, index 1 is the one below this page. With two, index 1 would be the
        // top screen itself and popping to it would leave it showing, so that case goes to the
        // root.
        navigation->popToViewController(stack[1], true);
    } else {
        navigation->popToRootViewControllerAnimated(true);
    }
}
