#pragma once
// The train order form: the chosen train, one bookable seat class, the passengers from the passenger book, the
// contact person and the price; "SaveTrainOrderInfo" books the order (once at a time) and the server's amount
// goes to payment.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "common/JXLabel.h"
#include "common/JXTextField.h"
#include "common/ZkPickContactsInfo.h"
#include "features/travel/train/TrainOrderRules.h"
#include "features/travel/train/TrainPassengerViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class TrainOrderViewController : public VarnelViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextFieldDelegate,
                                 public TrainPassengerReceiver {
public:
    static constexpr int kSeatTagBase = 100000;
    static constexpr int kDeleteTagBase = 10000;
    static constexpr int kContactTagBase = 100000;
    static constexpr const char* kAddPassengerRow = "添加乘客";

    const char* className() const override { return "TrainOrderViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    // The train record of the train list (with outDate and insureCost added).
    void setTrainInfo(const fnd::Value& info) { trainInfo = info; }
    void insertPassengers(const fnd::Array& passengers) override;
    void calculatePrice();
    void refreshViewFrame(int count);
    // The seat class of that row is chosen.
    void radioButtonCheck(int index);
    // The passenger of that row leaves the order.
    void deletePassenger(int index);
    void selectContactInfo();
    void saveTrainOrderInfo();

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView& table, int) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    fnd::Value trainInfo;
    fnd::Array visibleSeats;
    int selectedSeatIndex = 0;
    fnd::Array passengersList;
    std::vector<std::string> contactList{"", ""};
    double passengerViewOriginalHeight = 0, passengerTableViewOriginalHeight = 0, contactViewOrignalY = 0;

    std::shared_ptr<JXLabel> trainNoLabel, outCityLabel, arrCityLabel, trainDateLabel, outTimeLabel, arrTimeLabel;
    std::shared_ptr<ui::Label> passengerLabel, totalPriceLabel;
    std::shared_ptr<ui::TableView> seatTableView, passengerTableView, contactTableView;
    std::shared_ptr<ui::View> passengerAddView, contactView, submitView;
    std::shared_ptr<ui::ScrollView> scrollView;

private:
    const fnd::Value* chosenSeat() const;
    std::string outDay() const;
    // The order's fields once the form passes its checks; nothing (and the refusal shown) otherwise.
    std::optional<fnd::Dictionary> orderFields();
    // Hands the booked order to payment.
    void payOrder(const fnd::Value& reply);
    std::shared_ptr<ZkPickContactsInfo> contactPicker_;
};
