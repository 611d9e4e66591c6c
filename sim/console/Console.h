#pragma once
// The simulated world at the shell user's hand, beside the application: readers plugged into the simulated
// jack, test cards swiped on them, reader faults, and what the back-end simulator answers. Each command
// runs on the main thread between loop turns, like every shell command, and reports in one line.
//
//   sim::Console console(backend.get());
//   console.addTo(shell);   // readers, plug, unplug, power, cards, swipe, insert, pin, reader, firmware,
//                           // confirm, receipt, backend, log, url, scan, offer, photo, authen, page,
//                           // login, password, wallet,
//                           // and the states a step waits for: "wait for reader <reader> <state>" and
//                           // "wait for backend answered"
//
// Jack readers go into the one simulated jack; radio readers sit on the simulated Bluetooth LE radio, where
// `power <reader> on` makes one advertise to the application's scan and `off` cuts it mid-read.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "sim/audio/Jack.h"
#include "sim/ble/SimPeripheral.h"
#include "sim/readers/zf200/SimZf200.h"

namespace ui {
class Shell;
}

namespace sim {

class BackendSimulator;
class SimBleRadio;
class SimCorvaAudioReader;
class SimCorvaReader;
class PoseeyReader;
namespace zenta {
class ZentaAudioReader;
class ZentaTlvBrain;
class ZentaPadSwiperBrain;
class ZentaChipSwipe0Brain;
}  // namespace zenta

// One test card of the card file: nothing else in the simulator holds a card number.
struct TestCard {
    std::string name;
    std::string label;
    std::string pan;
    std::string expiry;       // YYMM
    std::string serviceCode;
    std::string track2;
    bool chip = false;
    std::string pin;
    fnd::Dictionary chipRecord;  // the chip's data objects, tag to hexadecimal value, in the file's order
};

// A reader on the simulated radio, made when first switched on: the card and PIN commands act on it.
class RadioReader {
public:
    virtual ~RadioReader() = default;
    virtual std::shared_ptr<SimPeripheral> peripheral() const = 0;
    // The service the reader advertises.
    virtual const char* service() const = 0;
    // Each gives an empty text when done, else the one-line reason it cannot.
    virtual std::string swipe(const TestCard& card) = 0;
    virtual std::string insert(const TestCard& card) = 0;
    virtual std::string pin(const std::string& digits) = 0;
    // Whether the reader's pad asks for the PIN now, as the person at it sees the prompt; false without a pad.
    virtual bool padAsksForPin() const = 0;
};

class Console {
public:
    enum class Fault { Normal, Silent, Garble, Drop };

    // Made before the application launches, added to the shell after. `backend` may be null (no embedded
    // simulator): the back-end commands then say so.
    explicit Console(BackendSimulator* backend, std::string cardsFile = defaultCardsFile());
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    static std::string defaultCardsFile();
    // The cards of a card file; empty when it does not read.
    static std::vector<TestCard> readCards(const std::string& path);
    // A test card as the simulated zf200 reads it (its track with the 'D' separator, its chip's tags).
    static SimZf200::Card zf200Card(const TestCard& card);

    void addTo(ui::Shell& shell);

    // The commands, each writing its report to `out` (public for the tests and the shell table).
    void readers(std::ostream& out) const;
    // Whether the reader is in the state named ("<reader> <state>"), for a step that waits for it: a jack reader
    // "plugged", "connected" (the application detected it) or "unplugged" (out of the jack, and the
    // application no longer detects a reader); a radio reader "on", "linked" (the application holds its link)
    // or "off"; a ZazuDad reader "amount" (it shows an amount and waits for `confirm`); a reader with a printer
    // "printed <n>" (n receipts printed whole). Writes the reader's state as
    // it stands, or a line starting with "!" when the reader or state is unknown.
    bool readerIs(const std::string& arg, std::ostream& state);
    // Whether the back end is in the state named, for a step that waits for it: "answered" when every request
    // the application sent has had its answer (or its time-out) and the application has taken it, pictures
    // for its image views included. Writes how many are still out.
    // "lost" when the payment the last `backend lose` named was taken and its answer lost; "held" when the
    // payment the last `backend hold` named was taken and its answer is held (until `backend release`).
    bool backendIs(const std::string& arg, std::ostream& state) const;
    void plug(const std::string& arg, std::ostream& out);
    void unplug(std::ostream& out);
    void power(const std::string& arg, std::ostream& out);
    void cards(std::ostream& out) const;
    void swipe(const std::string& arg, std::ostream& out);
    void insert(const std::string& arg, std::ostream& out);
    void pin(const std::string& arg, std::ostream& out);
    void reader(const std::string& arg, std::ostream& out);
    void backend(const std::string& arg, std::ostream& out);
    // "backend " and the back-end commands with their arguments, as the usage line, `help` and the README write
    // them; and what `help` says they do.
    static std::string backendUsage();
    static std::string backendHelp();
    // Which firmware a ZENTA chip reader runs: "current" speaks TLV messages, "old" the older core's commands
    // (a jack reader from its next plug, a radio reader from when it is next switched on).
    void firmware(const std::string& arg, std::ostream& out);
    void log(std::ostream& out) const;
    void url(const std::string& arg, std::ostream& out);
    // The shown page calls qmpay.<function>(argument), as its own code would once the application injected
    // the object: the message comes from the function's definition in the injected script.
    void page(const std::string& arg, std::ostream& out);
    // The message text qmpay.<function>(argument) sends, read from the newest injected script that defines
    // the function; nothing when none does.
    static std::optional<std::string> pageMessage(const std::vector<std::string>& scripts, std::string_view function,
                                                  std::string_view argument);
    // The QR code of the text, as a frame of the back camera, to every capture running on it.
    void scan(const std::string& arg, std::ostream& out);
    void offer(const std::string& arg, std::ostream& out);
    // The ZazuDad readers on the radio: the amount shown confirmed or refused at the reader, or a read waiting for
    // the card or the keypad's PIN cancelled by a refusal (with nothing shown, a line starting with "!", and
    // nothing kept for a later amount); the receipts the printer of the current reader (the M361, the Corva
    // corva3) printed, as lines of text.
    void confirm(const std::string& arg, std::ostream& out);
    void receipt(std::ostream& out);
    // The text messages the phone sent through its composer: recipients and text, one line each.
    void messages(std::ostream& out) const;
    // The demo back end's accounts the settings name: the demo account ("backend.sim.demoUser") and a second
    // one ("backend.sim.secondUser"), each a mobile number and its password (made per sandbox, so that a script
    // cannot know it).
    struct DemoAccount {
        std::string mobileNo;
        std::string password;
    };
    static std::vector<DemoAccount> demoAccounts();
    // Types a demo account into the login screen and logs in: the one of the number, else the first.
    void login(const std::string& mobileNo, std::ostream& out);
    // "scan": the buyer's wallet reads the QR code shown on screen and keeps it (in the sandbox, across a restart of
    // the application); "pay": it pays the order the code shown names, or with none shown the code it kept.
    void wallet(const std::string& arg, std::ostream& out);
    // The logged-in user's password (one of the demo accounts; before a login, the demo account's) typed into
    // the named field (never echoed).
    void password(const std::string& field, std::ostream& out);
    // `back` on a page that hides its bars: the page's own "关闭".
    void closePage(std::ostream& out);
    // The picture the phone's camera takes next, of that size in pixels ("1500x900"): a card-like pattern.
    void photo(const std::string& arg, std::ostream& out);
    // The demo account's real-name state in the back end ("0" to "9"), which the application sees at its next
    // login.
    void authen(const std::string& arg, std::ostream& out);

    // What passes between the phone and the current reader, as it goes (each command the reader hears, each
    // reply it sends), on the reader's link: the radio readers', the Corva and ZENTA jack readers'. Called on the
    // link's thread before a fault is applied to the message, so a `reader` command given from it is met by that
    // message. Empty: nothing is told.
    using LinkTap = std::function<void(bool fromReader, const fnd::Bytes& data)>;
    void setLinkTap(LinkTap tap);

    // The plugged ZENTA reader's brain (tests read what the reader heard); none when another is plugged.
    std::shared_ptr<zenta::ZentaTlvBrain> zentaEmvBrain() const { return zentaTlv_; }
    std::shared_ptr<zenta::ZentaPadSwiperBrain> zentaSwipeBrain() const { return zentaSwiper_; }
    std::shared_ptr<zenta::ZentaChipSwipe0Brain> zentaOldFirmwareBrain() const { return zentaOld_; }

    // A simulated reader this build can plug in.
    struct ReaderKind;

private:
    struct BackendCommand;
    static const std::vector<BackendCommand>& backendCommands();
    // `backend qr-validity <seconds>`: the back end's validity of QR codes made from now, and the phone's.
    void qrValidity(int seconds, std::ostream& out);
    const ReaderKind* findReader(const std::string& name) const;
    const TestCard* findCard(const std::string& name) const;
    std::string readerNames() const;
    std::string cardNames() const;
    void applyFault();
    // The fault on the radio readers' links: every reply of a radio reader stays away, is garbled or is cut.
    void applyRadioFault();
    static SimPeripheral::ReplyFault replyFault(Fault fault);
    // The card given to the jack Corva: empty when it took it, else the console's word why not.
    std::string loadCard(const TestCard& card);
    // Tells the back end which test card the readers were given, for its PIN check.
    void presented(const TestCard& card);
    // The radio reader of a radio row, made on first use.
    RadioReader& radioReader(const ReaderKind& kind);
    // The firmware chosen for a ZENTA reader, and whether a ZazuDad reader already made runs the other one
    // (until it is next switched on).
    bool chosenOldFirmware(const ReaderKind& kind) const;
    bool firmwareChanged(const ReaderKind& kind) const;
    void switchRadio(const ReaderKind& kind, bool on);
    // The reader the card commands act on: the last plugged or switched on, else the plugged jack reader.
    const ReaderKind* current() const { return current_ ? current_ : plugged_; }
    // The ZENTA readers: plugging, the card at the reader, and the fault mode. A card the reader does not read
    // (its read has its card) gives the console's word for it; empty when it was taken.
    void plugZenta(const ReaderKind& kind, const TestCard* card);
    std::string zentaSwipe(const TestCard& card);
    std::string zentaInsert(const TestCard& card);
    void applyZentaFault();

    BackendSimulator* backend_;
    std::vector<TestCard> cards_;
    std::shared_ptr<Jack> jack_ = Jack::create();
    const ReaderKind* plugged_ = nullptr;
    const ReaderKind* current_ = nullptr;
    std::shared_ptr<SimBleRadio> radio_;
    std::map<const ReaderKind*, std::unique_ptr<RadioReader>> radioReaders_;
    // Radio readers replaced by one of the other firmware: off, their peripherals still on the radio.
    std::vector<std::unique_ptr<RadioReader>> retiredReaders_;
    std::map<const ReaderKind*, bool> poweredOn_;
    std::shared_ptr<SimCorvaAudioReader> corva_;
    std::shared_ptr<SimCorvaReader> corvaPrinter_;  // the Corva reader with a printer last plugged
    std::shared_ptr<PoseeyReader> poseey_;
    Fault fault_ = Fault::Normal;
    std::shared_ptr<zenta::ZentaAudioReader> zenta_;
    std::shared_ptr<zenta::ZentaTlvBrain> zentaTlv_;
    std::shared_ptr<zenta::ZentaPadSwiperBrain> zentaSwiper_;
    std::shared_ptr<zenta::ZentaChipSwipe0Brain> zentaOld_;
    std::shared_ptr<struct ZentaSwipeModel> zentaSwipeModel_;
    LinkTap linkTap_;
    std::map<std::string, bool> oldFirmware_;  // by reader name, from its next plug or switching on
    std::optional<std::string> declineCode_;   // the back end declines card payments with it until changed
    std::optional<size_t> lostBefore_;         // the back end's lost payments when `backend lose` was given
    std::optional<size_t> hungBefore_;         // the back end's held payments when `backend hang` was given
    std::optional<size_t> heldBefore_;         // the back end's payments held answered when `backend hold` was given
};

}  // namespace sim
