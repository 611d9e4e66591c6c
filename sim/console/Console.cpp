/*
 * Sets up the simulated phone around the application and hands the console's commands to a shell.
 * The constructor reads the test cards, finds or installs the simulated radio, fills the location
 * and address book simulators, and links the back end, when there is one, to the readers' PIN keys
 * and the payment page. addTo then registers commands and states whose lambdas call back into this
 * console, so the console must outlive their use. The destructor detaches the page handler and
 * cuts the readers' links. Without a back end the same commands are still registered, and those
 * that need it answer with an error line.
 */
#include "sim/console/Console.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "platform/device/AddressBook.h"
#include "platform/device/Location.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WebView.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/console/ConsoleParts.h"
#include "sim/readers/corva/SimCorvaReader.h"
#include "sim/readers/zf200/SimZf200.h"
#include "sim/web/SimulatedSites.h"

// The console's making, its test cards and its commands in the shell. The commands live by neighbourhood: the
// radio readers' adapters and card replies (ReaderAdapters.cpp), the reader commands (ReaderCommands.cpp), the
// back-end and phone commands (BackendCommands.cpp).

namespace sim {

// Delivers one fixed position. addTo sends it once, and login, password, url and page send it
// again before they act, so the application has a position by the time it handles them.
void console::reportPosition() { dev::LocationSimulator::deliverLocations({{31.2304, 121.4737}}); }

using namespace console;

std::string Console::defaultCardsFile() {
#ifdef POS_SIM_CARDS_FILE
    return POS_SIM_CARDS_FILE;
#else
    // Without the build's macro the path is relative, so finding the cards depends on where the
    // program runs.
    return "sim/console/cards.json";
#endif
}

// An unreadable file, bad JSON or a missing "cards" array gives an empty list, not an error; the
// constructor turns that into a warning. A bad entry is skipped and the others are kept.
std::vector<TestCard> Console::readCards(const std::string& path) {
    std::vector<TestCard> out;
    auto bytes = fnd::Sandbox::readFile(path);
    if (!bytes) return out;
    auto doc = fnd::Json::read(fnd::ByteView(*bytes));
    if (!doc || !(*doc)["cards"].isArray()) return out;
    for (size_t i = 0; i < (*doc)["cards"].count(); ++i) {
        const fnd::Value& c = (*doc)["cards"][i];
        // The values are matched to TestCard by position, so their order must follow the struct's.
        // A card counts as having a chip when "chip" is a dictionary, even an empty one; its
        // contents are copied just below.
        TestCard card{c["name"].stringValue(), c["label"].stringValue(), c["pan"].stringValue(),
                      c["expiry"].stringValue(), c["serviceCode"].stringValue(), c["track2"].stringValue(),
                      c["chip"].isDictionary(), c["pin"].stringValue(), {}};
        if (const fnd::Dictionary* chip = c["chip"].dictionary()) card.chipRecord = *chip;
        // The expiry must be exactly four digits: "2812" passes, while "12/28" has five characters
        // and drops the card without a message. Label, service code, track 2 and PIN are not
        // checked here.
        if (card.name.empty() || !isDigits(card.pan) || card.expiry.size() != 4 || !isDigits(card.expiry)) continue;
        out.push_back(std::move(card));
    }
    return out;
}

// The back end is borrowed and may be null. The destructor does not delete it, and the page
// handler set below keeps the same pointer, so it must outlive the console.
Console::Console(BackendSimulator* backend, std::string cardsFile)
    : backend_(backend), cards_(readCards(cardsFile)) {
    // The radio the Bluetooth readers sit on: the one installed, or a new one.
    radio_ = std::dynamic_pointer_cast<SimBleRadio>(dev::BleBackend::installed());
    // The cast also gives null when the installed radio is of another kind, so a simulated one is
    // installed in that case too.
    if (!radio_) radio_ = SimBleRadio::install();
    // The simulated phone lets the application locate it (made before the application launches).
    dev::LocationSimulator::setAuthorizationStatus(dev::kAuthorizationAlways);
    // The map service finds the square the phone stands on for any of its positions.
    dev::LocationSimulator::setGeocodeProvider([](dev::Coordinate, dev::LocationSimulator::Answer answer) {
        // The coordinate is ignored: each lookup gets this one placemark, and gets it before the
        // provider returns.
        dev::Placemark square;
        square.locality = "上海市";
        square.subLocality = "黄浦区";
        square.thoroughfare = "人民大道";
        square.postalCode = "200003";
        // Shanghai is a municipality, so its province-level name and its city name are the same.
        square.addressDictionary = fnd::Dictionary{{"State", "上海市"}, {"City", "上海市"}};
        answer({square}, 0);
    });
    // A few invented people in the phone's address book, which the user lets the application read.
    dev::AddressBookSimulator::setPeople(
        {dev::Person{"伟", std::nullopt, "陈", {{dev::kPhoneLabelMobile, "137-1234-5678"}}},
         dev::Person{"静", std::nullopt, "周", {{dev::kPhoneLabelMobile, "+86 135 0000 2468"}}},
         dev::Person{"强", std::nullopt, "孙", {{dev::kPhoneLabelMobile, "139 8765 4321"}, {dev::kPhoneLabelWork, "010-66668888"}}}});
    dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookAuthorized);
    // An empty list is not fatal: findCard then returns null for any name and cardNames gives
    // "(none)".
    if (cards_.empty()) fnd::Log::warning("console", "no test cards in " + cardsFile);
    // The back end shares the PIN keys of the simulated readers that take the PIN on their pad, and reads
    // their PIN blocks with them.
    if (backend_) {
        backend_->setReaderPinKey("ZF_ZF200", SimZf200::testKey());
        // These three reader kinds share one key; each needs its own entry because the back end is
        // given keys by kind.
        for (const char* corva : {"CORVA_DFB", "CORVA_PRINT", "CORVA_BTDFB"})
            backend_->setReaderPinKey(corva, SimCorvaReader::testPinKey());
        backend_->setReaderPinKey("V50", v50MasterKey());
    }
    // The card-not-present partner takes the payment on its page and tells the back end, which then holds
    // the order paid when the application asks.
    if (auto sites = std::dynamic_pointer_cast<SimulatedSites>(ui::WebView::pageSource()); sites && backend_) {
        // The simulated sites must already be the page source here, or no handler is set. The
        // lambda holds the back end's pointer, not the console.
        sites->setVisitHandler([backend = backend_](const std::string& url) { backend->noCardPagePaid(url); });
    }
}

Console::~Console() {
    // The page source can outlive the console, so the handler goes first; a later page visit then
    // cannot reach a back end that is gone.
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
    // The argument is the PIN itself, hence the secret flag; login and password carry it too.
    shell.addCommand("pin", "pin <digits>            the PIN on the reader's pad",
                     [this](const std::string& a, std::ostream& out) { pin(a, out); }, ui::Shell::kSecretArgument);
    shell.addCommand("reader", "reader silent|garble|drop|normal   how the current reader (jack or radio) answers",
                     [this](const std::string& a, std::ostream& out) { reader(a, out); });
    shell.addCommand("firmware", "firmware [reader] old|current   the firmware a ZENTA reader runs",
                     [this](const std::string& a, std::ostream& out) { firmware(a, out); });
    shell.addCommand("backend", backendUsage() + "   " + backendHelp(),
                     [this](const std::string& a, std::ostream& out) { backend(a, out); });
    // Values outside the log's list of harmless fields appear by length only: an 11-character one
    // reads "(11 characters, not shown)".
    shell.addCommand("log", "log                     the back end's request log (card data and PINs not shown)",
                     [this](const std::string&, std::ostream& out) { log(out); });
    shell.addCommand("login", "login [mobile]          a demo account of the simulator (the first unless named) into the "
                     "login screen, then 登录",
                     [this](const std::string& a, std::ostream& out) { login(a, out); }, ui::Shell::kSecretArgument);
    // Paying a code that is on screen also keeps it, replacing the one scanned before.
    shell.addCommand("wallet", "wallet scan|pay         the buyer's wallet scans the Alipay QR code shown on screen and "
                     "keeps it; pays it, or with none shown the one it kept",
                     [this](const std::string& a, std::ostream& out) { wallet(a, out); });
    shell.addCommand("back", "back                    (a page that hides its bars) the page's own 关闭",
                     [this](const std::string&, std::ostream& out) { closePage(out); });
    shell.addCommand("password", "password <field>        the logged-in user's password (a demo account's) typed into the field",
                     [this](const std::string& a, std::ostream& out) { password(a, out); }, ui::Shell::kSecretArgument);
    shell.addCommand("url", "url <text>              hands a URL to the application",
                     [this](const std::string& a, std::ostream& out) { url(a, out); });
    // Only the first space separates, so "page f a b" calls f with "a b".
    shell.addCommand("page", "page <function> [argument]   the shown page calls qmpay.<function>",
                     [this](const std::string& a, std::ostream& out) { page(a, out); });
    shell.addCommand("scan", "scan <text>             the QR code of the text before the phone's camera",
                     [this](const std::string& a, std::ostream& out) { scan(a, out); });
    // Offering a code the order already has replaces its label.
    shell.addCommand("offer", "offer <code> <label>    adds a way of paying to the current order",
                     [this](const std::string& a, std::ostream& out) { offer(a, out); });
    shell.addCommand("photo", "photo <w>x<h>           the picture the phone's camera takes next",
                     [this](const std::string& a, std::ostream& out) { photo(a, out); });
    shell.addCommand("authen", "authen <flag>           the demo account's real-name state, seen at its next login",
                     [this](const std::string& a, std::ostream& out) { authen(a, out); });
    shell.addCommand("confirm", "confirm yes|no          the amount shown on a ZazuDad reader, at the reader (no: its Cancel)",
                     [this](const std::string& a, std::ostream& out) { confirm(a, out); });
    shell.addCommand("receipt", "receipt                 the receipts the reader's printer printed",
                     [this](const std::string&, std::ostream& out) { receipt(out); });
    shell.addCommand("messages", "messages                the text messages the phone sent",
                     [this](const std::string&, std::ostream& out) { messages(out); });
    shell.addState("reader",
                   "wait for reader <reader> plugged|connected|unplugged|on|linked|off|pin|amount|printed <n>   until"
                   " the reader is so (connected, linked: the application found it; pin: its pad asks for the PIN;"
                   " amount: it shows one to confirm)",
                   [this](const std::string& a, std::ostream& state) { return readerIs(a, state); });
    // Hang, lose and hold each store the back end's count when given, and the state is true once
    // the count passes it: stored at 2, it needs 3. Without that command first it stays false.
    shell.addState("backend",
                   "wait for backend answered|lost|hung|held   until every request the application sent has its "
                   "answer; until the payment `backend lose` named was taken; until the payment `backend hang` named "
                   "is held; until the payment `backend hold` named was taken and its answer is held",
                   [this](const std::string& a, std::ostream& state) { return backendIs(a, state); });
}

// Matches the whole name exactly; among duplicates the first in the file wins. The pointer leads
// into cards_, so it holds only while that list is unchanged, and callers must check for null.
const TestCard* Console::findCard(const std::string& name) const {
    for (const auto& c : cards_)
        if (c.name == name) return &c;
    return nullptr;
}

std::string Console::cardNames() const {
    std::string out;
    for (const auto& c : cards_) out += (out.empty() ? "" : ", ") + c.name;
    return out.empty() ? "(none)" : out;
}

}  // namespace sim
