#pragma once
// "预付卡列表": the prepaid cards bound to the account, asked for each time the list comes into view. A row
// expands to its actions: "合并" (into the account, with the card's password), "解绑" and "余额". The last
// card is the merged account unless it cannot be merged; its only action is "余额".
#include <memory>
#include <vector>

#include "app/VarnelViewController.h"
#include "app/road/Request.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "protocol/ModelCard.h"

class CardManagerViewController : public VarnelViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kList = "GetUserCardList";
    static constexpr const char* kBalance = "UserCardBalanceEnquiry";
    static constexpr const char* kAccount = "DravikAcctEnquiry";
    static constexpr const char* kMerge = "UserCardMerger";
    static constexpr const char* kUnbind = "UserCardUnBind";
    static constexpr const char* kPasswordPrompt = "请输入预付卡密码";
    static constexpr int kArrowTag = 100;  // the row's arrow: this plus the row
    static constexpr double kRowHeight = 68, kExpandedHeight = 92;
    CardManagerViewController() : VarnelViewController("CardManagerViewController") {}
    const char* className() const override { return "CardManagerViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void refresh() { sendRequest(); }
    void sendRequest();
    void gotoAddCard();
    void arrowClick(int tag);
    void balanceClick();
    void combineClick() { showPasswordInput(); }
    void combineSubmit();
    void passwordCacelBtnClick() { hidePasswordInput(); }
    void unbindClick();
    void reloadTableData();

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return int(cardArray.size()); }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath path) override {
        return path.row == selectedIndex ? kExpandedHeight : kRowHeight;
    }
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    std::vector<ModelCard> cardArray;
    int selectedIndex = -1;
    std::shared_ptr<ui::TableView> ctableView;
    std::shared_ptr<ui::View> passwordView;
    std::shared_ptr<ui::TextField> passwordTxt;
    std::shared_ptr<ui::Button> submitBtn, passwordCancelBtn;

private:
    void showPasswordInput();
    void hidePasswordInput();
    // The card of the expanded row, when there is one.
    const ModelCard* selectedCard() const;
    // Sends a request of the list with the session's "mobileNo" first, after its business switch.
    // Sends one of the screen's requests: the session's number, the fields (made at send time, after the
    // switch), the loading text; a reply that passes goes to handleReply.
    void postFilled(const char* name, road::Request::Fill fields, const char* loading);
    void post(const char* name, fnd::Dictionary fields, const char* loading);
    void handleReply(const std::string& application, const fnd::Value& reply);
};
