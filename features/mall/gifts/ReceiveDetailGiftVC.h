#pragma once
// The detail of one received gift pack. The list keeps one of these and hands it a record before each push;
// labels and pictures the record leaves unwritten show what the layout gave them.
#include <map>
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/mall/gifts/GiftBagRecord.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ReceiveDetailGiftVC : public VarnelViewController {
public:
    ReceiveDetailGiftVC() : VarnelViewController("ReceiveDetailGiftVC") {}
    const char* className() const override { return "ReceiveDetailGiftVC"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void initBackImage();
    void initData();

    gifts::GiftBagRecord dicData = fnd::Value(fnd::Dictionary{});
    std::shared_ptr<ui::Label> labelMoney, labelTele, labelDateSend, labelDate, moneyArriveDate, labelGiftWords;
    std::shared_ptr<ui::ImageView> giftLogobig, giftWorsImage;
    std::shared_ptr<ui::View> giftWords;
    std::shared_ptr<ui::Label> labelFrom, moneyArriveDate2, labeldatesend0, labeldate0;

private:
    std::map<ui::Label*, std::string> layoutTexts_;
    ui::ImagePtr layoutPicture_;
};
