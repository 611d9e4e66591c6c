/*
 * One form serves three kinds of transfer: transType picks an entry of a fixed table, and the
 * entry decides the rows, the help text and the merchant and product of the order. listArray holds
 * what was entered: an editor writes its text there when editing ends, cells are drawn from it,
 * and the checks, the confirmation and the order look it up by row title. The menu entry has to be
 * set before the view loads, because the rows are built then. Submitting checks the rows and asks
 * in an alert; consent builds the order from the same rows and passes it to road::pay.
 */
#include "payment/SuperTransViewController.h"

#include "app/road/OrderForm.h"
#include <algorithm>

#include "common/ImageCategories.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"
#include "reader/manager/QmPOSManager.h"

namespace {

// Row titles are also keys: content, setContent, the keyboard choice and the checks find a row by
// comparing these texts, so the same constant has to be used everywhere.
constexpr const char* kPayerNameRow = "转出卡持卡人姓名";
constexpr const char* kPayerIdRow = "转出卡持卡人身份证号";
constexpr const char* kPayeeNameRow = "收款人姓名";
// The dismissal callback recognises the confirmation by this title, so another alert that reports
// to this screen needs a different one.
constexpr const char* kConfirmTitle = "友情提醒";

// What differs between the transfers; the rows stand in the order in which they are shown.
struct Business {
    const char* title;
    const char* helpKey;
    std::vector<const char*> rows;
    const char* merchantId;
    const char* productId;
};

// transType is the index into the table, so the order of the entries is tied to the menu's
// numbers. Any other number, such as the initial -1, gives null: the form then has no input rows
// and submitting does nothing.
const Business* business(int transType) {
    static const Business kBusinesses[] = {
        {"极速转账", "superTransfer",
         {kPayerNameRow, kPayerIdRow, kPayeeNameRow, SuperTransViewController::kCardRow,
          SuperTransViewController::kCardAgainRow, SuperTransViewController::kAmountRow},
         "0002000005", "0000000002"},
        {"ATM转账", "ATMTransfer",
         {SuperTransViewController::kCardRow, SuperTransViewController::kCardAgainRow,
          SuperTransViewController::kAmountRow},
         "0007000002", "0000000000"},
        {"极速转账", "ZkTransfer",
         {kPayeeNameRow, SuperTransViewController::kCardRow, SuperTransViewController::kCardAgainRow,
          SuperTransViewController::kAmountRow},
         "0003000008", "0000000000"},
    };
    // The 3 repeats the number of entries above and has to grow with them, or a new entry is never
    // reached.
    return transType >= 0 && transType < 3 ? &kBusinesses[transType] : nullptr;
}

// Removes the plain space character only; tabs and other blanks stay in the text.
std::string withoutSpaces(std::string_view text) { return fnd::text::replaceAll(text, " ", ""); }

}  // namespace

void SuperTransViewController::registerClass() {
    VarnelViewController::registerClass();
    // The swipe button of the card row calls its action by name, so the name registered here and
    // the one given to addTarget have to stay the same.
    fnd::Registry::define<SuperTransViewController>("SuperTransViewController")
        .method("setMenuItem:", [](SuperTransViewController& s, const fnd::Arguments& a) { s.setMenuItem(a.at(0)); })
        .method("swipGetCardNo:", [](SuperTransViewController& s, const fnd::Arguments&) { s.swipGetCardNo(); });
}

// The two signs are removed wherever they stand and the blanks around the rest are trimmed
// afterwards, so "￥ 12.50 元" is read as 12.50 and gives 1250.
std::optional<int64_t> SuperTransViewController::amountFen(std::string_view raw) {
    const std::string text = fnd::text::replaceAll(fnd::text::replaceAll(raw, "￥", ""), "元", "");
    return Money::typedFen(fnd::text::trimWhitespace(text));
}

std::string SuperTransViewController::yuanText(int64_t fen) { return Money::yuanText(fen); }

bool SuperTransViewController::valueIsEmpty(std::string_view text) { return withoutSpaces(text).empty(); }

// An empty text passes, because no foreign character is found in it; submitAction therefore
// refuses empty rows before it comes to this check.
bool SuperTransViewController::decimalCheck(std::string_view text) {
    return withoutSpaces(text).find_first_not_of("0123456789") == std::string::npos;
}

// Four digits and their space take five places, so a group is complete at lengths 4, 9, 14, 19 and
// so on: "1234" gets a space, and so does "1234 5678" with its length of 9.
std::string SuperTransViewController::perForthAddWhiteSpace(const std::string& text) {
    const size_t length = fnd::text::utf16Length(text);
    return length % 10 == 4 || length % 10 == 9 ? text + " " : text;
}

// Spaces already there are dropped first, so grouping a grouped text changes nothing. "123456789"
// becomes "1234 5678 9"; the test of i keeps a space from standing in front.
std::string SuperTransViewController::perForthAddWhiteSpace2(const std::string& text) {
    std::string out;
    const std::string digits = withoutSpaces(text);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && i % 4 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

void SuperTransViewController::setMenuItem(const fnd::Value& entry) { transType = entry["transType"].intValue(); }

void SuperTransViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    cardNo.clear();
    // The rows are appended below, so loading the view a second time would double them without
    // this.
    listArray.clear();
    if (const Business* b = business(transType)) {
        setTitle(b->title);
        initHelp(b->helpKey);
        for (const char* title : b->rows) listArray.push_back({title, ""});
    }
    const ui::Size size = view()->bounds().size;
    tableView = ui::makeView<ui::TableView>(ui::Rect(0, 0, size.width, size.height), ui::TableViewStyle::Grouped);
    // The screen owns the table, so the table is given weak references back; strong ones would
    // keep both alive.
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<SuperTransViewController>()));
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<SuperTransViewController>()));
    view()->addSubview(tableView);
    tableView->reloadData();
}

// A row outside the list gives an empty title, which textViewDidEndEditing takes as the sign that
// there is nothing to store.
std::string SuperTransViewController::rowTitle(int row) const {
    return row >= 0 && size_t(row) < listArray.size() ? listArray[size_t(row)].title : std::string();
}

std::string SuperTransViewController::content(std::string_view title) const {
    for (const Row& row : listArray)
        if (row.title == title) return row.content;
    return {};
}

// A title that the current form does not have changes nothing.
void SuperTransViewController::setContent(std::string_view title, std::string value) {
    for (Row& row : listArray)
        if (row.title == title) row.content = value;
}

// Section 0 holds the input rows, section 1 the single row that serves as the submit button.
int SuperTransViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? int(listArray.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> SuperTransViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    // The submit button is an ordinary coloured cell; its tap arrives in tableViewDidSelectRow.
    if (path.section == 1) {
        auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "submit");
        cell->contentView()->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        cell->textLabel()->setText("确 定");
        cell->textLabel()->setTextColor(ui::Color::white());
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        return cell;
    }
    auto cell = table.dequeueReusableCell("cellId");
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cellId");
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    const std::string title = rowTitle(path.row);
    cell->textLabel()->setText(title);
    cell->textLabel()->setFont(ui::Font::system(14));
    const bool confirmRowRight = transType != 0 && title == kCardAgainRow;
    const bool cardRowRight = transType != 0 && title == kCardRow;
    // A cell keeps its one editor when it is reused for another row: tag, place and text follow the row.
    std::shared_ptr<ui::TextView> editor;
    for (const auto& sub : cell->contentView()->subviews())
        if (auto found = std::dynamic_pointer_cast<ui::TextView>(sub)) editor = found;
    if (!editor) {
        editor = ui::makeView<ui::TextView>(ui::Rect(90, 5, 0, 34));
        editor->setFont(ui::Font::system(14));
        editor->setBackgroundColor(ui::Color::clear());
        editor->setDelegate(weakSelf<SuperTransViewController>());
        cell->contentView()->addSubview(editor);
    }
    // The editor takes the width that is left. With a table 320 wide and transType 1 or 2, the
    // repeated card row gets 320 - 130 = 190 beside its longer title, and the card row 320 - 90 -
    // 45 = 185, which leaves room for the swipe button.
    const double left = confirmRowRight ? 130 : 90;
    editor->setFrame(ui::Rect(left, 5, table.bounds().size.width - left - (cardRowRight ? 45 : 0), 34));
    // The tag carries the row number to the text callbacks: row 3 becomes 203, and they subtract
    // the base again.
    editor->setTag(path.row + kEditorTagBase);
    editor->setAccessibilityLabel(title);
    editor->setKeyboardType(keyboardForRow(title));
    const std::string& value = listArray[size_t(path.row)].content;
    if (title == kAmountRow) {
        // textViewDidEndEditing stores the amount as fen digits or as an empty text, and the empty
        // one is sorted out first, so stoll meets a number: "1250" is shown as "￥12.50元".
        editor->setText(value.empty() ? std::string() : "￥" + yuanText(std::stoll(value)) + "元");
    } else if (title == kCardRow || title == kCardAgainRow) {
        editor->setText(perForthAddWhiteSpace2(value));
    } else {
        editor->setText(value);
    }
    if (title == kCardRow) {
        auto swipe = ui::makeView<ui::Button>(ui::Rect(0, 0, 40, 30));
        swipe->setImage(imageNamed("cardSwipe.png", 2));
        swipe->setTag(path.row + kSwipeTagBase);
        swipe->setAccessibilityLabel("刷卡读取卡号");
        swipe->addTarget(sharedSelf(), "swipGetCardNo:", ui::ControlEventTouchUpInside);
        cell->setAccessoryView(swipe);
    } else {
        // A reused cell may still carry the swipe button from the card row.
        cell->setAccessoryView(nullptr);
    }
    return cell;
}

void SuperTransViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    table.deselectRow(path, true);
    if (path.section == 1) submitAction();
}

void SuperTransViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    if (edittingTextView) edittingTextView->resignFirstResponder();
}

ui::KeyboardType SuperTransViewController::keyboardForRow(std::string_view title) {
    if (title == kAmountRow) return ui::KeyboardType::DecimalPad;
    if (title == kCardRow || title == kCardAgainRow) return ui::KeyboardType::NumberPad;
    if (title == kPayerIdRow) return ui::KeyboardType::ASCIICapable;
    return ui::KeyboardType::Default;
}

bool SuperTransViewController::textViewShouldBeginEditing(ui::TextView& editor) {
    // The callback only lends the editor, and scrollViewDidEndDragging needs it later to end the
    // editing.
    edittingTextView = std::dynamic_pointer_cast<ui::TextView>(editor.shared_from_this());
    return true;
}

bool SuperTransViewController::textViewShouldChangeText(ui::TextView& editor, fnd::text::Range range,
                                                        const std::string& text) {
    // Return closes the keyboard and puts no line break into the value.
    if (text == "\n") {
        editor.resignFirstResponder();
        return false;
    }
    const std::string title = rowTitle(editor.tag() - kEditorTagBase);
    // The length before the change is tested, and a deletion arrives as an empty text that has to
    // pass even at the limit. A card number of 19 digits takes 23 places with its four spaces, so
    // it fits.
    const bool fits = fnd::text::utf16Length(editor.text()) < kEditorLimit || text.empty();
    if ((title == kCardRow || title == kCardAgainRow) && !text.empty()) {
        // The digits go in groups of four as they are typed; the grouped text takes the typing at its end.
        if (!fits) return false;
        // setText has already added the typed character, so false is returned to keep it from
        // being inserted a second time. Typing 5 after "1234" gives "1234 5".
        editor.setText(perForthAddWhiteSpace(editor.text()) + text);
        return false;
    }
    (void)range;
    return fits;
}

void SuperTransViewController::textViewDidEndEditing(ui::TextView& editor) {
    const std::string title = rowTitle(editor.tag() - kEditorTagBase);
    if (title.empty()) return;
    if (title == kAmountRow) {
        // Rounded half up to the fen once, here; a text that is no amount, or worth nothing, is cleared and
        // the amount is then still to be entered.
        const auto fen = amountFen(editor.text());
        const bool amount = fen && *fen > 0;
        setContent(title, amount ? std::to_string(*fen) : std::string());
        // The formatted text is put back into the editor, and amountFen can read that form when
        // editing ends again. A typed 12.5 is stored as "1250" and shown as "￥12.50元".
        editor.setText(amount ? "￥" + yuanText(*fen) + "元" : std::string());
    } else {
        // Dropping the grouping spaces lets the checks and the order work on the bare card number.
        setContent(title, withoutSpaces(editor.text()));
    }
}

void SuperTransViewController::swipGetCardNo() {
    // The callback holds the screen weakly, so a number that arrives after the screen has gone is
    // dropped.
    std::weak_ptr<SuperTransViewController> weak = weakSelf<SuperTransViewController>();
    cardRead_.readCardNumber(sharedSelf<ui::ViewController>(), [weak](const std::string& number) {
        if (auto self = weak.lock()) self->showCardNumber(number);
    });
}

// A number taken from the reader needs no second typing, so it fills both card rows and passes the
// comparison in submitAction; the reload draws it in groups of four.
void SuperTransViewController::showCardNumber(const std::string& number) {
    cardNo = number;
    setContent(kCardRow, number);
    setContent(kCardAgainRow, number);
    tableView->reloadData();
}

void SuperTransViewController::submitAction() {
    // The row still being typed in reaches listArray only when its editing ends, so this comes
    // before any row is read.
    view()->endEditing(true);
    const Business* b = business(transType);
    if (!b) return;
    auto refuse = [](const std::string& message) { MsgHelp::alertTitle("提示", message); };
    // The first empty row from the top is the one named in the message. An amount of 0 ends here
    // too, because it was stored as empty.
    for (const Row& row : listArray) {
        if (valueIsEmpty(row.content)) {
            refuse("请输入" + row.title);
            return;
        }
    }
    const std::string card = content(kCardRow);
    const std::string again = content(kCardAgainRow);
    // An amount that cannot be read counts as 0 and is refused by the test of fen below.
    const int64_t fen = Money::exactFen(content(kAmountRow), true).value_or(0);
    // Every business takes a card number of 12 to 19 digits.
    if (!decimalCheck(card) || !decimalCheck(again)) return refuse("银行卡号只能输入数字");
    if (!StringAdditions::isBankCardNumber(card)) return refuse(kBadCardNumber);
    if (card != again) return refuse("两次输入的银行卡号不一致");
    if (fen <= 0) return refuse("请输入转账金额");
    if (!Money::chargeable(fen)) return refuse(ModelQmOrder::kAmountRefused);
    // Only the form of transType 0 has the identity row; elsewhere its content would be empty.
    if (transType == 0 && !StringAdditions::isIDCardNumber(content(kPayerIdRow))) return refuse("请输入正确的身份证号");
    // The remark is joined here just to learn whether a typed text is refused; fillOrder joins it
    // again for the order.
    if (const auto joined = remark(); !joined.text) return refuse(joined.refusal);
    const std::string amount = "￥" + yuanText(fen);
    // The form of transType 1 has no payee name, so its question shows the card and the amount
    // alone. For 1250 fen the amount reads "￥12.50元".
    const std::string message =
        transType == 1 ? "您确定向银行卡卡号为：【" + card + "】转账【" + amount + "元】吗？"
                       : "您确定向银行卡卡号为：【" + card + "】的【" + content(kPayeeNameRow) + "】转账【" + amount + "元】吗？";
    // Nothing is ordered yet: the answer comes to alertViewDidDismissWithButtonIndex, and only
    // button 1, the one after cancel, leads on to fillOrder.
    fnd::make<ui::AlertView>(kConfirmTitle, message, weakSelf<SuperTransViewController>(), std::string("取消"),
                             std::vector<std::string>{"确定"})
        ->show();
}

void SuperTransViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    if (alert.title() == kConfirmTitle && buttonIndex == 1) fillOrder();
}

// The values are read from the rows again and not carried over from submitAction, so both have to
// read them in the same way.
void SuperTransViewController::fillOrder() {
    const Business* b = business(transType);
    const auto fen = Money::exactFen(content(kAmountRow), true);
    if (!b || !fen) return;  // submitAction has refused such an amount
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.needHandsign = false;
    form.payWays = {road::kCardWay};
    form.merchantName = b->title;
    form.merchantId = b->merchantId;
    form.productId = b->productId;
    form.amount = *fen;
    // The order's description is the payee's card number, and the flag on the next line marks it
    // as one.
    form.orderDesc = content(kCardRow);
    form.orderDescIsCardNo = true;
    form.orderRemark = remark().text.value_or("");
    road::pay(*this, form);
}

// The fields go by position: the payee's name, four empty places, then for transType 0 the payer's
// identity number sixth and name seventh. Leaving out an empty place would move those after it.
// Each text travels with the message that submitAction shows when it is refused.
FieldJoin::Joined SuperTransViewController::remark() const {
    // The typed names join the remark with ",": a name holding one is refused.
    const FieldJoin::Value payee{content(kPayeeNameRow), "收款人姓名不能含有“,”"};
    const FieldJoin::Value none{"", ""};
    if (transType == 0) {
        return FieldJoin::join(",", {payee, none, none, none, none, {content(kPayerIdRow), "请输入正确的身份证号"},
                                     {content(kPayerNameRow), "转出卡持卡人姓名不能含有“,”"}});
    }
    // This form asks for no names, so all five places are empty.
    if (transType == 1) return FieldJoin::join(",", {none, none, none, none, none});
    return FieldJoin::join(",", {payee, none, none, none, none});
}
