#pragma once
// Value records of the reader-driver interface: the results its operations return and the requests, keys and
// parameter sets a client hands to it. A new record has every text and byte field empty, numbers 0 and flags
// false.
#include <memory>
#include <string>

#include "platform/foundation/Bytes.h"

namespace corva {

struct ADriverResult {
    bool success = false;
    std::string errorCode;
};

struct ADriverOpenDivceResult : ADriverResult {
    std::string ksn;
};

struct ADriverDeviceInfoResult : ADriverResult {
    std::string ksn;  // the reader's serial number as hex text
    bool initMasterKey = false;
    bool initPinKey = false;
    bool initDataKey = false;
    bool initMacKey = false;
    std::string appVersion;
    std::string firmwareVersion;
    bool isCharging = false;
    int battery = 0;
    std::string icPubKeyVersion;
    std::string icParamVersion;
};

struct ADriverMacResult : ADriverResult {
    std::string mac;
};

// Chip data of a chip-card operation, one EMV data element per field.
struct ADriverICCardDataInfo {
    std::string appCryptogram, cryptogramInfoData, issuerAppData, unpredictableNumber, appTxnCounter,
        termVerificationResult, txnDate, txnType, txnAmtOrAuthAmt, txnCurrCode, appInterProfile, termCountryCode,
        amtOther, termCapabilities, eCashIssuerAuthCode, holerVeriMethodResult, termType, interfaceDeviceSeNo,
        dedicatedFileName, termAppVerNO, txnSequenceCounter, issuerAuthData, issuerScriptTem1, issuerScriptTem2,
        issuerScriptResult, cardProductID, cardSerialNumber;
};

struct ADriverOperateResult {
    fnd::Bytes enAllTrackData;
    fnd::Bytes enPinData;
    std::string ksn;
    std::shared_ptr<ADriverICCardDataInfo> icCardDataInfo;
    std::string operationMode;
};

struct ADriverSwipeRequest {
    double amt = 0;
    std::string traceNo;
    int inputPinTimeout = 0;
    int swiperTimeout = 0;
    std::string operationMode;
    bool icNeedSwipe = false;
    bool forceOnline = false;
    std::string pan;
};

struct ADriverKey {
    std::string keyType;
    fnd::Bytes keyData;     // hex digits
    fnd::Bytes checkValue;  // hex digits
};

struct ADriverDeviceParams {
    int standyTime = 0;
    int offTime = 0;
    int bluetoothTime = 0;
};

struct ADriverICPublicKey {
    std::string expirationDate, exponent, hashAlgorithmIndicator, index, modulus, signatureAlgorithmIndicator, rid,
        sha1CheckSum;
};

struct ADriverICAppParam {
    std::string aid, ais, appViersionId, tacDefault, tacOnline, tacReject, terminalFloorLimit, thresholdBias,
        maxTargetPercentageBias, targetPercentage, defaultDool, terminalOnlinePinBlance, terminalEcashTxnQuota,
        contactlessReaderOfflineMinQuoata, conteactLessReaderTxnQuota, readerCvmLimit;
};

// Where the driver interface's log lines go.
class ADriverLogSink {
public:
    virtual ~ADriverLogSink() = default;
    virtual void logDebug(const std::string& tag, const std::string& message, const std::string& exception) = 0;
    virtual void logInfo(const std::string& tag, const std::string& message, const std::string& exception) = 0;
    virtual void logError(const std::string& tag, const std::string& message, const std::string& exception) = 0;
};

// The driver interface's process-wide log switch: debug and info lines pass only while switched on, error
// lines always; without a sink nothing is logged.
class ADriverLogUtil {
public:
    static void setAdriverLog(std::shared_ptr<ADriverLogSink> sink);
    static void setDebugFlag(bool on);
    static void setInfoFlag(bool on);
    static void logDebug(const std::string& tag, const std::string& message, const std::string& exception = {});
    static void logInfo(const std::string& tag, const std::string& message, const std::string& exception = {});
    static void logError(const std::string& tag, const std::string& message, const std::string& exception = {});
};

}  // namespace corva
