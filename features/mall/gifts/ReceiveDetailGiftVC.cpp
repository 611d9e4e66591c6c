/*
 * Shows one received gift pack and can be shown again with another. The layout callback creates
 * the labels and pictures on the screen object, viewDidLoad remembers the texts and picture they
 * came with, and each appearance puts those back before writing the record in dicData over them.
 * The record therefore has to be in dicData before the screen appears, since initData reads it at
 * that moment.
 */
#include "features/mall/gifts/ReceiveDetailGiftVC.h"

#include "common/ImageCategories.h"
#include "features/mall/gifts/GiftLayout.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

void ReceiveDetailGiftVC::registerClass() {
    fnd::Registry::define<ReceiveDetailGiftVC>("ReceiveDetailGiftVC");
    ui::LayoutRegistry::add("ReceiveDetailGiftVC", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<ReceiveDetailGiftVC*>(&owner);
        if (!s) return root;
        s->giftLogobig = ui::makeView<ui::ImageView>(ui::Rect(110, 10, 100, 100));
        root->addSubview(s->giftLogobig);
        s->labelMoney = gifts::addLabel(*root, ui::Rect(20, 115, 280, 30));
        s->labelFrom = gifts::addLabel(*root, ui::Rect(20, 150, 80, 22), "来自:");
        s->labelTele = gifts::addLabel(*root, ui::Rect(100, 150, 200, 22));
        s->labeldatesend0 = gifts::addLabel(*root, ui::Rect(20, 176, 80, 22), "发送日期:");
        s->labelDateSend = gifts::addLabel(*root, ui::Rect(100, 176, 200, 22));
        s->labeldate0 = gifts::addLabel(*root, ui::Rect(20, 202, 80, 22), "打开日期:");
        s->labelDate = gifts::addLabel(*root, ui::Rect(100, 202, 200, 22), "--");
        s->moneyArriveDate2 = gifts::addLabel(*root, ui::Rect(20, 228, 80, 22), "到账日期:");
        s->moneyArriveDate = gifts::addLabel(*root, ui::Rect(100, 228, 200, 22), "--");
        s->giftWords = ui::makeView<ui::View>(ui::Rect(20, 256, 280, 80));
        root->addSubview(s->giftWords);
        s->giftWorsImage = ui::makeView<ui::ImageView>(ui::Rect(5, 5, 70, 70));
        s->giftWords->addSubview(s->giftWorsImage);
        s->labelGiftWords = gifts::addLabel(*s->giftWords, ui::Rect(80, 5, 195, 70));
        return root;
    });
}

void ReceiveDetailGiftVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::pattern("viewBackImage.jpeg"));
    setTitle("收到的礼包");
    initBackTitle("back");
    // labelMoney is created together with the other views, so a null here means the layout never
    // filled this object and none of them may be touched. initData makes the same test.
    if (!labelMoney) return;
    // These are the labels initData writes. They are remembered before the first viewWillAppear,
    // while they still hold the layout's texts; a label newly written there has to be listed here
    // too, or it would keep the text of the previous record.
    for (const auto& written : {labelMoney, labelTele, labelDateSend, labelDate, moneyArriveDate, labelGiftWords}) {
        layoutTexts_[written.get()] = written->text();
    }
    layoutPicture_ = giftWorsImage->image();
    initBackImage();
}

void ReceiveDetailGiftVC::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    initData();
}

void ReceiveDetailGiftVC::initBackImage() {
    giftLogobig->setImage(gifts::picture("giftLogobig.png", {100, 100}));
    giftWords->setBackgroundColor(ui::Color::pattern("giftWords"));
}

void ReceiveDetailGiftVC::initData() {
    if (!labelMoney) return;
    // A screen shown again starts from its layout, so nothing of the record before remains.
    for (const auto& [written, text] : layoutTexts_) written->setText(text);
    giftWorsImage->setImage(layoutPicture_);
    const auto& d = dicData;
    labelMoney->setText(gifts::textOf(d, "bagamount") + "元");
    labelTele->setText(gifts::subString(gifts::textOf(d, "sender")));
    labelDateSend->setText(stringToDateToStringFormat1(gifts::textOf(d, "sendbagdate")).value_or(""));
    // An empty date skips the write, so the "--" restored above stays. A date that is present but
    // cannot be converted shows as an empty label instead. The crediting date below follows the
    // same rule.
    if (const std::string opened = gifts::textOf(d, "openbagdate"); !opened.empty()) {
        labelDate->setText(stringToDateToStringFormat1(opened).value_or(""));
    }
    if (const std::string credited = gifts::textOf(d, "planonintoaccountdate"); !credited.empty()) {
        moneyArriveDate->setText(stringToDateToStringFormat1(credited).value_or(""));
    }
    // Picture and greeting go together: a record without a picture name also leaves the greeting
    // at its layout text, even if it carries one.
    if (const auto picture = gifts::detailPictureName(d)) {
        giftWorsImage->setImage(gifts::picture(*picture + ".png", {70, 70}));
        labelGiftWords->setText(d["sendworid"].stringValue());
    }
}
