#pragma once
// A passenger row of the train passenger book and of the train order form: name, phone, the masked ID number
// and the ID type; its change button shows only while the book is being edited.
#include <memory>
#include <string>

#include "features/travel/train/TrainOrderRules.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class TrainPassengerCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 68;
    explicit TrainPassengerCell(std::string reuseIdentifier);
    const char* className() const override { return "TrainPassengerCell"; }

    void initCellData(const train::LinkManRecord& record);

    std::shared_ptr<ui::Label> name, mobileNo, pid, pidType;
    std::shared_ptr<ui::Button> updateBtn;
    std::shared_ptr<ui::ImageView> updateImageView;
    std::string linkManNum;
};
