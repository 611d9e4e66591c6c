#include "sim/console/Console.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "platform/device/Location.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Shell.h"
#include "reader/manager/POSAudioManager.h"
#include "reader/manager/QmPOSManager.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/readers/corva/SimCorvaAudioReader.h"
#include "sim/readers/poseey/PoseeyReader.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"
#include "sim/readers/zenta/ZentaPadSwiperBrain.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace sim {

namespace {

constexpr uint8_t kReadClass = 0x02;
constexpr uint8_t kSwipe = 0x03;
constexpr uint8_t kCardRead = 0x93;
constexpr uint8_t kWaitingForCard = 0x80;

enum class Family { Corva, Poseey, ZentaEmv, ZentaSwipe };

// The ZENTA readers' numbers (10 bytes each).
constexpr const char* kZentaEmvKsn = "FFFF0123456789E00001";
constexpr const char* kZentaSwipeKsn = "FFFF0123456789E00004";
constexpr uint8_t kPadSwiperKsn = 0x02;
constexpr uint8_t kPadSwiperSwipe = 0x1C;

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    for (auto& w : fnd::text::split(text, " "))
        if (!w.empty()) out.push_back(w);
    return out;
}

bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// What the request log shows of a field: secrets and card data never, other numbers masked.
std::string shownField(const std::string& key, const std::string& value) {
    std::string lower = key;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* secret : {"password", "pin", "cardinfo", "track", "pan"})
        if (lower.find(secret) != std::string::npos) return "(" + std::to_string(value.size()) + " characters, not shown)";
    return fnd::maskCardNumber(value);
}

fnd::Bytes bcd(const std::string& digits) {
    fnd::Bytes out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
    return out;
}

}  // namespace

// A simulated reader this build can put on the jack: the type the app stores for it, and whether a Corva
// reader carries the printer model's serial.
struct Console::ReaderKind {
    const char* name;
    int type;
    Family family;
    bool printer;
    const char* what;
};

// The jack readers whose adapters the application has; no radio reader has one yet.
static const Console::ReaderKind kReaders[] = {
    {"corva1", 1, Family::Corva, false, "Corva swiper, PIN on the phone"},
    {"corva2", 2, Family::Corva, false, "Corva card reader, PIN on the reader"},
    {"corva3", 3, Family::Corva, true, "Corva card reader with printer, PIN on the reader"},
    {"poseey", 5, Family::Poseey, false, "Poseey swiper, PIN on the phone"},
    {"zenta6", 6, Family::ZentaEmv, false, "ZENTA chip and stripe reader, PIN on the phone"},
    {"zenta4", 4, Family::ZentaSwipe, false, "ZENTA swiper, PIN on the phone"},
};

// The ZENTA swipe reader as its brain answers (on the reader's thread): its number to 0x02, and to a swipe
// command its acknowledgement, then the card swiped on it, if any, once.
struct ZentaSwipeModel {
    fnd::Mutex lock;
    std::optional<fnd::Bytes> message;  // the 0x61 message of the card at the reader
    Console::Fault fault = Console::Fault::Normal;

    std::vector<zenta::ZentaReply> answer(const zenta::ZentaCommand& step) {
        std::lock_guard guard(lock);
        if (fault == Console::Fault::Silent || step.format != zenta::ZentaCommand::Format::C04) return {};
        if (step.cmdID == kPadSwiperKsn)
            return {zenta::padSwiperReply(zenta::padSwiperKsnReply(*fnd::fromHex(kZentaSwipeKsn)), 0.05)};
        if (step.cmdID != kPadSwiperSwipe) return {};
        std::vector<zenta::ZentaReply> replies{zenta::padSwiperReply(zenta::padSwiperAck(1, 0), 0.05)};
        if (!message) return replies;
        zenta::ZentaReply card = zenta::padSwiperReply(zenta::padSwiperPacket61(*message), 1.0);
        if (fault == Console::Fault::Garble) card.frame.back() ^= 0xFF;
        if (fault == Console::Fault::Drop) card.fault = zenta::ZentaReply::Fault::DropMidReply;
        replies.push_back(std::move(card));
        message.reset();
        return replies;
    }
};

namespace {

// What a ZENTA reader sends of a swiped card: its track 2 as ASCII in tag C2.
fnd::Bytes zentaStripeMessage(const TestCard& card) { return zenta::tlvItems({{"C2", fnd::toHex(fnd::view(card.track2))}}); }

// What a ZENTA chip reader sends as its card data (tag CB): the chip's data objects in TLV.
fnd::Bytes zentaChipData(const TestCard& card) {
    fnd::Bytes out;
    for (const auto& [tag, value] : card.chipRecord) {
        const fnd::Bytes item = zenta::tlvItems({{tag, value.stringValue()}});
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

}  // namespace

std::string Console::defaultCardsFile() {
#ifdef POS_SIM_CARDS_FILE
    return POS_SIM_CARDS_FILE;
#else
    return "sim/console/cards.json";
#endif
}

std::vector<TestCard> Console::readCards(const std::string& path) {
    std::vector<TestCard> out;
    auto bytes = fnd::Sandbox::readFile(path);
    if (!bytes) return out;
    auto doc = fnd::Json::read(fnd::ByteView(*bytes));
    if (!doc || !(*doc)["cards"].isArray()) return out;
    for (size_t i = 0; i < (*doc)["cards"].count(); ++i) {
        const fnd::Value& c = (*doc)["cards"][i];
        TestCard card{c["name"].stringValue(), c["label"].stringValue(), c["pan"].stringValue(),
                      c["expiry"].stringValue(), c["serviceCode"].stringValue(), c["track2"].stringValue(),
                      c["chip"].isDictionary(), c["pin"].stringValue(), {}};
        if (const fnd::Dictionary* chip = c["chip"].dictionary()) card.chipRecord = *chip;
        if (card.name.empty() || !isDigits(card.pan) || card.expiry.size() != 4 || !isDigits(card.expiry)) continue;
        out.push_back(std::move(card));
    }
    return out;
}

Console::Console(BackendSimulator* backend, std::string cardsFile)
    : backend_(backend), cards_(readCards(cardsFile)) {
    // The simulated phone lets the application locate it (made before the application launches).
    dev::LocationSimulator::setAuthorizationStatus(dev::kAuthorizationAlways);
    if (cards_.empty()) fnd::Log::warning("console", "no test cards in " + cardsFile);
}

Console::~Console() { jack_->unplug(); }

void Console::addTo(ui::Shell& shell) {
    // The phone is in Shanghai: the fix reaches the application's location updates, started at launch.
    dev::LocationSimulator::deliverLocations({{31.2304, 121.4737}});
    shell.addCommand("readers", "readers                 the simulated readers and their state",
                     [this](const std::string&, std::ostream& out) { readers(out); });
    shell.addCommand("plug", "plug <reader> [card]    a jack reader into the simulated jack",
                     [this](const std::string& a, std::ostream& out) { plug(a, out); });
    shell.addCommand("unplug", "unplug                  the jack reader out",
                     [this](const std::string&, std::ostream& out) { unplug(out); });
    shell.addCommand("power", "power <reader> on|off   a radio reader",
                     [this](const std::string& a, std::ostream& out) { power(a, out); });
    shell.addCommand("cards", "cards                   the test cards",
                     [this](const std::string&, std::ostream& out) { cards(out); });
    shell.addCommand("swipe", "swipe <card>            the card's stripe on the plugged reader (read when the app asks)",
                     [this](const std::string& a, std::ostream& out) { swipe(a, out); });
    shell.addCommand("insert", "insert <card>           the card's chip in the plugged reader",
                     [this](const std::string& a, std::ostream& out) { insert(a, out); });
    shell.addCommand("pin", "pin <digits>            the PIN on the reader's pad",
                     [this](const std::string& a, std::ostream& out) { pin(a, out); });
    shell.addCommand("reader", "reader silent|garble|drop|normal   how the reader answers card reads",
                     [this](const std::string& a, std::ostream& out) { reader(a, out); });
    shell.addCommand("firmware", "firmware [reader] old|current   what a ZENTA chip reader runs",
                     [this](const std::string& a, std::ostream& out) { firmware(a, out); });
    shell.addCommand("backend", "backend approve|decline <code>|hang|down|up   the back end's next payment answer",
                     [this](const std::string& a, std::ostream& out) { backend(a, out); });
    shell.addCommand("log", "log                     the back end's request log (card data and PINs not shown)",
                     [this](const std::string&, std::ostream& out) { log(out); });
    shell.addCommand("login", "login                   the simulator's demo account into the login screen, then 登录",
                     [this](const std::string&, std::ostream& out) { login(out); });
    shell.addCommand("url", "url <text>              hands a URL to the application",
                     [this](const std::string& a, std::ostream& out) { url(a, out); });
}

const Console::ReaderKind* Console::findReader(const std::string& name) const {
    for (const auto& k : kReaders)
        if (name == k.name) return &k;
    return nullptr;
}

const TestCard* Console::findCard(const std::string& name) const {
    for (const auto& c : cards_)
        if (c.name == name) return &c;
    return nullptr;
}

std::string Console::readerNames() const {
    std::string out;
    for (const auto& k : kReaders) out += (out.empty() ? "" : ", ") + std::string(k.name);
    return out;
}

std::string Console::cardNames() const {
    std::string out;
    for (const auto& c : cards_) out += (out.empty() ? "" : ", ") + c.name;
    return out.empty() ? "(none)" : out;
}

void Console::readers(std::ostream& out) const {
    const auto audio = POSAudioManager::sharedPOSAudioManager();
    for (const auto& k : kReaders) {
        const bool in = plugged_ == &k;
        const bool connected = in && audio->detected() && audio->currentPOSType() == k.type;
        out << "  " << k.name << "  type " << k.type << "  jack  " << k.what << "  "
            << (in ? "plugged, powered" : "unplugged") << (connected ? ", connected" : "") << "\n";
    }
    out << "  (no radio reader has an adapter in this build)\n";
}

void Console::plug(const std::string& arg, std::ostream& out) {
    const auto parts = sim::words(arg);
    const std::string name = parts.empty() ? std::string() : parts[0];
    const ReaderKind* kind = findReader(name);
    if (!kind) {
        out << "! unknown reader '" << name << "'; readers: " << readerNames() << "\n";
        return;
    }
    const TestCard* card = nullptr;
    if (parts.size() > 1 && !(card = findCard(parts[1]))) {
        out << "! unknown card '" << parts[1] << "'; cards: " << cardNames() << "\n";
        return;
    }
    if (plugged_) unplug(out);
    // The application is set to the reader's type, as its user would have chosen it, then the plug goes in.
    QmPOSManager::setUserPOSType(kind->type);
    QmPOSManager::sharedQmPOSManager();
    plugged_ = kind;
    if (kind->family == Family::ZentaEmv || kind->family == Family::ZentaSwipe) {
        plugZenta(*kind, card);
    } else if (kind->family == Family::Corva) {
        corva_ = SimCorvaAudioReader::create();
        corva_->model()->setSwipeWaits(true);
        if (kind->printer)
            corva_->model()->setHardSerialNo({0x21, 0x22, 0x17, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A});
        applyFault();
        if (card) loadCard(*card);
        jack_->plug(corva_, {.gain = 0.6, .noiseSigma = 100, .seed = 3});
    } else {
        PoseeyReaderOptions options;
        options.seed = 7;
        if (card) {
            options.pan = card->pan;
            options.maskedPan = fnd::maskCardNumber(card->pan);
            options.expiryDate = bcd(card->expiry);
        } else {
            options.cardAfterSeconds = -1;  // no card at the reader: the app's read times out
        }
        if (fault_ == Fault::Silent) options.cardAfterSeconds = -1;
        if (fault_ == Fault::Garble) options.badCardFrames = true;
        if (fault_ == Fault::Drop) options.swipeBlockLength = 0;
        poseey_ = std::make_shared<PoseeyReader>(options);
        // The phone names the Poseey reader's plug a headphone.
        jack_->plug(poseey_, {.gain = 0.6, .noiseSigma = 100, .seed = 7}, true, "Headphone");
    }
    out << "plugged " << kind->name << " (type " << kind->type << ")" << (card ? " with card " + card->name : "") << "\n";
}

void Console::unplug(std::ostream& out) {
    if (!plugged_) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
        return;
    }
    jack_->unplug();
    out << "unplugged " << plugged_->name << "\n";
    plugged_ = nullptr;
    corva_.reset();
    poseey_.reset();
    zenta_.reset();
    zentaTlv_.reset();
    zentaSwiper_.reset();
    zentaOld_.reset();
    zentaSwipeModel_.reset();
}

void Console::power(const std::string& arg, std::ostream& out) {
    const std::string name = arg.substr(0, arg.find(' '));
    if (findReader(name)) {
        out << "! " << name << " is a jack reader, powered by the jack when plugged; no radio reader has an adapter in this build\n";
    } else {
        out << "! unknown reader '" << name << "'; no radio reader has an adapter in this build\n";
    }
}

void Console::cards(std::ostream& out) const {
    for (const auto& c : cards_)
        out << "  " << c.name << "  " << fnd::maskCardNumber(c.pan) << "  expires " << c.expiry << "  service code "
            << c.serviceCode << (c.chip ? "  chip" : "") << "  " << c.label << "\n";
    if (cards_.empty()) out << "! no test cards were read\n";
}

void Console::loadCard(const TestCard& card) {
    corva_->model()->setCardNumber(card.pan);
    corva_->model()->setExpiry(card.expiry);
    if (fault_ == Fault::Normal) {
        corva_->model()->clearScript(kReadClass, kSwipe);
        corva_->model()->clearScript(kReadClass, kCardRead);
    }
}

void Console::swipe(const std::string& arg, std::ostream& out) {
    const TestCard* card = findCard(arg);
    if (!card) {
        out << "! unknown card '" << arg << "'; cards: " << cardNames() << "\n";
        return;
    }
    if (!plugged_) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
        return;
    }
    if (poseey_) {
        out << "! the Poseey reader takes its card as it is plugged: plug poseey " << card->name << "\n";
        return;
    }
    if (zentaOld_) {
        out << "! " << plugged_->name << " on old firmware reads the test cards' chips only here; insert " << card->name
            << "\n";
        return;
    }
    if (zenta_) {
        zentaSwipe(*card);
        out << "card " << card->name << " swiped on " << plugged_->name << "\n";
        return;
    }
    loadCard(*card);
    out << "card " << card->name << " swiped on " << plugged_->name << "\n";
}

void Console::insert(const std::string& arg, std::ostream& out) {
    const TestCard* card = findCard(arg);
    if (!card) {
        out << "! unknown card '" << arg << "'; cards: " << cardNames() << "\n";
    } else if (!plugged_) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
    } else if (!card->chip) {
        out << "! card " << card->name << " has no chip; swipe it\n";
    } else if (plugged_->family == Family::ZentaEmv) {
        zentaInsert(*card);
        out << "card " << card->name << " inserted in " << plugged_->name << "\n";
    } else {
        out << "! " << plugged_->name << " reads no chip through the application's adapter; swipe the card\n";
    }
}

void Console::pin(const std::string& arg, std::ostream& out) {
    if (!isDigits(arg)) {
        out << "! usage: pin <digits>\n";
    } else if (!plugged_) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
    } else {
        // The simulated pads give their own PIN block; the swipers take the PIN on the phone's screen.
        out << "! " << plugged_->name << " has no PIN pad to type on here; the PIN goes in on the phone's PIN screen\n";
    }
}

void Console::applyFault() {
    if (!corva_) return;
    auto model = corva_->model();
    corva_->setBadXor(fault_ == Fault::Garble);
    for (uint8_t code : {kSwipe, kCardRead}) {
        switch (fault_) {
        case Fault::Silent:
            model->silence(kReadClass, code);
            break;
        case Fault::Drop:
            // The reply says five bytes of data and ends after one.
            model->script(kReadClass, code, {{fnd::Bytes{0x00, kReadClass, code, 0x00, 0x00, 0x05, 0x08}, {}}});
            break;
        case Fault::Normal:
        case Fault::Garble:
            // Until a card is swiped the reader waits for one.
            model->script(kReadClass, code, {{SimCorvaReader::replyData(kReadClass, code, kWaitingForCard), {}}});
            break;
        }
    }
}

void Console::reader(const std::string& arg, std::ostream& out) {
    static const std::pair<const char*, Fault> kFaults[] = {
        {"normal", Fault::Normal}, {"silent", Fault::Silent}, {"garble", Fault::Garble}, {"drop", Fault::Drop}};
    for (const auto& [name, fault] : kFaults) {
        if (arg != name) continue;
        if (!plugged_) {
            out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
            return;
        }
        if (zentaOld_) {
            out << "! " << plugged_->name << " on old firmware has no simulated faults\n";
            return;
        }
        fault_ = fault;
        if (poseey_) {
            out << "reader " << name << " from the Poseey reader's next plug\n";
            return;
        }
        applyFault();
        applyZentaFault();
        out << "reader " << name << "\n";
        return;
    }
    out << "! usage: reader silent|garble|drop|normal\n";
}

void Console::plugZenta(const ReaderKind& kind, const TestCard* card) {
    if (kind.family == Family::ZentaEmv && oldFirmware_[kind.name]) {
        zentaOld_ = std::make_shared<zenta::ZentaChipSwipe0Brain>();
        zenta_ = zenta::ZentaAudioReader::create({zenta::ZentaFamily::ChipSwipe, 3000}, zentaOld_);
    } else if (kind.family == Family::ZentaEmv) {
        zentaTlv_ = std::make_shared<zenta::ZentaTlvBrain>();
        zenta_ = zenta::ZentaAudioReader::create({zenta::ZentaFamily::EmvDevice, 11025}, zentaTlv_);
    } else {
        zentaSwipeModel_ = std::make_shared<ZentaSwipeModel>();
        zentaSwiper_ = std::make_shared<zenta::ZentaPadSwiperBrain>();
        zentaSwiper_->setResponder([model = zentaSwipeModel_](const zenta::ZentaCommand& step) { return model->answer(step); });
        zenta_ = zenta::ZentaAudioReader::create({zenta::ZentaFamily::PadSwiper, 4000}, zentaSwiper_);
    }
    applyZentaFault();
    if (card) zentaSwipe(*card);
    jack_->plug(zenta_, {.gain = 0.5, .noiseSigma = 60, .seed = 11}, true);
}

void Console::zentaSwipe(const TestCard& card) {
    if (zentaSwipeModel_) {
        std::lock_guard guard(zentaSwipeModel_->lock);
        zentaSwipeModel_->message = zentaStripeMessage(card);
    } else if (zentaTlv_ && fault_ != Fault::Silent) {
        zenta::ZentaEmvSession::swipe(*zentaTlv_, fnd::maskCardNumber(card.pan), zentaStripeMessage(card),
                                      fault_ == Fault::Garble);
    }
}

void Console::zentaInsert(const TestCard& card) {
    if (zentaOld_) {
        // The older reader's online request carries the card data in CB beside the chip's data objects.
        std::vector<std::pair<std::string, std::string>> records;
        for (const auto& [tag, value] : card.chipRecord) records.emplace_back(tag, value.stringValue());
        records.emplace_back("CB", fnd::toHex(zentaChipData(card)));
        zentaOld_->insertCard({.pan = card.pan, .expiry = card.expiry, .serviceCode = card.serviceCode,
                               .track2 = card.track2, .pin = card.pin, .chip = true, .chipRecords = records,
                               .trackPacket = {}});
        return;
    }
    if (!zentaTlv_ || fault_ == Fault::Silent) return;
    zenta::ZentaTlvBrain::Message online;
    if (fault_ == Fault::Garble) online.corruptBlock = 0;
    zenta::ZentaEmvSession::chip(*zentaTlv_, zentaChipData(card), online);
}

void Console::applyZentaFault() {
    if (zentaSwipeModel_) {
        std::lock_guard guard(zentaSwipeModel_->lock);
        zentaSwipeModel_->fault = fault_;
    }
    if (!zentaTlv_) return;
    if (fault_ == Fault::Silent) return zenta::ZentaEmvSession::silent(*zentaTlv_);
    zenta::ZentaEmvSession::answerKsn(*zentaTlv_, *fnd::fromHex(kZentaEmvKsn));
    // Until a card is swiped or inserted the reader waits for one; a dropping reader never gets to it.
    zenta::ZentaEmvSession::waitForCard(*zentaTlv_);
}

void Console::firmware(const std::string& arg, std::ostream& out) {
    auto parts = sim::words(arg);
    const ReaderKind* kind = plugged_;
    if (parts.size() == 2) {
        kind = findReader(parts[0]);
        if (!kind) {
            out << "! unknown reader '" << parts[0] << "'; readers: " << readerNames() << "\n";
            return;
        }
        parts.erase(parts.begin());
    }
    if (parts.size() != 1 || (parts[0] != "old" && parts[0] != "current")) {
        out << "! usage: firmware [reader] old|current\n";
        return;
    }
    if (!kind) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
        return;
    }
    if (kind->family != Family::ZentaEmv) {
        out << "! " << kind->name << " has one firmware\n";
        return;
    }
    oldFirmware_[kind->name] = parts[0] == "old";
    out << kind->name << " runs " << parts[0] << " firmware" << (plugged_ == kind ? " from its next plug" : "") << "\n";
}

void Console::backend(const std::string& arg, std::ostream& out) {
    if (!backend_) {
        out << "! no embedded back-end simulator in this run\n";
        return;
    }
    const auto parts = sim::words(arg);
    const std::string what = parts.empty() ? std::string() : parts[0];
    if (what == "approve") {
        backend_->clearScripts();
        out << "backend approves payments\n";
    } else if (what == "decline" && parts.size() == 2 && isDigits(parts[1]) && parts[1].size() <= 4) {
        backend_->script("DravikCardPay", ScriptedReply::of(BackendReply::failure("DravikCardPay", parts[1], "交易失败")));
        out << "backend declines payments with " << parts[1] << "\n";
    } else if (what == "hang") {
        backend_->script("DravikCardPay", ScriptedReply::hang());
        out << "backend leaves the next payment unanswered\n";
    } else if (what == "down") {
        backend_->stop();
        out << "backend down\n";
    } else if (what == "up") {
        out << (backend_->start() ? "backend up\n" : "! the back end could not listen again\n");
    } else {
        out << "! usage: backend approve|decline <code>|hang|down|up\n";
    }
}

void Console::log(std::ostream& out) const {
    if (!backend_) {
        out << "! no embedded back-end simulator in this run\n";
        return;
    }
    // In the order the client numbered its requests (transLogNo): requests sent at once reach the simulator
    // in any order, and the log should read the same on every run.
    auto requests = backend_->requests();
    std::stable_sort(requests.begin(), requests.end(), [](const BackendRequest& a, const BackendRequest& b) {
        return std::pair(a.field("transLogNo").value_or(""), a.name) < std::pair(b.field("transLogNo").value_or(""), b.name);
    });
    for (const auto& r : requests) {
        out << "  " << r.name;
        for (const auto& [key, value] : r.fields) out << " " << key << "=" << shownField(key, value);
        if (!r.problem.empty()) out << "  refused: " << r.problem;
        out << "\n";
    }
}

void Console::login(std::ostream& out) {
    const auto& settings = fnd::Settings::current();
    const auto mobileNo = settings.text("backend.sim.demoUser.mobileNo");
    const auto password = settings.text("backend.sim.demoUser.password");
    if (!mobileNo || !password) {
        out << "! the settings name no demo account (backend.sim.demoUser)\n";
        return;
    }
    ui::Driver driver;
    // Whatever the fields hold is replaced.
    (void)driver.clear("请输入登录手机号码");
    (void)driver.clear("请输入登录密码");
    if (!driver.type("请输入登录手机号码", *mobileNo) || !driver.type("请输入登录密码", *password) || !driver.tap("登录")) {
        const std::string& error = driver.lastError();
        out << "! " << error.substr(0, error.find('\n')) << "\n";
    }
}

void Console::url(const std::string& arg, std::ostream& out) {
    if (arg.empty()) {
        out << "! usage: url <text>\n";
        return;
    }
    // The phone reports its position to the location updates the application has started by now.
    dev::LocationSimulator::deliverLocations({{31.2304, 121.4737}});
    if (!ui::Application::shared()->receiveURL(arg, "console")) out << "! the application did not take the URL\n";
}

}  // namespace sim
