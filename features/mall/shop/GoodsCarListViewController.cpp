/*
 * Shows the chosen goods below their total and writes the user's changes straight back to the
 * selection. Row count, row contents and total are read from that selection at each table reload,
 * with no second copy kept here. A stepper or a swipe changes the selection first and reloads the
 * table afterwards. A row's index is also the goods' index among the selection's entries, and the
 * stepper carries it back as its tag.
 */
#include "features/mall/shop/GoodsCarListViewController.h"

#include <cstdio>

#include "features/mall/shop/GoodsEditCell.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Stepper.h"

void GoodsCarListViewController::registerClass() {
    // The method name has to match the string given to addTarget in tableViewCellForRow. A call
    // without arguments passes null, which changeGoodsCount ignores.
    fnd::Registry::define<GoodsCarListViewController>("GoodsCarListViewController")
        .method("changeGoodsCount:", [](GoodsCarListViewController& s, const fnd::Arguments& a) {
            s.changeGoodsCount(a.empty() ? nullptr : a.at(0).handle());
        });
    ui::LayoutRegistry::add("GoodsCarListViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        // An owner of another class gets a bare root view; tableView is then left unset, the case
        // viewDidLoad checks for.
        auto* screen = dynamic_cast<GoodsCarListViewController*>(&owner);
        if (!screen) return root;
        screen->tableView = ui::makeView<ui::TableView>(root->bounds(), ui::TableViewStyle::Plain);
        screen->tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(screen->tableView);
        return root;
    });
}

void GoodsCarListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("购物车");
    initBackTitle("back");
    if (!tableView) return;
    tableView->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<GoodsCarListViewController>()));
    tableView->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<GoodsCarListViewController>()));
    auto footer = ui::makeView<ui::View>(ui::Rect(0, 0, 0, 0));
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
    tableView->reloadData();
}

int GoodsCarListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? 1 : int(selectDic->size());
}

std::shared_ptr<ui::TableViewCell> GoodsCarListViewController::tableViewCellForRow(ui::TableView& table,
                                                                                  ui::IndexPath path) {
    if (path.section == 0) {
        auto cell = table.dequeueReusableCell(kTotalCellId);
        if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kTotalCellId);
        cell->textLabel()->setTextColor(ui::Color::redColor());
        cell->textLabel()->setText(mall::totalAmountText(mall::totalsOf(*selectDic).fen));
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<GoodsEditCell>(table.dequeueReusableCell(GoodsEditCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<GoodsEditCell>("GoodsEditCell", *this);
    if (!cell || size_t(path.row) >= selectDic->size()) return cell;
    const auto& entry = selectDic->entries()[size_t(path.row)];
    // The count and the stepper are set here because setElements fills in just the name and price.
    cell->countLabel->setText(entry.count + "件");
    cell->setElements(entry.record);
    cell->stepperBtn->setValue(fnd::Value(entry.count).doubleValue());
    cell->stepperBtn->setTag(path.row);
    // A dequeued cell already had its target registered when it was last shown, so that is removed
    // before adding; one press should lead to one change.
    cell->stepperBtn->removeTarget(nullptr, "", ui::ControlEventValueChanged);
    cell->stepperBtn->addTarget(sharedSelf(), "changeGoodsCount:", ui::ControlEventValueChanged);
    return cell;
}

void GoodsCarListViewController::changeGoodsCount(const std::shared_ptr<fnd::Object>& sender) {
    auto stepper = std::dynamic_pointer_cast<ui::Stepper>(sender);
    // The tag is the row at the time the cell was filled, so it is checked against the selection's
    // present size.
    if (!stepper || stepper->tag() < 0 || size_t(stepper->tag()) >= selectDic->size()) return;
    // Held as a Value of its own, not as a reference into the entries, since the calls below
    // change them.
    const fnd::Value goods = selectDic->entries()[size_t(stepper->tag())].record;
    if (stepper->value() <= 0) {
        selectDic->remove(goods);
    } else {
        char count[64];
        // Counts are stored as text without decimals: a stepper value of 3.0 becomes "3".
        std::snprintf(count, sizeof count, "%0.0f", stepper->value());
        selectDic->set(goods, count);
    }
    // Needed for the total, and after a removal also for the tags: with row 1 gone, the goods of
    // row 2 becomes row 1 and its stepper must say so.
    if (tableView) tableView->reloadData();
}

void GoodsCarListViewController::tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                                            ui::IndexPath path) {
    // Section 0 holds the total, which has no entry behind it.
    if (style != ui::TableViewCellEditingStyle::Delete || path.section != 1) return;
    if (size_t(path.row) >= selectDic->size()) return;
    selectDic->remove(selectDic->entries()[size_t(path.row)].record);
    table.reloadData();
}
