#pragma once
// The list picker: a 260-point panel with a bar (取消, the delegate's title, 完成) over a wheel with one
// column per list. Each list is a dictionary from a key text to a value (a text, or a dictionary whose
// "name" is shown); a column shows its keys ordered by their numeric value. Done hands back the chosen key
// and value of every column.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PickerView.h"

class CustomPickerView;

class CustomPickerViewDelegate {
public:
    virtual ~CustomPickerViewDelegate() = default;
    // The lists, one per column.
    virtual fnd::Array customPickerSourceArray(CustomPickerView& picker) = 0;
    // Done: the chosen keys and values in column order.
    virtual void customPickerView(CustomPickerView& picker, const fnd::Array& keys, const fnd::Array& values) = 0;
    // Cancel.
    virtual void customPickerViewHide(CustomPickerView&) {}
    virtual std::string customPickerViewTitle(CustomPickerView&) { return {}; }
    // True for ascending key order.
    virtual bool customPickerViewItemIsIncrease(CustomPickerView&) { return true; }
    // The key to preselect in the column; nothing or an empty text keeps the first row.
    virtual std::optional<std::string> customPickerViewKey(CustomPickerView&, int /*component*/) { return std::nullopt; }
};

class CustomPickerView : public ui::Control, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    static constexpr double kHeight = 260, kBarHeight = 44, kWheelHeight = 216;

    // The frame's origin is ignored: the panel is the screen's width by 260 points at (0, 0).
    explicit CustomPickerView(ui::Rect frame = {});
    const char* className() const override { return "CustomPickerView"; }

    std::shared_ptr<CustomPickerViewDelegate> delegate() const { return delegate_.lock(); }
    // Stores the delegate and rebuilds the columns from its lists.
    void setDelegate(std::weak_ptr<CustomPickerViewDelegate> delegate);
    void refreshPickerView();

    void leftItemAction();
    void rightItemAction();

    const std::shared_ptr<ui::NavigationItem>& titleItem() const { return titleItem_; }
    const std::shared_ptr<ui::PickerView>& dataPickerView() const { return dataPickerView_; }
    const fnd::Array& dataArray() const { return dataArray_; }
    // Each column's keys in display order.
    const std::vector<std::vector<std::string>>& keysArray() const { return keysArray_; }
    const std::vector<int>& indexArray() const { return indexArray_; }

    int numberOfComponentsInPickerView(ui::PickerView&) override;
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int component) override;
    void pickerViewDidSelectRow(ui::PickerView&, int row, int component) override;

protected:
    void init() override;

private:
    const fnd::Value& valueAt(int row, int component) const;

    std::weak_ptr<CustomPickerViewDelegate> delegate_;
    std::shared_ptr<ui::NavigationItem> titleItem_;
    std::shared_ptr<ui::NavigationBar> bar_;
    std::shared_ptr<ui::PickerView> dataPickerView_;
    fnd::Array dataArray_;
    std::vector<std::vector<std::string>> keysArray_;
    std::vector<int> indexArray_;
};
