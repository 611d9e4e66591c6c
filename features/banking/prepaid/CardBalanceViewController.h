#pragma once
// "余额": the balance of one prepaid card (or of the merged account), as the enquiry that opened it found it.
#include <memory>

#include "app/VarnelViewController.h"
#include "common/JXLabel.h"
#include "protocol/ModelCard.h"

class CardBalanceViewController : public VarnelViewController {
public:
    CardBalanceViewController() : VarnelViewController("CardBalanceViewController") {}
    const char* className() const override { return "CardBalanceViewController"; }
    static void registerClass();

    // Set before the page is pushed.
    void setCard(ModelCard value) { card = std::move(value); }
    void viewDidLoad() override;

    ModelCard card;
    std::shared_ptr<ZSLabel> balanceLabel;
    std::shared_ptr<ui::Label> nameLabel;
};
