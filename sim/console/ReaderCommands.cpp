// The console's reader commands: the readers plugged into the jack or switched on on the radio, the test cards
// swiped, inserted and their PINs typed on them, the faults of their replies, their firmware, and what the
// ZazuDad readers show and print.
#include <algorithm>
#include <ostream>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sync.h"
#include "reader/manager/POSAudioManager.h"
#include "reader/manager/QmPOSManager.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/console/ConsoleParts.h"
#include "sim/readers/corva/SimCorvaAudioReader.h"
#include "sim/readers/poseey/PoseeyReader.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"
#include "sim/readers/zenta/ZentaPadSwiperBrain.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace sim {

using namespace console;

namespace {

constexpr uint8_t kReadClass = 0x02;
constexpr uint8_t kSwipe = 0x03;
constexpr uint8_t kCardRead = 0x93;

enum class Family { Corva, Poseey, ZentaEmv, ZentaSwipe, Radio, ZazuDad };

// The ZENTA readers' numbers (10 bytes each).
constexpr const char* kZentaEmvKsn = "FFFF0123456789E00001";
constexpr const char* kZentaSwipeKsn = "FFFF0123456789E00004";
constexpr uint8_t kPadSwiperFirmware = 0x00;
constexpr uint8_t kPadSwiperKsn = 0x02;
constexpr uint8_t kPadSwiperSwipe = 0x1C;
// The swipe reader's firmware version, as its answer to 0x00 gives it (major, minor, patch, build).
constexpr uint8_t kZentaSwipeFirmware[] = {0x02, 0x15, 0x00, 0x00};

// The length of a card's PIN, on the phone's PIN screen and on a reader's pad.
constexpr size_t kPadPinDigits = 6;

fnd::Bytes bcd(const std::string& digits) {
    fnd::Bytes out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
    return out;
}

}  // namespace

// A simulated reader this build can put on the jack or the radio: the type the app stores for it, whether a
// Corva reader carries the printer model's serial, whether the PIN is typed on its own pad, and for a radio
// reader how to make it (with older firmware or current).
struct Console::ReaderKind {
    const char* name;
    int type;
    Family family;
    bool printer;
    bool pinPad;
    const char* what;
    std::unique_ptr<RadioReader> (*makeRadio)(bool oldFirmware) = nullptr;

    bool radio() const { return makeRadio != nullptr; }
};

// The readers whose adapters the application has.
static const Console::ReaderKind kReaders[] = {
    {"corva1", 1, Family::Corva, false, false, "Corva swiper, PIN on the phone"},
    {"corva2", 2, Family::Corva, false, true, "Corva card reader, PIN on the reader"},
    {"corva3", 3, Family::Corva, true, true, "Corva card reader with printer, PIN on the reader"},
    {"poseey", 5, Family::Poseey, false, false, "Poseey swiper, PIN on the phone"},
    {"corvabt", 24, Family::Radio, false, true, "Corva Bluetooth card reader, PIN on the reader", makeCorvaRadio},
    {"zf200", 23, Family::Radio, false, true, "zf200 Bluetooth card reader, PIN on the reader", makeZf200Radio},
    {"v50", 25, Family::Radio, false, true, "V50 Bluetooth card reader, PIN on the reader", makeV50Radio},
    {"m360", 21, Family::ZazuDad, false, true, "ZENTA M360 Bluetooth card reader, amount and PIN on the reader", makeM360},
    {"m188", 22, Family::ZazuDad, false, false, "ZENTA M188 Bluetooth card reader, PIN on the phone", makeM188},
    {"m361", 26, Family::ZazuDad, true, true, "ZENTA M361 Bluetooth card reader with printer, amount and PIN on the reader",
     makeM361},
    {"zenta6", 6, Family::ZentaEmv, false, false, "ZENTA chip and stripe reader, PIN on the phone"},
    {"zenta4", 4, Family::ZentaSwipe, false, false, "ZENTA swiper, PIN on the phone"},
};

// The ZENTA swipe reader as its brain answers (on the reader's thread): its firmware version to 0x00, its
// number to 0x02, and to a swipe command its acknowledgement, then the card swiped on it, if any, once;
// without a card it waits, and the card swiped while it waits is sent at once. Any command it hears ends
// that wait: a card swiped after it is kept for the next swipe command. Once it has sent a card, its read has
// that card until it hears the phone's next command (the phone asks the PIN and charges without a word to the
// reader): a card swiped meanwhile is not read.
struct ZentaSwipeModel {
    fnd::Mutex lock;
    std::optional<fnd::Bytes> message;  // the 0x61 message of the card at the reader
    bool waiting = false;               // a swipe command was acknowledged and no card has come yet
    bool hasCard = false;               // a card was sent and the phone has said nothing since
    Console::Fault fault = Console::Fault::Normal;

    std::vector<zenta::ZentaReply> answer(const zenta::ZentaCommand& step) {
        std::lock_guard guard(lock);
        if (step.format != zenta::ZentaCommand::Format::C04) return {};
        hasCard = false;
        if (fault == Console::Fault::Silent) return {};
        waiting = false;
        if (step.cmdID == kPadSwiperFirmware)
            return {zenta::padSwiperReply(zenta::replyFrameC04(kPadSwiperFirmware, kZentaSwipeFirmware), 0.05)};
        if (step.cmdID == kPadSwiperKsn)
            return {zenta::padSwiperReply(zenta::padSwiperKsnReply(*fnd::fromHex(kZentaSwipeKsn)), 0.05)};
        if (step.cmdID != kPadSwiperSwipe) return {};
        std::vector<zenta::ZentaReply> replies{zenta::padSwiperReply(zenta::padSwiperAck(1, 0), 0.05)};
        if (!message) {
            waiting = true;
            return replies;
        }
        replies.push_back(cardReply(1.0));
        return replies;
    }
    // The card swiped while the reader waits, to send now; nothing when it does not wait. Nothing either when
    // its read has its card: that card is not read (refused).
    std::vector<zenta::ZentaReply> swiped(fnd::Bytes cardMessage, bool& refused) {
        std::lock_guard guard(lock);
        refused = hasCard;
        if (refused) return {};
        message = std::move(cardMessage);
        if (!std::exchange(waiting, false)) return {};
        return {cardReply(0.3)};
    }

private:
    zenta::ZentaReply cardReply(double latency) {
        // A garbled or cut reply is the link's (ZentaAudioReader::setLinkFault), whichever reply it is.
        zenta::ZentaReply card = zenta::padSwiperReply(zenta::padSwiperPacket61(*message), latency);
        message.reset();
        hasCard = true;
        return card;
    }
};

const Console::ReaderKind* Console::findReader(const std::string& name) const {
    for (const auto& k : kReaders)
        if (name == k.name) return &k;
    return nullptr;
}

std::string Console::readerNames() const {
    std::string out;
    for (const auto& k : kReaders) out += (out.empty() ? "" : ", ") + std::string(k.name);
    return out;
}

void Console::readers(std::ostream& out) const {
    const auto audio = POSAudioManager::sharedPOSAudioManager();
    for (const auto& k : kReaders) {
        out << "  " << k.name << "  type " << k.type << "  " << (k.radio() ? "radio" : "jack") << "  " << k.what << "  ";
        if (k.radio()) {
            auto it = radioReaders_.find(&k);
            const bool on = poweredOn_.count(&k) && poweredOn_.at(&k);
            const bool linked = on && it != radioReaders_.end() && it->second->peripheral()->connected();
            out << (on ? "on" : "off") << (linked ? ", linked" : "");
            if (k.family == Family::ZazuDad) {
                // The firmware it runs, and the one chosen for when it is next switched on.
                const bool old = chosenOldFirmware(k), changed = firmwareChanged(k);
                out << (old != changed ? ", old firmware" : "");
                if (changed) out << ", " << (old ? "old" : "current") << " firmware when next switched on";
            }
        } else {
            const bool in = plugged_ == &k;
            const bool connected = in && audio->detected() && audio->currentPOSType() == k.type;
            out << (in ? "plugged, powered" : "unplugged") << (connected ? ", connected" : "");
        }
        out << (current() == &k ? "  (cards go here)" : "") << "\n";
    }
}

bool Console::readerIs(const std::string& arg, std::ostream& state) {
    const auto parts = sim::words(arg);
    const ReaderKind* kind = parts.empty() ? nullptr : findReader(parts[0]);
    if (!kind) {
        state << "! unknown reader '" << (parts.empty() ? std::string() : parts[0]) << "'; readers: " << readerNames()
              << "\n";
        return false;
    }
    const std::string wanted = parts.size() > 1 ? parts[1] : std::string();
    if (wanted == "printed" && parts.size() == 3 && isDigits(parts[2]) && parts[2].size() <= 3) {
        const auto made = radioReaders_.find(kind);
        auto* zazu = made == radioReaders_.end() ? nullptr : dynamic_cast<ZazuDadRadio*>(made->second.get());
        if (!kind->printer) {
            state << "! " << kind->name << " has no printer\n";
            return false;
        }
        const size_t printed = kind->family == Family::Corva ? (corvaPrinter_ ? corvaPrinter_->printedReceipts().size() : 0)
                               : zazu                        ? zazu->receiptCount()
                                                             : 0;
        state << kind->name << " printed " << printed << " receipt" << (printed == 1 ? "" : "s") << "\n";
        return printed >= size_t(std::stoi(parts[2]));
    }
    if (wanted == "amount" && parts.size() == 2 && kind->family == Family::ZazuDad) {
        const auto made = radioReaders_.find(kind);
        auto* zazu = made == radioReaders_.end() ? nullptr : dynamic_cast<ZazuDadRadio*>(made->second.get());
        const bool shows = zazu && zazu->showsAmount();
        state << kind->name << (shows ? " shows an amount to confirm" : " shows no amount to confirm") << "\n";
        return shows;
    }
    if (wanted == "pin" && parts.size() == 2 && kind->pinPad) {
        // As the person at the reader sees it: the pad shows its PIN prompt while a read of it waits for the PIN.
        const auto made = radioReaders_.find(kind);
        const bool on = poweredOn_.count(kind) && poweredOn_.at(kind);
        const bool asks = kind->radio() ? on && made != radioReaders_.end() && made->second->padAsksForPin()
                                        : plugged_ == kind && corva_ && corva_->model()->waitsForPin();
        state << kind->name << (asks ? "'s pad asks for the PIN" : "'s pad asks for no PIN") << "\n";
        return asks;
    }
    const std::vector<std::string> jackStates{"plugged", "connected", "unplugged"}, radioStates{"on", "linked", "off"};
    const auto& states = kind->radio() ? radioStates : jackStates;
    if (parts.size() != 2 || std::find(states.begin(), states.end(), wanted) == states.end()) {
        state << "! usage: wait for reader " << kind->name << " " << states[0] << "|" << states[1] << "|" << states[2]
              << (kind->pinPad ? "|pin" : "") << (kind->family == Family::ZazuDad ? "|amount" : "")
              << (kind->printer ? "|printed <n>" : "") << "\n";
        return false;
    }
    if (kind->radio()) {
        const auto made = radioReaders_.find(kind);
        const bool on = poweredOn_.count(kind) && poweredOn_.at(kind);
        const bool linked = on && made != radioReaders_.end() && made->second->peripheral()->connected();
        state << kind->name << " " << (linked ? "on, linked" : on ? "on, not linked" : "off") << "\n";
        return wanted == "on" ? on : wanted == "linked" ? linked : !on;
    }
    const auto audio = POSAudioManager::sharedPOSAudioManager();
    const bool in = plugged_ == kind;
    const bool detected = audio->detected() && (!in || audio->currentPOSType() == kind->type);
    state << kind->name << " " << (in ? "plugged" : "unplugged") << ", "
          << (detected ? "detected" : "not detected") << " by the application\n";
    return wanted == "plugged" ? in : wanted == "connected" ? in && detected : !in && !audio->detected();
}

bool Console::chosenOldFirmware(const ReaderKind& kind) const {
    const auto chosen = oldFirmware_.find(kind.name);
    return chosen != oldFirmware_.end() && chosen->second;
}

bool Console::firmwareChanged(const ReaderKind& kind) const {
    const auto made = radioReaders_.find(&kind);
    return kind.family == Family::ZazuDad && made != radioReaders_.end() &&
           static_cast<const ZazuDadRadio&>(*made->second).oldFirmware() != chosenOldFirmware(kind);
}

RadioReader& Console::radioReader(const ReaderKind& kind) {
    auto& reader = radioReaders_[&kind];
    if (!reader) {
        reader = kind.makeRadio(chosenOldFirmware(kind));
        reader->peripheral()->setReplyFault(replyFault(fault_));
        reader->peripheral()->setLinkTap(linkTap_);
        radio_->add(reader->peripheral());
    }
    return *reader;
}

SimPeripheral::ReplyFault Console::replyFault(Fault fault) {
    switch (fault) {
    case Fault::Silent:
        return SimPeripheral::ReplyFault::Silent;
    case Fault::Garble:
        return SimPeripheral::ReplyFault::Garble;
    case Fault::Drop:
        return SimPeripheral::ReplyFault::Drop;
    case Fault::Normal:
        break;
    }
    return SimPeripheral::ReplyFault::Normal;
}

// A radio reader's replies go wrong on its link, whatever it was asked: every reply it sends from now on
// stays away, arrives with a byte changed or arrives cut short.
void Console::applyRadioFault() {
    for (auto& [kind, reader] : radioReaders_) reader->peripheral()->setReplyFault(replyFault(fault_));
}

// Off, the reader loses its link at once (the phone notices after its supervision time-out), refuses
// connections and falls silent: its advertisement moves to a day's interval.
void Console::switchRadio(const ReaderKind& kind, bool on) {
    if (on && firmwareChanged(kind)) {
        // Its firmware was changed: the reader made with the other firmware goes off for good, and one with
        // the firmware chosen takes its place.
        switchRadio(kind, false);
        retiredReaders_.push_back(std::move(radioReaders_[&kind]));
        radioReaders_.erase(&kind);
    }
    const bool made = radioReaders_.count(&kind) != 0;
    auto peripheral = radioReader(kind).peripheral();
    poweredOn_[&kind] = on;
    dev::BleAdvertisement advertisement;
    advertisement.localName = peripheral->name();
    advertisement.serviceUuids = {radioReader(kind).service()};
    if (on) {
        peripheral->setConnectBehaviour(SimPeripheral::ConnectBehaviour::Accept);
        if (made) peripheral->setAdvertisement(advertisement);
    } else {
        peripheral->dropLink();
        peripheral->setConnectBehaviour(SimPeripheral::ConnectBehaviour::Refuse);
        peripheral->setAdvertisement(advertisement, std::chrono::hours(24));
    }
}

void Console::plug(const std::string& arg, std::ostream& out) {
    reportPosition();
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
    if (kind->radio()) {
        // The application is set to the reader's type, as its user would have chosen it; the reader then
        // waits on the radio for the scan window.
        QmPOSManager::setUserPOSType(kind->type);
        QmPOSManager::sharedQmPOSManager();
        switchRadio(*kind, true);
        current_ = kind;
        if (card && radioReader(*kind).swipe(*card).empty()) presented(*card);
        out << "switched on " << kind->name << " (type " << kind->type << ") on the radio"
            << (card ? " with card " + card->name : "") << "; pick it in the scan window\n";
        return;
    }
    if (plugged_) unplug(out);
    // The application is set to the reader's type, as its user would have chosen it, then the plug goes in.
    QmPOSManager::setUserPOSType(kind->type);
    QmPOSManager::sharedQmPOSManager();
    plugged_ = kind;
    current_ = kind;
    if (kind->family == Family::ZentaEmv || kind->family == Family::ZentaSwipe) {
        plugZenta(*kind, card);
    } else if (kind->family == Family::Corva) {
        corva_ = SimCorvaAudioReader::create();
        corva_->model()->setSwipeWaits(true);
        corva_->model()->setCardPerRead(true);
        // The card readers (types 2 and 3) take the PIN on their own pad.
        corva_->model()->setPinPad(kind->pinPad);
        if (kind->printer) {
            corva_->model()->setHardSerialNo({0x21, 0x22, 0x17, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A});
            // Its receipts stay readable once it is unplugged, until it is plugged again.
            corvaPrinter_ = corva_->model();
        }
        applyFault();
        corva_->setLinkTap(linkTap_);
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
    if (card) presented(*card);
    out << "plugged " << kind->name << " (type " << kind->type << ")" << (card ? " with card " + card->name : "") << "\n";
}

void Console::unplug(std::ostream& out) {
    if (!plugged_) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
        return;
    }
    jack_->unplug();
    out << "unplugged " << plugged_->name << "\n";
    if (current_ == plugged_) current_ = nullptr;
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
    const auto parts = sim::words(arg);
    const std::string name = parts.empty() ? std::string() : parts[0];
    const ReaderKind* kind = findReader(name);
    if (!kind) {
        out << "! unknown reader '" << name << "'; readers: " << readerNames() << "\n";
    } else if (!kind->radio()) {
        out << "! " << name << " is a jack reader, powered by the jack when plugged\n";
    } else if (parts.size() != 2 || (parts[1] != "on" && parts[1] != "off")) {
        out << "! usage: power <reader> on|off\n";
    } else {
        const bool on = parts[1] == "on";
        switchRadio(*kind, on);
        if (on) current_ = kind;
        out << name << (on ? " switched on, advertising" : " switched off") << "\n";
    }
}

void Console::cards(std::ostream& out) const {
    for (const auto& c : cards_)
        out << "  " << c.name << "  " << fnd::maskCardNumber(c.pan) << "  expires " << c.expiry << "  service code "
            << c.serviceCode << (c.chip ? "  chip" : "") << "  " << c.label << "\n";
    if (cards_.empty()) out << "! no test cards were read\n";
}

std::string Console::loadCard(const TestCard& card) {
    corva_->model()->setCardNumber(card.pan);
    corva_->model()->setExpiry(card.expiry);
    if (corva_->presentCard()) return {};
    return console::corvaCardNotRead(card, plugged_->name, corva_->model()->waitsForPin());
}

void Console::presented(const TestCard& card) {
    if (backend_) backend_->setPresentedCard(card.pan, card.pin);
}

void Console::swipe(const std::string& arg, std::ostream& out) {
    const TestCard* card = findCard(arg);
    if (!card) {
        out << "! unknown card '" << arg << "'; cards: " << cardNames() << "\n";
        return;
    }
    if (!current()) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
        return;
    }
    if (current()->radio()) {
        const std::string refusal = radioReader(*current()).swipe(*card);
        if (refusal.empty()) presented(*card);
        out << (refusal.empty() ? "card " + card->name + " swiped on " + current()->name : refusal) << "\n";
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
        if (const std::string refusal = zentaSwipe(*card); !refusal.empty()) {
            out << refusal << "\n";
            return;
        }
    } else if (const std::string refusal = loadCard(*card); !refusal.empty()) {
        out << refusal << "\n";
        return;
    }
    presented(*card);
    out << "card " << card->name << " swiped on " << plugged_->name << "\n";
}

void Console::insert(const std::string& arg, std::ostream& out) {
    const TestCard* card = findCard(arg);
    if (!card) {
        out << "! unknown card '" << arg << "'; cards: " << cardNames() << "\n";
    } else if (!current()) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
    } else if (!card->chip) {
        out << "! card " << card->name << " has no chip; swipe it\n";
    } else if (current()->radio()) {
        const std::string refusal = radioReader(*current()).insert(*card);
        if (refusal.empty()) presented(*card);
        out << (refusal.empty() ? "card " + card->name + " inserted in " + current()->name : refusal) << "\n";
    } else if (current()->family == Family::ZentaEmv) {
        const std::string refusal = zentaInsert(*card);
        if (refusal.empty()) presented(*card);
        out << (refusal.empty() ? "card " + card->name + " inserted in " + current()->name : refusal) << "\n";
    } else {
        out << "! " << current()->name << " reads no chip through the application's adapter; swipe the card\n";
    }
}

void Console::pin(const std::string& arg, std::ostream& out) {
    if (!isDigits(arg)) {
        out << "! usage: pin <digits>\n";
    } else if (!current()) {
        out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
    } else if (arg.size() != kPadPinDigits) {
        // A pad takes the card's PIN as the phone's PIN screen does, six digits, and sends nothing shorter or longer.
        out << "! a PIN pad takes " << kPadPinDigits << " digits, as the phone's PIN screen does\n";
    } else if (current()->radio()) {
        const std::string refusal = radioReader(*current()).pin(arg);
        out << (refusal.empty() ? "PIN typed on " + std::string(current()->name) + "'s pad" : refusal) << "\n";
    } else if (corva_ && current()->pinPad) {
        if (corva_->enterPin(arg)) {
            out << "PIN typed on " << current()->name << "'s pad\n";
        } else {
            out << console::pinGoesNowhere(current()->name) << "\n";
        }
    } else {
        // The simulated pads give their own PIN block; the swipers take the PIN on the phone's screen.
        out << "! " << current()->name << " has no PIN pad to type on here; the PIN goes in on the phone's PIN screen\n";
    }
}

void Console::setLinkTap(LinkTap tap) {
    linkTap_ = std::move(tap);
    for (auto& [kind, reader] : radioReaders_) reader->peripheral()->setLinkTap(linkTap_);
    if (corva_) corva_->setLinkTap(linkTap_);
    if (zenta_) zenta_->setLinkTap(linkTap_);
}

void Console::applyFault() {
    if (!corva_) return;
    auto model = corva_->model();
    corva_->setBadXor(fault_ == Fault::Garble);
    // Every reply from now on, the read under way's too (its card, its PIN): as a radio reader's link.
    corva_->setSilent(fault_ == Fault::Silent);
    corva_->setCutShort(fault_ == Fault::Drop);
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
            // The reader waits for a card and reads each card once (its model's card per read).
            model->clearScript(kReadClass, code);
            break;
        }
    }
}

void Console::reader(const std::string& arg, std::ostream& out) {
    static const std::pair<const char*, Fault> kFaults[] = {
        {"normal", Fault::Normal}, {"silent", Fault::Silent}, {"garble", Fault::Garble}, {"drop", Fault::Drop}};
    for (const auto& [name, fault] : kFaults) {
        if (arg != name) continue;
        if (!current()) {
            out << "! nothing is plugged; plug <reader> with one of: " << readerNames() << "\n";
            return;
        }
        if (current()->radio()) {
            fault_ = fault;
            applyRadioFault();
            out << "reader " << name << " (" << current()->name << ")\n";
            return;
        }
        if (zentaOld_) {
            // It has no faults to take back: it answers normally already.
            if (fault == Fault::Normal) {
                out << "reader normal (" << plugged_->name << " on old firmware has no simulated faults)\n";
                return;
            }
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
    if (kind.family == Family::ZentaEmv && chosenOldFirmware(kind)) {
        zentaOld_ = std::make_shared<zenta::ZentaChipSwipe0Brain>();
        zentaOld_->setCardPerRead(true);
        zenta_ = zenta::ZentaAudioReader::create({zenta::ZentaFamily::ChipSwipe, 3000}, zentaOld_);
        // The reader waits for the card the person inserts, and says of its own accord when its wait is over.
        const std::weak_ptr<zenta::ZentaAudioReader> reader = zenta_;
        zentaOld_->setDeliver([reader](std::vector<zenta::ZentaReply> replies) {
            if (auto r = reader.lock()) r->deliver(std::move(replies));
        });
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
    zenta_->setLinkTap(linkTap_);
    if (card) zentaSwipe(*card);
    jack_->plug(zenta_, {.gain = 0.5, .noiseSigma = 60, .seed = 11}, true);
}

// The word for a card that a ZENTA reader does not read because its read has its card.
static std::string zentaRefusal(const TestCard& card, const char* reader) {
    return console::cardNotRead(card, reader, " until the phone ends it");
}

std::string Console::zentaSwipe(const TestCard& card) {
    // A card swiped while the reader waits for one is sent at once, as a person sees the reader do.
    if (zentaSwipeModel_) {
        bool refused = false;
        zenta_->deliver(zentaSwipeModel_->swiped(zentaStripeMessage(card), refused));
        if (refused) return zentaRefusal(card, plugged_->name);
    } else if (zentaTlv_ && zentaTlv_->readHasCard()) {
        return zentaRefusal(card, plugged_->name);
    } else if (zentaTlv_ && fault_ != Fault::Silent) {
        zenta_->deliver(zenta::ZentaEmvSession::swipe(*zentaTlv_, fnd::maskCardNumber(card.pan),
                                                      zentaStripeMessage(card), fault_ == Fault::Garble));
    }
    return {};
}

std::string Console::zentaInsert(const TestCard& card) {
    if (zentaOld_) {
        // The older reader's online request carries the card data in CB beside the chip's data objects.
        std::vector<std::pair<std::string, std::string>> records;
        for (const auto& [tag, value] : card.chipRecord) records.emplace_back(tag, value.stringValue());
        records.emplace_back("CB", fnd::toHex(zentaChipData(card)));
        zenta_->deliver(zentaOld_->insertCardNow({.pan = card.pan, .expiry = card.expiry, .serviceCode = card.serviceCode,
                                                  .track2 = card.track2, .pin = card.pin, .chip = true,
                                                  .chipRecords = records, .trackPacket = {}}));
        return {};
    }
    if (zentaTlv_ && zentaTlv_->readHasCard()) return zentaRefusal(card, plugged_->name);
    if (!zentaTlv_ || fault_ == Fault::Silent) return {};
    zenta::ZentaTlvBrain::Message online;
    if (fault_ == Fault::Garble) online.corruptBlock = 0;
    zenta_->deliver(zenta::ZentaEmvSession::chip(*zentaTlv_, zentaChipData(card), online));
    return {};
}

void Console::applyZentaFault() {
    // Every reply from now on, the read under way's too, as a radio reader's link.
    if (zenta_ && !zentaOld_) {
        using ReplyFault = zenta::ZentaReply::Fault;
        zenta_->setLinkFault(fault_ == Fault::Silent   ? ReplyFault::Silence
                             : fault_ == Fault::Garble ? ReplyFault::BadCrc
                             : fault_ == Fault::Drop   ? ReplyFault::DropMidReply
                                                       : ReplyFault::None);
    }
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
    const ReaderKind* kind = current();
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
    if (kind->family != Family::ZentaEmv && kind->family != Family::ZazuDad) {
        out << "! " << kind->name << " has one firmware\n";
        return;
    }
    oldFirmware_[kind->name] = parts[0] == "old";
    const char* when = firmwareChanged(*kind)                                 ? " from when it is next switched on"
                       : kind->family == Family::ZentaEmv && plugged_ == kind ? " from its next plug"
                                                                              : "";
    out << kind->name << " runs " << parts[0] << " firmware" << when << "\n";
}

void Console::confirm(const std::string& arg, std::ostream& out) {
    auto* zazu = current() && current()->radio() ? dynamic_cast<ZazuDadRadio*>(&radioReader(*current())) : nullptr;
    if (arg != "yes" && arg != "no") {
        out << "! usage: confirm yes|no\n";
    } else if (!zazu) {
        out << "! no ZazuDad reader is on; power m360|m361 on\n";
    } else if (const auto done = zazu->confirm(arg == "yes"); !done) {
        // Nothing is kept for a later amount: the key answers only what the reader shows.
        out << "! the " << zazu->model() << " shows no amount to confirm\n";
    } else if (*done == ZazuDadRadio::Reader::Confirmed::Amount) {
        out << "amount " << (arg == "yes" ? "confirmed" : "refused") << " on " << current()->name << "\n";
    } else {
        out << "read cancelled on " << current()->name << "\n";
    }
}

void Console::receipt(std::ostream& out) {
    std::vector<std::string> lines;
    if (current() && current()->family == Family::Corva && current()->printer && corvaPrinter_) {
        // The Corva printer prints its lines one by one; a blank line between the receipts.
        for (const auto& printed : corvaPrinter_->printedReceipts()) {
            if (!lines.empty()) lines.emplace_back();
            lines.insert(lines.end(), printed.begin(), printed.end());
        }
    } else {
        auto* zazu = current() && current()->radio() ? dynamic_cast<ZazuDadRadio*>(&radioReader(*current())) : nullptr;
        if (!zazu || !zazu->hasPrinter()) {
            out << "! no reader with a printer is on; plug corva3 or power m361 on\n";
            return;
        }
        lines = zazu->receiptLines();
    }
    if (lines.empty()) out << "nothing printed\n";
    for (const auto& line : lines) out << "| " << line << "\n";
}

}  // namespace sim
