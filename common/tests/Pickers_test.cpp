// The list and date pickers on their cover sheet, driven as a user would: rows picked on the wheel, the
// bar's "取消" and "完成", a touch on the dimmed area.
#include <gtest/gtest.h>

#include "common/CustomPickerView.h"
#include "common/DatePickerView.h"
#include "common/JXSelectView.h"
#include "common/PickerShadowView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/World.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// A screen that owns a picker sheet and answers both picker interfaces.
struct PickingScreen : ui::ViewController, CustomPickerViewDelegate, DatePickerViewViewDelegate {
    // One dictionary for each column, from key to shown value.
    fnd::Array lists;
    bool ascending = true;
    // One key for each column. It may be shorter than the lists; columns past its end have no
    // preselection.
    std::vector<std::optional<std::string>> preselect;
    std::optional<fnd::Date> minDate, maxDate;

    // One entry for each press of "完成": the chosen keys, then the chosen values.
    std::vector<std::pair<fnd::Array, fnd::Array>> picked;
    std::vector<fnd::Date> dates;
    std::vector<std::string> hidden;  // class names of the pickers reported hidden
    std::shared_ptr<PickerShadowView> sheet;

    // The sheet covers the whole view. It gets the screen as a weak reference because the screen
    // owns the sheet, and a strong one back would keep both alive.
    void viewDidLoad() override {
        sheet = fnd::make<PickerShadowView>(view()->bounds());
        sheet->setDelegate(weakSelf<PickingScreen>());
        view()->addSubview(sheet);
    }
    // Type 0 is the list picker, 1 the date picker and 2 the picker for date and time. Fill the
    // fields above first, since a new picker reads them when it is shown. Animation type 1 lets
    // the picker come up from the bottom edge.
    void show(int type) {
        sheet->setPickerType(type);
        sheet->setAnimationType(1);
        sheet->showContentView(true);
    }

    fnd::Array customPickerSourceArray(CustomPickerView&) override { return lists; }
    void customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) override {
        picked.emplace_back(keys, values);
    }
    // Both hide callbacks write to the same list, so the class name tells which kind of picker
    // reported.
    void customPickerViewHide(CustomPickerView& p) override { hidden.push_back(p.className()); }
    std::string customPickerViewTitle(CustomPickerView&) override { return "选择"; }
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return ascending; }
    // Tests that leave preselect empty get no key here, thanks to the bounds check.
    std::optional<std::string> customPickerViewKey(CustomPickerView&, int component) override {
        return size_t(component) < preselect.size() ? preselect[size_t(component)] : std::nullopt;
    }

    void datePickerView(DatePickerView&, fnd::Date date) override { dates.push_back(date); }
    std::optional<fnd::Date> datePickerViewMinDate(DatePickerView&) override { return minDate; }
    std::optional<fnd::Date> datePickerViewMaxDate(DatePickerView&) override { return maxDate; }
    void datePickerViewHide(ui::View& p) override { hidden.push_back(p.className()); }
};

class Pickers : public ::testing::Test {
protected:
    // Asking for the view at the end makes sure viewDidLoad has run, as the tests use the sheet
    // straight away.
    void SetUp() override {
        screen = fnd::make<PickingScreen>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->view();
    }
    // Looks at the sheet's content anew on each call, because a showing replaces the picker. The
    // result is null while the sheet holds a date picker; datePicker() is the counterpart.
    std::shared_ptr<CustomPickerView> listPicker() const {
        return std::dynamic_pointer_cast<CustomPickerView>(screen->sheet->contentView());
    }
    std::shared_ptr<DatePickerView> datePicker() const {
        return std::dynamic_pointer_cast<DatePickerView>(screen->sheet->contentView());
    }
    // Reads the titles from the wheel itself, so the order checked is the order a user sees.
    std::vector<std::string> column(int component) const {
        std::vector<std::string> titles;
        auto wheel = listPicker()->dataPickerView();
        for (int row = 0; row < wheel->numberOfRowsInComponent(component); ++row)
            titles.push_back(wheel->titleForRow(row, component));
        return titles;
    }

    std::shared_ptr<PickingScreen> screen;
    std::shared_ptr<ui::Window> window;
    ui::Driver driver;
};

TEST_F(Pickers, ColumnsAreOrderedByTheKeysNumericValueAndPreselectedByKey) {
    struct Case {
        bool ascending;
        std::optional<std::string> preselect;
        std::vector<std::string> titles;
        int selectedRow;
    };
    const Case kCases[] = {
        {true, std::nullopt, {"one", "two", "ten"}, 0},
        {false, std::nullopt, {"ten", "two", "one"}, 0},
        {true, "10", {"one", "two", "ten"}, 2},  // the third entry
        {true, "", {"one", "two", "ten"}, 0},
        {true, "7", {"one", "two", "ten"}, 0},  // not among the keys
    };
    for (const auto& c : kCases) {
        // The keys are strings given out of order. Compared as text, "10" would come before "2";
        // compared as numbers they run 1, 2, 10, so "ten" is last when ascending.
        screen->lists = {fnd::Value{{"10", "ten"}, {"1", "one"}, {"2", "two"}}};
        screen->ascending = c.ascending;
        screen->preselect = {c.preselect};
        screen->show(0);
        EXPECT_EQ(column(0), c.titles) << c.ascending;
        // Key "10" sits in row 2 of the ascending column. No key, an empty key and an unknown key
        // all leave the wheel on row 0.
        EXPECT_EQ(listPicker()->dataPickerView()->selectedRowInComponent(0), c.selectedRow);
        EXPECT_EQ(listPicker()->titleItem()->title(), "选择");
    }
}

TEST_F(Pickers, DoneHandsBackTheChosenKeysAndValuesInColumnOrder) {
    const fnd::Value bank{{"name", "工商银行"}, {"code", "102"}};
    // The first column holds plain strings and the second holds dictionaries, so one press of "完成"
    // covers both kinds of value.
    screen->lists = {fnd::Value{{"1", "储蓄卡"}, {"2", "信用卡"}},
                     fnd::Value{{"102", bank}, {"105", fnd::Value{{"name", "建设银行"}}}}};
    screen->show(0);
    EXPECT_EQ(column(1), (std::vector<std::string>{"工商银行", "建设银行"}));  // a dictionary shows its "name"
    // Row 1 of the first column has key "2" and row 0 of the second has key "102", which gives the
    // pair of keys expected below.
    ASSERT_TRUE(driver.pick("信用卡", 0)) << driver.lastError();
    ASSERT_TRUE(driver.pick("工商银行", 1)) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    ASSERT_EQ(screen->picked.size(), 1u);
    EXPECT_EQ(screen->picked[0].first, (fnd::Array{"2", "102"}));
    EXPECT_EQ(screen->picked[0].second, (fnd::Array{"信用卡", bank}));  // the whole dictionary

    // The picker does not hide itself; Cancel reports the hide.
    EXPECT_TRUE(driver.isVisible(listPicker()));
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    // A single entry also shows that "完成" reported no hide of its own.
    EXPECT_EQ(screen->hidden, std::vector<std::string>{"CustomPickerView"});
}

TEST_F(Pickers, DoneWithAnEmptyColumnSendsNothing) {
    // The second column has no row to choose from, so nothing is sent for the first column either,
    // although it has a row.
    screen->lists = {fnd::Value{{"1", "a"}}, fnd::Value(fnd::Dictionary())};
    screen->show(0);
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    EXPECT_TRUE(screen->picked.empty());
}

TEST_F(Pickers, AnUnknownTypeLeavesTheContentAndEachShowingMakesANewPicker) {
    screen->lists = {fnd::Value{{"1", "a"}}};
    screen->show(0);
    // Holding the old picker keeps it alive, so its address cannot be reused by the new one and
    // its superview can still be asked for at the end.
    auto first = listPicker();
    // The sheet remembers the number 5 but keeps the picker it had.
    screen->sheet->setPickerType(5);
    EXPECT_EQ(screen->sheet->contentView(), first);
    EXPECT_EQ(screen->sheet->pickerType(), 5);

    screen->lists = {fnd::Value{{"1", "b"}}};  // the lists are read again for the next showing
    screen->show(0);
    EXPECT_NE(listPicker(), first);
    EXPECT_EQ(column(0), std::vector<std::string>{"b"});
    // The replaced picker has been taken out of the sheet, so pickers do not pile up under each
    // other.
    EXPECT_EQ(first->superview(), nullptr);
}

TEST_F(Pickers, ADatePickerWithTodayAsMinimumRefusesYesterday) {
    const fnd::Date today = fnd::Clock::date();
    screen->minDate = today;
    screen->show(1);
    auto picker = datePicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->titleItem()->title(), "时间");
    EXPECT_EQ(picker->datePickerView_()->mode(), ui::DatePickerMode::Date);
    // 86400 seconds are one day. The pick itself succeeds, but the picker holds the date at its
    // minimum, so "完成" sends today.
    ASSERT_TRUE(driver.pickDate(picker->datePickerView_(), fnd::Date{today.secondsSince1970 - 86400})) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    ASSERT_EQ(screen->dates.size(), 1u);
    EXPECT_EQ(screen->dates[0], today);

    // The new picker asks for the limits again: the minimum is still today, and a missing maximum
    // leaves the wheel open at the end.
    screen->show(2);
    EXPECT_EQ(datePicker()->datePickerView_()->mode(), ui::DatePickerMode::DateAndTime);
    EXPECT_EQ(datePicker()->datePickerView_()->minimumDate(), today);
    EXPECT_FALSE(datePicker()->datePickerView_()->maximumDate());
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    // Only "取消" is recorded; replacing the first date picker with the second reported no hide.
    EXPECT_EQ(screen->hidden, std::vector<std::string>{"DatePickerView"});
}

TEST_F(Pickers, ATouchOnTheDimmedAreaHidesTheSheetThenReportsTheHide) {
    for (int type : {1, 0}) {
        screen->lists = {fnd::Value{{"1", "a"}}};
        screen->hidden.clear();
        screen->show(type);
        // Lets the slide finish, so the position read next is the final one.
        fnd::World::current()->advance(fnd::fromSeconds(1));
        const double shownY = screen->sheet->contentView()->frame().origin.y;
        EXPECT_LT(shownY, screen->sheet->bounds().size.height);
        ASSERT_TRUE(driver.tap(screen->sheet)) << driver.lastError();
        fnd::World::current()->advance(fnd::fromSeconds(1));
        // Hidden means that the picker's top edge lies on the sheet's bottom edge, just out of
        // view.
        EXPECT_EQ(screen->sheet->contentView()->frame().origin.y, screen->sheet->bounds().size.height) << type;
        EXPECT_EQ(screen->sheet->alpha(), 0);
        // Also for the list picker: the delegate answers the date picker's hide.
        ASSERT_EQ(screen->hidden.size(), 1u) << type;
        EXPECT_EQ(screen->hidden[0], type == 1 ? "DatePickerView" : "CustomPickerView");
    }
}

}  // namespace

namespace {

TEST(SelectView, TheLayoutConnectsTheFieldAndTheButton) {
    // Registration comes first, since the layout refers to the class by name.
    JXSelectView::registerClass();
    // A plain object is enough as owner: the field and the button are connected to the loaded view
    // itself.
    fnd::Object owner;
    auto selector = ui::LayoutRegistry::loadAs<JXSelectView>("JXSelectView", owner);
    ASSERT_TRUE(selector);
    ASSERT_TRUE(selector->textFiled && selector->button);
    EXPECT_EQ(selector->textFiled->superview(), selector.get());
    EXPECT_EQ(selector->button->superview(), selector.get());
}

}  // namespace
