/*
 * Stacks six labels and fills them from one violation record, with the wording left to
 * traffic::violationTexts().
 */
#include "features/life/TrafficFinesViewController/TrafficListViewController/TrafficListCell.h"

#include "features/life/TrafficFinesViewController/TrafficRules.h"

TrafficListCell::TrafficListCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    double y = 8;
    // Tops run 8, 34, 60 up to 138, so the last label ends at 162, inside kHeight of 171.
    for (auto* label : {&fineTimeLabel, &degreeLabel, &fineAmtLabel, &lateFineLabel, &addressLabel, &reasonLabel}) {
        *label = std::make_shared<ui::Label>(ui::Rect{15, y, 290, 24});
        contentView()->addSubview(*label);
        y += 26;
    }
}

void TrafficListCell::setItemInfo(const fnd::Value& record) {
    const auto texts = traffic::violationTexts(record);
    // Must keep the order and count of violationTexts(), as texts are matched by index.
    const std::shared_ptr<ui::Label> labels[] = {fineTimeLabel, degreeLabel,  fineAmtLabel,
                                                 lateFineLabel, addressLabel, reasonLabel};
    for (size_t i = 0; i < texts.size(); ++i) labels[i]->setText(texts[i]);
}
