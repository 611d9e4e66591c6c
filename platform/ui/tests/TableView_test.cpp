/*
 * These tests play the user against table views hosted in a window and check what the screen
 * behind them was told. Two screen controllers act as both data source and delegate, serving rows
 * from plain vectors and logging callbacks into others. A test acts through the driver or calls
 * the table directly, then compares the log, the visible row texts and the table's geometry. The
 * table pointers are filled only in viewDidLoad, so the screen must be installed in the window
 * before a test uses its table.
 */
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshTableView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// A two-section list screen that counts the cells it makes.
struct ListScreen : ViewController, TableViewDataSource, TableViewDelegate, RefreshTableViewDelegate {
    // The outer index is the section and the inner one the row. Tests edit this vector directly,
    // and the table learns of it only through a following reload or row deletion.
    std::vector<std::vector<std::string>> rows{{"北京", "上海", "广州"}, {"深圳"}};
    std::shared_ptr<RefreshTableView> table;
    // cellsAsked grows with every cell request, cellsMade only when nothing could be dequeued, so
    // the gap between them is the number of reused cells.
    int cellsMade = 0, cellsAsked = 0;
    std::vector<std::string> calls;
    bool refuseRow2 = false;

    // The three roles are set before reloadData, because the reload reads the row counts, cells,
    // titles and heights from them. dynamic_pointer_cast yields null instead of a compile error if
    // the screen stops inheriting one of these interfaces.
    void viewDidLoad() override {
        table = makeView<RefreshTableView>(view()->bounds(), TableViewStyle::Plain);
        table->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(sharedSelf()));
        table->setDelegate(std::dynamic_pointer_cast<TableViewDelegate>(sharedSelf()));
        table->setPullDelegate(std::dynamic_pointer_cast<RefreshTableViewDelegate>(sharedSelf()));
        view()->addSubview(table);
        table->reloadData();
    }
    int numberOfSectionsInTableView(TableView&) override { return int(rows.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return int(rows[size_t(s)].size()); }
    // The identifier "city" has to be the same in the dequeue and in the constructor, or no cell
    // would be found for reuse. A dequeued cell may still show another row, so text, detail and
    // accessory are set after the branch, for new and reused cells alike.
    std::shared_ptr<TableViewCell> tableViewCellForRow(TableView& t, IndexPath p) override {
        ++cellsAsked;
        auto cell = t.dequeueReusableCell("city");
        if (!cell) {
            ++cellsMade;
            cell = fnd::make<TableViewCell>(TableViewCellStyle::Value1, "city");
        }
        cell->textLabel()->setText(rows[size_t(p.section)][size_t(p.row)]);
        // The detail carries the row number within its section, which lets a test see that a row
        // has moved up after a deletion.
        cell->detailTextLabel()->setText(std::to_string(p.row));
        cell->accessoryType = TableViewCellAccessoryType::DisclosureIndicator;
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        return s == 0 ? std::optional<std::string>("热门") : std::nullopt;
    }
    // No value leaves the row at the table's own height, which the geometry test expects to be 44.
    std::optional<double> tableViewHeightForRow(TableView&, IndexPath p) override {
        return p.section == 1 ? std::optional<double>(60) : std::nullopt;
    }
    // The call is logged before the refusal is decided, so a refused row leaves a "will 2" with no
    // "did 2" after it.
    std::optional<IndexPath> tableViewWillSelectRow(TableView&, IndexPath p) override {
        calls.push_back("will " + std::to_string(p.row));
        if (refuseRow2 && p.row == 2) return std::nullopt;
        return p;
    }
    void tableViewDidSelectRow(TableView&, IndexPath p) override { calls.push_back("did " + std::to_string(p.row)); }
    void tableViewDidDeselectRow(TableView&, IndexPath p) override { calls.push_back("deselect " + std::to_string(p.row)); }
    bool tableViewCanEditRow(TableView&, IndexPath p) override { return p.section == 0; }
    // The row leaves the vector before deleteRows is called, so the counts this source reports
    // already match the table's new state.
    void tableViewCommitEditingStyle(TableView& t, TableViewCellEditingStyle, IndexPath p) override {
        auto& list = rows[size_t(p.section)];
        list.erase(list.begin() + p.row);
        t.deleteRows({p}, TableViewRowAnimation::Fade);
    }
    void refreshTableViewDidTriggerRefresh(RefreshTableView&) override { calls.push_back("refresh"); }
    void refreshTableViewDidTriggerLoadMore(RefreshTableView&) override { calls.push_back("more"); }
};

// GoogleTest builds a new fixture for each test, so edited rows, counters and logged calls never
// carry over to the next one.
struct TableFixture : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ListScreen> screen = fnd::make<ListScreen>();
    Driver driver;
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    // Flattens each row the driver reports into one string, such as "上海|1|>", where ">" is how the
    // disclosure indicator comes back.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto& r : driver.rows()) out.push_back(r.text + "|" + r.detail + "|" + r.accessory);
        return out;
    }
};

TEST_F(TableFixture, ReloadBuildsEveryRowWithHeightsHeadersAndReusesCells) {
    EXPECT_EQ(texts(), (std::vector<std::string>{"北京|0|>", "上海|1|>", "广州|2|>", "深圳|0|>"}));
    EXPECT_EQ(screen->table->headerTitle(0), "热门");
    EXPECT_EQ(screen->table->headerTitle(1), std::nullopt);
    // Header 22, three rows of 44, then the 60-point row.
    EXPECT_EQ(screen->table->rectForRow({1, 0}), Rect(0, 22 + 3 * 44, 320, 60));
    EXPECT_EQ(screen->table->contentSize().height, 22 + 3 * 44 + 60);
    screen->rows[0].push_back("杭州");
    screen->table->reloadData();
    // The count runs from the first load: four cells made then, plus one for the added row, gives
    // five.
    EXPECT_EQ(screen->cellsMade, 5) << "the four old cells are reused, one is new";
    EXPECT_EQ(screen->table->numberOfRowsInSection(0), 4);
}

TEST_F(TableFixture, ReloadSectionsAsksOnlyForThoseRows) {
    // The first load has already asked for cells, so the counter is cleared. Afterwards two
    // requests mean section 1 alone was read, where a full reload would ask for five.
    screen->cellsAsked = 0;
    screen->rows[1] = {"深圳", "厦门"};
    screen->table->reloadSections({1});
    EXPECT_EQ(screen->cellsAsked, 2);
    EXPECT_EQ(texts().back(), "厦门|1|>");
}

// The order matters: the old row is deselected only after the delegate has accepted the new one,
// hence "will 0", "deselect 1", "did 0". Refusing row 2 therefore keeps row 0 selected.
TEST_F(TableFixture, UserSelectionAsksWillSelectAndDeselectsThePreviousRow) {
    ASSERT_TRUE(driver.selectRow("上海")) << driver.lastError();
    ASSERT_TRUE(driver.tap("北京")) << driver.lastError();  // a tap on the row's text selects the row
    screen->refuseRow2 = true;
    ASSERT_TRUE(driver.selectRow("广州"));
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"will 1", "did 1", "will 0", "deselect 1", "did 0", "will 2"}));
    EXPECT_EQ(screen->table->indexPathForSelectedRow(), (IndexPath{0, 0}));
    screen->table->allowsSelection = false;
    // The driver returns true although selection is off, so only the unchanged count of six calls
    // shows that the delegate was not asked.
    ASSERT_TRUE(driver.selectRow("上海"));
    EXPECT_EQ(screen->calls.size(), 6u);
}

TEST_F(TableFixture, RowsUnderAnOverlayOrASheetCannotBeSelected) {
    auto hud = ProgressHUD::showHUDAddedTo(screen->view(), false);
    EXPECT_FALSE(driver.selectRow("上海"));
    EXPECT_NE(driver.lastError().find("covered by ProgressHUD"), std::string::npos);
    hud->hide(false);
    // The sheet gets an empty weak pointer, so no delegate hears of the button press; the cancel
    // button is pressed only to clear the screen for the last selection.
    auto sheet = fnd::make<ActionSheet>("分享", std::weak_ptr<ActionSheetDelegate>(), "取消");
    sheet->showInView(screen->view());
    EXPECT_FALSE(driver.tap("上海"));
    EXPECT_NE(driver.lastError().find("an action sheet covers the screen"), std::string::npos);
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    ASSERT_TRUE(driver.selectRow("上海")) << driver.lastError();
    // A single will/did pair shows that neither blocked attempt reached the delegate.
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"will 1", "did 1"}));
}

// Deleting row 1 moves "广州" up, so its detail changes from 2 to 1. Section 1 is refused by
// tableViewCanEditRow, and the driver reports that as a failure.
TEST_F(TableFixture, SwipeToDeleteCommitsOnlyForEditableRows) {
    ASSERT_TRUE(driver.swipeToDelete(screen->table, {0, 1})) << driver.lastError();
    EXPECT_EQ(texts(), (std::vector<std::string>{"北京|0|>", "广州|1|>", "深圳|0|>"}));
    EXPECT_FALSE(driver.swipeToDelete(screen->table, {1, 0}));
}

TEST_F(TableFixture, PullsTriggerRefreshAndLoadMoreOnceUntilEnded) {
    ASSERT_TRUE(driver.pullToRefresh());
    EXPECT_TRUE(screen->table->isRefreshing());
    // Both pulls succeed as gestures even though they start nothing, so the call log is what
    // proves they were ignored.
    ASSERT_TRUE(driver.pullToRefresh());
    ASSERT_TRUE(driver.pullToLoadMore());
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"refresh"})) << "nothing starts while refreshing";
    EXPECT_EQ(screen->table->contentOffset().y, 0) << "the table settles back";
    // The refresh has to be ended first, since a load-more pull is ignored while it runs.
    screen->table->endRefreshing();
    screen->table->setLastRefreshDate(fnd::Date{1400000000});
    ASSERT_TRUE(driver.pullToLoadMore());
    EXPECT_TRUE(screen->table->isLoadingMore());
    EXPECT_EQ(screen->calls.back(), "more");
    EXPECT_NE(driver.screenText().find("loading-more last-refresh=2014-05-14"), std::string::npos) << driver.screenText();
    screen->table->endLoadingMore();
    EXPECT_FALSE(screen->table->isLoadingMore());
}

// Sections A to E of ten rows in a plain table with a side index led by the search symbol, which scrolls
// to the top by itself; the list notes where each drag ended.
struct IndexScreen : ViewController, TableViewDataSource, TableViewDelegate {
    std::shared_ptr<TableView> table;
    // Section count, header titles, row texts and index entries all derive from this list, so
    // changing it and reloading changes them together.
    std::vector<std::string> letters{"A", "B", "C", "D", "E"};
    // Holds the vertical offset at the moment a drag ends, which can lie past the content's end
    // before the table settles.
    std::vector<double> dragEnds;

    void viewDidLoad() override {
        table = makeView<TableView>(view()->bounds(), TableViewStyle::Plain);
        table->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(sharedSelf()));
        table->setDelegate(std::dynamic_pointer_cast<TableViewDelegate>(sharedSelf()));
        view()->addSubview(table);
        table->reloadData();
    }
    int numberOfSectionsInTableView(TableView&) override { return int(letters.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 10; }
    std::shared_ptr<TableViewCell> tableViewCellForRow(TableView&, IndexPath p) override {
        auto cell = fnd::make<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel()->setText(letters[size_t(p.section)] + std::to_string(p.row));
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override { return letters[size_t(s)]; }
    // The search symbol takes position 0, so each letter sits one place after its section number.
    std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override {
        std::vector<std::string> titles{kTableViewIndexSearch};
        titles.insert(titles.end(), letters.begin(), letters.end());
        return titles;
    }
    // For the search symbol the source scrolls the table itself and returns -1, which leaves that
    // offset in place. Letters undo the shift made by the leading symbol: "B" is at index 2 and
    // maps to section 1.
    int tableViewSectionForSectionIndexTitle(TableView& t, const std::string& title, int index) override {
        if (title == kTableViewIndexSearch) {
            t.setContentOffset({0, 0});
            return -1;
        }
        return index - 1;
    }
    void scrollViewDidEndDragging(ScrollView& s, bool) override { dragEnds.push_back(s.contentOffset().y); }
};

TEST(TableViewIndex, AnEntryBringsItsSectionToTheTopAsFarAsTheContentAllows) {
    auto window = fnd::make<Window>();
    auto screen = fnd::make<IndexScreen>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    Driver driver;
    // One header of 22 and ten rows of 44 make 462 points per section, so section 1 starts at 462
    // and the whole content is 2310 high.
    const double section = 22 + 10 * 44;
    const double bottom = 5 * section - screen->table->bounds().size.height;
    EXPECT_EQ(screen->table->rectForSection(1), Rect(0, section, 320, section));
    // Sections run from 0 to 4, so 5 is out of range and gives an empty rectangle.
    EXPECT_EQ(screen->table->rectForSection(5), Rect());

    ASSERT_TRUE(driver.tapSectionIndex("B")) << driver.lastError();
    EXPECT_EQ(screen->table->contentOffset().y, section);
    ASSERT_TRUE(driver.tapSectionIndex("E"));
    EXPECT_EQ(screen->table->contentOffset().y, bottom) << "the last section cannot reach the top";
    ASSERT_TRUE(driver.tapSectionIndex(kTableViewIndexSearch));
    EXPECT_EQ(screen->table->contentOffset().y, 0) << "the source moved the table itself";
    EXPECT_FALSE(driver.tapSectionIndex("Z"));
    EXPECT_NE(driver.screenText().find("index={search},A,B,C,D,E"), std::string::npos) << driver.screenText();

    // The index is read again at each reload.
    screen->letters = {"A", "B"};
    // With two letters left, the index holds the search symbol, "A" and "B", which makes three
    // titles and no "E" to tap.
    screen->table->reloadData();
    EXPECT_FALSE(driver.tapSectionIndex("E"));
    EXPECT_EQ(screen->table->sectionIndexTitles().size(), 3u);
}

TEST(TableViewIndex, PullingUpAPlainTableEndsTheDragPastItsEnd) {
    auto window = fnd::make<Window>();
    auto screen = fnd::make<IndexScreen>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    Driver driver;
    const double bottom = screen->table->contentSize().height - screen->table->bounds().size.height;
    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    // Asserted rather than expected, because the next line reads the first element and would run
    // off an empty vector.
    ASSERT_EQ(screen->dragEnds.size(), 1u);
    // The drag must end at least 44 points past the last valid offset, while the final offset
    // below must be back within it.
    EXPECT_GE(screen->dragEnds[0], bottom + 44);
    EXPECT_LE(screen->table->contentOffset().y, bottom) << "the table settles back";
}

}  // namespace
}  // namespace ui
