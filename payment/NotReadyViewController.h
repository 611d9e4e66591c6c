#pragma once
// The placeholder of a menu entry whose feature is not offered yet: the entry's title over the content of
// its layout.
#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"

class NotReadyViewController : public VarnelViewController {
public:
    NotReadyViewController() : VarnelViewController("NotReadyViewController") {}
    const char* className() const override { return "NotReadyViewController"; }

    // The class with "setMenuItem:", and its layout.
    static void registerClass();

    void viewDidLoad() override;
    // The screen's title becomes the entry's "title".
    void setMenuItem(const fnd::Value& item);
};
