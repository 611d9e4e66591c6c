#pragma once
// One utility payment record: account, amount ("35.80元" as the server wrote it), order number and state.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class PublicPayCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 100;

    explicit PublicPayCell(std::string reuseIdentifier = {});
    const char* className() const override { return "PublicPayCell"; }

    // The record's texts in label order: account, amount, order number, state.
    static std::vector<std::string> recordTexts(const fnd::Value& record);
    void setCellValue(const fnd::Value& record);

    std::shared_ptr<ui::Label> account, money, orderId, state;

private:
    void setLabelTextColor(const ui::Color& color);
};
