#include "sim/console/Console.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <iterator>
#include <ostream>
#include <string_view>
#include <utility>

#include "common/ImageCategories.h"
#include "platform/device/AddressBook.h"
#include "platform/device/Capture.h"
#include "platform/device/Location.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Text.h"
#include "platform/media/Bitmap.h"
#include "platform/media/QrCode.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComposeViewControllers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WebView.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/POSAudioManager.h"
#include "reader/manager/QmPOSManager.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/DeclineReasons.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/corva/SimCorvaAudioReader.h"
#include "sim/readers/corva/SimCorvaBleReader.h"
#include "sim/readers/poseey/PoseeyReader.h"
#include "sim/readers/v50/SimV50.h"
#include "sim/readers/zf200/SimZf200.h"
#include "sim/readers/zenta/ZentaZazuDadOldReader.h"
#include "sim/readers/zenta/ZentaZazuDadTlvReader.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"
#include "sim/readers/zenta/ZentaPadSwiperBrain.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"
#include "sim/web/SimulatedSites.h"

namespace sim {

namespace {

// The phone is in Shanghai. Its position reaches only the location updates already started, which on a first
// run begin after the guide; so the console reports it again when the person logs in, plugs a reader or opens
// a pay URL, before any card payment asks for a fix.
void reportPosition() { dev::LocationSimulator::deliverLocations({{31.2304, 121.4737}}); }

constexpr const char* kCardPay = "DravikCardPay";

constexpr uint8_t kReadClass = 0x02;
constexpr uint8_t kSwipe = 0x03;
constexpr uint8_t kCardRead = 0x93;

enum class Family { Corva, Poseey, ZentaEmv, ZentaSwipe, Radio, ZazuDad };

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

// The length of a card's PIN, on the phone's PIN screen and on a reader's pad.
constexpr size_t kPadPinDigits = 6;

bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The fields the request log shows as they stand: the protocol's own codes, business codes, order numbers,
// amounts, dates and times, indexes, kinds and paging. Everything else may name or reach a person (numbers
// of phones, cards and identities, names, codes such as a buyer's payment code, passwords, addresses, free
// text) and is shown by its length.
constexpr std::string_view kHarmlessFields[] = {
    "transDate", "transTime", "transLogNo", "encodetype", "posType", "acctType", "appType", "content_type",
    "merchantId", "productId", "productType", "orderId", "outTradeNo", "ordertype", "orderAmt", "cashAmt", "amount",
    "price",
    "cashType", "transType", "bindType", "cardIdx", "cardType", "bankId", "bankCityId", "noticeCode",
    "instrVersion", "verState", "isAvailable", "status", "page", "pageSize", "offset", "n", "beginDate", "endDate",
    "date", "starttime", "endtime", "timeQuantum", "trainType", "giftId", "shopid", "commodityid",
    "assetsbatchno", "picSign"};

// What the request log shows of a field: a harmless field as it stands, unless it arrived encrypted; any
// other field only by its length.
std::string shownField(const BackendRequest& request, const std::string& key, const std::string& value) {
    const bool harmless = std::find(std::begin(kHarmlessFields), std::end(kHarmlessFields), key) != std::end(kHarmlessFields);
    if (harmless && !request.arrivedEncrypted(key)) return value;
    return "(" + std::to_string(fnd::text::utf16Length(value)) + " characters, not shown)";
}

fnd::Bytes bcd(const std::string& digits) {
    fnd::Bytes out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
    return out;
}

std::string chipTag(const TestCard& card, const char* tag, const std::string& otherwise) {
    const fnd::Value* value = card.chipRecord.find(tag);
    return value && value->isText() ? value->stringValue() : otherwise;
}

// The Corva Bluetooth reader: its card read waits for a card swiped or inserted (before or during the read)
// and then for the PIN typed on its pad (`pin`, before or after the card), and a card and a PIN serve one
// read (the reader's own script gives its encrypted blocks, its PIN block that of the PIN typed).
class CorvaRadio : public RadioReader {
public:
    CorvaRadio() {
        reader_->model().setCardPerRead(true);
        reader_->model().setPinPad(true);
    }
    std::shared_ptr<SimPeripheral> peripheral() const override { return reader_->peripheralPtr(); }
    const char* service() const override { return SimCorvaBleReader::kService; }
    std::string swipe(const TestCard& card) override { return load(card, SimCorvaReader::EmvCard::Swipe); }
    std::string insert(const TestCard& card) override { return load(card, SimCorvaReader::EmvCard::Chip); }
    std::string pin(const std::string& digits) override {
        reader_->enterPin(digits);
        return {};
    }

private:
    std::string load(const TestCard& card, SimCorvaReader::EmvCard kind) {
        reader_->model().setCardNumber(card.pan);
        reader_->model().setExpiry(card.expiry);
        reader_->model().setEmvCard(kind);
        reader_->presentCard();
        return {};
    }
    std::shared_ptr<SimCorvaBleReader> reader_ =
        SimCorvaBleReader::create("8E2F0000-0000-4000-8000-000000000024", "CORVA-BT 01");
};

// The zf200: a swipe or an insert reaches a read already waiting; its PIN entry waits for the PIN typed on
// its pad (`pin`, before or after the card).
class Zf200Radio : public RadioReader {
public:
    Zf200Radio() { reader_->setPin(std::nullopt); }
    std::shared_ptr<SimPeripheral> peripheral() const override { return reader_->peripheral(); }
    const char* service() const override { return SimZf200::kService; }
    std::string swipe(const TestCard& card) override {
        reader_->removeCard();
        reader_->swipe(Console::zf200Card(card));
        return {};
    }
    std::string insert(const TestCard& card) override {
        reader_->removeCard();
        reader_->insert(Console::zf200Card(card));
        return {};
    }
    std::string pin(const std::string& digits) override {
        reader_->typePin(digits);
        return {};
    }

private:
    std::shared_ptr<SimZf200> reader_ = SimZf200::create();
};

// The V50: its master key is the simulator's own, sent under the application's transport key. Its PIN
// entry waits for the PIN typed on its pad (`pin`, before or after the card).
class V50Radio : public RadioReader {
public:
    V50Radio() {
        const auto transmitKey = fnd::Settings::current().hexBytes("v50.TransmitKey").value_or(fnd::Bytes(16, 0));
        reader_->setDeviceInfo("12345678", "0000000000001234", masterKey(), transmitKey);
        reader_->setPinTypedOnPad(true);
    }
    std::shared_ptr<SimPeripheral> peripheral() const override { return reader_->peripheral(); }
    const char* service() const override { return SimV50::kService; }
    std::string swipe(const TestCard& card) override {
        reader_->presentCard(SimV50::Card::swiped(";" + card.track2 + "?"));
        return {};
    }
    std::string pin(const std::string& digits) override {
        reader_->typePin(digits);
        return {};
    }
    std::string insert(const TestCard& card) override {
        const std::string sequence = chipTag(card, "5F34", "01");
        reader_->presentCard(SimV50::Card::inserted(
            fnd::fromHex("9F2608A1B2C3D4E5F60708" "9F270180" "5F3401" + sequence).value_or(fnd::Bytes{}),
            card.track2 + "|00" + sequence, "0" + sequence));
        return {};
    }
    static fnd::Bytes masterKey() { return fnd::fromHex("0123456789ABCDEFFEDCBA9876543210").value_or(fnd::Bytes{}); }

private:
    std::shared_ptr<SimV50> reader_ = SimV50::create();
};

// A ZazuDad reader (M360, M188, M361) with current or older firmware: the cardholder confirms the amount it
// shows, presents a card and, on the M360 and M361, types the PIN on its keypad; the M361 prints the
// receipts. The two firmwares are two simulated readers of the same name.
class ZazuDadRadio : public RadioReader {
public:
    using Reader = zenta::ZentaZazuDadReader;
    ZazuDadRadio(const std::string& model, bool oldFirmware)
        : reader_(oldFirmware ? std::shared_ptr<Reader>(std::make_shared<zenta::ZentaZazuDadOldReader>(
                                    model, "0001", "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A5" + model))
                              : std::make_shared<zenta::ZentaZazuDadTlvReader>(
                                    model, "0001", "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4" + model)),
          peripheral_(reader_->peripheral()),
          oldFirmware_(oldFirmware) {}
    std::shared_ptr<SimPeripheral> peripheral() const override { return peripheral_; }
    const char* service() const override { return "FFA0"; }
    std::string swipe(const TestCard& card) override { return present(card, false); }
    std::string insert(const TestCard& card) override { return present(card, true); }
    std::string pin(const std::string& digits) override {
        if (!reader_->pinOnKeypad()) return "! the " + reader_->model() + " takes the PIN on the phone's PIN screen";
        reader_->enterPin(digits == cardPin_ ? Reader::kPinEntered : Reader::kPinIncorrect);
        return {};
    }
    std::string confirm(bool yes) {
        if (!reader_->pinOnKeypad()) return "! the " + reader_->model() + " shows no amount to confirm";
        reader_->confirm(yes);
        return {};
    }
    // The reader's printed receipts as text: a line per line feed, the pictures as "[signature]".
    std::vector<std::string> receiptLines() const {
        std::vector<std::string> lines;
        for (const auto& r : reader_->receipts()) {
            const auto printed = printedLines(r);
            lines.insert(lines.end(), printed.begin(), printed.end());
        }
        return lines;
    }
    bool hasPrinter() const { return reader_->hasPrinter(); }
    size_t receiptCount() const { return reader_->receipts().size(); }
    bool oldFirmware() const { return oldFirmware_; }

private:
    std::string present(const TestCard& card, bool chip) {
        cardPin_ = card.pin;
        reader_->present({.chip = chip, .pan = card.pan, .expiry = card.expiry});
        return {};
    }
    // The printer stream read back: text commands (UTF-16) as their text, the separator as it is, pictures
    // as a mark, line feeds as line ends, every other command skipped by its length.
    static std::vector<std::string> printedLines(const fnd::Bytes& b) {
        std::vector<std::string> lines(1);
        size_t i = 0;
        auto has = [&](size_t n) { return b.size() - i >= n; };
        while (i < b.size()) {
            const uint8_t c = b[i];
            if (c == 0x0A) {
                lines.emplace_back();
                ++i;
            } else if (c == 0x1C && has(4) && b[i + 1] == 0x55) {
                const size_t n = size_t(b[i + 2]) | size_t(b[i + 3]) << 8;
                i += 4;
                for (size_t k = 0; k + 1 < n && has(2); k += 2, i += 2) fnd::text::appendUtf8(lines.back(), char32_t(b[i] << 8 | b[i + 1]));
                if (n % 2 && has(1)) ++i;
            } else if (c == 0x1C && has(7) && b[i + 1] == 0x28) {
                i += 7;
            } else if (c == 0x1B && has(4) && b[i + 1] == 0x2A) {
                const size_t width = size_t(b[i + 3]) | (has(5) ? size_t(b[i + 4]) << 8 : 0);
                i = std::min(b.size(), i + 5 + width);
                if (lines.back() != "[signature]") lines.back() += "[signature]";
                if (i < b.size() && b[i] == 0x0A) ++i;
            } else if (c == 0x1B && has(2) && b[i + 1] == 0x40) {
                i += 2;
            } else if ((c == 0x1B || c == 0x1D) && has(3)) {
                i += 3;
            } else {
                lines.back().push_back(char(c));
                ++i;
            }
        }
        return lines;
    }

    std::shared_ptr<Reader> reader_;
    std::shared_ptr<SimPeripheral> peripheral_;
    bool oldFirmware_;
    std::string cardPin_;
};

std::unique_ptr<RadioReader> makeM360(bool oldFirmware) { return std::make_unique<ZazuDadRadio>("M360", oldFirmware); }
std::unique_ptr<RadioReader> makeM188(bool oldFirmware) { return std::make_unique<ZazuDadRadio>("M188", oldFirmware); }
std::unique_ptr<RadioReader> makeM361(bool oldFirmware) { return std::make_unique<ZazuDadRadio>("M361", oldFirmware); }

// A radio reader with one firmware.
template <class Reader>
std::unique_ptr<RadioReader> make(bool) {
    return std::make_unique<Reader>();
}

}  // namespace

// A simulated reader this build can put on the jack or the radio: the type the app stores for it, whether a
// Corva reader carries the printer model's serial, and for a radio reader how to make it (with older
// firmware or current).
struct Console::ReaderKind {
    const char* name;
    int type;
    Family family;
    bool printer;
    const char* what;
    std::unique_ptr<RadioReader> (*makeRadio)(bool oldFirmware) = nullptr;

    bool radio() const { return makeRadio != nullptr; }
};

// The readers whose adapters the application has.
static const Console::ReaderKind kReaders[] = {
    {"corva1", 1, Family::Corva, false, "Corva swiper, PIN on the phone"},
    {"corva2", 2, Family::Corva, false, "Corva card reader, PIN on the reader"},
    {"corva3", 3, Family::Corva, true, "Corva card reader with printer, PIN on the reader"},
    {"poseey", 5, Family::Poseey, false, "Poseey swiper, PIN on the phone"},
    {"corvabt", 24, Family::Radio, false, "Corva Bluetooth card reader, PIN on the reader", make<CorvaRadio>},
    {"zf200", 23, Family::Radio, false, "zf200 Bluetooth card reader, PIN on the reader", make<Zf200Radio>},
    {"v50", 25, Family::Radio, false, "V50 Bluetooth card reader, PIN on the reader", make<V50Radio>},
    {"m360", 21, Family::ZazuDad, false, "ZENTA M360 Bluetooth card reader, amount and PIN on the reader", makeM360},
    {"m188", 22, Family::ZazuDad, false, "ZENTA M188 Bluetooth card reader, PIN on the phone", makeM188},
    {"m361", 26, Family::ZazuDad, true, "ZENTA M361 Bluetooth card reader with printer, amount and PIN on the reader",
     makeM361},
    {"zenta6", 6, Family::ZentaEmv, false, "ZENTA chip and stripe reader, PIN on the phone"},
    {"zenta4", 4, Family::ZentaSwipe, false, "ZENTA swiper, PIN on the phone"},
};

// The ZENTA swipe reader as its brain answers (on the reader's thread): its number to 0x02, and to a swipe
// command its acknowledgement, then the card swiped on it, if any, once; without a card it waits, and the
// card swiped while it waits is sent at once.
struct ZentaSwipeModel {
    fnd::Mutex lock;
    std::optional<fnd::Bytes> message;  // the 0x61 message of the card at the reader
    bool waiting = false;               // a swipe command was acknowledged and no card has come yet
    Console::Fault fault = Console::Fault::Normal;

    std::vector<zenta::ZentaReply> answer(const zenta::ZentaCommand& step) {
        std::lock_guard guard(lock);
        if (fault == Console::Fault::Silent || step.format != zenta::ZentaCommand::Format::C04) return {};
        waiting = false;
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
    // The card swiped while the reader waits, to send now; nothing when it does not wait.
    std::vector<zenta::ZentaReply> swiped(fnd::Bytes cardMessage) {
        std::lock_guard guard(lock);
        message = std::move(cardMessage);
        if (!std::exchange(waiting, false)) return {};
        return {cardReply(0.3)};
    }

private:
    zenta::ZentaReply cardReply(double latency) {
        zenta::ZentaReply card = zenta::padSwiperReply(zenta::padSwiperPacket61(*message), latency);
        if (fault == Console::Fault::Garble) card.frame.back() ^= 0xFF;
        if (fault == Console::Fault::Drop) card.fault = zenta::ZentaReply::Fault::DropMidReply;
        message.reset();
        return card;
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

SimZf200::Card Console::zf200Card(const TestCard& card) {
    SimZf200::Card c;
    c.pan = card.pan;
    c.track2 = card.track2;
    std::replace(c.track2.begin(), c.track2.end(), '=', 'D');
    c.expiry = card.expiry;
    c.serviceCode = card.serviceCode;
    c.panSequence = chipTag(card, "5F34", "01");
    c.expiryDate = chipTag(card, "5F24", card.expiry + "31");
    c.track2Equivalent = c.track2 + (c.track2.size() % 2 ? "F" : "");
    return c;
}

Console::Console(BackendSimulator* backend, std::string cardsFile)
    : backend_(backend), cards_(readCards(cardsFile)) {
    // The radio the Bluetooth readers sit on: the one installed, or a new one.
    radio_ = std::dynamic_pointer_cast<SimBleRadio>(dev::BleBackend::installed());
    if (!radio_) radio_ = SimBleRadio::install();
    // The simulated phone lets the application locate it (made before the application launches).
    dev::LocationSimulator::setAuthorizationStatus(dev::kAuthorizationAlways);
    // The map service finds the square the phone stands on for any of its positions.
    dev::LocationSimulator::setGeocodeProvider([](dev::Coordinate, dev::LocationSimulator::Answer answer) {
        dev::Placemark square;
        square.locality = "上海市";
        square.subLocality = "黄浦区";
        square.thoroughfare = "人民大道";
        square.postalCode = "200003";
        square.addressDictionary = fnd::Dictionary{{"State", "上海市"}, {"City", "上海市"}};
        answer({square}, 0);
    });
    // A few invented people in the phone's address book, which the user lets the application read.
    dev::AddressBookSimulator::setPeople(
        {dev::Person{"伟", std::nullopt, "陈", {{dev::kPhoneLabelMobile, "137-1234-5678"}}},
         dev::Person{"静", std::nullopt, "周", {{dev::kPhoneLabelMobile, "+86 135 0000 2468"}}},
         dev::Person{"强", std::nullopt, "孙", {{dev::kPhoneLabelMobile, "139 8765 4321"}, {dev::kPhoneLabelWork, "010-66668888"}}}});
    dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookAuthorized);
    if (cards_.empty()) fnd::Log::warning("console", "no test cards in " + cardsFile);
    // The back end shares the PIN keys of the simulated readers that take the PIN on their pad, and reads
    // their PIN blocks with them.
    if (backend_) {
        backend_->setReaderPinKey("ZF_ZF200", SimZf200::testKey());
        for (const char* corva : {"CORVA_DFB", "CORVA_PRINT", "CORVA_BTDFB"})
            backend_->setReaderPinKey(corva, SimCorvaReader::testPinKey());
        backend_->setReaderPinKey("V50", V50Radio::masterKey());
    }
    // The card-not-present partner takes the payment on its page and tells the back end, which then holds
    // the order paid when the application asks.
    if (auto sites = std::dynamic_pointer_cast<SimulatedSites>(ui::WebView::pageSource()); sites && backend_) {
        sites->setVisitHandler([backend = backend_](const std::string& url) { backend->noCardPagePaid(url); });
    }
}

Console::~Console() {
    if (auto sites = std::dynamic_pointer_cast<SimulatedSites>(ui::WebView::pageSource())) sites->setVisitHandler(nullptr);
    jack_->unplug();
    for (auto& [kind, reader] : radioReaders_) reader->peripheral()->dropLink();
    for (auto& reader : retiredReaders_) reader->peripheral()->dropLink();
}

void Console::addTo(ui::Shell& shell) {
    reportPosition();
    shell.addCommand("readers", "readers                 the simulated readers and their state",
                     [this](const std::string&, std::ostream& out) { readers(out); });
    shell.addCommand("plug", "plug <reader> [card]    a jack reader into the jack, or a radio reader switched on",
                     [this](const std::string& a, std::ostream& out) { plug(a, out); });
    shell.addCommand("unplug", "unplug                  the jack reader out",
                     [this](const std::string&, std::ostream& out) { unplug(out); });
    shell.addCommand("power", "power <reader> on|off   a radio reader (off cuts its link)",
                     [this](const std::string& a, std::ostream& out) { power(a, out); });
    shell.addCommand("cards", "cards                   the test cards",
                     [this](const std::string&, std::ostream& out) { cards(out); });
    shell.addCommand("swipe", "swipe <card>            the card's stripe on the current reader (read when the app asks)",
                     [this](const std::string& a, std::ostream& out) { swipe(a, out); });
    shell.addCommand("insert", "insert <card>           the card's chip in the current reader",
                     [this](const std::string& a, std::ostream& out) { insert(a, out); });
    shell.addCommand("pin", "pin <digits>            the PIN on the reader's pad",
                     [this](const std::string& a, std::ostream& out) { pin(a, out); });
    shell.addCommand("reader", "reader silent|garble|drop|normal   how the current reader (jack or radio) answers",
                     [this](const std::string& a, std::ostream& out) { reader(a, out); });
    shell.addCommand("firmware", "firmware [reader] old|current   the firmware a ZENTA reader runs",
                     [this](const std::string& a, std::ostream& out) { firmware(a, out); });
    shell.addCommand("backend",
                     "backend approve|decline <code>|hang|lose|hold|release|qr-validity <seconds>|expire [mobile]|down|up"
                     "|pin-reset [card]   approve or decline card payments until changed; hang: the next payment only "
                     "(any way) goes unanswered; lose: the next payment only is taken and its answer lost; hold: the next "
                     "payment only is taken and its answer held until release; qr-validity: how long the QR codes made "
                     "from now can be paid (the back end's and the phone's); expire: the back end ends the demo "
                     "account's session (or the named account's), its next answer to it is 0001; down: until up; "
                     "pin-reset [card]: the back end clears the card's wrong PIN tries (every card's unless named), "
                     "lifting its block",
                     [this](const std::string& a, std::ostream& out) { backend(a, out); });
    shell.addCommand("log", "log                     the back end's request log (card data and PINs not shown)",
                     [this](const std::string&, std::ostream& out) { log(out); });
    shell.addCommand("login", "login [mobile]          a demo account of the simulator (the first unless named) into the "
                     "login screen, then 登录",
                     [this](const std::string& a, std::ostream& out) { login(a, out); });
    shell.addCommand("wallet", "wallet pay              the buyer's wallet pays the Alipay QR code shown on screen",
                     [this](const std::string& a, std::ostream& out) { wallet(a, out); });
    shell.addCommand("back", "back                    (a page that hides its bars) the page's own 关闭",
                     [this](const std::string&, std::ostream& out) { closePage(out); });
    shell.addCommand("password", "password <field>        the demo account's password typed into the field",
                     [this](const std::string& a, std::ostream& out) { password(a, out); });
    shell.addCommand("url", "url <text>              hands a URL to the application",
                     [this](const std::string& a, std::ostream& out) { url(a, out); });
    shell.addCommand("page", "page <function> [argument]   the shown page calls qmpay.<function>",
                     [this](const std::string& a, std::ostream& out) { page(a, out); });
    shell.addCommand("scan", "scan <text>             the QR code of the text before the phone's camera",
                     [this](const std::string& a, std::ostream& out) { scan(a, out); });
    shell.addCommand("offer", "offer <code> <label>    adds a way of paying to the current order",
                     [this](const std::string& a, std::ostream& out) { offer(a, out); });
    shell.addCommand("photo", "photo <w>x<h>           the picture the phone's camera takes next",
                     [this](const std::string& a, std::ostream& out) { photo(a, out); });
    shell.addCommand("authen", "authen <flag>           the demo account's real-name state, seen at its next login",
                     [this](const std::string& a, std::ostream& out) { authen(a, out); });
    shell.addCommand("confirm", "confirm yes|no          the amount shown on a ZazuDad reader, at the reader",
                     [this](const std::string& a, std::ostream& out) { confirm(a, out); });
    shell.addCommand("receipt", "receipt                 the receipts the reader's printer printed",
                     [this](const std::string&, std::ostream& out) { receipt(out); });
    shell.addCommand("messages", "messages                the text messages the phone sent",
                     [this](const std::string&, std::ostream& out) { messages(out); });
    shell.addState("reader",
                   "wait for reader <reader> plugged|connected|unplugged|on|linked|off|printed <n>   until the reader"
                   " is so (connected, linked: the application found it)",
                   [this](const std::string& a, std::ostream& state) { return readerIs(a, state); });
    shell.addState("backend",
                   "wait for backend answered|lost|hung|held   until every request the application sent has its "
                   "answer; until the payment `backend lose` named was taken; until the payment `backend hang` named "
                   "is held; until the payment `backend hold` named was taken and its answer is held",
                   [this](const std::string& a, std::ostream& state) { return backendIs(a, state); });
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
    const std::vector<std::string> jackStates{"plugged", "connected", "unplugged"}, radioStates{"on", "linked", "off"};
    const auto& states = kind->radio() ? radioStates : jackStates;
    if (parts.size() != 2 || std::find(states.begin(), states.end(), wanted) == states.end()) {
        state << "! usage: wait for reader " << kind->name << " " << states[0] << "|" << states[1] << "|" << states[2]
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

bool Console::backendIs(const std::string& arg, std::ostream& state) const {
    if ((arg == "lost" || arg == "hung" || arg == "held") && !backend_) {
        state << "! no embedded back-end simulator in this run\n";
        return false;
    }
    // A payment the last `backend hang`, `lose` or `hold` named: whether the back end has taken it so.
    struct Named {
        const char* arg;
        const std::optional<size_t>& before;
        size_t (sim::BackendSimulator::*count)() const;
        const char* done;
        const char* pending;
        const char* none;
    };
    const Named kNamed[] = {
        {"hung", hungBefore_, &sim::BackendSimulator::hungCharges, "the payment is held unanswered\n",
         "the payment to hold has not come\n", "no payment to hold; backend hang names the next\n"},
        {"lost", lostBefore_, &sim::BackendSimulator::lostCharges, "the payment was taken and its answer lost\n",
         "the payment to lose has not come\n", "no payment to lose; backend lose names the next\n"},
        {"held", heldBefore_, &sim::BackendSimulator::heldCharges, "the payment was taken and its answer is held\n",
         "the payment to hold has not come\n", "no payment to hold; backend hold names the next\n"},
    };
    for (const Named& named : kNamed) {
        if (arg != named.arg) continue;
        const bool done = named.before && ((*backend_).*named.count)() > *named.before;
        state << (done ? named.done : named.before ? named.pending : named.none);
        return done;
    }
    if (arg != "answered") {
        state << "! usage: wait for backend answered|lost|hung|held\n";
        return false;
    }
    // A request leaves the client's count on the main thread, in the task that hands its answer to the screen;
    // a picture fetched for an image view leaves its count when the picture is set.
    const size_t out = net::HttpClient::shared()->requestsInFlight();
    const int pictures = picturesLoading();
    state << out << " request" << (out == 1 ? "" : "s") << " without an answer, " << pictures << " picture"
          << (pictures == 1 ? "" : "s") << " loading\n";
    return out == 0 && pictures == 0;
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
        corva_->model()->setPinPad(kind->type != 1);
        if (kind->printer) {
            corva_->model()->setHardSerialNo({0x21, 0x22, 0x17, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A});
            // Its receipts stay readable once it is unplugged, until it is plugged again.
            corvaPrinter_ = corva_->model();
        }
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

void Console::loadCard(const TestCard& card) {
    corva_->model()->setCardNumber(card.pan);
    corva_->model()->setExpiry(card.expiry);
    corva_->presentCard();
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
        zentaSwipe(*card);
    } else {
        loadCard(*card);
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
        zentaInsert(*card);
        presented(*card);
        out << "card " << card->name << " inserted in " << current()->name << "\n";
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
    } else if (corva_ && current()->type != 1) {
        corva_->enterPin(arg);
        out << "PIN typed on " << current()->name << "'s pad\n";
    } else {
        // The simulated pads give their own PIN block; the swipers take the PIN on the phone's screen.
        out << "! " << current()->name << " has no PIN pad to type on here; the PIN goes in on the phone's PIN screen\n";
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
    // A card swiped while the reader waits for one is sent at once, as a person sees the reader do.
    if (zentaSwipeModel_) {
        zenta_->deliver(zentaSwipeModel_->swiped(zentaStripeMessage(card)));
    } else if (zentaTlv_ && fault_ != Fault::Silent) {
        zenta_->deliver(zenta::ZentaEmvSession::swipe(*zentaTlv_, fnd::maskCardNumber(card.pan),
                                                      zentaStripeMessage(card), fault_ == Fault::Garble));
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
    zenta_->deliver(zenta::ZentaEmvSession::chip(*zentaTlv_, zentaChipData(card), online));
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

void Console::backend(const std::string& arg, std::ostream& out) {
    if (!backend_) {
        out << "! no embedded back-end simulator in this run\n";
        return;
    }
    const auto parts = sim::words(arg);
    const std::string what = parts.empty() ? std::string() : parts[0];
    if (what == "pin-reset") {
        backendPinReset(parts, out);
        return;
    }
    // The card payment's answer: approve and decline hold until changed (and drop a hang or loss not met yet).
    // A hang or a loss befalls the next charge of any way only, after which the answers before it hold again.
    if (what == "approve") {
        declineCode_.reset();
        backend_->faultNextCharge(std::nullopt);
        backend_->clearScripts(kCardPay);
        out << "backend approves payments until changed\n";
    } else if (what == "decline" && parts.size() == 2 && isDigits(parts[1]) && parts[1].size() <= 4) {
        declineCode_ = parts[1];
        backend_->faultNextCharge(std::nullopt);
        backend_->clearScripts(kCardPay);
        // The decline carries its reason, as an issuer's does.
        backend_->script(kCardPay,
                         ScriptedReply::of(BackendReply::failure(kCardPay, parts[1], declineReason(parts[1]))));
        out << "backend declines payments with " << parts[1] << " until changed\n";
    } else if (what == "hang" && parts.size() == 1) {
        hungBefore_ = backend_->hungCharges();
        backend_->faultNextCharge(ChargeFault::Hang);
        out << "backend leaves the next payment unanswered\n";
    } else if (what == "lose" && parts.size() == 1) {
        lostBefore_ = backend_->lostCharges();
        backend_->faultNextCharge(ChargeFault::Lose);
        out << "backend takes the next payment and loses its answer\n";
    } else if (what == "hold" && parts.size() == 1) {
        heldBefore_ = backend_->heldCharges();
        backend_->faultNextCharge(ChargeFault::Hold);
        out << "backend takes the next payment and holds its answer until backend release\n";
    } else if (what == "release" && parts.size() == 1) {
        const size_t released = backend_->releaseHeldCharges();
        if (released == 0) {
            out << "! no payment's answer is held\n";
        } else {
            out << "backend sends the held answer" << (released == 1 ? "" : "s") << "\n";
        }
    } else if (what == "qr-validity" && parts.size() == 2 && isDigits(parts[1]) && parts[1].size() <= 5 &&
               std::stoi(parts[1]) > 0) {
        qrValidity(std::stoi(parts[1]), out);
    } else if (what == "expire" && parts.size() <= 2) {
        const auto accounts = demoAccounts();
        const std::string mobileNo =
            parts.size() == 2 ? parts[1] : accounts.empty() ? std::string() : accounts.front().mobileNo;
        if (mobileNo.empty()) {
            out << "! the settings name no demo account (backend.sim.demoUser)\n";
        } else if (backend_->endSessions(mobileNo) == 0) {
            out << "! " << mobileNo << " has no session\n";
        } else {
            out << "backend ends the session of " << mobileNo << ": its next answer to it is " << kRespSessionEnded
                << "\n";
        }
    } else if (what == "down") {
        backend_->stop();
        out << "backend down\n";
    } else if (what == "up") {
        out << (backend_->start() ? "backend up\n" : "! the back end could not listen again\n");
    } else {
        out << "! usage: backend approve|decline <code>|hang|lose|hold|release|qr-validity <seconds>|expire [mobile]|down|up\n";
    }
}

// "backend pin-reset [card]": the back end forgets the wrong PIN tries of the test card (every card unless one is
// named), which lifts a card's block.
void Console::backendPinReset(const std::vector<std::string>& parts, std::ostream& out) {
    const TestCard* card = nullptr;
    if (parts.size() > 2 || (parts.size() == 2 && !(card = findCard(parts[1])))) {
        out << "! usage: backend pin-reset [card]; cards: " << cardNames() << "\n";
        return;
    }
    const size_t reset = backend_->resetPinTries(card ? std::optional<std::string>(card->pan) : std::nullopt);
    out << "backend clears the wrong PIN tries of " << (card ? card->name : std::string("every card")) << " ("
        << reset << " with tries)\n";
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
        for (const auto& [key, value] : r.fields) out << " " << key << "=" << shownField(r, key, value);
        if (!r.problem.empty()) out << "  refused: " << r.problem;
        out << "\n";
    }
}

std::vector<Console::DemoAccount> Console::demoAccounts() {
    const auto& settings = fnd::Settings::current();
    std::vector<DemoAccount> accounts;
    for (const char* key : {"backend.sim.demoUser", "backend.sim.secondUser"}) {
        const auto mobileNo = settings.text(std::string(key) + ".mobileNo");
        const auto password = settings.text(std::string(key) + ".password");
        if (mobileNo && password && !mobileNo->empty()) accounts.push_back({*mobileNo, *password});
    }
    return accounts;
}

void Console::login(const std::string& mobileNo, std::ostream& out) {
    const auto accounts = demoAccounts();
    if (accounts.empty()) {
        out << "! the settings name no demo account (backend.sim.demoUser)\n";
        return;
    }
    const auto account = mobileNo.empty() ? accounts.begin()
                                          : std::find_if(accounts.begin(), accounts.end(),
                                                         [&](const DemoAccount& a) { return a.mobileNo == mobileNo; });
    if (account == accounts.end()) {
        out << "! no demo account " << mobileNo << "; accounts:";
        for (const auto& a : accounts) out << " " << a.mobileNo;
        out << "\n";
        return;
    }
    reportPosition();
    ui::Driver driver;
    // Whatever the fields hold is replaced.
    (void)driver.clear("请输入登录手机号码");
    (void)driver.clear("请输入登录密码");
    if (!driver.type("请输入登录手机号码", account->mobileNo) || !driver.type("请输入登录密码", account->password) ||
        !driver.tap("登录")) {
        const std::string& error = driver.lastError();
        out << "! " << error.substr(0, error.find('\n')) << "\n";
    }
}

void Console::wallet(const std::string& arg, std::ostream& out) {
    if (arg != "pay") {
        out << "! usage: wallet pay\n";
        return;
    }
    if (!backend_) {
        out << "! no embedded back-end simulator in this run\n";
        return;
    }
    // The buyer's wallet reads the QR code shown on screen, as its camera would.
    ui::Driver driver;
    std::optional<std::string> text;
    for (const auto& view : driver.findAllOf<ui::ImageView>()) {
        const auto image = view->image();
        const auto bitmap = image ? image->bitmap() : nullptr;
        const auto symbol = bitmap ? media::decodeQrImage(*bitmap) : std::nullopt;
        if (symbol) {
            text = symbol->text;
            break;
        }
    }
    if (!text) {
        out << "! no QR code is shown\n";
        return;
    }
    switch (backend_->walletPays(*text)) {
        case WalletPayment::Paid: out << "the buyer's wallet paid the QR code shown\n"; break;
        case WalletPayment::Expired:
            out << "! the wallet's payment was refused: the QR code has expired (backend qr-validity sets how long a "
                   "QR code can be paid)\n";
            break;
        case WalletPayment::Refused:
            out << "! the wallet's payment was refused: the code names no order awaiting payment, or one paid "
                   "already\n";
            break;
    }
}

void Console::qrValidity(int seconds, std::ostream& out) {
    // The phone must never take a QR for expired before the back end does: both read one value.
    backend_->setQrValidity(std::chrono::seconds(seconds));
    fnd::Settings::current().set(kQrValiditySetting, std::to_string(seconds));
    out << "QR codes made from now can be paid for " << seconds << " s\n";
}

void Console::closePage(std::ostream& out) {
    // The web pages that hide the navigation bar keep their tool bar, whose "关闭" closes them.
    ui::Driver driver;
    if (!driver.tap("关闭")) {
        const std::string& error = driver.lastError();
        out << "! the navigation bar is hidden, and " << error.substr(0, error.find('\n')) << "\n";
    }
}

void Console::password(const std::string& field, std::ostream& out) {
    if (field.empty()) {
        out << "! usage: password <field>\n";
        return;
    }
    const auto password = fnd::Settings::current().text("backend.sim.demoUser.password");
    if (!password) {
        out << "! the settings name no demo account (backend.sim.demoUser)\n";
        return;
    }
    reportPosition();
    ui::Driver driver;
    // Whatever the field holds is replaced.
    (void)driver.clear(field);
    if (!driver.type(field, *password)) {
        const std::string& error = driver.lastError();
        out << "! " << error.substr(0, error.find('\n')) << "\n";
    }
}

void Console::url(const std::string& arg, std::ostream& out) {
    if (arg.empty()) {
        out << "! usage: url <text>\n";
        return;
    }
    reportPosition();
    if (!ui::Application::shared()->receiveURL(arg, "console")) out << "! the application did not take the URL\n";
}

std::optional<std::string> Console::pageMessage(const std::vector<std::string>& scripts, std::string_view function,
                                                std::string_view argument) {
    // Inside the injected script's single-quoted text a definition reads
    //   qmpay.<function>=function(a){js2native(\'<message with \'+a+\' where the argument goes>\');};
    const std::string head = "qmpay." + std::string(function) + "=function(a){js2native(\\'";
    const std::string tail = "\\');};";
    for (auto script = scripts.rbegin(); script != scripts.rend(); ++script) {
        const size_t start = script->find(head);
        if (start == std::string::npos) continue;
        const size_t from = start + head.size();
        const size_t end = script->find(tail, from);
        if (end == std::string::npos) return std::nullopt;
        // Undo the script string's escapes, then put the argument in.
        const std::string escaped = script->substr(from, end - from);
        std::string text;
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 1 < escaped.size()) ++i;
            text += escaped[i];
        }
        const std::string slot = "'+a+'";
        const size_t at = text.find(slot);
        if (at != std::string::npos) text.replace(at, slot.size(), argument);
        return text;
    }
    return std::nullopt;
}

void Console::page(const std::string& arg, std::ostream& out) {
    const size_t space = arg.find(' ');
    const std::string function = arg.substr(0, space);
    const std::string argument = space == std::string::npos ? std::string() : arg.substr(space + 1);
    if (function.empty()) {
        out << "! usage: page <function> [argument]\n";
        return;
    }
    reportPosition();
    ui::Driver driver;
    const auto pages = driver.findAllOf<ui::WebView>();
    if (pages.empty()) {
        out << "! no page is shown\n";
        return;
    }
    auto& web = *pages.front();
    const auto message = pageMessage(web.pageScripts(), function, argument);
    if (!message || !web.pageLoadsFrame("var qmpay=function(){};", "zkurl://?json=" + *message)) {
        out << "! the page has no qmpay." << function << "\n";
        return;
    }
    driver.settle();
    out << "the page called qmpay." << function << "\n";
}

void Console::scan(const std::string& arg, std::ostream& out) {
    if (arg.empty()) {
        out << "! usage: scan <text>\n";
        return;
    }
    if (dev::CameraSimulator::runningCaptures() == 0) {
        out << "! no camera is scanning\n";
        return;
    }
    // The code fills the middle of a 640 x 480 frame on a light background.
    const media::QrEncoding code = media::encodeQr(arg, 400);
    if (!code.image) {
        out << "! no QR code for the text: " << code.error << "\n";
        return;
    }
    dev::GreyFrame frame{640, 480, std::vector<uint8_t>(640 * 480, 235)};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) frame.luminance[size_t(40 + y) * 640 + size_t(120 + x)] = code.image->pixel(x, y).r;
    dev::CameraSimulator::pushFrame(frame);
    out << "QR code shown to the camera\n";
}

void Console::offer(const std::string& arg, std::ostream& out) {
    const auto space = arg.find(' ');
    const std::string code = arg.substr(0, space);
    const std::string label = space == std::string::npos ? "" : fnd::text::trimWhitespace(arg.substr(space + 1));
    if (code.empty() || label.empty()) {
        out << "! usage: offer <code> <label>\n";
        return;
    }
    const auto order = ModelQmOrder::shareModelOrder();
    if (order->merchantId.empty()) {
        out << "! no current order\n";
        return;
    }
    order->payTypeDics[code] = label;
    out << "the current order offers " << code << " " << label << "\n";
}

void Console::photo(const std::string& arg, std::ostream& out) {
    const auto by = arg.find('x');
    const std::string w = arg.substr(0, by), h = by == std::string::npos ? std::string() : arg.substr(by + 1);
    const bool numbers = isDigits(w) && isDigits(h) && w.size() <= 5 && h.size() <= 5;
    const int width = numbers ? std::stoi(w) : 0, height = numbers ? std::stoi(h) : 0;
    if (width <= 0 || height <= 0) {
        out << "! usage: photo <width>x<height>\n";
        return;
    }
    if (!media::Bitmap::sizeAllowed(width, height)) {
        out << "! a picture of at most " << media::Bitmap::kMaxSide << " pixels a side and " << media::Bitmap::kMaxPixels
            << " pixels in all\n";
        return;
    }
    // A light card with a dark stripe, so that the picture is not one colour.
    media::Bitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        const bool stripe = y > height / 5 && y < height * 2 / 5;
        const media::Rgba colour = stripe ? media::Rgba{40, 40, 60, 255} : media::Rgba{230, 226, 210, 255};
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, colour);
    }
    const std::string name = "photo-" + std::to_string(width) + "x" + std::to_string(height);
    ui::ImagePickerSimulator::setCameraPicture(ui::Image::withBitmap(std::move(picture), name));
    out << "the camera's next picture: " << name << "\n";
}

void Console::authen(const std::string& arg, std::ostream& out) {
    // The states the usage names, and only those.
    if (arg.size() != 1 || arg[0] < '0' || arg[0] > '4') {
        out << "! usage: authen <flag> (one digit: 0 none, 1 not authenticated, 2 under review, 3 authenticated, 4 rejected)\n";
        return;
    }
    if (!backend_) {
        out << "! no back-end simulator in this process\n";
        return;
    }
    const auto mobileNo = fnd::Settings::current().text("backend.sim.demoUser.mobileNo");
    auto user = mobileNo ? backend_->user(*mobileNo) : std::nullopt;
    if (!user) {
        out << "! the back end has no demo account (backend.sim.demoUser)\n";
        return;
    }
    user->authenFlag = arg;
    backend_->addUser(*user);
    out << "authenFlag of " << *mobileNo << " is " << arg << " from the next login\n";
}

void Console::confirm(const std::string& arg, std::ostream& out) {
    auto* zazu = current() && current()->radio() ? dynamic_cast<ZazuDadRadio*>(&radioReader(*current())) : nullptr;
    if (arg != "yes" && arg != "no") {
        out << "! usage: confirm yes|no\n";
    } else if (!zazu) {
        out << "! no ZazuDad reader is on; power m360|m361 on\n";
    } else {
        const std::string refusal = zazu->confirm(arg == "yes");
        out << (refusal.empty() ? "amount " + std::string(arg == "yes" ? "confirmed" : "refused") + " on " + current()->name
                                : refusal)
            << "\n";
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

void Console::messages(std::ostream& out) const {
    const auto sent = ui::ComposerSimulator::sentMessages();
    if (sent.empty()) out << "no messages sent\n";
    for (const auto& message : sent) {
        std::string to;
        for (const auto& recipient : message.recipients) to += (to.empty() ? "" : ", ") + recipient;
        out << "message to " << to << ": " << fnd::maskCardNumber(message.body) << "\n";
    }
}

}  // namespace sim
