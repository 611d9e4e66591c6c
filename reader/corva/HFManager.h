#pragma once
// The reader-driver interface over the Corva Bluetooth link: open by identifier (then the KSN), device
// information, key loads and close, each blocking its caller until the reader answered; the other operations
// of the interface do nothing. It is the command manager's listener and turns its replies into the records.
//
// Each wait clears its flag before the command goes out and ends on the reply, on a -3 (no answer), or after
// the command's time-out plus 5 s; the blocking calls turn the caller's run loop and are refused on the main
// thread, whose run loop delivers the replies they wait for.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "reader/corva/ADriverListeners.h"
#include "reader/corva/ADriverRecords.h"
#include "reader/corva/CommunicationCallBack.h"

namespace corva {

class CorvaCommunicationManagerBase;

class HFManager : public fnd::Object, public CommunicationCallBack {
public:
    enum KeyKind { kMasterKey = 0, kDataKey = 1, kPinKey = 2, kMacKey = 3 };

    static std::shared_ptr<HFManager> getIntanceManager();

    // Opens with a 15 s link time-out and returns after the KSN (or its failure).
    ADriverOpenDivceResult openDevice(const std::string& identifier);
    void closeDevice();
    bool isConnect() const;
    ADriverDeviceInfoResult getDeviceInfo();
    // keyType "0" to "3" (master, data, PIN, MAC key); key data and check value are hex digits.
    void loadKey(const ADriverKey& key);
    // Operations of the interface that do nothing here, in the interface's order: card operations, chip
    // authorisation, parameter, key and package loads, recording, display and MAC. None sends a command, keeps
    // or calls a listener, or returns a result.
    void startUserOperate(const ADriverSwipeRequest&, std::weak_ptr<ADriverListener> /*listener*/) {}
    void stopUserOperate() {}
    void txnICAuth(const std::string& /*icData*/, const std::string& /*autoCode*/,
                   std::weak_ptr<ADriverListener> /*listener*/) {}
    void loadIcPublicKey(const ADriverICPublicKey&, const std::string& /*keyVersion*/) {}
    void loadIcParam(const ADriverICAppParam&, const std::string& /*paramVerion*/) {}
    void setDeviceParams(const ADriverDeviceParams&) {}
    void loadAppPackage(const fnd::Bytes& /*package*/, const std::string& /*appVerion*/,
                        std::weak_ptr<ADriverLoadPackageListener> /*listener*/) {}
    void startRecord(const std::string& /*name*/) {}
    void stopRecord() {}
    void showLCD(const std::string&, int) {}
    void clearScreen() {}
    std::optional<ADriverMacResult> calculateMac(const std::string& /*macType*/, const std::string& /*amt*/,
                                                 const fnd::Bytes& /*data*/) {
        return std::nullopt;
    }

    static std::string HexValueHF(fnd::ByteView bytes);

    // The client's listeners, kept (not owned) for the operations that do nothing here; never called.
    void setAdListener(std::weak_ptr<ADriverListener> listener);
    std::shared_ptr<ADriverListener> adListener() const;
    void setAdPkListener(std::weak_ptr<ADriverLoadPackageListener> listener);
    std::shared_ptr<ADriverLoadPackageListener> adPkListener() const;
    void setAdSCListener(std::weak_ptr<ADriverSetCommonListener> listener);
    std::shared_ptr<ADriverSetCommonListener> adSCListener() const;

    // Listener.
    void onGetKsnCompleted(const std::string& ksn) override;
    // Logs the KSN ("ksn is …") and the version ("version is …"); the KSN goes to the open result.
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
    void dataArrive(const CorvaReplyRecord* record, int status) override;
    void onDeviceKind(int kind) override;
    // -3 from the reader stores "-3" as the open result's error code; link errors change nothing.
    void onError(int code, const std::string& msg) override;
    void closeOk() override;

protected:
    void init() override;

private:
    // Clears the flag, sends the command (hex text) and turns the run loop until the flag, a -3 or the
    // command's time-out plus 5 s. False without a command.
    bool waitFor(std::atomic<bool>& flag, const std::optional<std::string>& command);

    std::shared_ptr<CorvaCommunicationManagerBase> hfCommManager_;
    mutable fnd::Mutex m_;
    ADriverOpenDivceResult adOpenDivceResult_;
    ADriverDeviceInfoResult adDevInfoResult_;
    std::atomic<bool> hasKsn_{false};
    std::atomic<bool> hasTerminalComplete_{false};
    std::atomic<bool> hasKeyComplete_{false};
    std::atomic<bool> noAnswer_{false};
    std::weak_ptr<ADriverListener> adListener_;
    std::weak_ptr<ADriverLoadPackageListener> adPkListener_;
    std::weak_ptr<ADriverSetCommonListener> adSCListener_;
};

}  // namespace corva
