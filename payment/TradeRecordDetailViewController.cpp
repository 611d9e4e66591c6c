/*
 * Turns one trade record into a list of title and content pairs and shows them in a table.
 * setDetailDic may come before or after the view loads: without a table it only builds the list,
 * with one it also reloads. Amounts are kept as received and get their money form when a cell is
 * drawn.
 */
#include "payment/TradeRecordDetailViewController.h"

#include "payment/TradeListCell.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/TableViewCell.h"
#include "reader/manager/TableLayout.h"

void TradeRecordDetailViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<TradeRecordDetailViewController>("TradeRecordDetailViewController");
    ui::LayoutRegistry::add("TradeRecordDetailViewController", [](fnd::Object& owner) {
        return reader_layout::fullScreenTable(ui::TableViewStyle::Plain, [&owner](std::shared_ptr<ui::TableView> table) {
            // The layout hands its table to the screen here; an owner of another class fails the
            // cast and receives nothing.
            if (auto* screen = dynamic_cast<TradeRecordDetailViewController*>(&owner)) screen->tableView = std::move(table);
        });
    });
}

fnd::Value TradeRecordDetailViewController::mutableDictionary(const std::string& title, const std::string& content) {
    return fnd::Value{{"title", title}, {"content", content}};
}

void TradeRecordDetailViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("交易详情");
    initBackTitle("back");
    if (!tableView) return;
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
    tableView->setDataSource(weakSelf<TradeRecordDetailViewController>());
    tableView->setDelegate(weakSelf<TradeRecordDetailViewController>());
}

void TradeRecordDetailViewController::setDetailDic(const fnd::Value& record) {
    static constexpr std::pair<const char*, const char*> kRows[] = {
        {"交易名称", "transName"}, {"交易状态", "status"},    {"付款账户", "mobileno"}, {"支付账号", "account"},
        {"支付方式", "payType"},   {"收款账户", "mobileno2"}, {"收款账号", "account2"}, {"交易金额", "bizAmount"},
        {"手续费", "fee"},         {"账户余额", "balance"},
    };
    // A further record replaces the rows of the one before.
    listArray.clear();
    // A key the record lacks still gets its row, with empty content, so the rows and their order
    // are the same for each record.
    for (const auto& row : kRows) listArray.push_back(mutableDictionary(row.first, TradeListCell::object(record, row.second)));
    // The time is made from two keys, so it cannot stand in the table of single keys above.
    listArray.push_back(mutableDictionary(
        "交易时间", TradeListCell::tradeTime(TradeListCell::object(record, "localDate"), TradeListCell::object(record, "localTime"))));
    if (tableView) tableView->reloadData();
}

std::shared_ptr<ui::TableViewCell> TradeRecordDetailViewController::tableViewCellForRow(ui::TableView& table,
                                                                                       ui::IndexPath path) {
    auto cell = table.dequeueReusableCell("cellID");
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "cellID");
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->accessoryType = ui::TableViewCellAccessoryType::None;
    cell->textLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setNumberOfLines(2);
    const fnd::Value& row = listArray.at(size_t(path.row));
    const std::string title = row["title"].stringValue();
    const std::string content = row["content"].stringValue();
    cell->textLabel()->setText(title);
    // A missing amount stays empty rather than reading as nought.
    const bool amount = title == "手续费" || title.find("额") != std::string::npos;
    cell->detailTextLabel()->setText(amount && !content.empty() ? "￥" + TradeListCell::moneyText(fnd::Value(content)) + "元"
                                                                : content);
    return cell;
}
