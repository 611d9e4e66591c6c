/*
 * Caches the row count and selected row of each column, taken from the data source. Setting a data
 * source or delegate only marks the cache stale; the next row query or selection reloads it
 * through ensureLoaded. Titles are not cached but asked of the delegate each time. An empty column
 * has selection -1.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/MainThread.h"

namespace ui {

double PickerViewDelegate::pickerViewWidthForComponent(PickerView& p, int) {
    int n = p.numberOfComponents();
    // Columns share the width evenly: 320 points and 4 columns give 80 each.
    return n > 0 ? p.bounds().size.width / n : p.bounds().size.width;
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> d) {
    dataSource_ = std::move(d);
    loaded_ = false;
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> d) {
    delegate_ = std::move(d);
    loaded_ = false;
}

void PickerView::ensureLoaded() const {
    if (!loaded_) const_cast<PickerView*>(this)->reloadAllComponents();
}

void PickerView::reloadAllComponents() {
    requireMainThread("PickerView::reloadAllComponents");
    // Set before the data source is asked, so that a data source querying the picker meanwhile
    // does not start another reload.
    loaded_ = true;
    auto ds = dataSource();
    int components = ds ? ds->numberOfComponentsInPickerView(*this) : 0;
    rows_.assign(size_t(std::max(0, components)), 0);
    // Columns that remain keep their selection and new ones start at row 0; reloadComponent then
    // fits each to its row count.
    selected_.resize(rows_.size(), 0);
    for (int c = 0; c < components; ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int component) {
    auto ds = dataSource();
    if (!ds || component < 0 || size_t(component) >= rows_.size()) return;
    int rows = std::max(0, ds->pickerViewNumberOfRowsInComponent(*this, component));
    rows_[size_t(component)] = rows;
    int& sel = selected_[size_t(component)];
    // Fits the old selection to the new count: row 4 of a column cut to 3 rows becomes 2, and a
    // column that was empty starts at 0 once it has rows.
    if (rows == 0) sel = -1;
    else if (sel < 0) sel = 0;
    else if (sel >= rows) sel = rows - 1;
}

int PickerView::numberOfRowsInComponent(int component) const {
    ensureLoaded();
    return component >= 0 && size_t(component) < rows_.size() ? rows_[size_t(component)] : 0;
}

int PickerView::selectedRowInComponent(int component) const {
    ensureLoaded();
    return component >= 0 && size_t(component) < selected_.size() ? selected_[size_t(component)] : -1;
}

void PickerView::selectRow(int row, int component, bool) {
    requireMainThread("PickerView::selectRow");
    ensureLoaded();
    // This check also rejects a bad column, because its row count is 0; the indexing below relies
    // on that.
    if (row < 0 || row >= numberOfRowsInComponent(component)) return;
    selected_[size_t(component)] = row;
}

bool PickerView::userSelectRow(int row, int component) {
    requireMainThread("PickerView::userSelectRow");
    ensureLoaded();
    if (row < 0 || row >= numberOfRowsInComponent(component)) return false;
    // Stored before the delegate is told, so the delegate already reads the new row. Picking the
    // selected row again is reported too.
    selected_[size_t(component)] = row;
    // Holds the view in case the delegate releases it during the call.
    auto self = sharedSelf<PickerView>();
    if (auto d = delegate()) d->pickerViewDidSelectRow(*this, row, component);
    return true;
}

std::string PickerView::titleForRow(int row, int component) const {
    auto d = delegate();
    if (!d || row < 0 || row >= numberOfRowsInComponent(component)) return {};
    return d->pickerViewTitleForRow(const_cast<PickerView&>(*this), row, component);
}

int PickerView::rowWithTitle(const std::string& title, int component) const {
    // Asks for titles from the top, so of equal titles the lowest row wins.
    for (int r = 0, n = numberOfRowsInComponent(component); r < n; ++r)
        if (titleForRow(r, component) == title) return r;
    return -1;
}

std::vector<std::string> PickerView::texts() const {
    std::vector<std::string> out;
    for (int c = 0; c < numberOfComponents(); ++c) {
        int sel = selectedRowInComponent(c);
        if (sel >= 0) out.push_back(titleForRow(sel, c));
    }
    return out;
}

void PickerView::describe(std::vector<std::string>& parts) const {
    // Rows count from 0: "column0=2/5" is the third of five rows, and an empty column reads -1/0.
    for (int c = 0; c < numberOfComponents(); ++c)
        parts.push_back("column" + std::to_string(c) + "=" + std::to_string(selectedRowInComponent(c)) + "/" +
                        std::to_string(numberOfRowsInComponent(c)));
    View::describe(parts);
}

}  // namespace ui
