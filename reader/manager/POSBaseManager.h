#pragma once
// The base of the reader facade and the two reader managers: the reader type served, whether a reader of
// it answered, the gate that opens the device chooser when none did, and the commands with empty bodies.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Image.h"
#include "reader/manager/POSTypes.h"

class POSBaseManager : public fnd::Object {
public:
    using DetectComplete = std::function<void(POSType type)>;
    using PsamResult = std::function<void(const std::string& psam, bool failed)>;
    using StateChange = std::function<void(const std::string& msg, POSStateType state)>;
    using CardNumberResult = std::function<void(const std::string& cardNo, bool failed)>;
    // How a card-data read ended: with the card data, failed, or cancelled by the person (the PIN entry on the
    // phone given up after the card was read).
    enum class CardDataEnd { Read, Failed, Cancelled };
    // Card data (the reason when the read did not end with them), the PIN (none then), and how it ended.
    using CardDataResult = std::function<void(const std::string& cardData, const std::optional<std::string>& password,
                                              CardDataEnd end)>;

    POSType currentPOSType() const { return currentPOSType_; }
    bool detected() const { return detected_; }

    // Yes when a reader answered. Otherwise stops the progress overlay, presents the device chooser in a
    // navigation controller over the application window's root screen, and answers no: the command that
    // asked does nothing more.
    bool deviceHasConnected();

    virtual void startDetect(POSType, DetectComplete) {}
    virtual void getPsamNumber(PsamResult) {}
    virtual void getCardNumber(StateChange, CardNumberResult) {}
    virtual void getCardData(StateChange, CardDataResult) {}
    virtual void cancelSwipeAction() {}
    // The person cancelled the read on its prompt: a card given for it that its reader is still sending goes
    // with it, and the next read waits for a card of its own. Called after cancelSwipeAction.
    virtual void dropCardInFlight() {}
    virtual void resetElements() {}
    virtual void posPaySucceed(bool, const std::string&) {}
    virtual void posPrint(const std::string&, const ui::ImagePtr&) {}
    // A reader of this manager is connected (the Bluetooth manager answers it; headset events are then ignored).
    virtual bool isConnected() const { return false; }

protected:
    POSType currentPOSType_ = kPOSTypeNone;
    bool detected_ = false;
};
