#pragma once
// Over which link the EMV device core talks to its reader (unknown, audio jack, classic Bluetooth "BTv2",
// Bluetooth LE "BTv4"), and the checks that depend on it: may a command be sent now, may an audio, BTv2 or
// BTv4 operation start now. A refusal is reported once to the delegate (the core), on the calling thread.
#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"

namespace zenta {

enum EmvDevice_CommunicationMode : int {
    CommunicationMode_Unknown = 0,
    CommunicationMode_Audio = 1,
    CommunicationMode_BTv2 = 2,
    CommunicationMode_BTv4 = 3,
};

class EmvDevice_CommModeControllerDelegate {
public:
    virtual ~EmvDevice_CommModeControllerDelegate() = default;
    virtual void onCommModeControllerReturnError(int errorType, const std::string& errorMessage) = 0;
};

class EmvDevice_CommModeController : public fnd::Object {
public:
    static std::shared_ptr<EmvDevice_CommModeController> sharedController();

    void setDelegate(std::weak_ptr<EmvDevice_CommModeControllerDelegate> delegate);
    void setCommMode(int mode) { objCommunicationMode_.store(mode); }
    int objCommunicationMode() const { return objCommunicationMode_.load(); }
    void setObjCommunicationMode(int mode) { objCommunicationMode_.store(mode); }
    // "CommunicationMode_Unknown" … "CommunicationMode_BTv4"; empty for any other value.
    static std::string getCommModeString(int mode);
    fnd::Value getCurrentCommMode() const { return fnd::Value(objCommunicationMode()); }
    bool isCurrCommModeEqualTo(int mode) const { return objCommunicationMode() == mode; }
    bool isUnknownMode() const { return isCurrCommModeEqualTo(CommunicationMode_Unknown); }
    bool isAudioMode() const { return isCurrCommModeEqualTo(CommunicationMode_Audio); }
    bool isBTv2Mode() const { return isCurrCommModeEqualTo(CommunicationMode_BTv2); }
    bool isBTv4Mode() const { return isCurrCommModeEqualTo(CommunicationMode_BTv4); }

    // Audio without microphone permission: 70; unknown mode: 54; Bluetooth modes and other values pass.
    bool isPassCommModeChecking_isAllowToSendCommand();
    // Refused (64, 65) while a Bluetooth scan, connection attempt or link is active.
    bool isValidMode_Audio();
    bool isValidMode_BTv2();
    bool isValidMode_BTv4(const std::string& callFrom);

    void triggerInvalidModeError_Unknown();
    void triggerInvalidModeError_Audio(const std::string& callFrom);
    void triggerInvalidModeError_BTv2();
    void triggerInvalidModeError_BTv4(const std::string& callFrom);
    void triggerOnError(int errorType, const std::string& errorMessage);
    void triggerOnError(int errorType, const std::string& errorMessage, const std::string& callFrom);

private:
    bool isBTv2Active();
    bool isBTv4Active();

    std::atomic<int> objCommunicationMode_{CommunicationMode_Unknown};
    mutable fnd::Mutex lock_;
    std::weak_ptr<EmvDevice_CommModeControllerDelegate> delegate_;  // under lock_
};

// Master-key injection helpers: every operation does nothing and gives nothing; nothing calls them.
class EmvDevice_InjectMasterKeyUtility {
public:
    static fnd::Value getInjectMasterKeyEncInput(const fnd::Value&) { return {}; }
    static fnd::Value getEncKeyForInjectMasterKey(const fnd::Value&, const fnd::Value&) { return {}; }
    static fnd::Value getKekFromUID(const fnd::Value&, const fnd::Value&) { return {}; }
    static fnd::Value getKeyBundle(const fnd::Value&, const fnd::Value&, const fnd::Value&, const fnd::Value&,
                                   const fnd::Value&) {
        return {};
    }
    static fnd::Value getCMAC_AES(const fnd::Value&, const fnd::Value&) { return {}; }
};

}  // namespace zenta
