#pragma once
// The device-type chooser that opens when a reader command finds no detected reader: for now its title and
// the way back.
#include "platform/ui/ViewController.h"

class SelectPOSViewController : public ui::ViewController {
public:
    SelectPOSViewController() : ui::ViewController("SelectPOSViewController") {}
    const char* className() const override { return "SelectPOSViewController"; }

    // The class, with "leftAction".
    static void registerClass();

    void viewDidLoad() override;
    // Dismisses the chooser's navigation controller.
    void leftAction();
};
