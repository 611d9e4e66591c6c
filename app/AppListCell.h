#pragma once
// One row of home-menu tiles: a square button per column. The buttons name no target, so "itemPressed:"
// travels along the responder chain to the screen that shows the table; a tile's tag is its entry's index in
// the segment's whole list.
#include <memory>
#include <vector>

#include "common/ZkButton.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

class AppListCell : public ui::TableViewCell {
public:
    explicit AppListCell(std::string reuseIdentifier);
    const char* className() const override { return "AppListCell"; }

    void hideItems();
    // Shows the tile of the column with the tag; with an entry its images and caption, without one the add
    // tile ("addItem", "添加更多").
    void setItemElement(int tag, size_t column, const fnd::Value& entry);

    const std::vector<std::shared_ptr<ZkButton>>& itemsArray() const { return itemsArray_; }
    std::shared_ptr<ui::ViewController> obj() const { return obj_.lock(); }
    void setObj(const std::shared_ptr<ui::ViewController>& obj) { obj_ = obj; }

protected:
    void init() override;

private:
    void initElements();
    std::vector<std::shared_ptr<ZkButton>> itemsArray_;
    std::weak_ptr<ui::ViewController> obj_;
};
