/*
 * Feeds one reader reply to the older ChipSwipe core and turns the callbacks that follow into
 * short strings a test can compare. The fixture installs its recorder before the base set-up, so
 * callbacks end in the recorder's call list, written under the inherited lock. A test first calls
 * inFlight, which leaves a command pending and the link's sent list empty, then reply, which
 * delivers the frame, moves virtual time on and returns the lines. Dictionaries and lists too rich
 * for a line are kept in fields beside it. commandsSent and historyHolds look the other way, at
 * what went to the link.
 */
#pragma once
// A delegate that records every transaction, chip, contactless, settings and CAPK report of the older
// ChipSwipe core as one line, and a fixture that puts a command in flight and lets a reply's reports out.
#include "platform/foundation/ApplicationState.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/tests/ChipSwipe0TestSupport.h"

namespace zenta::testing {

// Takes the first operand by value, so the caller's copy is not changed: {1, 2} and {3} give {1,
// 2, 3}.
inline fnd::Bytes cat(fnd::Bytes a, const fnd::Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The bytes followed by the engine's special check byte.
inline fnd::Bytes withCheckByte(fnd::Bytes bytes) {
    // The check byte is computed before the push, so it covers the bytes given and not itself.
    bytes.push_back(GA_getSpecialCheckByte(bytes));
    return bytes;
}

// The lines ending in a question mark stand for callbacks without arguments that ask the app for
// something, such as the amount or the PIN.
class ReplyRecordingDelegate : public RecordingChipSwipeDelegate {
public:
    static const char* yesNo(bool b) { return b ? "YES" : "NO"; }

    void onChipSwipe0ReturnCheckCardResult(int result, const fnd::Dictionary& card) override {
        // The lock is taken here and the line pushed directly, because line() would take the same
        // lock a second time. The card and its line thus become visible together.
        std::lock_guard g(lock);
        cardData = card;
        calls.push_back(fnd::format("checkCard %d", {result}));
    }
    void onChipSwipe0RequestDisplayText(int v) override { line(fnd::format("displayText %d", {v})); }
    void onChipSwipe0RequestClearDisplay() override { line("clearDisplay"); }
    void onChipSwipe0RequestTerminalTime() override { line("terminalTime?"); }
    void onChipSwipe0RequestSetAmount() override { line("setAmount?"); }
    void onChipSwipe0RequestSelectApplication(const fnd::Array& apps) override {
        std::string names;
        // The comma depends on the text gathered so far, so "A" and "B" give "selectApplication
        // A,B", and an empty list leaves the bare word and its space.
        for (const auto& a : apps) names += (names.empty() ? "" : ",") + a.stringValue();
        line("selectApplication " + names);
    }
    void onChipSwipe0RequestPinEntry() override { line("pinEntry?"); }
    void onChipSwipe0RequestFinalConfirm() override { line("finalConfirm?"); }
    void onChipSwipe0RequestCheckServerConnectivity() override { line("connectivity?"); }
    void onChipSwipe0RequestOnlineProcess(const std::string& tlv) override { line("online " + tlv); }
    void onChipSwipe0ReturnReversalData(const std::string& tlv) override { line("reversal " + tlv); }
    void onChipSwipe0ReturnBatchData(const std::string& tlv) override { line("batch " + tlv); }
    void onChipSwipe0RequestVerifyID(const std::string& data) override { line("verifyID " + data); }
    void onChipSwipe0ReturnTransactionResult(int result, const fnd::Dictionary& data) override {
        // Records the number of entries and not their content: result 0 with two entries reads
        // "transactionResult 0 (2 entries)".
        line(fnd::format("transactionResult %d (%d entries)", {result, int(data.size())}));
    }
    void onChipSwipe0ReturnTransactionLog(const std::string& log) override { line("log " + log); }
    void onChipSwipe0RequestAdviceProcess(const std::string& tlv) override { line("advice " + tlv); }
    void onChipSwipe0RequestReferProcess(const std::string& text) override { line("refer " + text); }
    void onChipSwipe0ReturnEmvCardDataResult(const std::string& tlv) override { line("cardData " + tlv); }
    void onChipSwipe0ReturnEmvCardNumber(const std::string& number) override { line("cardNumber " + number); }
    void onChipSwipe0ReturnPowerOnIccResult(bool ok, const std::string& ksn, const std::string& atr, int n) override {
        // An empty KSN or ATR still keeps its place, seen as two spaces in a row, and an expected
        // line must contain them.
        line(fnd::format("powerOnIcc %@ %@ %@ %d", {yesNo(ok), ksn, atr, n}));
    }
    void onChipSwipe0ReturnPowerOffIccResult(bool ok) override { line(std::string("powerOffIcc ") + yesNo(ok)); }
    void onChipSwipe0ReturnApduResult(bool ok, const std::string& apdu, int n) override {
        line(fnd::format("apdu %@ %@ %d", {yesNo(ok), apdu, n}));
    }
    void onChipSwipe0ReturnApduResultWithPkcs7Padding(bool ok, const std::string& apdu) override {
        line(fnd::format("apduPkcs7 %@ %@", {yesNo(ok), apdu}));
    }
    void onChipSwipe0ReturnTarvoExchangeApduResult(const std::string& r) override { line("tarvo " + r); }
    void onChipSwipe0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& r) override {
        // As with the card check, the content goes to a field and the line says just that the
        // report came.
        std::lock_guard g(lock);
        batchResults = r;
        calls.push_back("tarvoBatch");
    }
    void onChipSwipe0ReturnEncryptPinResult(const std::string& epb, const std::string& ksn) override {
        line("encryptPin " + epb + " " + ksn);
    }
    void onChipSwipe0ReturnEncryptDataResult(const std::string& data, const std::string& ksn) override {
        line("encryptData " + data + " " + ksn);
    }
    void onChipSwipe0ReturnPowerOnNfcResult(bool ok, const std::string& r, int n) override {
        line(fnd::format("powerOnNfc %@ %@ %d", {yesNo(ok), r, n}));
    }
    void onChipSwipe0ReturnPowerOffNfcResult(bool ok) override { line(std::string("powerOffNfc ") + yesNo(ok)); }
    void onChipSwipe0ReturnNfcDataResult(int v, const std::string& data, int n) override {
        line(fnd::format("nfcData %d %@ %d", {v, data, n}));
    }
    void onChipSwipe0ReturnFelicaCardDataResult(int v, const std::string& data) override {
        line(fnd::format("felica %d %@", {v, data}));
    }
    void onChipSwipe0ReturnReadTerminalSettingResult(int v, const std::string& tag) override {
        line(fnd::format("readSetting %d %@", {v, tag}));
    }
    void onChipSwipe0ReturnUpdateTerminalSettingResult(int v) override { line(fnd::format("updateSetting %d", {v})); }
    void onChipSwipe0ReturnCAPKList(const fnd::Array& list) override {
        std::lock_guard g(lock);
        capkList = list;
        calls.push_back(fnd::format("capkList %d", {int(list.size())}));
    }
    void onChipSwipe0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& capk) override {
        // A null object is a valid report here and gets its own text, so a test can tell "nothing
        // found" from "no callback".
        line(capk ? "capkDetail" : "capkDetail none");
    }
    void onChipSwipe0ReturnCAPKLocation(const std::string& location) override { line("capkLocation " + location); }
    void onChipSwipe0ReturnUpdateCAPKResult(bool ok) override { line(std::string("updateCapk ") + yesNo(ok)); }
    void onChipSwipe0ReturnEmvReportList(const fnd::Dictionary& reports) override {
        std::string text = "reportList";
        // Entries follow the dictionary's own iteration order, as in "reportList 1=A0 2=B0".
        for (const auto& [index, aid] : reports) text += " " + index + "=" + aid.stringValue();
        line(text);
    }
    void onChipSwipe0ReturnEmvReport(const std::string& report) override { line("report " + report); }

    // Each field holds the content of the latest report of its kind; a later one replaces it.
    fnd::Dictionary cardData, batchResults;
    fnd::Array capkList;

private:
    void line(std::string text) {
        std::lock_guard g(lock);
        calls.push_back(std::move(text));
    }
};

class ChipSwipeReplyFixture : public ChipSwipeFixture {
protected:
    // The same object as the base's delegate, kept under its full type so that tests reach
    // cardData, batchResults and capkList without a cast.
    std::shared_ptr<ReplyRecordingDelegate> recorder = std::make_shared<ReplyRecordingDelegate>();

    void SetUp() override {
        // Must precede the base set-up, so that the set-up already works with this recorder.
        delegate = recorder;
        ChipSwipeFixture::SetUp();
    }
    void TearDown() override {
        ChipSwipeFixture::TearDown();
        // The application state is set through a free function and would outlast the fixture, so a
        // test that moved it must not pass it on to the next.
        fnd::setApplicationState(fnd::ApplicationState::Active);
    }
    // The command is sent, played and taken off the link: it is the one in flight.
    void inFlight(const std::string& name, uint8_t id, fnd::Bytes payload = {0x10}) {
        // sendOut expects exactly one frame in the sent list, so older frames have to go first.
        link->takeSent();
        sendOut(name, id, std::move(payload));
        // Removes the command's own frame, so that commandsSent later shows what the reply caused.
        link->takeSent();
    }
    // The reader has acknowledged a start of EMV: the transaction's requests are accepted.
    void inTransaction() { link->setHistory({0x86, 0xF1}); }
    // The reply, its acknowledgement and its delayed reports; returns what was reported.
    Calls reply(uint8_t id, const fnd::Bytes& data, uint8_t resendByte = 0) {
        receive(id, data, resendByte);
        // The same 0.3 s that receiveAndWait uses by default.
        advance(fnd::fromSeconds(0.3));
        return calls();
    }
    // Searches the link's history, which setHistory replaces and GenerateCommand extends: right
    // after inTransaction(), 0x86 is found and 0x22 is not.
    bool historyHolds(int id) {
        for (const auto& entry : link->commandHistory())
            if (entry["cCmdID"].intValue() == id) return true;
        return false;
    }
    // The frames the core sent since the last look, acknowledgements left out.
    std::vector<FakeChipSwipeLink::Sent> commandsSent() {
        // Taking the frames empties the link's list, so a second call returns just the later ones,
        // and the acknowledgements skipped here are gone too.
        std::vector<FakeChipSwipeLink::Sent> out;
        for (auto& s : link->takeSent())
            if (s.id != 0xF1) out.push_back(std::move(s));
        return out;
    }
};

}  // namespace zenta::testing
