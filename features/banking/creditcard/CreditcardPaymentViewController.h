#pragma once
// "信用卡还款": the repayment of one credit card. The server is asked whether the card can be repaid in real
// time; the user picks real-time or not and the amount, and the order goes to payment by card with the
// repayment's business code. Real-time chosen for a card the server did not confirm asks first.
#include <memory>
#include <string>

#include "app/SHHELPView.h"
#include "app/VarnelViewController.h"
#include "app/road/ReplyCheck.h"
#include "common/FieldJoin.h"
#include "common/MoneyTextField.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "protocol/ModelBankCard.h"

class CreditcardPaymentViewController : public VarnelViewController,
                                        public ui::AlertViewDelegate,
                                        public registFXdelegte {
public:
    static constexpr const char* kCheck = "QueryCreditInfo";
    static constexpr const char* kTitle = "信用卡还款";
    static constexpr const char* kRealtime = "实时还款";
    static constexpr const char* kNotRealtime = "非实时还款";
    static constexpr const char* kAmountPrompt = "请输入还款金额";
    static constexpr const char* kSubmit = "下一步";
    static constexpr const char* kWarning = "本卡暂不支持实时还款，是否继续？";
    // The holder's name joins the order's remark with ",": a typed "," would shift the fields after it.
    static constexpr const char* kCommaInName = "持卡人姓名不能含有“,”";
    static constexpr int kWarningTag = 2000;
    static constexpr const char* kMerchantId = "0002000001";
    static constexpr const char* kRealtimeProduct = "0000000000";
    static constexpr const char* kNotRealtimeProduct = "0000000001";
    const char* className() const override { return "CreditcardPaymentViewController"; }
    static void registerClass();

    void setTheCreditCard(const ModelBankCard& theCard) { card = theCard; }

    void viewDidLoad() override;
    // Asks the server whether the card is repaid in real time.
    void sendCheck();
    // The card check's answer: real time or not; a refused card leaves the screen.
    void checkAnswered(const road::ReplyCheck::Outcome& outcome);
    // Either option: its radio mark on, the other's off.
    void paymentTypeClick(const std::shared_ptr<ui::Button>& sender);
    void nextStep() override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    void registButtonAction(ui::Button&) override {}

    bool realtime = false;  // the server confirmed real-time repayment
    std::shared_ptr<ui::Button> paymentBtn, realtimePayment, notRealtimePayment;
    std::shared_ptr<ui::TextField> cardNumberTxt, cardNameTxt;
    std::shared_ptr<MoneyTextField> moneyTxt;
    ModelBankCard card;
    std::shared_ptr<ui::ImageView> checkIcon, checkIcon2;  // the marks of not-real-time and real-time

private:
    // Fills the order with the option on screen and hands it to payment.
    void payOrder();
    // "<name>,,,,<repayment day>", or the refusal of a name holding ",".
    FieldJoin::Joined remark() const;
};
