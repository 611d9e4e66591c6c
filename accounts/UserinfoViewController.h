#pragma once
// The real-name data on record for the logged-in user, read from the session: for a personal account the
// holder's name, document type and masked document number; for an enterprise account the organisation's
// masked name and code. Without a known account kind the screen closes again.
#include <memory>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/Label.h"

class UserinfoViewController : public VarnelViewController {
public:
    UserinfoViewController() : VarnelViewController("UserinfoViewController") {}
    const char* className() const override { return "UserinfoViewController"; }

    // The class and its layout.
    static void registerClass();

    void viewDidLoad() override;

    // A document number as shown: the document mask, then the card-style mask when that leaves more than
    // five characters.
    static std::string maskedDocumentNumber(const std::string& certPid);

    // From the layout: the personal panel, the enterprise panel (in the view only for an enterprise
    // account) and the static captions.
    std::shared_ptr<ui::View> usrView;
    std::shared_ptr<ui::Label> usrNameLabel, usrCardTypeLabel, usrCardNoLabel;
    std::shared_ptr<ui::View> orgView;
    std::shared_ptr<ui::Label> orgNameLabel, orgCodeLabel, orgCardTypeLabel, orgCardNoLabel;
    std::vector<std::shared_ptr<ui::Label>> labels1, labels2;
};
