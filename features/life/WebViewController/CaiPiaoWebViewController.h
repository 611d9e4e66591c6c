#pragma once
// The lottery partner's pages: the user answer only for a logged-in user (login first), orders in fen.
#include "features/life/WebViewController/PartnerShopViewController.h"

class CaiPiaoWebViewController : public PartnerShopViewController {
public:
    const char* className() const override { return "CaiPiaoWebViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void userInfoBack() override { answerUser(); }

protected:
    const pageorder::Shop& shop() const override { return pageorder::kLotteryShop; }
    const char* startUrlSetting() const override { return "web.lottery.startUrl"; }
};
