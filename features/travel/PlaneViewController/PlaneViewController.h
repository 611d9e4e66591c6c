#pragma once
// The plane ticket form: departure and arrival airports from the airport picker (never the same one), a
// departure day from today on, and "搜索" that opens the flight list with the search; "我的订单" opens the
// plane order history.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "common/CustomTextField.h"
#include "common/DatePickerView.h"
#include "common/PickerShadowView.h"
#include "features/travel/PlaneViewController/AirportViewController.h"
#include "platform/ui/Button.h"

class PlaneViewController : public VarnelViewController,
                            public ui::TextFieldDelegate,
                            public AirportViewControllerDelegate,
                            public DatePickerViewViewDelegate {
public:
    static constexpr const char* kStartPrompt = "请选择出发机场";
    static constexpr const char* kEndPrompt = "请选择到达机场";
    static constexpr const char* kDatePrompt = "请选择出发日期";

    const char* className() const override { return "PlaneViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    // No keyboard: the field's tag opens its picker (1 departure, 2 arrival, 3 and above the date sheet).
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void showPickerView();
    void datePickerView(DatePickerView& picker, fnd::Date selectedDate) override;
    std::optional<fnd::Date> datePickerViewMinDate(DatePickerView&) override;
    void datePickerViewHide(ui::View& picker) override;
    void airportViewControllerSelectAirport(AirportViewController& picker, const std::string& airportName,
                                            const std::string& airportCode, bool isStartPlace) override;

    // The first missing value's prompt shows; true when the search can go.
    bool checkArgs();
    void submitAction();
    void goOrderHistory();
    // The search the flight list gets.
    fnd::Dictionary searchArgs() const;

    std::shared_ptr<CustomTextField> startTextField, endTextField, dateTextField;
    std::shared_ptr<ui::Button> submitBtn;
    std::string startCode, endCode;
    std::shared_ptr<PickerShadowView> pickerShadowView;

private:
    void openAirports(bool isStartPlace);
};
