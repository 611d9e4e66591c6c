/*
 * Builds a lecture card in code under a layout name and fills it from one record. The registered
 * builder creates the card, picture and labels, so setRecord relies on a cell that came from the
 * layout and not from the bare constructor. A reused cell is simply filled again.
 */
#include "features/personal/points/MyLectureCell.h"

#include "common/ImageCategories.h"
#include "features/personal/points/PointsRules.h"
#include "platform/ui/LayoutRegistry.h"

void MyLectureCell::registerClass() {
    ui::LayoutRegistry::add("MyLectureCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<MyLectureCell>(ui::TableViewCellStyle::Default, kReuseId);
        cell->setFrame(ui::Rect(0, 0, 320, 100));
        // The 90-high card sits 5 below the top of a 100-high cell, which leaves 10 between the
        // cards of neighbouring rows.
        cell->backView = ui::makeView<ui::View>(ui::Rect(10, 5, 300, 90));
        cell->backView->setBackgroundColor(ui::Color::white());
        setCornerRadius(*cell->backView, 6);
        cell->lessonPic = ui::makeView<ui::ImageView>(ui::Rect(5, 5, 80, 80));
        cell->lessonName = ui::makeView<ui::Label>(ui::Rect(95, 5, 200, 20));
        cell->lessonSpeaker = ui::makeView<ui::Label>(ui::Rect(95, 27, 200, 20));
        cell->lessonTime = ui::makeView<ui::Label>(ui::Rect(95, 49, 200, 20));
        cell->lessonAddr = ui::makeView<ui::Label>(ui::Rect(95, 71, 200, 16));
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{cell->lessonPic, cell->lessonName, cell->lessonSpeaker,
                                                             cell->lessonTime, cell->lessonAddr}) {
            cell->backView->addSubview(v);
        }
        cell->contentView()->addSubview(cell->backView);
        return cell;
    });
}

std::string MyLectureCell::pictureUrl(const fnd::Value& lessonPic) {
    return points::newsServiceBase() + "/newsManagePlatform/img/" + points::percentEncode(points::textOf(lessonPic));
}

void MyLectureCell::setRecord(const fnd::Value& record) {
    lessonName->setText(points::textOf(record["lessonName"]));
    lessonSpeaker->setText(points::textOf(record["lessonSpeaker"]));
    lessonTime->setText(points::textOf(record["lessonTime"]));
    lessonAddr->setText(points::textOf(record["lessonAddr"]));
    // Drops the previous lecture's picture first, so that a reused cell does not show it beside
    // the new text.
    lessonPic->setImage(nullptr);
    setImageWithURLString(lessonPic, pictureUrl(record["lessonPic"]));
}
