// The classic-Bluetooth stubs: never connected whatever the system calls, the reset, the name test, the
// unwrapping of classic replies and the session's incoming buffer.
#include "reader/zenta/engine/GA_GenericBTv2Controller.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/engine/GA_EADSessionController.h"

namespace zenta {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;

// Writes the link's callbacks into one list, so a test can check their order and also that a
// callback did not come.
struct BTv2EventRecorder : GA_GenericBTv2ControllerDelegate {
    std::vector<std::string> events;
    void onBTv2DeviceConnectedAndOpenedSession() override { events.push_back("opened"); }
    void onBTv2Error(int e) override { events.push_back("error " + std::to_string(e)); }
    void onBTv2DataReceived(const fnd::Bytes& d) override { events.push_back("data " + fnd::toHex(d)); }
};

TEST(GA_GenericBTv2ControllerTest, NeverConnectedAfterAnySequenceOfTheSystemsCalls) {
    auto link = GA_GenericBTv2Controller::sharedInstance();
    auto rec = std::make_shared<BTv2EventRecorder>();
    link->setDelegate(rec);
    link->setObjClientCode(7);
    link->scanBTv2Device({"zazudad"}, {"com.reader"}, 5);
    link->startpollingScan_BTv2();
    link->connectBTv2Device(fnd::make<fnd::Object>());
    link->sendBTv2Data(fnd::Bytes{1, 2, 3}, 20);
    // Gives the scan and its polling ample time to act, so the checks below also cover delayed
    // work and not only the direct calls.
    world().advance(10s);
    link->stopScanBTv2();
    link->onBTv2Error(2);
    link->closeBTv2SessionAndReset();
    EXPECT_FALSE(link->isConnectedBTv2Device());
    EXPECT_FALSE(link->isConnectedBTv2DeviceWithProtocolOfZENTA());
    EXPECT_EQ(link->getConnectedEAAccessory(), nullptr);
    EXPECT_FALSE(GA_EADSessionController::sharedController()->openSession());
    // The reported error is the only callback: scanning, connecting and sending neither open a
    // session nor raise errors of their own.
    EXPECT_EQ(rec->events, std::vector<std::string>{"error 2"});
    // Closing the session puts the polling timeout back to 1, as the next test shows from a value
    // of 9.
    EXPECT_EQ(link->pollingScanTimeout(), 1);
}

TEST(GA_GenericBTv2ControllerTest, ErrorsZeroAndOneClearTheConnectedFlagAndAllArePassedOn) {
    auto link = GA_GenericBTv2Controller::sharedInstance();
    auto rec = std::make_shared<BTv2EventRecorder>();
    link->setDelegate(rec);
    // Calls the handler directly, which is enough to set the connected flag although no session
    // was opened.
    link->performSelector_onBTv2DeviceConnectedAndOpenedSession();
    link->onBTv2Error(2);
    // Error 2 is passed on but keeps the connection, whereas error 1 below also clears the flag.
    EXPECT_TRUE(link->isConnectedBTv2Device());
    link->onBTv2Error(1);
    EXPECT_FALSE(link->isConnectedBTv2Device());
    EXPECT_EQ(rec->events, (std::vector<std::string>{"opened", "error 2", "error 1"}));
    // The name list and the timeout get values other than their defaults, so that the reset can be
    // seen to restore them.
    link->setTargetDeviceNameArray({"x"});
    link->setPollingScanTimeout(9);
    link->performSelector_onBTv2DeviceConnectedAndOpenedSession();
    link->closeBTv2SessionAndReset();
    EXPECT_FALSE(link->isConnectedBTv2Device());
    EXPECT_TRUE(link->targetDeviceNameArray().empty());
    EXPECT_EQ(link->pollingScanTimeout(), 1);
}

TEST(GA_GenericBTv2ControllerTest, ClassicRepliesLoseEightHeaderBytesAndOneTrailerByte) {
    // Eight header bytes and one trailer byte make 9, so a reply of 9 bytes has no content and is
    // rejected with a log entry. With 12 bytes three remain, with 10 just one. Code 11 delivers
    // nothing whatever the size suggests.
    struct Case {
        int code;
        size_t size;
        std::vector<std::string> events;
        const char* log;
    } cases[] = {
        {7, 9, {}, "ERROR - BTv2 - Invalid command format (9519)"},
        {7, 12, {"data 08090A"}, nullptr},
        {13, 10, {"data 08"}, nullptr},
        {5, 12, {"data 08090A"}, nullptr},
        {11, 12, {}, "*** Not yet implemented ***"},
    };
    auto link = GA_GenericBTv2Controller::sharedInstance();
    for (auto& c : cases) {
        SCOPED_TRACE(c.size);
        // A new recorder for each case starts with an empty list, and the local pointer keeps it
        // alive while the reply is handled.
        auto rec = std::make_shared<BTv2EventRecorder>();
        link->setDelegate(rec);
        link->setObjClientCode(c.code);
        fnd::Bytes in(c.size);
        // Each byte holds its own position, so the output tells which ones survived: from 00 to 0B
        // the first eight and the last are cut, leaving 08090A.
        for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i);
        // Opened inside the loop, so a message from an earlier case cannot satisfy the check of a
        // later one.
        fnd::LogCapture log;
        link->onBTv2RawDataReceived(in);
        EXPECT_EQ(rec->events, c.events);
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log));
        }
    }
}

TEST(GA_GenericBTv2ControllerTest, AccessoryNameTest) {
    // An empty filter list accepts any name. Otherwise one matching filter is enough, upper and
    // lower case are treated alike, and a part of the name suffices.
    struct Case {
        std::vector<std::string> filters;
        const char* name;
        bool valid;
    } cases[] = {
        {{}, "ZazuDad 1234", true},     {{"zazudad"}, "ZazuDad 1234", true}, {{"pinpad", ""}, "ZazuDad 1234", true},
        {{"pinpad"}, "ZazuDad 1234", false}, {{"ZAZU"}, "zazudad", true},
    };
    auto link = GA_GenericBTv2Controller::sharedInstance();
    for (auto& c : cases) {
        link->setTargetDeviceNameArray(c.filters);
        EXPECT_EQ(link->isAccessoryNameValid(c.name), c.valid) << c.name;
    }
}

TEST(GA_EADSessionControllerTest, ReadDataTakesOnlyWhatIsBuffered) {
    auto session = GA_EADSessionController::sharedController();
    session->bufferIncoming({1, 2, 3});
    // Asking for 4 bytes when 3 are buffered returns nothing and also consumes nothing, so a
    // caller can wait for more and ask again.
    EXPECT_FALSE(session->readData(4).has_value());
    EXPECT_EQ(session->readBytesAvailable(), 3u);
    // A read takes the oldest bytes first and leaves the rest, here one byte, for the next read.
    EXPECT_EQ(session->readData(2), (fnd::Bytes{1, 2}));
    EXPECT_EQ(session->readBytesAvailable(), 1u);
    // Closing discards the unread byte, so it cannot turn up in a later session.
    session->closeSession();
    EXPECT_EQ(session->readBytesAvailable(), 0u);
}

}  // namespace
}  // namespace zenta
