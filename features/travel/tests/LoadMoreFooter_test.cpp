// The load-more footer against drags of a table: how far past the end a drag must end to load, the texts it
// shows on the way, and that a drag while a load is in flight starts nothing.
#include "features/travel/train/LoadMoreFooter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/testing/TestWorld.h"

namespace {

// Rows of the table, forwarding the drag to the footer and keeping the texts the footer showed.
struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
    LoadMoreFooter footer{320};
    bool more = true;
    int loads = 0;
    std::vector<std::string> seen;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 20; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView&, ui::IndexPath) override {
        return fnd::make<ui::TableViewCell>();
    }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { footer.willBeginDragging(); }
    void scrollViewDidScroll(ui::ScrollView& table) override {
        footer.didScroll(table);
        if (seen.empty() || seen.back() != footer.loadLabel->text()) seen.push_back(footer.loadLabel->text());
    }
    void scrollViewDidEndDragging(ui::ScrollView& table, bool) override {
        if (footer.didEndDragging(table, more)) ++loads;
    }
};

TEST(LoadMoreFooter, ADragEndingFortyFourPointsPastTheEndLoadsOnce) {
    NEEDS_VIRTUAL_TIME();
    auto rows = std::make_shared<Rows>();
    auto table = ui::makeView<ui::TableView>(ui::Rect(0, 0, 320, 400), ui::TableViewStyle::Plain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    rows->footer.show(*table, true);
    ASSERT_EQ(table->tableFooterView(), rows->footer.loadFooterView);
    table->layoutIfNeeded();
    const auto toEnd = [&] { return table->contentSize().height - table->bounds().size.height - table->contentOffset().y; };
    ASSERT_GT(toEnd(), 0);

    struct Case {
        double past;  // points past the end where the drag ends
        bool more;
        int loads;
    };
    for (const auto& c : {Case{30, true, 0}, Case{43.5, true, 0}, Case{60, false, 0}}) {
        rows->more = c.more;
        table->drag(0, toEnd() + c.past);
        fnd::testing::world().advance(fnd::fromSeconds(1));
        EXPECT_EQ(rows->loads, c.loads) << c.past;
        EXPECT_FALSE(rows->footer.isLoading()) << c.past;
    }
    rows->more = true;
    rows->seen.clear();
    table->drag(0, toEnd() + 80);
    EXPECT_EQ(rows->loads, 1);
    EXPECT_TRUE(rows->footer.isLoading());
    EXPECT_NE(std::find(rows->seen.begin(), rows->seen.end(), LoadMoreFooter::kReleaseText), rows->seen.end());
    EXPECT_EQ(rows->footer.loadLabel->text(), LoadMoreFooter::kLoadingText);
    EXPECT_TRUE(rows->footer.loaderSpinner->isAnimating());
    fnd::testing::world().advance(fnd::fromSeconds(1));
    EXPECT_DOUBLE_EQ(table->contentInset.bottom, LoadMoreFooter::kHeight);
    // While loading, drags are not followed.
    table->drag(0, toEnd() + 80);
    EXPECT_EQ(rows->loads, 1);
    rows->footer.loadDidEnd(*table);
    fnd::testing::world().advance(fnd::fromSeconds(0.5));
    EXPECT_FALSE(rows->footer.isLoading());
    EXPECT_DOUBLE_EQ(table->contentInset.bottom, 0);
    EXPECT_EQ(rows->footer.loadLabel->text(), LoadMoreFooter::kPullText);
    EXPECT_FALSE(rows->footer.loaderSpinner->isAnimating());
    rows->footer.show(*table, false);
    EXPECT_EQ(table->tableFooterView(), nullptr);
}

}  // namespace
