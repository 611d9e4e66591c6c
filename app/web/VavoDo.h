#pragma once
// The plain bridge screen without a navigation bar: the More tab's suggestion and feedback page.
#include "app/web/QmBaseWebViewController.h"

class VavoDo : public QmBaseWebViewController {
public:
    const char* className() const override { return "VavoDo"; }
    static void registerClass();
    void viewDidLoad() override;
};
