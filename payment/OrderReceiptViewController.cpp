/*
 * Fills a sales receipt from two sources: the print text and signature set on the screen, and the
 * current order, whose account and amount are copied on the first showing. The registered layout
 * builds the views and hands them to the screen, viewDidLoad sets the headings and bar buttons,
 * and viewWillAppear writes the values and then clears the order. Saving takes a picture of the
 * scroll view and, when it succeeds, ends the same way as finishing.
 */
#include "payment/OrderReceiptViewController.h"

#include "common/Money.h"
#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "common/ZkLocation.h"
#include "payment/OrderReceiptCell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewSnapshot.h"
#include "protocol/ModelQmOrder.h"

namespace {

// Pieces between single separators, empty ones kept.
std::vector<std::string> pieces(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        out.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    // The rest after the last separator is added even when empty, so there is at least one piece:
    // "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
    out.push_back(text.substr(from));
    return out;
}

// Adds a caption and an empty value label side by side and returns only the value, since the
// caption's text is final. The caption runs from 15 to 110, where the value starts.
std::shared_ptr<ui::Label> line(const ui::ViewPtr& root, double y, const char* title) {
    auto caption = ui::makeView<ui::Label>(ui::Rect(15, y, 95, 24));
    caption->setText(title);
    caption->setFont(ui::Font::system(14));
    root->addSubview(caption);
    auto value = ui::makeView<ui::Label>(ui::Rect(110, y, 195, 24));
    value->setFont(ui::Font::system(14));
    root->addSubview(value);
    return value;
}

ui::ViewPtr receiptLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<OrderReceiptViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 504));
    root->setBackgroundColor(ui::Color::white());
    auto scroll = ui::makeView<ui::ScrollView>(ui::Rect(0, 0, 320, 504));
    scroll->setBackgroundColor(ui::Color::white());
    root->addSubview(scroll);
    auto title = ui::makeView<ui::Label>(ui::Rect(10, 8, 300, 24));
    title->setTextAlignment(ui::TextAlignment::Center);
    scroll->addSubview(title);
    auto address = ui::makeView<ui::Label>(ui::Rect(10, 32, 300, 20));
    address->setTextAlignment(ui::TextAlignment::Center);
    address->setFont(ui::Font::system(12));
    scroll->addSubview(address);
    // Seven rows, 26 points apart, from 60 to 216. Everything below has a fixed position too, and
    // the table ends at 450 + 54 = 504, which is kReceiptHeight, so an added row means moving what
    // follows and raising that height.
    auto type = line(scroll, 60, "交易类型:");
    auto site = line(scroll, 86, "终端编号:");
    auto time = line(scroll, 112, "交易时间:");
    auto payer = line(scroll, 138, "付款卡号:");
    auto payee = line(scroll, 164, "收款账户:");
    auto amount = line(scroll, 190, "交易金额:");
    auto serial = line(scroll, 216, "交易流水号:");
    auto signCaption = ui::makeView<ui::Label>(ui::Rect(15, 246, 95, 24));
    signCaption->setText("持卡人签名:");
    signCaption->setFont(ui::Font::system(14));
    scroll->addSubview(signCaption);
    auto sign = ui::makeView<ui::ImageView>(ui::Rect(110, 246, 195, 90));
    scroll->addSubview(sign);
    auto map = ui::makeView<ui::MapView>(ui::Rect(15, 344, 290, 100));
    scroll->addSubview(map);
    auto table = ui::makeView<ui::TableView>(ui::Rect(0, 450, 320, 54), ui::TableViewStyle::Plain);
    scroll->addSubview(table);
    if (screen) {
        screen->scrollView = scroll;
        screen->orderReceiptTitleLabel = title;
        screen->orderReceiptAddLabel = address;
        screen->transTypeLabel = type;
        screen->transSiteNoLabel = site;
        screen->transTimeLabel = time;
        screen->paymentAccountLabel = payer;
        screen->receiveAccountLabel = payee;
        screen->transAmountLabel = amount;
        screen->transSerialLabel = serial;
        screen->signImgView = sign;
        screen->mapView = map;
        screen->receiptTbl = table;
    }
    return root;
}

}  // namespace

void OrderReceiptViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<OrderReceiptViewController>("OrderReceiptViewController")
        .method("showInfo:", [](OrderReceiptViewController& s, const fnd::Arguments&) { s.showInfo(); })
        .method("leftBarButtonTapped:", [](OrderReceiptViewController& s, const fnd::Arguments&) { s.leftBarButtonTapped(); });
    ui::LayoutRegistry::add("OrderReceiptViewController", receiptLayout);
}

std::string OrderReceiptViewController::getValueFromPrintInfoByKey(const std::string& info, const std::string& key) {
    for (const std::string& item : pieces(info, ',')) {
        const auto parts = pieces(item, ' ');
        // The name only has to contain the key, so "时间" also matches an item named "交易时间", and the
        // earliest match wins. The value ends at the next space: "时间 10:22 x" gives "10:22".
        if (parts.size() >= 2 && parts[0].find(key) != std::string::npos) return parts[1];
    }
    return {};
}

std::string OrderReceiptViewController::brandName() {
    return fnd::text::replaceAll(fnd::Bundle::infoValue("CFBundleDisplayName").stringValue(), "商务版", "");
}

void OrderReceiptViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("签购单");
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("完成", ui::BarButtonItemStyle::Plain, sharedSelf(), "showInfo:"));
    setLeftItem(*navigationItem(),
                fnd::make<ZkBarButtonItem>("保存", ui::BarButtonItemStyle::Done, sharedSelf(), "leftBarButtonTapped:"));
    if (receiptTbl) {
        // The table gets weak references, so it does not keep the screen that owns it alive.
        receiptTbl->setDataSource(weakSelf<OrderReceiptViewController>());
        receiptTbl->setDelegate(weakSelf<OrderReceiptViewController>());
    }
    initUI();
}

void OrderReceiptViewController::sizeReceipt() {
    ui::Rect frame = scrollView->frame();
    frame.size.height = kReceiptHeight;
    scrollView->setFrame(frame);
    scrollView->setContentSize({frame.size.width, kReceiptHeight});
}

void OrderReceiptViewController::initUI() {
    sizeReceipt();
    const std::string brand = brandName();
    orderReceiptTitleLabel->setText("------" + brand + "交易凭条------");
    orderReceiptAddLabel->setText(brand + "手机支付终端");
}

void OrderReceiptViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    transTypeLabel->setText(getValueFromPrintInfoByKey(printInfo, "交易类型"));
    transSiteNoLabel->setText(getValueFromPrintInfoByKey(printInfo, "终端编号"));
    transTimeLabel->setText(getValueFromPrintInfoByKey(printInfo, "日期") + " " +
                            getValueFromPrintInfoByKey(printInfo, "时间"));
    paymentAccountLabel->setText(getValueFromPrintInfoByKey(printInfo, "持卡人卡号"));
    // The paid order is read once, while it is still the current order; it is cleared right after.
    auto order = ModelQmOrder::shareModelOrder();
    // This method clears the order at its end, so a later showing has no paid order to read and
    // uses the copies kept here. If the order is already cleared at the first showing, the flag
    // stays false and both copies stay empty.
    if (!orderRead_ && !order->hasClear()) {
        orderRead_ = true;
        receiveAccount_ = order->orderDesc;
        amount_ = Money::yuanText(order->orderAmount);
    }
    receiveAccountLabel->setText(receiveAccount_);
    transAmountLabel->setText(amount_);
    transSerialLabel->setText(getValueFromPrintInfoByKey(printInfo, "交易流水号"));
    signImgView->setImage(signImg);

    auto location = ZkLocation::sharedZkLocation();
    const double latitude = fnd::text::doubleValue(location->latitudeStr());
    const double longitude = fnd::text::doubleValue(location->longitudeStr());
    // Only 0 for both counts as no position, so a place on the equator, such as 0 and 101.5, still
    // shows the map.
    const bool located = latitude != 0 || longitude != 0;
    mapView->setHidden(!located);
    if (located) {
        const auto region = ui::coordinateRegionWithDistance({latitude, longitude}, kMapSpanMeters, kMapSpanMeters);
        mapView->setRegion(mapView->regionThatFits(region), true);
        mapView->setScrollEnabled(false);
        mapView->setZoomEnabled(false);
    }
    ModelQmOrder::clearOrder();
}

void OrderReceiptViewController::leftBarButtonTapped() {
    // The picture is taken of the scroll view itself, so its frame and content are first set back
    // to the full 504 points in case layout has changed them since initUI.
    sizeReceipt();
    std::weak_ptr<OrderReceiptViewController> self = weakSelf<OrderReceiptViewController>();
    // The result comes through a callback that holds the screen weakly: if the screen is gone by
    // then, the result is dropped.
    ui::writeImageToSavedPhotosAlbum(ui::snapshotImage(*scrollView), [self](const std::optional<std::string>& error) {
        if (auto screen = self.lock()) screen->imageDidFinishSaving(error);
    });
}

// A failed save leaves the receipt on screen, so it can be tried again; a successful one goes on
// through showInfo, just as "完成" does.
void OrderReceiptViewController::imageDidFinishSaving(const std::optional<std::string>& error) {
    if (error) {
        showErrorMsg("保存失败!");
        return;
    }
    showInfo();
}

void OrderReceiptViewController::showInfo() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
    ModelQmOrder::clearOrder();
}

std::shared_ptr<ui::TableViewCell> OrderReceiptViewController::tableViewCellForRow(ui::TableView& table,
                                                                                  ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<OrderReceiptCell>(table.dequeueReusableCell(OrderReceiptCell::kReuseIdentifier));
    if (!cell) cell = OrderReceiptCell::load();
    // at() throws for a row outside tableData. The row count comes from the same vector, so a
    // change to it while the table is showing needs a reload.
    const auto& [description, value] = tableData.at(size_t(path.row));
    cell->descLabel->setText(description);
    cell->resultLabel->setText(value);
    // Set for each row because a reused cell still has its former colour: rows 0 and 2 are clear,
    // rows 1 and 3 white.
    cell->bgview->setBackgroundColor(path.row % 2 == 1 ? ui::Color::white() : ui::Color::clear());
    return cell;
}
