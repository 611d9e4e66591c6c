#pragma once
// The photo example screen: a title and a "确定" button that closes it.
#include "app/VarnelViewController.h"

class ExampleViewController : public VarnelViewController {
public:
    const char* className() const override { return "ExampleViewController"; }
    static void registerClass();
    void viewDidLoad() override;
    void rightAction();
};
