// The simulated zf200's PIN pad, driven by the host's request frames.
#include "sim/readers/zf200/SimZf200.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zf200/arq/CRC16.h"

namespace sim {
namespace {

using namespace std::chrono_literals;

// A host request frame for (type, id) with its parameters, its length in BCD and its CRC.
fnd::Bytes request(uint8_t sequence, uint8_t type, uint8_t id, const fnd::Bytes& params) {
    const size_t n = params.size();
    fnd::Bytes f{0x02, 0x81, 0x01, sequence, type, id, uint8_t((n / 1000 % 10) << 4 | n / 100 % 10),
                 uint8_t((n / 10 % 10) << 4 | n % 10)};
    // Grown in place and filled (an insert from the list-built vector trips GCC 12's bounds warning at -O2).
    f.resize(8 + n);
    std::copy(params.begin(), params.end(), f.begin() + 8);
    const uint16_t c = zf200::CRC16::crc16(0, f.data(), 1, int(f.size()) - 1);
    f.push_back(uint8_t(c & 0xFF));
    f.push_back(uint8_t(c >> 8));
    f.push_back(0x03);
    return f;
}

// The PIN entry of a swiped card: index, x, y, type, time-out, maximum length, the card number's length and digits.
fnd::Bytes pinEntry(const std::string& pan) {
    fnd::Bytes p{0x01, 0x00, 0x00, 0x00, 0x60, 0x06, uint8_t(pan.size())};
    p.resize(7 + pan.size());
    std::copy(pan.begin(), pan.end(), p.begin() + 7);
    return p;
}

// The pad asks for the PIN while a swipe's PIN entry or the chip kernel waits for the PIN typed on it, and no
// longer once it is typed or the wait ends (a new card wait, the kernel stopped, the card taken out); it never
// asks when the PIN typed ahead answers the wait as it comes, nor when its PIN is set to answer by itself.
TEST(SimZf200, ThePadAsksForThePinWhileAPinEntryOrTheKernelWaitsForIt) {
    struct Case {
        const char* name;
        bool pinSet;       // the PIN answers by itself (setPin)
        bool typedAhead;   // the PIN was typed before the wait
        bool chip;         // the kernel's wait, else a swipe's PIN entry
        const char* then;  // after the wait began: "pin", "card wait", "stop", "card out"
        bool asksInTheWait;
    };
    const Case kCases[] = {
        {"a swipe's PIN typed", false, false, false, "pin", true},
        {"a swipe's PIN entry ended by a new card wait", false, false, false, "card wait", true},
        {"a swipe's PIN typed ahead", false, true, false, "pin", false},
        {"a swipe's PIN set", true, false, false, "pin", false},
        {"the kernel's PIN typed", false, false, true, "pin", true},
        {"the kernel stopped", false, false, true, "stop", true},
        {"the card taken out of the kernel", false, false, true, "card out", true},
        {"the kernel's PIN typed ahead", false, true, true, "pin", false},
        {"the kernel's PIN set", true, false, true, "pin", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto zf = SimZf200::create();
        zf->setPin(c.pinSet ? std::optional<std::string>("123456") : std::nullopt);
        uint8_t sequence = 0;
        auto ask = [&](uint8_t type, uint8_t id, const fnd::Bytes& params) {
            zf->reader().receive(request(++sequence, type, id, params));
            fnd::World::current()->advance(10ms);
        };
        EXPECT_FALSE(zf->waitsForPin()) << "before any read";
        if (c.typedAhead) zf->typePin("123456");
        SimZf200::Card card;
        if (c.chip) {
            zf->insert(card);
            ask(0xE0, 0x01, {});
        } else {
            ask(0x06, 0x08, pinEntry(card.pan));
        }
        EXPECT_EQ(zf->waitsForPin(), c.asksInTheWait);
        const std::string then = c.then;
        if (then == "pin") zf->typePin("123456");
        if (then == "card wait") ask(0x03, 0x01, {});
        if (then == "stop") ask(0xE0, 0x02, {});
        if (then == "card out") zf->removeCard();
        EXPECT_FALSE(zf->waitsForPin()) << "after " << then;
        fnd::World::current()->advance(5s);
        EXPECT_FALSE(zf->waitsForPin()) << "once the reader has answered";
    }
}

// A PIN typed on the pad once the read has its PIN (typed while asked, typed ahead, the kernel's), or once the phone
// stopped the read, goes nowhere: typePin says so, and the next PIN entry asks for its own. The next card wait, or a
// card given, makes the pad take a PIN typed ahead again.
TEST(SimZf200, APinTypedOnceTheReadHasItsPinGoesNowhereUntilTheNextRead) {
    struct Case {
        const char* name;
        bool chip;         // the kernel's PIN, else a swipe's PIN entry
        bool typedAhead;   // the read's PIN was typed before its wait
        const char* then;  // after the read's PIN: "" (the reader waits on), "stop", "card wait", "card"
        bool takenAgain;   // a PIN typed then is kept for the next PIN entry
    };
    const Case kCases[] = {
        {"a swipe's PIN typed", false, false, "", false},
        {"a swipe's PIN typed ahead", false, true, "", false},
        {"the kernel's PIN typed", true, false, "", false},
        {"the kernel's PIN typed ahead", true, true, "", false},
        {"a swipe's read stopped", false, false, "stop", false},
        {"the kernel stopped", true, false, "stop", false},
        {"a swipe's PIN, then a new card wait", false, false, "card wait", true},
        {"the kernel's PIN, then a card given", true, false, "card", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto zf = SimZf200::create();
        zf->setPin(std::nullopt);
        uint8_t sequence = 0;
        auto ask = [&](uint8_t type, uint8_t id, const fnd::Bytes& params) {
            zf->reader().receive(request(++sequence, type, id, params));
            fnd::World::current()->advance(10ms);
        };
        SimZf200::Card card;
        if (c.typedAhead) {
            EXPECT_TRUE(zf->typePin("123456")) << "typed ahead, it is kept";
        }
        if (c.chip) {
            zf->insert(card);
            ask(0xE0, 0x01, {});
        } else {
            ask(0x06, 0x08, pinEntry(card.pan));
        }
        if (!c.typedAhead) {
            EXPECT_TRUE(zf->typePin("123456"));
        }
        fnd::World::current()->advance(3s);
        EXPECT_FALSE(zf->typePin("654321")) << "typed again";
        const std::string then = c.then;
        if (then == "stop") ask(0xE0, 0x02, {});
        if (then == "card wait") ask(0x03, 0x01, {});
        if (then == "card") zf->insert(card);
        EXPECT_EQ(zf->typePin("654321"), c.takenAgain) << "typed after " << then;
        // The next PIN entry asks for its PIN unless one was kept for it.
        zf->reader().clearRequests();
        ask(0x06, 0x08, pinEntry(card.pan));
        EXPECT_EQ(zf->waitsForPin(), !c.takenAgain);
    }
}

}  // namespace
}  // namespace sim
