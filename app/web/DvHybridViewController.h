#pragma once
// The application's screen of the hybrid container; a home menu entry can name it by class.
#include <memory>

#include "app/web/HybridContainer.h"

class DvHybridViewController : public HybridContainerViewController {
public:
    const char* className() const override { return "DvHybridViewController"; }
    static void registerClass();
    void viewDidLoad() override;
    // The home menu's entry that opens the screen: its title becomes the screen's.
    void setMenuItem(const fnd::Value& entry);

    // A back link for whoever creates the screen; not retained.
    std::weak_ptr<ui::ViewController> viewController;
};
