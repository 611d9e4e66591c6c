/*
 * Fills a table with the Bluetooth readers found for posType and passes the tapped one to that
 * model's adapter. Loading the view starts refresh, whose scan callback feeds addDevices; that
 * method grows listArray, from which the table methods build the rows. A tap only starts the
 * connection. The outcome comes back through posDidConnect, which, like leftAction, hands over to
 * the delegate that ends the scan and closes the window. posType and the layout's table must be
 * set before the view loads, as viewDidLoad uses both at once.
 */
#include "reader/manager/BTScanViewController.h"

#include <algorithm>

#include "common/ZkActivityView.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "reader/manager/POSBTManager.h"
#include "reader/manager/TableLayout.h"

namespace {

constexpr const char* kCellId = "bt_cell_id";

}  // namespace

// The name "leftAction" must match the one viewDidLoad gives the back button, which finds the
// method by that name.
void BTScanViewController::registerClass() {
    fnd::Registry::define<BTScanViewController>("BTScanViewController")
        .method("leftAction", [](BTScanViewController& self, const fnd::Arguments&) { self.leftAction(); });
    ui::LayoutRegistry::add("BTScanViewController", [](fnd::Object& owner) {
        return reader_layout::fullScreenTable(ui::TableViewStyle::Plain, [&owner](std::shared_ptr<ui::TableView> table) {
            // The layout knows its owner only as an fnd::Object, hence the cast; an owner of
            // another class gets no table assigned.
            if (auto* screen = dynamic_cast<BTScanViewController*>(&owner)) screen->tableView_ = std::move(table);
        });
    });
}

// Types 21 and 26 share one picture: 26 gives "POS_M360", while a type such as 20 gives nullopt
// and its rows carry no image.
std::optional<std::string> BTScanViewController::imageNameFor(POSType type) {
    switch (type) {
        case 21:
        case 26:
            return "POS_M360";
        case 22:
            return "POS_M188";
        case 23:
            return "POS_ZI200Z";
        case 24:
            return "pos_DFB";
        case 25:
            return "POS_V50";
        default:
            return std::nullopt;
    }
}

void BTScanViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    navigationItem()->setLeftBarButtonItem(fnd::make<ZkBarButtonItem>(ui::Image::named("back"), ui::BarButtonItemStyle::Plain,
                                                                      sharedSelf(), "leftAction"));
    listArray.clear();
    titleView_ = fnd::make<ZkActivityView>();
    navigationItem()->setTitleView(titleView_);
    tableView_->setDataSource(weakSelf<BTScanViewController>());
    tableView_->setDelegate(weakSelf<BTScanViewController>());
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    tableView_->setTableFooterView(footer);
    refresh();
}

void BTScanViewController::refresh() {
    listArray.clear();
    tableView_->reloadData();
    if (titleView_->actView()) titleView_->actView()->startAnimating();
    if (titleView_->textLabel()) titleView_->textLabel()->setText("搜索中...");
    // A weak reference lets the screen go while a scan still runs; lists that arrive afterwards
    // are dropped.
    std::weak_ptr<BTScanViewController> self = weakSelf<BTScanViewController>();
    // The manager hands every list over on the main thread.
    POSBTManager::sharedPOSBLManager()->scanBtDevice(posType, [self](const POSDeviceList& devices) {
        if (auto screen = self.lock()) screen->addDevices(devices);
    });
}

void BTScanViewController::addDevices(const POSDeviceList& devices) {
    for (const auto& device : devices) {
        // With A listed, a batch of A and B adds only B, so a scan may hand over the same reader
        // repeatedly.
        if (std::find(listArray.begin(), listArray.end(), device) == listArray.end()) listArray.push_back(device);
    }
    tableView_->reloadData();
    // Even an empty batch ends the searching state in the title.
    if (titleView_->actView()) titleView_->actView()->stopAnimating();
    if (titleView_->textLabel()) titleView_->textLabel()->setText("请选择");
}

void BTScanViewController::leftAction() {
    if (auto d = delegate.lock()) d->posConnectCancel();
}

void BTScanViewController::posDidConnect() {
    if (auto d = delegate.lock()) d->posDidConnect();
}

int BTScanViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> BTScanViewController::tableViewCellForRow(ui::TableView& table, ui::IndexPath path) {
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = ui::makeView<ui::TableViewCell>(ui::Rect(), ui::TableViewCellStyle::Subtitle, kCellId);
    const auto& device = listArray.at(static_cast<size_t>(path.row));
    cell->textLabel()->setText(device ? device->name() : std::string());
    auto image = imageNameFor(posType);
    // A reused cell still shows its former row, so the image is cleared when this type has none.
    cell->imageView()->setImage(image ? ui::Image::named(*image) : nullptr);
    return cell;
}

void BTScanViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    // The size check also stops a negative row, which becomes a huge size_t. The row is deselected
    // whether or not a connection starts.
    if (auto adapter = POSBTManager::bluetoothAdapterOf(posType); adapter && static_cast<size_t>(path.row) < listArray.size()) {
        adapter->connectBT_Peripheral(listArray[static_cast<size_t>(path.row)]);
    }
    table.deselectRow(path, true);
}
