// Server replies of any bytes through the course of a charge and what each way to pay does with its charge's
// reply, as a person's screens get them: the order screen's balance payment and card-not-present form, the
// buyer's code, the QR with its state ("HomeLifeHL0005") and list ("HomeLifeHL0006"), and the fund page's
// payment; then the back end's answer about the order ("EnquiryOrder"), asked when the outcome is not known.
// No entry is lost whatever comes back: the charged order's outcome is known from the back end's word (a
// verdict in the charge's own reply, or a definite answer about that very order), or the order is kept; and
// another payer's kept order stays kept.
//
// Layout: byte 0 picks the way (its value modulo the ways) and how the person goes on (bit 3: the charge's reply
// comes only after the screen is gone; bit 4: the person taps again and asks about the order; bit 5: the QR's
// state and list are looked at before it is left). The rest is three texts separated by zero bytes: the
// charge's own reply, the answer to "EnquiryOrder", and the reply to every other request.
//
// Each input plays in a world of its own (the gate, the session and the screens start afresh), with the
// preferences in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/VarnelAppDelegate.h"
#include "app/road/OrderGate.h"
#include "app/road/ReplyCheck.h"
#include "app/road/tests/GateProbe.h"
#include "app/web/FundManager.h"
#include "app/web/WebClasses.h"
#include "common/MsgHelp.h"
#include "features/personal/PersonalClasses.h"
#include "features/personal/alipay/AplipayViewController.h"
#include "features/personal/alipay/QRViewController.h"
#include "features/personal/alipay/SonicWaveNFCVC.h"
#include "fuzz/app_fuzz_screens.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "payment/AccountPayViewController.h"
#include "payment/HXNoCardViewController.h"
#include "payment/PaymentClasses.h"
#include "payment/RequestOrderViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace {

constexpr const char* kPayer = "13800138000";
constexpr const char* kOrderId = "202600001250";
constexpr const char* kUnsettled = "UnsettledOrders";
// Another user's payment kept from an earlier session: nothing this user does may lose it.
const road::OrderGate::Record kOthers{"202600009999", 500, "0000000002", "0000000001", "", "13900139000", "card"};

void check(bool condition) {
    if (!condition) std::abort();
}

struct Input {
    uint8_t how = 0;
    std::string charge, enquiry, other;
};

Input split(const uint8_t* data, size_t size) {
    Input in;
    if (size == 0) return in;
    in.how = data[0];
    std::string* parts[] = {&in.charge, &in.enquiry, &in.other};
    size_t at = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && at < 2) {
            ++at;
        } else {
            parts[at]->push_back(char(data[i]));
        }
    }
    return in;
}

// One input's world: the application delegate with a window, the user logged in, the request client answered
// in-process.
class Play {
    fnd::World world;  // first: everything below lives in it

public:
    explicit Play(const Input& in) {
        auto& settings = fnd::Settings::current();
        settings.set("protocol.apiUrl0", "https://localhost:9/unifiedAction.do");
        settings.set("protocol.signKey", "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        app = fnd::make<VarnelAppDelegate>();
        ui::Application::shared()->setDelegate(app);
        app->setPyConn();
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"authenFlag", "3"}, {"mobileNo", kPayer}, {"realName", "测试用户"},
                                                    {"userName", kPayer}, {"userType", "0"}, {"token", "T0123456789"}});
        transport = std::make_shared<net::FakeTransport>();
        transport->setDefaultReply(net::FakeTransport::Reply::ok(in.other));
        transport->replyTo("EnquiryOrder", net::FakeTransport::Reply::ok(in.enquiry));
        net::HttpClient::shared()->setTransport(transport);
        window = fnd::make<ui::Window>();
        app->setWindow(window);
    }

    ~Play() {
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
        if (window) window->setRootViewController(nullptr);
        app->setWindow(nullptr);
        settle(8);
    }

    // The order the seller made, as a pay URL leaves it.
    static void makeOrder(const std::string& orderId = kOrderId) {
        ModelQmOrder::Form form;
        form.orderType = 1;
        form.merchantId = "0000000002";
        form.productId = "0000000001";
        form.merchantName = "演示商户";
        form.mobileNo = kPayer;
        form.orderAmount = 1234;
        form.orderId = orderId;
        ModelQmOrder::shareModelOrder()->fill(form);
        ModelQmOrder::shareModelOrder()->realAmount = 1234;
    }

    void show(const std::shared_ptr<ui::ViewController>& screen) {
        navigation = fnd::make<ui::NavigationController>(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        settle(1);
    }

    template <class Screen>
    std::shared_ptr<Screen> top() const {
        return navigation ? std::dynamic_pointer_cast<Screen>(navigation->topViewController()) : nullptr;
    }

    // Lets `rounds` steps of `seconds` run, a person answering every alert: "确定" where it is offered (a payment
    // confirmed), else the first button.
    void settle(int rounds, double seconds = 1) {
        for (int round = 0; round < rounds; ++round) {
            pressAlerts();
            world.advance(fnd::fromSeconds(seconds));
        }
        pressAlerts();
    }

    // The screens are gone: the person went back to the start, or the session's screen took the window.
    void leave() {
        if (navigation) (void)navigation->popToRootViewControllerAnimated(false);
        window->setRootViewController(fnd::make<ui::ViewController>());
        navigation.reset();
        settle(1);
    }

    std::shared_ptr<net::FakeTransport> transport;
    std::shared_ptr<ui::NavigationController> navigation;
    ui::Driver driver;

private:
    static void pressAlerts() { fuzz_screens::pressAlerts(true); }

    std::shared_ptr<VarnelAppDelegate> app;
    std::shared_ptr<ui::Window> window;
};

struct Way {
    const char* charge;      // the charge's request
    const char* answeredAs;  // the name its reply passes under
    // What the reply made is shown for the buyer to pay later (a QR): a pass is no payment.
    bool shown;
    // Shows the way's screen for the order and sends its charge.
    std::function<void(Play&, const Input&)> go;
};

std::shared_ptr<RequestOrderViewController> orderScreen(Play& play) {
    Play::makeOrder();
    ModelQmOrder::shareModelOrder()->payTypeDics =
        fnd::Dictionary{{"0000002", "余额支付"}, {RequestOrderViewController::kPayByNoCardForm, "无卡支付"}};
    auto screen = std::dynamic_pointer_cast<RequestOrderViewController>(
        ui::LayoutRegistry::createScreen("RequestOrderViewController"));
    if (screen) play.show(screen);
    return screen;
}

const std::vector<Way>& ways() {
    static const std::vector<Way> all{
        {"DravikAcctPay", "DravikAcctPay", false,
         [](Play& play, const Input&) {
             const auto screen = orderScreen(play);
             if (!screen) return;
             screen->showAccountPayView();
             play.settle(1);
             const auto account = play.top<AccountPayViewController>();
             if (!account || !account->psdInputTextField || !account->smsCodeTextField) return;
             account->psdInputTextField->setText("pay12345");
             account->smsCodeTextField->setText("123456");
             account->nextBtnAction();
         }},
        {"HXNoCardPay", "HXNoCardPay.Req", false,
         [](Play& play, const Input&) {
             const auto screen = orderScreen(play);
             if (!screen) return;
             screen->showHXNoCardCode();
             play.settle(1);
             const auto form = play.top<HXNoCardViewController>();
             if (form && form->hxNoCardPayInfo) form->hxNoCardPayInfo("00A1B2C3", "6222020000000001", "");
         }},
        {"DravikAlipay1", "DravikAlipay1.Req", false,
         [](Play& play, const Input&) {
             Play::makeOrder();
             auto code = fnd::make<SonicWaveNFCVC>();
             code->payType = 0;
             play.show(code);
             if (code->accountTextField) code->accountTextField->setText("281234567890123456");
             code->rightAction();
         }},
        {"DravikAlipay2", "DravikAlipay2.Req", true,
         [](Play& play, const Input&) {
             Play::makeOrder();
             auto alipay = fnd::make<AplipayViewController>();
             play.show(alipay);
             alipay->toQR();
         }},
        {"CondominiumAssets", "CondominiumAssets", false,
         [](Play& play, const Input& in) {
             // The batch the application assigns becomes the order charged.
             auto page = std::dynamic_pointer_cast<FundManager>(ui::LayoutRegistry::createScreen("FundManager"));
             if (!page) return;
             play.transport->replyTo(
                 "CondominiumAssetsApply",
                 net::FakeTransport::Reply::ok(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VoPay "
                                                           "application=\"CondominiumAssetsApply.Rsp\"><respCode>0000"
                                                           "</respCode><assetsbatchno>") +
                                               kOrderId + "</assetsbatchno></VoPay>"));
             (void)in;
             play.show(page);
             page->subFqgg(fnd::Value{{"title", "共管资产"},
                                      {"amount", "12.50"},
                                      {"auditors", "13900139000,13700137000"},
                                      {"mobileNoPRO", "13900139000"}});
         }},
    };
    return all;
}

// The kept entry of the payer's order, read from the preferences as a restart reads them.
bool kept(const std::string& payer, const std::string& orderId) {
    const fnd::Value value = fnd::UserDefaults::standard().objectForKey(kUnsettled);
    const fnd::Array* list = value.array();
    if (!list) return false;
    return std::any_of(list->begin(), list->end(), [&](const fnd::Value& entry) {
        return entry["mobileNo"].stringValue() == payer && entry["orderId"].stringValue() == orderId;
    });
}

road::Reply readAs(const std::string& body, const road::ReplyCheck& check) {
    const auto parsed = PyConn::parseReply(200, fnd::ByteView(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    return road::Reply{check.evaluate(parsed), parsed, check};
}

}  // namespace

extern "C" long posFuzzReplayRuns() { return 300; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        fuzz_sandbox::useOwnSandbox("features_personal_charge_ways_fuzz", true);
        fnd::Log::setSink([](const fnd::LogLine&) {});
        registerPaymentClasses();
        registerWebClasses();
        registerPersonalClasses();
        return true;
    }();
    (void)once;
    const Input in = split(data, size);
    const Way& way = ways()[(in.how & 0x07) % ways().size()];
    auto& defaults = fnd::UserDefaults::standard();
    defaults.removeObjectForKey(kUnsettled);
    defaults.removeObjectForKey(road::OrderGate::kUnreadableKey);
    {
        Play play(in);
        road::GateProbe::keepUnknown(kOthers);
        const bool late = in.how & 0x08;
        // A late reply comes once the person has left the screen.
        play.transport->replyTo(way.charge, late ? net::FakeTransport::Reply::ok(in.charge).after(fnd::fromSeconds(5))
                                                 : net::FakeTransport::Reply::ok(in.charge));
        way.go(play, in);
        play.settle(late ? 2 : 4);
        if (in.how & 0x20) {
            if (const auto qr = play.top<QRViewController>()) {
                qr->checkOrderState();
                play.settle(2);
                if (const auto still = play.top<QRViewController>()) still->orderList();
                play.settle(2);
            }
        }
        if (in.how & 0x10) {
            // Again: a second tap, and a question about the order while its outcome is not known.
            if (const auto code = play.top<SonicWaveNFCVC>()) code->rightAction();
            if (const auto page = play.top<FundManager>()) page->enquireBatchState();
            if (play.top<RequestOrderViewController>()) (void)play.driver.tap("下一步");
            play.settle(2);
        }
        play.leave();
        // Every time-out runs out, every question's answer comes.
        play.settle(9, 10);

        const auto requests = play.transport->requests();
        // A request of that name went out (about the order charged, when `ofOrder`).
        const auto sent = [&](const std::string& name, bool ofOrder) {
            return std::any_of(requests.begin(), requests.end(), [&](const net::FakeTransport::LoggedRequest& r) {
                return r.requestName == name && (!ofOrder || r.field("requestXml").find(kOrderId) != std::string::npos);
            });
        };
        if (sent(way.charge, false)) {
            // The charge went out: its outcome is the back end's word, or it is kept.
            const road::Verdict verdict = road::verdictOf(readAs(in.charge, road::ReplyCheck(way.answeredAs)));
            const bool verdictSettles = way.shown ? verdict == road::Verdict::Refused : verdict != road::Verdict::None;
            const road::OrderState state =
                road::orderState(readAs(in.enquiry, road::ReplyCheck::resultCode("EnquiryOrder")), kOrderId);
            const bool answerSettles = sent("EnquiryOrder", true) && state != road::OrderState::Unknown;
            check(kept(kPayer, kOrderId) || verdictSettles || answerSettles);
        }
        check(kept(kOthers.mobileNo, kOthers.orderId));
    }
    defaults.removeObjectForKey(kUnsettled);
    defaults.removeObjectForKey(road::OrderGate::kUnreadableKey);
    return 0;
}
