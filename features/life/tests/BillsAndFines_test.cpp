// The utility bills, the bar-code bills and the traffic fines on the whole road in the launched application
// against the simulator.
#include <gtest/gtest.h>

#include "common/TextEditViewController.h"
#include "features/life/GongJiao/GongJiaoViewController.h"
#include "features/life/PubicPay/PublicPayRecordViewController.h"
#include "features/life/PubicPay/PublicPayViewController.h"
#include "features/life/TrafficFinesViewController/TrafficCityListViewController.h"
#include "features/life/TrafficFinesViewController/TrafficFinesViewController.h"
#include "features/life/TrafficFinesViewController/TrafficListViewController/TrafficListViewController.h"
#include "features/tests/FeatureWorld.h"
#include "payment/ZbarScanViewController.h"
#include "platform/device/Capture.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/media/QrCode.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/SearchBar.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/FeatureHandlers.h"

namespace {

// A 640 x 480 camera frame holding the QR code of the text.
dev::GreyFrame cameraFrame(const std::string& text) {
    // The frame starts as one even light grey, which leaves a plain margin around the code.
    dev::GreyFrame frame{640, 480, std::vector<uint8_t>(640 * 480, 235)};
    const auto code = media::encodeQr(text, 400);
    // The 400 x 400 code is centred: (640 - 400) / 2 = 120 columns from the left and (480 - 400) /
    // 2 = 40 rows from the top. The red channel alone serves as the brightness, which is enough
    // for a black and white picture.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) frame.luminance[size_t(40 + y) * 640 + size_t(120 + x)] = code.image->pixel(x, y).r;
    return frame;
}

// Adds the steps shared by these tests to FeatureWorld. The helpers work through the screen as a
// user would, by prompts, rows and buttons, and compare counts of sent requests to tell a new
// request from an earlier one. An ASSERT inside a void helper leaves only that helper, so the test
// that called it goes on.
class BillsAndFines : public FeatureWorld {
protected:
    template <class T>
    std::shared_ptr<T> top() {
        // Gives null when another kind of screen is on top, which lets the tests use it as a check
        // as well as for access.
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // Waits until the screen's request was answered and the loading overlay is gone.
    void answered(const std::string& name, size_t before) {
        // The count in "before" has to be taken before the action that sends the request. Waiting
        // for the overlays to go as well keeps the next tap from coming while the loading overlay
        // is still up.
        ASSERT_TRUE(waitFor([&] { return sent(name) > before && driver.overlays().empty(); })) << driver.screenText();
        advance(1);
    }
    // The short message shows alone; then it goes.
    void expectMessage(const std::string& text) {
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{text}) << driver.screenText();
        // Lets the time of the message run out, so the next check of the overlays does not find
        // this one again.
        advance(3);
    }
    [[nodiscard]] bool tapField(const std::string& prompt) {
        // A field is found by its prompt even after it has been filled, so the same constant
        // serves for tapping it and for reading it.
        const auto field = driver.findField(prompt);
        return field && driver.tap(field);
    }
    // A picker field of the bill form: its list request, then the row and "完成".
    void choose(const std::string& prompt, const std::string& request, const std::string& row) {
        // Counts before the tap, because the tap itself starts the request. A field whose list is
        // already loaded sends nothing, and this helper would then fail while waiting.
        const size_t before = sent(request);
        ASSERT_TRUE(tapField(prompt)) << driver.lastError();
        answered(request, before);
        ASSERT_TRUE(driver.pick(row)) << driver.lastError() << driver.screenText();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
        EXPECT_EQ(driver.fieldText(prompt), row);
    }
    std::shared_ptr<PublicPayViewController> openBillForm() {
        EXPECT_TRUE(openTile("PublicPayMainViewController"));
        EXPECT_EQ(driver.title(), "公共缴费");
        EXPECT_TRUE(driver.tap("水电煤缴费")) << driver.lastError();
        advance(1);
        // The result is null when the form did not open. ASSERT cannot be used in a function that
        // returns a value, so the callers have to test the pointer.
        return top<PublicPayViewController>();
    }
    // Province, city and unit of the simulator's Shenzhen electricity.
    void pickShenzhenPower() {
        // The order matters: the city list is asked with the province's id and the unit list with
        // both ids, and a field whose predecessor is empty sends no request.
        choose(PublicPayViewController::kProvincePrompt, "PUBGetProvList", "广东省");
        choose(PublicPayViewController::kCityPrompt, "PUBGetCityList", "深圳市");
        choose(PublicPayViewController::kUnitPrompt, "PUBGetPayUnitList", "城市供电公司");
    }
    // Types the account, then leaves it for the amount: the class and balance queries follow.
    void enterAccount(const std::string& account) {
        const size_t balances = sent("PUBQueryBalance");
        ASSERT_TRUE(driver.type(PublicPayViewController::kAccountPrompt, account)) << driver.lastError();
        // The queries start when the account field loses the focus, so moving on to the amount is
        // what sends them. The wait is for the balance query, the second of the two.
        ASSERT_TRUE(tapField(PublicPayViewController::kMoneyPrompt)) << driver.lastError();
        answered("PUBQueryBalance", balances);
    }
    std::vector<std::vector<std::string>> rowTexts() const {
        std::vector<std::vector<std::string>> texts;
        for (const auto& row : driver.rows()) texts.push_back(row.texts);
        return texts;
    }
    void scan(const std::string& text) {
        ASSERT_TRUE(tapField(GongJiaoViewController::kAccountPrompt)) << driver.lastError();
        // Lets the scanner screen open before a frame is pushed, since the frame is meant for that
        // screen.
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(top<ZbarScanViewController>()) << driver.screenText();
        dev::CameraSimulator::pushFrame(cameraFrame(text));
        // The scanner closes by itself once it has read the code; no button is tapped to return to
        // the bill form.
        ASSERT_TRUE(waitFor([&] { return top<GongJiaoViewController>() != nullptr; })) << driver.screenText();
        advance(1);
    }
    // A row of the fines form through the text editor: its keyboard, the typed text and "完成".
    int editRow(const std::string& title, const std::string& text) {
        EXPECT_TRUE(driver.selectRow(title)) << driver.lastError();
        advance(1);
        auto editor = top<TextEditViewController>();
        EXPECT_TRUE(editor) << driver.screenText();
        // Returns early because the lines below read through the editor. No test expects -1 as a
        // keyboard type, so the caller's comparison fails too.
        if (!editor) return -1;
        EXPECT_EQ(driver.title(), "请输入文本");
        EXPECT_TRUE(editor->textView->isFirstResponder());
        EXPECT_TRUE(driver.type("文本", text)) << driver.lastError();
        // A typed Return finishes by itself.
        if (text.empty() || text.back() != '\n') {
            EXPECT_TRUE(driver.tap("完成")) << driver.lastError();
        }
        advance(1);
        EXPECT_TRUE(top<TrafficFinesViewController>()) << driver.screenText();
        // The shared pointer keeps the editor alive after its screen has closed, so its keyboard
        // type can still be read here.
        return int(editor->textView->keyboardType());
    }
    std::string rowDetail(const std::string& title) const {
        for (const auto& row : driver.rows()) {
            if (row.text == title) return row.detail;
        }
        // Marks a row that was not found, as distinct from a row whose detail is empty.
        return "?";
    }
};

TEST_F(BillsAndFines, AUtilityBillByPickersAccountQueriesAndTheBalanceWay) {
    NEEDS_VIRTUAL_TIME();
    auto form = openBillForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->helpKey(), "gongjiao");
    // The type is already chosen when the form opens, which is why the requests below carry
    // "c2680" although the test never picks a type.
    EXPECT_EQ(driver.fieldText(PublicPayViewController::kTypePrompt), "电费");
    pickShenzhenPower();
    EXPECT_TRUE(expectRequest("PUBGetCityList", {{"bankProvinceId", "44"}}));
    EXPECT_TRUE(expectRequest("PUBGetPayUnitList", {{"ordertype", "c2680"}, {"bankProvinceId", "44"}, {"bankCityId", "4403"}}));
    enterAccount("6688");
    EXPECT_TRUE(expectRequest("PUBQueryClassId", {{"ordertype", "c2680"},
                                                  {"bankProvinceId", "44"},
                                                  {"bankCityId", "4403"},
                                                  {"productId", "U01"}}));
    // The class query above goes out without a cardid, and this one carries "P9" in it, so the
    // class query has to be answered first. The unit, city and province go as their names here,
    // next to the unit's id.
    EXPECT_TRUE(expectRequest("PUBQueryBalance", {{"ordertype", "c2680"},
                                                  {"cardid", "P9"},
                                                  {"accountNo", "6688"},
                                                  {"productType", "城市供电公司"},
                                                  {"productId", "U01"},
                                                  {"bankCity", "深圳市"},
                                                  {"bankProvince", "广东省"}}));
    // The contract number is there once the balance query has succeeded; it becomes the last of
    // the seven values in blesstype below.
    EXPECT_EQ(form->publicPayContractNo, "C001");
    ASSERT_TRUE(driver.type(PublicPayViewController::kMoneyPrompt, "19.99"));
    ASSERT_TRUE(driver.tap("立即缴费")) << driver.lastError();
    ASSERT_TRUE(paymentScreen());
    // 19.99 yuan goes out as 1999 fen, both as the amount and as the description of the order.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0017000002"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "1999"},
                                               {"orderDesc", "1999"},
                                               {"orderRemark", ""}}));
    EXPECT_EQ(offeredWays(), (std::vector<std::string>{"刷卡支付", "账户支付"}));
    chooseWay("账户支付");
    accountWay();
    EXPECT_TRUE(expectRequest("DravikAcctPay", {{"orderAmt", "1999"}, {"blesstype", "44#4403#c2680#U01#P9#6688#C001"}}));
    // The balance falls by exactly the amount ordered, so nothing was charged twice or rounded on
    // the way.
    EXPECT_EQ(backend->user(kMobileNo)->balance, kBalance - 1999);
    resultToRoot();
}

TEST_F(BillsAndFines, ListsAreFetchedWhenAFieldIsComeToAndTheFirstEmptyFieldIsNamed) {
    NEEDS_VIRTUAL_TIME();
    auto form = openBillForm();
    ASSERT_TRUE(form);
    // Only the type is filled at this point, so the province is the first field found empty.
    ASSERT_TRUE(driver.tap("立即缴费"));
    expectMessage(PublicPayViewController::kProvincePrompt);
    ASSERT_TRUE(tapField(PublicPayViewController::kCityPrompt));
    expectMessage(PublicPayViewController::kProvincePrompt);
    ASSERT_TRUE(tapField(PublicPayViewController::kUnitPrompt));
    expectMessage(PublicPayViewController::kProvincePrompt);
    // Tapping the city or the unit without a province shows the prompt and sends neither list
    // request.
    EXPECT_EQ(sent("PUBGetCityList") + sent("PUBGetPayUnitList"), 0u);

    choose(PublicPayViewController::kProvincePrompt, "PUBGetProvList", "北京市");
    ASSERT_TRUE(tapField(PublicPayViewController::kUnitPrompt));
    expectMessage(PublicPayViewController::kCityPrompt);
    // Province, city, province: the provinces are asked again; a second tap on the loaded field asks nothing.
    choose(PublicPayViewController::kCityPrompt, "PUBGetCityList", "北京市");
    // Coming back from another field loads the provinces anew; choose waits for that second
    // request and would fail without it.
    choose(PublicPayViewController::kProvincePrompt, "PUBGetProvList", "广东省");
    EXPECT_EQ(sent("PUBGetProvList"), 2u);
    ASSERT_TRUE(tapField(PublicPayViewController::kProvincePrompt));
    advance(1);
    EXPECT_EQ(sent("PUBGetProvList"), 2u);
    ASSERT_TRUE(driver.tap("取消"));
    // The new province keeps the city and its id.
    EXPECT_EQ(driver.fieldText(PublicPayViewController::kCityPrompt), "北京市");
    EXPECT_EQ(form->publicPayProvinceID, "44");
    EXPECT_EQ(form->publicPayCityID, "1101");

    // The account ends with no unit: its prompt, no query.
    ASSERT_TRUE(driver.type(PublicPayViewController::kAccountPrompt, "5000"));
    ASSERT_TRUE(tapField(PublicPayViewController::kMoneyPrompt));
    expectMessage(PublicPayViewController::kUnitPrompt);
    EXPECT_EQ(sent("PUBQueryClassId"), 0u);

    // Another type's units: the type code of the field as it reads now.
    ASSERT_TRUE(tapField(PublicPayViewController::kTypePrompt));
    ASSERT_TRUE(driver.pick("水费")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成"));
    // The city kept from before is enough for the unit list; only the type has changed, and the
    // request must carry its new code.
    choose(PublicPayViewController::kUnitPrompt, "PUBGetPayUnitList", "自来水公司");
    EXPECT_TRUE(expectRequest("PUBGetPayUnitList", {{"ordertype", "c2670"}}));

    // The unit refuses the balance query: its reason shows and the contract number stays empty.
    ASSERT_TRUE(tapField(PublicPayViewController::kAccountPrompt));
    const size_t balances = sent("PUBQueryBalance");
    ASSERT_TRUE(tapField(PublicPayViewController::kMoneyPrompt));
    // The loading text is an overlay too, so the wait excludes it and ends only when the server's
    // reason is in front.
    ASSERT_TRUE(waitFor([&] { return sent("PUBQueryBalance") > balances && !overlayTexts().empty() &&
                                     overlayTexts().front() != PublicPayViewController::kLoading; }));
    expectMessage("该户号暂无欠费信息");
    // A failed balance query does not block the payment: the check moves on to the missing amount,
    // and with 12.5 typed the order goes out for 1250 fen.
    ASSERT_TRUE(driver.tap("立即缴费"));
    expectMessage(PublicPayViewController::kMoneyPrompt);
    ASSERT_TRUE(driver.type(PublicPayViewController::kMoneyPrompt, "12.5"));
    ASSERT_TRUE(driver.tap("立即缴费"));
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"orderAmt", "1250"}, {"orderDesc", "1250"}}));
    // Province 44 stands next to city 1101 because the new province left the city alone, and the
    // text ends in "#" because there is no contract number.
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->blesstype, "44#1101#c2670#W01#P1#5000#");
}

TEST_F(BillsAndFines, AnEmptyListSaysSoOnceInsteadOfAskingAgain) {
    NEEDS_VIRTUAL_TIME();
    // Replaces the simulator's reply by a list with no provinces, so the request succeeds but
    // brings nothing to choose from.
    sim::installFixtures(*backend, fnd::Value{{"replies", fnd::Value{{"PUBGetProvList",
                                                                      fnd::Value{{"form", "data"},
                                                                                 {"payload", fnd::Value{{"provinces", fnd::Array{}}}}}}}}});
    ASSERT_TRUE(openBillForm());
    ASSERT_TRUE(tapField(PublicPayViewController::kProvincePrompt));
    ASSERT_TRUE(waitFor([&] { return sent("PUBGetProvList") == 1 && driver.overlays().size() == 1 &&
                                     overlayTexts().front() == "暂无数据"; }));
    // Gives a repeated request five seconds to appear; the count must still be one afterwards.
    advance(5);
    EXPECT_EQ(sent("PUBGetProvList"), 1u);
}

TEST_F(BillsAndFines, PaymentRecordsBetweenTwoDays) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("PublicPayMainViewController"));
    ASSERT_TRUE(driver.tap("缴费记录"));
    advance(1);
    ASSERT_TRUE(top<PublicPayRecordViewController>());
    EXPECT_EQ(driver.title(), "缴费记录");
    // Opening the screen sends no query; only the button does, once both days are set.
    EXPECT_EQ(sent("PUBQueryOrderInfo"), 0u);
    ASSERT_TRUE(driver.tap("查询"));
    expectMessage(PublicPayRecordViewController::kStartPrompt);

    auto pickDay = [&](const std::string& prompt, double seconds) {
        ASSERT_TRUE(tapField(prompt)) << driver.lastError();
        // The date picker is looked up after the tap on the field, since the tap is what brings it
        // up.
        ASSERT_TRUE(driver.pickDate(driver.findOf<ui::DatePicker>(), fnd::Date{seconds})) << driver.lastError();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    };
    pickDay(PublicPayRecordViewController::kStartPrompt, 1431648000);  // 2015-05-15 08:00 in Shanghai
    ASSERT_TRUE(driver.tap("查询"));
    expectMessage(PublicPayRecordViewController::kEndPrompt);
    // One day is 86400 seconds, so this end day is 14 May, the day before the start, and the query
    // is refused without a request.
    pickDay(PublicPayRecordViewController::kEndPrompt, 1431648000 - 86400);
    ASSERT_TRUE(driver.tap("查询"));
    expectMessage("结束日期不能早于开始日期");
    EXPECT_EQ(sent("PUBQueryOrderInfo"), 0u);

    // The same day at both ends is a valid range, and both are sent as "20150515", without the
    // time of day.
    pickDay(PublicPayRecordViewController::kEndPrompt, 1431648000);
    ASSERT_TRUE(driver.tap("查询"));
    answered("PUBQueryOrderInfo", 0);
    EXPECT_TRUE(expectRequest("PUBQueryOrderInfo",
                              {{"mobileNo", kMobileNo}, {"starttime", "20150515"}, {"endtime", "20150515"}}));
    EXPECT_EQ(rowTexts(), (std::vector<std::vector<std::string>>{{"6688", "35.80元", "PUB201505010001", "支付成功"},
                                                                 {"6688", "120.00元", "PUB201505150002", "支付失败"},
                                                                 {"7799", "8.5元", "PUB201506010003", "支付失败"}}));

    // A refusal leaves the list; an empty list clears it.
    sim::installFixtures(*backend, fnd::Value{{"replies", fnd::Value{{"PUBQueryOrderInfo",
                                                                      fnd::Value{{"form", "data"},
                                                                                 {"respCode", "9999"},
                                                                                 {"respDesc", "查询失败"},
                                                                                 {"payload", fnd::Array{}}}}}}});
    ASSERT_TRUE(driver.tap("查询"));
    // Waits for the second request and its message together, because the message alone could be
    // looked for before the reply has come.
    ASSERT_TRUE(waitFor([&] { return sent("PUBQueryOrderInfo") == 2 && overlayTexts() == std::vector<std::string>{"查询失败"}; }));
    advance(3);
    EXPECT_EQ(rowTexts().size(), 3u);
    sim::installFixtures(*backend, fnd::Value{{"replies", fnd::Value{{"PUBQueryOrderInfo",
                                                                      fnd::Value{{"form", "data"}, {"payload", fnd::Array{}}}}}}});
    ASSERT_TRUE(driver.tap("查询"));
    // Two requests have been sent by now, the good one and the refused one, so this waits for the
    // third.
    answered("PUBQueryOrderInfo", 2);
    EXPECT_TRUE(rowTexts().empty());
}

TEST_F(BillsAndFines, ABarCodeBillIsCutFromTheScanAndPaidByCardOnly) {
    NEEDS_VIRTUAL_TIME();
    // The clock is fixed before the screen opens because the period in a code is held against the
    // current month: 1505 has to be past and 1507 still to come, whenever the test runs.
    fnd::World::current()->setDate(fnd::Date{1434326400});  // 2015-06-15
    ASSERT_TRUE(openTile("GongJiaoViewController"));
    // The organisations are requested as soon as the screen opens, without a tap.
    answered("ChargeOrganizationCode", 0);
    EXPECT_TRUE(expectRequest("ChargeOrganizationCode", {{"bill_type", "04"}}));
    EXPECT_EQ(driver.fieldText(GongJiaoViewController::kPayTypePrompt), "电费");
    EXPECT_EQ(driver.fieldText(GongJiaoViewController::kAccountTypePrompt), "账单号码");
    ASSERT_TRUE(driver.tap("确认缴费"));
    expectMessage(GongJiaoViewController::kCompanyPrompt);

    // Before an organisation is chosen every code is refused, naming nobody.
    scan("ABCDEF150500012345XY");
    // The name between the brackets is empty because nothing is chosen. The same code is accepted
    // further down once the organisation is set, so the code itself is not the reason.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/请确认您的账单是否归属于【】！"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));

    ASSERT_TRUE(tapField(GongJiaoViewController::kCompanyPrompt));
    advance(1);
    ASSERT_TRUE(driver.pick("城市供电公司")) << driver.lastError() << driver.screenText();
    ASSERT_TRUE(driver.tap("完成"));
    advance(1);
    scan("ABCDEF15050001234XY");  // 19 characters
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/请确认您的账单是否归属于【城市供电公司】！"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // A refused scan leaves the account field empty, so the form still asks for an account on
    // submission.
    EXPECT_EQ(driver.fieldText(GongJiaoViewController::kAccountPrompt), "");
    ASSERT_TRUE(driver.tap("确认缴费"));
    expectMessage(GongJiaoViewController::kAccountPrompt);

    scan("ABCDEF150700012345XY");  // a later month
    EXPECT_EQ(alertTexts().size(), 1u);
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    // The period of the refused code must not appear, even though it could be read from it.
    EXPECT_FALSE(driver.isVisible("账期：201507"));

    // Has 20 characters: positions 6-9 hold 1505, the period 201505, and positions 10-17 hold
    // 00012345, which is 12345 fen or 123.45 yuan. The last two characters lie outside both
    // ranges.
    const std::string code = "ABCDEF150500012345XY";
    scan(code);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_TRUE(driver.isVisible("金额：123.45元"));
    EXPECT_TRUE(driver.isVisible("账期：201505"));
    ASSERT_TRUE(driver.tap("确认缴费"));
    ASSERT_TRUE(paymentScreen());
    // The remark joins its values with "|" and ends in one; it repeats the bill type 04, the
    // organisation's code 440301, the scanned code and the period. A code that holds a "|" itself
    // would shift these values.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0004000000"},
                                               {"mobileNo", kMobileNo},
                                               {"orderAmt", "12345"},
                                               {"orderDesc", code},
                                               {"orderRemark", "04|3|440301|" + code + "|201505|"}}));
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderType, 1u);
    // Only the card is offered here, so no way is chosen before cardWay, unlike in the utility
    // bill test.
    EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
    cardWay();
    EXPECT_TRUE(expectRequest("DravikCardPay", {{"orderAmt", "12345"}}));
    resultToRoot();
}

TEST_F(BillsAndFines, AnotherBillTypeReloadsTheOrganisationsAndEmptiesTheChoice) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("GongJiaoViewController"));
    answered("ChargeOrganizationCode", 0);
    ASSERT_TRUE(tapField(GongJiaoViewController::kCompanyPrompt));
    ASSERT_TRUE(driver.pick("城市供电公司"));
    ASSERT_TRUE(driver.tap("完成"));
    ASSERT_TRUE(tapField(GongJiaoViewController::kPayTypePrompt));
    ASSERT_TRUE(driver.pick("有线电视费")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成"));
    // The first request came with the opening of the screen, so the count to exceed is one.
    answered("ChargeOrganizationCode", 1);
    EXPECT_TRUE(expectRequest("ChargeOrganizationCode", {{"bill_type", "07"}}));
    EXPECT_EQ(driver.fieldText(GongJiaoViewController::kCompanyPrompt), "");
    // The new type has no organisations, so the tap shows the message for an empty list and the
    // submission then stops at the empty organisation.
    ASSERT_TRUE(tapField(GongJiaoViewController::kCompanyPrompt));
    expectMessage("暂无数据");
    ASSERT_TRUE(driver.tap("确认缴费"));
    expectMessage(GongJiaoViewController::kCompanyPrompt);
}

TEST_F(BillsAndFines, AFineFoundThroughTheCityListAndTheEditorIsOrderedAndPaid) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("TrafficFinesViewController"));
    EXPECT_EQ(driver.title(), "交罚办理");
    EXPECT_EQ(top<VarnelViewController>()->helpKey(), "jiaofa");
    // Submitting the untouched form shows the first refusal, the missing city, and leaves the form
    // open for the next steps.
    ASSERT_TRUE(driver.selectRow(TrafficFinesViewController::kSubmit)) << driver.lastError() << driver.screenText();
    expectMessage("城市不能为空");

    ASSERT_TRUE(driver.selectRow("城市")) << driver.lastError() << driver.screenText();
    answered("TrafficSeachCity", 0);
    auto cities = top<TrafficCityListViewController>();
    ASSERT_TRUE(cities);
    EXPECT_EQ(driver.title(), "城市列表");
    EXPECT_EQ(driver.rows().size(), 4u);
    // The space is dropped while typing, so the search runs with "shen" and one of the four cities
    // remains.
    ASSERT_TRUE(driver.type(TrafficCityListViewController::kSearchPrompt, "s hen")) << driver.lastError();
    EXPECT_EQ(cities->searchBar->text(), "shen");  // a typed space is refused
    ASSERT_EQ(driver.rows().size(), 1u);
    ASSERT_TRUE(driver.selectRow("深圳"));
    advance(1);
    ASSERT_TRUE(top<TrafficFinesViewController>());
    EXPECT_EQ(rowDetail("城市"), "深圳");

    // The editor's text keeps no spaces on the form: "粤B 12345" is stored as "粤B12345", which is
    // checked below. The plate and the owner expect keyboard type 0, the frame and engine numbers
    // 1.
    EXPECT_EQ(editRow("违章车牌号", "粤B 12345"), 0);
    // Five characters on purpose: this city wants the last six, so the submission below is refused
    // and names the number it needs.
    EXPECT_EQ(editRow("违章车架号", "12345"), 1);
    EXPECT_EQ(editRow("违章发动机号", "E9527"), 1);
    EXPECT_EQ(editRow("违章车辆所有人", "张三"), 0);
    EXPECT_EQ(rowDetail("违章车牌号"), "粤B12345");
    ASSERT_TRUE(driver.selectRow(TrafficFinesViewController::kSubmit)) << driver.lastError() << driver.screenText();
    expectMessage("请输入违章车架号后6位");
    // The newline finishes the editor, so editRow taps no button, and the newline does not end up
    // in the stored text.
    EXPECT_EQ(editRow("违章车架号", "123456\n"), 1);  // Return hands the text back
    EXPECT_EQ(rowDetail("违章车架号"), "123456");

    ASSERT_TRUE(driver.selectRow(TrafficFinesViewController::kSubmit)) << driver.lastError() << driver.screenText();
    answered("TrafficSeaFiOrder", 0);
    // Kept in a variable because the order for a fine repeats these fields and adds the code of
    // the chosen violation.
    const std::vector<std::pair<std::string, std::string>> query = {{"cityId", "440300"},
                                                                    {"carNumber", "粤B12345"},
                                                                    {"carCode", "123456"},
                                                                    {"carDriveNumber", "E9527"},
                                                                    {"carOwner", "张三"}};
    EXPECT_TRUE(expectRequest("TrafficSeaFiOrder", query));
    ASSERT_TRUE(top<TrafficListViewController>());
    EXPECT_EQ(driver.title(), "违章记录");
    const auto rows = rowTexts();
    ASSERT_EQ(rows.size(), 2u);
    // The late fee is missing from this record and shows as "(null)", while the other values
    // appear as they were sent.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2015-06-01 18:05:00", "扣0分", "罚金：200元", "滞纳金：(null)元",
                                                 "地点：滨海大道", "原因：违反禁止停车标志"}));

    // Choosing a row first has the server make an order for the violation and then opens the
    // payment, so two requests are checked below.
    ASSERT_TRUE(driver.selectRow("2015-05-12 08:30:00"));
    ASSERT_TRUE(paymentScreen());
    auto fields = query;
    fields.emplace_back("secondaryUniqueCode", "V001");
    EXPECT_TRUE(expectRequest("TrafficInsertOrder", fields));
    // The amount and the order number come from the server's reply to the previous request: the
    // fine of 150.5 yuan is sent as 15050 fen, and the order number is the description.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0010000001"},
                                               {"mobileNo", kMobileNo},
                                               {"orderAmt", "15050"},
                                               {"orderDesc", "JF201506010001"},
                                               {"orderRemark", "交罚缴费"}}));
    chooseWay("账户支付");
    accountWay();
    resultToRoot();
}

TEST_F(BillsAndFines, AVehicleWithoutViolationsStaysOnTheForm) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("TrafficFinesViewController"));
    ASSERT_TRUE(driver.selectRow("城市")) << driver.lastError() << driver.screenText();
    answered("TrafficSeachCity", 0);
    ASSERT_TRUE(driver.selectRow("北京"));
    advance(1);
    editRow("违章车牌号", "京A00001");
    // One character is enough for both numbers here, because the query below goes out without a
    // complaint about their length.
    editRow("违章车架号", "1");
    editRow("违章发动机号", "2");
    // Leaving the editor keeps the row as it was.
    ASSERT_TRUE(driver.selectRow("违章车辆所有人"));
    advance(1);
    ASSERT_TRUE(driver.type("文本", "李四"));
    // Going back without "完成" drops the typed name, so the owner has to be entered again before
    // the form can be sent.
    ASSERT_TRUE(driver.goBack());
    advance(1);
    EXPECT_EQ(rowDetail("违章车辆所有人"), "");
    editRow("违章车辆所有人", "李四");
    ASSERT_TRUE(driver.selectRow(TrafficFinesViewController::kSubmit)) << driver.lastError() << driver.screenText();
    // An empty result shows its message on the form and no list opens, which the last line
    // confirms after the message has gone.
    ASSERT_TRUE(waitFor([&] { return sent("TrafficSeaFiOrder") == 1 && overlayTexts() == std::vector<std::string>{"暂无违章记录"}; }));
    advance(3);
    EXPECT_TRUE(top<TrafficFinesViewController>());
}

TEST_F(BillsAndFines, SwitchedOffQueriesSendNothingAndARefusedFineStartsNoPayment) {
    NEEDS_VIRTUAL_TIME();
    // Both entries are set before the screens open, because the bill screen sends its request at
    // once on opening. The reason given here is the text the alert must show.
    ModelTradeControl::setModelTradeControlData(
        fnd::Dictionary{{ModelTradeControl::TradeControlKey("TrafficSeaFiOrder"),
                         fnd::Value{{"status", "1"}, {"reason", "业务维护中"}}},
                        {ModelTradeControl::TradeControlKey("ChargeOrganizationCode"),
                         fnd::Value{{"status", "1"}, {"reason", "业务维护中"}}}});
    ASSERT_TRUE(openTile("GongJiaoViewController"));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/业务维护中"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    ASSERT_TRUE(openTile("TrafficFinesViewController"));
    // The form is still empty, yet the alert of the switch comes and not the prompt for the city,
    // so the switch is tested before the form's own checks.
    ASSERT_TRUE(driver.selectRow(TrafficFinesViewController::kSubmit)) << driver.lastError();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/业务维护中"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    advance(1);
    EXPECT_EQ(sent("ChargeOrganizationCode") + sent("TrafficSeaFiOrder"), 0u);
    EXPECT_TRUE(overlayTexts().empty()) << "the form's checks do not run behind the switch";

    // The violation list as the query leaves it: one the server refuses, one without its code.
    auto list = fnd::make<TrafficListViewController>();
    // Stands in for the form's query: these fields are sent again with the order for a violation,
    // as the request checked below shows.
    list->argDic = fnd::Dictionary{{"cityId", "440300"}, {"carNumber", "粤B12345"}};
    // A record holds its code under "secondaryUnicode", but the request sends it as
    // "secondaryUniqueCode". The second record has no code, so there is nothing to order.
    list->listArray = {fnd::Value{{"fineTime", "2015-01-01 00:00:00"}, {"secondaryUnicode", "V404"}},
                       fnd::Value{{"fineTime", "2015-01-02 00:00:00"}}};
    navigation->pushViewController(list, false);
    advance(1);
    ASSERT_TRUE(driver.selectRow("2015-01-01 00:00:00"));
    ASSERT_TRUE(waitFor([&] { return sent("TrafficInsertOrder") == 1 && overlayTexts() == std::vector<std::string>{"该违章记录不存在"}; }));
    advance(3);
    EXPECT_TRUE(expectRequest("TrafficInsertOrder", {{"cityId", "440300"}, {"carNumber", "粤B12345"}, {"secondaryUniqueCode", "V404"}}));
    // Without a code the message comes at once: the count of order requests stays at one, and no
    // payment order has been sent for either record.
    ASSERT_TRUE(driver.selectRow("2015-01-02 00:00:00"));
    expectMessage("该违章暂不支持缴费");
    EXPECT_EQ(sent("TrafficInsertOrder"), 1u);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    // Compares with the very list that was pushed, so neither refusal has opened or closed a
    // screen.
    EXPECT_EQ(top<TrafficListViewController>(), list);
}

}  // namespace
