#pragma once
// "余额查询": the balance of a bank card read with the card reader. 0.8 s after loading, and each time the
// button is pressed, the reader reads the card and its PIN for an enquiry order (type 2, amount 0, a new
// trace number); the card data and PIN go out as "BankCardBalance" and the balance in fen comes back. The
// reader hears the enquiry's outcome: the balance, or a failure when it is refused, unreadable or unanswered;
// leaving the screen mid-read cancels the read. The enquiry's order is held from the start of the read until
// the reader is done (no other order, such as a pay URL's, replaces it meanwhile).
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/Request.h"
#include "payment/CardRead.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class BankBalanceViewController : public VarnelViewController {
public:
    static constexpr const char* kRequest = "BankCardBalance";
    static constexpr const char* kButton = "查询余额";
    static constexpr double kStartDelaySeconds = 0.8;
    static constexpr const char* kNoOrderId = "0000000000000000";
    // What the reader hears of an enquiry that brought no balance.
    static constexpr const char* kEnquiryFailed = "查询失败";
    const char* className() const override { return "BankBalanceViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Leaving the screen gives its card read up; a reader holding a card hears that it was cancelled, unless
    // the enquiry is out, whose outcome it then hears.
    void viewWillDisappear(bool animated) override;
    void nextBtnClick();
    // Sends the enquiry with the card data and PIN; false when nothing went out.
    bool readFinished(const std::string& cardInfo, const std::string& password);
    const CardRead& cardRead() const { return cardRead_; }

    std::shared_ptr<ui::View> balanceView;
    std::shared_ptr<ui::Label> balanceLbl;
    std::shared_ptr<ui::Button> nextBtn;

private:
    // The card was read: the enquiry goes out unless it is switched off.
    void cardReady();
    void enquiryReplied(const road::Reply& reply);
    void handleBankCardBalance(const fnd::Value& reply);
    bool enquiring();  // the enquiry is out

    CardRead cardRead_{CardRead::Style{.overlayUntilReport = true, .animatedReturn = true}};
};

namespace banking {
// "￥" and the yuan with two decimals of a balance in fen, read exactly with its sign ("￥0.00" for no text);
// "--" for a text that is no whole number of fen.
std::string balanceText(const std::string& fen);
}  // namespace banking
