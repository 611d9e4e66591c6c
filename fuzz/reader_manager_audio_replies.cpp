// Arbitrary Corva reply records (any command, status and lengths past the fields) into the Corva adapter's
// reply dispatch, arbitrary swipe results into its type-1 card data, and arbitrary Poseey track texts into
// the Poseey adapter. Every card data string that goes up is a marker, a count and hex of the counted
// length; anything else must fail the read. Layout: byte 0 selects the path (0 record, 1 swipe, 2 Poseey),
// byte 1 the adapter's reader type and the dataArrive status; the rest is the record's bytes, or texts
// separated by zero bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "reader/manager/AudioCorva.h"
#include "reader/manager/AudioRinyo.h"
#include "reader/manager/CardInfoString.h"
#include "fuzz/reader_manager_fuzz_support.h"

namespace {

using namespace reader_manager_fuzz;

// Marker, count and hex of the counted length.
void checkCardData(const std::string& data) {
    checkCountedHex(data, false);
    // "FF00" for the type 1 and the Poseey stripe (whose record starts with a zero byte and its count),
    // "FE00" and "FD00", upper-case, for the card block of types 2 and 3.
    const std::string marker = data.substr(0, 4);
    check(marker == "FF00" || marker == "FE00" || marker == "FD00");
    if (marker != "FF00") check(data.find_first_of("abcdef") == std::string::npos);
}

struct Checker : ZkPOSDelegate {
    void zkPOSKsn(POSType, const std::string&) override {}
    void zkPOSCardNo(POSType type, const std::string& cardNo) override {
        if (type) check(cardNo.size() > 8);
    }
    void zkPOSCardData(POSType type, const std::string& cardData, const std::optional<std::string>&) override {
        if (type) checkCardData(cardData);
    }
    void zkPOSPosState(POSType, POSStateType, const std::string&) override {}
};

struct NullDriver : AudioCorva::Driver {
    void setEventListener(std::weak_ptr<corva::PadSwiperStateChangedListener>) override {}
    void open() override {}
    int hasHeadset() override { return 0; }
    void MicIn() override {}
    void setMode(int, int) override {}
    int Request_GetKsn() override { return 0; }
    int Request_GetExtKsn() override { return 0; }
    int Request_GetCardNo(int) override { return 0; }
    int Request_Exit() override { return 0; }
    int startDetector(int, fnd::ByteView, fnd::ByteView, int) override { return 0; }
    int Request_ExtCtrlConOper(int, int, int, int, int, fnd::ByteView, fnd::ByteView, fnd::ByteView, int) override {
        return 0;
    }
    int rmPrint3(const std::vector<std::string>&, int, int) override { return 0; }
    void StartRec() override {}
    void StopRec() override {}
};

struct NullSwiper : AudioRinyo::Swiper {
    void setSwiperCtrlListener(std::weak_ptr<poseey::SwiperListener>) override {}
    void setDetectTimeout(int) override {}
    void startConn() override {}
    int startSwipe(const std::string&, const std::string&) override { return 0; }
    int getPan() override { return 0; }
    void stop() override {}
};

// One world and one pair of adapters for the whole run.
struct Setup {
    fnd::World* world = new fnd::World();
    std::shared_ptr<Checker> checker = std::make_shared<Checker>();
    std::shared_ptr<AudioCorva> corva;
    std::shared_ptr<AudioRinyo> rinyo;
    Setup() {
        fnd::Log::setSink([](const fnd::LogLine&) {});
        AudioCorva::useDriver(std::make_shared<NullDriver>());
        AudioRinyo::useSwiper(std::make_shared<NullSwiper>());
        corva = AudioCorva::sharedAudioPosInstance();
        rinyo = AudioRinyo::sharedAudioPosInstance();
        corva->setListener(checker);
        rinyo->setListener(checker);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size < 2) return 0;
    const fnd::ByteView rest(data + 2, size - 2);
    const POSType type = 1 + data[1] % 3;
    switch (data[0] % 3) {
    case 0: {
        auto record = std::make_unique<corva::CorvaReplyRecord>();
        std::memcpy(record.get(), rest.data(), std::min(rest.size(), sizeof(corva::CorvaReplyRecord)));
        static constexpr int kStatuses[] = {0, 0, 0, -1, -2, -3, -4, 5};
        setup.corva->setCurrentPosType(type);
        setup.corva->dataArrive(record.get(), kStatuses[(data[1] >> 2) % 8]);
        if (auto card = CardInfoString::corvaRaw(type, fnd::ByteView(rest).first(std::min<size_t>(rest.size(), 1024))))
            checkCardData(card->cardInfo);
        break;
    }
    case 1: {
        const auto t = texts(rest, 6);
        corva::CorvaDecodeResult swipe;
        swipe.encTracks = t[0];
        swipe.randomNumber = t[1];
        swipe.ksn = t[2];
        swipe.cardNumber = t[3];
        swipe.expiryDate = t[4];
        swipe.mac = t[5];
        setup.corva->setCurrentPosType(1);
        setup.corva->getCardData();
        setup.corva->onDecodeCompleted(swipe);
        setup.corva->getCardNo();
        setup.corva->onDecodeCompleted(swipe);
        break;
    }
    default: {
        const auto t = texts(rest, 2);
        setup.rinyo->onGetTrackInfoComplete(data[1] % 3, t[0], t[1]);
        setup.rinyo->onGetPanComplete(data[1] % 3, t[0]);
        check(CardInfoString::poseeyStripe(t[1]).cardInfo == "FF" + t[1]);
        break;
    }
    }
    return 0;
}
