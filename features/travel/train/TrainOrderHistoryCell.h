#pragma once
// One order of the train order history: train, stations, times, day, state and amount; the state picks the
// state text's colour and the row's background picture.
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class TrainOrderHistoryCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 100;
    explicit TrainOrderHistoryCell(std::string reuseIdentifier);
    const char* className() const override { return "TrainOrderHistoryCell"; }

    void initCellData(const fnd::Value& order);

    std::shared_ptr<ui::Label> trainNo, outCity, arrayCity, goTime, toTime, goDate, state, amount;
    std::shared_ptr<ui::ImageView> stateBackground;  // empty for a state the row does not know
};
