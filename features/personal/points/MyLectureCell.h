#pragma once
// One lecture the user holds: name, speaker, time, place and its picture, on a rounded card.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class MyLectureCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "MyLectureCell";

    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "MyLectureCell"; }
    // The layout "MyLectureCell".
    static void registerClass();
    // The news service's address of a lecture picture.
    static std::string pictureUrl(const fnd::Value& lessonPic);

    void setRecord(const fnd::Value& record);

    std::shared_ptr<ui::Label> lessonName, lessonSpeaker, lessonTime, lessonAddr;
    std::shared_ptr<ui::ImageView> lessonPic;
    std::shared_ptr<ui::View> backView;
};
