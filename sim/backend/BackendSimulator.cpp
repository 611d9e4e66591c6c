#include "sim/backend/BackendSimulator.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Thread.h"
#include "platform/media/BitmapContext.h"
#include "platform/media/ImageCodec.h"
#include "sim/backend/FieldBlocks.h"
#include "sim/backend/KeptFiles.h"
#include "sim/backend/ReaderPinBlocks.h"
#include "sim/backend/TradeWays.h"

namespace sim {

using fnd::Log;

namespace {

constexpr std::string_view kTag = "BackendSimulator";
constexpr const char* kApiPath = "/unifiedAction.do";
constexpr const char* kNewsPrefix = "/newsManagePlatform/";
// The goods pictures of the mall, served beside the news service.
constexpr const char* kPicturePath = "/PicService/ebpic.do";
constexpr auto kHangLimit = std::chrono::seconds(30);

// The root attributes of a request, in the order the client writes them.
constexpr const char* kRootAttributes[] = {"application", "version",     "osType",     "clientType", "appUser",
                                           "userIP",      "mobileSerialNum", "c_latitude", "c_longitude", "c_area",
                                           "c_postcode",  "phone",       "token"};

bool isLoopback(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

bool allDigits(const std::string& s, size_t n) {
    if (s.size() != n) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool looksEncrypted(const std::string& s) {
    if (s.size() != 256) return false;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string peerOf(const httplib::Request& req) { return req.remote_addr + ":" + std::to_string(req.remote_port); }

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

// The listening sockets may take a port whose earlier connections still linger (a restart on the same
// ports), but never share one with another listener: the library's default would let a second simulator
// bind the same port, and clients would reach either of them.
void exclusiveListener(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Binds a server to the port (0: one the system chooses); the port, or -1 with the reason.
int bindServer(httplib::Server& server, const std::string& host, int port, std::string& reason) {
    errno = 0;
    const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound > 0) return bound;
    const int error = errno;
    const std::string where = urlHost(host) + ":" + std::to_string(port);
    reason = error == EADDRINUSE ? "port " + where + " is in use by another program"
                                 : "cannot listen on " + where + (error ? std::string(": ") + std::strerror(error) : "");
    return -1;
}

// A bound server that is not to serve: its listening socket is closed only through its accept loop.
void closeBound(httplib::Server& server) {
    std::atomic<bool> ended = false;
    httplib::ThreadPool loop(1);
    loop.enqueue([&] {
        server.listen_after_bind();
        ended = true;
    });
    while (!server.is_running() && !ended) std::this_thread::yield();
    server.stop();
    loop.shutdown();
}

// Whether a listener could bind 127.0.0.1:port now (nothing else listens there).
bool loopbackPortFree(int port) {
    if (port <= 0 || port > 65535) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// The ports the last embedded simulator on the key directory listened on ("ports.json" beside the orders).
constexpr const char* kPortsFile = "/ports.json";

// The port of a URL replaced (or added), when its host is loopback; nothing otherwise.
std::optional<std::string> onLoopbackPort(const std::string& url, int port) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    const size_t hostStart = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", hostStart), url.size());
    size_t hostEnd = end;
    if (url.compare(hostStart, 1, "[") == 0) {
        hostEnd = url.find(']', hostStart);
        if (hostEnd == std::string::npos || hostEnd > end) return std::nullopt;
        ++hostEnd;
    } else if (const size_t colon = url.find(':', hostStart); colon < end) {
        hostEnd = colon;
    }
    std::string host = url.substr(hostStart, hostEnd - hostStart);
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    if (!isLoopback(host)) return std::nullopt;
    return url.substr(0, hostEnd) + ":" + std::to_string(port) + url.substr(end);
}

}  // namespace

std::optional<std::pair<int, int>> keptPorts(const std::string& directory) {
    const auto bytes = fnd::Sandbox::readFile(directory + kPortsFile);
    const auto kept = bytes ? fnd::Json::read(std::string(bytes->begin(), bytes->end())) : std::nullopt;
    if (!kept || !kept->isDictionary()) return std::nullopt;
    const auto api = (*kept)["apiPort"].integer(), news = (*kept)["newsPort"].integer();
    // The numbers are checked as read, before they are narrowed: a port past the int range is no port.
    const auto isPort = [](const std::optional<int64_t>& n) { return n && *n >= 1 && *n <= 65535; };
    if (!isPort(api) || !isPort(news)) return std::nullopt;
    return std::pair{int(*api), int(*news)};
}

BackendConfig BackendConfig::fromPki(const TestPki& pki, std::string signKey) {
    BackendConfig c;
    c.signKey = std::move(signKey);
    c.serverCertPem = pki.serverCertPem;
    c.serverKeyPem = pki.serverKeyPem;
    c.cardKeyPem = pki.cardKeyPem;
    c.registKeyPem = pki.registKeyPem;
    c.noCardKeyPem = pki.noCardKeyPem;
    return c;
}

std::optional<BackendConfig> BackendConfig::fromSettings() {
    const auto& settings = fnd::Settings::current();
    auto pki = TestPki::readFrom(settings.text("backend.sim.keyDirectory").value_or(""));
    if (!pki) return std::nullopt;
    BackendConfig c = fromPki(*pki, settings.text("protocol.signKey").value_or(""));
    c.apiPort = int(settings.integer("backend.sim.apiPort").value_or(0));
    c.newsPort = int(settings.integer("backend.sim.newsPort").value_or(0));
    if (auto limit = settings.integer("backend.sim.maxBodyBytes"); limit && *limit > 0) c.maxBodyBytes = size_t(*limit);
    c.orderDirectory = settings.text("backend.sim.keyDirectory").value_or("");
    return c;
}

std::optional<std::string> BackendRequest::field(std::string_view key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return std::nullopt;
}

bool BackendRequest::arrivedEncrypted(std::string_view key) const {
    for (const auto& k : decrypted) {
        if (k == key) return true;
    }
    return false;
}

std::optional<std::string> BackendRequest::attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes) {
        if (k == key) return v;
    }
    return std::nullopt;
}

ScriptedReply ScriptedReply::of(BackendReply reply) {
    ScriptedReply s;
    s.kind = Kind::Reply;
    s.reply = std::move(reply);
    return s;
}

ScriptedReply ScriptedReply::raw(int status, std::string body, std::string contentType) {
    ScriptedReply s;
    s.kind = Kind::Raw;
    s.status = status;
    s.body = std::move(body);
    s.contentType = std::move(contentType);
    return s;
}

ScriptedReply ScriptedReply::drop() {
    ScriptedReply s;
    s.kind = Kind::Drop;
    return s;
}

ScriptedReply ScriptedReply::hang() {
    ScriptedReply s;
    s.kind = Kind::Hang;
    return s;
}

ScriptedReply ScriptedReply::hang(BackendReply reply) {
    ScriptedReply s;
    s.kind = Kind::Hang;
    s.reply = std::move(reply);
    return s;
}

namespace {

// A moment kept as a date (seconds since 1970) as a time of the simulator's clock, and back: a QR's validity runs
// on across a restart by the wall clock.
fnd::TimePoint timeOfDate(double seconds) {
    const std::chrono::duration<double> ahead(seconds - fnd::Clock::date().secondsSince1970);
    return fnd::Clock::now() + std::chrono::duration_cast<fnd::Duration>(ahead);
}
double dateOfTime(fnd::TimePoint t) {
    return fnd::Clock::date().secondsSince1970 + std::chrono::duration<double>(t - fnd::Clock::now()).count();
}

// The money of an account, as the accounts keep it.
struct KeptAccount {
    std::string mobileNo;
    long long balance = 0;  // fen
    long long points = 0;   // hundredths
};

// The wrong PIN tries in a row of a card, by the digest of its number.
struct KeptPinTries {
    std::string card;
    long long wrong = 0;
};

// The fields of each kind of kept record. An order's fields but its id may be absent (an order kept by hand names
// what it needs); kept money is read whole and in range or not at all.
const kept::Field<SimulatedOrder> kOrderFields[] = {
    {.key = "orderId", .member = &SimulatedOrder::orderId, .nonEmpty = true},
    {.key = "mobileNo", .member = &SimulatedOrder::mobileNo, .required = kept::kMayBeAbsent},
    {.key = "merchantId", .member = &SimulatedOrder::merchantId, .required = kept::kMayBeAbsent},
    {.key = "productId", .member = &SimulatedOrder::productId, .required = kept::kMayBeAbsent},
    {.key = "orderDesc", .member = &SimulatedOrder::orderDesc, .required = kept::kMayBeAbsent},
    {.key = "amount", .member = &SimulatedOrder::amount, .required = kept::kMayBeAbsent},
    {.key = "status", .member = &SimulatedOrder::status, .required = kept::kMayBeAbsent},
    {.key = "paidAt", .member = &SimulatedOrder::paidAt, .required = kept::kMayBeAbsent},
};

const kept::Field<SimulatedAlipayOrder> kAlipayOrderFields[] = {
    {.key = "outTradeNo", .member = &SimulatedAlipayOrder::outTradeNo, .nonEmpty = true},
    // Kept as made: pre-created or paid, by the code of its state.
    {.key = "state",
     .member = kept::Custom<SimulatedAlipayOrder>{
         [](const fnd::Value& v, SimulatedAlipayOrder& a) {
             for (const AlipayState made : {AlipayState::PreCreated, AlipayState::Paid}) {
                 if (v.isText() && v.stringValue() == alipayStateName(made).code) {
                     a.state = made;
                     return true;
                 }
             }
             return false;
         },
         [](const SimulatedAlipayOrder& a) { return fnd::Value(alipayStateName(a.state).code); }}},
    {.key = "date", .member = &SimulatedAlipayOrder::date},
    {.key = "time", .member = &SimulatedAlipayOrder::time},
    {.key = "price", .member = &SimulatedAlipayOrder::price},
    {.key = "totalfee", .member = &SimulatedAlipayOrder::totalfee},
    {.key = "cmobile", .member = &SimulatedAlipayOrder::cmobile},
    // The QR's validity ends at a date, seconds since 1970.
    {.key = "payableUntil",
     .member = kept::Custom<SimulatedAlipayOrder>{
         [](const fnd::Value& v, SimulatedAlipayOrder& a) {
             if (!v.isNumber()) return false;
             a.payableUntil = timeOfDate(v.doubleValue());
             return true;
         },
         [](const SimulatedAlipayOrder& a) { return fnd::Value(dateOfTime(a.payableUntil)); }}},
};

const kept::Field<SimulatedTrade> kTradeFields[] = {
    {.key = "requestName", .member = &SimulatedTrade::requestName},
    {.key = "mobileNo", .member = &SimulatedTrade::mobileNo},
    {.key = "orderId", .member = &SimulatedTrade::orderId},
    {.key = "merchantId", .member = &SimulatedTrade::merchantId},
    {.key = "amount", .member = &SimulatedTrade::amount},
    {.key = "respCode", .member = &SimulatedTrade::respCode},
    {.key = "respDesc", .member = &SimulatedTrade::respDesc},
    {.key = "cardNo", .member = &SimulatedTrade::cardNo},
    {.key = "balance", .member = &SimulatedTrade::balance},
    {.key = "date", .member = &SimulatedTrade::date},
    {.key = "time", .member = &SimulatedTrade::time},
};

const kept::Field<KeptAccount> kAccountFields[] = {
    {.key = "mobileNo", .member = &KeptAccount::mobileNo, .nonEmpty = true},
    {.key = "balance", .member = &KeptAccount::balance, .min = 0, .max = kMostKeptMoney},
    {.key = "points", .member = &KeptAccount::points, .min = 0, .max = kMostKeptMoney},
};

const kept::Field<KeptPinTries> kPinTriesFields[] = {
    {.key = "card", .member = &KeptPinTries::card, .nonEmpty = true},
    {.key = "wrong", .member = &KeptPinTries::wrong, .min = 0, .max = kPinTriesAllowed},
};

}  // namespace

struct BackendSimulator::Impl {
    explicit Impl(BackendConfig c) : config(std::move(c)) {}

    BackendConfig config;

    mutable std::mutex m;
    std::recursive_mutex paying;  // payingLock(); taken before `m`, never while holding it
    std::map<std::string, Handler> handlers;
    std::map<std::string, NewsHandler> newsHandlers;
    std::map<std::string, std::deque<ScriptedReply>> scripts;
    std::vector<BackendRequest> log;
    std::map<std::string, SimulatedUser> users;
    std::map<std::string, std::string> sessions;  // token -> mobile number
    std::set<std::string> endedSessions;           // tokens of sessions the back end ended
    std::map<std::string, SimulatedOrder> orders;
    std::vector<SimulatedAlipayOrder> alipayOrders;  // in the order they were made; kept with the orders
    uint64_t nextOrder = 1;
    std::map<std::string, SimulatedSwitch> switches;
    std::map<std::string, SimulatedHelpText> helpTexts;
    std::optional<std::string> presentedCardPin;
    std::optional<std::string> presentedCardNumber;
    std::map<std::string, fnd::Bytes> readerPinKeys;  // by reader type
    std::map<std::string, size_t> mobileMacsUsed;  // mobile number -> codes sent to it that are used up
    std::optional<ChargeFault> chargeFault;  // for the next charge
    std::vector<SimulatedTrade> trades;      // the payments taken, oldest first
    // The money of every account the simulator knows of, kept or added in this run: balance and points.
    std::map<std::string, KeptAccount> accounts;
    bool moneyUnread = false;  // the kept accounts did not read, and are not mended yet
    // The wrong PIN tries in a row, by the card's digest (pinCard()); kPinTriesAllowed and over: blocked. Kept
    // with the accounts, as a card's bank counts them whatever the reader and across its restarts.
    std::map<std::string, int> wrongPinTries;
    std::optional<std::chrono::seconds> qrValidity;  // set by setQrValidity(), else the setting's

    // The fault for this request, when it is a charge and one waits for it; taken.
    std::optional<ChargeFault> takeChargeFault(const std::string& name) {
        std::lock_guard lock(m);
        if (!chargeFault || std::find(std::begin(kChargeRequests), std::end(kChargeRequests), name) == std::end(kChargeRequests))
            return std::nullopt;
        return std::exchange(chargeFault, std::nullopt);
    }

    // What waits on each charge fault: the charges that met it, the releases so far (an answer waits for the
    // first release after its request was recorded, so a release made as soon as the request shows in the log
    // frees it), the clients whose answers wait meanwhile and how many answers wait. Each client's request is held
    // meanwhile, so that a test world does not wait for a reply that is not coming; a release ends the holds at
    // once, before the replies go, so that the world waits for them. A scripted hang waits on Hang.
    struct FaultWait {
        size_t met = 0;
        uint64_t epoch = 0;
        std::vector<std::unique_ptr<fnd::OutsideHold>> clients;
        size_t waiting = 0;
    };
    std::array<FaultWait, 3> faultWaits;  // by ChargeFault
    FaultWait& waitOf(ChargeFault fault) { return faultWaits[size_t(fault)]; }
    std::condition_variable released;
    bool stopping = false;

    std::unique_ptr<httplib::SSLServer> api;
    std::unique_ptr<httplib::SSLServer> news;
    std::unique_ptr<httplib::ThreadPool> acceptors;
    int apiPort = 0;
    int newsPort = 0;
    bool running = false;

    std::optional<ScriptedReply> takeScript(const std::string& name) {
        std::lock_guard lock(m);
        auto it = scripts.find(name);
        if (it == scripts.end() || it->second.empty()) return std::nullopt;
        ScriptedReply r = it->second.front();
        if (it->second.size() > 1 || r.once) it->second.pop_front();
        return r;
    }

    kept::KeptFile ordersFile{config.orderDirectory, "orders.json", "orders"};
    kept::KeptFile accountsFile{config.orderDirectory, "accounts.json", "accounts"};
    kept::KeptFile tradesFile{config.orderDirectory, "trades.json", "trade records"};

    // Reads the orders a simulator before this one kept, with its Alipay orders. The next number follows every
    // id issued before, whether or not the file says it ("nextOrder").
    void loadOrders() {
        ordersFile.load([this](const fnd::Value& file) {
            auto kept = kept::readList<SimulatedOrder>(file, "orders", kOrderFields);
            auto alipay = kept::readList<SimulatedAlipayOrder>(file, "alipayOrders", kAlipayOrderFields, kept::kMayBeAbsent);
            const fnd::Value& next = file["nextOrder"];
            if (!kept || !alipay || !(next.isNil() || next.integer())) return false;
            uint64_t issued = 0;  // the highest number of the ids the simulator issued
            for (SimulatedOrder& order : *kept) {
                issued = std::max(issued, issuedNumber(order.orderId));
                std::string id = order.orderId;
                orders[id] = std::move(order);
            }
            alipayOrders = std::move(*alipay);
            const int64_t said = next.integer().value_or(0);
            nextOrder = std::max<uint64_t>({1, issued + 1, said > 0 ? uint64_t(said) : 0});
            Log::info(kTag, "kept orders read: " + std::to_string(orders.size()));
            return true;
        });
    }

    // The number of an id the simulator issues ("SIM" and at least twelve digits), else 0.
    static uint64_t issuedNumber(std::string_view id) {
        if (!id.starts_with("SIM")) return 0;
        const std::string_view digits = id.substr(3);
        if (digits.size() < 12 || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return 0;
        uint64_t n = 0;
        for (const char c : digits) n = n * 10 + uint64_t(c - '0');
        return n;
    }

    // A card as the PIN tries know it: the digest of its number, so that no card number is kept.
    static std::string pinCard(const std::string& cardNumber) { return fnd::crypto::sha256Hex(fnd::view(cardNumber)); }

    // Reads the accounts' money a simulator before this one kept, and the cards' wrong PIN tries. Money is never
    // guessed: while the file does not read, or a copy of it set aside lies in the directory, no account's money
    // is known (moneyUnread).
    void loadAccounts() {
        accountsFile.load([this](const fnd::Value& file) {
            auto money = kept::readList<KeptAccount>(file, "accounts", kAccountFields);
            auto tries = kept::readList<KeptPinTries>(file, "pinTries", kPinTriesFields, kept::kMayBeAbsent);
            if (!money || !tries) return false;
            for (KeptAccount& account : *money) accounts[account.mobileNo] = std::move(account);
            for (const KeptPinTries& card : *tries) wrongPinTries[card.card] = int(card.wrong);
            Log::info(kTag, "kept accounts read: " + std::to_string(accounts.size()));
            return true;
        });
        moneyUnread = !config.orderDirectory.empty() && (!accountsFile.writable() || accountsFile.setAsideLies());
        if (moneyUnread)
            Log::warning(kTag, "the kept accounts in " + accountsFile.path() +
                                   " did not read: no account's money moves until the file set aside is mended");
    }

    // Reads the payments a simulator before this one took.
    void loadTrades() {
        tradesFile.load([this](const fnd::Value& file) {
            auto kept = kept::readList<SimulatedTrade>(file, "trades", kTradeFields);
            if (!kept) return false;
            trades = std::move(*kept);
            Log::info(kTag, "kept trade records read: " + std::to_string(trades.size()));
            return true;
        });
    }

    // The user's money as the accounts keep it; called with `m` held whenever a user's balance or points may
    // have changed. The file is written whole.
    void keepAccount(const SimulatedUser& user) {
        accounts[user.mobileNo] = {user.mobileNo, user.balance, user.points};
        keepAccounts();
    }
    void keepAccounts() const {
        std::vector<KeptAccount> money;
        for (const auto& [mobileNo, account] : accounts) money.push_back(account);
        std::vector<KeptPinTries> tries;
        for (const auto& [card, wrong] : wrongPinTries)
            if (wrong > 0) tries.push_back({card, wrong});
        accountsFile.write(fnd::Value{{"accounts", kept::writeList<KeptAccount>(money, kAccountFields)},
                                      {"pinTries", kept::writeList<KeptPinTries>(tries, kPinTriesFields)}});
    }

    // Every payment taken, written whole; called with `m` held.
    void keepTrades() const { tradesFile.write(fnd::Value{{"trades", kept::writeList<SimulatedTrade>(trades, kTradeFields)}}); }

    // Writes every order, the Alipay orders and the next number; called with `m` held.
    void keepOrders() const {
        std::vector<SimulatedOrder> list;
        for (const auto& [id, order] : orders) list.push_back(order);
        ordersFile.write(fnd::Value{{"nextOrder", static_cast<long long>(nextOrder)},
                                    {"orders", kept::writeList<SimulatedOrder>(list, kOrderFields)},
                                    {"alipayOrders", kept::writeList<SimulatedAlipayOrder>(alipayOrders, kAlipayOrderFields)}});
    }

    // A payment order registered for an order the back end holds (its description is that order's number, with
    // the same merchant and amount) is tied to it: paying either pays the other and every payment order of the
    // same order. Called with `m` held, on an order about to be stored.
    static bool paysFor(const SimulatedOrder& payment, const SimulatedOrder& held) {
        return payment.orderId != held.orderId && !payment.orderDesc.empty() && payment.orderDesc == held.orderId &&
               payment.merchantId == held.merchantId && payment.amount == held.amount;
    }
    void tieToHeldOrder(SimulatedOrder& order) {
        auto paid = [](const SimulatedOrder& o) { return o.status == "paid"; };
        // The order it pays for, or the order itself when payment orders pay for it.
        auto held = orders.find(order.orderDesc);
        const bool isPayment = held != orders.end() && paysFor(order, held->second);
        const SimulatedOrder* target = isPayment ? &held->second : &order;
        std::vector<SimulatedOrder*> tied;
        if (isPayment) tied.push_back(&held->second);
        for (auto& [id, o] : orders)
            if (id != order.orderId && paysFor(o, *target)) tied.push_back(&o);
        if (tied.empty()) return;
        // Newly paid: the others follow. Registered for an order paid already: it is paid with it.
        const SimulatedOrder* paidOne = paid(order) ? &order : nullptr;
        if (!paidOne && isPayment && paid(held->second)) paidOne = &held->second;
        if (!paidOne) return;
        const std::string paidAt = paidOne->paidAt;
        for (SimulatedOrder* o : tied) {
            if (paid(*o)) continue;
            o->status = "paid";
            o->paidAt = paidAt;
        }
        if (!paid(order)) {
            order.status = "paid";
            order.paidAt = paidAt;
        }
    }

    void record(BackendRequest request) {
        std::lock_guard lock(m);
        log.push_back(std::move(request));
    }

    Answer answerOf(const ScriptedReply& s) {
        Answer a;
        switch (s.kind) {
            case ScriptedReply::Kind::Reply: a.body = s.reply.toXml(); break;
            case ScriptedReply::Kind::Raw:
                a.status = s.status;
                a.body = s.body;
                a.contentType = s.contentType;
                break;
            case ScriptedReply::Kind::Drop: a.drop = true; break;
            case ScriptedReply::Kind::Hang:
                a.waitsOn = ChargeFault::Hang;
                if (!s.reply.application.empty()) a.body = s.reply.toXml();
                break;
        }
        return a;
    }

    // The refusal of a body over the limit; the request is not recorded.
    Answer tooLarge(const std::string& peer) const {
        Log::info(kTag, "refused a request body over " + std::to_string(config.maxBodyBytes) + " bytes from " +
                            (peer.empty() ? std::string("a caller") : peer));
        Answer a;
        a.status = 413;
        a.contentType = "text/plain; charset=utf-8";
        a.body = "request too large";
        return a;
    }

    // The answer waits on the fault from now on; called with `m` held.
    void waitOn(Answer& a, ChargeFault fault) {
        FaultWait& wait = waitOf(fault);
        a.waitsOn = fault;
        a.epoch = wait.epoch;
        ++wait.waiting;
    }

    // Records a scripted request and gives its answer (a hung one waiting on Hang).
    Answer recordScripted(BackendRequest request, const ScriptedReply& s) {
        Answer a = answerOf(s);
        std::lock_guard lock(m);
        if (a.waitsOn) waitOn(a, *a.waitsOn);
        log.push_back(std::move(request));
        return a;
    }

    // A charge met the fault: its answer waits on it.
    void meet(Answer& a, ChargeFault fault) {
        std::lock_guard lock(m);
        ++waitOf(fault).met;
        waitOn(a, fault);
    }

    // Lets go the answers that wait on the faults.
    void release(std::initializer_list<ChargeFault> faults) {
        {
            std::lock_guard lock(m);
            for (const ChargeFault fault : faults) {
                FaultWait& wait = waitOf(fault);
                ++wait.epoch;
                wait.clients.clear();
                wait.waiting = 0;
            }
        }
        released.notify_all();
    }

    // Holds a waiting answer's client until its fault's release after the answer's epoch (at most 30 s).
    void waitWhileHeld(const Answer& a, const std::string& peer) {
        if (!a.waitsOn) return;
        std::unique_lock lock(m);
        FaultWait& wait = waitOf(*a.waitsOn);
        if (stopping || wait.epoch != a.epoch) return;
        wait.clients.push_back(std::make_unique<fnd::OutsideHold>(peer));
        const fnd::OutsideHold* hold = wait.clients.back().get();
        released.wait_for(lock, kHangLimit, [&] { return stopping || wait.epoch != a.epoch; });
        std::erase_if(wait.clients, [hold](const auto& h) { return h.get() == hold; });
        // An answer that went at the limit is no longer waiting to be let go.
        if (wait.epoch == a.epoch && wait.waiting > 0) --wait.waiting;
    }

    // Decrypts the secret fields in place; false (with the reason) when one does not decrypt or its
    // layout does not match the envelope.
    bool openSecretFields(BackendRequest& req, std::string& problem) {
        std::string date = req.field("transDate").value_or("");
        std::string time = req.field("transTime").value_or("");
        std::string phone = req.attribute("phone").value_or("");
        const CardDataRule* rule = nullptr;
        for (const CardDataRule& r : cardDataRules()) {
            if (r.request == req.name) rule = &r;
        }
        std::vector<std::string_view> cardData;
        if (rule) cardData = rule->encrypted;
        if (orderDescIsCardNumber(req.name, req.field("merchantId").value_or(""))) cardData.push_back("orderDesc");
        // Card numbers and card data first: a PIN block is led by the number they hold.
        for (auto& [key, value] : req.fields) {
            if (value.empty() || std::find(cardData.begin(), cardData.end(), key) == cardData.end()) continue;
            auto plain = decryptCardData(config.cardKeyPem, value);
            if (!plain) {
                problem = key + " must arrive encrypted under the card key";
                return false;
            }
            value = *plain;
            req.decrypted.push_back(key);
        }
        for (auto& [key, value] : req.fields) {
            if (key == "password" || key == "newPassword") {
                if (!looksEncrypted(value)) continue;  // sent as it stands when no encryption was asked for
                auto block = decryptFieldBlock(config.registKeyPem, value);
                auto password = block ? readPasswordBlock(*block, date, time, phone) : std::nullopt;
                if (!password) {
                    problem = key + " block does not decrypt or does not match the envelope";
                    return false;
                }
                value = *password;
                req.decrypted.push_back(key);
            } else if (key == "cardPassword") {
                if (!looksEncrypted(value)) continue;
                auto block = decryptFieldBlock(config.cardKeyPem, value);
                std::optional<std::string> pin;
                if (block) {
                    std::optional<std::string> card = req.field("cardNo");
                    if (!card) card = req.field("cardInfo");
                    if (card) pin = readCardPinBlock(*block, cardField(*card), date, time);
                    if (!pin) {
                        if (auto order = req.field("orderId")) pin = readCardPinBlock(*block, *order, date, time);
                    }
                }
                if (!pin) {
                    problem = "cardPassword block does not decrypt or does not match the envelope";
                    return false;
                }
                value = *pin;
                req.decrypted.push_back(key);
            }
        }
        if (rule && !rule->pin.empty()) {
            const std::string card = req.field(rule->pinCard).value_or("");
            for (auto& [key, value] : req.fields) {
                if (key != rule->pin || value.empty()) continue;
                auto block = decryptFieldBlock(config.cardKeyPem, value);
                auto pin = block ? readCardPinBlock(*block, cardField(card), date, time) : std::nullopt;
                if (!pin) {
                    problem = key + " must arrive as a PIN block of the card";
                    return false;
                }
                value = *pin;
                req.decrypted.push_back(key);
            }
        }
        return true;
    }
};

BackendSimulator::BackendSimulator(BackendConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
    {
        std::lock_guard lock(impl_->m);
        impl_->loadOrders();
        impl_->loadAccounts();
        impl_->loadTrades();
    }
    installBackendHandlers(*this);
}

BackendSimulator::~BackendSimulator() { stop(); }

const BackendConfig& BackendSimulator::config() const { return impl_->config; }

void BackendSimulator::setHandler(std::string name, Handler handler) {
    std::lock_guard lock(impl_->m);
    impl_->handlers[std::move(name)] = std::move(handler);
}

void BackendSimulator::setNewsHandler(std::string name, NewsHandler handler) {
    std::lock_guard lock(impl_->m);
    impl_->newsHandlers[std::move(name)] = std::move(handler);
}

void BackendSimulator::script(std::string name, ScriptedReply reply) {
    std::lock_guard lock(impl_->m);
    impl_->scripts[std::move(name)].push_back(std::move(reply));
}

void BackendSimulator::clearScripts() {
    std::lock_guard lock(impl_->m);
    impl_->scripts.clear();
}

void BackendSimulator::clearScripts(const std::string& name) {
    std::lock_guard lock(impl_->m);
    impl_->scripts.erase(name);
}

void BackendSimulator::releaseHungRequests() { impl_->release({ChargeFault::Hang, ChargeFault::Lose, ChargeFault::Hold}); }

size_t BackendSimulator::releaseHeldCharges() {
    size_t waiting = 0;
    {
        std::lock_guard lock(impl_->m);
        waiting = impl_->waitOf(ChargeFault::Hold).waiting;
    }
    impl_->release({ChargeFault::Hold});
    return waiting;
}

std::vector<BackendRequest> BackendSimulator::requests() const {
    std::lock_guard lock(impl_->m);
    return impl_->log;
}

void BackendSimulator::clearRequests() {
    std::lock_guard lock(impl_->m);
    impl_->log.clear();
    impl_->mobileMacsUsed.clear();
}

namespace {

// The name a charge's reply carries: the Alipay and card-not-present ways are answered as "<name>.Req".
std::string chargeReplyName(const std::string& name) {
    for (const char* dotted : {"DravikAlipay1", "DravikAlipay2", "NoCardPay", "HXNoCardPay"})
        if (name == dotted) return name + ".Req";
    return name;
}

// A charge of a stored order that the session's user did not register (the fund page names its order, an
// assets batch, by "assetsbatchno"). An order the back end does not hold is left to the charge's handler.
bool chargesAnothersOrder(const BackendRequest& request, const BackendSimulator& backend) {
    if (std::find(std::begin(kChargeRequests), std::end(kChargeRequests), request.name) == std::end(kChargeRequests)) {
        return false;
    }
    const char* key = request.name == "CondominiumAssets" ? "assetsbatchno" : "orderId";
    const auto order = backend.order(request.field(key).value_or(""));
    if (!order) return false;
    const auto owner = backend.sessionOwner(request.attribute("token").value_or(""));
    return !owner || order->mobileNo != *owner;
}

size_t mobileMacsSent(const std::vector<BackendRequest>& log, const std::string& mobileNo) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const BackendRequest& request) {
        return request.name == "GetMobileMac" && request.problem.empty() && request.field("mobileNo") == mobileNo;
    }));
}

}  // namespace

bool BackendSimulator::mobileMacValid(const std::string& mobileNo, const std::string& code) const {
    const std::string sent = fnd::Settings::current().text("backend.sim.mobileMac").value_or("246810");
    std::lock_guard lock(impl_->m);
    const auto used = impl_->mobileMacsUsed.find(mobileNo);
    const size_t usedUp = used == impl_->mobileMacsUsed.end() ? 0 : used->second;
    return !mobileNo.empty() && code == sent && mobileMacsSent(impl_->log, mobileNo) > usedUp;
}

void BackendSimulator::useMobileMac(const std::string& mobileNo) {
    std::lock_guard lock(impl_->m);
    impl_->mobileMacsUsed[mobileNo] = mobileMacsSent(impl_->log, mobileNo);
}

void BackendSimulator::addUser(SimulatedUser user) {
    std::lock_guard lock(impl_->m);
    // An account the simulator kept from a run before comes back with the money it had then, whatever the
    // one who adds it starts it with; from then on its money is the one given here.
    if (!impl_->users.contains(user.mobileNo)) {
        if (const auto kept = impl_->accounts.find(user.mobileNo); kept != impl_->accounts.end()) {
            user.balance = kept->second.balance;
            user.points = kept->second.points;
        }
    }
    impl_->keepAccount(user);
    std::string key = user.mobileNo;
    impl_->users[key] = std::move(user);
}

bool BackendSimulator::removeUser(const std::string& mobileNo) {
    std::lock_guard lock(impl_->m);
    if (impl_->accounts.erase(mobileNo) > 0) impl_->keepAccounts();
    return impl_->users.erase(mobileNo) > 0;
}

void BackendSimulator::addDemoUserFromSettings() {
    const auto& settings = fnd::Settings::current();
    // A demo account of the settings: its number and password under `key`, 1,000.00 yuan and 1,000 points.
    const auto addAccount = [&](const std::string& key, const std::string& mobile, const char* realName,
                                const char* certPid) {
        SimulatedUser user;
        user.mobileNo = mobile;
        user.password = settings.text(key + ".password").value_or("");
        user.realName = realName;
        user.certPid = certPid;  // invented
        user.userName = mobile;
        user.balance = kDemoStartBalance;
        user.points = kDemoStartPoints;
        addUser(std::move(user));
    };
    auto mobile = settings.text("backend.sim.demoUser.mobileNo");
    if (!mobile || mobile->empty()) return;
    addAccount("backend.sim.demoUser", *mobile, "演示用户", "110101199001011234");
    // The order held from the start is the demo account's.
    if (auto held = order(kDemoOrderId)) {
        held->mobileNo = *mobile;
        updateOrder(*held);
    }
    // A second account, so that another user can log in on the same phone.
    if (auto second = settings.text("backend.sim.secondUser.mobileNo"); second && !second->empty() && *second != *mobile) {
        addAccount("backend.sim.secondUser", *second, "演示用户二", "110101199202021238");
    }
    auto payeeNo = settings.text("backend.sim.demoPayee.mobileNo");
    if (!payeeNo || payeeNo->empty()) return;
    SimulatedUser payee;
    payee.mobileNo = *payeeNo;
    payee.realName = settings.text("backend.sim.demoPayee.realName").value_or("");
    payee.userName = *payeeNo;
    addUser(std::move(payee));
}

std::optional<SimulatedUser> BackendSimulator::user(const std::string& mobileNo) const {
    std::lock_guard lock(impl_->m);
    auto it = impl_->users.find(mobileNo);
    if (it == impl_->users.end()) return std::nullopt;
    return it->second;
}

std::string BackendSimulator::openSession(const std::string& mobileNo) {
    std::string token = fnd::toHex(fnd::crypto::secureRandom(16), true);
    std::lock_guard lock(impl_->m);
    impl_->sessions[token] = mobileNo;
    return token;
}

std::optional<std::string> BackendSimulator::sessionOwner(const std::string& token) const {
    std::lock_guard lock(impl_->m);
    auto it = impl_->sessions.find(token);
    if (it == impl_->sessions.end()) return std::nullopt;
    return it->second;
}

size_t BackendSimulator::endSessions(const std::string& mobileNo) {
    std::lock_guard lock(impl_->m);
    size_t ended = 0;
    for (auto it = impl_->sessions.begin(); it != impl_->sessions.end();) {
        if (it->second != mobileNo) {
            ++it;
            continue;
        }
        impl_->endedSessions.insert(it->first);
        it = impl_->sessions.erase(it);
        ++ended;
    }
    return ended;
}

bool BackendSimulator::moneyReads(const std::string&) const {
    std::lock_guard lock(impl_->m);
    return !impl_->moneyUnread;
}

bool BackendSimulator::debitPoints(const std::string& mobileNo, long long hundredths) {
    std::lock_guard lock(impl_->m);
    auto it = impl_->users.find(mobileNo);
    if (it == impl_->users.end() || impl_->moneyUnread || hundredths < 0 || it->second.points < hundredths) return false;
    it->second.points -= hundredths;
    impl_->keepAccount(it->second);
    return true;
}

bool BackendSimulator::debit(const std::string& mobileNo, long long fen) {
    std::lock_guard lock(impl_->m);
    auto it = impl_->users.find(mobileNo);
    if (it == impl_->users.end() || impl_->moneyUnread || fen < 0 || it->second.balance < fen) return false;
    it->second.balance -= fen;
    impl_->keepAccount(it->second);
    return true;
}

std::string BackendSimulator::addOrder(SimulatedOrder order) {
    std::lock_guard lock(impl_->m);
    // An id is issued once: never one an order already holds.
    if (order.orderId.empty()) {
        do {
            std::string number = std::to_string(impl_->nextOrder++);
            order.orderId = "SIM" + std::string(number.size() < 12 ? 12 - number.size() : 0, '0') + number;
        } while (impl_->orders.contains(order.orderId));
    }
    impl_->tieToHeldOrder(order);
    std::string id = order.orderId;
    impl_->orders[id] = std::move(order);
    impl_->keepOrders();
    return id;
}

std::optional<SimulatedOrder> BackendSimulator::order(const std::string& orderId) const {
    std::lock_guard lock(impl_->m);
    auto it = impl_->orders.find(orderId);
    if (it == impl_->orders.end()) return std::nullopt;
    return it->second;
}

const AlipayStateName& alipayStateName(AlipayState state) {
    for (const AlipayStateName& name : kAlipayStates)
        if (name.state == state) return name;
    return kAlipayStates[0];
}

std::optional<SimulatedAlipayOrder> BackendSimulator::alipayOrder(const std::string& outTradeNo) const {
    std::lock_guard lock(impl_->m);
    for (const SimulatedAlipayOrder& order : impl_->alipayOrders)
        if (order.outTradeNo == outTradeNo) return order;
    return std::nullopt;
}

std::vector<SimulatedAlipayOrder> BackendSimulator::alipayOrders() const {
    std::lock_guard lock(impl_->m);
    return impl_->alipayOrders;
}

void BackendSimulator::putAlipayOrder(SimulatedAlipayOrder order) {
    std::lock_guard lock(impl_->m);
    auto& all = impl_->alipayOrders;
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& a) { return a.outTradeNo == order.outTradeNo; });
    if (it != all.end()) {
        *it = std::move(order);
    } else {
        all.push_back(std::move(order));
    }
    impl_->keepOrders();
}

std::optional<SimulatedOrder> BackendSimulator::paidOrderFor(const std::string& merchantId,
                                                             const std::string& orderDesc) const {
    std::lock_guard lock(impl_->m);
    for (const auto& [id, order] : impl_->orders) {
        if (order.status == "paid" && order.merchantId == merchantId && order.orderDesc == orderDesc) return order;
    }
    return std::nullopt;
}

bool BackendSimulator::updateOrder(const SimulatedOrder& order) {
    std::lock_guard lock(impl_->m);
    auto it = impl_->orders.find(order.orderId);
    if (it == impl_->orders.end()) return false;
    SimulatedOrder stored = order;
    impl_->tieToHeldOrder(stored);
    it->second = std::move(stored);
    impl_->keepOrders();
    return true;
}

// Keeps a settling charge's outcome for the payer's trade records: the payer is the order's (else the request's
// "mobileNo"), the amount the one charged, the time the simulator's own.
static void noteTrade(BackendSimulator& backend, BackendSimulator::Impl& d, const BackendRequest& req,
                      const BackendReply& reply) {
    const TradeWay* way = tradeWay(req.name);
    if (!way || !way->settledByReply) return;
    SimulatedTrade trade;
    trade.requestName = req.name;
    trade.orderId = req.field(req.name == "CondominiumAssets" ? "assetsbatchno" : "orderId").value_or("");
    const auto order = backend.order(trade.orderId);
    trade.mobileNo = order && !order->mobileNo.empty() ? order->mobileNo : req.field("mobileNo").value_or("");
    trade.merchantId = order ? order->merchantId : req.field("merchantId").value_or("");
    const std::string amount = req.field("orderAmt").value_or("");
    const bool digits = !amount.empty() && amount.size() <= 12 && allDigits(amount, amount.size());
    trade.amount = digits ? std::stoll(amount) : order ? order->amount : 0;
    trade.respCode = reply.respCode;
    trade.respDesc = reply.respDesc;
    if (req.name == "DravikCardPay") {
        const auto card = backend.presentedCardNumber();
        trade.cardNo = card ? fnd::maskCardNumber(*card) : "";
    }
    if (const auto payer = backend.user(trade.mobileNo)) trade.balance = payer->balance;
    const fnd::Date now = fnd::Clock::date();
    trade.date = fnd::DateFormatter::posix("yyyyMMdd").format(now);
    trade.time = fnd::DateFormatter::posix("HHmmss").format(now);
    std::lock_guard lock(d.m);
    d.trades.push_back(std::move(trade));
    d.keepTrades();
}

void BackendSimulator::recordPaidOrder(const std::string& requestName, const SimulatedOrder& order) {
    SimulatedTrade trade;
    trade.requestName = requestName;
    trade.mobileNo = order.mobileNo;
    trade.orderId = order.orderId;
    trade.merchantId = order.merchantId;
    trade.amount = order.amount;
    trade.respCode = "0000";
    trade.respDesc = "支付成功";
    if (const auto payer = user(trade.mobileNo)) trade.balance = payer->balance;
    const fnd::Date now = fnd::Clock::date();
    trade.date = fnd::DateFormatter::posix("yyyyMMdd").format(now);
    trade.time = fnd::DateFormatter::posix("HHmmss").format(now);
    std::lock_guard lock(impl_->m);
    impl_->trades.push_back(std::move(trade));
    impl_->keepTrades();
}

std::vector<SimulatedTrade> BackendSimulator::trades() const {
    std::lock_guard lock(impl_->m);
    return impl_->trades;
}

BackendSimulator::Answer BackendSimulator::handleApiPost(std::string_view formBody, const std::string& peer) {
    Impl& d = *impl_;
    Answer bad;
    bad.status = 400;
    bad.contentType = "text/plain; charset=utf-8";
    if (formBody.size() > d.config.maxBodyBytes) return d.tooLarge(peer);
    auto form = decodeForm(formBody);
    std::optional<std::string> xml;
    if (form) {
        for (const auto& [k, v] : *form) {
            if (k == "requestXml") xml = v;
        }
    }
    if (!xml) {
        bad.body = "no requestXml";
        return bad;
    }
    auto env = RequestEnvelope::parse(*xml, d.config.maxBodyBytes);
    if (!env) {
        BackendRequest req;
        req.peer = peer;
        req.problem = "unreadable envelope";
        d.record(std::move(req));
        bad.body = "unreadable requestXml";
        return bad;
    }

    BackendRequest req;
    req.peer = peer;
    req.name = env->requestName();
    req.attributes = env->attributes;
    std::string sign;
    for (const auto& [k, v] : env->children) {
        if (k == "sign") {
            sign = v;
        } else {
            req.fields.emplace_back(k, v);
        }
    }

    auto refuse = [&](const char* code, std::string desc, std::string problem) {
        Log::info(kTag, "refused " + (req.name.empty() ? std::string("request") : req.name) + ": " + problem);
        req.problem = std::move(problem);
        std::string name = req.name;
        d.record(std::move(req));
        Answer a;
        a.body = BackendReply::failure(name, code, std::move(desc)).toXml();
        return a;
    };

    // The envelope's frame: root name, the thirteen attributes in order, trade date, time and trace number,
    // and the sign element last.
    bool attributesInOrder = env->attributes.size() == std::size(kRootAttributes);
    for (size_t i = 0; attributesInOrder && i < env->attributes.size(); ++i) {
        attributesInOrder = env->attributes[i].first == kRootAttributes[i];
    }
    if (env->rootName != "VoPay" || req.name.empty() || !attributesInOrder) {
        return refuse(kRespMalformedRequest, "请求报文格式错误", "root element or attributes malformed");
    }
    if (!allDigits(req.field("transDate").value_or(""), 8) || !allDigits(req.field("transTime").value_or(""), 6) ||
        req.field("transLogNo").value_or("").empty()) {
        return refuse(kRespMalformedRequest, "请求报文格式错误", "transDate, transTime or transLogNo malformed");
    }
    if (env->children.empty() || env->children.back().first != "sign" || sign.size() != 32) {
        return refuse(kRespMalformedRequest, "请求报文格式错误", "sign element missing or malformed");
    }
    if (d.config.signKey.empty() || envelopeSignature(*xml, sign, d.config.signKey) != sign) {
        return refuse(kRespBadSignature, "报文签名错误", "signature does not verify");
    }
    std::string problem;
    if (!d.openSecretFields(req, problem)) return refuse(kRespBadSecretField, "密码信息有误", problem);

    {
        std::unique_lock lock(d.m);
        if (d.endedSessions.count(req.attribute("token").value_or(""))) {
            lock.unlock();
            return refuse(kRespSessionEnded, kDescSessionEnded, "session ended");
        }
    }

    const auto fault = d.takeChargeFault(req.name);
    if (fault == ChargeFault::Hang) {
        {
            std::lock_guard lock(d.m);
            ++d.waitOf(ChargeFault::Hang).met;
        }
        return d.recordScripted(std::move(req), ScriptedReply::hang());
    }
    if (!fault) {
        if (auto scripted = d.takeScript(req.name)) {
            if (scripted->kind == ScriptedReply::Kind::Reply) noteTrade(*this, d, req, scripted->reply);
            return d.recordScripted(std::move(req), *scripted);
        }
    }
    Handler handler;
    {
        std::lock_guard lock(d.m);
        if (auto it = d.handlers.find(req.name); it != d.handlers.end()) handler = it->second;
    }
    if (!handler) return refuse(kRespUnknownRequest, "暂不支持该交易", "no handler");
    d.record(req);
    Answer a;
    // A charge is handled whole under the paying lock: its order's check and its payment are one step.
    std::unique_lock<std::recursive_mutex> paying;
    if (std::find(std::begin(kChargeRequests), std::end(kChargeRequests), req.name) != std::end(kChargeRequests))
        paying = payingLock();
    // A charge of an order another user registered is refused before it reaches its handler, and is no trade.
    if (chargesAnothersOrder(req, *this)) {
        a.body = BackendReply::failure(chargeReplyName(req.name), kRespNotCallersOrder, kDescNotCallersOrder).toXml();
    } else {
        const BackendReply reply = handler(req, *this);
        noteTrade(*this, d, req, reply);
        a.body = reply.toXml();
    }
    // Lost: done, its answer held as a hung one, then the connection closes without it. Held: done, its answer
    // waits for releaseHeldCharges().
    if (fault == ChargeFault::Lose) {
        a.drop = true;
        a.body.clear();
    }
    if (fault) d.meet(a, *fault);
    return a;
}

std::unique_lock<std::recursive_mutex> BackendSimulator::payingLock() {
    return std::unique_lock(impl_->paying);
}

void BackendSimulator::faultNextCharge(std::optional<ChargeFault> fault) {
    std::lock_guard lock(impl_->m);
    impl_->chargeFault = fault;
}

size_t BackendSimulator::lostCharges() const {
    std::lock_guard lock(impl_->m);
    return impl_->waitOf(ChargeFault::Lose).met;
}

size_t BackendSimulator::hungCharges() const {
    std::lock_guard lock(impl_->m);
    return impl_->waitOf(ChargeFault::Hang).met;
}

size_t BackendSimulator::heldCharges() const {
    std::lock_guard lock(impl_->m);
    return impl_->waitOf(ChargeFault::Hold).met;
}

void BackendSimulator::setQrValidity(std::chrono::seconds validity) {
    std::lock_guard lock(impl_->m);
    impl_->qrValidity = validity;
}

std::chrono::seconds BackendSimulator::qrValidity() const {
    {
        std::lock_guard lock(impl_->m);
        if (impl_->qrValidity) return *impl_->qrValidity;
    }
    const auto seconds = fnd::Settings::current().integer(kQrValiditySetting);
    return std::chrono::seconds(seconds && *seconds > 0 ? *seconds : road::Charge::kQrValidityDefaultSeconds);
}

namespace {
// The advert picture of an id that "QmShowHomePic2App" lists (a PNG of one colour, 320 × 120 pixels);
// nothing for another id, which is not found.
std::optional<std::string> homePicture(const std::string& id) {
    if (id != "1") return std::nullopt;
    // Drawn once: every start of the application asks for it.
    static const std::string kPng = [] {
        media::BitmapContext picture(320, 120);
        picture.fill({0.9, 0.26, 0.22, 1}, {0, 0, 320, 120});
        const fnd::Bytes png = media::encodePng(picture.image());
        return std::string(png.begin(), png.end());
    }();
    return kPng;
}

// A bank's logo: a 60 x 60 square whose colour comes from the bank id, for ids of 1 to 12 letters or digits.
std::optional<std::string> bankPicture(const std::string& bankId) {
    if (bankId.empty() || bankId.size() > 12) return std::nullopt;
    unsigned hash = 17;
    for (char c : bankId) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
        hash = hash * 31 + static_cast<unsigned char>(c);
    }
    media::BitmapContext picture(60, 60);
    picture.fill({(hash % 200) / 255.0, (hash / 200 % 200) / 255.0, (hash / 40000 % 200) / 255.0, 1}, {0, 0, 60, 60});
    const fnd::Bytes png = media::encodePng(picture.image());
    return std::string(png.begin(), png.end());
}
}  // namespace

BackendSimulator::Answer BackendSimulator::handleNewsGet(const std::string& path,
                                                         const std::vector<std::pair<std::string, std::string>>& query,
                                                         const std::string& remoteAddress,
                                                         const std::string& peer) {
    Impl& d = *impl_;
    BackendRequest req;
    req.peer = peer;
    req.name = path.starts_with(kNewsPrefix) ? path.substr(std::string_view(kNewsPrefix).size())
               : path == kPicturePath    ? path.substr(1)
                                         : path;
    req.fields = query;
    auto arg = [&](std::string_view key) { return req.field(key).value_or(""); };
    if (auto scripted = d.takeScript(req.name)) return d.recordScripted(std::move(req), *scripted);
    d.record(req);
    NewsHandler newsHandler;
    {
        std::lock_guard lock(d.m);
        auto it = d.newsHandlers.find(req.name);
        const size_t slash = req.name.find('/');
        if (it == d.newsHandlers.end() && slash != std::string::npos) it = d.newsHandlers.find(req.name.substr(0, slash + 1));
        if (it != d.newsHandlers.end()) newsHandler = it->second;
    }
    if (newsHandler) return newsHandler(req, *this);

    Answer a;
    a.contentType = "application/json; charset=utf-8";
    fnd::Value ok = fnd::Value{{"resultCode", "0000"}, {"resultMsg", "成功"}};
    if (req.name == "QmShowHomePic2App") {
        fnd::Array pictures{fnd::Value{{"id", "1"}, {"appUser", arg("appuser")}, {"versionstatus", "1"}, {"linkPic", ""}}};
        a.body = fnd::Json::write(fnd::Value{{"message", ok}, {"newsPictures", fnd::Value(pictures)}});
    } else if (req.name == "QmShowAgentInfo2App") {
        // "verState" is the version the client keeps and sends back with its next request.
        fnd::Value agent{{"verState", "1.0.0"},    {"appUser", arg("appuser")}, {"fullName", "演示代理"},
                         {"shortName", "演示"},    {"business_hotline", ""},   {"dwnAddr", ""},
                         {"webAddr", ""},          {"wx_qrUrl", ""}};
        // The agent's own contact details, as the More tab's contact page, hotline and QR page show them.
        agent.dictionary()->set("hotLine", "400-820-0002");
        agent.dictionary()->set("business_hotline", "400-820-0003");
        agent.dictionary()->set("dwnAddr", "https://agent.varnel.example/download");
        agent.dictionary()->set("webAddr", "https://agent.varnel.example");
        agent.dictionary()->set("wx_qrUrl", "https://agent.varnel.example/weixin");
        a.body = fnd::Json::write(fnd::Value{{"message", ok}, {"newsAgentInfo", agent}});
    } else if (auto picture = req.name == "showHomePic" ? homePicture(arg("id")) : std::nullopt) {
        a.contentType = "image/png";
        a.body = std::move(*picture);
    } else if (auto logo = req.name == "showBankPic" ? bankPicture(arg("bankid")) : std::nullopt) {
        a.contentType = "image/png";
        a.body = std::move(*logo);
    } else if (path == "/ip") {
        a.contentType = "text/plain; charset=us-ascii";
        a.body = "Current IP Address: " + remoteAddress;
    } else {
        a.status = 404;
        a.contentType = "text/plain; charset=utf-8";
        a.body = "not found";
    }
    return a;
}

namespace {

// Writes an answer into the HTTP library's response; a hung answer waits first, holding the client's request
// (`peer`, its address and port).
void respond(BackendSimulator::Impl& d, const BackendSimulator::Answer& a, httplib::Response& res,
             const std::string& peer, const std::function<void(const BackendSimulator::Answer&, const std::string&)>& waitWhileHung) {
    waitWhileHung(a, peer);
    if (a.drop) {
        // Promise a body, then fail while writing it: the client sees the connection close mid-reply.
        res.status = 200;
        res.set_content_provider(64, "text/xml", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    (void)d;
    res.status = a.status;
    res.set_content(a.body, a.contentType);
}

}  // namespace

void admitDemoShop(fnd::Settings& settings) {
    constexpr const char* kKey = "app.outsideOrderMerchants";
    auto list = fnd::Json::read(settings.text(kKey).value_or(""));
    fnd::Array merchants = list && list->array() ? *list->array() : fnd::Array{};
    for (const fnd::Value& merchant : merchants) {
        if (merchant.stringValue() == kDemoShopMerchantId) return;
    }
    merchants.push_back(fnd::Value(kDemoShopMerchantId));
    settings.set(kKey, fnd::Json::write(fnd::Value(std::move(merchants))));
}

bool BackendSimulator::embeddedWanted() {
    return fnd::Settings::current().text("backend.sim.embedded").value_or("") == "true";
}

std::unique_ptr<BackendSimulator> BackendSimulator::startEmbedded() {
    if (!embeddedWanted()) return nullptr;
    auto config = BackendConfig::fromSettings();
    if (!config) {
        Log::error(kTag, "no simulator keys in the settings' key directory");
        return nullptr;
    }
    // A run on a sandbox listens where the sandbox's last run did when both ports are free, so that what the
    // application kept from that run (the advert pictures' addresses) still reaches this back end; else the
    // system chooses.
    const std::string directory = config->orderDirectory;
    const bool systemChooses = config->apiPort == 0 && config->newsPort == 0 && config->host == "127.0.0.1";
    if (systemChooses && !directory.empty()) {
        if (const auto last = keptPorts(directory); last && last->first != last->second &&
                                                    loopbackPortFree(last->first) && loopbackPortFree(last->second)) {
            config->apiPort = last->first;
            config->newsPort = last->second;
        }
    }
    BackendConfig fallback = *config;
    fallback.apiPort = fallback.newsPort = 0;
    auto backend = std::make_unique<BackendSimulator>(std::move(*config));
    backend->addDemoUserFromSettings();
    if (!backend->start()) {
        // The last run's ports were taken in the meantime.
        if (!systemChooses || backend->config().apiPort == 0) return nullptr;
        backend = std::make_unique<BackendSimulator>(std::move(fallback));
        backend->addDemoUserFromSettings();
        if (!backend->start()) return nullptr;
    }
    if (systemChooses && !directory.empty()) {
        const std::string ports = fnd::Json::write(
            fnd::Value{{"apiPort", backend->apiPort()}, {"newsPort", backend->newsPort()}});
        (void)fnd::Sandbox::writeFile(directory + kPortsFile,
                                      fnd::ByteView(reinterpret_cast<const uint8_t*>(ports.data()), ports.size()));
    }
    admitDemoShop(fnd::Settings::current());
    // The application's endpoints on loopback are this simulator: they name the ports it listens on, which
    // the system chose unless the settings fixed them.
    auto& settings = fnd::Settings::current();
    const std::pair<const char*, int> endpoints[] = {
        {"protocol.apiUrl0", backend->apiPort()},         {"protocol.apiUrl1", backend->apiPort()},
        {"protocol.apiUrl2", backend->apiPort()},         {"protocol.newsServiceUrl", backend->newsPort()},
        {"protocol.agentServiceUrl", backend->newsPort()}, {"protocol.ipEchoUrl", backend->newsPort()},
        {"mall.picServiceUrl", backend->newsPort()}};
    for (const auto& [key, port] : endpoints) {
        if (auto url = onLoopbackPort(settings.text(key).value_or(""), port)) settings.set(key, *url);
    }
    return backend;
}

bool BackendSimulator::start() {
    Impl& d = *impl_;
    if (d.running) return true;
    if (!isLoopback(d.config.host)) {
        Log::error(kTag, "refusing to listen on a non-loopback address");
        return false;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(
        BIO_new_mem_buf(d.config.serverCertPem.data(), int(d.config.serverCertPem.size())), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
        BIO_new_mem_buf(d.config.serverKeyPem.data(), int(d.config.serverKeyPem.size())), &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr),
                                                     &X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!cert || !key) {
        Log::error(kTag, "the server certificate or key does not read");
        return false;
    }
    // Both services speak TLS with the same certificate: the news service serves pages with a bridge too.
    d.api = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    d.news = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!d.api->is_valid() || !d.news->is_valid()) {
        Log::error(kTag, "cannot set up TLS");
        return false;
    }
    SSL_CTX_set_min_proto_version(d.api->ssl_context(), TLS1_2_VERSION);
    SSL_CTX_set_min_proto_version(d.news->ssl_context(), TLS1_2_VERSION);

    auto waitHung = [&d](const Answer& a, const std::string& peer) { d.waitWhileHeld(a, peer); };
    for (httplib::Server* server : {static_cast<httplib::Server*>(d.api.get()), static_cast<httplib::Server*>(d.news.get())}) {
        server->set_payload_max_length(d.config.maxBodyBytes);
        if (d.config.keepAlive) {
            server->set_keep_alive_timeout(1);
        } else {
            // One request per connection: a client's idle connection would otherwise hold stop() until its
            // keep-alive time ran out.
            server->set_keep_alive_max_count(1);
        }
        server->set_read_timeout(5, 0);
        server->set_write_timeout(5, 0);
        server->set_socket_options(exclusiveListener);
    }
    // The body is read here rather than by the HTTP library, whose own, smaller cap on form bodies would
    // otherwise apply before the simulator's limit; a body announced over the limit is refused, not stored.
    d.api->Post(kApiPath, [this, &d, waitHung](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& read) {
        const bool multipart = req.is_multipart_form_data();
        std::string body;
        size_t received = 0;
        bool over = false;
        auto take = [&](const char* data, size_t n) {
            if (n > d.config.maxBodyBytes - received) {
                over = true;
                return false;
            }
            received += n;
            if (!multipart) body.append(data, n);  // a multipart body carries no requestXml form
            return true;
        };
        const bool complete =
            multipart ? read([](const httplib::MultipartFormData&) { return true; }, take) : read(take);
        if (over || res.status == 413) {
            respond(d, d.tooLarge(peerOf(req)), res, peerOf(req), waitHung);
        } else if (!complete) {
            res.status = 400;
        } else {
            respond(d, handleApiPost(body, peerOf(req)), res, peerOf(req), waitHung);
        }
    });
    auto newsHandler = [this, &d, waitHung](const httplib::Request& req, httplib::Response& res) {
        std::vector<std::pair<std::string, std::string>> query(req.params.begin(), req.params.end());
        respond(d, handleNewsGet(req.path, query, req.remote_addr, peerOf(req)), res, peerOf(req), waitHung);
    };
    d.news->Get(std::string(kNewsPrefix) + ".*", newsHandler);
    d.news->Get("/ip", newsHandler);
    d.news->Get(kPicturePath, newsHandler);

    // A restart after stop() listens on the ports it had, so that clients keep their addresses.
    const int apiPort = d.config.apiPort != 0 ? d.config.apiPort : std::max(d.apiPort, 0);
    const int newsPort = d.config.newsPort != 0 ? d.config.newsPort : std::max(d.newsPort, 0);
    std::string reason;
    const int boundApi = bindServer(*d.api, d.config.host, apiPort, reason);
    const int boundNews = boundApi > 0 ? bindServer(*d.news, d.config.host, newsPort, reason) : -1;
    if (boundApi <= 0 || boundNews <= 0) {
        Log::error(kTag, "the simulator cannot start: " + reason);
        if (boundApi > 0) closeBound(*d.api);
        d.api.reset();
        d.news.reset();
        return false;
    }
    d.apiPort = boundApi;
    d.newsPort = boundNews;
    {
        std::lock_guard lock(d.m);
        d.stopping = false;
    }
    // The accept loops run on the HTTP library's own worker threads.
    auto ended = std::make_shared<std::atomic<int>>(0);
    d.acceptors = std::make_unique<httplib::ThreadPool>(2);
    d.acceptors->enqueue([api = d.api.get(), ended] {
        api->listen_after_bind();
        ++*ended;
    });
    d.acceptors->enqueue([news = d.news.get(), ended] {
        news->listen_after_bind();
        ++*ended;
    });
    // stop() only reaches a server whose loop has started; a loop that ended at once failed.
    while ((!d.api->is_running() || !d.news->is_running()) && *ended == 0) std::this_thread::yield();
    d.running = true;
    if (*ended != 0) {
        Log::error(kTag, "a simulator server did not start");
        stop();
        return false;
    }
    Log::info(kTag, "listening: API port " + std::to_string(d.apiPort) + ", news port " + std::to_string(d.newsPort));
    return true;
}

void BackendSimulator::stop() {
    Impl& d = *impl_;
    if (!d.running) return;
    {
        std::lock_guard lock(d.m);
        d.stopping = true;
        for (Impl::FaultWait& wait : d.faultWaits) {
            wait.clients.clear();
            wait.waiting = 0;
        }
    }
    d.released.notify_all();
    d.api->stop();
    d.news->stop();
    d.acceptors->shutdown();
    d.acceptors.reset();
    d.api.reset();
    d.news.reset();
    d.running = false;
}

bool BackendSimulator::running() const { return impl_->running; }
int BackendSimulator::apiPort() const { return impl_->apiPort; }
int BackendSimulator::newsPort() const { return impl_->newsPort; }

std::string BackendSimulator::apiUrl() const {
    return "https://" + urlHost(impl_->config.host) + ":" + std::to_string(impl_->apiPort) + kApiPath;
}

std::string BackendSimulator::newsUrl() const {
    return "https://" + urlHost(impl_->config.host) + ":" + std::to_string(impl_->newsPort) + kNewsPrefix;
}

std::string BackendSimulator::pictureServiceUrl() const {
    return "https://" + urlHost(impl_->config.host) + ":" + std::to_string(impl_->newsPort) + kPicturePath + "?";
}

std::string BackendSimulator::echoUrl() const {
    return "https://" + urlHost(impl_->config.host) + ":" + std::to_string(impl_->newsPort) + "/ip";
}

void BackendSimulator::setTradeSwitch(SimulatedSwitch entry) {
    std::lock_guard lock(impl_->m);
    std::string key = entry.key;
    impl_->switches[std::move(key)] = std::move(entry);
}

void BackendSimulator::removeTradeSwitch(const std::string& key) {
    std::lock_guard lock(impl_->m);
    impl_->switches.erase(key);
}

std::vector<SimulatedSwitch> BackendSimulator::tradeSwitches() const {
    std::lock_guard lock(impl_->m);
    std::vector<SimulatedSwitch> out;
    for (const auto& [key, entry] : impl_->switches) out.push_back(entry);
    return out;
}

void BackendSimulator::setPresentedCardPin(std::optional<std::string> pin) {
    std::lock_guard lock(impl_->m);
    impl_->presentedCardPin = std::move(pin);
    impl_->presentedCardNumber.reset();
    // A card known by its PIN alone is a card of its own each time it is presented.
    if (impl_->wrongPinTries.erase(Impl::pinCard("")) > 0) impl_->keepAccounts();
}

bool BackendSimulator::isPresentedCardPin(const std::string& pin) const {
    std::lock_guard lock(impl_->m);
    return !impl_->presentedCardPin || *impl_->presentedCardPin == pin;
}

void BackendSimulator::setPresentedCard(std::string cardNumber, std::string pin) {
    std::lock_guard lock(impl_->m);
    impl_->presentedCardNumber = std::move(cardNumber);
    impl_->presentedCardPin = std::move(pin);
}

std::optional<std::string> BackendSimulator::presentedCardNumber() const {
    std::lock_guard lock(impl_->m);
    return impl_->presentedCardNumber;
}

void BackendSimulator::setReaderPinKey(std::string posType, fnd::Bytes key) {
    std::lock_guard lock(impl_->m);
    impl_->readerPinKeys[std::move(posType)] = std::move(key);
}

bool BackendSimulator::cardPinAccepted(const BackendRequest& request) const {
    const std::string cardInfo = request.field("cardInfo").value_or("");
    const std::string marker = cardInfo.substr(0, 2);
    if (marker == "FF" || marker == "ff" || marker == "FC" || marker == "fc")
        return isPresentedCardPin(request.field("cardPassword").value_or(""));
    std::lock_guard lock(impl_->m);
    if (!impl_->presentedCardPin) return true;
    const auto key = impl_->readerPinKeys.find(request.field("posType").value_or(""));
    if (key == impl_->readerPinKeys.end()) return true;
    // The pad's PIN: its block must be where the reader type puts it and read as the card's PIN.
    const auto pin = impl_->presentedCardNumber
                         ? readReaderPin(key->first, cardInfo, key->second, *impl_->presentedCardNumber,
                                         request.field("transLogNo").value_or(""))
                         : std::nullopt;
    return pin == impl_->presentedCardPin;
}

BackendSimulator::CardPinVerdict BackendSimulator::checkCardPin(const BackendRequest& request) {
    const bool right = cardPinAccepted(request);
    std::lock_guard lock(impl_->m);
    if (!impl_->presentedCardPin) return right ? CardPinVerdict::Accepted : CardPinVerdict::Wrong;
    int& wrong = impl_->wrongPinTries[Impl::pinCard(impl_->presentedCardNumber.value_or(""))];
    if (wrong >= kPinTriesAllowed) return CardPinVerdict::Blocked;
    const int before = std::exchange(wrong, right ? 0 : wrong + 1);
    if (wrong != before) impl_->keepAccounts();
    if (right) return CardPinVerdict::Accepted;
    return wrong >= kPinTriesAllowed ? CardPinVerdict::Blocked : CardPinVerdict::Wrong;
}

size_t BackendSimulator::resetPinTries(const std::optional<std::string>& cardNumber) {
    std::lock_guard lock(impl_->m);
    auto& tries = impl_->wrongPinTries;
    size_t reset = 0;
    for (auto it = tries.begin(); it != tries.end();) {
        if (cardNumber && it->first != Impl::pinCard(*cardNumber)) {
            ++it;
            continue;
        }
        reset += it->second > 0;
        it = tries.erase(it);
    }
    if (reset > 0) impl_->keepAccounts();
    return reset;
}

void BackendSimulator::setHelpText(SimulatedHelpText text) {
    std::lock_guard lock(impl_->m);
    std::string code = text.code;
    impl_->helpTexts[std::move(code)] = std::move(text);
}

void BackendSimulator::clearHelpTexts() {
    std::lock_guard lock(impl_->m);
    impl_->helpTexts.clear();
}

std::vector<SimulatedHelpText> BackendSimulator::helpTexts() const {
    std::lock_guard lock(impl_->m);
    std::vector<SimulatedHelpText> out;
    for (const auto& [code, text] : impl_->helpTexts) out.push_back(text);
    return out;
}

}  // namespace sim
