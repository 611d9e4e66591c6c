#pragma once
// The detail of one sent gift pack: amount, the receiver's masked number, send date and time, the pack's
// state and open time, its picture and greeting.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/mall/gifts/GiftBagRecord.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class SentGiftDetailVC : public VarnelViewController {
public:
    SentGiftDetailVC() : VarnelViewController("SentGiftDetailVC") {}
    const char* className() const override { return "SentGiftDetailVC"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void initBackImage();
    void initData();

    gifts::GiftBagRecord dicData = fnd::Value(fnd::Dictionary{});
    std::shared_ptr<ui::Label> labelMoney, labelTele, labelSendDate, labelSendTime, labelState, labelOpenTime,
        labelgiftWords;
    std::shared_ptr<ui::ImageView> giftWorsImage;
    std::shared_ptr<ui::View> giftWordsView;
    std::shared_ptr<ui::ImageView> lineStraigjt1, lineStraigjt2, lineStraigjt3, lineStraigjt4, lineStraigjt5,
        lineStraigjt6;
    std::shared_ptr<ui::Label> giftWords, labelName;

private:
    std::string layoutState_, layoutOpenTime_, layoutWords_;
};
