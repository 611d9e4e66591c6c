#pragma once
// The general pasteboard: the text last copied by the application (or put there by the simulated device).
// One per world, so each test starts with an empty one.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"

namespace ui {

class Pasteboard : public fnd::Object {
public:
    static std::shared_ptr<Pasteboard> general();

    void setString(std::string text);
    // The text on the pasteboard, nothing while none was put there.
    std::optional<std::string> string() const;

private:
    mutable fnd::Mutex m_;
    std::optional<std::string> text_;
};

}  // namespace ui
