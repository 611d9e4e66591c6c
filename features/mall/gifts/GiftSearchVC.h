#pragma once
// The date-range search of the sent (giftType 0) or received (1) gift packs: two date fields edited with a
// date picker, 30 days back to today at first; a search pushes the list of the period's packs.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

class GiftSearchVC : public VarnelViewController, public ui::TextFieldDelegate {
public:
    static constexpr double kDefaultPeriodSeconds = 2592000;  // 30 days

    GiftSearchVC() : VarnelViewController("GiftSearchVC") {}
    const char* className() const override { return "GiftSearchVC"; }
    static void registerClass();

    void viewDidLoad() override;
    void textFieldDidBeginEditing(ui::TextField& field) override;

    void searchGift();
    void doneEditing();
    void cancelEditing();
    // -1 when the first "yyyy-MM-dd" date is later, 0 when equal, 1 when earlier.
    int compareDate(const std::string& first, const std::string& second) const;

    int giftType = 0;
    std::shared_ptr<ui::TextField> txtFeildStartDate, txtFeildEndDate;
    std::shared_ptr<ui::DatePicker> customInput, datePicker;
    std::shared_ptr<ui::Toolbar> accessoryView;
};
