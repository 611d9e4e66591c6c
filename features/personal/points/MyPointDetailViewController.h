/*
 * Declares the detail screen for a single points record.
 */
#pragma once
// One points record in full; sends nothing.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/Label.h"

class MyPointDetailViewController : public VarnelViewController {
public:
    const char* className() const override { return "MyPointDetailViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    // The record to show, set by the opening screen before the view loads.
    fnd::Value detail;
    std::shared_ptr<ui::Label> tradeName, tradeState, account, pointsUse, pointsLeft, date, time;
};
