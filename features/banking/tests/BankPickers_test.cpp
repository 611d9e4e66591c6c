// The bank, province, city and branch pickers against the simulator, opened from a form that records
// what they hand back.
#include <gtest/gtest.h>

#include "features/banking/account/BankIcon.h"
#include "features/banking/account/BankPickers.h"
#include "features/banking/tests/BankingWorld.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/BackendReply.h"
#include "sim/backend/FeatureHandlers.h"

namespace {

// A form that opens the pickers and keeps what they hand back.
class PickerForm : public VarnelViewController,
                   public BankSelectDelegate,
                   public ProvinceSelectDelegate,
                   public CitySelectDelegate,
                   public BankBranchSelectDelegate,
                   public WDCitySelectDelegate {
public:
    const char* className() const override { return "PickerForm"; }
    // Each callback appends a prefix and the code it was handed, so one list shows which delegate
    // method ran, in what order and with which row.
    void setTheBank(const fnd::Value& bank) override { choices.push_back("bank " + bank["bankId"].stringValue()); }
    void setTheProvince(const fnd::Value& p) override {
        choices.push_back("province " + p["provinceCode"].stringValue());
    }
    void setTheCity(const fnd::Value& city) override { choices.push_back("city " + city["cityCode"].stringValue()); }
    void setTheBankBranch(const fnd::Value& b) override { choices.push_back("branch " + b["bankId"].stringValue()); }
    // The type goes first, then both names joined. A row carries just one of the two, and the
    // absent one adds nothing: type 0 with provinceName "北京" is logged as "0 北京".
    void itemDidSelected(const fnd::Value& item, int type) override {
        choices.push_back(std::to_string(type) + " " + item["cityName"].stringValue() +
                          item["provinceName"].stringValue());
    }
    // Grows for the whole test and is not reset between pickers, so a test that opens two pickers
    // expects both entries.
    std::vector<std::string> choices;
};

// Puts a recording form on the navigation stack and opens pickers on top of it. A picker that
// closes itself uncovers the form, which is how the tests tell that it has left.
class BankPickers : public BankingWorld {
protected:
    void SetUp() override {
        FeatureWorld::SetUp();
        form = fnd::make<PickerForm>();
        navigation->pushViewController(form, false);
        driver.settle();
    }
    // The push is animated, so the driver settles before a test looks at the title, rows or
    // overlays.
    void push(const std::shared_ptr<ui::ViewController>& picker) {
        navigation->pushViewController(picker, true);
        driver.settle();
    }
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> out;
        for (const auto& row : driver.rows()) out.push_back(row.text);
        return out;
    }
    // Takes province, city, bank, in that order. All three are strings, so swapped arguments would
    // still compile and merely send the wrong codes. The picker gets the form as a weak pointer;
    // the fixture's own pointer keeps the form alive.
    std::shared_ptr<BankBranchSelectViewController> branchPicker(std::string province, std::string city,
                                                                  std::string bank) {
        auto picker = fnd::make<BankBranchSelectViewController>();
        picker->bankId = std::move(bank);
        picker->provinceId = std::move(province);
        picker->cityId = std::move(city);
        picker->delegate = std::weak_ptr<BankBranchSelectDelegate>(form);
        return picker;
    }
    std::shared_ptr<PickerForm> form;
};

// Follows the bank list from request to choice: the token it is asked for with, the rows in reply
// order, the picture of each kind of row, and the bank code handed back when a row is picked.
TEST_F(BankPickers, TheBankListComesWithTheNoUserTokenAndShowsEachBanksPictureOrTheDefault) {
    auto picker = fnd::make<BankSelectViewController>();
    picker->delegate = std::weak_ptr<BankSelectDelegate>(form);
    push(picker);
    answered("GetBankHeadQuarter", 0);
    EXPECT_EQ(driver.title(), "选择银行");
    EXPECT_EQ(last("GetBankHeadQuarter")->attribute("token"), "0000");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"中国工商银行", "中国农业银行", "中国银行", "中国建设银行", "招商银行"}));
    // Gives the picture's name, or "(none)" when the row has no cell or no image, so that a
    // missing picture fails as a readable mismatch instead of a null access.
    auto icon = [&](int row) {
        auto cell = picker->mainTable->cellForRow(ui::IndexPath{0, row});
        return cell && cell->imageView()->image() ? cell->imageView()->image()->name() : std::string("(none)");
    };
    EXPECT_EQ(icon(0), "bank_0102.jpg");
    // Row 1, 中国农业银行, is the one checked for the fallback picture; rows 0 and 3 show pictures named
    // after a bank code.
    EXPECT_EQ(icon(1), "bank_default.jpg");
    EXPECT_EQ(icon(3), "bank_0105.jpg");

    ASSERT_TRUE(driver.selectRow("招商银行"));
    // Gives the animated return to the form time to finish before the top screen is checked.
    advance(1);
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->choices, std::vector<std::string>{"bank 0308"});
}

TEST_F(BankPickers, AnErrorReplyToTheBankListLeavesItEmptyAndSaysNothing) {
    // Replaces the simulator's answer for this one request with an error code and an empty
    // payload.
    sim::installFixtures(*backend, fnd::Value{{"replies", fnd::Value{{"GetBankHeadQuarter", fnd::Value{
        {"form", "json"}, {"respCode", "9999"}, {"respDesc", "系统繁忙"}, {"payload", fnd::Value(fnd::Dictionary{})}}}}}});
    push(fnd::make<BankSelectViewController>());
    // An empty list alone proves nothing, as it is also empty before the reply. The wait therefore
    // needs both the request sent and the loading overlay gone.
    ASSERT_TRUE(waitFor([&] { return sent("GetBankHeadQuarter") == 1 && driver.overlays().empty(); }));
    EXPECT_TRUE(driver.rows().empty());
    // The reply's text "系统繁忙" must not come up, unlike in the branch picker, which shows the text
    // of a failed reply.
    EXPECT_TRUE(overlayTexts().empty());
}

TEST_F(BankPickers, ProvinceAndCityComeFromTheBundleListAndACityPickerWithoutProvinceLeavesAfterASecond) {
    auto provinces = fnd::make<ProvinceSelectViewController>();
    provinces->delegate = std::weak_ptr<ProvinceSelectDelegate>(form);
    push(provinces);
    EXPECT_EQ(driver.title(), "选择省份");
    // The rows are read right after the push, with no wait for a reply.
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"北京", "上海", "广东"}));
    ASSERT_TRUE(driver.selectRow("广东"));
    advance(1);

    auto cities = fnd::make<CitySelectViewController>();
    // "44" is the code the province picker reports for 广东, so the two cities expected below are
    // those of the province just chosen.
    cities->provinceId = "44";
    cities->delegate = std::weak_ptr<CitySelectDelegate>(form);
    push(cities);
    EXPECT_EQ(driver.title(), "选择城市");
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"广州市", "深圳市"}));
    ASSERT_TRUE(driver.selectRow("深圳市"));
    advance(1);
    EXPECT_EQ(form->choices, (std::vector<std::string>{"province 44", "city 5840"}));

    // No provinceId is set here, which is the case that shows the message and leaves.
    auto lost = fnd::make<CitySelectViewController>();
    push(lost);
    EXPECT_EQ(overlayTexts(), std::vector<std::string>{CitySelectViewController::kNoProvince});
    EXPECT_TRUE(driver.rows().empty());
    // The two steps bracket the one-second delay: after 0.8 s the picker must still be up, and
    // after 1.3 s in total it must be gone.
    advance(0.8);
    EXPECT_EQ(navigation->topViewController(), lost);
    advance(0.5);
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->choices.size(), 2u);
}

// The codes are checked in the order province, city, bank. The second case lacks both city and
// bank and must name the city alone, which pins that order.
TEST_F(BankPickers, TheBranchPickerNamesTheFirstMissingCodeSendsNothingAndLeaves) {
    const struct {
        const char *province, *city, *bank, *message;
    } cases[] = {
        {"", "3100", "0102", "请先选择省份"},
        {"31", "", "", "请先选择城市"},
        {"31", "3100", "", "请先选择银行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto picker = branchPicker(c.province, c.city, c.bank);
        push(picker);
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{c.message});
        advance(0.8);
        EXPECT_EQ(navigation->topViewController(), picker);
        advance(0.5);
        EXPECT_EQ(navigation->topViewController(), form);
        // Lets the message go away before the next case, since overlayTexts is compared as a whole
        // list and a leftover text would fail it.
        advance(2);
    }
    // Checked after the loop, so it covers all three cases at once.
    EXPECT_EQ(sent("GetBankBranch"), 0u);
}

// The offset sent is the number of rows already loaded: 0 for the first page of 20, then 20 for
// the next, which brings 5 more and makes 25. A new search goes back to offset 0 although 25 rows
// are loaded.
TEST_F(BankPickers, BranchesPageByRowCountUntilTheLastAndASearchStartsOver) {
    push(branchPicker("31", "3100", "0102"));
    answered("GetBankBranch", 0);
    EXPECT_EQ(driver.title(), "选择支行");
    EXPECT_TRUE(expectRequest("GetBankBranch", {{"bankId", "0102"}, {"bankProvinceId", "31"}, {"bankCityId", "3100"},
                                                {"condition", ""}, {"offset", "0"}}));
    EXPECT_EQ(driver.rows().size(), 20u);

    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    answered("GetBankBranch", 1);
    EXPECT_TRUE(expectRequest("GetBankBranch", {{"condition", ""}, {"offset", "20"}}));
    EXPECT_EQ(driver.rows().size(), 25u);
    // A pull after the last page still succeeds as a gesture; what must not happen is a third
    // request.
    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    advance(1);
    EXPECT_EQ(sent("GetBankBranch"), 2u);  // the last page was reported

    ASSERT_TRUE(driver.type(BankBranchSelectViewController::kSearchPrompt, "浦东")) << driver.lastError();
    ASSERT_TRUE(driver.pressReturn());
    answered("GetBankBranch", 2);
    EXPECT_TRUE(expectRequest("GetBankBranch", {{"condition", "浦东"}, {"offset", "0"}}));
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"中国工商银行上海浦东支行"});
    ASSERT_TRUE(driver.selectRow("中国工商银行上海浦东支行"));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->choices, std::vector<std::string>{"branch 102290000103"});
}

TEST_F(BankPickers, AReplyWithoutSummaryLeavesTheEndOpenAndAnErrorShowsItsText) {
    int calls = 0;
    // Answers two full pages and then fails. Bank ids come from the call number, 100 to 119 and
    // then 200 to 219, so the pages do not repeat each other. The counter is a local captured by
    // reference, so the handler must not run once the test body has ended.
    backend->setHandler("GetBankBranch", [&](const sim::BackendRequest&, sim::BackendSimulator&) {
        ++calls;
        if (calls == 3) return sim::BackendReply::failure("GetBankBranch", "9001", "支行查询失败");
        fnd::Array rows;
        for (int i = 0; i < 20; ++i) rows.push_back(fnd::Value{{"bankId", std::to_string(calls * 100 + i)},
                                                               {"bankName", "支行" + std::to_string(calls * 100 + i)}});
        sim::BackendReply reply = sim::BackendReply::success("GetBankBranch");
        // Only resultBean is sent, without the summary that carries isLast. The picker must then
        // assume more rows may follow, and so asks again on the next pull.
        reply.jsonData(fnd::Value{{"resultBean", fnd::Value(rows)}});
        return reply;
    });
    push(branchPicker("31", "3100", "0102"));
    answered("GetBankBranch", 0);
    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    answered("GetBankBranch", 1);
    EXPECT_TRUE(expectRequest("GetBankBranch", {{"offset", "20"}}));
    EXPECT_EQ(driver.rows().size(), 40u);
    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    // The exact match also waits for the loading overlay to go, as its text would otherwise be in
    // the list.
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"支行查询失败"}; }))
        << driver.screenText();
    EXPECT_EQ(sent("GetBankBranch"), 3u);
    // A failed page leaves the 40 rows already loaded in place.
    EXPECT_EQ(driver.rows().size(), 40u);
}

// While isLoad is set a search clears the rows but does not send, and it is not queued for later
// either: after the first request ends the count stays at one until the user searches again.
TEST_F(BankPickers, ASearchDuringAnOutstandingRequestEmptiesTheListAndSendsNothing) {
    backend->script("GetBankBranch", sim::ScriptedReply::hang());
    auto picker = branchPicker("31", "3100", "0102");
    push(picker);
    ASSERT_TRUE(waitFor([&] { return sent("GetBankBranch") == 1; }));
    ASSERT_TRUE(picker->isLoad);
    // The first page never arrived, so a row is put in by hand. Without it the list would be empty
    // anyway and the clearing could not be seen.
    picker->tableData.push_back(fnd::Value{{"bankName", "旧行"}});
    picker->mainTable->reloadData();
    // The loading overlay covers the bar: the search comes straight to the picker.
    picker->searchBar->setText("浦东");
    picker->searchBarSearchButtonClicked(*picker->searchBar);
    EXPECT_TRUE(picker->tableData.empty());
    EXPECT_TRUE(driver.rows().empty());
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !picker->isLoad; })) << driver.screenText();
    // Leaves time for a postponed search to go out, so that the count below would catch one.
    advance(3);
    EXPECT_EQ(sent("GetBankBranch"), 1u);  // the search sent nothing
    // The next search goes out.
    backend->clearScripts();
    // The bar still holds "浦东", so the same search is repeated, now with isLoad cleared.
    picker->searchBarSearchButtonClicked(*picker->searchBar);
    answered("GetBankBranch", 1);
    EXPECT_TRUE(expectRequest("GetBankBranch", {{"condition", "浦东"}, {"offset", "0"}}));
    EXPECT_EQ(driver.rows().size(), 1u);
}

TEST_F(BankPickers, TheOutstandingReplyFillsTheListThatANewSearchEmptied) {
    // The first page answers late: a search in between empties the list, sends nothing, and the late rows of
    // the old condition then fill it; the next search asks again.
    sim::BackendReply late = sim::BackendReply::success("GetBankBranch");
    // One row under the old condition, with isLast "1", so this reply both fills the list and
    // marks the end of paging.
    late.jsonData(fnd::Value{{"resultBean", fnd::Array{fnd::Value{{"bankId", "102290000100"}, {"bankName", "旧条件支行"}}}},
                             {"summary", fnd::Value{{"isLast", "1"}}}});
    // Holds this reply back until releaseHungRequests is called, which lets the search happen in
    // between.
    backend->script("GetBankBranch", sim::ScriptedReply::hang(late));
    auto picker = branchPicker("31", "3100", "0102");
    push(picker);
    ASSERT_TRUE(waitFor([&] { return sent("GetBankBranch") == 1; }));
    picker->searchBar->setText("浦东");
    picker->searchBarSearchButtonClicked(*picker->searchBar);
    EXPECT_TRUE(driver.rows().empty());
    backend->releaseHungRequests();
    ASSERT_TRUE(waitFor([&] { return !picker->isLoad && driver.overlays().empty(); })) << driver.screenText();
    advance(1);
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"旧条件支行"});
    // The old reply's end mark is kept along with its rows. The search below must still go out, so
    // a new search may not be stopped by pageEnd.
    EXPECT_TRUE(picker->pageEnd);
    EXPECT_EQ(sent("GetBankBranch"), 1u);
    // Drops the scripted late reply, so the next request gets the simulator's own branches.
    backend->clearScripts();
    picker->searchBarSearchButtonClicked(*picker->searchBar);
    answered("GetBankBranch", 1);
    EXPECT_TRUE(expectRequest("GetBankBranch", {{"condition", "浦东"}, {"offset", "0"}}));
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"中国工商银行上海浦东支行"});
}

TEST_F(BankPickers, ASwitchedOffBranchSearchSendsNothing) {
    // Status "1" switches the request off, and the reason becomes the alert's text. It is set
    // before the picker is pushed, because opening the picker already asks for the first page.
    ModelTradeControl::setModelTradeControlData(
        fnd::Dictionary{{ModelTradeControl::TradeControlKey("GetBankBranch"),
                         fnd::Value{{"status", "1"}, {"reason", "支行查询暂停"}}}});
    auto picker = branchPicker("31", "3100", "0102");
    push(picker);
    advance(2);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/支行查询暂停"});
    EXPECT_EQ(sent("GetBankBranch"), 0u);
    // A refused send must not leave isLoad set: a search during loading sends nothing, so the
    // picker would stay stuck.
    EXPECT_FALSE(picker->isLoad);
}

// One picker class serves both lists, and its type, 0 for provinces and 1 for cities, decides the
// title and goes back with the chosen row so that the form can tell which field to fill.
TEST_F(BankPickers, TheWithdrawalFormsListShowsWhatItIsHandedAndReportsItsType) {
    for (int type : {0, 1}) {
        auto picker = fnd::make<WDCityViewController>();
        picker->type = type;
        picker->delegate = std::weak_ptr<WDCitySelectDelegate>(form);
        // The rows are handed over before the push; this picker requests nothing itself in the
        // test. Type 0 gets two rows and the second is picked, so a picker that reported the first
        // row regardless would fail.
        picker->setData(type == 0 ? fnd::Array{fnd::Value{{"provinceName", "上海"}}, fnd::Value{{"provinceName", "北京"}}}
                                  : fnd::Array{fnd::Value{{"cityName", "深圳市"}}});
        push(picker);
        EXPECT_EQ(driver.title(), type == 0 ? "选择开户行省份" : "选择开户行城市");
        EXPECT_EQ(driver.rows().size(), type == 0 ? 2u : 1u);
        ASSERT_TRUE(driver.selectRow(type == 0 ? "北京" : "深圳市"));
        advance(1);
        EXPECT_EQ(navigation->topViewController(), form);
    }
    EXPECT_EQ(form->choices, (std::vector<std::string>{"0 北京", "1 深圳市"}));
}

// Covers both ways of making a picker: by its registered layout name, for all five, and directly
// with make, for the branch picker.
TEST_F(BankPickers, EachPickerIsMadeFromItsLayoutByNameAndDirectly) {
    for (const char* name : {"BankSelectViewController", "ProvinceSelectViewController", "CitySelectViewController",
                             "BankBranchSelectViewController", "WDCityViewController"}) {
        ASSERT_TRUE(ui::LayoutRegistry::has(name)) << name;
        // The cast to the common base gives access to mainTable without naming each class.
        auto made = std::dynamic_pointer_cast<BankPickerList>(ui::LayoutRegistry::createScreen(name));
        ASSERT_TRUE(made) << name;
        ASSERT_TRUE(made->view());
        ASSERT_TRUE(made->mainTable) << name;
        // The table must sit directly in the screen's view, not inside another container.
        EXPECT_EQ(made->mainTable->superview(), made->view().get()) << name;
    }
    // The branch picker's search bar sits above its list and reaches the picker.
    auto picker = branchPicker("31", "3100", "0102");
    push(picker);
    answered("GetBankBranch", 0);
    ASSERT_TRUE(picker->searchBar);
    EXPECT_EQ(picker->searchBar->superview(), picker->view().get());
    // Compares the list's top with the bar's height, so it stands for "below the bar" as long as
    // the bar starts at the top of the view.
    EXPECT_GE(picker->mainTable->frame().origin.y, picker->searchBar->frame().size.height);
    // The newline in the typed text submits the search, in place of a separate pressReturn. A
    // reply for "浦东" shows that the bar is wired to the picker.
    ASSERT_TRUE(driver.type(BankBranchSelectViewController::kSearchPrompt, "浦东\n")) << driver.lastError();
    answered("GetBankBranch", 1);
    EXPECT_EQ(rowTexts(), std::vector<std::string>{"中国工商银行上海浦东支行"});
}

// Up to 8 characters are shown whole, since the first four and last four would cover them anyway.
// From 9 on the middle becomes four stars whatever its length: one digit is hidden in "123456789",
// eleven in the 19-digit number, so the masked text does not tell how long the number was.
TEST(BankRow, LongNumbersAreMaskedAndShortOnesShownWhole) {
    EXPECT_EQ(banking::maskedCardNumber("12345678"), "12345678");
    EXPECT_EQ(banking::maskedCardNumber("123456789"), "1234****6789");
    EXPECT_EQ(banking::maskedCardNumber("6222020200112233445"), "6222****3445");
    EXPECT_EQ(banking::maskedCardNumber(""), "");
}

}  // namespace
