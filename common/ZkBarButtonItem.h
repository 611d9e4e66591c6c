#pragma once
// The application's bar button item: every initialiser gives it the tint of the running system (white from
// 7.0 on, clear before).
#include "platform/ui/BarButtonItem.h"

class ZkBarButtonItem : public ui::BarButtonItem {
public:
    ZkBarButtonItem(ui::BarButtonSystemItem item, const std::shared_ptr<fnd::Object>& target, std::string action);
    ZkBarButtonItem(ui::ImagePtr image, ui::BarButtonItemStyle style, const std::shared_ptr<fnd::Object>& target,
                    std::string action);
    ZkBarButtonItem(ui::ImagePtr image, ui::ImagePtr landscapeImagePhone, ui::BarButtonItemStyle style,
                    const std::shared_ptr<fnd::Object>& target, std::string action);
    ZkBarButtonItem(std::string title, ui::BarButtonItemStyle style, const std::shared_ptr<fnd::Object>& target,
                    std::string action);
    explicit ZkBarButtonItem(std::shared_ptr<ui::View> customView);

    void initTintColor();
};
