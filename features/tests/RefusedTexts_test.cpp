// A text no request can carry (a NUL, a surrogate or an overlong form written as bytes, U+FFFF), typed, scanned or
// handed over by a page on a screen that sends, in the launched application against the simulator: the request
// goes nowhere, nothing of it is kept, and the person reads which field refused it, the same on every screen. A
// sender that is no screen does the same where the person asked, and logs it otherwise.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/road/Request.h"
#include "app/road/tests/GateProbe.h"
#include "app/web/DvHybridViewController.h"
#include "app/web/FundManager.h"
#include "app/web/QmPayScript.h"
#include "features/mall/shop/QmEMBViewController.h"
#include "features/personal/alipay/AplipayViewController.h"
#include "features/personal/alipay/SonicWaveNFCVC.h"
#include "features/tests/FeatureWorld.h"
#include "payment/ZbarScanViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelMessage.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "sim/web/SimulatedSites.h"

namespace {

constexpr const char* kPayURL =
    "varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=12345&orderDesc=demo";

// A version no request can carry in its envelope: every request is refused.
void badVersion() { PyConn::setClientVersion("9.9.9\xEF\xBF\xBF"); }

// Each way to the request a row's text goes into, as the person goes it.
class RefusedTexts : public FeatureWorld {
public:
    void SetUp() override {
        FeatureWorld::SetUp();
        sites = sim::SimulatedSites::install();
    }

    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }

    // The pay URL's order on the payment screen.
    std::shared_ptr<RequestOrderViewController> order() {
        EXPECT_TRUE(ui::Application::shared()->receiveURL(kPayURL, "test"));
        return paymentScreen();
    }

    // The buyer's code read by the scan screen of the Alipay bar-code way, then "下一步".
    void buyerCode(const std::string& code) {
        ASSERT_TRUE(order()) << driver.screenText();
        ModelQmOrder::shareModelOrder()->payTypeDics.set("0000003", "支付宝支付");
        chooseWay("支付宝支付");
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        advance(1);
        auto alipay = top<AplipayViewController>();
        ASSERT_TRUE(alipay) << driver.screenText();
        ASSERT_TRUE(driver.tap(alipay->txtFieldPayType)) << driver.lastError();
        ASSERT_TRUE(driver.pick("条码支付")) << driver.lastError();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
        advance(1);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        advance(1);
        auto screen = top<SonicWaveNFCVC>();
        ASSERT_TRUE(screen) << driver.screenText();
        ASSERT_TRUE(driver.tap(screen->accountTextField)) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(top<ZbarScanViewController>()) << driver.screenText();
        screen->zbarcodeReaded(code);  // what the scan screen hands over once it has read a code
        ASSERT_TRUE(waitFor([&] { return top<SonicWaveNFCVC>() == screen; })) << driver.screenText();
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    }

    // The order paid from the account with this text-message code.
    void accountCode(const std::string& code) {
        ASSERT_TRUE(order()) << driver.screenText();
        chooseWay("账户支付");
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        auto account = top<AccountPayViewController>();
        ASSERT_TRUE(account) << driver.screenText();
        driver.settle();
        ASSERT_TRUE(driver.type("请输入账户支付密码", kAccountPassword)) << driver.lastError();
        account->smsCodeTextField->setText(code);
        ASSERT_TRUE(driver.tap("确认支付")) << driver.lastError();
    }

    // The jointly managed assets page sends its application form.
    void fundForm(const std::string& form) {
        fund = fnd::make<FundManager>();
        fund->rootUrl = "https://fund.varnel.example/apply";
        navigation->pushViewController(fund, false);
        advance(1);
        ASSERT_TRUE(QmPayScript::pageCalls(*fund->webViewRoot(), FundManager::kScriptFunctions, "subFqgg", form))
            << driver.screenText();
    }

    // The seller's own shop renamed through the text editor.
    void shopName(const std::string& name) {
        auto shop = fnd::make<QmEMBViewController>();
        navigation->pushViewController(shop, false);
        ASSERT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
        advance(1);
        ASSERT_TRUE(driver.tap(QmEMBViewController::kRenameTitle)) << driver.lastError();
        advance(1);
        auto editor = top<TextEditViewController>();
        ASSERT_TRUE(editor) << driver.screenText();
        shop->textEditViewController(*editor, name);
    }

    // A page's call through the connection plug-in with a field no request can carry; the page hears it failed.
    void pageCall() {
        auto page = std::dynamic_pointer_cast<DvHybridViewController>(ui::LayoutRegistry::createScreen("DvHybridViewController"));
        ASSERT_TRUE(page);
        navigation->pushViewController(page, false);
        advance(1);
        const fnd::Value call{{"application", "UserInfoQuery"}, {"mobileNo", "139\xEF\xBF\xBF"}};
        ASSERT_TRUE(page->pageExec("Connection", "safeAjax", {fnd::Value(), call}, "c1"));
        fnd::World::current()->runUntilIdle();
        bool failed = false;
        for (const auto& script : page->webView()->evaluatedScripts()) {
            failed = failed || script.rfind("hybrid.callbackFromNative('c1',false,", 0) == 0;
        }
        EXPECT_TRUE(failed) << "the page hears its call failed";
    }

    // The login screen, then a login there once every request is refused.
    void login() {
        app->openLoginViewController();
        advance(0.5);
        badVersion();
        (void)driver.clear("请输入登录手机号码");
        ASSERT_TRUE(driver.type("请输入登录手机号码", kMobileNo)) << driver.lastError();
        ASSERT_TRUE(driver.type("请输入登录密码", kAccountPassword)) << driver.lastError();
        ASSERT_TRUE(driver.tap("登录")) << driver.lastError();
    }

    // The version check the person asks for on the More tab.
    void versionCheck() {
        badVersion();
        ASSERT_TRUE(driver.tap("更多")) << driver.lastError();
        advance(1);
        ASSERT_TRUE(driver.selectRow("检查更新")) << driver.lastError() << driver.screenText();
    }

    // The login screen comes up (and checks the version by itself).
    void loginScreen() {
        badVersion();
        app->openLoginViewController();
    }

    std::shared_ptr<sim::SimulatedSites> sites;
    std::shared_ptr<FundManager> fund;
};

struct Refused {
    const char* name;
    std::function<void(RefusedTexts&)> act;
    const char* field;   // what the word names
    const char* unsent;  // the request that must not have gone out
};

std::string bytes(const char* text, size_t size) { return std::string(text, size); }

const Refused kRefused[] = {
    {"BuyerCodeWithANul", [](RefusedTexts& t) { t.buyerCode(bytes("2812345\0" "67890", 13)); }, "dynamicId",
     "DravikAlipay1"},
    {"BuyerCodeWithALoneSurrogate", [](RefusedTexts& t) { t.buyerCode("2812345\xED\xA0\x80" "67890"); }, "dynamicId",
     "DravikAlipay1"},
    {"BuyerCodeWithAnOverlongForm", [](RefusedTexts& t) { t.buyerCode("2812345\xC0\x80" "67890"); }, "dynamicId",
     "DravikAlipay1"},
    {"BuyerCodeWithUFFFF", [](RefusedTexts& t) { t.buyerCode("2812345\xEF\xBF\xBF"); }, "dynamicId", "DravikAlipay1"},
    {"AccountCodeWithUFFFE", [](RefusedTexts& t) { t.accountCode("2468\xEF\xBF\xBE"); }, "mobileMac", "DravikAcctPay"},
    {"FundTitleWithANul", [](RefusedTexts& t) { t.fundForm(R"({"title":"共\u0000管","amount":1,"auditors":"a"})"); },
     "title", "CondominiumAssetsApply"},
    {"FundAuditorsWithUFFFF", [](RefusedTexts& t) { t.fundForm(R"({"title":"共管","amount":1,"auditors":"a,\uFFFF"})"); },
     "auditors", "CondominiumAssetsApply"},
    {"ShopNameWithUFFFF", [](RefusedTexts& t) { t.shopName("小\xEF\xBF\xBF店"); }, "shopname", "QmShopNameUpdate"},
};

class EveryScreen : public RefusedTexts, public ::testing::WithParamInterface<Refused> {};

TEST_P(EveryScreen, SaysWhichFieldNoRequestCanCarryAndSendsAndKeepsNothing) {
    NEEDS_VIRTUAL_TIME();
    const Refused& c = GetParam();
    c.act(*this);
    if (HasFatalFailure()) return;
    const std::string word = std::string("提示/") + road::kInvalidText + "（" + c.field + "）";
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
    advance(3);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{word});
    EXPECT_EQ(sent(c.unsent), 0u);
    EXPECT_TRUE(keptCharges().empty());
    EXPECT_FALSE(road::GateProbe::chargeOut()) << "no charge is out";
    EXPECT_FALSE(road::GateProbe::hasUnknownOutcome()) << "no outcome is kept as unknown";
    if (fund) {
        EXPECT_TRUE(fund->arguments().empty()) << "no form was applied for";
    }
}

INSTANTIATE_TEST_SUITE_P(RefusedTexts, EveryScreen, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The senders that are no screen of the road: the web page's connection plug-in, the login screen, and what is sent
// with no screen behind it (the version check, the user's information, the messages). Where the person asked (a
// page's call, the login, the version check of the More tab) they read which field refused the request; otherwise
// it is logged with the request's name, and nobody is told. The envelope's version attribute stands for a value
// every request carries.
struct NoScreenRefused {
    const char* name;
    std::function<void(RefusedTexts&)> act;
    const char* field;
    const char* unsent;  // the request that must not have gone out
    bool told;           // else logged
};
void PrintTo(const NoScreenRefused& row, std::ostream* out) { *out << row.name; }

const NoScreenRefused kNoScreen[] = {
    {"ThePagesConnectionPlugIn", [](RefusedTexts& t) { t.pageCall(); }, "mobileNo", "UserInfoQuery", true},
    {"TheLoginScreen", [](RefusedTexts& t) { t.login(); }, "version", "UserLogin", true},
    {"TheVersionCheckThePersonAsks", [](RefusedTexts& t) { t.versionCheck(); }, "version", "ClientUpdate2", true},
    {"TheVersionCheckOfTheLoginScreen", [](RefusedTexts& t) { t.loginScreen(); }, "version", "ClientUpdate2", false},
    {"TheUsersInformation",
     [](RefusedTexts&) {
         badVersion();
         ModelUserInfo::newUserInfo([](const fnd::Dictionary&) {});
     },
     "version", "UserInfoQuery", false},
    {"TheMessages",
     [](RefusedTexts&) {
         badVersion();
         ModelMessage::newMessage(false, nullptr);
     },
     "version", "GetPublicNotice", false},
};

class NoScreen : public RefusedTexts, public ::testing::WithParamInterface<NoScreenRefused> {
protected:
    void TearDown() override {
        PyConn::setClientVersion(fnd::Bundle::infoValue("CFBundleShortVersionString").stringValue());
        RefusedTexts::TearDown();
    }
};

TEST_P(NoScreen, TellsWhereThePersonAskedElseLogsWhichFieldNoRequestCanCarry) {
    NEEDS_VIRTUAL_TIME();
    const NoScreenRefused& c = GetParam();
    const size_t before = sent(c.unsent);
    fnd::LogCapture log;
    c.act(*this);
    if (HasFatalFailure()) return;
    advance(3);
    const std::string text = std::string(road::kInvalidText) + "（" + c.field + "）";
    if (c.told) {
        EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/" + text});
    } else {
        EXPECT_EQ(alertTexts(), std::vector<std::string>{}) << "nobody asked";
        bool logged = false;
        for (const std::string& line : log.messages()) {
            logged = logged || (line.find(std::string("\"") + c.unsent + "\"") != std::string::npos &&
                                line.find(text) != std::string::npos);
        }
        EXPECT_TRUE(logged) << "a line names the request and the field";
    }
    EXPECT_EQ(sent(c.unsent), before);
}

INSTANTIATE_TEST_SUITE_P(RefusedTexts, NoScreen, ::testing::ValuesIn(kNoScreen),
                         [](const ::testing::TestParamInfo<NoScreenRefused>& info) { return std::string(info.param.name); });

}  // namespace
