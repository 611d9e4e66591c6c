/*
 * Maps layout names to builder functions in one mutex-guarded table, builds and wakes view trees
 * from them, and creates screens by class name. Builders must be added before a load or
 * createScreen that relies on them, since both look the name up at the time of the call.
 */
#include "platform/ui/LayoutRegistry.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
// The transparent std::less<> lets find take a string_view without building a std::string.
struct Table {
    std::mutex m;
    std::map<std::string, LayoutRegistry::Builder, std::less<>> builders;
};
// Created on first use and never deleted, so it can be used during static initialisation and
// destruction.
Table& table() {
    static Table* t = new Table;
    return *t;
}
}  // namespace

void LayoutRegistry::add(std::string name, Builder builder) {
    std::lock_guard g(table().m);
    table().builders[std::move(name)] = std::move(builder);
}

bool LayoutRegistry::has(std::string_view name) {
    std::lock_guard g(table().m);
    return table().builders.find(name) != table().builders.end();
}

ViewPtr LayoutRegistry::load(std::string_view name, fnd::Object& owner) {
    Builder builder;
    {
        std::lock_guard g(table().m);
        auto it = table().builders.find(name);
        if (it == table().builders.end()) {
            fnd::Log::warning("ui", "no layout named " + std::string(name));
            return nullptr;
        }
        // Copied so that the builder runs with the mutex released: it may load another layout,
        // which would otherwise lock the same non-recursive mutex again.
        builder = it->second;
    }
    ViewPtr root = builder(owner);
    if (root) {
        // Collected first: a view may add subviews of its own when it wakes.
        std::vector<ViewPtr> tree{root};
        // Goes by index because push_back can reallocate the vector. A root A with children B and
        // C, and D under B, gives A, B, C, D.
        for (size_t i = 0; i < tree.size(); ++i)
            for (const ViewPtr& child : tree[i]->subviews()) tree.push_back(child);
        for (const ViewPtr& view : tree) view->awakeFromNib();
    }
    return root;
}

std::shared_ptr<ViewController> LayoutRegistry::createScreen(std::string_view className) {
    auto object = fnd::Registry::create(className);
    auto screen = std::dynamic_pointer_cast<ViewController>(object);
    if (!screen) {
        if (object) fnd::Log::error("ui", "not a screen class: " + std::string(className));
        return nullptr;
    }
    // A layout name the screen already has is kept; the class name fills in only when a layout is
    // registered under it.
    if (screen->layoutName().empty() && has(className)) screen->setLayoutName(std::string(className));
    return screen;
}

}  // namespace ui
