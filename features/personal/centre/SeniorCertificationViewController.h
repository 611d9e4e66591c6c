#pragma once
// Senior certification: a real-name user binds a credit card read from the card reader. Not applied yet
// (session "vipCert" "0"): the name, mobile number and masked identity number with a card row and "提交";
// applied (any other value, also none): the same rows read-only, and the state queried from the server.
// The card and identity numbers go to the server as they are (its format), and are shown masked only.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/Checks.h"
#include "features/personal/centre/TextCell.h"
#include "payment/CardRead.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

class SeniorCertificationViewController : public VarnelViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate,
                                          public ui::AlertViewDelegate {
public:
    static constexpr const char* kQuery = "SeniorRealNameAuth";
    static constexpr const char* kApply = "VipCertificat";
    static constexpr const char* kApplyReply = "VipCertificat.Req";
    static constexpr size_t kMinCardLength = 10;

    SeniorCertificationViewController() : VarnelViewController("SeniorCertificationViewController") {}
    const char* className() const override { return "SeniorCertificationViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    void requestSeniorInfo();
    // Reads a card number from the reader into the card row.
    void readCard();
    void saveInfo();
    void handelSeniorRealNameAuth(const fnd::Value& reply);
    void handelVipCertificat();
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return notAuthen ? 2 : 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return section == 0 ? 4 : 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    // The card row's field (made on first use, kept for the screen's life).
    std::shared_ptr<TextCell> cardCell();
    // The number read from the card: kept in full for the application, shown masked in the card row.
    void setCardNumber(const std::string& number);
    const std::string& cardNumber() const { return cardNumber_; }

    bool notAuthen = false;
    std::shared_ptr<ui::TableView> tableView;
    std::string certPid;

private:
    road::MessageSink answerAlert();
    std::shared_ptr<TextCell> cardCell_;
    std::string cardNumber_;
    // The card row shows " " until the query has answered.
    bool queryAnswered_ = false;
    CardRead cardRead_;  // the card-number read of the form
};
