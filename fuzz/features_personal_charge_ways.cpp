// Server replies of any bytes through the course of a charge and what each way to pay does with its charge's
// reply, as a person's screens get them: the order screen's balance payment, card-not-present form, card (a
// simulated reader reads the card, the PIN is typed on the phone) and card-not-present partner page (what the
// page says of its payment, by its bridge or its back arrow), the buyer's code, the QR with its state
// ("HomeLifeHL0005") and list ("HomeLifeHL0006"), and the fund page's payment; then the back end's answer about
// the order ("EnquiryOrder"), asked when the outcome is not known. No entry is lost whatever comes back: the
// charged order's outcome is known from the back end's word (a verdict in the charge's own reply, or a definite
// answer about that very order), or the order is kept; another payer's kept order stays kept; the reader never
// hears a card payment approved that the back end has not said is paid.
//
// The ends still to be told to a payer at the next login ("UnsettledOrdersToTell") are planted from the input
// and read by a login through the login panel: each end of the payer that plainly reads as paid is told as
// paid, an end is told as unpaid only when it says so (or the back end was asked), and no end kept for another
// payer is lost, whatever the play does.
//
// Layout: byte 0 picks the way (its low three bits modulo the ways) and how the person goes on (bit 3: the
// charge's reply comes only after the screen is gone; bit 4: the person taps again and asks about the order, or
// takes the page's back arrow; bit 5: the QR's state and list are looked at before it is left; bit 6: the charge
// gets no reply at all, and the page says nothing; bit 7: the payer logs in through the login panel before the
// order and again at the end). The rest is four texts separated by zero bytes: the charge's own reply (what the
// partner's page says of its payment, on the page way), the answer to "EnquiryOrder", the reply to every other
// request, and the ends still to be told as JSON.
//
// Each input plays in a world of its own (the gate, the session and the screens start afresh), with the
// preferences in memory.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/VarnelAppDelegate.h"
#include "app/road/OrderGate.h"
#include "app/road/ReplyCheck.h"
#include "app/road/tests/GateProbe.h"
#include "app/web/FundManager.h"
#include "app/web/QmPayScript.h"
#include "app/web/WebClasses.h"
#include "common/MsgHelp.h"
#include "common/ZkLocation.h"
#include "features/personal/PersonalClasses.h"
#include "features/personal/alipay/AplipayViewController.h"
#include "features/personal/alipay/QRViewController.h"
#include "features/personal/alipay/SonicWaveNFCVC.h"
#include "fuzz/app_fuzz_screens.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "payment/AccountPayViewController.h"
#include "payment/HXNoCardViewController.h"
#include "payment/NoCardPayVC.h"
#include "payment/PasswordInputViewController.h"
#include "payment/PaymentClasses.h"
#include "payment/RequestOrderViewController.h"
#include "platform/device/Location.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "reader/manager/PasswordEntry.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "sim/audio/Jack.h"
#include "sim/audio/JackPeer.h"
#include "sim/readers/fake/FakeAdapter.h"

namespace {

constexpr const char* kPayer = "13800138000";
constexpr const char* kOrderId = "202600001250";
constexpr const char* kUnsettled = "UnsettledOrders";
constexpr const char* kToTell = "UnsettledOrdersToTell";
// The login's reply: the payer, as the back end answers a login.
constexpr const char* kLoginReply =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VoPay application=\"UserLogin.Rsp\"><respCode>0000</respCode>"
    "<respDesc>登录成功</respDesc><mobileNo>13800138000</mobileNo><userName>13800138000</userName>"
    "<realName>测试用户</realName><authenFlag>3</authenFlag><userType>0</userType><token>T0123456789</token></VoPay>";
// The page way's first steps, passed: the payment's id, then the partner's page for it.
constexpr const char* kPagePayReply =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VoPay application=\"NoCardPay.Req\"><respCode>0000</respCode>"
    "<RESULT>0000</RESULT><RESULT_MSG></RESULT_MSG><id>NC202600001250</id></VoPay>";
constexpr const char* kPageStepReply =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VoPay application=\"NoCardNC0002.Rsp\"><respCode>0000</respCode>"
    "<dataType>json</dataType><data>{\"resultBean\":{\"RESULT\":\"0000\",\"url\":"
    "\"https://nocard.test/pay?id=NC202600001250\"}}</data></VoPay>";
// Another user's payment kept from an earlier session: nothing this user does may lose it.
const road::OrderGate::Record kOthers{"202600009999", 500, "0000000002", "0000000001", "", "13900139000", "card"};

void check(bool condition) {
    if (!condition) std::abort();
}

struct Input {
    uint8_t how = 0;
    std::string charge, enquiry, other, toTell;
};

Input split(const uint8_t* data, size_t size) {
    Input in;
    if (size == 0) return in;
    in.how = data[0];
    std::string* parts[] = {&in.charge, &in.enquiry, &in.other, &in.toTell};
    size_t at = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && at < 3) {
            ++at;
        } else {
            parts[at]->push_back(char(data[i]));
        }
    }
    return in;
}

// A payment named in a kept value: payer (spaces left out), order id.
using Payment = std::pair<std::string, std::string>;

std::optional<std::string> textOf(const fnd::Value& value) {
    if (value.isText() || value.isNumber()) return value.stringValue();
    return std::nullopt;
}

std::string payerOf(const fnd::Value& entry) {
    std::string number = textOf(entry["mobileNo"]).value_or("");
    std::erase_if(number, [](unsigned char c) { return std::isspace(c) != 0; });
    return number;
}

// Calls `each` for every dictionary anywhere in the value: within lists, dictionaries and JSON texts.
void eachEntry(const fnd::Value& value, const std::function<void(const fnd::Value&)>& each, int depth = 0) {
    if (depth > 16) return;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& item : *list) eachEntry(item, each, depth + 1);
    } else if (const fnd::Dictionary* entry = value.dictionary()) {
        each(value);
        for (const auto& [key, item] : *entry) eachEntry(item, each, depth + 1);
    } else if (const std::string* text = value.text()) {
        if (const auto parsed = fnd::Json::read(*text)) eachEntry(*parsed, each, depth + 1);
    }
}

// Calls `each` for every end plainly written in the value: a dictionary whose payer and order id (not empty) are
// texts, as it stands, within a list or written as JSON text, a few levels deep.
void eachPlainEnd(const fnd::Value& value, const std::function<void(const fnd::Value&)>& each, int depth = 0) {
    if (depth > 4) return;
    if (const fnd::Array* list = value.array()) {
        for (const fnd::Value& item : *list) eachPlainEnd(item, each, depth + 1);
    } else if (value.dictionary()) {
        const std::string* orderId = value["orderId"].text();
        if (orderId && !orderId->empty() && value["mobileNo"].isText()) each(value);
    } else if (const std::string* text = value.text()) {
        if (const auto parsed = fnd::Json::read(*text); parsed && !parsed->isText()) eachPlainEnd(*parsed, each, depth + 1);
    }
}

// A partner's page for the card-not-present way: what it says of its payment when asked ("getPayResult()").
struct PartnerSite : ui::WebPageSource {
    std::string answer;
    std::vector<std::string> visits;
    std::optional<ui::WebPage> page(const std::string& url, const std::string&) override {
        if (ui::WebView::hostOf(url) != "nocard.test") return std::nullopt;
        visits.push_back(url);
        ui::WebPage page;
        page.title = "无卡支付";
        if (!answer.empty()) page.scriptAnswers["getPayResult()"] = answer;
        return page;
    }
};

// The reader's end of the headset jack: it says nothing on the line (the fake adapter answers the reads).
struct SilentPlug : sim::JackPeer {
    void hear(std::span<const int16_t>, const dev::AudioBlock&) noexcept override {}
    void speak(std::span<int16_t> out, const dev::AudioBlock&) noexcept override { std::fill(out.begin(), out.end(), 0); }
};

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
        transport->replyTo("UserLogin", net::FakeTransport::Reply::ok(kLoginReply));
        net::HttpClient::shared()->setTransport(transport);
        site = std::make_shared<PartnerSite>();
        ui::WebView::setPageSource(site);
        window = fnd::make<ui::Window>();
        app->setWindow(window);
    }

    ~Play() {
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
        if (window) window->setRootViewController(nullptr);
        app->setWindow(nullptr);
        settle(8);
        if (jack) jack->unplug();
    }

    // The payer logs in through the login panel, as after a restart: the session starts, and what is kept for
    // the payer is read.
    void logIn() {
        if (!window->rootViewController()) window->setRootViewController(fnd::make<ui::ViewController>());
        window->makeKeyAndVisible();
        app->showLoginPanel();
        settle(1);
        // The topmost panel's number and password fields and its button: the last in the window's tree (a panel
        // the application put up when the session ended may lie under it).
        const auto fields = driver.findAllOf<ui::TextField>();
        std::shared_ptr<ui::Button> button;
        for (const auto& candidate : driver.findAllOf<ui::Button>()) {
            if (candidate->titleForState(ui::ControlStateNormal) == "登录") button = candidate;
        }
        if (fields.size() >= 2 && button && driver.paste(fields[fields.size() - 2], kPayer) &&
            driver.paste(fields.back(), "pay12345")) {
            (void)driver.tap(button);
        }
        settle(3);
    }

    // A reader on the headset jack, detected, that reads the card after a second; the PIN is asked on the phone.
    void plugReader() {
        // The PIN screen opens the phone's PIN entry in this world, as registering it does in the first.
        PasswordEntry::setOpener([](PasswordEntry::Result result) {
            PasswordInputViewController::initWithPasswordResult(std::move(result));
        });
        reader = fnd::make<sim::FakeAdapter>(kPOSTypeDefault);
        reader->cardData = CardInfo{"FF0011223344556677", std::nullopt};
        reader->delay = fnd::fromSeconds(1);
        sim::FakeAdapter::install(reader, {kPOSTypeDefault});
        QmPOSManager::setUserPOSType(kPOSTypeDefault);
        (void)QmPOSManager::sharedQmPOSManager();
        world.runUntilIdle();
        jack = sim::Jack::create();
        jack->plug(std::make_shared<SilentPlug>());
        settle(2);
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
    std::shared_ptr<PartnerSite> site;
    std::shared_ptr<sim::FakeAdapter> reader;
    ui::Driver driver;
    // What the alerts answered said, title and message.
    std::vector<std::string> told;

private:
    void pressAlerts() {
        fuzz_screens::pressAlerts(true, [this](const ui::AlertView& alert) { told.push_back(alert.title() + "/" + alert.message()); });
    }

    std::shared_ptr<sim::Jack> jack;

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

std::shared_ptr<RequestOrderViewController> orderScreen(
    Play& play, fnd::Dictionary ways = fnd::Dictionary{{"0000002", "余额支付"},
                                                       {RequestOrderViewController::kPayByNoCardForm, "无卡支付"}}) {
    Play::makeOrder();
    ModelQmOrder::shareModelOrder()->payTypeDics = std::move(ways);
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
        {"DravikCardPay", "DravikCardPay", false,
         [](Play& play, const Input&) {
             // The card read: "下一步", the reader reads the card, the PIN typed on the phone and "完成".
             play.plugReader();
             dev::LocationSimulator::setAuthorizationStatus(dev::kAuthorizationAlways);
             ZkLocation::sharedZkLocation()->didGetNewLocation({31.2304, 121.4737});
             if (!orderScreen(play, fnd::Dictionary{{RequestOrderViewController::kPayByCard, "刷卡支付"}})) return;
             if (!play.driver.tap("下一步")) return;
             std::shared_ptr<PasswordInputViewController> pin;
             for (int second = 0; second < 6 && !pin; ++second) {
                 play.settle(1);
                 pin = std::dynamic_pointer_cast<PasswordInputViewController>(play.driver.topScreen());
             }
             if (!pin || !pin->psdTextField || !play.driver.type(pin->psdTextField, "123456")) return;
             (void)play.driver.tap("完成");
         }},
        {"NoCardPay", "", false,
         [](Play& play, const Input& in) {
             // The partner's page: its first steps pass, and what it says of its payment is the input's.
             play.transport->replyTo("NoCardPay", net::FakeTransport::Reply::ok(kPagePayReply));
             play.transport->replyTo("NoCardNC0002", net::FakeTransport::Reply::ok(kPageStepReply));
             if (!(in.how & 0x40)) play.site->answer = in.charge;
             const auto screen =
                 orderScreen(play, fnd::Dictionary{{RequestOrderViewController::kPayByNoCardPage, "无卡支付"}});
             if (!screen || !play.driver.tap("下一步")) return;
             play.settle(3);
             const auto page = play.top<NoCardPayVC>();
             if (!page || !page->webViewRoot() || (in.how & 0x40)) return;
             (void)QmPayScript::pageCalls(*page->webViewRoot(), NoCardPayVC::kScriptFunctions, "noCardPayResult",
                                          in.charge);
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
        registerReaderManagerClasses();
        registerPaymentClasses();
        registerWebClasses();
        registerPersonalClasses();
        return true;
    }();
    (void)once;
    const Input in = split(data, size);
    const size_t wayIndex = (in.how & 0x07) % ways().size();
    const Way& way = ways()[wayIndex];
    const bool pageWay = std::string(way.charge) == "NoCardPay";
    const bool cardWay = std::string(way.charge) == "DravikCardPay";
    const bool logsIn = in.how & 0x80;
    auto& defaults = fnd::UserDefaults::standard();
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObjectForKey(key);
    // The ends still to be told, as the preferences kept them.
    const fnd::Value toTell = logsIn ? fnd::Json::read(in.toTell, true).value_or(fnd::Value()) : fnd::Value();
    if (!toTell.isNil()) defaults.setObject(toTell, kToTell);
    {
        Play play(in);
        road::GateProbe::keepUnknown(kOthers);
        if (logsIn) {
            play.logIn();
            // Each end of the payer that plainly reads as paid is told as paid; an end is told as unpaid only when
            // it says so, or when the back end was asked about an order.
            std::set<std::string> paid;
            size_t saidUnpaid = 0;
            eachPlainEnd(toTell, [&](const fnd::Value& end) {
                if (payerOf(end) == kPayer && end["paid"].text() && *end["paid"].text() == "1") {
                    paid.insert(*end["orderId"].text());
                }
            });
            eachEntry(toTell, [&](const fnd::Value& end) {
                if (payerOf(end) == kPayer && textOf(end["paid"]) == "0") ++saidUnpaid;
            });
            const auto requests = play.transport->requests();
            const auto asked = size_t(std::count_if(requests.begin(), requests.end(), [](const auto& r) {
                return r.requestName == "EnquiryOrder";
            }));
            const auto toldAs = [&](const char* word) {
                return size_t(std::count_if(play.told.begin(), play.told.end(), [word](const std::string& text) {
                    return text.find(word) != std::string::npos;
                }));
            };
            check(toldAs("已支付") >= paid.size());
            check(toldAs("未支付") <= saidUnpaid + asked);
        }
        const bool late = in.how & 0x08;
        const bool noReply = in.how & 0x40;
        // A late reply comes once the person has left the screen; none comes when the request hangs.
        if (!pageWay) {
            play.transport->replyTo(way.charge, noReply ? net::FakeTransport::Reply::hang()
                                                : late  ? net::FakeTransport::Reply::ok(in.charge).after(fnd::fromSeconds(5))
                                                        : net::FakeTransport::Reply::ok(in.charge));
        }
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
            // Again: a second tap, and a question about the order while its outcome is not known; the page's
            // back arrow.
            if (const auto code = play.top<SonicWaveNFCVC>()) code->rightAction();
            if (const auto page = play.top<FundManager>()) page->enquireBatchState();
            if (const auto page = play.top<NoCardPayVC>()) page->payBackAction();
            if (play.top<RequestOrderViewController>()) (void)play.driver.tap("下一步");
            play.settle(2);
        }
        play.leave();
        // Every time-out runs out, every question's answer comes.
        play.settle(9, 10);
        if (logsIn) {
            // The payer comes back: what was kept to be told while nobody, or another user, was logged in is told.
            play.logIn();
            play.settle(9, 10);
        }

        const auto requests = play.transport->requests();
        // A request of that name went out (about the order charged, when `ofOrder`).
        const auto sent = [&](const std::string& name, bool ofOrder) {
            return std::any_of(requests.begin(), requests.end(), [&](const net::FakeTransport::LoggedRequest& r) {
                return r.requestName == name && (!ofOrder || r.field("requestXml").find(kOrderId) != std::string::npos);
            });
        };
        const road::OrderState state =
            road::orderState(readAs(in.enquiry, road::ReplyCheck::resultCode("EnquiryOrder")), kOrderId);
        const bool answerSettles = sent("EnquiryOrder", true) && state != road::OrderState::Unknown;
        // The partner's page was loaded: the order's charge was out while it was up. Whatever the page said is a
        // claim, never the back end's word.
        const bool charged = pageWay ? !play.site->visits.empty() : sent(way.charge, false);
        road::Verdict verdict = road::Verdict::None;
        if (!pageWay && !noReply) verdict = road::verdictOf(readAs(in.charge, road::ReplyCheck(way.answeredAs)));
        if (charged) {
            // The charge went out: its outcome is the back end's word, or it is kept.
            const bool verdictSettles = way.shown ? verdict == road::Verdict::Refused : verdict != road::Verdict::None;
            check(kept(kPayer, kOrderId) || verdictSettles || answerSettles);
        }
        if (cardWay && play.reader) {
            // The reader hears a card payment approved only when the back end said it was paid.
            for (const auto& call : play.reader->calls()) {
                if (call.name != "posPaySucceed" || !call.argument.starts_with("1")) continue;
                check(verdict == road::Verdict::Paid || (sent("EnquiryOrder", true) && state == road::OrderState::Paid));
            }
        }
        check(kept(kOthers.mobileNo, kOthers.orderId));
        // No end kept for another payer is lost: each is still named in the preferences.
        std::set<Payment> named;
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) {
            eachEntry(value, [&](const fnd::Value& entry) {
                if (const auto orderId = textOf(entry["orderId"])) named.insert(Payment{payerOf(entry), *orderId});
            });
        }
        eachPlainEnd(toTell, [&](const fnd::Value& end) {
            if (payerOf(end) != kPayer) check(named.contains(Payment{payerOf(end), *end["orderId"].text()}));
        });
    }
    for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObjectForKey(key);
    return 0;
}
