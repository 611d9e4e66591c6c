#pragma once
// The manager of the Bluetooth readers (types 21 to 26). It serves the commands as the audio-jack manager
// does, with Bluetooth switched on in place of the headset check, and adds the scan for nearby readers of
// a type and the test whether a Bluetooth reader is connected. Commands come on the main thread; reports
// from any thread are moved to the main thread before they touch the manager.
#include <functional>
#include <memory>
#include <string>

#include "reader/manager/POSAudioManager.h"

class POSBTManager : public POSAudioManager {
public:
    using FindDevices = std::function<void(const POSDeviceList& devices)>;

    static std::shared_ptr<POSBTManager> sharedPOSBLManager();

    // Scans for readers of the type, which becomes the current type; the completion gets every list the
    // adapter reports and stays stored until the next scan or a reset.
    void scanBtDevice(POSType type, FindDevices devices);
    // A reader of the shared manager's current type is connected.
    bool isConnected() const override;
    // A reader took the jack while none of the current type is connected: that type's adapter is detached, so
    // it leaves the jack and closes its scan window, unless a reader just linked is still bringing its number.
    // Choosing the type again attaches it again.
    void letGoOfReader();

    void resetElements() override;
    // The payment outcome goes to the adapter of every Bluetooth type.
    void posPaySucceed(bool approved, const std::string& msg) override;
    // Prints only on the type 26 reader, two copies with the image; an empty text prints nothing.
    void posPrint(const std::string& text, const ui::ImagePtr& signImage) override;

    void zkPOSNewDevices(POSType type, const POSDeviceList& devices) override;
    // A reader linked: its number follows, and a card read asked before it waits for it. The link lost or
    // Bluetooth switched off before the number came: such a read ends with the reason.
    void zkPOSPosBTState(POSType type, POSBTStateType state, const std::string& msg) override;
    // A number that will not come also tells of a link that has ended.
    void zkPOSKsn(POSType type, const std::string& ksn) override;

    // The adapter of a Bluetooth type, nothing for any other type.
    static std::shared_ptr<AudioBaseManager> bluetoothAdapterOf(POSType type);

protected:
    bool linkAvailable() override;
    void startConnectPOS() override;
    std::shared_ptr<AudioBaseManager> readerAdapterOf(POSType type) const override { return bluetoothAdapterOf(type); }

private:
    FindDevices btFindDevices_;
};
