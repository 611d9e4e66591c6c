// Every Bluetooth reader switched off while it waits for the card, against the real application and the
// back-end simulator, in virtual time: the read ends with "设备已断开", the reader is switched on again and
// linked in the scan window, the one the application opened itself or the one its chooser opens, and the
// very next "下一步", tapped as soon as the order screen is back (well inside the two seconds in which the
// reader's number is read after a link), reads the card and pays; or, with no card presented, ends with the
// reader's time-out alert, after which "下一步" pays.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// A radio reader as a person uses it: its row in the reader chooser, its name in the scan window, the steps
// from "下一步" to its card prompt, those from the prompt to "交易成功", and the alert of a read that waited
// for a card in vain (none for a reader that waits until a card comes).
struct RelinkModel {
    const char* reader;
    const char* row;
    const char* name;
    const char* prompt;
    const char* pay;
    const char* timedOut;
};

const RelinkModel kRelinkModels[] = {
    {"v50", "V50 蓝牙刷卡器", "V50-0001", "wait for 请刷卡或插卡\n", "insert debit\npin 123456\n", "超时"},
    // The zf200 prompts for the card again at each of its 15-second swipe waits, until a card comes.
    {"zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", "wait for 请刷卡或插卡\n", "swipe stripe\npin 246802\n", nullptr},
    {"corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", "wait for 请刷卡或插卡\n", "insert debit\npin 123456\n",
     "超时，请重试"},
    {"m360", "ZENTA M360 蓝牙刷卡器", "M360 0001", "wait for reader m360 amount\nconfirm yes\nwait for 请刷卡或插卡\n", "insert debit\npin 123456\n",
     "超时，请重试"},
    {"m188", "ZENTA M188 蓝牙刷卡器", "M188 0001", "wait for 请刷卡或插卡\n",
     "insert debit\nwait for 请输入6位银行卡密码\ntype 请输入6位银行卡密码=123456\ntap 完成\n", "超时，请重试"},
    {"m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001", "wait for reader m361 amount\nconfirm yes\nwait for 请刷卡或插卡\n",
     "insert debit\npin 123456\n", "超时，请重试"},
};

struct RelinkCase {
    const RelinkModel* model;
    bool cardPresented;  // at the first read after the link; without one that read times out
};

void PrintTo(const RelinkCase& c, std::ostream* os) {
    *os << c.model->reader << (c.cardPresented ? " with a card" : " without a card");
}

std::vector<RelinkCase> relinkCases() {
    std::vector<RelinkCase> cases;
    for (const auto& m : kRelinkModels)
        for (bool card : {true, false}) cases.push_back({&m, card});
    return cases;
}

// The title of the screen the shell showed last.
std::string shownTitle(const std::string& out) {
    const size_t at = out.rfind("=== ");
    if (at == std::string::npos) return {};
    const size_t end = out.find(" ===", at + 4);
    return end == std::string::npos ? std::string() : out.substr(at + 4, end - at - 4);
}

// In the scan window: the reader picked and linked, the scan window and any chooser under it gone, and the
// order screen back; nothing waits beyond that.
std::string pickAt(const RelinkModel& m) {
    return std::string("wait for ") + m.name + "\nselect " + m.name + "\nwait for reader " + m.reader +
           " linked\nwait while 请选择\nwait while 请选择设备类型\nwait for 订单\n";
}

class RadioReaderRelink : public ::testing::TestWithParam<RelinkCase> {};

TEST_P(RadioReaderRelink, TheNextStepAfterTheLinkReadsTheCard) {
    NEEDS_VIRTUAL_TIME();
    const RelinkCase& c = GetParam();
    const RelinkModel& m = *c.model;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    // Linked from the chooser a first time, and its number read.
    std::string out = session.runScript(std::string(sim::DemoSession::kCardOrderScript) + "power " + m.reader +
                                        " on\ntap 下一步\nwait for " + m.row + "\nselect " + m.row + "\n" + pickAt(m) +
                                        "wait for backend answered\nwait 3\n");
    // Switched off while the reader waits for the card.
    out += session.runScript(std::string("tap 下一步\n") + m.prompt + "power " + m.reader +
                             " off\nwait for 设备已断开 within 60\nwait 1\n");
    // Each alert up is answered (a reader may put up its own beside the read's).
    for (int alerts = 0; alerts < 3; ++alerts) {
        const size_t alert = out.rfind("\"知道了\""), step = out.rfind("\n> ");
        if (alert == std::string::npos || alert < step) break;
        out += session.runScript("alert 知道了\n");
    }
    out += session.runScript(std::string("power ") + m.reader + " on\n");
    // Linked again: in the scan window the application opened, or through the chooser that "下一步" opens.
    std::string how;
    if (const std::string title = shownTitle(out); title == "搜索中..." || title == "请选择") {
        how = "linked in the scan window the application opened";
        out += session.runScript(pickAt(m));
    } else {
        how = "linked through the chooser";
        out += session.runScript(std::string("tap 下一步\nwait for ") + m.row + "\nselect " + m.row + "\n" + pickAt(m));
    }
    const size_t linked = out.size();
    // At once "下一步": the card prompt; with the card, "交易成功"; without, the time-out alert, then a payment.
    if (c.cardPresented) {
        out += session.runScript(std::string("tap 下一步\n") + m.prompt + m.pay + "wait for 交易成功 within 90\nalert 确定\n");
    } else if (m.timedOut) {
        out += session.runScript(std::string("tap 下一步\n") + m.prompt + "wait for 知道了 within 300\nalert 知道了\n" +
                                 "tap 下一步\n" + m.prompt + m.pay + "wait for 交易成功 within 90\nalert 确定\n");
    } else {
        out += session.runScript(std::string("tap 下一步\n") + m.prompt + "wait 120\n" + m.pay +
                                 "wait for 交易成功 within 90\nalert 确定\n");
    }
    session.finish();
    session.stop();
    const std::string after = out.substr(linked);
    const std::string timedOut =
        m.timedOut ? std::string("AlertView \"提示\" \"") + m.timedOut + "\" \"知道了\"" : std::string("> wait 120");
    EXPECT_EQ(after.find("\n! "), std::string::npos) << how << ": every step after the link acts\n" << after;
    EXPECT_EQ(after.find("=== 请选择设备类型 ==="), std::string::npos) << how << ": no chooser once linked\n" << after;
    if (c.cardPresented) {
        EXPECT_EQ(sim::DemoSession::missingStep(after, {"> tap 下一步", "=== 请刷卡或插卡 ===", "AlertView \"交易成功\""}), "")
            << how << "\n" << after;
    } else {
        // The read that waited in vain ends with its alert and "下一步" reads again; or the prompt stays up.
        const char* next = m.timedOut ? "> tap 下一步" : "=== 请刷卡或插卡 ===";
        EXPECT_EQ(sim::DemoSession::missingStep(
                      after, {"> tap 下一步", "=== 请刷卡或插卡 ===", timedOut.c_str(), next, "AlertView \"交易成功\""}),
                  "")
            << how << "\n" << after;
    }
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << "the read after the link pays, once\n" << out;
}

INSTANTIATE_TEST_SUITE_P(EveryRadioReader, RadioReaderRelink, ::testing::ValuesIn(relinkCases()),
                         [](const ::testing::TestParamInfo<RelinkCase>& info) {
                             return std::string(info.param.model->reader) +
                                    (info.param.cardPresented ? "WithACard" : "WithoutACard");
                         });

}  // namespace
