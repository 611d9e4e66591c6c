#pragma once
// The reader facade every screen asks: it keeps the reader type ("POS_Type") across launches, detects a
// reader when the headset jack is plugged, cancels a read when it is pulled, and forwards each command to
// the audio-jack manager (types up to 20) or the Bluetooth manager (above 20). Main thread only, except
// for the class operations on the stored values.
#include <memory>
#include <string>

#include "common/HeadsetListener.h"
#include "reader/manager/POSBaseManager.h"

namespace ui {
class AlertView;
}

class QmPOSManager : public POSBaseManager, public HeadsetListenerDelegate {
public:
    static std::shared_ptr<QmPOSManager> sharedQmPOSManager();

    // Detects a reader of the type; the completion gets the detected type or 0 and must be given (a call
    // without one is ignored). A detected type is stored; a failure leaves the stored type as it was.
    void startDetect(POSType type, DetectComplete complete) override;
    void getPsamNumber(PsamResult result) override;
    void getCardNumber(StateChange states, CardNumberResult result) override;
    void getCardData(StateChange states, CardDataResult result) override;
    void cancelSwipeAction() override;
    void dropCardInFlight() override;
    // The person's 取消 on the card prompt: the read ends, and a card given for it goes with it.
    void cancelSwipeByPerson();
    void resetElements() override;
    void posPaySucceed(bool approved, const std::string& msg) override;
    // The sales receipt: with the image on the Bluetooth printing reader, the text only on the audio one.
    void posPrint(const std::string& text, const ui::ImagePtr& signImage) override;

    bool isBLPOS() const { return isBluetoothPOSType(currentPOSType_); }
    std::string currentPOSTypeString() const { return posTypeString(currentPOSType_); }

    void headsetListenerPlugIn(bool pluggedIn) override;
    // The Bluetooth reader's link has ended: a reader plugged into the jack while it was connected is taken up now.
    void bluetoothReaderGone();

    // "POS_Type" in the user defaults, written and flushed under the class lock; absent reads as 0.
    static void setUserPOSType(POSType type);
    static POSType getUserPOSType();
    // The next terminal trace number, and the counter behind it.
    static std::string getTransLogo();
    static void setTransLogo(int64_t value);
    static std::string posTypeString(POSType type) { return ::posTypeString(type); }

    // The manager of Bluetooth readers.
    static std::shared_ptr<POSBaseManager> bluetoothManager();

    std::shared_ptr<HeadsetListener> headset;

protected:
    void init() override;

private:
    std::shared_ptr<POSBaseManager> activeManager() const;
    void posDidPlug();
    void posDidUnPlug();
    // Closes the device chooser when the application window presents it.
    static void hideSelectView();

    // A reader went into the jack while the Bluetooth reader was connected, and is still there.
    bool jackReaderWaits_ = false;
    // The word that the Bluetooth reader is in use, while it may still be on the screen.
    std::weak_ptr<ui::AlertView> bluetoothInUseWord_;
};
