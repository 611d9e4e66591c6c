/*
 * Turns the delegate's dictionaries into wheel columns and reports the user's choice back to it. A
 * refresh pulls the lists, sorts each one's keys and notes a chosen row per column; the wheel then
 * reads its counts and titles from those arrays and writes row changes into them. Done looks the
 * chosen rows up again to collect keys and values. The data, key and index arrays run in parallel
 * by column, so they have to be rebuilt together.
 */
#include "common/CustomPickerView.h"

#include <algorithm>

#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Screen.h"

CustomPickerView::CustomPickerView(ui::Rect) : ui::Control(ui::Rect(0, 0, ui::Screen::bounds().size.width, kHeight)) {
    setBackgroundColor(ui::Color::white());
}

void CustomPickerView::init() {
    ui::Control::init();
    const double width = bounds().size.width;
    titleItem_ = fnd::make<ui::NavigationItem>();
    bar_ = ui::makeView<ui::NavigationBar>(ui::Rect(0, 0, width, kBarHeight));
    bar_->pushNavigationItem(titleItem_, true);
    addSubview(bar_);

    // The buttons and the wheel need a shared pointer to this view, which is not available in the
    // constructor, so the subviews are built here.
    auto self = sharedSelf<CustomPickerView>();
    // The handlers capture the plain pointer, as a shared one stored in the view itself would keep
    // it alive for good.
    setActionHandler("leftItemAction:", [this](const auto&) { leftItemAction(); });
    setActionHandler("rightItemAction:", [this](const auto&) { rightItemAction(); });
    setLeftItem(*titleItem_, fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Cancel, self, "leftItemAction:"));
    titleItem_->setRightBarButtonItem(fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Done, self, "rightItemAction:"));

    dataPickerView_ = ui::makeView<ui::PickerView>(ui::Rect(0, kBarHeight, width, kWheelHeight));
    // The wheel is a child of this view, so it gets weak references back; strong ones would form
    // an ownership cycle.
    dataPickerView_->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(self));
    dataPickerView_->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(self));
    dataPickerView_->showsSelectionIndicator = true;
    addSubview(dataPickerView_);
}

void CustomPickerView::setDelegate(std::weak_ptr<CustomPickerViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    refreshPickerView();
}

void CustomPickerView::refreshPickerView() {
    auto d = delegate();
    // Without a live delegate the earlier title and columns stay as they are.
    if (!d) return;
    titleItem_->setTitle(d->customPickerViewTitle(*this));

    dataArray_ = d->customPickerSourceArray(*this);
    keysArray_.clear();
    indexArray_.clear();
    const bool ascending = d->customPickerViewItemIsIncrease(*this);
    for (const fnd::Value& list : dataArray_) {
        // A list that is not a dictionary gives an empty column.
        std::vector<std::string> keys;
        if (const fnd::Dictionary* entries = list.dictionary()) keys = entries->keys();
        // Keys are text but are compared as numbers: \"2\" comes before \"10\" when ascending,
        // where text order would put \"10\" first. Keys of equal value, such as \"1\" and \"01\",
        // keep the dictionary's order.
        std::stable_sort(keys.begin(), keys.end(), [ascending](const std::string& a, const std::string& b) {
            const double x = fnd::text::doubleValue(a), y = fnd::text::doubleValue(b);
            return ascending ? x < y : x > y;
        });
        keysArray_.push_back(std::move(keys));
    }
    // The wheel must learn the new columns before rows are selected in them. The key array is
    // complete by now, so its count and title callbacks already answer from the new lists.
    dataPickerView_->reloadAllComponents();

    for (int column = 0; column < int(keysArray_.size()); ++column) {
        // Each column gets an entry before any early continue, so the index array ends up as long
        // as the key array and a missing or unknown preselected key means row 0.
        indexArray_.push_back(0);
        const auto key = d->customPickerViewKey(*this, column);
        if (!key || key->empty()) continue;
        const auto& keys = keysArray_[size_t(column)];
        const auto found = std::find(keys.begin(), keys.end(), *key);
        if (found == keys.end()) continue;
        indexArray_.back() = int(found - keys.begin());
        dataPickerView_->selectRow(indexArray_.back(), column, true);
    }
}

void CustomPickerView::leftItemAction() {
    // The picker does not hide itself; taking it off the screen is left to the delegate.
    if (auto d = delegate()) d->customPickerViewHide(*this);
}

void CustomPickerView::rightItemAction() {
    auto d = delegate();
    if (!d) return;
    fnd::Array keys, values;
    for (size_t column = 0; column < keysArray_.size(); ++column) {
        // The stored row came from the wheel unchecked, so it is tested against the column's
        // current keys before use.
        const int row = column < indexArray_.size() ? indexArray_[column] : 0;
        // An empty column has no chosen entry: nothing is handed back.
        if (row < 0 || size_t(row) >= keysArray_[column].size()) return;
        keys.emplace_back(keysArray_[column][size_t(row)]);
        values.push_back(valueAt(row, int(column)));
    }
    d->customPickerView(*this, keys, values);
}

// Goes from row to key through the sorted keys, then from key to value in the column's dictionary.
// There is no range check here: callers must have tested both indexes.
const fnd::Value& CustomPickerView::valueAt(int row, int component) const {
    return dataArray_[size_t(component)][keysArray_[size_t(component)][size_t(row)]];
}

int CustomPickerView::numberOfComponentsInPickerView(ui::PickerView&) { return int(keysArray_.size()); }

int CustomPickerView::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
    // An unknown column has 0 rows, which also makes pickerViewTitleForRow return an empty title
    // for it before valueAt is reached.
    return component >= 0 && size_t(component) < keysArray_.size() ? int(keysArray_[size_t(component)].size()) : 0;
}

std::string CustomPickerView::pickerViewTitleForRow(ui::PickerView& picker, int row, int component) {
    if (row < 0 || row >= pickerViewNumberOfRowsInComponent(picker, component)) return {};
    const fnd::Value& value = valueAt(row, component);
    return value.isDictionary() ? value["name"].stringValue() : value.stringValue();
}

void CustomPickerView::pickerViewDidSelectRow(ui::PickerView&, int row, int component) {
    // The index array is empty while refreshPickerView reloads the wheel, so a selection reported
    // at that moment is ignored instead of being written out of range.
    if (component >= 0 && size_t(component) < indexArray_.size()) indexArray_[size_t(component)] = row;
}
