#pragma once
// The query form of the card purchases: a date range (30 days ending today when it opens), then
// "OFKMOrderInfo" and the order list.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class ShoppingCardRecordViewController : public VarnelViewController {
public:
    static constexpr double kRangeSeconds = 2592000;

    const char* className() const override { return "ShoppingCardRecordViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // The picker's day into the field being edited, which then loses the focus.
    void doneEditing();
    void cancelEditing();
    void nextAction();

    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::TextField> startDate, endDate;
    std::shared_ptr<ui::Button> nextBtn;
    std::shared_ptr<ui::DatePicker> customInput;
    std::shared_ptr<ui::View> accessoryView;
};
