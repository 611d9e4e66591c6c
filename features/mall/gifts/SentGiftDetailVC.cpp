/*
 * Shows one sent gift pack with its state, opening time and greeting. viewDidLoad remembers the
 * layout's texts for the labels that a record may leave unwritten, and each appearance restores
 * them before initData writes the record in dicData. The record has to be set before the screen
 * appears; a change made while it is showing is not picked up until initData runs again.
 */
#include "features/mall/gifts/SentGiftDetailVC.h"

#include "features/mall/gifts/GiftLayout.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

void SentGiftDetailVC::registerClass() {
    fnd::Registry::define<SentGiftDetailVC>("SentGiftDetailVC");
    ui::LayoutRegistry::add("SentGiftDetailVC", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<SentGiftDetailVC*>(&owner);
        if (!s) return root;
        s->labelName = gifts::addLabel(*root, ui::Rect(20, 10, 80, 22), "送给:");
        s->labelTele = gifts::addLabel(*root, ui::Rect(100, 10, 200, 22));
        s->labelMoney = gifts::addLabel(*root, ui::Rect(20, 40, 280, 22));
        s->labelSendDate = gifts::addLabel(*root, ui::Rect(20, 70, 130, 22));
        s->labelSendTime = gifts::addLabel(*root, ui::Rect(160, 70, 140, 22));
        s->labelState = gifts::addLabel(*root, ui::Rect(20, 100, 280, 22), "--");
        s->labelOpenTime = gifts::addLabel(*root, ui::Rect(20, 130, 280, 22), "--");
        s->giftWordsView = ui::makeView<ui::View>(ui::Rect(20, 170, 280, 80));
        root->addSubview(s->giftWordsView);
        s->giftWorsImage = ui::makeView<ui::ImageView>(ui::Rect(5, 5, 70, 70));
        s->giftWordsView->addSubview(s->giftWorsImage);
        s->giftWords = gifts::addLabel(*s->giftWordsView, ui::Rect(80, 5, 60, 20), "祝福语:");
        s->labelgiftWords = gifts::addLabel(*s->giftWordsView, ui::Rect(80, 25, 195, 50));
        // Pointers to the members, so that the loop stores each new view in the screen itself and
        // initBackImage can give it its picture later.
        std::shared_ptr<ui::ImageView>* lines[] = {&s->lineStraigjt1, &s->lineStraigjt2, &s->lineStraigjt3,
                                                   &s->lineStraigjt4, &s->lineStraigjt5, &s->lineStraigjt6};
        // The lines come out at y 35, 65, 95, 125, 155 and 185. The first five fall in the gaps
        // between the 22-point label rows and below the last of them, so moving a row means moving
        // these as well.
        double y = 35;
        for (auto* line : lines) {
            *line = ui::makeView<ui::ImageView>(ui::Rect(20, y, 280, 1));
            root->addSubview(*line);
            y += 30;
        }
        return root;
    });
}

void SentGiftDetailVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("送出的礼包");
    initBackTitle("back");
    // The views are created together, so a null labelState means there is no layout to remember or
    // decorate.
    if (!labelState) return;
    // This has to happen before the first viewWillAppear, which overwrites the labels.
    layoutState_ = labelState->text();
    layoutOpenTime_ = labelOpenTime->text();
    layoutWords_ = labelgiftWords->text();
    initBackImage();
}

void SentGiftDetailVC::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    initData();
}

void SentGiftDetailVC::initBackImage() {
    giftWordsView->setBackgroundColor(ui::Color::pattern("giftWords"));
    view()->setBackgroundColor(ui::Color::pattern("viewBackImage.jpeg"));
    for (const auto& line : {lineStraigjt1, lineStraigjt2, lineStraigjt3, lineStraigjt4, lineStraigjt5, lineStraigjt6}) {
        line->setImage(gifts::picture("lineStraight.png", {280, 1}));
    }
}

void SentGiftDetailVC::initData() {
    if (!labelState) return;
    labelState->setText(layoutState_);
    labelOpenTime->setText(layoutOpenTime_);
    labelgiftWords->setText(layoutWords_);
    // The layout gives this view no picture, so clearing it is the counterpart of restoring the
    // texts above.
    giftWorsImage->setImage(nullptr);
    const auto& d = dicData;
    labelMoney->setText(gifts::textOf(d, "bagamount") + "元");
    labelTele->setText(gifts::subString(gifts::textOf(d, "recever")));
    labelSendDate->setText(stringToDateToStringFormat1(gifts::textOf(d, "sendbagdate")).value_or(""));
    labelSendTime->setText(stringToTimeToString(gifts::textOf(d, "sendbagtime")).value_or(""));
    // States 0 and 1 are packs not yet opened, 2 and 3 opened ones. With another number neither
    // branch runs and both labels keep the restored "--".
    const int status = d["status"].intValue();
    if (status == 0 || status == 1) {
        labelState->setText(status == 0 ? "已发送" : "发送成功");
        labelOpenTime->setText("未打开");
    } else if (status == 2 || status == 3) {
        labelState->setText(status == 2 ? "已开启" : "礼金已入账");
        // The opening moment is put together from two record fields, a date and a time. If they
        // cannot be converted the label becomes empty, not "--".
        labelOpenTime->setText(
            stringToDateToString(gifts::textOf(d, "openbagdate"), gifts::textOf(d, "openbagtime")).value_or(""));
    }
    // The greeting is written only along with a picture name; without one both stay cleared.
    if (const auto picture = gifts::detailPictureName(d)) {
        giftWorsImage->setImage(gifts::picture(*picture + ".png", {70, 70}));
        labelgiftWords->setText(d["sendworid"].stringValue());
    }
}
