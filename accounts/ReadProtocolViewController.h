#pragma once
// An agreement text from the bundle with the application's and the agent's names filled in, accepted with
// the right button, which is the only way back.
#include <memory>
#include <string>

#include "common/OstrelUIViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class ReadProtocolViewController : public ui::ViewController, public OstrelUIViewController {
public:
    // Its own layout, whoever creates it.
    ReadProtocolViewController() : ui::ViewController("ReadProtocolViewController") {}
    const char* className() const override { return "ReadProtocolViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void showInfo() override;
    // The bundle text "<fileName>.txt" with "${name}", "${company}" and "${company_short}" filled in.
    static std::string agreementText(const std::string& fileName);

    std::shared_ptr<ui::ScrollView> scrollview;
    std::shared_ptr<ui::TextView> textview;
    // Set by the opener before the view loads; empty means the registration agreement.
    std::string fileName, titleStr, rightTitle;
};
