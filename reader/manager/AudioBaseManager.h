#pragma once
// The base of every reader adapter (audio jack and Bluetooth): the operations a manager asks of an adapter,
// empty here, and the reporting operations that turn an adapter's findings into ZkPOSDelegate reports. The
// reporting operations may be called on any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Image.h"
#include "reader/manager/ZkPOSDelegate.h"

class AudioBaseManager : public fnd::Object {
public:
    // --- what a manager asks of an adapter ---
    // Attaches the adapter to the manager (its reader library reports to the adapter) or, with none, detaches it.
    virtual void setListener(const std::shared_ptr<ZkPOSDelegate>& manager);
    // Reads the reader number; the audio readers of types 2 and 3 use the extended form.
    virtual void getKsn() {}
    virtual void getExtKsn() {}
    // Starts a card-number read or a card-data read for the current order.
    virtual void getCardNo() {}
    virtual void getCardData() {}
    // Stops the running read.
    virtual void stopSwipe() {}
    // After stopSwipe, when the person cancelled the read: a card the reader is still sending for it is not
    // taken by the next read.
    virtual void dropCardInFlight() {}
    // The payment outcome, for the readers that finish a chip transaction with it.
    virtual void posPaySucceed(bool, const std::string&) {}
    // Prints the text on a reader with a printer.
    virtual void print(const std::string&, int /*copies*/) {}

    // --- what the Bluetooth manager also asks of a Bluetooth adapter ---
    // Starts looking for readers of the adapter's model; each change of the list is reported.
    virtual void scanNewDevices() {}
    // Connects the chosen reader.
    virtual void connectBT_Peripheral(const dev::BlePeripheralPtr&) {}
    // Reads the reader number of the connected reader.
    virtual void getKsn_() {}
    // Prints the text with the signature image on a Bluetooth reader with a printer.
    virtual void print(const std::string&, int /*pCnt*/, const ui::ImagePtr& /*signImage*/) {}

    // The read the manager starts next (getCardNo, getCardData) or has started: the reports name it unless an
    // adapter names the read it kept for itself.
    void setRead(ReadNumber read);
    ReadNumber read() const;

    // --- reports to the manager ---
    // Marks the reader connected, then reports its number.
    void didGetKsn(const std::string& ksn);
    void didGetKsnFaield(const std::string& msg);
    void didGetCardNo(const std::string& cardNo);
    void didGetCardNoFaield(const std::string& msg);
    // Card data whose PIN is still to be asked on the phone.
    void didGetCardData(const std::string& cardData);
    void didGetCardData(const std::string& cardData, const std::optional<std::string>& password);
    void didGetCardDataFaield(const std::string& msg);
    void didPOSStateTypeChange(POSStateType state, const std::string& msg);
    // The same, of the read named (the one the adapter's read kept from its start).
    void didGetCardNo(ReadNumber of, const std::string& cardNo);
    void didGetCardNoFaield(ReadNumber of, const std::string& msg);
    void didGetCardData(ReadNumber of, const std::string& cardData, const std::optional<std::string>& password);
    void didGetCardDataFaield(ReadNumber of, const std::string& msg);
    void didPOSStateTypeChange(ReadNumber of, POSStateType state, const std::string& msg);

    // The reader type this adapter reports (set by each adapter, per command for the Corva adapter).
    // The reads an adapter starts; a failure that names none belongs to the read in progress.
    enum class Read { None, Ksn, CardNo, CardData };
    // Fails the read with the text (didGetKsnFaield, didGetCardNoFaield or didGetCardDataFaield); None: nothing.
    void failRead(Read read, const std::string& msg);

    POSType currentPosType() const;
    void setCurrentPosType(POSType type);
    virtual bool isConnected() const;
    void setIsConnected(bool connected);
    std::shared_ptr<ZkPOSDelegate> posDelegate() const;

private:
    mutable std::mutex m_;
    POSType currentPosType_ = kPOSTypeNone;
    bool isConnected_ = false;
    ReadNumber read_ = kNoRead;
    std::weak_ptr<ZkPOSDelegate> posDelegate_;
};
