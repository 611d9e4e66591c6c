#pragma once
// The row of one bound bank card in the card lists (layout "CreditCardCell", whose root is the cell), filled
// with setcardInfo: and a card: bank icon, masked number, holder, and the default and state marks.
#include <memory>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelBankCard.h"

class CreditCardCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 80;
    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "CreditCardCell"; }
    // The class (with "setcardInfo:" taking a list entry) and the layout of the same name.
    static void registerClass();

    void setcardInfo(const ModelBankCard& card);
    // Lists reuse rows: the marks of the card shown before go.
    void prepareForReuse() override;
    // The list's row for the path: a reused or newly loaded cell (reuse identifier "CreditCardCell") with the
    // card of that row, or a plain cell when the layout is missing.
    static std::shared_ptr<ui::TableViewCell> rowOf(ui::TableView& table, fnd::Object& owner,
                                                    const std::vector<ModelBankCard>& cards, ui::IndexPath path);

    std::shared_ptr<ui::ImageView> iconView;
    std::shared_ptr<ui::Label> bankNameLbl, cardNoLbl, nameLbl;
    std::shared_ptr<ui::ImageView> backImage, stateImage, defaultImage;
};

// The row of a bound credit card in the credit-card list (layout "JXCardCell"): "holder masked-number" and the
// bank icon; selected or highlighted it turns blue with a white title.
class JXCardCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "JXCardCell"; }
    static void registerClass();

    void setcardInfo(const ModelBankCard& card);
    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;

    std::shared_ptr<ui::View> bgView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::ImageView> checkImageView, imageBg, iconView;

private:
    void showState(bool on);
};
