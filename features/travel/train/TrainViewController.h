#pragma once
// The train search form: departure and arrival stations (from the station picker, the route history or a
// swap), the day within the bookable days, the train kind and the departure time span; "查询" asks for the
// trains and opens the train list with the first page. The two home-menu forms are this one screen: the
// first offers the help text, the second the user's train orders.
#include <memory>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "features/travel/train/TrainChooserViewController.h"
#include "features/travel/train/TrainCityHistoryViewController.h"
#include "features/travel/train/TrainSearchInfo.h"
#include "features/travel/train/TrainStationListViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/TextField.h"

class TrainFormViewController : public VarnelViewController,
                                public SearchCityResutReturnDelegte,
                                public TrainTypeViewDlegate,
                                public TrainOutTimeViewDlegate,
                                public TrainCityHistoryDelegate {
public:
    static constexpr const char* kInsureCostDefault = "5";
    static constexpr const char* kWholeDayLabel = "00:00 - 24:00 (整天)";
    static constexpr const char* kOrderHistoryScreen = "TrainOrderHistoryViewController";

    void viewDidLoad() override;
    void viewDidUnload() override;

    void selectOutCity();
    void selectArrCity();
    void goCityHistory();
    void exchangeCity();
    void selectOutDate();
    void confirmDate();
    void selectTrainType();
    void selectOutTime();
    void readAgreement();
    void searchTrain();
    void showOrderList();

    void searchCityResultReturn(const std::string& stationName) override;
    void didSelectedCity(const fnd::Value& route) override;
    void didSelectedTyainType(const std::vector<std::string>& choice) override;
    void didSelectedTyainOutTime(const std::vector<std::string>& choice) override;
    // The first page of trains found: the list opens with it.
    void showTrains(const fnd::Value& payload);

    // Opens the train list with the first page of trains and the insurance cost.
    void handleGetTrainNumberInfo(const fnd::Array& trains, const std::string& cost);
    // Adds the route the two station fields show to the route history.
    void addTrainCityToHistory();

    std::shared_ptr<ui::TextField> outcityValue, arrcityValue, outdateValue, typeValue, outtimeValue;
    fnd::Date outDate;
    std::string trainType;
    std::string outTime;
    std::string selectIndex;
    std::shared_ptr<TrainSearchInfo> trainSearchInfo;
    std::shared_ptr<ui::View> dateView;
    std::shared_ptr<ui::DatePicker> datePicker;
    std::shared_ptr<ui::Button> nextBtn;

protected:
    struct Variant {
        bool helpButton = false;       // the help text "train" on the bar
        bool orderListButton = false;  // "我的订单" on the bar
    };
    explicit TrainFormViewController(Variant variant) : variant_(variant) {}

private:
    void createDatePicker();
    void showSelectView(const std::shared_ptr<ui::View>& sheet, bool shouldShow);
    void pushScreen(const std::shared_ptr<ui::ViewController>& screen);
    std::shared_ptr<ui::TextField> fieldRow(double y, const std::string& title, ui::Control::Action action);

    Variant variant_;
    fnd::Date loadMoment_;
};

class TrainViewController : public TrainFormViewController {
public:
    TrainViewController() : TrainFormViewController(Variant{true, false}) {}
    const char* className() const override { return "TrainViewController"; }
    static void registerClass();
};

class TrainSearchViewController : public TrainFormViewController {
public:
    TrainSearchViewController() : TrainFormViewController(Variant{false, true}) {}
    const char* className() const override { return "TrainSearchViewController"; }
    static void registerClass();
};
