#pragma once
// The system's share sheet: the texts to share, presented modally, with the places they can go ("拷贝"
// puts the first text on the general pasteboard) and "取消". The sheet closes itself when the person has
// chosen. Whether the system has the sheet at all is the simulated device's (ActivitySimulator); an
// application asks isAvailable() before making one.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"

namespace ui {

inline constexpr const char* kActivityTypeCopyToPasteboard = "拷贝";

class ActivityViewController : public NavigationController {
public:
    explicit ActivityViewController(std::vector<std::string> activityItems) : items_(std::move(activityItems)) {}
    const char* className() const override { return "ActivityViewController"; }

    // Whether the system offers the share sheet.
    static bool isAvailable();

    const std::vector<std::string>& activityItems() const { return items_; }

protected:
    void init() override;

private:
    void finish();

    std::vector<std::string> items_;
};

// The simulated device's share sheet: whether the system has it (by default it does). Reset with each
// test world.
class ActivitySimulator {
public:
    static void setAvailable(bool available);
};

}  // namespace ui
