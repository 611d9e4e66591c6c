#pragma once
// The card-to-card transfers "极速转账" and "ATM转账": a form of rows (names, the payee's card twice, the
// amount), chosen by the menu entry's "transType" (0, 1 or 2); the payee's card can be read with the
// reader. After a confirmation the form writes a card-only order and hands it to the order payment screen.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/VarnelViewController.h"
#include "common/FieldJoin.h"
#include "payment/CardRead.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"

class SuperTransViewController : public VarnelViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextViewDelegate,
                                 public ui::AlertViewDelegate {
public:
    static constexpr int kEditorTagBase = 200;
    static constexpr int kSwipeTagBase = 100;
    static constexpr size_t kEditorLimit = 25;
    static constexpr const char* kCardRow = "收款人卡号";
    static constexpr const char* kCardAgainRow = "收款人卡号(确认)";
    static constexpr const char* kAmountRow = "转账金额";
    // A card number of fewer than 12 or more than 19 digits.
    static constexpr const char* kBadCardNumber = "请输入正确的银行卡号";

    const char* className() const override { return "SuperTransViewController"; }

    static void registerClass();

    // An amount typed in yuan, with or without "￥" and "元", as fen: read as an exact decimal and rounded
    // once to the nearest fen (half up); nothing for a text that is not an amount.
    static std::optional<int64_t> amountFen(std::string_view text);
    // "12.50" for 1250.
    static std::string yuanText(int64_t fen);
    // The text without spaces is empty.
    static bool valueIsEmpty(std::string_view text);
    // The text without spaces holds decimal digits only.
    static bool decimalCheck(std::string_view text);
    // One space appended when the length is 4 or 9 modulo 10.
    static std::string perForthAddWhiteSpace(const std::string& text);
    // The digits in groups of four separated by single spaces.
    static std::string perForthAddWhiteSpace2(const std::string& text);

    void setMenuItem(const fnd::Value& entry);
    void viewDidLoad() override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    // A drag of the form ends the editing of the row being typed in.
    void scrollViewDidEndDragging(ui::ScrollView& scroll, bool willDecelerate) override;

    // The keyboard of a row's editor: the decimal pad for the amount, the number pad for the two card rows,
    // the ASCII keyboard for the payer's identity number, the default one for names.
    static ui::KeyboardType keyboardForRow(std::string_view title);

    bool textViewShouldBeginEditing(ui::TextView& editor) override;
    bool textViewShouldChangeText(ui::TextView& editor, fnd::text::Range range, const std::string& text) override;
    void textViewDidEndEditing(ui::TextView& editor) override;

    void swipGetCardNo();
    void submitAction();
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    // The row's content by title; empty when there is no such row.
    std::string content(std::string_view title) const;

    struct Row {
        std::string title;
        std::string content;  // the amount row: fen; other rows: the text without spaces
    };
    std::vector<Row> listArray;
    int transType = -1;
    bool isDragging = false;
    std::shared_ptr<ui::TableView> tableView;
    std::string cardNo;
    std::shared_ptr<ui::TextView> edittingTextView;

private:
    std::string rowTitle(int row) const;
    void setContent(std::string_view title, std::string value);
    void showCardNumber(const std::string& number);
    void fillOrder();
    // The order's remark of the business, or the refusal of a typed name holding the "," that joins it.
    FieldJoin::Joined remark() const;

    CardRead cardRead_;  // the card-number read of the form
};
