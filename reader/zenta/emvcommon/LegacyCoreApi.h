#pragma once
// The operations both legacy reader cores (ChipSwipe0Api, ZazuDad0Api) offer the EMV device core under the
// same name and signature. Each family's interface derives from it and adds what only that family has. Each
// operation starts the command and returns at once; results come back through the family's delegate.
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace zenta {

class LegacyCoreApi {
public:
    virtual ~LegacyCoreApi() = default;

    virtual void checkCard(const fnd::Dictionary& input) = 0;
    virtual void cancelCheckCard() = 0;
    virtual void cancelSetAmount() = 0;
    virtual void selectApplication(int index) = 0;
    virtual void cancelSelectApplication() = 0;
    virtual void cancelPinEntry() = 0;
    virtual void bypassPinEntry() = 0;
    virtual void sendFinalConfirmResult(bool isConfirmed) = 0;
    virtual void sendServerConnectivity(bool isConnected) = 0;
    virtual void sendOnlineProcessResult(const std::string& tlv) = 0;
    virtual void sendVerifyIDResult(bool isVerified) = 0;

    virtual void getDeviceInfo() = 0;
    virtual void getEmvCardData() = 0;
    virtual void encryptData(const std::string& dataHex) = 0;
    virtual void readTerminalSetting(const std::string& tags) = 0;
    virtual void updateTerminalSetting(const std::string& tlv) = 0;

    virtual void powerOnIcc() = 0;
    virtual void powerOffIcc() = 0;
    virtual void sendApdu(const std::string& apdu, int apduLength) = 0;
    virtual void sendApduWithPkcs7Padding(const std::string& apdu) = 0;

    virtual void getCAPKList() = 0;
    virtual void getCAPKDetail(const fnd::Bytes& tlv) = 0;
    virtual void findCAPKLocation(const fnd::Bytes& tlv) = 0;
    virtual void updateCAPK(const fnd::Bytes& tlv) = 0;
    virtual void getEmvReportList() = 0;
    virtual void getEmvReport(const fnd::Bytes& tlv) = 0;
};

}  // namespace zenta
