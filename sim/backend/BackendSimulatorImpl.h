#pragma once
// The simulator's state behind BackendSimulator, in the parts its files keep, each the state of one file:
// the servers (BackendServers.cpp), the request log (BackendRequests.cpp), the orders (BackendOrders.cpp), the
// users (BackendUsers.cpp), the money (BackendMoney.cpp), the PIN tries (BackendPinTries.cpp) and the charge
// faults (BackendFaults.cpp). One lock, `m`, guards all of it; `paying` is taken before it, never while holding it.
// Only the simulator's own files include this.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Thread.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/KeptFiles.h"

namespace httplib {
class SSLServer;
class ThreadPool;
}  // namespace httplib

namespace sim {

inline constexpr const char* kApiPath = "/unifiedAction.do";
inline constexpr const char* kNewsPrefix = "/newsManagePlatform/";
// The goods pictures of the mall, served beside the news service.
inline constexpr const char* kPicturePath = "/PicService/ebpic.do";

inline bool allDigits(const std::string& s, size_t n) {
    if (s.size() != n) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The list of the accounts' file the cards' wrong PIN tries are kept in, each card by its keyed digest.
inline constexpr const char* kKeptPinTriesList = "cardPinTries";
// The list earlier runs kept the tries in, by a digest under no key ("card"), which a few million digests of likely
// card numbers would give back: it is read as no tries and leaves the file.
inline constexpr const char* kKeptUnkeyedPinTriesList = "pinTries";

// The money of an account, as the accounts keep it.
struct KeptAccount {
    std::string mobileNo;
    long long balance = 0;  // fen
    long long points = 0;   // hundredths
};

// The business codes of the ticket payments, whose payment orders carry the ticket order's number.
inline constexpr const char* kTrainMerchantId = "0004000004";
inline constexpr const char* kPlaneMerchantId = "0001000005";

// How the numbers of a series are written and kept: the key of its next number in "order-numbers.json", the letters
// before the digits, the fewest digits, its first number, and the merchant whose payment orders carry its numbers
// as their description (none: its numbers are the ids of orders).
struct NumberForm {
    NumberSeries series;
    const char* key;
    std::string_view prefix;
    size_t digits;
    uint64_t first;
    const char* carrier;
};
inline constexpr NumberForm kNumberForms[] = {
    {NumberSeries::Order, "nextOrder", "SIM", 12, 1, nullptr},
    {NumberSeries::AssetsBatch, "nextAssetsBatch", "ZC", 8, 1, nullptr},
    {NumberSeries::TrainOrder, "nextTrainOrder", "T", 11, 20261200001, kTrainMerchantId},
    {NumberSeries::PlaneOrder, "nextPlaneOrder", "A", 11, 20261200001, kPlaneMerchantId},
    {NumberSeries::MallOrder, "nextMallOrder", "MO", 6, 1, nullptr},
};
inline constexpr size_t kNumberSeriesCount = std::size(kNumberForms);
// A next number at or past this one cannot be issued: the number after it could not be kept.
inline constexpr uint64_t kNoNumberLeft = uint64_t(std::numeric_limits<int64_t>::max());

namespace parts {

// The two servers, the API's and the news service's, and their accept loops.
struct Servers {
    std::unique_ptr<httplib::SSLServer> api;
    std::unique_ptr<httplib::SSLServer> news;
    std::unique_ptr<httplib::ThreadPool> acceptors;
    int apiPort = 0;
    int newsPort = 0;
    bool running = false;
};

// What the simulator answers by and what it received: the handler tables, the scripts over them, and every
// request as it was read, with the text-message codes used up.
struct RequestLog {
    std::map<std::string, BackendSimulator::Handler> handlers;
    std::map<std::string, BackendSimulator::NewsHandler> newsHandlers;
    std::map<std::string, std::deque<ScriptedReply>> scripts;
    std::vector<BackendRequest> log;
    std::map<std::string, size_t> mobileMacsUsed;  // mobile number -> codes sent to it that are used up
};

// The keys of the next numbers, by kNumberForms.
inline std::vector<std::string> numberKeys() {
    std::vector<std::string> keys;
    for (const NumberForm& form : kNumberForms) keys.emplace_back(form.key);
    return keys;
}

inline std::vector<std::string> ordersFileKeys() {
    std::vector<std::string> keys = numberKeys();
    keys.insert(keys.end(), {"orders", "alipayOrders"});
    return keys;
}

// The simulator's hold on its order directory: one simulator at a time keeps its files there, from its making to
// its end. A lock on "simulator.lock" in it (flock), a plain file naming the process holding it. A directory that
// cannot be locked (the lock's place taken by a link, a pipe or a directory, or no file made there) is refused as
// one in use is: a simulator that cannot lock its folder keeps nothing there and does not start.
struct FolderLock {
    explicit FolderLock(const std::string& directory);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Another simulator holds the directory, or no lock can be made in it.
    bool refused() const { return !holder.empty() || !unlockable.empty(); }
    int fd = -1;
    bool foundBefore = false;  // the lock was there before: a simulator used the directory
    std::string holder;      // when another holds it: the process that does, as its lock file names it
    std::string unlockable;  // when no lock can be made: why
};

// The orders and the Alipay orders, kept in "orders.json" with the next number of each series, kept also in a file
// of its own ("order-numbers.json") so that no file set aside or removed makes the numbers go back, and the validity
// of the QR pre-orders made.
struct Orders {
    explicit Orders(const std::string& directory)
        : ordersFile(directory, "orders.json", "orders", ordersFileKeys()),
          numbersFile(directory, "order-numbers.json", "order numbers", numberKeys()) {
        for (size_t i = 0; i < kNumberSeriesCount; ++i) next[i] = kNumberForms[i].first;
    }
    std::map<std::string, SimulatedOrder> orders;
    std::vector<SimulatedAlipayOrder> alipayOrders;  // in the order they were made
    // The next number of each series, by kNumberForms; kNoNumberLeft or beyond: none is left.
    std::array<uint64_t, kNumberSeriesCount> next{};
    // A kept file told where the numbers had come to (read, or legible where it did not read).
    bool numbersKnown = false;
    std::optional<std::chrono::seconds> qrValidity;  // set by setQrValidity(), else the setting's
    kept::KeptFile ordersFile;
    kept::KeptFile numbersFile;
};

// The users, their sessions, and the switches and help texts they are sent.
struct Users {
    std::map<std::string, SimulatedUser> users;
    std::map<std::string, std::string> sessions;  // token -> mobile number
    std::map<std::string, SimulatedSwitch> switches;
    std::map<std::string, SimulatedHelpText> helpTexts;
};

// The money of every account the simulator knows of, kept or added in this run, kept in "accounts.json", and the
// payments taken, kept in "trades.json".
struct Money {
    explicit Money(const std::string& directory)
        : accountsFile(directory, "accounts.json", "accounts", {"accounts", kKeptPinTriesList, kKeptUnkeyedPinTriesList}),
          tradesFile(directory, "trades.json", "trade records", {"trades"}) {}
    std::map<std::string, KeptAccount> accounts;
    bool moneyUnread = false;            // the kept accounts did not read, and are not mended yet
    std::vector<SimulatedTrade> trades;  // oldest first
    kept::KeptFile accountsFile;
    kept::KeptFile tradesFile;
};

// The cards presented to simulated readers, the readers' PIN keys, and the wrong PIN tries in a row of each
// card, by its keyed digest (kPinTriesAllowed and over: blocked), kept with the accounts.
struct PinTries {
    struct PresentedCard {
        std::string number;
        std::string pin;
    };
    // The card last presented (its PIN alone when the console gives no number).
    std::optional<std::string> presentedCardPin;
    std::optional<std::string> presentedCardNumber;
    // The cards presented with their numbers since the last card known by its PIN alone, oldest first, each once.
    std::vector<PresentedCard> presentedCards;
    std::map<std::string, fnd::Bytes> readerPinKeys;  // by reader type
    std::map<std::string, int> wrongPinTries;
    bool unkeyedTriesRead = false;  // the accounts' file held tries by a digest under no key, dropped
};

// The fault for the next charge, and what waits on each fault: the charges that met it, the releases so far (an
// answer waits for the first release after its request was recorded, so a release made as soon as the request
// shows in the log frees it), the clients whose answers wait meanwhile and how many answers wait. Each client's
// request is held meanwhile, so that a test world does not wait for a reply that is not coming; a release ends the
// holds at once, before the replies go, so that the world waits for them. A scripted hang waits on Hang.
struct Faults {
    struct FaultWait {
        size_t met = 0;
        uint64_t epoch = 0;
        std::vector<std::unique_ptr<fnd::OutsideHold>> clients;
        size_t waiting = 0;
    };
    std::optional<ChargeFault> chargeFault;
    std::array<FaultWait, 3> faultWaits;  // by ChargeFault
    FaultWait& waitOf(ChargeFault fault) { return faultWaits[size_t(fault)]; }
    std::condition_variable released;
    bool stopping = false;
};

}  // namespace parts

struct BackendSimulator::Impl : parts::FolderLock,
                                parts::Servers,
                                parts::RequestLog,
                                parts::Orders,
                                parts::Users,
                                parts::Money,
                                parts::PinTries,
                                parts::Faults {
    explicit Impl(BackendConfig c);
    ~Impl();

    BackendConfig config;
    mutable std::mutex m;
    std::recursive_mutex paying;  // payingLock()

    // The request log (BackendRequests.cpp).
    std::optional<ScriptedReply> takeScript(const std::string& name);
    void record(BackendRequest request);
    Answer answerOf(const ScriptedReply& s);
    Answer tooLarge(const std::string& peer) const;
    Answer recordScripted(BackendRequest request, const ScriptedReply& s);
    bool openSecretFields(BackendRequest& req, std::string& problem);

    // The orders (BackendOrders.cpp); the keeping ones are called with `m` held.
    void loadOrders();
    // The next numbers follow every number the kept files name: after the orders and the trades are read.
    void loadOrderNumbers();
    void keepOrders() const;
    void keepNumbers() const;
    // The series is past the number of the id (of its form, whatever its length); nothing when it is not of its form.
    void followIssued(const NumberForm& form, std::string_view id);
    bool followKeptNext(const fnd::Value& file);
    void followLegible(std::string_view text);
    std::optional<std::string> issue(NumberSeries series);
    static bool paysFor(const SimulatedOrder& payment, const SimulatedOrder& held);
    void tieToHeldOrder(SimulatedOrder& order);

    // The money (BackendMoney.cpp).
    void loadAccounts();
    void loadTrades();
    void keepAccount(const SimulatedUser& user);
    void keepAccounts() const;
    void keepTrades() const;

    // The PIN tries (BackendPinTries.cpp), kept in the accounts' file.
    std::string pinCard(const std::string& cardNumber) const;
    std::optional<std::map<std::string, int>> readPinTries(const fnd::Value& file);
    fnd::Value keptPinTries() const;
    // The presented card a card request's card data carries (under the lock): the one whose number it holds, the
    // latest such; the last card presented when it holds none's (a reader that sends the number encrypted).
    struct RequestCard {
        std::optional<std::string> number;
        std::optional<std::string> pin;
    };
    RequestCard requestCard(const std::string& cardInfo) const;

    // The faults (BackendFaults.cpp).
    std::optional<ChargeFault> takeChargeFault(const std::string& name);
    void waitOn(Answer& a, ChargeFault fault);
    void meet(Answer& a, ChargeFault fault);
    void release(std::initializer_list<ChargeFault> faults);
    void waitWhileHeld(const Answer& a, const std::string& peer);
};

// Keeps a settling charge's outcome for the payer's trade records (BackendMoney.cpp).
void noteTrade(BackendSimulator& backend, BackendSimulator::Impl& d, const BackendRequest& req, const BackendReply& reply);

}  // namespace sim
