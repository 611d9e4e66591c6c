/*
 * Holds the controls and the two ready-made rows of the bind form, which the registered layout
 * fills in after construction. The screen serves as data source and delegate of its own table,
 * reporting two rows of 44 points and handing back cardCell or pwdCell. A successful submit passes
 * through submitBtnClick, handleUserCardBind and returnToParent in that order.
 */
#pragma once
// "新增预付卡": binds a prepaid card by its number and password ("UserCardBind"). On success the card list
// below is refreshed at once and the form leaves two seconds later.
#include <memory>

#include "app/VarnelViewController.h"
#include "payment/LongNumberField.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class CardAddViewController : public VarnelViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    static constexpr const char* kBind = "UserCardBind";
    static constexpr const char* kNumberPrompt = "请输入预付卡卡号";
    static constexpr const char* kPasswordPrompt = "请输入预付卡密码";
    static constexpr const char* kSubmit = "提交";
    // The name must equal the one registerClass gives the layout, or the control members stay
    // null.
    CardAddViewController() : VarnelViewController("CardAddViewController") {}
    const char* className() const override { return "CardAddViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void submitBtnClick();
    void handleUserCardBind();
    void returnToParent();

    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 44; }

    std::shared_ptr<LongNumberField> cardNumberTxt;
    std::shared_ptr<ui::TextField> cardPwdTxt;
    std::shared_ptr<ui::TableView> infoTbl;
    std::shared_ptr<ui::TableViewCell> cardCell, pwdCell;
    // One background for each row, in row order.
    std::vector<std::shared_ptr<ui::ImageView>> bgviews;
    std::shared_ptr<ui::Button> submitBtn;
};
