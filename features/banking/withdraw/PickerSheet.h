#pragma once
// The list sheet of the withdrawal forms: a black toolbar ("取消", a title, "确定") over a one-component
// picker, at the bottom of the screen's view. It slides in and out over half a second; the toolbar's buttons
// call the owner's actions by name.
#include <memory>
#include <string>

#include "platform/ui/PickerView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

namespace banking {

class PickerSheet {
public:
    static constexpr double kSlideSeconds = 0.5;

    // Builds the sheet in `host` (hidden, below its bottom edge) around the picker; the toolbar sends
    // `cancelAction` and `confirmAction` to the owner.
    PickerSheet(ui::View& host, std::shared_ptr<ui::PickerView> picker, const std::shared_ptr<fnd::Object>& owner,
                const std::string& title, const char* cancelAction, const char* confirmAction);

    void show();
    void hide();

    std::shared_ptr<ui::View> view;
    std::shared_ptr<ui::Toolbar> toolbar;
    std::shared_ptr<ui::PickerView> picker;

private:
    ui::Rect shownFrame() const;
    ui::Rect hiddenFrame() const;
    std::weak_ptr<ui::View> host_;
};

}  // namespace banking
