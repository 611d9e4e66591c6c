#pragma once
// The layout of the reader screens: a full-screen view holding one table that fills it.
#include <functional>
#include <memory>

#include "platform/ui/TableView.h"

namespace reader_layout {

// Builds the view and hands the table to the owner's outlet.
ui::ViewPtr fullScreenTable(ui::TableViewStyle style, const std::function<void(std::shared_ptr<ui::TableView>)>& outlet);

}  // namespace reader_layout
