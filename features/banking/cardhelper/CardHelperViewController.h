#pragma once
// "信用卡助手": the card-issuing banks' text-message and telephone services, from the bank lists in the
// bundle ("BankList" and one property list per bank). A bank may first ask whether its message service is
// open; then its services: a ready message goes to the composer, a message with pieces to type opens the
// form, and a bank's number may be called. Nothing goes to the server.
#include <memory>

#include "features/banking/cardhelper/MessageSendViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class CardHelperViewController : public MessageSendViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::AlertViewDelegate,
                                 public ui::ActionSheetDelegate {
public:
    // The assistant's alerts, told apart by tag.
    enum AlertTag { CallOnly = 1, MessageOnly = 2, MessageOrCall = 3, OpenQuestion = 4, CallConfirm = 5, Carrier = 6 };
    static constexpr const char* kCarrierTitle = "请选择通信运营商";
    CardHelperViewController() : MessageSendViewController("CardHelperViewController") {}
    const char* className() const override { return "CardHelperViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(data.count()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 40; }
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 40; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override { return sectionView; }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // Asks the bank's question when it has one; false when it has none.
    bool showOpenFlow(const fnd::Value& bank);
    void showBankFunctions();
    void showActionSheet(const std::string& title, const std::vector<std::string>& buttons);
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    // The message of one service: straight to the composer when it is one fixed text, else the form.
    void checkSendMessage(const fnd::Value& function);
    // The number a message goes to: the bank's own, from the service or the operator entry chosen from its
    // list; the phone's network operator never changes it.
    void checkCarrier(fnd::Value& function) const;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    fnd::Value data;          // the banks: "name" and "plist"
    fnd::Value selectedBank;  // the chosen bank's file
    int selectedFunctionIndex = 0;
    std::shared_ptr<ui::TableView> listview;
    std::shared_ptr<ui::View> sectionView;
    std::shared_ptr<ui::ImageView> headerBgView, bg1, bg2;
    std::shared_ptr<ui::Label> declare, introduceLable, headerLabel;

private:
    // The message or the form for a service, without the operator step.
    void openMessage(const fnd::Value& function);
    void callConfirmation(const fnd::Value& phone);
};

// A bundle property list by resource name (a name that leaves the bundle finds nothing); nil when missing.
fnd::Value bankHelperPlist(const std::string& name);
