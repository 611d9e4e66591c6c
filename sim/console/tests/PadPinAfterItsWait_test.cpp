// A PIN typed on a reader's pad after the pad's wait for it ran out, in the shell against the real application and
// the back-end simulator, in virtual time: the read has ended with its time-out, and that PIN goes nowhere. The
// next read on the reader asks for the card and for the PIN again on the pad, and pays once with the PIN typed
// then.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace pad_pin_after_its_wait {

using sim::shown;
using sim::alertUp;

// A reader with its own pad and a card read on it: how it comes to serve the order screen, the card and its PIN.
struct PadRead {
    const char* name;
    const char* reader;
    const char* connect;
    const char* card;
    const char* pin;
};

const PadRead kReads[] = {
    {"zf200_swiped", "zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "swipe stripe", "246802"},
    {"zf200_chip", "zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "insert debit", "123456"},
    {"v50_swiped", "v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "swipe stripe", "246802"},
    {"v50_chip", "v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "insert debit", "123456"},
};

void PrintTo(const PadRead& r, std::ostream* os) { *os << r.name; }

std::string readName(const ::testing::TestParamInfo<PadRead>& info) { return info.param.name; }

class PadPinAfterItsWait : public ::testing::TestWithParam<PadRead> {};

TEST_P(PadPinAfterItsWait, GoesNowhereAndTheNextReadAsksForItsOwn) {
    NEEDS_VIRTUAL_TIME();
    const PadRead& r = GetParam();
    const std::string reader = r.reader, card = r.card, pin = r.pin;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    const auto padAsks = [&] {
        std::ostringstream state;
        return session.console().readerIs(reader + " pin", state);
    };
    // The card, and the pad asks for its PIN; nobody types it, and the read ends with the pad's time-out.
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect +
                                        "tap 下一步\nwait for 请刷卡或插卡\n" + card + "\nwait for reader " + reader +
                                        " pin within 20\n");
    ASSERT_TRUE(driver.waitUntil(alertUp, 130)) << out;
    EXPECT_NE(shown().find("超时"), std::string::npos) << shown();
    // The cardholder types the PIN then; the person reads the word, and pays the order again with the same card.
    out += session.runScript("pin " + pin + "\nwait 2\n");
    ASSERT_FALSE(ui::Application::shared()->visibleAlerts().empty());
    out += session.runScript("alert " + ui::Application::shared()->visibleAlerts().front()->buttonTitleAtIndex(0) +
                             "\nwait 3\ntap 下一步\nwait for 请刷卡或插卡 within 30\n" + card + "\n");
    EXPECT_TRUE(driver.waitUntil([&] { return padAsks() || alertUp(); }, 30));
    EXPECT_TRUE(padAsks()) << "the next read took the PIN typed after the last one's wait: " << shown() << out;
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << out;
    if (padAsks()) out += session.runScript("pin " + pin + "\nwait for 交易成功 within 130\nwait for backend answered\n");
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 1u) << out;
    EXPECT_EQ(pays[0].field("orderAmt"), "100");
}

INSTANTIATE_TEST_SUITE_P(Readers, PadPinAfterItsWait, ::testing::ValuesIn(kReads), readName);

}  // namespace pad_pin_after_its_wait
