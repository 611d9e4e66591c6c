#pragma once
// Conveniences on the kit's bars and items that every screen shares: the application-wide bar
// background, a left item moved 10 points to the left, and bar items made of an image pair or a title.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"

// The background image of every navigation bar made from now on (for the top-attached position from 7.0).
void setNavigationBarBackgroundImage(ui::ImagePtr image);

// The item, its image moved 10 points to the left, becomes the navigation item's left item.
void setLeftItem(ui::NavigationItem& navigationItem, const std::shared_ptr<ui::BarButtonItem>& item);

// An item whose custom view is a button of the two bundle images, sized to fit, acting on touch up inside.
std::shared_ptr<ui::BarButtonItem> barButtonItem(const std::string& imageName, const std::string& highlightImageName,
                                                 const std::shared_ptr<fnd::Object>& target, std::string action);
// An item whose custom view is a title button (17 points, the colour or white, grey while pressed).
std::shared_ptr<ui::BarButtonItem> barButtonItem(const std::string& title, std::optional<ui::Color> color,
                                                 const std::shared_ptr<fnd::Object>& target, std::string action);
