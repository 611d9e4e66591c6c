/*
 * Turns calls and link traffic into text, so that command tests can compare plain strings. A
 * command issued on the core ends in one of two places: a recording legacy core, which logs it
 * through CallLog, or the link, whose sends the fixture drains and formats. The product ID stored
 * in the shared reader data selects the route, and the fixture switches it between commands.
 * Reading either side empties it, so each read covers what happened since the last one.
 */
#pragma once
// Test support for the core's public commands: legacy cores that record each routed call as one line
// ("setAmount 12.34|0|156|89|136,137"), and a fixture that puts an identified reader on the audio link and
// reads back what each command sent ("HostCmd_CheckCardMode_0x8100 DF390203E8...").
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/zenta/emvdevice/tests/EmvDeviceTestSupport.h"

namespace zenta::testing {

// Bytes become hex, arrays are flattened recursively with commas, and booleans are caught before
// the general text conversion so that they print as YES or NO. For example, the array [136, 137]
// gives "136,137".
inline std::string describe(const fnd::Value& v) {
    if (const fnd::Bytes* b = v.bytes()) return fnd::toHex(*b);
    if (const fnd::Array* a = v.array()) {
        std::string out;
        for (const auto& e : *a) out += (out.empty() ? "" : ",") + describe(e);
        return out;
    }
    if (v.isBool()) return v.boolValue() ? "YES" : "NO";
    return v.stringValue();
}

// A mixin for the fake cores, which inherit it beside the interface they implement. Recording is
// protected, so tests can read the log but not add to it.
class CallLog {
public:
    // Hands over the lines and leaves the log empty in one step, so two reads never return the
    // same call. The dictionaries below are not touched by it.
    std::vector<std::string> take() { return std::exchange(calls_, {}); }
    // Input of the latest call that took a dictionary, kept because the log line mostly holds just
    // the name. It stays until the next such call, so a test that must notice a missing call has
    // to clear it first.
    fnd::Dictionary lastDictionary;
    // Written only by startEmvWithData of the ZazuDad fake, which receives two dictionaries.
    fnd::Dictionary lastSecondDictionary;

protected:
    void call(std::string line) { calls_.push_back(std::move(line)); }
    // Builds the line from the name, a space, and the arguments joined by "|". For sendApdu with
    // "00A4" and 2 this gives "sendApdu 00A4|2". Commas are left to arrays, so the two levels can
    // be told apart.
    void call(std::string name, std::initializer_list<fnd::Value> args) {
        std::string line = std::move(name);
        bool first = true;
        for (const auto& a : args) {
            line += first ? " " : "|";
            line += describe(a);
            first = false;
        }
        calls_.push_back(std::move(line));
    }

private:
    std::vector<std::string> calls_;
};

// Stands in for the old ChipSwipe core and performs nothing: methods log their name and simple
// arguments, and those with a dictionary store it as well. Changing the text of a line breaks the
// tests that compare it.
class RecordingChipSwipe0 : public ChipSwipe0Api, public CallLog {
public:
    // What setAmount returns; a test sets it to false to see how a refusal is passed back to the
    // caller.
    bool setAmountAnswer = true;
    // The delegate is dropped, so this fake never reports anything back; tests raise such events
    // themselves.
    void setDelegate(std::weak_ptr<ChipSwipe0ControllerDelegate>) override {}
    void updateControllerDelegateSetting() override {}
    // The comma operator keeps this in one statement: the dictionary is stored first, then the
    // call is logged.
    void checkCard(const fnd::Dictionary& d) override { lastDictionary = d, call("checkCard"); }
    void cancelCheckCard() override { call("cancelCheckCard"); }
    void startEmv(int option) override { call("startEmv", {option}); }
    void startEmvWithData(const fnd::Dictionary& d) override { lastDictionary = d, call("startEmvWithData"); }
    bool setAmount(const fnd::Dictionary& d) override {
        lastDictionary = d;
        // Logs two fields only, for example "setAmount 1.00|89"; the other keys have to be read
        // from lastDictionary. The call is recorded whatever the answer is.
        call("setAmount", {d["amount"], d["transactionType"]});
        return setAmountAnswer;
    }
    void cancelSetAmount() override { call("cancelSetAmount"); }
    void sendTerminalTime(const std::string& t) override { call("sendTerminalTime", {t}); }
    void selectApplication(int i) override { call("selectApplication", {i}); }
    void cancelSelectApplication() override { call("cancelSelectApplication"); }
    void sendPinEntryResult(const std::string& pin) override { call("sendPinEntryResult", {pin}); }
    void cancelPinEntry() override { call("cancelPinEntry"); }
    void bypassPinEntry() override { call("bypassPinEntry"); }
    void sendFinalConfirmResult(bool b) override { call("sendFinalConfirmResult", {b}); }
    void sendServerConnectivity(bool b) override { call("sendServerConnectivity", {b}); }
    void sendOnlineProcessResult(const std::string& t) override { call("sendOnlineProcessResult", {t}); }
    void sendVerifyIDResult(bool b) override { call("sendVerifyIDResult", {b}); }
    void getDeviceInfo() override { call("getDeviceInfo"); }
    void isDeviceHere() override { call("isDeviceHere"); }
    void getKsn() override { call("getKsn"); }
    void getEmvCardData() override { call("getEmvCardData"); }
    void getEmvCardNumber() override { call("getEmvCardNumber"); }
    void encryptPin(const std::string& pin, const std::string& pan) override { call("encryptPin", {pin, pan}); }
    void encryptData(const std::string& d) override { call("encryptData", {d}); }
    void readTerminalSetting(const std::string& t) override { call("readTerminalSetting", {t}); }
    void updateTerminalSetting(const std::string& t) override { call("updateTerminalSetting", {t}); }
    void powerOnIcc() override { call("powerOnIcc"); }
    void powerOffIcc() override { call("powerOffIcc"); }
    void sendApdu(const std::string& a, int n) override { call("sendApdu", {a, n}); }
    void sendApduWithPkcs7Padding(const std::string& a) override { call("sendApduWithPkcs7Padding", {a}); }
    void powerOnNfc(const std::string& p) override { call("powerOnNfc", {p}); }
    void powerOffNfc() override { call("powerOffNfc"); }
    void nfcDataExchange(const std::string& d, int n) override { call("nfcDataExchange", {d, n}); }
    void readFelicaCardData(const std::string& d) override { call("readFelicaCardData", {d}); }
    void tarvoExchangeApdu(const std::string& a) override { call("tarvoExchangeApdu", {a}); }
    void tarvoBatchExchangeApdu(const fnd::Dictionary& d) override { lastDictionary = d, call("tarvoBatchExchangeApdu"); }
    void getCAPKList() override { call("getCAPKList"); }
    void getCAPKDetail(const fnd::Bytes& t) override { call("getCAPKDetail", {t}); }
    void findCAPKLocation(const fnd::Bytes& t) override { call("findCAPKLocation", {t}); }
    void updateCAPK(const fnd::Bytes& t) override { call("updateCAPK", {t}); }
    void getEmvReportList() override { call("getEmvReportList"); }
    void getEmvReport(const fnd::Bytes& t) override { call("getEmvReport", {t}); }
};

// The ZazuDad counterpart works the same way. The set-up methods that take a delegate, update its
// setting or clear the product data are left out of the log, while a reset is recorded because
// tests may need to see it.
class RecordingZazuDad0 : public ZazuDad0Api, public CallLog {
public:
    void setDelegate(std::weak_ptr<ZazuDad0ControllerDelegate>) override {}
    void updateControllerDelegateSetting(int) override {}
    void clearDeviceProductDict() override {}
    void resetZazuDad0Controller() override { call("resetZazuDad0Controller"); }
    void checkCard(const fnd::Dictionary& d) override { lastDictionary = d, call("checkCard"); }
    void cancelCheckCard() override { call("cancelCheckCard"); }
    void startEmvWithData(const fnd::Dictionary& d, const fnd::Dictionary& pieces) override {
        lastDictionary = d, lastSecondDictionary = pieces, call("startEmvWithData");
    }
    // Receives the amount as separate arguments and logs all five, where the ChipSwipe fake gets a
    // dictionary. It always accepts, so a refused amount can only be tested through the other
    // fake.
    bool setAmount(const std::string& amount, const std::string& cashback, const std::string& code, int type,
                   const fnd::Array& characters) override {
        call("setAmount", {amount, cashback, code, type, characters});
        return true;
    }
    void cancelSetAmount() override { call("cancelSetAmount"); }
    void enableInputAmount(const fnd::Dictionary& d) override {
        // Logs three fields, while the overload below logs two under the same name, so the number
        // of parts in the line shows which overload was used.
        lastDictionary = d, call("enableInputAmount", {d["amountInputType"], d["currencyCode"], d["currencyCharacters"]});
    }
    void enableInputAmount(const std::string& code, const fnd::Array& c) override { call("enableInputAmount", {code, c}); }
    void disableInputAmount() override { call("disableInputAmount"); }
    void selectApplication(int i) override { call("selectApplication", {i}); }
    void cancelSelectApplication() override { call("cancelSelectApplication"); }
    void startPinEntry() override { call("startPinEntry"); }
    void cancelPinEntry() override { call("cancelPinEntry"); }
    void bypassPinEntry() override { call("bypassPinEntry"); }
    void sendFinalConfirmResult(bool b) override { call("sendFinalConfirmResult", {b}); }
    void sendServerConnectivity(bool b) override { call("sendServerConnectivity", {b}); }
    void sendOnlineProcessResult(const std::string& t) override { call("sendOnlineProcessResult", {t}); }
    void sendVerifyIDResult(bool b) override { call("sendVerifyIDResult", {b}); }
    void getDeviceInfo() override { call("getDeviceInfo"); }
    void getEmvCardData() override { call("getEmvCardData"); }
    void encryptData(const std::string& d) override { call("encryptData", {d}); }
    void injectSessionKey(const fnd::Dictionary& d) override { lastDictionary = d, call("injectSessionKey"); }
    void readTerminalSetting(const std::string& t) override { call("readTerminalSetting", {t}); }
    void updateTerminalSetting(const std::string& t) override { call("updateTerminalSetting", {t}); }
    void powerOnIcc() override { call("powerOnIcc"); }
    void powerOffIcc() override { call("powerOffIcc"); }
    void sendApdu(const std::string& a, int n) override { call("sendApdu", {a, n}); }
    void sendApduWithPkcs7Padding(const std::string& a) override { call("sendApduWithPkcs7Padding", {a}); }
    void startGetPhoneNumber() override { call("startGetPhoneNumber"); }
    void cancelGetPhoneNumber() override { call("cancelGetPhoneNumber"); }
    void sendPrintData(const fnd::Bytes& d) override { call("sendPrintData", {d}); }
    void forceDisconnectBTv2_OldCmdFormat() override { call("forceDisconnectBTv2_OldCmdFormat"); }
    void getCAPKList() override { call("getCAPKList"); }
    void getCAPKDetail(const fnd::Bytes& t) override { call("getCAPKDetail", {t}); }
    void findCAPKLocation(const fnd::Bytes& t) override { call("findCAPKLocation", {t}); }
    void updateCAPK(const fnd::Bytes& t) override { call("updateCAPK", {t}); }
    void getEmvReportList() override { call("getEmvReportList"); }
    void getEmvReport(const fnd::Bytes& t) override { call("getEmvReport", {t}); }
    void zazuDad0Ota(const fnd::Value&) override { call("zazuDad0Ota"); }
};

class EmvCommandTest : public EmvCoreTest {
public:
    // The base set-up comes first because the following lines use the inherited core. Both fakes
    // are installed before the reader is identified, so they are in place once commands can be
    // routed.
    void SetUp() override {
        EmvCoreTest::SetUp();
        core->setChipSwipe0Controller(chipSwipe0);
        core->setZazuDad0Controller(zazuDad0);
        identifiedReaderOnAudio(0, "0100FFFF");
    }

    // Serves the reader with engine 1 (old ChipSwipe firmware), 3 (old ZazuDad firmware) or 10 (own
    // protocol, a reader whose product is not a ZazuDad).
    void useEngine(int format) {
        // The format number itself is not stored; it only picks a product ID from which the core
        // derives its route. Any number other than the two legacy formats selects "0100FFFF", the
        // ID that SetUp also uses.
        const char* id = format == ApiCoreFormat_ChipSwipe0 ? "ProductID_OldFW_ChipSwipe"
                         : format == ApiCoreFormat_ZazuDad0 ? "ProductID_OldFW_ZazuDad"
                                                            : "0100FFFF";
        data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, id);
    }
    // What went out on the link since the last call: one "name payload-hex" line per command.
    std::vector<std::string> sent() {
        // Commands may still be queued when a test asks, so pending work is finished before the
        // link is read.
        settle();
        std::vector<std::string> lines;
        for (const auto& s : engine->takeSends()) {
            // Null when the record has no payload bytes; the line then ends in the space after the
            // name, which an expected string must include.
            const fnd::Bytes* payload = s.record["apiCommandData"].bytes();
            lines.push_back(s.record["apiCommandName"].stringValue() + " " + (payload ? fnd::toHex(*payload) : ""));
        }
        // Every command leaves the core waiting; the next one is sent from idle.
        core->updateControllerState(EmvDeviceControllerState_Idle);
        return lines;
    }
    // The one command sent, as "name payload-hex"; empty when none or more went out.
    std::string sentOne() {
        // Goes through sent(), so it also empties the link and sets the core back to idle, even
        // when the result is empty. Use sent() directly to tell no command from several.
        auto lines = sent();
        return lines.size() == 1 ? lines[0] : std::string();
    }
    // What the core told its delegate since the last read. Unlike sent(), this leaves the
    // controller state alone.
    std::vector<std::string> reports() {
        settle();
        return delegate->takeLines();
    }

    // Created along with the fixture, before SetUp passes them to the core. GoogleTest builds a
    // new fixture for each test, so no log carries over from one test to the next.
    std::shared_ptr<RecordingChipSwipe0> chipSwipe0 = std::make_shared<RecordingChipSwipe0>();
    std::shared_ptr<RecordingZazuDad0> zazuDad0 = std::make_shared<RecordingZazuDad0>();
};

}  // namespace zenta::testing
