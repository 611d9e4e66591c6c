#pragma once
// "极速付款": the money a payer pays by card on the reader goes to the user's default collection card. The
// screen finds that card ("GetBankCardList2", bind type "07"), checks the amount (at least 10 yuan) and hands
// a card-only, signed order over to the payment screen; side doors lead to the authenticated credit cards
// and the collection cards.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

class JiSuShouKuanMainViewController : public VarnelViewController {
public:
    static constexpr int64_t kMinimumFen = 1000;

    JiSuShouKuanMainViewController() : VarnelViewController("JiSuShouKuanMainViewController") {}
    const char* className() const override { return "JiSuShouKuanMainViewController"; }

    static void registerClass();

    // The typed amount in fen: the exact decimal rounded once to the nearest fen; 0 for text that is no amount.
    static int64_t amountFen(const std::string& text);
    // The default card of a list reply's `resultBean`: the last entry flagged "1" (number and index).
    struct DefaultCard {
        std::string cardNo;
        std::string cardIdx;
    };
    static std::optional<DefaultCard> defaultCard(const fnd::Value& resultBean);
    // The collection into the card with the index: fen, the card number typed, signed for, by card.
    static road::OrderForm collectionOrder(const std::string& mobileNo, int64_t fen, const std::string& cardNo,
                                               const std::string& cardIdx);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    void requestCardInfo();
    void handleGetBankCardList2(const fnd::Dictionary& reply);
    void nextStep() override;
    void makeOrder(int64_t fen);
    void rightBarBtnEvent();
    void bindJieJiCard();
    void textFieldResignFirstResponder();

    std::shared_ptr<ui::TextField> cardNo;
    std::shared_ptr<ui::TextField> money;
    std::shared_ptr<ui::Button> nextStepBtn;
    std::shared_ptr<ui::TextView> textView;
    std::string cardIdx;
    // The default collection card's whole number, which the order carries; the field shows it masked.
    std::string collectionCardNo;
};
