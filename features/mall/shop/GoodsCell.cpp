/*
 * Builds the goods row in code and fills it from a goods record. The registered layout creates the
 * subviews at fixed places in a 320 by 60 cell; setElements then runs each time the cell is given
 * a goods, so it has to overwrite what the previous one left. The count label is not touched by
 * it.
 */
#include "features/mall/shop/GoodsCell.h"

#include "common/ImageCategories.h"
#include "features/mall/shop/MallRecords.h"
#include "platform/ui/LayoutRegistry.h"

void GoodsCell::registerClass() {
    ui::LayoutRegistry::add("GoodsCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<GoodsCell>(ui::TableViewCellStyle::Default, kReuseId);
        cell->setFrame(ui::Rect(0, 0, 320, 60));
        cell->goodsImageView = ui::makeView<ui::ImageView>(ui::Rect(10, 5, 50, 50));
        cell->nameLabel = ui::makeView<ui::Label>(ui::Rect(70, 6, 170, 22));
        cell->typeLabel = ui::makeView<ui::Label>(ui::Rect(70, 32, 100, 22));
        cell->priceLabel = ui::makeView<ui::Label>(ui::Rect(180, 32, 130, 22));
        cell->countLabel = ui::makeView<ui::Label>(ui::Rect(250, 6, 60, 22));
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{cell->goodsImageView, cell->nameLabel, cell->typeLabel,
                                                             cell->priceLabel, cell->countLabel}) {
            cell->contentView()->addSubview(v);
        }
        return cell;
    });
}

std::string GoodsCell::typeString(const std::string& code) const { return mall::commodityTypeText(code); }

void GoodsCell::setElements(const fnd::Value& record) {
    if (goodsImageView) {
        // Cleared first, so a reused cell whose new goods has no picture address does not keep the
        // earlier picture.
        goodsImageView->setImage(nullptr);
        if (const auto address = mall::pictureAddress(record["id"].stringValue())) {
            // The last path part names the bundle image: "a/b/12.jpg" gives "12.jpg". Without a
            // slash, npos + 1 wraps to 0 and the whole address is used.
            const std::string last = address->substr(address->rfind('/') + 1);
            setImageWithURLString(goodsImageView, *address, ui::Image::named(last));
        }
    }
    if (nameLabel) nameLabel->setText(record["commodityname"].stringValue());
    if (priceLabel) priceLabel->setText(mall::priceText(mall::priceOf(record)));
    if (typeLabel) typeLabel->setText(typeString(record["commoditytype"].stringValue()));
}
