/*
 * Lays out one lecture record as a picture above a panel of captioned lines. The record is read
 * once, in viewDidLoad, so the screen that opens this one must set it before the view loads; a
 * later change to it does not reach the labels.
 */
#include "features/personal/points/MyLectureDetailViewController.h"

#include "common/ImageCategories.h"
#include "features/personal/points/MyLectureCell.h"
#include "features/personal/points/PointsRules.h"
#include "platform/foundation/Registry.h"

void MyLectureDetailViewController::registerClass() {
    fnd::Registry::define<MyLectureDetailViewController>("MyLectureDetailViewController");
}

void MyLectureDetailViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("课程详情");
    const double width = view()->bounds().size.width;
    lessonPic = ui::makeView<ui::ImageView>(ui::Rect(10, 10, width - 20, 140));
    view()->addSubview(lessonPic);
    infoView = ui::makeView<ui::View>(ui::Rect(10, 160, width - 20, 190));
    setCornerRadius(*infoView, 6);
    view()->addSubview(infoView);
    double y = 5;
    // Adds a caption with its value label beside it, moves y on by 30 and returns the value label.
    // The six rows start at 5 to 155, so the last ends at 176, inside the panel's 190.
    auto row = [&](const char* caption) {
        auto left = ui::makeView<ui::Label>(ui::Rect(10, y, 80, 21));
        left->setText(caption);
        auto value = ui::makeView<ui::Label>(ui::Rect(90, y, width - 120, 21));
        infoView->addSubview(left);
        infoView->addSubview(value);
        y += 30;
        return value;
    };
    lessonName = row("课程名称:");
    lessonSpeaker = row("主讲人:");
    lessonId = row("课程编号:");
    pnumber = row("听课证号:");
    lessonTime = row("课程时间:");
    lessonAddr = row("课程地点:");
    lessonName->setText(points::textOf(lecture["lessonName"]));
    lessonSpeaker->setText(points::textOf(lecture["lessonSpeaker"]));
    lessonId->setText(points::textOf(lecture["lessonId"]));
    pnumber->setText(points::textOf(lecture["pnumber"]));
    lessonTime->setText(points::textOf(lecture["lessonTime"]));
    lessonAddr->setText(points::textOf(lecture["lessonAddr"]));
    setImageWithURLString(lessonPic, MyLectureCell::pictureUrl(lecture["lessonPic"]));
}
