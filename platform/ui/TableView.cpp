/*
 * Turns the data source's answers into sections of cells kept in sections_, then stacks them from
 * top to bottom as subviews. A reload puts the old cells into reusable_, asks for new ones through
 * buildSection, whose data source may draw on that pool, and leaves relayout to set the frames and
 * the content height. Lookups and taps find rows in the built sections, not in the data source, so
 * a changed model shows up after a reload. Callbacks may reload the table in the middle of an
 * operation, which is why paths are looked up again after some of them.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainThread.h"

namespace ui {

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    delegate_ = d;
    // The same object also receives the scroll callbacks, so a scroll delegate set separately
    // before this is replaced. An expired or empty pointer clears both roles.
    if (auto s = d.lock()) setScrollDelegate(std::weak_ptr<ScrollViewDelegate>(std::static_pointer_cast<ScrollViewDelegate>(s)));
    else setScrollDelegate({});
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    // The old view leaves its parent only while that parent is still this table; if it has been
    // added elsewhere since, it stays there.
    if (headerView_ && headerView_->superview() == this) headerView_->removeFromSuperview();
    headerView_ = std::move(v);
    relayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footerView_ && footerView_->superview() == this) footerView_->removeFromSuperview();
    footerView_ = std::move(v);
    relayout();
}

// Without a data source the section comes back empty. Each row adds one entry to cells and one to
// heights, so the same index means the same row in both, which relayout relies on.
TableView::Section TableView::buildSection(int s) {
    Section section;
    auto ds = dataSource();
    auto d = delegate();
    if (!ds) return section;
    section.headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
    section.footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
    if (d) section.header = d->tableViewViewForHeaderInSection(*this, s);
    if (d) section.footer = d->tableViewViewForFooterInSection(*this, s);
    auto headerH = d ? d->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
    auto footerH = d ? d->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
    double width = bounds().size.width;
    // A view from the delegate wins over a title; the title becomes a label only when no view was
    // given.
    if (!section.header && section.headerTitle) {
        auto label = fnd::make<Label>();
        label->setText(*section.headerTitle);
        label->setFont(Font::boldSystem(style_ == TableViewStyle::Grouped ? 17 : 18));
        section.header = label;
    }
    if (!section.footer && section.footerTitle) {
        auto label = fnd::make<Label>();
        label->setText(*section.footerTitle);
        label->setFont(Font::system(15));
        label->setNumberOfLines(0);
        section.footer = label;
    }
    // The delegate's height comes first, then sectionHeaderHeight if there is a title, then the
    // view's own frame height, then the gap for an empty header. A grouped section with neither
    // title, view nor delegate height gets 10; with just a title it gets 22 by default.
    section.headerHeight = headerH ? *headerH : section.header ? (section.headerTitle ? sectionHeaderHeight : section.header->frame().size.height)
                                                             : (style_ == TableViewStyle::Grouped ? 10 : 0);
    section.footerHeight = footerH ? *footerH : section.footer ? (section.footerTitle ? sectionFooterHeight : section.footer->frame().size.height)
                                                             : (style_ == TableViewStyle::Grouped ? 10 : 0);
    int rows = ds->tableViewNumberOfRowsInSection(*this, s);
    for (int r = 0; r < rows; ++r) {
        auto cell = ds->tableViewCellForRow(*this, {s, r});
        if (!cell) {
            fnd::Log::error("ui", "the data source gave no cell for a row");
            // A blank cell stands in so that later rows keep their indices. It has no reuse
            // identifier, so recycle does not pool it.
            cell = fnd::make<TableViewCell>();
        }
        auto h = d ? d->tableViewHeightForRow(*this, {s, r}) : std::nullopt;
        section.cells.push_back(cell);
        section.heights.push_back(h ? *h : rowHeight);
    }
    (void)width;
    return section;
}

// Takes the section's views off the table and pools the cells by identifier, with selection and
// delete state cleared so that neither shows on the next row they serve. The heights are left
// behind, so the caller has to drop or rebuild the section afterwards.
void TableView::recycle(Section& section) {
    for (auto& c : section.cells) {
        if (c->superview() == this) c->removeFromSuperview();
        c->setSelected(false);
        c->showingDeleteConfirmation = false;
        if (!c->reuseIdentifier().empty()) reusable_[c->reuseIdentifier()].push_back(c);
    }
    if (section.header && section.header->superview() == this) section.header->removeFromSuperview();
    if (section.footer && section.footer->superview() == this) section.footer->removeFromSuperview();
    section.cells.clear();
}

// Walks down the table with a running y and records each section's top and height for
// rectForSection and the index. With a 22 header, two rows of 44 and no footer, a section starting
// at 0 ends at 110, where the next one begins.
void TableView::relayout() {
    double width = bounds().size.width;
    double y = 0;
    auto place = [&](const std::shared_ptr<View>& v, double height) {
        v->setFrame(Rect(0, y, width, height));
        if (v->superview() != this) addSubview(v);
        y += height;
    };
    if (headerView_) place(headerView_, headerView_->frame().size.height);
    auto d = delegate();
    for (size_t s = 0; s < sections_.size(); ++s) {
        auto& section = sections_[s];
        section.top = y;
        if (section.header) place(section.header, section.headerHeight);
        else y += section.headerHeight;
        for (size_t r = 0; r < section.cells.size(); ++r) {
            auto& cell = section.cells[r];
            place(cell, section.heights[r]);
            // Newly built cells pick up the table's editing state here, and they lay out after
            // their frame has its final size.
            cell->setEditing(editing_);
            cell->layoutIfNeeded();
        }
        if (section.footer) place(section.footer, section.footerHeight);
        else y += section.footerHeight;
        section.height = y - section.top;
    }
    if (footerView_) place(footerView_, footerView_->frame().size.height);
    setContentSize({width, y});
}

// Holds a reference to the table throughout, as a callback may drop the last one outside. The
// selection is cleared because its path may name a different row in the new data.
void TableView::reloadData() {
    requireMainThread("TableView::reloadData");
    auto self = sharedSelf<TableView>();
    // Recycling comes before building, so that dequeueReusableCell can hand these same cells back
    // to the data source.
    for (auto& s : sections_) recycle(s);
    sections_.clear();
    selected_.reset();
    indexTitles_.clear();
    auto ds = dataSource();
    if (ds) {
        int count = ds->numberOfSectionsInTableView(*this);
        for (int s = 0; s < count; ++s) sections_.push_back(buildSection(s));
        indexTitles_ = ds->sectionIndexTitlesForTableView(*this);
    }
    relayout();
    // The delegate hears of the cells once they have their frames. Both loops read the sizes
    // afresh on each pass, so a callback that shrinks the table does not leave the indices out of
    // range.
    if (auto d = delegate())
        for (size_t s = 0; s < sections_.size(); ++s)
            for (size_t r = 0; r < sections_[s].cells.size(); ++r)
                d->tableViewWillDisplayCell(*this, *sections_[s].cells[r], {int(s), int(r)});
}

void TableView::reloadSections(const std::set<int>& sections, TableViewRowAnimation) {
    requireMainThread("TableView::reloadSections");
    auto ds = dataSource();
    // If the number of sections has changed, the given indices no longer match the built sections,
    // so everything is rebuilt.
    if (!ds || ds->numberOfSectionsInTableView(*this) != int(sections_.size())) {
        reloadData();
        return;
    }
    for (int s : sections) {
        if (s < 0 || size_t(s) >= sections_.size()) continue;
        if (selected_ && selected_->section == s) selected_.reset();
        recycle(sections_[size_t(s)]);
        sections_[size_t(s)] = buildSection(s);
    }
    relayout();
}

// Works by whole sections: rows 1 and 3 of section 0 and row 0 of section 2 rebuild sections 0 and
// 2, once each.
void TableView::reloadRows(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    std::set<int> sections;
    for (auto& p : paths) sections.insert(p.section);
    reloadSections(sections);
}

void TableView::endUpdates() {
    // With nested updates only the outermost end reloads, and an end without a begin does nothing.
    if (updates_ > 0 && --updates_ == 0) reloadData();
}

int TableView::numberOfRowsInSection(int section) const {
    return section >= 0 && size_t(section) < sections_.size() ? int(sections_[size_t(section)].cells.size()) : 0;
}

// Takes the most recently pooled cell and removes it from the pool, so one cell is not handed out
// for two rows.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reusable_.find(identifier);
    if (it == reusable_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath p) const {
    if (p.section < 0 || size_t(p.section) >= sections_.size()) return nullptr;
    auto& cells = sections_[size_t(p.section)].cells;
    return p.row >= 0 && size_t(p.row) < cells.size() ? cells[size_t(p.row)] : nullptr;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].cells.size(); ++r)
            if (sections_[s].cells[r].get() == cell) return IndexPath{int(s), int(r)};
    return std::nullopt;
}

// Returns the cells of all built rows, including those scrolled out of view.
std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& s : sections_)
        for (auto& c : s.cells) out.push_back(c);
    return out;
}

std::optional<std::string> TableView::headerTitle(int section) const {
    return section >= 0 && size_t(section) < sections_.size() ? sections_[size_t(section)].headerTitle : std::nullopt;
}

std::optional<std::string> TableView::footerTitle(int section) const {
    return section >= 0 && size_t(section) < sections_.size() ? sections_[size_t(section)].footerTitle : std::nullopt;
}

Rect TableView::rectForRow(IndexPath p) const {
    auto cell = cellForRow(p);
    return cell ? cell->frame() : Rect();
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= int(sections_.size())) return Rect();
    return Rect(0, sections_[size_t(section)].top, bounds().size.width, sections_[size_t(section)].height);
}

bool TableView::userTapSectionIndex(const std::string& title) {
    requireMainThread("TableView::userTapSectionIndex");
    const auto it = std::find(indexTitles_.begin(), indexTitles_.end(), title);
    if (it == indexTitles_.end()) return false;
    auto self = sharedSelf<TableView>();
    auto ds = dataSource();
    const int section = ds ? ds->tableViewSectionForSectionIndexTitle(*this, title, int(it - indexTitles_.begin())) : -1;
    if (section >= 0 && section < int(sections_.size())) {
        // The offset stops where the content's end meets the bottom edge. With content 1000 high
        // in a table of 400, a section at 700 scrolls to 600; content shorter than the table gives
        // 0.
        const double bottom = std::max(0.0, contentSize().height - bounds().size.height);
        setContentOffset({contentOffset().x, std::min(sections_[size_t(section)].top, bottom)});
    }
    return true;
}

// The old selection goes first, so an empty path or one without a row leaves nothing selected.
void TableView::selectRow(std::optional<IndexPath> path, bool, TableViewScrollPosition position) {
    requireMainThread("TableView::selectRow");
    if (selected_)
        if (auto old = cellForRow(*selected_)) old->setSelected(false);
    selected_.reset();
    if (!path || !cellForRow(*path)) return;
    selected_ = path;
    cellForRow(*path)->setSelected(true);
    if (position != TableViewScrollPosition::None) scrollToRow(*path, position, false);
}

// Clears the cell's look even if another row is the recorded selection, which then stays recorded.
void TableView::deselectRow(IndexPath path, bool) {
    requireMainThread("TableView::deselectRow");
    if (auto cell = cellForRow(path)) cell->setSelected(false);
    if (selected_ && *selected_ == path) selected_.reset();
}

void TableView::scrollToRow(IndexPath path, TableViewScrollPosition, bool animated) {
    if (auto cell = cellForRow(path)) scrollRectToVisible(cell->frame(), animated);
}

// The delegate is asked before anything changes, so a refusal leaves the earlier selection as it
// was.
void TableView::userSelectRow(IndexPath path) {
    requireMainThread("TableView::userSelectRow");
    if (!cellForRow(path)) return;
    if (editing_ ? !allowsSelectionDuringEditing : !allowsSelection) return;
    auto self = sharedSelf<TableView>();
    auto d = delegate();
    std::optional<IndexPath> target = d ? d->tableViewWillSelectRow(*this, path) : path;
    // The answer may name another row, or the callback may have reloaded the table, so the row is
    // looked up again.
    if (!target || !cellForRow(*target)) return;
    // A second tap on the selected row skips the deselection but still reports did-select.
    if (selected_ && *selected_ != *target) {
        IndexPath old = *selected_;
        deselectRow(old, false);
        if (d) d->tableViewDidDeselectRow(*this, old);
    }
    selected_ = target;
    cellForRow(*target)->setSelected(true);
    if (d) d->tableViewDidSelectRow(*this, *target);
}

void TableView::userTapAccessory(IndexPath path) {
    auto cell = cellForRow(path);
    if (!cell || cell->accessoryType != TableViewCellAccessoryType::DetailDisclosureButton) return;
    auto self = sharedSelf<TableView>();
    if (auto d = delegate()) d->tableViewAccessoryButtonTapped(*this, path);
}

// Existing cells are updated directly, without a relayout; cells built later get the state from
// relayout.
void TableView::setEditing(bool editing, bool) {
    editing_ = editing;
    for (auto& s : sections_)
        for (auto& c : s.cells) c->setEditing(editing);
}

// Only shows the confirmation; nothing is deleted until userConfirmDelete. Without a delegate, the
// data source's consent is enough.
bool TableView::userSwipeToDelete(IndexPath path) {
    requireMainThread("TableView::userSwipeToDelete");
    auto cell = cellForRow(path);
    auto ds = dataSource();
    if (!cell || !ds || !ds->tableViewCanEditRow(*this, path)) return false;
    auto d = delegate();
    if (d && d->tableViewEditingStyleForRow(*this, path) != TableViewCellEditingStyle::Delete) return false;
    cell->showingDeleteConfirmation = true;
    return true;
}

bool TableView::userConfirmDelete(IndexPath path) {
    requireMainThread("TableView::userConfirmDelete");
    auto cell = cellForRow(path);
    auto ds = dataSource();
    // In editing mode the press counts without a swipe before it.
    if (!cell || !ds || !(cell->showingDeleteConfirmation || editing_)) return false;
    auto self = sharedSelf<TableView>();
    // Reset before the commit, since the data source may reload there and pool this cell. The
    // table removes no row itself: the data source changes its model and then calls deleteRows or
    // a reload.
    cell->showingDeleteConfirmation = false;
    ds->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Delete, path);
    return true;
}

void TableView::layoutSubviews() { relayout(); }

void TableView::boundsSizeChanged(Size oldSize) {
    ScrollView::boundsSizeChanged(oldSize);
    // Row frames depend on the width but not on the table's height, so a change in height alone
    // needs no relayout.
    if (oldSize.width != bounds().size.width) relayout();
}

void TableView::describe(std::vector<std::string>& parts) const {
    if (editing_) parts.push_back("editing");
    if (!indexTitles_.empty()) {
        std::string index = "index=";
        // Titles A, B and C give "index=A,B,C".
        for (size_t i = 0; i < indexTitles_.size(); ++i) index += (i ? "," : "") + indexTitles_[i];
        parts.push_back(index);
    }
    ScrollView::describe(parts);
}

}  // namespace ui
