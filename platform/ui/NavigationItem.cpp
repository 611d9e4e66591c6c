/*
 * Holds what a navigation bar shows for one screen. Each setter stores its value before it calls
 * changed(), so a bar that rebuilds itself in response reads the new state.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/MainThread.h"
#include "platform/ui/View.h"

namespace ui {

void NavigationItem::setTitle(std::string t) {
    // Throws before anything is stored, so the old title stays.
    requireMainThread("NavigationItem::setTitle");
    title_ = std::move(t);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> v) {
    titleView_ = std::move(v);
    changed();
}

void NavigationItem::setPrompt(std::string p) {
    prompt_ = std::move(p);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    // Null leaves the list empty, so left items no longer keep the bar from showing a back button.
    left_.clear();
    if (item) left_.push_back(std::move(item));
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    left_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    right_ = std::move(items);
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool h, bool) {
    hidesBack_ = h;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool s) {
    // While there are left items, NavigationBar::backButtonTitle gives a title only if this is
    // true.
    supplement_ = s;
    changed();
}

}  // namespace ui
