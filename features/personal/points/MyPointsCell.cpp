/*
 * Registers a builder for the points history's cell and fills the cell from a record. The labels
 * exist only in cells made by that builder, so setRecord must not be called on a bare one. Type,
 * amount and colour follow from the record's "tradetag" through the shared points rules.
 */
#include "features/personal/points/MyPointsCell.h"

#include "app/VarnelViewController.h"
#include "features/personal/points/PointsRules.h"
#include "platform/ui/LayoutRegistry.h"

void MyPointsCell::registerClass() {
    ui::LayoutRegistry::add("MyPointsCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<MyPointsCell>(ui::TableViewCellStyle::Default, kReuseId);
        cell->setFrame(ui::Rect(0, 0, 300, 70));
        cell->tradeName = ui::makeView<ui::Label>(ui::Rect(10, 8, 90, 21));
        cell->name = ui::makeView<ui::Label>(ui::Rect(100, 8, 110, 21));
        cell->pointsUse = ui::makeView<ui::Label>(ui::Rect(210, 8, 80, 21));
        cell->pointsLeft = ui::makeView<ui::Label>(ui::Rect(10, 40, 140, 21));
        cell->date = ui::makeView<ui::Label>(ui::Rect(160, 40, 130, 21));
        for (const ui::ViewPtr& v :
             std::vector<ui::ViewPtr>{cell->tradeName, cell->name, cell->pointsUse, cell->pointsLeft, cell->date}) {
            cell->contentView()->addSubview(v);
        }
        return cell;
    });
}

void MyPointsCell::setRecord(const fnd::Value& record, VarnelViewController& screen) {
    tradeName->setText(points::tradeName(record["tradetag"]));
    name->setText(points::textOf(record["transname"]));
    pointsLeft->setText(points::textOf(record["pointbalance"]));
    // The conversion belongs to the screen, which is why it is passed in; a date it cannot convert
    // shows as empty.
    date->setText(screen.stringToDateToStringFormat1(points::textOf(record["localdate"])).value_or(""));
    pointsUse->setText(points::pointsUseText(record["tradetag"], record["pointamt"]));
    // Set on each fill, since a reused cell may still carry the other colour.
    pointsUse->setTextColor(points::amountUnsigned(record["tradetag"]) ? ui::Color::darkGray() : deductionColor());
}
