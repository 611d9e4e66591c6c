// The ZazuDad Bluetooth adapters (types 21, 22, 26) against a controller that writes down every call: the
// calls and dictionaries each model sends, the reports each callback makes, the delays at their time and
// not before, the cancels of the planned re-checks and confirmation, the payment outcome sent to the card
// and the print of type 26. Then the end of a chip payment over the real library and the simulated reader
// on the simulated radio, timed: what the reader says reaches the adapter without waiting for more.
#include "reader/manager/BTZENTA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/POSBTManager.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "reader/manager/tests/AdapterReports.h"
#include "reader/manager/tests/ReaderWorld.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaZazuDadOldReader.h"
#include "sim/readers/zenta/ZentaZazuDadTlvReader.h"

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// What the M360 and M361 report first of a card data read: the amount shown on the reader, for the cardholder to
// confirm there.
constexpr const char* kAmountPrompt = "state 4 请在设备上确认金额";
Lines promptFirst(POSType type, Lines lines) {
    if (type != 22) lines.insert(lines.begin(), kAmountPrompt);
    return lines;
}
using ::fnd::testing::world;

std::string json(fnd::Dictionary d) { return fnd::Json::write(fnd::Value(std::move(d))); }

struct RecordingController : BTZENTA::Controller {
    void setDelegate(std::weak_ptr<zenta::ZazuDadControllerDelegate> d) override {
        add(d.lock() ? "delegate" : "delegate none");
    }
    bool startAudio() override { return add("startAudio"), true; }
    void stopAudio() override { add("stopAudio"); }
    void getDeviceInfo() override { add("getDeviceInfo"); }
    void scanBTv4(const std::vector<std::string>& names, int timeout) override {
        std::string list;
        for (const auto& n : names) list += (list.empty() ? "" : ",") + n;
        add("scanBTv4 " + list + " " + std::to_string(timeout));
    }
    void stopScanBTv4() override { add("stopScanBTv4"); }
    void connectBTv4(const std::shared_ptr<fnd::Object>&, int timeout) override {
        add("connectBTv4 " + std::to_string(timeout));
    }
    void connectBTv4withUUID(const fnd::Value& uuid, int timeout) override {
        add("connectBTv4withUUID " + uuid.stringValue() + " " + std::to_string(timeout));
    }
    void disconnectBTv4() override { add("disconnectBTv4"); }
    void getMagStripeCardNumber() override { add("getMagStripeCardNumber"); }
    void getEmvCardNumber() override { add("getEmvCardNumber"); }
    void checkCard(const fnd::Dictionary& input) override { add("checkCard " + json(input)); }
    void cancelCheckCard() override { add("cancelCheckCard"); }
    bool setAmount(const std::string& amount, const std::string& cashback, const std::string& currency, int type,
                   const fnd::Array& characters) override {
        add("setAmount " + amount + " [" + cashback + "] " + currency + " " + std::to_string(type) + " " +
            fnd::Json::write(fnd::Value(characters)));
        return true;
    }
    void cancelSetAmount() override { add("cancelSetAmount"); }
    void cancelPinEntry() override { add("cancelPinEntry"); }
    void startEmvWithData(const fnd::Dictionary& input) override { add("startEmvWithData " + json(input)); }
    void selectApplication(int index) override { add("selectApplication " + std::to_string(index)); }
    fnd::Dictionary decodeTlv(const std::string& tlv) override {
        add("decodeTlv");
        return zenta::GA_DataConversions::decodeTlv(tlv);
    }
    void sendFinalConfirmResult(bool confirmed) override { add(confirmed ? "finalConfirm YES" : "finalConfirm NO"); }
    void sendOnlineProcessResult(const std::string& tlv) override { add("onlineResult " + tlv); }
    void bypassPinEntry() override { add("bypassPinEntry"); }
    void sendTerminalTime(const std::string& time) override { add("terminalTime " + time); }
    void startPrinting(int receipts, int timeout) override {
        add("startPrinting " + std::to_string(receipts) + " " + std::to_string(timeout));
    }
    void sendPrintData(const fnd::Bytes& data) override {
        add("sendPrintData " + std::to_string(data.size()));
        printed.push_back(data);
    }
    std::string getUnicodeCommand(const std::string& text) override {
        return "1C55" + fnd::toHex(fnd::Bytes{uint8_t(text.size()), 0}) + fnd::toHex(fnd::view(text));
    }
    std::string getImageCommand(const media::Bitmap&) override { return "1B2A0A"; }

    Lines take() { return std::exchange(calls, {}); }
    Lines calls;
    std::vector<fnd::Bytes> printed;

private:
    void add(std::string call) { calls.push_back(std::move(call)); }
};

class BTZENTATest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::Application::shared();
        BTZENTA::useController(controller);
        registerReaderManagerClasses();
        installBluetoothReaderAdapters();
        auto order = ModelQmOrder::shareModelOrder();
        order->setOrderId("12");
        order->transLogo = "000123";
        order->realAmount = 1234;
        order->orderType = 1;
    }
    std::shared_ptr<BTZENTA> attach(POSType type) {
        auto adapter = std::dynamic_pointer_cast<BTZENTA>(POSAdapterTable::adapterFor(type));
        EXPECT_TRUE(adapter);
        adapter->setListener(reports);
        settle();
        controller->take();
        return adapter;
    }
    // An adapter taken to a point of its read by `read`, what it sent and reported on the way set aside.
    std::shared_ptr<BTZENTA> attachAt(POSType type, const std::function<void(BTZENTA&)>& read) {
        auto adapter = attach(type);
        read(*adapter);
        controller->take();
        reports->take();
        return adapter;
    }
    // A chip read whose transaction has started at the reader (the M188, type 22, shows no amount first).
    void startChipTransaction(BTZENTA& adapter, POSType type) {
        adapter.getCardData();
        if (type != 22) adapter.onZazuDadReturnAmountConfirmResult(true);
        adapter.onZazuDadReturnCheckCardResult(1, {});
        ASSERT_TRUE(controller->take().back().starts_with("startEmvWithData")) << "the chip transaction runs";
    }
    // A chip read that has reached the online request: the card data is up, the chip waits for the server.
    void chipRead(BTZENTA& adapter) {
        adapter.getCardData();
        adapter.onZazuDadReturnAmountConfirmResult(true);
        adapter.onZazuDadReturnCheckCardResult(1, {});
        adapter.onZazuDadRequestOnlineProcess(kOnlineTlv);
        controller->take();
        reports->take();
    }
    static void settle() { world().runUntilIdle(); }
    static void advance(fnd::Duration d) { world().advance(d); }

    // Template 70 holding DF41 = 1122 and CB (finalMessage) = 3344, then 9F02 outside it.
    static constexpr const char* kOnlineTlv = "700ADF41021122CB023344" "9F0201FF";

    std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
    std::shared_ptr<AdapterReports> reports = std::make_shared<AdapterReports>();
};

const char* kFirstCheck = R"({"checkCardTimeout":30,"orderID":"3132","randomNumber":"000123","checkCardMode":3})";
const char* kRepeatCheck = R"({"checkCardTimeout":30,"orderID":"3132","randomNumber":"000123"})";

TEST_F(BTZENTATest, EachModelsCallsAndDictionaries) {
    struct Case {
        POSType type;
        Lines scan;
        Lines cardData;  // an ordinary payment
        Lines emv;
    };
    const std::string emv21 = R"({"checkCardTimeout":120,"setAmountTimeout":120,"selectApplicationTimeout":120,)"
                              R"("onlineProcessTimeout":120,"finalConfirmTimeout":120,"emvOption":1,"checkCardMode":3,)"
                              R"("orderID":"3132","randomNumber":"000123","terminalTime":"260102110405"})";
    const std::string emv22 = R"({"checkCardTimeout":120,"setAmountTimeout":120,"selectApplicationTimeout":120,)"
                              R"("onlineProcessTimeout":120,"finalConfirmTimeout":120,"pinEntryTimeout":120,)"
                              R"("emvOption":0,"checkCardMode":3,"orderID":"3132","randomNumber":"000123",)"
                              R"("terminalTime":"260102110405"})";
    const std::string emv26 = R"({"checkCardTimeout":120,"setAmountTimeout":120,"selectApplicationTimeout":120,)"
                              R"("onlineProcessTimeout":120,"finalConfirmTimeout":120,"pinEntryTimeout":120,)"
                              R"("emvOption":1,"checkCardMode":3,"enableDisplayText":0,"orderID":"3132",)"
                              R"("randomNumber":"000123","terminalTime":"260102110405"})";
    const Case kCases[] = {
        {21, {"stopScanBTv4", "scanBTv4 M360,M368 120"}, {"setAmount 12.34 [] 156 0 [35]"}, {"startEmvWithData " + emv21}},
        {22, {"stopScanBTv4", "scanBTv4 M188 120"}, {std::string("checkCard ") + kRepeatCheck}, {"startEmvWithData " + emv22}},
        {26, {"stopScanBTv4", "scanBTv4 M361 120"}, {"setAmount 12.34 [] 156 0 [35]"}, {"startEmvWithData " + emv26}},
    };
    // 2026-01-02 03:04:05 UTC, in a UTC phone: the EMV start still names China Standard Time.
    world().setDate(fnd::Date{1767323045});
    world().setTimeZone("UTC");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        auto adapter = attach(c.type);
        EXPECT_EQ(adapter->currentPosType(), c.type);
        adapter->scanNewDevices();
        EXPECT_EQ(controller->take(), c.scan);
        adapter->getCardData();
        EXPECT_EQ(controller->take(), c.cardData);
        adapter->onZazuDadReturnCheckCardResult(1, {});
        EXPECT_EQ(controller->take(), c.emv);
        adapter->onZazuDadReturnTransactionResult(0, {});

        // A balance enquiry checks the card at once; an amount asked for meanwhile has transaction type 3.
        ModelQmOrder::shareModelOrder()->orderType = 2;
        adapter->getCardData();
        adapter->onZazuDadRequestSetAmount();
        EXPECT_EQ(controller->take(), (Lines{std::string("checkCard ") + (c.type == 22 ? kRepeatCheck : kFirstCheck),
                                             "setAmount 12.34 [] 156 3 [35]"}));
        ModelQmOrder::shareModelOrder()->orderType = 1;

        const struct {
            std::function<void()> call;
            Lines calls;
        } kOps[] = {
            {[&] { adapter->getKsn(); }, {"stopAudio", "getDeviceInfo"}},
            {[&] { adapter->getCardNo(); }, {"getMagStripeCardNumber"}},
            {[&] { adapter->stopSwipe(); }, {"cancelCheckCard"}},
            {[&] { adapter->connectBT_Peripheral(nullptr); }, {"connectBTv4 120"}},
            {[&] { adapter->connectBT_UUID("U-1"); }, {"connectBTv4withUUID U-1 120"}},
            {[&] { adapter->posConnectCancel(); }, {"stopScanBTv4"}},
            {[&] { adapter->posDidConnect(); }, {"stopScanBTv4", "stopAudio", "getDeviceInfo"}},
            {[&] { adapter->onZazuDadRequestSelectApplication({"A", "B"}); }, {"selectApplication 0"}},
            {[&] { adapter->onZazuDadRequestSelectApplication({}); }, {}},
            {[&] { adapter->setListener(nullptr); }, {"delegate none", "stopScanBTv4", "stopAudio"}},
            {[&] { adapter->setListener(reports); }, {"delegate"}},
        };
        for (const auto& op : kOps) {
            op.call();
            EXPECT_EQ(controller->take(), op.calls);
        }
        settle();
        reports->take();
    }
}

TEST_F(BTZENTATest, ReaderNumberAndCardNumberRoads) {
    auto adapter = attach(21);
    struct Case {
        const char* what;
        std::function<void()> reply;
        Lines reports;
        Lines calls;
    };
    const Case kCases[] = {
        {"KSN of 20", [&] { adapter->onZazuDadReturnDeviceInfo({{"emvKsn", "FFFF9876543210E00001"}}); },
         {"ksn 21 9876543210E00001"}, {}},
        {"KSN of 19", [&] { adapter->onZazuDadReturnDeviceInfo({{"emvKsn", "FFFF9876543210E0000"}}); },
         {"ksnFail 获取失败"}, {}},
        {"KSN of 21", [&] { adapter->onZazuDadReturnDeviceInfo({{"emvKsn", "FFFF9876543210E000011"}}); },
         {"ksnFail 获取失败"}, {}},
        {"no KSN", [&] { adapter->onZazuDadReturnDeviceInfo({}); }, {"ksnFail 获取失败"}, {}},
        {"swiped number", [&] { adapter->getCardNo(), adapter->onZazuDadReturnMagStripeCardNumber(0, "622202123"); },
         {"cardNo 21 622202123"}, {"getMagStripeCardNumber"}},
        {"short swiped number", [&] { adapter->getCardNo(), adapter->onZazuDadReturnMagStripeCardNumber(0, "62220212"); },
         {"cardNoFail 获取卡号失败，请重试"}, {"getMagStripeCardNumber"}},
        {"masked number", [&] { adapter->getCardNo(), adapter->onZazuDadReturnCheckCardResult(7, {{"maskedPAN", "622202******7890"}}); },
         {"cardNo 21 622202******7890"}, {"getMagStripeCardNumber"}},
        {"no masked number", [&] { adapter->getCardNo(), adapter->onZazuDadReturnCheckCardResult(4, {}); },
         {"cardNoFail 获取卡号失败，请重试"}, {"getMagStripeCardNumber"}},
        {"chip number",
         [&] {
             adapter->getCardNo();
             adapter->onZazuDadReturnCheckCardResult(1, {});
             adapter->onZazuDadReturnEmvCardNumber("6222021234567890");
         },
         {"cardNo 21 6222021234567890"}, {"getMagStripeCardNumber", "getEmvCardNumber"}},
    };
    for (const auto& c : kCases) {
        c.reply();
        settle();
        EXPECT_EQ(reports->take(), c.reports) << c.what;
        EXPECT_EQ(controller->take(), c.calls) << c.what;
    }
}

TEST_F(BTZENTATest, CardDataOfEachModel) {
    struct Case {
        POSType type;
        Lines stripe, chip;
        size_t decodes;
    };
    const Case kCases[] = {
        {21, {kAmountPrompt, "state 1 请刷卡", "cardData 21 FB5566 pin 000000"}, {kAmountPrompt, "cardData 21 FA1122 pin 000000"}, 2},
        {26, {kAmountPrompt, "state 1 请刷卡", "cardData 26 FB5566 pin 000000"}, {kAmountPrompt, "cardData 26 FA1122 pin 000000"}, 2},
        // The M188's chip data is the outer dictionary's finalMessage, never read inside template 70.
        {22, {"state 1 请刷卡", "cardData 22 FF5566 pin none"}, {"cardDataFail 数据格式错误"}, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.type);
        auto adapter = attach(c.type);
        adapter->getCardData();
        adapter->onZazuDadReturnAmountConfirmResult(true);
        adapter->onZazuDadWaitingForCard(3);
        adapter->onZazuDadReturnCheckCardResult(4, {{"finalMessage", "5566"}, {"maskedPAN", "622202******7890"}});
        settle();
        EXPECT_EQ(reports->take(), c.stripe);
        adapter->posPaySucceed(true, "");
        controller->take();

        adapter->getCardData();
        adapter->onZazuDadReturnAmountConfirmResult(true);
        adapter->onZazuDadReturnCheckCardResult(1, {});
        controller->take();
        adapter->onZazuDadRequestOnlineProcess(kOnlineTlv);
        settle();
        EXPECT_EQ(reports->take(), c.chip);
        EXPECT_EQ(controller->take(), Lines(c.decodes, "decodeTlv"));
    }
    auto m188 = attach(22);
    m188->getCardData();
    m188->onZazuDadReturnCheckCardResult(1, {});
    m188->onZazuDadRequestOnlineProcess(std::string("CB03778899") + kOnlineTlv);
    settle();
    EXPECT_EQ(reports->take(), Lines{"cardData 22 FC778899 pin none"});
    // Without template 70 the M360 takes DF41 from the top level.
    auto m360 = attach(21);
    m360->onZazuDadRequestOnlineProcess("DF4102AAAA");
    settle();
    EXPECT_EQ(reports->take(), Lines{"cardData 21 FAAAAA pin 000000"});
}

// The controller refuses a read's first command while it still waits for the reader's answer to the last read's
// cancel. The phone asks the reader again itself half a second later, as often as it takes the reader to be free
// (the person taps nothing again); refused for 3 s, the read ends saying the reader is busy. A read given up while
// it is refused is asked no more.
TEST_F(BTZENTATest, AReadRefusedAsBusyIsAskedAgainByThePhone) {
    for (POSType type : {21, 26}) {
        SCOPED_TRACE(type);
        auto adapter = attach(type);
        adapter->getCardData();
        const Lines asked = controller->take();
        ASSERT_FALSE(asked.empty());
        reports->take();
        for (int i = 0; i < BTZENTA::kBusyAsks; ++i) {
            adapter->onZazuDadError(10, "x");
            EXPECT_EQ(reports->take(), Lines{});
            EXPECT_EQ(controller->take(), Lines{});
            advance(fnd::fromSeconds(BTZENTA::kBusyAskAgainSeconds) + fnd::kDeadlineLatency);
            EXPECT_EQ(controller->take(), asked);
            reports->take();
        }
        adapter->onZazuDadError(10, "x");
        EXPECT_EQ(reports->take(), Lines{"state 2 设备繁忙，请稍后重试"});

        adapter->getCardData();
        controller->take();
        reports->take();
        adapter->onZazuDadError(10, "x");
        adapter->stopSwipe();
        controller->take();
        advance(2s);
        EXPECT_EQ(controller->take(), Lines{});
        reports->take();
    }
}

TEST_F(BTZENTATest, WaitingPromptsErrorsAndEndings) {
    struct Case {
        POSType type;
        std::function<void(BTZENTA&)> callback;
        Lines reports;
    };
    auto wait = [](int mode) { return [mode](BTZENTA& a) { a.onZazuDadWaitingForCard(mode); }; };
    auto error = [](int code) { return [code](BTZENTA& a) { a.onZazuDadError(code, "x"); }; };
    auto result = [](int code) { return [code](BTZENTA& a) { a.onZazuDadReturnTransactionResult(code, {}); }; };
    auto check = [](int code) { return [code](BTZENTA& a) { a.onZazuDadReturnCheckCardResult(code, {}); }; };
    const Case kCases[] = {
        {21, wait(0), {"state 1 请刷卡"}}, {21, wait(1), {}}, {21, wait(2), {}}, {21, wait(3), {"state 1 请刷卡"}},
        {22, wait(1), {"state 1 请刷卡"}}, {22, wait(2), {"state 1 请刷卡"}},
        {21, error(7), {"state 3 设备繁忙"}}, {21, error(20), {"state 3 设备繁忙"}}, {26, error(20), {"state 3 设备繁忙"}},
        {22, error(7), {"state 3 设备繁忙"}}, {22, error(20), {}}, {21, error(10), {"state 3 设备繁忙，请稍后重试"}},
        {21, error(16), {}}, {21, error(15), {"bt 2 设备未连接"}},
        // The controller giving up on a reader that does not answer ends the read in progress, and only that.
        {21, error(8), {}},
        {21, [](BTZENTA& a) { a.getCardData(); a.onZazuDadError(8, "x"); }, {kAmountPrompt, "state 2 设备无应答"}},
        {22, [](BTZENTA& a) { a.getCardNo(); a.onZazuDadError(8, "x"); }, {"state 2 设备无应答"}},
        {21, check(0), {"state 2 超时，请重试"}}, {21, check(5), {}}, {21, check(6), {"state 2 设备无应答"}},
        {21, result(1), {"state 2 数据处理已终止"}}, {21, result(2), {"state 2 交易被拒绝"}},
        {21, result(3), {"state 2 超时，请重试"}}, {21, result(9), {"state 2 IC卡已移除"}}, {21, result(0), {}},
        {21, [](BTZENTA& a) { a.onZazuDadReturnCancelCheckCardResult(true); }, {"state 2 已取消"}},
        {21, [](BTZENTA& a) { a.onZazuDadReturnCancelCheckCardResult(false); }, {}},
        {21, [](BTZENTA& a) { a.onZazuDadReturnPinEntryResult(7, "", ""); }, {"state 2 密码错"}},
        {21, [](BTZENTA& a) { a.onZazuDadReturnPinEntryResult(7, fnd::Dictionary{}); }, {}},
        {21, [](BTZENTA& a) { a.onZazuDadReturnPinEntryResult(6, "", ""); }, {"state 2 密码格式错"}},
        {21, [](BTZENTA& a) { a.onZazuDadReturnPinEntryResult(4, "", ""); }, {}},
        // The M361 hears both forms of the PIN result, and then the transaction's end: the read ends once,
        // with one message.
        {26, [](BTZENTA& a) {
             a.getCardData();
             a.onZazuDadReturnPinEntryResult(7, fnd::Dictionary{});
             a.onZazuDadReturnPinEntryResult(7, "", "");
             a.onZazuDadReturnTransactionResult(1, {});
         }, {kAmountPrompt, "state 2 密码错"}},
        {26, [](BTZENTA& a) { a.onZazuDadReturnPinEntryResult(2, fnd::Dictionary{}); }, {"state 2 超时，请重试"}},
        {21, [](BTZENTA& a) { a.onZazuDadBTv4ScanTimeout(); }, {"bt 5 搜索超时"}},
    };
    for (const auto& c : kCases) {
        auto adapter = attach(c.type);
        c.callback(*adapter);
        settle();
        EXPECT_EQ(reports->take(), c.reports) << c.type << " " << (c.reports.empty() ? "" : c.reports.front());
    }
}

// A read given up is cancelled at the step the reader waits at, one cancel only (the controller would refuse a
// second while the first awaits its answer); the reader's answer to it ends no read, while the cardholder's
// own Cancel on the reader still ends the read under way.
TEST_F(BTZENTATest, AReadGivenUpIsCancelledAtTheStepTheReaderWaitsAt) {
    struct Case {
        const char* what;
        POSType type;
        std::function<void(BTZENTA&)> read;  // the read under way when it is given up
        Lines cancel;
    };
    const Case kCases[] = {
        {"amount shown", 21, [](BTZENTA& a) { a.getCardData(); }, {"cancelSetAmount"}},
        {"card awaited after the amount", 26,
         [](BTZENTA& a) {
             a.getCardData();
             a.onZazuDadReturnAmountConfirmResult(true);
         },
         {"cancelCheckCard"}},
        {"card awaited", 22, [](BTZENTA& a) { a.getCardData(); }, {"cancelCheckCard"}},
        {"card number", 22, [](BTZENTA& a) { a.getCardNo(); }, {"cancelCheckCard"}},
        {"chip transaction", 22,
         [](BTZENTA& a) {
             a.getCardData();
             a.onZazuDadReturnCheckCardResult(1, {});
         },
         {}},
        {"read ended", 22,
         [](BTZENTA& a) {
             a.getCardData();
             a.onZazuDadReturnCheckCardResult(0, {});
         },
         {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto adapter = attachAt(c.type, c.read);
        adapter->stopSwipe();
        EXPECT_EQ(controller->take(), c.cancel);
        // The reader's answer, then the next read, which the cardholder cancels on the reader.
        if (!c.cancel.empty() && c.cancel.back() == "cancelCheckCard") adapter->onZazuDadReturnCancelCheckCardResult(true);
        adapter->getCardNo();
        adapter->onZazuDadReturnCancelCheckCardResult(true);
        settle();
        EXPECT_EQ(reports->take(), Lines{"state 2 已取消"});
        adapter->stopSwipe();
        controller->take();
    }
}

// A read the reader stopped answering while it showed the amount cancels that amount at the reader: left shown,
// the cardholder's key would answer it into the next read. A read past its amount leaves the reader alone.
TEST_F(BTZENTATest, AReadTheReaderStoppedAnsweringCancelsTheAmountItShows) {
    struct Case {
        const char* what;
        POSType type;
        std::function<void(BTZENTA&)> read;
        Lines sent;
    };
    const Case kCases[] = {
        {"M360 amount shown", 21, [](BTZENTA& a) { a.getCardData(); }, {"cancelSetAmount"}},
        {"M361 amount shown", 26, [](BTZENTA& a) { a.getCardData(); }, {"cancelSetAmount"}},
        {"card awaited after the amount", 21,
         [](BTZENTA& a) {
             a.getCardData();
             a.onZazuDadReturnAmountConfirmResult(true);
         },
         {}},
        {"M188 card awaited", 22, [](BTZENTA& a) { a.getCardData(); }, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto adapter = attachAt(c.type, c.read);
        adapter->onZazuDadError(zenta::ZazuDadErrorType_CommError, "x");
        settle();
        EXPECT_EQ(controller->take(), c.sent);
        EXPECT_EQ(reports->take(), Lines{"state 2 设备无应答"});
        adapter->setListener(nullptr);
        settle();
        controller->take();
        reports->take();
    }
}

TEST_F(BTZENTATest, AmountConfirmationStartsOnlyTheReadsOwnCheck) {
    auto adapter = attach(21);
    adapter->getCardData();
    controller->take();
    adapter->onZazuDadReturnAmountConfirmResult(false);
    settle();
    EXPECT_EQ(reports->take(), (Lines{kAmountPrompt, "state 2 已取消"}));
    EXPECT_TRUE(controller->take().empty()) << "no card check";

    adapter->getCardData();
    adapter->onZazuDadReturnAmountConfirmResult(true);
    adapter->onZazuDadReturnCheckCardResult(1, {});
    controller->take();
    // Inside the chip transaction the reader asks for the amount again and reports the confirmation.
    adapter->onZazuDadRequestSetAmount();
    adapter->onZazuDadReturnAmountConfirmResult(true);
    EXPECT_EQ(controller->take(), Lines{"setAmount 12.34 [] 156 0 [35]"});
    adapter->onZazuDadReturnAmountConfirmResult(false);
    settle();
    EXPECT_EQ(reports->take(), (Lines{kAmountPrompt, "state 2 已取消"}));
    EXPECT_TRUE(controller->take().empty());
}

// The next order's read asked for while the last chip transaction still ends on the reader (its final
// confirmation and result not yet come) starts at that end: its amount then reaches the cardholder, whose
// refusal ends the read, and the last transaction's own end does not end the new read.
TEST_F(BTZENTATest, AReadAskedForWhileTheLastChipTransactionEndsStartsAtItsEnd) {
    struct Case {
        const char* what;
        std::function<void(BTZENTA&)> meanwhile;  // what happens before the last transaction's end
        int lastResult;                            // how the last transaction ends
        Lines sentAtTheEnd;                        // what goes to the reader at that end
        Lines shown;                               // what the screens hear once the cardholder refuses the amount
    };
    const Lines kAmount{"setAmount 12.34 [] 156 0 [35]"};
    const Case kCases[] = {
        {"approved", [](BTZENTA&) {}, 0, kAmount, {"state 2 已取消"}},
        {"declined", [](BTZENTA&) {}, 2, kAmount, {"state 2 已取消"}},
        {"final confirmation on its way", [](BTZENTA& a) { a.onZazuDadRequestFinalConfirm(); }, 0, kAmount,
         {"state 2 已取消"}},
        {"read cancelled meanwhile", [](BTZENTA& a) { a.stopSwipe(); }, 0, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto adapter = attach(21);
        chipRead(*adapter);
        adapter->posPaySucceed(true, "");
        EXPECT_EQ(controller->take(), Lines{"onlineResult 8A023030"});

        adapter->getCardData();
        EXPECT_TRUE(controller->take().empty()) << "nothing goes into the running transaction";
        c.meanwhile(*adapter);
        advance(1s);
        Lines before = controller->take();
        std::erase_if(before, [](const std::string& call) {
            return call == "finalConfirm YES" || call == "cancelSetAmount" || call == "cancelCheckCard";
        });
        EXPECT_TRUE(before.empty());

        adapter->onZazuDadReturnTransactionResult(c.lastResult, {});
        EXPECT_EQ(controller->take(), c.sentAtTheEnd);
        settle();
        // The last transaction's end is not the new read's: the new read starts, its amount shown.
        EXPECT_EQ(reports->take(), c.sentAtTheEnd.empty() ? Lines{} : Lines{kAmountPrompt});

        if (!c.sentAtTheEnd.empty()) {
            adapter->onZazuDadReturnAmountConfirmResult(false);
            settle();
            EXPECT_EQ(reports->take(), c.shown);
            EXPECT_TRUE(controller->take().empty()) << "no card check after a refusal";
        }
        adapter->setListener(nullptr);
        settle();
        controller->take();
    }
}

// The reader asks for the amount after the read was given up (its request crossed the cancel of the amount): no
// read wants it, and none is sent. Inside a chip transaction given up it is cancelled, which ends that transaction at
// the reader; for the next read it is answered.
TEST_F(BTZENTATest, AnAmountAskedForAfterTheReadWasGivenUpIsNotSent) {
    struct Case {
        const char* what;
        std::function<void(BTZENTA&)> before;  // up to the read given up
        bool nextRead;
        Lines sent;
    };
    const Lines kAmount{"setAmount 12.34 [] 156 0 [35]"};
    auto atTheAmount = [](BTZENTA& a) { a.getCardData(); };
    auto inTheTransaction = [](BTZENTA& a) {
        a.getCardData();
        a.onZazuDadReturnAmountConfirmResult(true);
        a.onZazuDadReturnCheckCardResult(1, {});
    };
    const Case kCases[] = {
        {"given up at its amount", atTheAmount, false, {}},
        {"given up in its chip transaction", inTheTransaction, false, {"cancelSetAmount"}},
        {"the next read asked for", atTheAmount, true, kAmount},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto adapter = attach(21);
        c.before(*adapter);
        adapter->stopSwipe();
        if (c.nextRead) adapter->getCardData();
        controller->take();
        adapter->onZazuDadRequestSetAmount();
        EXPECT_EQ(controller->take(), c.sent);
        adapter->onZazuDadReturnTransactionResult(0, {});
        adapter->setListener(nullptr);
        settle();
        controller->take();
        reports->take();
    }
}

// A read given up while its card check is out, the card taken at the reader before the cancel came, and the next
// read asked for at once: that check's result, chip or stripe, comes while the next read's amount is shown and
// serves neither read. The next read checks for its own card once its amount is confirmed, and that card is read.
TEST_F(BTZENTATest, TheCardOfACheckGivenUpServesNotTheNextReadAskedForAtOnce) {
    struct Case {
        POSType type;
        const char* what;
        int result;
        fnd::Dictionary card;
        Lines read;  // what the next read's own check result brings
    };
    const fnd::Dictionary kStripe{{"finalMessage", "5566"}, {"maskedPAN", "622202******7890"}};
    const Case kCases[] = {
        {21, "chip", 1, {}, {"startEmvWithData"}},
        {26, "chip", 1, {}, {"startEmvWithData"}},
        {21, "stripe", 4, kStripe, {"cardData 21 FB5566 pin 000000"}},
        {26, "stripe", 4, kStripe, {"cardData 26 FB5566 pin 000000"}},
        // The M188 asks for no amount first: the next read's own check is out when the last one's result comes.
        {22, "chip", 1, {}, {"startEmvWithData"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.what);
        const bool amountFirst = c.type != 22;
        const Lines check{std::string("checkCard ") + (amountFirst ? kFirstCheck : kRepeatCheck)};
        const Lines kAmount{"setAmount 12.34 [] 156 0 [35]"};
        auto adapter = attach(c.type);
        adapter->getCardData();
        if (amountFirst) adapter->onZazuDadReturnAmountConfirmResult(true);
        adapter->onZazuDadWaitingForCard(3);
        adapter->stopSwipe();
        Lines sent = amountFirst ? kAmount : Lines{};
        sent.insert(sent.end(), check.begin(), check.end());
        sent.push_back("cancelCheckCard");
        EXPECT_EQ(controller->take(), sent);
        settle();
        reports->take();

        adapter->getCardData();
        EXPECT_EQ(controller->take(), amountFirst ? kAmount : check);
        adapter->onZazuDadReturnCheckCardResult(c.result, c.card);
        settle();
        EXPECT_TRUE(controller->take().empty()) << "no transaction for the card of the check given up";
        EXPECT_EQ(reports->take(), promptFirst(c.type, {})) << "no card data for the next read";

        if (amountFirst) {
            adapter->onZazuDadReturnAmountConfirmResult(true);
            EXPECT_EQ(controller->take(), check);
        }
        adapter->onZazuDadReturnCheckCardResult(c.result, c.card);
        settle();
        Lines got = controller->take();
        for (auto& line : reports->take()) got.push_back(line);
        for (auto& line : got)
            if (line.starts_with("startEmvWithData")) line = "startEmvWithData";
        std::erase(got, "decodeTlv");
        EXPECT_EQ(got, c.read);
        adapter->onZazuDadReturnTransactionResult(0, {});
        adapter->setListener(nullptr);
        settle();
        controller->take();
    }
}

// A check cancelled that the reader ends without a word (older firmware answers the cancel with its acknowledgement
// only): once the reader waits for the next read's card, the result that comes is that read's own.
TEST_F(BTZENTATest, TheNextReadsCheckIsItsOwnOnceTheReaderWaitsForItsCard) {
    auto adapter = attach(21);
    adapter->getCardData();
    adapter->onZazuDadReturnAmountConfirmResult(true);
    adapter->stopSwipe();
    adapter->getCardData();
    adapter->onZazuDadReturnAmountConfirmResult(true);
    adapter->onZazuDadWaitingForCard(3);
    controller->take();
    adapter->onZazuDadReturnCheckCardResult(1, {});
    const Lines sent = controller->take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].starts_with("startEmvWithData")) << sent[0];
    adapter->onZazuDadReturnTransactionResult(0, {});
}

// A read given up while its chip transaction runs, before its PIN is asked for, and the next read asked for at
// once: what the reader still sends of that transaction serves neither read. Its PIN entry is cancelled or
// skipped, its card data declined at the reader, and its end ends no read; the next read starts at that end and
// asks for its own card.
TEST_F(BTZENTATest, AChipTransactionGivenUpServesNotTheNextReadAskedForAtOnce) {
    struct Case {
        POSType type;
        const char* what;
        std::function<void(BTZENTA&)> pin;  // the reader's PIN step of the transaction given up
        Lines pinAnswer;                   // what the phone says to it
        bool online;                       // the card data comes (the PIN was typed ahead on the pad)
        int result;                        // the transaction's end
        Lines nextRead;                    // what the next read sends at that end
    };
    const Lines kAmount{"setAmount 12.34 [] 156 0 [35]"};
    auto typedAhead = [](BTZENTA& a) {
        a.onZazuDadRequestPinEntry();
        a.onZazuDadReturnPinEntryResult(0, "", "");
    };
    auto typedAheadWithData = [](BTZENTA& a) {
        a.onZazuDadRequestPinEntry();
        a.onZazuDadReturnPinEntryResult(0, fnd::Dictionary{});
    };
    auto cancelled = [](BTZENTA& a) {
        a.onZazuDadRequestPinEntry();
        a.onZazuDadReturnPinEntryResult(1, "", "");
    };
    const Case kCases[] = {
        {21, "PIN typed ahead on the pad", typedAhead, {"cancelPinEntry"}, true, 2, kAmount},
        {26, "PIN typed ahead on the pad", typedAheadWithData, {"cancelPinEntry"}, true, 2, kAmount},
        {22, "PIN on the phone", [](BTZENTA& a) { a.onZazuDadRequestPinEntry(); }, {"bypassPinEntry"}, true, 2,
         {std::string("checkCard ") + kRepeatCheck}},
        {21, "PIN entry cancelled at the reader", cancelled, {"cancelPinEntry"}, false, 1, kAmount},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.what);
        auto adapter = attach(c.type);
        ASSERT_NO_FATAL_FAILURE(startChipTransaction(*adapter, c.type));
        settle();
        reports->take();

        adapter->stopSwipe();
        adapter->getCardData();
        EXPECT_TRUE(controller->take().empty()) << "nothing goes into the running transaction";
        c.pin(*adapter);
        EXPECT_EQ(controller->take(), c.pinAnswer);
        if (c.online) {
            adapter->onZazuDadRequestOnlineProcess(kOnlineTlv);
            EXPECT_EQ(controller->take(), Lines{"onlineResult 8A023035"});
            adapter->onZazuDadRequestFinalConfirm();
            advance(1s);
            EXPECT_EQ(controller->take(), Lines{"finalConfirm YES"});
        }
        settle();
        EXPECT_TRUE(reports->take().empty()) << "no card data and no end for the next read";

        adapter->onZazuDadReturnTransactionResult(c.result, {});
        EXPECT_EQ(controller->take(), c.nextRead);
        settle();
        EXPECT_EQ(reports->take(), promptFirst(c.type, {})) << "the next read goes on";
        adapter->setListener(nullptr);
        settle();
        controller->take();
    }
}

// A chip transaction that ended without its transaction end (the reader stopped answering in it, or its PIN
// failed, after which older firmware sends no end) holds nothing: the next read goes to the reader at once
// instead of waiting for an end that never comes.
TEST_F(BTZENTATest, AChipTransactionEndedWithoutItsEndDoesNotHoldTheNextRead) {
    struct Case {
        POSType type;
        const char* what;
        std::function<void(BTZENTA&)> ending;
        Lines shown;
    };
    auto noAnswer = [](BTZENTA& a) { a.onZazuDadError(zenta::ZazuDadErrorType_CommError, "x"); };
    auto pin = [](int result) { return [result](BTZENTA& a) { a.onZazuDadReturnPinEntryResult(result, "", ""); }; };
    auto pinWithData = [](int result) {
        return [result](BTZENTA& a) { a.onZazuDadReturnPinEntryResult(result, fnd::Dictionary{}); };
    };
    const Case kCases[] = {
        {21, "no answer", noAnswer, {"state 2 设备无应答"}},
        {22, "no answer", noAnswer, {"state 2 设备无应答"}},
        {26, "no answer", noAnswer, {"state 2 设备无应答"}},
        {21, "wrong PIN", pin(7), {"state 2 密码错"}},
        {21, "PIN timed out", pin(2), {"state 2 超时，请重试"}},
        {26, "wrong PIN", pinWithData(7), {"state 2 密码错"}},
        {26, "PIN cancelled", pinWithData(1), {"state 2 已取消"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.what);
        auto adapter = attach(c.type);
        ASSERT_NO_FATAL_FAILURE(startChipTransaction(*adapter, c.type));
        c.ending(*adapter);
        settle();
        EXPECT_EQ(reports->take(), promptFirst(c.type, c.shown));

        adapter->getCardData();
        const Lines sent = controller->take();
        EXPECT_FALSE(sent.empty()) << "the next read waits for the end of the last transaction";
        if (!sent.empty()) {
            EXPECT_TRUE(sent.front().starts_with(c.type == 22 ? "checkCard" : "setAmount")) << sent.front();
        }
        adapter->setListener(nullptr);
        settle();
        controller->take();
        reports->take();
    }
}

// The chip transaction of a read given up asks for its amount (older firmware asks inside the transaction): the
// amount is cancelled, which ends that transaction at the reader without a transaction end. A read asked for after
// that goes to the reader at once; one asked for before it does not overtake the cancel, and starts once the reader
// has had the time to answer it. Neither hears a word of the transaction given up.
TEST_F(BTZENTATest, TheAmountAskedForInAChipTransactionGivenUpIsCancelled) {
    struct Case {
        POSType type;
        bool nextAskedFirst;  // the next read is asked for before the reader's request
    };
    const Case kCases[] = {{21, false}, {22, false}, {26, false}, {21, true}, {22, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.nextAskedFirst ? " next read asked first" : " next read after"));
        auto adapter = attach(c.type);
        ASSERT_NO_FATAL_FAILURE(startChipTransaction(*adapter, c.type));
        settle();
        reports->take();

        adapter->stopSwipe();
        if (c.nextAskedFirst) adapter->getCardData();
        adapter->onZazuDadRequestSetAmount();
        EXPECT_EQ(controller->take(), Lines{"cancelSetAmount"});
        if (c.nextAskedFirst) {
            advance(fnd::fromSeconds(BTZENTA::kCancelAnswerSeconds) - 1ms);
            EXPECT_TRUE(controller->take().empty()) << "the next read went with the cancel";
            advance(2ms);
        } else {
            adapter->getCardData();
        }
        const Lines sent = controller->take();
        ASSERT_FALSE(sent.empty()) << "the next read did not start";
        EXPECT_TRUE(sent.front().starts_with(c.type == 22 ? "checkCard" : "setAmount 12.34")) << sent.front();
        settle();
        EXPECT_EQ(reports->take(), promptFirst(c.type, {})) << "the next read goes on";
        adapter->setListener(nullptr);
        settle();
        controller->take();
    }
}

TEST_F(BTZENTATest, DelaysFireAtTheirTimeAndNotBefore) {
    auto adapter = attach(21);
    struct Case {
        const char* what;
        std::function<void()> start;
        fnd::Duration delay;
        Lines calls;
    };
    const Case kCases[] = {
        {"bad swipe", [&] { adapter->onZazuDadReturnCheckCardResult(3, {}); }, 800ms,
         {std::string("checkCard ") + kRepeatCheck}},
        {"final confirmation", [&] { adapter->onZazuDadRequestFinalConfirm(); }, 300ms, {"finalConfirm YES"}},
        {"reader number after the link", [&] { adapter->onZazuDadBTv4Connected(nullptr), controller->take(); }, 2s,
         {"stopAudio", "getDeviceInfo"}},
    };
    for (const auto& c : kCases) {
        c.start();
        advance(c.delay);
        EXPECT_TRUE(controller->take().empty()) << c.what;
        advance(fnd::kDeadlineLatency);
        EXPECT_EQ(controller->take(), c.calls) << c.what;
        EXPECT_TRUE(reports->take().size() <= 1) << "nothing but the link state is reported meanwhile";
    }
}

TEST_F(BTZENTATest, PlannedChecksAndConfirmationAreCancelled) {
    auto adapter = attach(21);
    struct Case {
        const char* what;
        std::function<void()> cancel;
        bool cancelsConfirmation;
    };
    const Case kCases[] = {
        {"cancel", [&] { adapter->stopSwipe(); }, false},
        {"new read", [&] { adapter->getCardNo(); }, false},
        {"disconnection", [&] { adapter->onZazuDadBTv4Disconnected(); }, true},
        {"detach", [&] { adapter->setListener(nullptr); }, true},
    };
    for (const auto& c : kCases) {
        adapter->setListener(reports);
        adapter->onZazuDadReturnCheckCardResult(3, {});
        adapter->onZazuDadReturnCheckCardResult(2, {});
        adapter->onZazuDadRequestFinalConfirm();
        settle();
        c.cancel();
        controller->take();
        // The retry alert is still up; pressing it now checks nothing.
        auto alerts = ui::Application::shared()->visibleAlerts();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back()->title(),
                  "未识别到IC芯片\n请确认您插入的带有IC芯片的银行卡IC芯片表面洁净，卡片位置正确，并重试");
        alerts.back()->pressButton(0);
        advance(1s);
        EXPECT_EQ(controller->take(), c.cancelsConfirmation ? Lines{} : Lines{"finalConfirm YES"}) << c.what;
        reports->take();
    }
    // Without a cancel the alert's button repeats the check.
    adapter->setListener(reports);
    adapter->onZazuDadReturnCheckCardResult(2, {});
    settle();
    controller->take();
    ui::Application::shared()->visibleAlerts().back()->pressButton(0);
    settle();
    EXPECT_EQ(controller->take(), Lines{std::string("checkCard ") + kRepeatCheck});
}

TEST_F(BTZENTATest, DisconnectionEndsTheRunningRead) {
    auto adapter = attach(21);
    adapter->setIsConnected(true);
    adapter->getCardData();
    adapter->onZazuDadReturnAmountConfirmResult(true);
    adapter->onZazuDadWaitingForCard(3);
    controller->take();
    adapter->onZazuDadBTv4Disconnected();
    settle();
    EXPECT_EQ(reports->take(), (Lines{kAmountPrompt, "state 1 请刷卡", "state 2 设备已断开", "ksnFail 设备已断开"}));
    // The link is gone: it is not dropped again, which would report the disconnection a second time.
    EXPECT_EQ(controller->take(), (Lines{"stopScanBTv4", "startAudio"}));
    EXPECT_FALSE(adapter->isConnected());
    // Between reads only the reader number fails.
    adapter->onZazuDadBTv4Disconnected();
    settle();
    EXPECT_EQ(reports->take(), Lines{"ksnFail 设备已断开"});
}

// A read whose card went to the phone, which asks for its PIN (the M188's), is still the reader's: a lost link ends
// it, since the reader can no longer hear the payment's outcome. Once that outcome came, or the read was given up,
// or the PIN came with the card data (the M360's keypad), the link lost ends no read.
TEST_F(BTZENTATest, DisconnectionEndsTheReadWhosePinThePhoneAsksFor) {
    const auto chip = [this](BTZENTA& a) {
        startChipTransaction(a, a.model().type);
        a.onZazuDadRequestOnlineProcess(std::string("CB03778899") + kOnlineTlv);
    };
    const auto stripe = [](BTZENTA& a) {
        a.getCardData();
        a.onZazuDadReturnAmountConfirmResult(true);
        a.onZazuDadReturnCheckCardResult(4, {{"finalMessage", "5566"}, {"maskedPAN", "622202******7890"}});
    };
    struct Case {
        const char* what;
        POSType type;
        std::function<void(BTZENTA&)> read;
        Lines reports;
    };
    const Lines ended{"state 2 设备已断开", "ksnFail 设备已断开"};
    const Lines linkOnly{"ksnFail 设备已断开"};
    const Case kCases[] = {
        {"chip, PIN on the phone", 22, chip, ended},
        {"stripe, PIN on the phone", 22, stripe, ended},
        {"the payment's outcome sent", 22, [&](BTZENTA& a) { chip(a); a.posPaySucceed(true, ""); }, linkOnly},
        {"the read given up", 22, [&](BTZENTA& a) { stripe(a); a.stopSwipe(); }, linkOnly},
        {"the PIN in the card data", 21, chip, linkOnly},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto adapter = attachAt(c.type, c.read);
        adapter->onZazuDadBTv4Disconnected();
        settle();
        EXPECT_EQ(reports->take(), c.reports);
        // The read ends once: the next link lost has no read left.
        adapter->onZazuDadBTv4Disconnected();
        settle();
        EXPECT_EQ(reports->take(), linkOnly);
    }
}

// A reader that refuses the read as busy (the M361 still printing the last receipt) ends it with a message
// the screen shows; the card check planned after the amount never comes.
TEST_F(BTZENTATest, ABusyReaderEndsTheReadItRefused) {
    for (POSType type : {21, 22, 26}) {
        SCOPED_TRACE(type);
        auto adapter = attach(type);
        adapter->getCardData();
        controller->take();
        adapter->onZazuDadError(zenta::ZazuDadErrorType_DeviceBusy, "GlobalEmvEnum_ErrorType_DeviceBusy");
        adapter->onZazuDadReturnAmountConfirmResult(true);
        settle();
        EXPECT_EQ(reports->take(), promptFirst(type, {"state 2 设备繁忙"}));
        EXPECT_TRUE(controller->take().empty());
        // A card-number read ends alike.
        adapter->getCardNo();
        controller->take();
        adapter->onZazuDadError(zenta::ZazuDadErrorType_DeviceBusy, "");
        settle();
        EXPECT_EQ(reports->take(), Lines{"state 2 设备繁忙"});
    }
}

TEST_F(BTZENTATest, OutcomeToTheCardAndTheM188PinStep) {
    for (POSType type : {21, 22, 26}) {
        SCOPED_TRACE(type);
        auto adapter = attach(type);
        chipRead(*adapter);
        adapter->posPaySucceed(true, "");
        // A declined payment tells the card "05", so that it cannot approve offline what the server declined.
        adapter->posPaySucceed(false, "");
        adapter->onZazuDadRequestPinEntry();
        adapter->onZazuDadRequestPinEntry(0);
        EXPECT_EQ(controller->take(), type == 22 ? (Lines{"onlineResult 8A023030", "onlineResult 8A023035", "bypassPinEntry"})
                                                 : (Lines{"onlineResult 8A023030", "onlineResult 8A023035"}));
        adapter->getCardData();
        adapter->onZazuDadReturnAmountConfirmResult(true);
        adapter->onZazuDadReturnCheckCardResult(7, {{"finalMessage", "55"}});
        controller->take();
        adapter->posPaySucceed(false, "");
        EXPECT_TRUE(controller->take().empty()) << "a stripe read sends nothing";
        settle();
        reports->take();
    }
}

TEST_F(BTZENTATest, TheM361PrintsAfterTheLaterOfItsDelayAndTheChipsEnd) {
    auto printer = attach(26);
    world().setDate(fnd::Date{1767323045});
    world().setTimeZone("UTC");
    printer->onZazuDadRequestTerminalTime();
    EXPECT_EQ(controller->take(), Lines{"terminalTime 260102030405"});

    // After a stripe read: 1.0 s after the request, two receipts whatever the copies.
    printer->print(R"({"title":"A"})", 5, nullptr);
    advance(1s);
    EXPECT_TRUE(controller->take().empty());
    advance(fnd::kDeadlineLatency);
    EXPECT_EQ(controller->take(), Lines{"startPrinting 2 2"});
    printer->onZazuDadRequestPrintData(0, false);
    printer->onZazuDadRequestPrintData(1, true);
    const std::string sent = "sendPrintData " + std::to_string(printer->getPrintData(R"({"title":"A"})", nullptr).size());
    EXPECT_EQ(controller->take(), (Lines{sent, sent}));
    ASSERT_EQ(controller->printed.size(), 2u);
    EXPECT_EQ(controller->printed[0], controller->printed[1]);
    EXPECT_EQ(controller->printed[0], printer->getPrintData(R"({"title":"A"})", nullptr));

    // A chip transaction still ending holds the print until its result.
    chipRead(*printer);
    printer->posPaySucceed(true, "");
    printer->print("not json", 2, nullptr);
    advance(3s);
    EXPECT_EQ(controller->take(), Lines{"onlineResult 8A023030"});
    printer->onZazuDadReturnTransactionResult(0, {});
    EXPECT_EQ(controller->take(), Lines{"startPrinting 2 2"});
    printer->onZazuDadRequestPrintData(0, false);
    EXPECT_EQ(controller->take(), Lines{"sendPrintData 0"});

    // A link lost before the print starts drops it.
    printer->print(R"({"title":"A"})", 2, nullptr);
    printer->onZazuDadBTv4Disconnected();
    advance(2s);
    EXPECT_EQ(controller->take(), (Lines{"stopScanBTv4", "startAudio"}));

    // The other models print nothing.
    auto m360 = attach(21);
    m360->print(R"({"title":"A"})", 2, nullptr);
    advance(2s);
    m360->onZazuDadRequestPrintData(0, false);
    EXPECT_TRUE(controller->take().empty());
}

TEST_F(BTZENTATest, FoundReadersAndBluetoothOff) {
    auto adapter = attach(21);
    auto a = fnd::make<dev::BlePeripheral>("id-a", std::weak_ptr<dev::BleCentral>{});
    auto b = fnd::make<dev::BlePeripheral>("id-b", std::weak_ptr<dev::BleCentral>{});
    adapter->onZazuDadBTv4DeviceListRefresh({fnd::Value(a), fnd::Value(b)});
    adapter->onZazuDadError(15, "");
    settle();
    EXPECT_EQ(reports->take(), (Lines{"devices 2", "bt 2 设备未连接"}));
    ASSERT_TRUE(adapter->searchWin());
    // Alerts up and waiting: one comes up once the one before it is answered.
    const auto shown = [] {
        auto all = ui::Application::shared()->visibleAlerts();
        for (const auto& a : ui::Application::shared()->waitingAlerts()) all.push_back(a);
        return all;
    };
    const size_t before = shown().size();
    adapter->onZazuDadRequestEnableBluetoothInSettings();
    settle();
    EXPECT_EQ(reports->take(), Lines{"bt 1 请开启蓝牙开关"});
    EXPECT_FALSE(adapter->searchWin());
    EXPECT_EQ(controller->take(), Lines{"stopScanBTv4"});
    const auto alerts = shown();
    ASSERT_EQ(alerts.size(), before + 1);
    EXPECT_EQ(alerts.back()->title(), "请开启蓝牙开关");
}

// An M360 of current firmware linked to its adapter through the library, in virtual time.
class BTZENTAOverTheRadio : public ReaderWorld {
protected:
    using Reader = sim::zenta::ZentaZazuDadTlvReader;

    void SetUp() override {
        ReaderWorld::SetUp();
        installBluetoothReaderAdapters();
        auto order = ModelQmOrder::shareModelOrder();
        order->setOrderId("20161212000000000042");
        order->transLogo = "000123";
        order->realAmount = 100;
        radio->add(m360->peripheral());
        adapter = BTZENTA::sharedAudioPosInstance();
    }

    static bool waitFor(const std::function<bool()>& done, fnd::Duration limit = 30s) {
        return world().runUntil(done, limit);
    }
    static fnd::Duration now() { return world().elapsed(); }

    // The facade on type 21, the reader found by its scan and linked, and its number read.
    void connect() {
        QmPOSManager::setUserPOSType(21);
        facade();
        settle();
        POSDeviceList found;
        POSBTManager::sharedPOSBLManager()->scanBtDevice(21, [&found](const POSDeviceList& list) { found = list; });
        ASSERT_TRUE(waitFor([&] { return !found.empty(); }));
        adapter->connectBT_Peripheral(found.front());
        ASSERT_TRUE(waitFor([&] { return adapter->isConnected(); }));
        world().advance(5s);
    }

    // Whether a delayed call of this name waits on some thread's loop.
    static bool planned(const std::string& name) {
        for (const auto& p : world().pending())
            if (p.call.name == name) return true;
        return false;
    }
    // Whether the reader shows an amount and waits for the cardholder's key.
    bool amountHeld() const { return m360->holding() == Reader::Step::Amount && m360->brain()->isHolding(); }
    // Whether the reader waits for the cardholder at this step.
    bool holds(Reader::Step step) const { return m360->holding() == step && m360->brain()->isHolding(); }
    // The word the read ended with; empty while it goes on.
    static std::string endWord(const Outcome& read) {
        for (const auto& [msg, state] : read.states)
            if (state == POSStateEnded) return msg;
        return {};
    }
    // A card data read as the cardholder goes through it on the reader: the amount confirmed, the chip card
    // inserted, the PIN typed on the pad. True when the chip's card data came up.
    bool readPays() {
        Outcome read;
        facade()->getCardData(read.stateBlock(), read.cardDataBlock());
        if (!waitFor([&] { return amountHeld() || !endWord(read).empty(); }, 40s) || !amountHeld()) return false;
        m360->confirm(true);
        m360->present({.chip = true, .pan = "9999010000000011", .expiry = "2912"});
        if (!waitFor([&] { return holds(Reader::Step::Pin) || !endWord(read).empty(); }, 40s) || !endWord(read).empty())
            return false;
        m360->enterPin(Reader::kPinEntered);
        const bool read_ = waitFor([&] { return read.results > 0 || !endWord(read).empty(); }, 40s);
        if (!read_ || !read.flag || !endWord(read).empty()) return false;
        // The payment approved, the chip transaction ends on the reader.
        facade()->posPaySucceed(true, "");
        world().advance(3s);
        return true;
    }
    // A card data read taken to the reader's PIN entry: the amount confirmed, the chip card inserted. True once
    // the reader waits for the PIN on its pad.
    bool readsToThePin(Outcome& read) {
        facade()->getCardData(read.stateBlock(), read.cardDataBlock());
        if (!waitFor([&] { return amountHeld(); })) return false;
        m360->confirm(true);
        m360->present({.chip = true, .pan = "9999010000000011", .expiry = "2912"});
        return waitFor([&] { return holds(Reader::Step::Pin); });
    }
    // The card presented a little after a read was dropped at its card check: the next read takes it, asks for
    // the PIN and pays.
    void cardGivenAfterTheDropServesTheNextRead() {
        m360->present({.chip = true, .pan = "9999010000000011", .expiry = "2912"});
        world().advance(2s);
        Outcome next;
        facade()->getCardData(next.stateBlock(), next.cardDataBlock());
        ASSERT_TRUE(waitFor([&] { return amountHeld(); }, 5s));
        m360->confirm(true);
        EXPECT_TRUE(waitFor([&] { return holds(Reader::Step::Pin); }, 5s)) << "the card given after the drop was not read";
        m360->enterPin(Reader::kPinEntered);
        EXPECT_TRUE(waitFor([&] { return next.results > 0; }, 5s));
        EXPECT_TRUE(next.flag);
    }
    // What the reader heard from the host after its first n messages (ids, acknowledgements included).
    std::vector<uint16_t> heardSince(size_t n) const {
        const auto all = m360->brain()->hostMessages();
        return {all.begin() + long(std::min(n, all.size())), all.end()};
    }

    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<Reader> m360 = std::make_shared<Reader>("M360", "0001", "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4360");
    std::shared_ptr<BTZENTA> adapter;
};

// After the approval the reader answers the online result and at once asks for the final confirmation; the
// library decodes that request as it arrives, the adapter hears it once the core's report delay has passed
// and answers it after its own, with nothing more from the reader in between. Only then does the chip
// transaction end, and the next order's read, asked for at the approval, sends its amount after that end.
TEST_F(BTZENTAOverTheRadio, TheFinalConfirmationRequestIsHeardAsItArrives) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    Outcome read;
    facade()->getCardData(read.stateBlock(), read.cardDataBlock());
    ASSERT_TRUE(waitFor([&] { return amountHeld(); }));
    m360->confirm(true);
    m360->present({.chip = true, .pan = "9999010000000011", .expiry = "2912"});
    ASSERT_TRUE(waitFor([&] { return holds(Reader::Step::Pin); }));
    m360->enterPin(Reader::kPinEntered);
    ASSERT_TRUE(waitFor([&] { return read.results > 0; }));
    ASSERT_TRUE(read.flag) << read.text;

    const size_t before = m360->brain()->hostMessages().size();
    facade()->posPaySucceed(true, "");
    Outcome next;
    facade()->getCardData(next.stateBlock(), next.cardDataBlock());

    // The reader hears the online result and sends its answer and the final confirmation request together.
    ASSERT_TRUE(waitFor([&] { return heardSince(before) == std::vector<uint16_t>{0x8218}; }));
    const fnd::Duration asked = now();
    // The library has the request after the link's latency, and acknowledges it.
    ASSERT_TRUE(waitFor([&] { return planned("PS_onRequestFinalConfirm:"); }, 1s));
    const fnd::Duration decoded = now();
    EXPECT_LT(decoded - asked, 100ms);
    // The adapter hears it when the core's report falls due: its answer is then planned.
    ASSERT_TRUE(waitFor([&] { return planned("confirmApplication"); }, 1s));
    const fnd::Duration heard = now();
    EXPECT_GE(heard - decoded, 120ms);
    EXPECT_LT(heard - decoded, 130ms);
    EXPECT_EQ(heardSince(before), (std::vector<uint16_t>{0x8218, 0x8229}))
        << "the reader said and heard nothing more before the adapter heard the request";
    ASSERT_TRUE(waitFor([&] { return heardSince(before).size() == 3; }, 1s));
    EXPECT_EQ(heardSince(before).back(), 0x822A) << "the adapter's answer";
    EXPECT_GE(now() - heard, 300ms);
    EXPECT_LT(now() - heard, 400ms);

    // The transaction's end, then the next read's amount, which the cardholder confirms once it is shown.
    ASSERT_TRUE(waitFor([&] { return amountHeld(); }));
    m360->confirm(true);
    ASSERT_TRUE(waitFor([&] {
        return std::find(next.states.begin(), next.states.end(), std::pair<std::string, POSStateType>{
                                                                     "请刷卡", POSStateWaitingForCard}) != next.states.end();
    }));
    const auto heardAfter = heardSince(before);
    ASSERT_GE(heardAfter.size(), 6u);
    EXPECT_EQ((std::vector<uint16_t>(heardAfter.begin(), heardAfter.begin() + 6)),
              (std::vector<uint16_t>{0x8218, 0x8229, 0x822A, 0x8227, 0x8206, 0x8209}));
    EXPECT_EQ(next.results, 0);
    EXPECT_TRUE(m360->brain()->ackErrors().empty());
}

// Nobody types the PIN on the pad: the reader answered every step and its own PIN wait runs out. The read ends
// with the PIN entry's time-out, as the reader gives it, when that wait has passed (not as a reader that stopped
// answering), and the next read pays.
TEST_F(BTZENTAOverTheRadio, APinNeverTypedOnThePadEndsAsTimedOut) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    Outcome read;
    ASSERT_TRUE(readsToThePin(read));
    const fnd::Duration asked = now();
    ASSERT_TRUE(waitFor([&] { return !endWord(read).empty(); }, 200s));
    EXPECT_EQ(endWord(read), "超时，请重试");
    EXPECT_GE(now() - asked, 120s);
    EXPECT_LE(now() - asked, 123s);
    EXPECT_EQ(read.results, 0);
    EXPECT_TRUE(readPays()) << "the read after the PIN's time-out";
}

// The cardholder confirms the amount only as the reader's wait for it runs out, and the answer reaches the phone
// garbled: the library still asks the reader for it again when the read's wait for the confirmation is over. The
// read ends with the time-out, and the adapter drops what the library waits for: the next read, started at once,
// shows its amount and pays.
TEST_F(BTZENTAOverTheRadio, AnAmountWaitOverLeavesTheLibraryToTheNextRead) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    Outcome read;
    facade()->getCardData(read.stateBlock(), read.cardDataBlock());
    ASSERT_TRUE(waitFor([&] { return amountHeld(); }));
    world().advance(118s);
    ASSERT_TRUE(endWord(read).empty());
    m360->peripheral()->setReplyFault(sim::SimPeripheral::ReplyFault::Garble);
    m360->confirm(true);
    ASSERT_TRUE(waitFor([&] { return !endWord(read).empty(); }, 10s));
    EXPECT_EQ(endWord(read), "超时，请重试");
    m360->peripheral()->setReplyFault(sim::SimPeripheral::ReplyFault::Normal);
    EXPECT_TRUE(readPays()) << "the read after the amount's time-out";
}

// The order is dropped a minute into the wait for the cardholder's confirmation of its amount, and the next read
// starts at once: its amount waits the full time of its own, not what was left of the dropped read's. Confirmed
// 100 s in, past the end the dropped read's wait would have had, it pays.
TEST_F(BTZENTAOverTheRadio, TheNextReadsAmountWaitStartsAfresh) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    Outcome dropped;
    facade()->getCardData(dropped.stateBlock(), dropped.cardDataBlock());
    ASSERT_TRUE(waitFor([&] { return amountHeld(); }));
    world().advance(60s);
    facade()->cancelSwipeAction();
    world().advance(1s);
    Outcome next;
    facade()->getCardData(next.stateBlock(), next.cardDataBlock());
    ASSERT_TRUE(waitFor([&] { return amountHeld(); }, 5s));
    world().advance(100s);
    ASSERT_EQ(endWord(next), "") << "the next read's amount wait ended with the dropped read's";
    m360->confirm(true);
    m360->present({.chip = true, .pan = "9999010000000011", .expiry = "2912"});
    ASSERT_TRUE(waitFor([&] { return holds(Reader::Step::Pin) || !endWord(next).empty(); }, 40s)) << endWord(next);
    m360->enterPin(Reader::kPinEntered);
    ASSERT_TRUE(waitFor([&] { return next.results > 0 || !endWord(next).empty(); }, 40s));
    EXPECT_TRUE(next.flag) << endWord(next);
    EXPECT_EQ(dropped.results, 0);
}

// The order is dropped while the reader waits for the PIN on its pad, as the reader asks for it (before the phone
// has heard the request) or a second later: the read given up cancels the PIN entry at the reader, which ends its
// chip transaction there, so the next read shows its amount at once, and a read after it pays.
class BTZENTADroppedAtThePin : public BTZENTAOverTheRadio, public ::testing::WithParamInterface<int> {};

TEST_P(BTZENTADroppedAtThePin, LeavesTheReaderToTheNextRead) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    Outcome read;
    ASSERT_TRUE(readsToThePin(read));
    world().advance(std::chrono::milliseconds(GetParam()));
    facade()->cancelSwipeAction();
    world().advance(1s);
    EXPECT_FALSE(holds(Reader::Step::Pin)) << "the reader still waits for the PIN";
    // The next read's amount comes at once: no transaction on the reader is left to end first.
    Outcome next;
    facade()->getCardData(next.stateBlock(), next.cardDataBlock());
    EXPECT_TRUE(waitFor([&] { return amountHeld(); }, 2s));
    facade()->cancelSwipeAction();
    world().advance(1s);
    EXPECT_TRUE(readPays()) << "a read after the drop";
}

INSTANTIATE_TEST_SUITE_P(Moments, BTZENTADroppedAtThePin, ::testing::Values(0, 1000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("AsTheReaderAsks") : std::string("ASecondLater");
                         });

// The order is dropped in the instant its card check goes to the reader, before the reader has acknowledged it:
// the cancel of that check waits for the acknowledgement and goes then, so the reader does not keep waiting for a
// card for the read given up. The card the person presents a few seconds later, for the next order, is read by the
// next order's check at once.
TEST_F(BTZENTAOverTheRadio, AReadDroppedAsItsCardCheckGoesLeavesTheCardToTheNextRead) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    Outcome read;
    facade()->getCardData(read.stateBlock(), read.cardDataBlock());
    ASSERT_TRUE(waitFor([&] { return amountHeld(); }));
    const size_t before = m360->brain()->hostMessages().size();
    m360->confirm(true);
    ASSERT_TRUE(waitFor([&] {
        const auto heard = heardSince(before);
        return std::find(heard.begin(), heard.end(), 0x8100) != heard.end();
    }, 2s));
    facade()->cancelSwipeAction();
    world().advance(3s);
    EXPECT_FALSE(holds(Reader::Step::Card)) << "the reader still waits for a card for the read given up";
    cardGivenAfterTheDropServesTheNextRead();
    EXPECT_EQ(read.results, 0);
}

// A read whose PIN was never typed on the pad ends with the PIN entry's time-out and leaves no PIN step behind: the
// next read, dropped while the reader waits for its card, is cancelled at that card check, so the card presented
// after the drop is read by the read after it.
TEST_F(BTZENTAOverTheRadio, APinTimedOutLeavesTheNextDroppedReadCancelledAtItsCardCheck) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    Outcome timedOut;
    ASSERT_TRUE(readsToThePin(timedOut));
    ASSERT_TRUE(waitFor([&] { return !endWord(timedOut).empty(); }, 200s));
    ASSERT_EQ(endWord(timedOut), "超时，请重试");

    Outcome dropped;
    facade()->getCardData(dropped.stateBlock(), dropped.cardDataBlock());
    ASSERT_TRUE(waitFor([&] { return amountHeld(); }, 5s));
    m360->confirm(true);
    ASSERT_TRUE(waitFor([&] { return holds(Reader::Step::Card); }, 5s));
    facade()->cancelSwipeAction();
    world().advance(2s);
    EXPECT_FALSE(holds(Reader::Step::Card)) << "the reader still waits for a card for the read given up";
    cardGivenAfterTheDropServesTheNextRead();
    EXPECT_EQ(dropped.results, 0);
}

// The cardholder confirms the amount on the reader and the reader's answer reaches the phone damaged (garbled, or
// cut short): the phone no longer asks for a confirmation the cardholder gave. The reader spoke and nothing of it
// can be read, so within a command's wait (and, for a reply cut short, the link's wait for its rest) the read ends
// with the reader not answering.
class BTZENTADamagedConfirmation : public BTZENTAOverTheRadio,
                                   public ::testing::WithParamInterface<sim::SimPeripheral::ReplyFault> {};

TEST_P(BTZENTADamagedConfirmation, EndsAsTheReaderNotAnswering) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    Outcome read;
    facade()->getCardData(read.stateBlock(), read.cardDataBlock());
    ASSERT_TRUE(waitFor([&] { return amountHeld(); }));
    m360->peripheral()->setReplyFault(GetParam());
    m360->confirm(true);
    const fnd::Duration confirmed = now();
    ASSERT_TRUE(waitFor([&] { return !endWord(read).empty(); }, 200s));
    EXPECT_EQ(endWord(read), "设备无应答");
    EXPECT_LE(now() - confirmed, GetParam() == sim::SimPeripheral::ReplyFault::Garble ? 10s : 18s);
    EXPECT_EQ(read.results, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, BTZENTADamagedConfirmation,
                         ::testing::Values(sim::SimPeripheral::ReplyFault::Garble, sim::SimPeripheral::ReplyFault::Drop),
                         [](const ::testing::TestParamInfo<sim::SimPeripheral::ReplyFault>& info) {
                             return std::string(info.param == sim::SimPeripheral::ReplyFault::Garble ? "Garbled" : "CutShort");
                         });

const char* modelNameOf(POSType type) { return type == 22 ? "M188" : type == 26 ? "M361" : "M360"; }

// A ZazuDad reader of older firmware, of each model, linked to its adapter through the library, in virtual time.
class BTZENTAOlderFirmware : public ReaderWorld, public ::testing::WithParamInterface<std::tuple<POSType, bool>> {
protected:
    using Reader = sim::zenta::ZentaZazuDadOldReader;

    void SetUp() override {
        ReaderWorld::SetUp();
        installBluetoothReaderAdapters();
        newOrder("20161212000000000042", 100);
        radio->add(reader->peripheral());
    }
    static POSType type() { return std::get<0>(GetParam()); }
    static void newOrder(const std::string& id, int32_t fen) {
        auto order = ModelQmOrder::shareModelOrder();
        order->setOrderId(id);
        order->transLogo = "000123";
        order->realAmount = fen;
    }
    static bool waitFor(const std::function<bool()>& done, fnd::Duration limit) {
        return world().runUntil(done, limit);
    }
    // The facade on the model's type, the reader found by its scan and linked, and its number read.
    void connect() {
        QmPOSManager::setUserPOSType(type());
        facade();
        settle();
        POSDeviceList found;
        POSBTManager::sharedPOSBLManager()->scanBtDevice(type(), [&found](const POSDeviceList& list) { found = list; });
        ASSERT_TRUE(waitFor([&] { return !found.empty(); }, 30s));
        auto adapter = std::dynamic_pointer_cast<BTZENTA>(POSAdapterTable::adapterFor(type()));
        ASSERT_TRUE(adapter);
        adapter->connectBT_Peripheral(found.front());
        ASSERT_TRUE(waitFor([&] { return adapter->isConnected(); }, 30s));
        world().advance(5s);
    }
    // The word the read ended with; empty while it goes on.
    static std::string endWord(const Outcome& read) {
        for (const auto& [msg, state] : read.states)
            if (state == POSStateEnded) return msg;
        return {};
    }

    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<Reader> reader =
        std::make_shared<Reader>(modelNameOf(type()), "0001", "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4370");
};

// The order is dropped just as the reader, in the chip transaction of its read, asks for the amount (older firmware
// asks there), and a new order of another amount is read a few seconds later, or at once. The dropped read's
// transaction gets no amount of an order that is gone: its amount is cancelled at the reader, which ends it there.
// The new read goes to the reader within a second, shows its own amount, reads the card and pays without a word.
TEST_P(BTZENTAOlderFirmware, AnOrderDroppedAsTheReaderAsksForItsAmountLeavesTheReaderToTheNextRead) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_NO_FATAL_FAILURE(connect());
    const bool amountAhead = reader->pinOnKeypad();
    const Reader::Card card{.chip = true, .pan = "9999010000000011", .expiry = "2912"};
    Outcome dropped;
    facade()->getCardData(dropped.stateBlock(), dropped.cardDataBlock());
    if (amountAhead) {
        ASSERT_TRUE(waitFor([&] { return reader->holding() == Reader::Step::Amount; }, 5s));
        reader->confirm(true);
    }
    reader->present(card);
    // The reader asks for the amount in its answer to the transaction's start.
    ASSERT_TRUE(waitFor([&] { return reader->brain()->heardCount(0x86) > 0; }, 5s));
    facade()->cancelSwipeAction();
    ModelQmOrder::clearOrder();
    const bool atOnce = std::get<1>(GetParam());
    if (!atOnce) world().advance(3s);
    newOrder("20161212000000000043", 300);
    if (!atOnce) world().advance(2s);

    Outcome next;
    facade()->getCardData(next.stateBlock(), next.cardDataBlock());
    if (amountAhead) {
        ASSERT_TRUE(waitFor([&] { return reader->holding() == Reader::Step::Amount; }, 1s))
            << "the next read's amount is not shown: " << endWord(next);
        EXPECT_EQ(reader->amountShown(), "3.00");
        reader->confirm(true);
    }
    // The card is given once the reader waits for it: until the dropped read's cancel reaches the reader, that read
    // has its card there, and a card given then goes into no read.
    ASSERT_TRUE(waitFor([&] { return reader->holding() == Reader::Step::Card; }, 5s)) << endWord(next);
    EXPECT_TRUE(reader->present(card));
    if (reader->pinOnKeypad()) {
        ASSERT_TRUE(waitFor([&] { return reader->waitsForPin() || !endWord(next).empty(); }, 5s)) << endWord(next);
        reader->enterPin(Reader::kPinEntered);
    }
    ASSERT_TRUE(waitFor([&] { return next.results > 0 || pinScreens > 0 || !endWord(next).empty(); }, 5s))
        << "the next read got nothing";
    if (pinScreens > 0) pinResult("123456", false);
    settle();
    EXPECT_EQ(next.results, 1);
    EXPECT_TRUE(next.flag) << endWord(next);
    EXPECT_EQ(endWord(next), "");
    EXPECT_EQ(dropped.results, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, BTZENTAOlderFirmware,
                         ::testing::Combine(::testing::Values(POSType(21), POSType(22), POSType(26)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<POSType, bool>>& info) {
                             return std::string(modelNameOf(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "NextReadAtOnce" : "NextReadLater");
                         });

}  // namespace
