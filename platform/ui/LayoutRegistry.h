#pragma once
// Layouts by name: a layout is a builder function that creates a view tree for an owner (a screen or a
// cell), connects the owner's outlets, sets tags and texts, and returns the root view. Screens and cells
// are made "from the layout of the same name" through it; screen classes themselves are created by class
// name through fnd::Registry.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

class LayoutRegistry {
public:
    using Builder = std::function<ViewPtr(fnd::Object& owner)>;

    // Registering a name again replaces its builder.
    static void add(std::string name, Builder builder);
    static bool has(std::string_view name);
    // The layout's root view built for the owner, or nullptr for an unknown name. Every view of the built
    // tree then gets awakeFromNib, breadth first from the root.
    static ViewPtr load(std::string_view name, fnd::Object& owner);
    // The layout's root as a view of type T (a cell from a layout whose root is the cell); nullptr when
    // the name is unknown or the root is of another type.
    template <class T>
    static std::shared_ptr<T> loadAs(std::string_view name, fnd::Object& owner) {
        return std::dynamic_pointer_cast<T>(load(name, owner));
    }

    // A screen of the registered class name (fnd::Registry) whose view comes from the layout of the same
    // name when there is one; nullptr when the name is unknown or not a screen.
    static std::shared_ptr<ViewController> createScreen(std::string_view className);
};

}  // namespace ui
