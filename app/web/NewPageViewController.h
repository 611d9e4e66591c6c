#pragma once
// A browser page on the accent colour that shows no network indicator while it loads; a container
// configuration or a menu entry may name it.
#include "app/web/ZkWebViewController.h"

class NewPageViewController : public ZkWebViewController {
public:
    const char* className() const override { return "NewPageViewController"; }
    static void registerClass();
    void viewDidLoad() override;
    void webViewDidStartLoad(ui::WebView&) override {}
};
