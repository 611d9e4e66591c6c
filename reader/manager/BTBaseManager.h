#pragma once
// The base of the Bluetooth reader adapters: it opens the scan window when no reader is connected, closes
// it when one connects and reads that reader's number 2 s later, and reports found readers and link
// states to the manager. The reports may come on any thread; the window is handled on the main thread.
#include <memory>
#include <string>

#include "reader/manager/AudioBaseManager.h"
#include "reader/manager/BTScanViewController.h"

namespace ui {
class Window;
}

class BTBaseManager : public AudioBaseManager, public BTScanViewControllerDelegate {
public:
    // How long after a connection the reader number is read.
    static constexpr double kKsnDelaySeconds = 2.0;

    // Reports the readers found so far ("zkPOS:newDevices:").
    void didFineNewDevices(const POSDeviceList& devices);
    // No reader is connected: reports state 2 and shows the scan screen in a key window of its own.
    void isBTNotConnect();
    // The reader connected: closes the scan window, reads the reader number 2 s later, reports state 3.
    void isBTConnected();
    // "zkPOS:posBTState:msg:".
    void didPOSBTStateChange(POSBTStateType state, const std::string& msg);

    // Detached, the adapter closes its scan window: a reader linked there would serve nobody.
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;

    // The scan screen's callbacks; each adapter overrides them.
    void posDidConnect() override {}
    void posConnectCancel() override {}

    // The scan window while it is open.
    const std::shared_ptr<ui::Window>& searchWin() const { return searchWin_; }

protected:
    // Removes the scan window's views, hands the key role back and releases the window.
    void closeSearchWin();

private:
    std::shared_ptr<ui::Window> searchWin_;
};
