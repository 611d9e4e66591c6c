// A text no request can carry (a NUL, a surrogate or an overlong form written as bytes, U+FFFF), typed, scanned or
// handed over by a page on a screen that sends, in the launched application against the simulator: the request
// goes nowhere, nothing of it is kept, and the person reads which field refused it, the same on every screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/road/Request.h"
#include "app/road/tests/GateProbe.h"
#include "app/web/FundManager.h"
#include "app/web/QmPayScript.h"
#include "features/mall/shop/QmEMBViewController.h"
#include "features/personal/alipay/AplipayViewController.h"
#include "features/personal/alipay/SonicWaveNFCVC.h"
#include "features/tests/FeatureWorld.h"
#include "payment/ZbarScanViewController.h"
#include "sim/web/SimulatedSites.h"

namespace {

constexpr const char* kPayURL =
    "varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=12345&orderDesc=demo";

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

}  // namespace
