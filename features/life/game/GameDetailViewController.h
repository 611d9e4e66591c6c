#pragma once
// The form of one game card: the game account twice and the number of units, then the order.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/CustomTextField.h"
#include "common/Money.h"
#include "features/life/game/BaseChargeViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class GameDetailViewController : public BaseChargeViewController {
public:
    static constexpr const char* kMerchantId = "0003000002";

    using BaseChargeViewController::BaseChargeViewController;
    const char* className() const override { return "GameDetailViewController"; }
    static void registerClass();

    // The unit price (yuan, decimal text) times the count in fen, computed exactly with the fraction of a fen
    // dropped at the end; nothing for a price that is no amount, a negative count or a product that does
    // not fit.
    static std::optional<Money::Fen> amountOf(std::string_view pervalue, int64_t count);

    void viewDidLoad() override;
    void initElements();
    bool checkElements();
    void submitAction();

    fnd::Array customPickerSourceArray(CustomPickerView& picker) override;

    fnd::Value gameDetailDic;
    std::shared_ptr<CustomTextField> desAccountTextField, desAccountTextField2;
    std::shared_ptr<ui::Label> priceLabel;
    std::shared_ptr<ui::Button> nextBtn;
};
