#pragma once
// One traffic violation: when, the points, the fine, the late fee, where and why.
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class TrafficListCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 171;

    explicit TrafficListCell(std::string reuseIdentifier = {});
    const char* className() const override { return "TrafficListCell"; }

    void setItemInfo(const fnd::Value& record);

    std::shared_ptr<ui::Label> fineTimeLabel, degreeLabel, fineAmtLabel, lateFineLabel, addressLabel, reasonLabel;
};
