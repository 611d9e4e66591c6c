#pragma once
// The passenger editor: adds a passenger to the user's book on the server ("SaveLinkManInfo") or changes one
// ("UpdateLinkManInfo"); it checks the name, ID number and phone first and closes itself a second after the
// server's confirmation. Callers refresh their lists when they show again.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "common/JXTextField.h"
#include "features/travel/train/TrainOrderRules.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/PickerView.h"

class TrainPassengerAddViewController : public VarnelViewController,
                                        public ui::PickerViewDataSource,
                                        public ui::PickerViewDelegate,
                                        public ui::ActionSheetDelegate {
public:
    static constexpr const char* kNamePrompt = "请输入乘客姓名";
    static constexpr const char* kPidPrompt = "请输入证件号码";
    static constexpr const char* kPhonePrompt = "请输入手机号码";
    static constexpr int kSheetTag = 1900;

    const char* className() const override { return "TrainPassengerAddViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    void showPickView();
    void maleBtnTouchDown();
    void femaleBtnTouchDown();
    void savePassengerInfo();
    // True when the field's text is not acceptable as a name.
    bool checkUserRealName(const ui::TextField& field) const;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return int(pidTypes.size()); }
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int) override;
    void pickerViewDidSelectRow(ui::PickerView&, int row, int) override { pickerSelectedIndex = row; }
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int index) override;

    std::optional<train::LinkManRecord> passengerInfo;  // none: a new passenger
    std::vector<std::string> pidTypes;
    int pickerSelectedIndex = 0;
    bool isMale = true;
    std::shared_ptr<JXTextField> name, pidType, pid, mobileNo;
    std::shared_ptr<ui::Button> pidTypeBtn, maleBtn, femaleBtn, saveBtn;
    std::shared_ptr<ui::PickerView> pidTypePickView;

private:
    void savePassenger();
};
