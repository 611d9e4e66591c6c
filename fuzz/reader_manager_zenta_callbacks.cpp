// Arbitrary sequences of operations and controller callbacks (KSN texts, card dictionaries with missing or
// non-text entries, TLV texts, result and error codes, PINs typed or cancelled) into the two ZENTA audio
// adapters. Each read ends at most once and is reported only while it is open; card data is "FF" or "FC"
// with reader text after it, or a failure; the chip's PIN goes up only as typed; the server's answer goes
// to the reader only after chip data went up. Layout: a stream of operations, each a selector byte and its
// arguments (a byte, or a text ended by a zero byte).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/reader_manager_fuzz_support.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertView.h"
#include "reader/manager/AudioZENTA.h"
#include "reader/manager/AudioZENTAIC.h"
#include "reader/manager/PasswordEntry.h"

namespace {

using namespace reader_manager_fuzz;
using Read = AudioBaseManager::Read;

constexpr const char* kTypedPin = "123456";

// What the adapters report, checked against the read each one has open.
struct Checker : ZkPOSDelegate {
    Read open = Read::None;
    int ends = 0;
    bool chipDataUp = false;

    void start(Read read) {
        open = read;
        ends = 0;
    }
    void end(Read read) {
        check(open == read && ++ends == 1);
    }
    void zkPOSKsn(POSType type, const std::string& ksn) override {
        if (type) {
            check(ksn.size() == 16);
            end(Read::Ksn);
        } else if (open == Read::Ksn && ends == 0) {
            end(Read::Ksn);
        }
        // Other failures of the reader number (no reader, its identity error) may come at any time.
    }
    void zkPOSCardNo(POSType type, const std::string& cardNo) override {
        if (type) check(cardNo.size() > 8);
        end(Read::CardNo);
    }
    void zkPOSCardData(POSType type, const std::string& cardData, const std::optional<std::string>& password) override {
        end(Read::CardData);
        if (!type) return;
        const std::string marker = cardData.substr(0, 2);
        check(cardData.size() > 2 && (marker == "FF" || marker == "FC"));
        check(!password || (marker == "FC" && *password == kTypedPin));
        if (marker == "FC") chipDataUp = true;
    }
    void zkPOSPosState(POSType, POSStateType state, const std::string&) override {
        if (state == POSStateEnded) check((open == Read::CardNo || open == Read::CardData) && ++ends == 1);
        if (state == POSStateWaitingForCard) check(open == Read::CardNo || open == Read::CardData);
    }
};

// The chip controller: the online result is the one call that must wait for the chip data.
struct ChipController : AudioZENTAIC::Controller {
    std::shared_ptr<Checker> checker;
    void setDelegate(std::weak_ptr<zenta::ChipSwipeControllerDelegate>) override {}
    void setDetectDeviceChange(bool) override {}
    bool startAudio() override { return true; }
    void stopAudio() override {}
    void getKsn() override {}
    void checkCard(const fnd::Dictionary&) override {}
    void cancelCheckCard() override {}
    void getEmvCardNumber() override {}
    void startEmvWithData(const fnd::Dictionary&) override {}
    void setAmount(const std::string&, const std::string&, const std::string&, int) override {}
    void selectApplication(int index) override { check(index == 0); }
    void sendPinEntryResult(const std::string& pin) override { check(pin == kTypedPin); }
    void cancelPinEntry() override {}
    void sendOnlineProcessResult(const std::string& tlv) override {
        check(checker->chipDataUp && (tlv == AudioZENTAIC::kApproved || tlv == AudioZENTAIC::kDeclined));
        checker->chipDataUp = false;
    }
    void sendFinalConfirmResult(bool) override {}
    void resetChipSwipeController() override {}
};

struct SwipeController : AudioZENTA::Swiper {
    int state = 0;
    void setDelegate(std::weak_ptr<zenta::PadSwiperControllerDelegate>) override {}
    void getPadSwiperKsn() override {}
    void startPadSwiper(const std::string&, const std::string&) override { state = 2; }
    void stopPadSwiper() override { state = 0; }
    void isDeviceHere() override { state = 1; }
    int getPadSwiperControllerState() override { return state; }
    void startAudio() override {}
    void stopAudio() override {}
};

struct Setup {
    fnd::World* world = new fnd::World();
    std::shared_ptr<Checker> chipChecker = std::make_shared<Checker>();
    std::shared_ptr<Checker> swipeChecker = std::make_shared<Checker>();
    std::shared_ptr<ChipController> chip = std::make_shared<ChipController>();
    std::shared_ptr<SwipeController> swiper = std::make_shared<SwipeController>();
    std::shared_ptr<AudioZENTAIC> ic;
    std::shared_ptr<AudioZENTA> swipe;
    std::vector<PasswordEntry::Result> pinScreens;
    Setup() {
        fnd::Log::setSink([](const fnd::LogLine&) {});
        chip->checker = chipChecker;
        AudioZENTAIC::useController(chip);
        AudioZENTA::useSwiper(swiper);
        PasswordEntry::setOpener([this](PasswordEntry::Result result) { pinScreens.push_back(std::move(result)); });
        ic = AudioZENTAIC::sharedAudioPosInstance();
        swipe = AudioZENTA::sharedAudioPosInstance();
    }
};

// Reads a byte, or a text up to a zero byte, from the input.
struct Cursor {
    const uint8_t* at;
    const uint8_t* end;
    bool more() const { return at < end; }
    uint8_t byte() { return at < end ? *at++ : 0; }
    std::string text() {
        std::string out;
        while (at < end && *at != 0) out.push_back(char(*at++));
        if (at < end) ++at;
        return out;
    }
    // A card dictionary: each entry present as text, as a number or absent.
    fnd::Dictionary card() {
        fnd::Dictionary d;
        const uint8_t shape = byte();
        for (int i = 0; i < 2; ++i) {
            const char* key = i == 0 ? "maskedPAN" : "finalMessage";
            const int kind = (shape >> (2 * i)) & 3;
            if (kind == 1) d.set(key, text());
            if (kind == 2) d.set(key, int(byte()));
        }
        return d;
    }
};

// Detaching (an even choice) ends the open read silently; attaching again keeps it.
void relisten(AudioBaseManager& adapter, const std::shared_ptr<Checker>& checker, uint8_t choice) {
    if (choice & 1) {
        adapter.setListener(checker);
    } else {
        checker->start(Read::None);
        adapter.setListener(nullptr);
    }
}

void chipStep(Setup& s, Cursor& in) {
    AudioZENTAIC& a = *s.ic;
    Checker& c = *s.chipChecker;
    switch (in.byte() % 20) {
    case 0: c.start(Read::Ksn); a.getKsn(); break;
    case 1: c.start(Read::CardNo); a.getCardNo(); break;
    case 2: c.start(Read::CardData); a.getCardData(); break;
    case 3: c.start(Read::None); a.stopSwipe(); break;
    case 4: a.posPaySucceed(in.byte() & 1, ""); break;
    case 5: {
        fnd::Dictionary d;
        if (in.byte() & 1) d.set("emvKsn", in.text());
        a.onReturnKsn(d);
        break;
    }
    case 6: a.onNoDeviceDetected(); break;
    case 7: a.onWaitingForCard(); break;
    case 8: {
        const int result = in.byte() % 12;
        a.onReturnCheckCardResult(result, in.card());
        break;
    }
    case 9: a.onReturnEmvCardNumber(in.text()); break;
    case 10: a.onRequestSetAmount(); break;
    case 11: {
        fnd::Array apps;
        for (int n = in.byte() % 3; n > 0; --n) apps.push_back(in.text());
        a.onRequestSelectApplication(apps);
        break;
    }
    case 12: a.onRequestPinEntry(); break;
    case 13:
        if (!s.pinScreens.empty()) {
            auto screen = s.pinScreens.back();
            s.pinScreens.pop_back();
            if (in.byte() & 1) {
                screen(kTypedPin, false);
            } else {
                screen(std::nullopt, true);
            }
        }
        break;
    case 14: a.onRequestOnlineProcess(in.text()); break;
    case 15: a.onRequestFinalConfirm(); break;
    case 16: a.onReturnTransactionResult(in.byte() % 16, {}); break;
    case 17: a.onError(int(in.byte() % 20), ""); break;
    case 18: a.onBatteryLow(in.byte() % 3); break;
    default: relisten(a, s.chipChecker, in.byte()); break;
    }
}

void swipeStep(Setup& s, Cursor& in) {
    AudioZENTA& a = *s.swipe;
    Checker& c = *s.swipeChecker;
    switch (in.byte() % 13) {
    case 0: c.start(Read::Ksn); a.getKsn(); break;
    case 1: c.start(Read::CardNo); a.getCardNo(); break;
    case 2: c.start(Read::CardData); a.getCardData(); break;
    case 3: c.start(Read::None); a.stopSwipe(); break;
    case 4: a.onGetKsnCompleted(in.text()); break;
    case 5: a.onWaitingForCardSwipe(); break;
    case 6: a.onDecodeCompleted(in.card()); break;
    case 7: a.onInterrupted(); break;
    case 8: a.onTimeout(); break;
    case 9: a.onDecodeError(int(in.byte()) - 2); break;
    case 10: a.onError(int(int8_t(in.byte())), ""); break;
    case 11: a.onIllegalStateError(); break;
    default: relisten(a, s.swipeChecker, in.byte()); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    // Each input starts from attached, idle adapters.
    setup.chipChecker->start(Read::None);
    setup.swipeChecker->start(Read::None);
    setup.ic->setListener(setup.chipChecker);
    setup.ic->stopSwipe();
    setup.swipe->setListener(setup.swipeChecker);
    setup.swipe->stopSwipe();
    setup.swiper->state = 0;
    setup.pinScreens.clear();
    setup.chipChecker->chipDataUp = false;
    Cursor in{data, data + size};
    while (in.more()) {
        if (in.byte() & 1) {
            swipeStep(setup, in);
        } else {
            chipStep(setup, in);
        }
    }
    check(!setup.ic->holdsPin() || setup.ic->inTransaction());
    // Each input leaves what it found: no read open, no PIN screen waiting, no alert up and nothing queued.
    // What one input allocates is then freed before the next, so the leak check does not run after every
    // input.
    setup.ic->stopSwipe();
    setup.swipe->stopSwipe();
    setup.pinScreens.clear();
    // Dismissing the alert up brings up the next one waiting.
    for (auto up = ui::Application::shared()->visibleAlerts(); !up.empty(); up = ui::Application::shared()->visibleAlerts())
        up.front()->dismissWithClickedButtonIndex(0, false);
    setup.world->runUntilIdle();
    return 0;
}
