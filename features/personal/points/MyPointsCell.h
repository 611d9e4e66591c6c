#pragma once
// One points record in the history: the points type, the transaction, the balance after it, its date and
// the amount (a deduction with a minus in the row's amount colour, else unsigned in dark grey).
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class VarnelViewController;

class MyPointsCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "MyPointsCell";
    // The amount colour of a deduction.
    static ui::Color deductionColor() { return ui::Color::rgb(230, 66, 57); }

    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "MyPointsCell"; }
    // The layout "MyPointsCell".
    static void registerClass();

    // The screen turns the date.
    void setRecord(const fnd::Value& record, VarnelViewController& screen);

    std::shared_ptr<ui::Label> tradeName, name, pointsLeft, date, pointsUse;
};
