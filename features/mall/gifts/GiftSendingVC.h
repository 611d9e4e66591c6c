#pragma once
// The gift-pack sending screen: the recipient's number typed twice (or the own number, or one from the
// address book) with a lookup of the recipient's registered name, a picture from the slide-up panel with its
// greeting, the amount, a confirmation, then the gift order handed to payment.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "common/MoneyTextField.h"
#include "common/ZkPickContactsInfo.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

class GiftSendingVC : public VarnelViewController,
                      public ui::TextFieldDelegate,
                      public ui::TextViewDelegate,
                      public ui::ScrollViewDelegate,
                      public ui::AlertViewDelegate {
public:
    static constexpr int kFirstMobileTag = 100;
    static constexpr const char* kMaxNumber = "50000";

    // The tall layout on a 2.0-scale screen 568 points high, else the one of the class's name.
    GiftSendingVC();
    const char* className() const override { return "GiftSendingVC"; }
    // The class, its actions and its two layouts.
    static void registerClass();
    // The gift pack of fen to the recipient with its blessing type and words.
    static road::OrderForm giftOrder(const std::string& mobileNo, Money::Fen fen, const std::string& recipient,
                                     const std::string& blessType, const std::string& words);

    void viewDidLoad() override;

    void chooseClicked();
    void btnClicked(int tag);
    void pickSelf();
    void pickAbClick();
    void nextBtnClick();
    void SingleTap();

    bool textViewShouldChangeText(ui::TextView& textView, fnd::text::Range range, const std::string& text) override;
    void textViewDidChange(ui::TextView& textView) override;
    void textViewDidEndEditing(ui::TextView& textView) override { textView.resignFirstResponder(); }
    void textFieldDidEndEditing(ui::TextField& field) override;
    void scrollViewDidScroll(ui::ScrollView&) override;
    void scrollViewDidEndDragging(ui::ScrollView&, bool) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) override;

    std::shared_ptr<ui::ScrollView> createPaySv;
    std::shared_ptr<ui::TextField> txtFeildMobile1, txtFeildMobile2;
    std::shared_ptr<ui::Button> btnMobile1, btnMobile2, btnChooseGift, btnSendGift;
    std::shared_ptr<ui::Label> labelReceiver, labelReceiver2;
    std::shared_ptr<MoneyTextField> txtFieldMoney;
    std::shared_ptr<ui::View> viewBackofTxtView;
    std::shared_ptr<ui::TextView> txtViewGiftWords;
    std::shared_ptr<ui::ImageView> imageView;
    std::shared_ptr<ui::View> giftsView;
    std::string blessType = "9";
    bool isHide = false;

private:
    void buildGiftsView();
    void movePanel(double top);

    std::shared_ptr<ZkPickContactsInfo> picker_;
};
