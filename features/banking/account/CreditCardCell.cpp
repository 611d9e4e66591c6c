/*
 * Builds, fills and recycles the two kinds of bound-card row. Each registerClass publishes the
 * class with a "setcardInfo:" method and a layout that creates the cell and its subviews, so a
 * cell has to come from its layout before setcardInfo can fill it. The marks and the selection
 * look are kept apart from the card's texts, in prepareForReuse and showState.
 */
#include "features/banking/account/CreditCardCell.h"

#include "features/banking/account/BankIcon.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"

namespace {

// Lets both cells be filled by name with a raw list entry: the first argument is parsed into a
// card, and a call without arguments leaves the cell as it is.
template <class Cell>
void fillFromEntry(Cell& cell, const fnd::Arguments& arguments) {
    if (arguments.empty()) return;
    cell.setcardInfo(ModelBankCard::cardWithDictionary(arguments.at(0)));
}

}  // namespace

void CreditCardCell::registerClass() {
    fnd::Registry::define<CreditCardCell>("CreditCardCell")
        .method("setcardInfo:", [](CreditCardCell& cell, const fnd::Arguments& a) { fillFromEntry(cell, a); });
    ui::LayoutRegistry::add("CreditCardCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<CreditCardCell>(ui::TableViewCellStyle::Default, "CreditCardCell");
        cell->setFrame(ui::Rect(0, 0, 320, kHeight));
        cell->backImage = ui::makeView<ui::ImageView>(ui::Rect(5, 5, 310, 60));
        cell->iconView = ui::makeView<ui::ImageView>(ui::Rect(15, 15, 40, 40));
        cell->bankNameLbl = ui::makeView<ui::Label>(ui::Rect(65, 8, 160, 18));
        cell->cardNoLbl = ui::makeView<ui::Label>(ui::Rect(65, 27, 180, 18));
        cell->nameLbl = ui::makeView<ui::Label>(ui::Rect(65, 46, 160, 18));
        cell->stateImage = ui::makeView<ui::ImageView>(ui::Rect(250, 10, 50, 20));
        cell->defaultImage = ui::makeView<ui::ImageView>(ui::Rect(250, 40, 50, 20));
        // Subviews added later lie on top, so backImage has to stay first to remain behind the
        // icon and texts.
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{cell->backImage, cell->iconView, cell->bankNameLbl,
                                                             cell->cardNoLbl, cell->nameLbl, cell->stateImage,
                                                             cell->defaultImage}) {
            cell->contentView()->addSubview(v);
        }
        return cell;
    });
}

// Needs the layout's subviews. The marks are only set here and not taken away, so a reused cell
// must have passed through prepareForReuse first.
void CreditCardCell::setcardInfo(const ModelBankCard& card) {
    nameLbl->setText(card.cardUserName.value_or(""));
    cardNoLbl->setText(banking::maskedCardNumber(card.cardCardNo.value_or("")));
    iconView->setImage(banking::bankIcon(card.bankId.value_or("")));
    if (card.isDefault == "1") defaultImage->setImage(ui::Image::named("icon_default"));
    // "0" and "2" each have a mark; with another value stateImage stays as it was, which is empty
    // after prepareForReuse.
    if (card.isUse == "0") {
        stateImage->setImage(ui::Image::named("auditing"));
    } else if (card.isUse == "2") {
        stateImage->setImage(ui::Image::named("unavailbleCard"));
    }
}

void CreditCardCell::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    // A cell made without the layout has no image views, hence the checks.
    if (stateImage) stateImage->setImage(nullptr);
    if (defaultImage) defaultImage->setImage(nullptr);
}

void JXCardCell::registerClass() {
    fnd::Registry::define<JXCardCell>("JXCardCell")
        .method("setcardInfo:", [](JXCardCell& cell, const fnd::Arguments& a) { fillFromEntry(cell, a); });
    ui::LayoutRegistry::add("JXCardCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<JXCardCell>(ui::TableViewCellStyle::Default, "JXCardCell");
        cell->setFrame(ui::Rect(0, 0, 320, 50));
        cell->bgView = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 50));
        cell->imageBg = ui::makeView<ui::ImageView>(ui::Rect(5, 5, 310, 40));
        if (auto bg = ui::Image::named("v2_label_bg.png")) cell->imageBg->setImage(bg->stretchable(5, 5));
        cell->iconView = ui::makeView<ui::ImageView>(ui::Rect(12, 10, 30, 30));
        cell->titleLabel = ui::makeView<ui::Label>(ui::Rect(50, 14, 230, 22));
        cell->checkImageView = ui::makeView<ui::ImageView>(ui::Rect(290, 18, 9, 14));
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{cell->bgView, cell->imageBg, cell->iconView,
                                                             cell->titleLabel, cell->checkImageView}) {
            cell->contentView()->addSubview(v);
        }
        // Gives a new cell its unselected colours and arrow; it must follow the creation of the
        // views, which showState changes.
        cell->showState(false);
        return cell;
    });
}

void JXCardCell::setcardInfo(const ModelBankCard& card) {
    titleLabel->setText(card.cardUserName.value_or("") + " " + banking::maskedCardNumber(card.cardCardNo.value_or("")));
    iconView->setImage(banking::bankIcon(card.bankId.value_or("")));
}

// Selection and highlight share one look through showState, so the later call of either setter
// decides what is shown.
void JXCardCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    showState(selected);
}

void JXCardCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    showState(highlighted);
}

void JXCardCell::showState(bool on) {
    // Selection can be set on a cell whose layout has not filled it. The layout creates bgView
    // together with titleLabel and checkImageView, so this one check covers all three.
    if (!bgView) return;
    bgView->setBackgroundColor(on ? ui::Color::rgb(0x21, 0x47, 0xd4) : ui::Color::clear());
    titleLabel->setTextColor(on ? ui::Color::white() : ui::Color::rgb(0x6f, 0x72, 0x78));
    checkImageView->setImage(ui::Image::named(on ? "v2_right_arrow_selected.png" : "v2_right_arrow_narmal.png"));
}

std::shared_ptr<ui::TableViewCell> CreditCardCell::rowOf(ui::TableView& table, fnd::Object& owner,
                                                         const std::vector<ModelBankCard>& cards, ui::IndexPath path) {
    // The plain fallback cell below carries the same reuse identifier, so a dequeued cell may be
    // of the wrong type; the cast then gives null and the layout is tried again.
    auto cell = std::dynamic_pointer_cast<CreditCardCell>(table.dequeueReusableCell("CreditCardCell"));
    if (!cell) cell = ui::LayoutRegistry::loadAs<CreditCardCell>("CreditCardCell", owner);
    if (!cell) return fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "CreditCardCell");
    // A row beyond the cards, as when the list has shrunk, returns the cell unfilled instead of
    // reading past the end.
    if (size_t(path.row) < cards.size()) cell->setcardInfo(cards[size_t(path.row)]);
    return cell;
}
