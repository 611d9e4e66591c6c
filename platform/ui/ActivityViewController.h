#pragma once
// The system's share sheet: the texts to share, presented modally, with the places they can go ("拷贝"
// puts the first text on the general pasteboard) and "取消". The sheet closes itself when the person has
// chosen; the completion hears the place chosen, or nothing when cancelled. Whether the system has the sheet
// at all is the simulated device's (ActivitySimulator); an application asks isAvailable() before making one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"

namespace ui {

inline constexpr const char* kActivityTypeCopyToPasteboard = "拷贝";

class ActivityViewController : public NavigationController {
public:
    using Completion = std::function<void(const std::optional<std::string>& activityType, bool completed)>;

    explicit ActivityViewController(std::vector<std::string> activityItems) : items_(std::move(activityItems)) {}
    const char* className() const override { return "ActivityViewController"; }

    // Whether the system offers the share sheet.
    static bool isAvailable();

    const std::vector<std::string>& activityItems() const { return items_; }
    Completion completionHandler;

protected:
    void init() override;

private:
    void finish(const std::optional<std::string>& activityType);

    std::vector<std::string> items_;
};

// The simulated device's share sheet: whether the system has it (by default it does). Reset with each
// test world.
class ActivitySimulator {
public:
    static void setAvailable(bool available);
};

}  // namespace ui
