// Whole exchanges with the simulated swipe reader: swipes, a PIN swipe, a packet swipe, the blocking
// calls, and the application leaving and entering the foreground.
#include <gtest/gtest.h>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/NotificationCenter.h"
#include "reader/zenta/padswiper/PadSwiperController.h"
#include "reader/zenta/padswiper/tests/PadSwiperTestSupport.h"

namespace zenta {
namespace {

using fnd::Bytes;
using testing::cat;
using testing::lowerHex;
using testing::seq;
using sim::zenta::padSwiperAck;
using sim::zenta::padSwiperCardData;
using sim::zenta::replyFrameC04;


// Format 0x41: PAN 4111111111111111, expiry 25/12, t2 37, t3 104.
Bytes layout41() {
    // The card data is positional: format byte, PAN length 16, ten PAN bytes with FF filling the
    // last two, expiry, 8 bytes that the test expects in no field, 16 bytes whose first 8 come
    // back as the ksn, two track lengths, then 152 track bytes. PlainSwipe checks against the same
    // seq start values, so changing one here means changing it there.
    return padSwiperCardData(cat({{0x41, 16}, {0x41, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xFF, 0xFF}, {0x25, 0x12},
                                  seq(8, 0x70), seq(16, 0x10), {37, 104}, seq(152, 0x80)}));
}

// Format 0x51 with the PIN entry flag 01.
Bytes layout51() {
    // This is 27 characters long, and the next statement copies just the first 26, so the last 0
    // is dropped. The name ends at the caret, giving SMITH/JOHN.
    const std::string partial = "SMITH/JOHN^2512101000000000";
    // The PAN is carried only as its first and last two bytes, 4111 and 1111; with length 16, the
    // 8 digits between are reported as X. The expiry comes from 27 09 and is reported as 0927, not
    // from the 2512 inside the name text, so the two differ on purpose in the checks.
    return padSwiperCardData(cat({{0x51, 16}, {0x41, 0x11}, {0x11, 0x11}, {0x27, 0x09},
                                  Bytes(partial.begin(), partial.begin() + 26), seq(10, 0x20), {0, 37}, seq(64, 0x30), {0x01}}));
}

class PadSwiperFlowsTest : public testing::PadSwiperFixture {};

TEST_F(PadSwiperFlowsTest, PlainSwipeAcknowledgedThenCardData) {
    NEEDS_VIRTUAL_TIME();
    // One push holds the replies to one command, and the second argument of reply delays it in
    // seconds. Here a single start command gets both the acknowledgement and, later, the card
    // data.
    brain->push({reply(padSwiperAck(1, 0)), reply(layout41(), 3.0)});
    swiper->startPadSwiper();
    advance(1.0);
    // calls() hands over what was recorded since it was last asked, so each later expectation
    // lists new callbacks only.
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "waitingForCardSwipe"}));
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 2);
    advance(4.0);  // 193 bytes at 2000 bit/s take most of a second
    EXPECT_EQ(calls(), (std::vector<std::string>{"cardSwipeDetected", "decodingStart", "decodeCompleted"}));
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    const auto card = delegate->takeDictionaries().at(0);
    const std::string encTracks = lowerHex(seq(80, 0x80));
    // The whole dictionary is compared, so an extra or missing key fails too. Expiry goes in as 25
    // 12 and comes out month first as 1225, the FF filler is cut from the PAN by its length of 16,
    // and only the first 80 of the 152 track bytes are reported.
    EXPECT_EQ(card, (fnd::Dictionary{{"formatID", "41"},
                                     {"track1Length", 0},
                                     {"track2Length", 37},
                                     {"track3Length", 104},
                                     {"maskedPAN", "4111111111111111"},
                                     {"expiryDate", "1225"},
                                     {"cardHolderName", ""},
                                     {"encTracks", encTracks},
                                     {"ksn", lowerHex(seq(8, 0x10))}}))
        << fnd::Value(card).description();
    EXPECT_EQ(encTracks.size(), 160u);
}

TEST_F(PadSwiperFlowsTest, AcknowledgedSwipeWaitsSeventeenAndAHalfSeconds) {
    NEEDS_VIRTUAL_TIME();
    brain->push({reply(padSwiperAck(1, 0))});
    swiper->startPadSwiper();
    advance(1.0);
    ASSERT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "waitingForCardSwipe"}));
    const fnd::TimePoint acknowledged = delegate->times.back();
    // This is 18 s after the start. Silence here holds only because the acknowledgement took more
    // than half a second to arrive, which leaves the 17.5 s wait still running; the next second
    // carries it past the end.
    advance(17.0);
    EXPECT_EQ(calls(), std::vector<std::string>{});
    advance(1.0);
    EXPECT_EQ(calls(), std::vector<std::string>{"timeout"});
    EXPECT_NEAR(fnd::toSeconds(delegate->times.back() - acknowledged), 17.5, 0.05);
}

// A refusal replaces waitingForCardSwipe with the error and leaves the controller idle at once,
// with no swipe timeout to follow.
TEST_F(PadSwiperFlowsTest, NegativeAcknowledgementsEndTheSwipe) {
    NEEDS_VIRTUAL_TIME();
    brain->push({reply(padSwiperAck(0, 3))});
    swiper->startPadSwiper();
    advance(1.0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "error -6 ERROR_INVALID_WORKING_KEYS"}));
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
}

TEST_F(PadSwiperFlowsTest, PinSwipeParksTheCardDataUntilThePinBlock) {
    NEEDS_VIRTUAL_TIME();
    // The PIN block frame is split by position: 10 bytes of ksnForEPB, 8 of epb, 8 of randomNumber
    // and one byte for the PIN length, 27 in all.
    const Bytes epb = cat({seq(10, 0xA0), seq(8, 0xC0), seq(8, 0xD0), {4}});
    brain->push({reply(layout51(), 1.0)});
    // These answer the second command, which the controller sends by itself once the card data is
    // in. Key event 00 is reported as pinEntry 0 and 0D as pinEntry 4; the 99 frame ends the
    // entry.
    brain->push({reply(replyFrameC04(0x98, Bytes{0x00}), 0.5), reply(replyFrameC04(0x98, Bytes{0x0D}), 1.0),
                 reply(replyFrameC04(0x99, epb), 2.5)});
    swiper->startPadSwiperWithPinEntry();
    advance(2.5);
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "waitingForCardSwipe", "cardSwipeDetected",
                                                 "decodingStart", "waitingForPinEntry"}));
    // The decoded card is held here instead of being reported, because decodeCompleted has to
    // deliver it together with the PIN block fields.
    EXPECT_EQ(swiper->cardDataDictForPinEntry()["maskedPAN"].stringValue(), "4111XXXXXXXX1111");
    const auto heard = brain->heard();
    // Asserted rather than expected, since the indexing below needs both entries.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard[0].toneHz, 5000, 250);
    EXPECT_NEAR(heard[1].toneHz, 7000, 350);
    EXPECT_EQ(brain->leadInsHeard(), 2u) << "1000 Hz before each mode tone";

    advance(4.0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"pinEntry 0", "pinEntry 4", "epbDetected", "decodeCompleted"}));
    const auto card = delegate->takeDictionaries().at(0);
    EXPECT_EQ(card["maskedPAN"].stringValue(), "4111XXXXXXXX1111");
    EXPECT_EQ(card["cardHolderName"].stringValue(), "SMITH/JOHN");
    EXPECT_EQ(card["expiryDate"].stringValue(), "0927");
    EXPECT_EQ(card["ksnForEPB"].stringValue(), lowerHex(seq(10, 0xA0)));
    EXPECT_EQ(card["epb"].stringValue(), lowerHex(seq(8, 0xC0)));
    EXPECT_EQ(card["randomNumber"].stringValue(), lowerHex(seq(8, 0xD0)));
    EXPECT_EQ(card["pinLength"].intValue(), 4);
    EXPECT_EQ(card["encTracks"].stringValue(), lowerHex(seq(64, 0x30)));
    // Once delivered, the parked copy must be gone so that it cannot leak into a later operation.
    EXPECT_TRUE(swiper->cardDataDictForPinEntry().empty());
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
}

// The second push has no 99 frame, so the PIN entry stalls after the key event and the shorter
// wait becomes visible.
TEST_F(PadSwiperFlowsTest, KeyEventThirteenRestartsATwoSecondWait) {
    NEEDS_VIRTUAL_TIME();
    brain->push({reply(layout51(), 1.0)});
    brain->push({reply(replyFrameC04(0x98, Bytes{0x0D}), 0.5)});
    swiper->startPadSwiperWithPinEntry();
    advance(3.0);
    ASSERT_EQ(calls().back(), "pinEntry 4");
    // Reading calls() leaves the recorded times in place, so the last one still belongs to
    // pinEntry 4.
    const fnd::TimePoint keyEvent = delegate->times.back();
    advance(3.0);
    EXPECT_EQ(calls(), std::vector<std::string>{"timeout"});
    EXPECT_NEAR(fnd::toSeconds(delegate->times.back() - keyEvent), 2.0, 0.05);
    EXPECT_TRUE(swiper->cardDataDictForPinEntry().empty()) << "the parked card data ends with the operation";
}

TEST_F(PadSwiperFlowsTest, PacketFormat60Swipe) {
    NEEDS_VIRTUAL_TIME();
    // The packet is built with the same key the test setup uses, as a reader holding that key
    // would send it. In its plain data 0A is the digit count, so the five bytes 62 12 0A 34 56
    // give ten characters; the nibble A is kept as a letter and not treated as filler.
    const Bytes key = fnd::fromHex(testing::kTestTransportKey).value();
    // Masked PAN only: 10 digits.
    const Bytes packet = sim::zenta::padSwiperPacket60(key, 0xC0, 0x00, Bytes{0, 0, 0x0A, 0x62, 0x12, 0x0A, 0x34, 0x56, 0x00});
    brain->push({reply(padSwiperAck(1, 0)), reply(packet, 1.0)});
    swiper->startPadSwiper();
    advance(3.0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "waitingForCardSwipe", "cardSwipeDetected",
                                                 "decodingStart", "decodeCompleted"}));
    const auto card = delegate->takeDictionaries().at(0);
    EXPECT_EQ(card["maskedPAN"].stringValue(), "62120A3456") << fnd::Value(card).description();
    EXPECT_FALSE(card.contains("track1length"));
    EXPECT_FALSE(card.contains("cardholderName"));
}

TEST_F(PadSwiperFlowsTest, InformationReplies) {
    NEEDS_VIRTUAL_TIME();
    // Each row pairs a command with a raw reply and the one callback it must cause. Nine firmware
    // bytes give three dotted numbers, skip two bytes and append the last four as hex, while four
    // bytes give only the dotted part. Battery 0E 10 is 3600 high byte first, shown in thousandths
    // as 3.600.
    struct Case {
        const char* name;
        std::function<void(PadSwiperController&)> send;
        Bytes frame;
        std::string call;
    } cases[] = {
        {"firmware of 4", [](auto& s) { s.getFirmwareVersion(); }, replyFrameC04(0x00, Bytes{3, 1, 0, 0x77}), "firmware 3.1.0"},
        {"firmware of 9", [](auto& s) { s.getFirmwareVersion(); },
         replyFrameC04(0x00, Bytes{1, 2, 3, 0x77, 0x77, 0x0A, 0x0B, 0x0C, 0x0D}), "firmware 1.2.3.0A0B0C0D"},
        {"battery", [](auto& s) { s.getBatteryVoltage(); }, replyFrameC04(0x09, Bytes{0x0E, 0x10}), "battery 3.600"},
        {"KSN in lowercase", [](auto& s) { s.getPadSwiperKsn(); }, replyFrameC04(0x02, Bytes{0xAB, 0xCD, 0xEF}), "ksn abcdef"},
        {"APDU", [](auto& s) { s.exchangeAPDU(std::string("00A4")); }, replyFrameC04(0x1B, Bytes{0x90, 0x00}), "apdu 9000"},
    };
    // All rows share one controller, so each must end in state 0; a command sent while another is
    // pending would be refused with illegalState.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        brain->push({reply(c.frame)});
        c.send(*swiper);
        advance(1.0);
        EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", c.call}));
        EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    }
    // The presence probe ends silently on its reply.
    brain->push({reply(replyFrameC04(0x00, Bytes{3, 1, 0, 0}))});
    // The probe gets the same kind of reply as the firmware query, yet no firmware callback may
    // appear, and its flag must be cleared for the next real query.
    swiper->isDeviceHere();
    advance(1.0);
    EXPECT_EQ(calls(), std::vector<std::string>{"waitingForDevice"});
    EXPECT_FALSE(swiper->objCmdTempData().isGettingProductInfo);
}

TEST_F(PadSwiperFlowsTest, BatchSendsOneItemPerReplyAndReportsAllAtTheEnd) {
    NEEDS_VIRTUAL_TIME();
    brain->push({reply(replyFrameC04(0x21, Bytes{0x90, 0x00}))});
    brain->push({reply(replyFrameC04(0x21, Bytes{0x6A, 0x82}))});
    // Each item is keyed by a name and holds a number, a time and an APDU. The number is accepted
    // as "1" or "02".
    swiper->batchExchangeAPDU(fnd::Dictionary{{"first", fnd::Array{"1", "20261212000000", "00A4"}},
                                              {"second", fnd::Array{"02", "20261212000001", "00B0"}}});
    advance(3.0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "batchApdu"})) << "one waiting call per batch";
    // Replies are filed under the names of their items. The 6A82 status is stored like any other
    // result and does not turn the batch into an error.
    EXPECT_EQ(delegate->takeDictionaries().at(0), (fnd::Dictionary{{"first", "9000"}, {"second", "6A82"}}));
    const auto heard = brain->heard();
    ASSERT_EQ(heard.size(), 2u);
    // Four length bytes come first: 0000000A is 10, made of one number byte (01), seven time bytes
    // and the two APDU bytes 00A4.
    EXPECT_EQ(fnd::toHex(heard[0].data), "0000000A012026121200000000A4");
    EXPECT_EQ(fnd::toHex(heard[1].data), "0000000A022026121200000100B0");
}

TEST_F(PadSwiperFlowsTest, BlockingKsnReturnsTheLowercaseKsnOrNothing) {
    NEEDS_VIRTUAL_TIME();
    brain->push({reply(replyFrameC04(0x02, Bytes{0xFF, 0xFF, 0x98, 0x76, 0x54, 0x32, 0x10, 0xE0, 0x00, 0x01}))});
    // No advance() is needed, because the blocking call itself lets time pass until the reply
    // arrives.
    EXPECT_EQ(swiper->getPadSwiperKsn_BlockMode(), "ffff9876543210e00001");
    EXPECT_EQ(calls(), std::vector<std::string>{"waitingForDevice"}) << "the result is returned, not reported";
    EXPECT_FALSE(swiper->isBlockModeInProgress());

    // No reply is queued this time, so the call has to give up by itself after at least 2 s,
    // returning an empty string and reporting the error as well.
    const fnd::TimePoint start = fnd::Clock::now();
    EXPECT_EQ(swiper->getPadSwiperKsn_BlockMode(), "");
    EXPECT_GE(fnd::toSeconds(fnd::Clock::now() - start), 2.0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "error -3 ERROR_FAIL_TO_GET_KSN"}));
    EXPECT_EQ(swiper->getBlockModeResultString(3), "") << "an unknown kind sends nothing";
}

TEST_F(PadSwiperFlowsTest, RefusedBlockingCallsReturnAtOnce) {
    NEEDS_VIRTUAL_TIME();
    swiper->startPadSwiper();
    const fnd::TimePoint start = fnd::Clock::now();
    EXPECT_EQ(swiper->getFirmwareVersion_BlockMode(), "");
    // Exact equality works because the clock is virtual and moves only when something waits.
    EXPECT_EQ(fnd::Clock::now(), start) << "nothing was sent, so nothing was awaited";
    EXPECT_FALSE(swiper->objCmdTempData().isBlockingCommunication);
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "illegalState"}));

    swiper->stopPadSwiper();
    // Discards whatever the swipe and its stop reported, so the last check sees the permission
    // error alone.
    calls();
    dev::AudioSession::shared()->setRecordPermission(dev::RecordPermission::Denied);
    EXPECT_EQ(swiper->getBatteryVoltage_BlockMode(), "") << "refused while idle";
    EXPECT_EQ(calls(), std::vector<std::string>{"error -16 ERROR_AUDIO_RECORDING_PERMISSION_DENIED"});
}

// The nested call runs while the outer one is still waiting. It must be refused without disturbing
// the outer result.
TEST_F(PadSwiperFlowsTest, ABlockingCallInsideAnotherOnesCallbacksIsRefused) {
    NEEDS_VIRTUAL_TIME();
    struct NestingDelegate : testing::RecordingSwiperDelegate {
        std::shared_ptr<PadSwiperController> swiper;
        // Starts as a value no call returns here, so an empty string later proves that the
        // callback ran and was refused.
        std::string nested = "unset";
        void onWaitingForDevice() override {
            // Recording first keeps waitingForDevice ahead of the illegalState that the nested
            // call causes.
            RecordingSwiperDelegate::onWaitingForDevice();
            nested = swiper->getBatteryVoltage_BlockMode();
        }
    };
    auto nesting = std::make_shared<NestingDelegate>();
    nesting->swiper = swiper;
    swiper->setDelegate(nesting);
    brain->push({reply(replyFrameC04(0x00, Bytes{3, 1, 0, 0}), 0.5)});
    EXPECT_EQ(swiper->getFirmwareVersion_BlockMode(), "3.1.0");
    EXPECT_EQ(nesting->nested, "");
    // Lets callbacks still queued after the blocking call returns reach the delegate before its
    // list is compared.
    fnd::testing::world().runUntilIdle();
    EXPECT_EQ(nesting->calls, (std::vector<std::string>{"waitingForDevice", "illegalState"}));
}

// Returning to the foreground arms the controller to ignore a single engine stop, so a pending
// command survives the audio restart. A second stop is taken as real and ends the command.
TEST_F(PadSwiperFlowsTest, ForegroundRestartSwallowsOneStopEvent) {
    NEEDS_VIRTUAL_TIME();
    auto engine = GA_GenericAudioController::sharedController();
    swiper->getFirmwareVersion();
    fnd::NotificationCenter::defaultCenter().post(fnd::kApplicationWillResignActiveNotification);
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 1) << "leaving the foreground changes nothing";
    fnd::NotificationCenter::defaultCenter().post(fnd::kApplicationWillEnterForegroundNotification);
    engine->stopGA_GenericAudioController();
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 1) << "the first stop event is swallowed";
    EXPECT_EQ(swiper->objCmdTempData().currCmdName, "kCmdSet_PadSwiper_GetFirmwareVersion_0x00");
    // The engine has to run again before it can deliver the second stop event.
    engine->startGA_GenericAudioController();
    engine->stopGA_GenericAudioController();
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    EXPECT_EQ(swiper->objCmdTempData().currCmdName, "");
}

TEST_F(PadSwiperFlowsTest, UnpluggingTheReaderEndsTheOperation) {
    NEEDS_VIRTUAL_TIME();
    swiper->startPadSwiper();
    jack->unplug();
    advance(0.5);
    // The operation ends with unplugged alone; neither a timeout nor an error is reported beside
    // it.
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "unplugged"}));
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
}

}  // namespace
}  // namespace zenta
