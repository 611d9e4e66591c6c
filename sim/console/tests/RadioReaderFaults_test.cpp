// The console's reader faults on every Bluetooth reader, against the real application and the back-end
// simulator, in virtual time: the reader's replies stay away, come garbled or come cut short on its link, on
// the first read after linking or on a read after a good payment. The read ends with an alert, and once the
// reader answers normally again it either reads the next card and pays, or the application shows it as not
// linked and offers it in the chooser, where it is linked again and pays.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// A radio reader as a person uses it: its row in the reader chooser, its name in the scan window, the steps
// that pay once "下一步" has started its read (the card presented then, the PIN where it is typed), and the
// message that ends a faulty read: for a damaged reply (garbled or cut short) and for none, each on the first
// read after linking and on a later one.
struct RadioModel {
    const char* reader;
    const char* row;
    const char* name;
    const char* card;  // presents the card to the faulty read, on a reader that reads it before its PIN
    const char* pay;   // from the card to "交易成功"
    const char* damagedFirst;
    const char* damagedLater;
    const char* silentFirst;
    const char* silentLater;
};

const RadioModel kModels[] = {
    {"zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", "swipe stripe", "wait for 请刷卡或插卡\nswipe stripe\npin 246802\n",
     "蓝牙数据错误-1", "evm 加载error -1", "蓝牙数据错误-1", "evm 加载error -1"},
    {"v50", "V50 蓝牙刷卡器", "V50-0001", "insert debit", "wait for 请刷卡或插卡\ninsert debit\npin 123456\n",
     "数据校验错误", "数据校验错误", "超时", "超时"},
    {"corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", "insert debit", "wait for 请刷卡或插卡\ninsert debit\npin 123456\n",
     "设备已断开", "设备已断开", "设备已断开", "设备已断开"},
    {"m360", "ZENTA M360 蓝牙刷卡器", "M360 0001", "wait for reader m360 amount\nconfirm yes\ninsert debit",
     "wait for reader m360 amount\nconfirm yes\nwait for 请刷卡或插卡\ninsert debit\npin 123456\n", "设备无应答", "设备无应答", "设备无应答", "设备无应答"},
    {"m188", "ZENTA M188 蓝牙刷卡器", "M188 0001", "",
     "wait for 请刷卡或插卡\ninsert debit\nwait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=123456\ntap 完成\n",
     "超时，请重试", "设备无应答", "超时，请重试", "设备无应答"},
    {"m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001", "wait for reader m361 amount\nconfirm yes\ninsert debit",
     "wait for reader m361 amount\nconfirm yes\nwait for 请刷卡或插卡\ninsert debit\npin 123456\n", "设备无应答", "设备无应答", "设备无应答", "设备无应答"},
};

const char* const kFaults[] = {"garble", "drop", "silent"};

// A new order of 1.00 yuan on the order screen with card payment chosen.
const std::string kNextOrder = R"(url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo
wait for 支付方式
wait for backend answered
select 支付方式
pick 刷卡支付
tap 完成
)";

// In the scan window: the reader is picked and linked, and the order screen is back.
std::string pick(const RadioModel& m) {
    return std::string("wait for ") + m.name + "\nselect " + m.name + "\nwait for reader " + m.reader +
           " linked\nwait for 订单\nwait for backend answered\nwait 3\n";
}

// From the order screen with no reader linked: "下一步" opens the chooser, whose row opens the scan window.
std::string choose(const RadioModel& m) {
    return std::string("tap 下一步\nwait for ") + m.row + "\nselect " + m.row + "\n" + pick(m);
}

// The title of the screen the shell showed last.
std::string lastTitle(const std::string& out) {
    const size_t at = out.rfind("=== ");
    if (at == std::string::npos) return {};
    const size_t end = out.find(" ===", at + 4);
    return end == std::string::npos ? std::string() : out.substr(at + 4, end - at - 4);
}

// From the order screen with the reader linked: "下一步", the card, the PIN, "交易成功".
std::string pay(const RadioModel& m) {
    return std::string("tap 下一步\n") + m.pay + "wait for 交易成功 within 90\nalert 确定\n";
}

struct FaultCase {
    const RadioModel* model;
    const char* fault;
    bool afterPayment;

    // The alert that ends the faulty read.
    std::string alert() const {
        const bool silent = std::string(fault) == "silent";
        const char* text = silent ? (afterPayment ? model->silentLater : model->silentFirst)
                                  : (afterPayment ? model->damagedLater : model->damagedFirst);
        return std::string("AlertView \"提示\" \"") + text + "\" \"知道了\"";
    }
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.model->reader << " " << c.fault << (c.afterPayment ? " after a payment" : " on the first read");
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
    std::string fault = info.param.fault;
    fault[0] = char(fault[0] - 'a' + 'A');
    return std::string(info.param.model->reader) + fault + (info.param.afterPayment ? "AfterAPayment" : "OnTheFirstRead");
}

std::vector<FaultCase> allCases() {
    std::vector<FaultCase> cases;
    for (const auto& m : kModels)
        for (const char* f : kFaults)
            for (bool after : {false, true}) cases.push_back({&m, f, after});
    return cases;
}

class RadioReaderFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RadioReaderFaults, TheReaderReadsTheNextCardOrIsOfferedAgain) {
    NEEDS_VIRTUAL_TIME();
    const FaultCase& c = GetParam();
    const RadioModel& m = *c.model;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + "power " + m.reader +
                                        " on\n" + choose(m));
    if (c.afterPayment) out += session.runScript(pay(m) + kNextOrder);
    // The faulty read: every reply of the reader goes wrong until `reader normal`.
    out += session.runScript(std::string("reader ") + c.fault + "\ntap 下一步\n" + m.card +
                             "\nwait for 知道了 within 300\nalert 知道了\nreader normal\n");
    // What the person sees next: the scan window that looks for the reader again, or the order screen, where
    // "下一步" reads the card on the same link or opens the chooser for a reader no longer linked.
    std::string how;
    if (const std::string title = lastTitle(out); title == "搜索中..." || title == "请选择") {
        how = "picked in the scan window again";
        out += session.runScript(pick(m) + pay(m));
    } else {
        const std::string next = session.runScript("tap 下一步\nwait 3\n");
        out += next;
        if (lastTitle(next) == "请选择设备类型") {
            how = "offered in the chooser again";
            out += session.runScript(std::string("select ") + m.row + "\n" + pick(m) + pay(m));
        } else {
            how = "read on the same link";
            out += session.runScript(std::string(m.pay) + "wait for 交易成功 within 90\nalert 确定\n");
        }
    }
    out += session.runScript("readers\n");
    session.finish();
    session.stop();
    const std::string fault = std::string("reader ") + c.fault + " (" + m.reader + ")", alert = c.alert(),
                      linked = std::string(m.reader) + "  type ";
    EXPECT_EQ(sim::DemoSession::missingStep(out, {fault.c_str(), alert.c_str(), "> reader normal",
                                                  "AlertView \"交易成功\"", "> readers", linked.c_str(), "on, linked"}),
              "")
        << how << "\n" << out;
    // A card given with the faulty read before the reader began it is kept by the reader for the next read that
    // asks for one: given again at that read's prompt, it is not read, with the console's word.
    std::string afterFault = out.substr(out.find("> reader normal"));
    for (size_t at = afterFault.find("\n! card "); at != std::string::npos; at = afterFault.find("\n! card ", at)) {
        const size_t end = afterFault.find('\n', at + 1);
        if (afterFault.substr(at, end - at).find("'s read has its card") != std::string::npos) {
            afterFault.erase(at, end - at);
        } else {
            ++at;
        }
    }
    EXPECT_EQ(afterFault.find("\n! "), std::string::npos) << how << ": every step after the fault acts\n" << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), c.afterPayment ? 2u : 1u)
        << "the good payment and the read after the fault pay, the faulty read does not";
}

INSTANTIATE_TEST_SUITE_P(EveryRadioReader, RadioReaderFaults, ::testing::ValuesIn(allCases()), caseName);

}  // namespace
