#pragma once
// The Bluetooth scan screen, shown in a window of its own while a Bluetooth adapter has no connected
// reader: it lists the nearby readers of one model as they are found and connects the one the user taps.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "reader/manager/POSTypes.h"
#include "reader/manager/ZkPOSDelegate.h"

class ZkActivityView;

// The adapter that opened the scan screen.
class BTScanViewControllerDelegate {
public:
    virtual ~BTScanViewControllerDelegate() = default;
    // A reader connected: stop scanning, read the reader number, close the window.
    virtual void posDidConnect() {}
    // The user left: stop scanning and close the window.
    virtual void posConnectCancel() {}
};

class BTScanViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    BTScanViewController() : ui::ViewController("BTScanViewController") {}
    const char* className() const override { return "BTScanViewController"; }

    // The class with "leftAction", and its layout.
    static void registerClass();
    // The image of a found reader's row: by model, none for types without a Bluetooth reader.
    static std::optional<std::string> imageNameFor(POSType type);

    void viewDidLoad() override;
    // Empties the list and scans again.
    void refresh();
    void leftAction();
    void posDidConnect();

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView&, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView&, ui::IndexPath path) override;

    std::weak_ptr<BTScanViewControllerDelegate> delegate;
    POSType posType = kPOSTypeNone;
    POSDeviceList listArray;
    // From the layout "BTScanViewController".
    std::shared_ptr<ui::TableView> tableView_;

private:
    // Adds the readers not yet listed (the same handle is one reader) and shows the list.
    void addDevices(const POSDeviceList& devices);

    std::shared_ptr<ZkActivityView> titleView_;
};
