#pragma once
// The manager of the audio-jack readers (types up to 20): it remembers the command it serves and the
// caller's blocks, attaches the adapter of the current type, starts the reader operation on it, and turns
// the adapter's reports into calls of the stored blocks, asking for the PIN on the phone when the card data
// comes without one. Commands come on the main thread; reports from any thread are moved to the main
// thread before they touch the manager.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "reader/manager/AudioBaseManager.h"
#include "reader/manager/POSBaseManager.h"
#include "reader/manager/ZkPOSDelegate.h"

namespace ui {
class AlertView;
}

class PasswordEntryTicket;

class POSAudioManager : public POSBaseManager, public ZkPOSDelegate {
public:
    static std::shared_ptr<POSAudioManager> sharedPOSAudioManager();

    void startDetect(POSType type, DetectComplete complete) override;
    void getPsamNumber(PsamResult result) override;
    void getCardNumber(StateChange states, CardNumberResult result) override;
    void getCardData(StateChange states, CardDataResult result) override;
    // Stops the adapter's read; a waiting card read gets state 2 "已取消" and its result is no longer taken.
    void cancelSwipeAction() override;
    void zkCancelSwipe(const std::string& msg);
    void dropCardInFlight() override;
    void resetElements() override;
    // The chip transaction's second step on the type 6 reader; other types ignore it.
    void posPaySucceed(bool approved, const std::string& msg) override;
    // Prints on the type 3 reader, two copies; an empty text prints nothing.
    void posPrint(const std::string& text);
    void posPrint(const std::string& text, const ui::ImagePtr&) override { posPrint(text); }

    // A system alert with the title and one button "确定".
    // Shows a word with one button, and gives it back to whoever may take it down.
    static std::shared_ptr<ui::AlertView> showAlertMSG(const std::string& title);

    // ZkPOSDelegate: each report is handled on the main thread.
    void zkPOSKsn(POSType type, const std::string& ksn) override;
    void zkPOSCardNo(POSType type, const std::string& cardNo) override;
    void zkPOSCardData(POSType type, const std::string& cardData, const std::optional<std::string>& password) override;
    void zkPOSPosState(POSType type, POSStateType state, const std::string& msg) override;
    // A report of a read other than the current one (ended, given up, superseded) is dropped.
    void zkPOSCardNo(ReadNumber read, POSType type, const std::string& cardNo) override;
    void zkPOSCardData(ReadNumber read, POSType type, const std::string& cardData,
                       const std::optional<std::string>& password) override;
    void zkPOSPosState(ReadNumber read, POSType type, POSStateType state, const std::string& msg) override;
    // The read the last card read started has: its reports are the ones taken.
    ReadNumber currentRead() const { return currentRead_.load(); }

    POSCOMMType currentPOSCOMMType() const { return currentPOSCOMMType_; }
    POSType oldPOSType() const { return oldPOSType_; }

protected:
    // Yes when the link to the readers is there (the headset jack); otherwise shows why and answers no.
    virtual bool linkAvailable();
    // Attaches the adapter of the current type, after detaching the previous one, and asks for the reader number.
    virtual void startConnectPOS();
    // The adapter that serves an audio type: its own for 1 to 5, the type 6 adapter for any other.
    static std::shared_ptr<AudioBaseManager> adapterOf(POSType type);
    // The adapter of the manager's reader types only (1 to 6 here).
    virtual std::shared_ptr<AudioBaseManager> readerAdapterOf(POSType type) const;
    // The manager as the adapters' listener.
    std::shared_ptr<ZkPOSDelegate> listener() {
        return std::static_pointer_cast<ZkPOSDelegate>(sharedSelf<POSAudioManager>());
    }
    // Runs the handler on the main thread while the manager lives.
    void onMain(std::function<void(POSAudioManager&)> handler);
    // The link that was to bring the reader number is gone: a card read held for the number ends with the reason.
    void numberWillNotCome(const std::string& why);

    POSType oldPOSType_ = kPOSTypeNone;
    // A reader was linked, or a detection started, and its number is on its way: a card read asked meanwhile is
    // held until the number comes (or fails), rather than sending the person to the device chooser.
    bool numberOnItsWay_ = false;

private:
    void didReadKsn(POSType type, const std::string& ksn);
    void didReadCardNo(POSType type, const std::string& cardNo);
    void didReadCardData(POSType type, const std::string& cardData, const std::optional<std::string>& password);
    void finishCardData(const std::string& cardData, const std::optional<std::string>& password, CardDataEnd end);
    // The number for a new card read: the reports of every read before it are dropped from now on.
    void newRead();
    // Whether a report of that read is to be taken; one that is not is logged as dropped.
    bool current(ReadNumber read, const char* what) const;
    // Starts the card read of the current command on the adapter of the current type.
    void startCardRead();
    // Ends the card read of the current command with the reason, its reader having given nothing.
    void failCardRead(const std::string& why);

    POSCOMMType currentPOSCOMMType_ = POSCOMMNone;
    PsamResult getPsamNumber_;
    CardNumberResult getCardNumber_;
    CardDataResult getCardDataResult_;
    StateChange getCardDataStatesChange_;
    DetectComplete posDetectComplete_;
    // Counts card reads and their ends, so a PIN typed for an ended read goes nowhere.
    uint64_t readGeneration_ = 0;
    // The number of the last card read asked for, which its adapter's reports name; written on the main thread.
    std::atomic<ReadNumber> currentRead_{kNoRead};
    // The card read of the current command waits for the reader number that the link brings.
    bool heldRead_ = false;
    // A card read held for a detection's number took the detection's place as the command: the detection's
    // completion is still owed when the number or its failure comes.
    bool detectionOwed_ = false;
    // The phone's PIN screen of the card read, withdrawn when the read is cancelled or the reader goes.
    std::shared_ptr<PasswordEntryTicket> pinEntry_;
    void withdrawPinEntry();
};
