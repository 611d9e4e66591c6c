#pragma once
// Tab items whose pictures show as drawn: from 7.0 both images never take the bar's tint; before 7.0 the
// item carries tag 4 and the two finished images.
#include <string>

#include "platform/ui/ViewController.h"

class YTabBarItem {
public:
    static ui::TabBarItem item(const std::string& title, const ui::ImagePtr& image, const ui::ImagePtr& selectedImage);
};
