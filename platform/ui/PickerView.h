#pragma once
// A wheel picker: columns (components) of rows whose titles come from the delegate; one selected row per
// column. A user's pick tells the delegate; a selection made by code does not.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string pickerViewTitleForRow(PickerView&, int /*row*/, int /*component*/) { return {}; }
    virtual void pickerViewDidSelectRow(PickerView&, int /*row*/, int /*component*/) {}
    virtual double pickerViewWidthForComponent(PickerView& p, int) ;
    virtual double pickerViewRowHeightForComponent(PickerView&, int) { return 44; }
};

class PickerView : public View {
public:
    PickerView() : View(Rect(0, 0, 320, 216)) {}
    explicit PickerView(Rect frame) : View(frame) {}
    const char* className() const override { return "PickerView"; }

    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<PickerViewDataSource> d);
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> d);
    bool showsSelectionIndicator = false;

    void reloadAllComponents();
    void reloadComponent(int component);
    int numberOfComponents() const { return int(rows_.size()); }
    int numberOfRowsInComponent(int component) const;
    // -1 when the column has no rows.
    int selectedRowInComponent(int component) const;
    // By code: no delegate call. Rows outside the column are ignored.
    void selectRow(int row, int component, bool animated);
    // A user's turn of the wheel to the row: selects it and tells the delegate.
    bool userSelectRow(int row, int component);
    std::string titleForRow(int row, int component) const;
    // The row whose title is the text, or -1.
    int rowWithTitle(const std::string& title, int component) const;

    std::vector<std::string> texts() const override;
    void describe(std::vector<std::string>& parts) const override;

private:
    void ensureLoaded() const;
    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    mutable std::vector<int> rows_, selected_;
    mutable bool loaded_ = false;
};

}  // namespace ui
