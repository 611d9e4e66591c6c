#pragma once
// "余额查询": the balance of a bank card read with the card reader. 0.8 s after loading, and each time the
// button is pressed, the reader reads the card and its PIN for an enquiry order (type 2, amount 0, a new
// trace number); the card data and PIN go out as "BankCardBalance" and the balance in fen comes back.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class BankBalanceViewController : public VarnelViewController {
public:
    static constexpr const char* kRequest = "BankCardBalance";
    static constexpr const char* kButton = "查询余额";
    static constexpr double kStartDelaySeconds = 0.8;
    static constexpr const char* kNoOrderId = "0000000000000000";
    const char* className() const override { return "BankBalanceViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void nextBtnClick();
    void readFinished(const std::string& cardInfo, const std::string& password);
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;

    std::shared_ptr<ui::View> balanceView;
    std::shared_ptr<ui::Label> balanceLbl;
    std::shared_ptr<ui::Button> nextBtn;

private:
    void handleBankCardBalance(const fnd::Value& reply);
};

namespace banking {
// "￥" and the yuan with two decimals of a balance in fen (the integer value of the text, sign kept).
std::string balanceText(const std::string& fen);
}  // namespace banking
