#pragma once
// A table: sections of rows with heights, header and footer views or titles, cells reused by identifier,
// selection, editing and deletion. reloadData builds every row at once (no virtualisation), so what a
// test reads is the whole table.
#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

class TableView;

// The index entry shown as the search symbol.
inline constexpr const char* kTableViewIndexSearch = "{search}";

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRow(TableView&, IndexPath) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int) { return std::nullopt; }
    // Rows can be edited (swiped to delete) only where the data source says so.
    virtual bool tableViewCanEditRow(TableView&, IndexPath) { return false; }
    virtual void tableViewCommitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    // The index down the table's side, read at each reload, and the section a tapped entry scrolls to (a
    // negative answer scrolls nothing: the source has moved the table itself, as for the search symbol).
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView&) { return {}; }
    virtual int tableViewSectionForSectionIndexTitle(TableView&, const std::string& /*title*/, int index) {
        return index;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // Nothing: the table's own height.
    virtual std::optional<double> tableViewHeightForRow(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void tableViewWillDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    // Returning nothing refuses the selection; another path selects that row instead.
    virtual std::optional<IndexPath> tableViewWillSelectRow(TableView&, IndexPath path) { return path; }
    virtual void tableViewDidSelectRow(TableView&, IndexPath) {}
    virtual void tableViewDidDeselectRow(TableView&, IndexPath) {}
    virtual TableViewCellEditingStyle tableViewEditingStyleForRow(TableView&, IndexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButton(TableView&, IndexPath) {
        return std::nullopt;
    }
    virtual void tableViewAccessoryButtonTapped(TableView&, IndexPath) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableView : public ScrollView {
public:
    explicit TableView(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}
    TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {}
    const char* className() const override { return "TableView"; }

    TableViewStyle style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> d) { dataSource_ = std::move(d); }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    double rowHeight = 44;
    double sectionHeaderHeight = 22;
    double sectionFooterHeight = 22;
    TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor;
    bool allowsSelection = true;
    bool allowsSelectionDuringEditing = false;
    std::shared_ptr<View> tableHeaderView() const { return headerView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return footerView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v) { backgroundView_ = std::move(v); }

    // --- data ---
    void reloadData();
    void reloadSections(const std::set<int>& sections, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void reloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void insertRows(const std::vector<IndexPath>&, TableViewRowAnimation) { reloadData(); }
    void deleteRows(const std::vector<IndexPath>&, TableViewRowAnimation) { reloadData(); }
    void deleteSections(const std::set<int>&, TableViewRowAnimation) { reloadData(); }
    void beginUpdates() { ++updates_; }
    void endUpdates();
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;

    // A cell put aside for reuse under the identifier, prepared for reuse; nothing when none is waiting.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    std::shared_ptr<TableViewCell> cellForRow(IndexPath path) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::optional<std::string> headerTitle(int section) const;
    std::optional<std::string> footerTitle(int section) const;
    Rect rectForRow(IndexPath path) const;
    // The section's header, rows and footer.
    Rect rectForSection(int section) const;
    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }

    // --- selection ---
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    // By code: no delegate calls.
    void selectRow(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position);
    void deselectRow(IndexPath path, bool animated);
    void scrollToRow(IndexPath path, TableViewScrollPosition position, bool animated);
    // A user's tap on the row: will-select (which may refuse or redirect), the old row deselected
    // (did-deselect), the row selected (did-select).
    void userSelectRow(IndexPath path);
    // A tap on the row's detail disclosure button.
    void userTapAccessory(IndexPath path);
    // A tap on the index entry with that title: the section the data source names comes to the top (as far
    // as the content allows). False when the index has no such entry.
    bool userTapSectionIndex(const std::string& title);

    // --- editing ---
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    // A user's swipe across an editable row (the delete button shows) and the press on that button, which
    // commits the deletion. False when the row cannot be edited.
    bool userSwipeToDelete(IndexPath path);
    bool userConfirmDelete(IndexPath path);

    void layoutSubviews() override;
    void describe(std::vector<std::string>& parts) const override;

protected:
    void boundsSizeChanged(Size oldSize) override;

private:
    struct Section {
        std::shared_ptr<View> header, footer;
        std::optional<std::string> headerTitle, footerTitle;
        double headerHeight = 0, footerHeight = 0;
        double top = 0, height = 0;
        std::vector<std::shared_ptr<TableViewCell>> cells;
        std::vector<double> heights;
    };
    Section buildSection(int s);
    void recycle(Section& section);
    void relayout();

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    std::shared_ptr<View> headerView_, footerView_, backgroundView_;
    std::vector<Section> sections_;
    std::vector<std::string> indexTitles_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusable_;
    std::optional<IndexPath> selected_;
    bool editing_ = false;
    int updates_ = 0;
};

}  // namespace ui
