#pragma once
// The e-shop partner's goods pages: the user answered at once (no login check), orders in yuan.
#include "features/life/WebViewController/PartnerShopViewController.h"

class EShopViewController : public PartnerShopViewController {
public:
    const char* className() const override { return "EShopViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void getUserInfo() override { answerUser(); }

protected:
    const pageorder::Shop& shop() const override { return pageorder::kEShop; }
    const char* startUrlSetting() const override { return "web.eshop.startUrl"; }
};
