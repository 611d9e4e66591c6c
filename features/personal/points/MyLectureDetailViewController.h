#pragma once
// One lecture the user holds, in full, with its picture; sends nothing else.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class MyLectureDetailViewController : public VarnelViewController {
public:
    const char* className() const override { return "MyLectureDetailViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    fnd::Value lecture;
    std::shared_ptr<ui::Label> lessonName, lessonSpeaker, lessonTime, lessonAddr, lessonId, pnumber;
    std::shared_ptr<ui::ImageView> lessonPic;
    std::shared_ptr<ui::View> infoView;
};
