#pragma once
// "虚拟货币": an information page that shows the bundle's picture "fictiousFund.png" across the page width.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/WebView.h"

class FictitiousFundViewController : public VarnelViewController {
public:
    static constexpr const char* kPage = "<img src=\"fictiousFund.png\" width=\"100%\"/>";
    const char* className() const override { return "FictitiousFundViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    std::shared_ptr<ui::WebView> webview;
};
