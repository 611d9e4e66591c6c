/*
 * Shows the name and balance of the card handed over through setCard, in labels made by the
 * registered layout. The card must be set before the view loads, because viewDidLoad is where it
 * is copied into the labels and a later change is not shown.
 */
#include "features/banking/prepaid/CardBalanceViewController.h"

#include "common/Money.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

void CardBalanceViewController::registerClass() {
    fnd::Registry::define<CardBalanceViewController>("CardBalanceViewController");
    ui::LayoutRegistry::add("CardBalanceViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* screen = dynamic_cast<CardBalanceViewController*>(&owner);
        if (!screen) return root;
        screen->nameLabel = ui::makeView<ui::Label>(ui::Rect(20, 30, 280, 24));
        screen->balanceLabel = ui::makeView<ZSLabel>(ui::Rect(20, 60, 280, 40));
        screen->balanceLabel->setFont(ui::Font::system(28));
        root->addSubview(screen->nameLabel);
        root->addSubview(screen->balanceLabel);
        return root;
    });
}

void CardBalanceViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("余额");
    initBackTitle("back");
    view()->setBackgroundColor(ui::Color::clear());
    if (nameLabel) nameLabel->setText(card.cardAlias.value_or(""));
    // A card without a balance shows "--", which keeps an unknown amount apart from a balance of
    // zero.
    if (balanceLabel) balanceLabel->setText(card.balance ? "￥" + Money::yuanText(*card.balance) : std::string("--"));
}
