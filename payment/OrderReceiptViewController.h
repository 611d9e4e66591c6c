#pragma once
// "签购单": the electronic sales receipt of the card payment just made: trade type, terminal, time, card
// number, receiving account, amount and trace from the payment's print text, the cardholder's signature,
// and a small map of the place of payment (hidden when the phone has no position). "保存" keeps it as a
// picture in the photo album, "完成" finishes; both end at the root with the current order cleared.
//
// The opener sets printInfo and signImg and pushes the screen while the current order still holds the paid
// order: the receiving account and the amount are read from it when the screen first shows, then the order
// is cleared.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/VarnelViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MapView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

class OrderReceiptViewController : public VarnelViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr double kReceiptHeight = 504;
    static constexpr double kMapSpanMeters = 1304.672;

    OrderReceiptViewController() : VarnelViewController("OrderReceiptViewController") {}
    const char* className() const override { return "OrderReceiptViewController"; }

    static void registerClass();

    // The value of the key in a print text of items "name value" joined by ",": the first item with a name
    // and a value whose name contains the key; empty when none has.
    static std::string getValueFromPrintInfoByKey(const std::string& printInfo, const std::string& key);
    // The brand in the receipt's headings: the display name without "商务版".
    static std::string brandName();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void initUI();
    // "保存": the receipt as a picture into the photo album.
    void leftBarButtonTapped();
    void imageDidFinishSaving(const std::optional<std::string>& error);
    // "完成": to the root screen, the order cleared.
    using VarnelViewController::showInfo;
    void showInfo() override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(tableData.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 48; }

    std::string printInfo;
    ui::ImagePtr signImg;
    std::vector<std::pair<std::string, std::string>> tableData;

    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::Label> orderReceiptTitleLabel, orderReceiptAddLabel, transTypeLabel, transSiteNoLabel,
        transTimeLabel, paymentAccountLabel, receiveAccountLabel, transAmountLabel, transSerialLabel;
    std::shared_ptr<ui::ImageView> signImgView;
    std::shared_ptr<ui::MapView> mapView;
    std::shared_ptr<ui::TableView> receiptTbl;

private:
    void sizeReceipt();

    bool orderRead_ = false;
    std::string receiveAccount_;
    std::string amount_;
};
