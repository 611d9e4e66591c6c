#pragma once
// The simulated back end the tests and the demo talk to over loopback: HTTPS on "/unifiedAction.do" for
// the signed XML protocol, and HTTPS on a port of its own for the news service ("/newsManagePlatform/...",
// whose pages have a bridge), a public-IP echo page ("/ip") and the mall's goods pictures
// ("/PicService/ebpic.do"). A posted "requestXml" envelope is parsed, its root attributes and signature checked
// with the sign key, its password and PIN blocks decrypted with the private keys and their layouts
// checked; then a handler from the table answers by request name, unless a test scripted an override.
// Every request is logged with its decrypted fields for the tests to read.
//
//   sim::BackendSimulator backend(sim::BackendConfig::forTests());
//   backend.start();                       // binds 127.0.0.1, ports chosen by the system
//   backend.script("UserLogin", sim::ScriptedReply::raw(500, "oops"));
//   ... post to backend.apiUrl() ...
//   backend.requests().back().field("password");
//
// The servers run on the HTTP library's own threads; handlers only touch the simulator's state.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Settings.h"
#include "protocol/QrValidity.h"
#include "sim/backend/BackendReply.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"

namespace sim {

struct BackendConfig {
    std::string host = "127.0.0.1";  // loopback only: start() refuses anything else
    int apiPort = 0;                 // HTTPS; 0 lets the system choose
    int newsPort = 0;                // HTTPS, the news service's
    // Keep connections open between requests (up to a minute idle; stop() ends them at once). Off by default:
    // one request per connection.
    bool keepAlive = false;
    // The most connections each server keeps waiting for clients silent longer than kSilentPastCap: when one more
    // comes, the one silent longest of them is closed (and the watch closes such ones beyond the cap). A connection
    // silent for less, or whose client has begun a handshake or a request, is never closed for the cap, so that a
    // flood of connections never closes a client that speaks. 0: no cap. The embedded simulator has one
    // (kEmbeddedWaitingConnections): each connection it keeps is a descriptor of the application's own.
    size_t maxWaitingConnections = 0;
    // The largest request body the servers read, whatever its content type; a larger one is refused with
    // HTTP 413 and changes nothing ("backend.sim.maxBodyBytes").
    size_t maxBodyBytes = 512 * 1024;
    std::string signKey;
    std::string serverCertPem;
    std::string serverKeyPem;
    std::string cardKeyPem;
    std::string registKeyPem;
    std::string noCardKeyPem;  // decrypts the card-not-present way's card data
    // The secret the cards' wrong PIN tries are kept under ("backend.sim.pinTriesKey"): a card is kept by the
    // HMAC-SHA-256 of its number under it, which the number cannot be found back from without it. Empty: a key
    // of this simulator's own, so that its tries are kept for none after it.
    std::string pinTriesKey;
    // The directory the orders are kept in ("orders.json"), with the accounts' balances and points
    // ("accounts.json") and the payments taken ("trades.json"), so that a simulator started again on it answers
    // for the orders of the one before, numbers on after them, and neither forgets a debit nor a trade record,
    // as a back end does across a restart; empty: in memory only.
    std::string orderDirectory;

    // The process's test keys and certificate with the given sign key.
    static BackendConfig fromPki(const TestPki& pki, std::string signKey);
    // The deployment's simulator: keys from the directory "backend.sim.keyDirectory", which also keeps its
    // orders, the sign key "protocol.signKey", ports "backend.sim.apiPort" and "backend.sim.newsPort", the
    // body limit "backend.sim.maxBodyBytes", the PIN tries' key "backend.sim.pinTriesKey"; nothing when the keys
    // do not read.
    static std::optional<BackendConfig> fromSettings();
};

// One request as the simulator read it.
struct BackendRequest {
    std::string name;  // the request name, or the path of a news-service GET
    std::vector<std::pair<std::string, std::string>> attributes;
    // The envelope's children without sign, with password and PIN fields decrypted.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string peer;                    // the client's address and port, "127.0.0.1:51234"
    std::vector<std::string> decrypted;  // the fields that arrived encrypted
    std::string problem;                 // why it was refused; empty when accepted

    std::optional<std::string> field(std::string_view key) const;
    std::optional<std::string> attribute(std::string_view key) const;
    bool arrivedEncrypted(std::string_view key) const;
};

struct ScriptedReply {
    enum class Kind { Reply, Raw, Drop, Hang };
    Kind kind = Kind::Reply;
    BackendReply reply;
    int status = 200;
    std::string body;
    std::string contentType = "text/xml; charset=utf-8";

    static ScriptedReply of(BackendReply reply);
    // Any status and body, for replies that are not in the protocol's form.
    static ScriptedReply raw(int status, std::string body, std::string contentType = "text/xml; charset=utf-8");
    // The connection closes in the middle of the reply.
    static ScriptedReply drop();
    // No reply until releaseHungRequests() or stop() (at most 30 s).
    static ScriptedReply hang();
    // The reply, held back until releaseHungRequests() (at most 30 s): a late answer.
    static ScriptedReply hang(BackendReply reply);

    // Used by one request only, even as the last script of its name.
    bool once = false;
};

struct SimulatedUser {
    std::string mobileNo{};
    std::string password{};
    std::string realName{};
    std::string userName{};
    std::string authenFlag = "3";
    std::string certType = "01";
    std::string certPid{};
    std::string email{};
    std::string userType = "0";
    long long balance = 0;  // fen

    // The server's customer number of the user: "C" and the mobile number.
    std::string customerIdText() const { return "C" + mobileNo; }
    long long points = 0;   // hundredths of a point
    // Senior certification: "0" not applied, "1" under review, "2" certified; the credit card it names.
    std::string vipCert = "0";
    std::string vipCard{};
};

struct SimulatedOrder {
    std::string orderId;
    std::string mobileNo;
    std::string merchantId;
    std::string productId;
    std::string orderDesc;
    long long amount = 0;  // fen
    std::string status = "created";
    std::string paidAt;  // "yyyy-MM-dd HH:mm:ss" once paid
};

// The states of an Alipay order, each with the code its lists answer ("order_status") and the text its state
// enquiry answers. A pre-created order whose QR can no longer be paid is closed.
enum class AlipayState { PreCreated, Paid, Closed };
struct AlipayStateName {
    AlipayState state;
    const char* code;
    const char* text;
};
inline constexpr AlipayStateName kAlipayStates[] = {{AlipayState::PreCreated, "2", "预下单成功"},
                                                    {AlipayState::Paid, "4", "支付成功"},
                                                    {AlipayState::Closed, "6", "已撤销"}};
const AlipayStateName& alipayStateName(AlipayState state);

// The Alipay order of an order (its number is the order's id), pre-created by the QR way ("DravikAlipay2") or
// paid by the buyer's code ("DravikAlipay1") or by the QR; kept with the orders.
struct SimulatedAlipayOrder {
    std::string outTradeNo{};
    AlipayState state = AlipayState::PreCreated;  // as made: pre-created or paid
    std::string date{}, time{};  // the request's, "yyyyMMdd" and "HHmmss"
    std::string price{}, totalfee{};
    std::string cmobile{};  // the order text it was made for
    fnd::TimePoint payableUntil{};  // a pre-created order's QR, by the simulator's clock

    bool expired() const { return state == AlipayState::PreCreated && fnd::Clock::now() >= payableUntil; }
    // The state the back end answers.
    AlipayState shownState() const { return expired() ? AlipayState::Closed : state; }
};

// A payment the back end took, approved or declined, as the payer's trade records list it, by any way of
// kTradeWays.
struct SimulatedTrade {
    std::string requestName;
    std::string mobileNo;  // the payer
    std::string orderId;
    std::string merchantId;
    long long amount = 0;  // fen
    std::string respCode;  // "0000": approved
    std::string respDesc;
    std::string cardNo;  // masked, for a card payment
    std::optional<long long> balance;  // the payer's balance just after it, fen
    std::string date;    // "yyyyMMdd" and "HHmmss", by the simulator's clock when it took the payment
    std::string time;
};

// A business switch that "GetDealControlInfo" sends: the TradeControlKey, "status" ("1" is off) and "reason".
struct SimulatedSwitch {
    std::string key;
    std::string status;
    std::string reason;
};

// A help text that "GetUserInstruction" sends to clients whose "instrVersion" is older than its version.
struct SimulatedHelpText {
    std::string code;
    std::string content;
    std::string version;  // dotted numbers, "1.0.2"
};

// Codes with which the simulator refuses requests it cannot accept.
inline constexpr const char* kRespMalformedRequest = "9001";
inline constexpr const char* kRespBadSignature = "9002";
inline constexpr const char* kRespBadSecretField = "9003";
inline constexpr const char* kRespUnknownRequest = "9004";
// The card payment's decline when the PIN typed on the phone is not the card's.
inline constexpr const char* kRespWrongCardPin = "0055";
inline constexpr const char* kDescWrongCardPin = "银行卡密码错误";
// A card's PIN is blocked after this many wrong tries in a row: the try that reaches it and every try after it,
// right or wrong, is declined with kRespPinTriesExceeded until the console resets the card (resetPinTries).
inline constexpr int kPinTriesAllowed = 3;
inline constexpr const char* kRespPinTriesExceeded = "0075";
inline constexpr const char* kDescPinTriesExceeded = "密码错误次数超限";
// What an account of the settings starts with: 1,000.00 yuan (fen) and 1,000 points (hundredths).
inline constexpr long long kDemoStartBalance = 100000;
inline constexpr long long kDemoStartPoints = 100000;
// A kept balance or points count beyond this (a hundred times what the settings start an account with, far beyond
// what the simulator's prepaid cards can add to it), or below zero, is no money: the kept accounts do not read.
inline constexpr long long kMostKeptMoney = 100 * kDemoStartBalance;
// While the kept accounts do not read (the file set aside, "accounts.json.unreadable", lies in the order
// directory), no account's money is known: its balance payments, balance enquiries, withdrawals, card merges and
// points exchanges are refused with this until the file is mended.
inline constexpr const char* kRespMoneyUnreadable = "0038";
inline constexpr const char* kDescMoneyUnreadable = "账户资金暂无法读取";
// The order every simulator holds from the start, 12.50 yuan, for payment by its number.
inline constexpr const char* kDemoOrderId = "202600001250";
// The user that order is made for: the demo account's number (the demo account of the settings takes it
// over, addDemoUserFromSettings).
inline constexpr const char* kDemoOrderOwner = "13800138000";
// The demo shop: the merchant of that order and of the pay URLs the demos open, and its name.
inline constexpr const char* kDemoShopMerchantId = "0000000002";
inline constexpr const char* kDemoShopName = "演示商户";
// The merchant of the pay URLs of the "sdk" form and of scanned order codes, and its name.
inline constexpr const char* kSdkMerchantId = "0004000005";
inline constexpr const char* kSdkMerchantName = "合作商户";
// The requests that charge an order, one for each way to pay: card, account balance, the card-not-present form
// and page, the Alipay buyer code and QR pre-order, the fund page.
inline constexpr const char* kChargeRequests[] = {"DravikCardPay", "DravikAcctPay",  "HXNoCardPay",      "NoCardPay",
                                                  "DravikAlipay1", "DravikAlipay2", "CondominiumAssets"};
// The answer to every request under a session the back end does not hold, as to a session that has timed out: one
// it ended (endSessions), or one it never knew (a token of another back end, or of one before a restart, which
// forgets every session): the client ends its session and asks for a login.
inline constexpr const char* kRespSessionEnded = "0001";
inline constexpr const char* kDescSessionEnded = "会话已失效";
// A charge of an order that is not the session user's (another user's, or nobody's) is refused as an order
// the back end does not hold: an order is paid only by the user who registered it.
inline constexpr const char* kRespNotCallersOrder = "0080";
inline constexpr const char* kDescNotCallersOrder = "订单不存在";
// The series of numbers the simulator issues: the orders' ids ("SIM" and twelve digits or more), the fund page's
// assets batches ("ZC" and eight or more), the train and plane tickets' orders ("T" and "A" and eleven or more) and the
// mall's orders ("MO" and six or more). Each goes on from the highest it ever issued, as kept in the order directory.
enum class NumberSeries { Order, AssetsBatch, TrainOrder, PlaneOrder, MallOrder };
// A request that needs a number of a series the simulator can no longer issue is refused with this.
inline constexpr const char* kRespNoNumberLeft = "0096";
inline constexpr const char* kDescNoNumberLeft = "系统暂时无法受理";
// What befalls the next charge: held unanswered with nothing done (Hang), or taken as always (its order paid
// where the charge pays) and its answer lost on the way (Lose), or taken as always and its answer held until
// releaseHeldCharges() (Hold): a late answer.
enum class ChargeFault { Hang, Lose, Hold };
// How long the buyer's wallet may pay the QR of an Alipay pre-order ("DravikAlipay2") from when the back end
// made it: the application's setting, which the phone reads too (its default is the application's as well).
// After it the wallet is refused and the order stays unpaid.
inline constexpr const char* kQrValiditySetting = qr::kValiditySetting;
// What the buyer's wallet met when it paid a QR: the order paid, refused (no such QR, or an order paid
// already), or a QR past its validity.
enum class WalletPayment { Paid, Refused, Expired };
// Lets the demo shop sell through pay URLs: adds it to the application's list of merchants an order from
// outside may name (the setting "app.outsideOrderMerchants"), as a shop's deployment would.
void admitDemoShop(fnd::Settings& settings);

// The cap on the connections each server of the embedded simulator keeps waiting (BackendConfig).
inline constexpr size_t kEmbeddedWaitingConnections = 64;
// How long a connection's client must have been silent before the cap may close it: longer than a client that means
// to speak stays silent after its connect or between the steps of its exchange, on a loaded machine.
inline constexpr std::chrono::seconds kSilentPastCap{5};

class BackendSimulator {
public:
    using Handler = std::function<BackendReply(const BackendRequest&, BackendSimulator&)>;

    // Registers the handler table (BackendHandlers.cpp).
    explicit BackendSimulator(BackendConfig config);
    ~BackendSimulator();
    BackendSimulator(const BackendSimulator&) = delete;
    BackendSimulator& operator=(const BackendSimulator&) = delete;

    // Whether the settings ask for the simulator in-process ("backend.sim.embedded" is true).
    static bool embeddedWanted();
    // The simulator in-process with the application when the settings ask for it: configured and given its
    // demo account from the settings, and started; nothing otherwise or when it cannot start (the reason is
    // logged). The application's endpoint settings on loopback ("protocol.apiUrl0" to "2", the news, agent,
    // IP-echo and goods-picture addresses) are set to the ports it listens on, so that several applications, each with
    // its own simulator on ports of the system's choosing, run side by side.
    static std::unique_ptr<BackendSimulator> startEmbedded();

    // Binds and starts both servers; false when the host is not loopback or a port cannot be bound (a port
    // another listener holds is never shared).
    bool start();
    void stop();
    bool running() const;

    int apiPort() const;
    int newsPort() const;
    std::string apiUrl() const;   // https://127.0.0.1:<port>/unifiedAction.do
    std::string newsUrl() const;  // https://127.0.0.1:<port>/newsManagePlatform/
    std::string echoUrl() const;  // https://127.0.0.1:<port>/ip
    std::string pictureServiceUrl() const;  // https://127.0.0.1:<port>/PicService/ebpic.do?

    void setHandler(std::string name, Handler handler);
    // Overrides for a request name (or a news path such as "QmShowHomePic2App"): used in order, one each;
    // the last one stays until clearScripts(), unless it is a script for one request (`once`).
    void script(std::string name, ScriptedReply reply);
    void clearScripts();
    // The overrides of one request name.
    void clearScripts(const std::string& name);
    void releaseHungRequests();
    // The next charge of any way (kChargeRequests) meets the fault, before any script of its name; one charge
    // only. Nothing: a fault not met yet is dropped.
    void faultNextCharge(std::optional<ChargeFault> fault);
    // The charges that met Lose so far.
    size_t lostCharges() const;
    // The charges that met Hang so far (each held unanswered).
    size_t hungCharges() const;
    // The charges that met Hold so far (each done, its answer held).
    size_t heldCharges() const;
    // Sends the held answers now (an answer held 30 s goes by itself); how many were waiting. Hung requests
    // stay hung. releaseHungRequests() lets both go.
    size_t releaseHeldCharges();
    // The validity of the QR pre-orders made from now on: the value set here, else the setting
    // kQrValiditySetting, else the application's default.
    void setQrValidity(std::chrono::seconds validity);
    std::chrono::seconds qrValidity() const;

    std::vector<BackendRequest> requests() const;
    void clearRequests();

    // State the demo's flows need.
    void addUser(SimulatedUser user);
    // The user is forgotten (a closed account); false when there was none.
    bool removeUser(const std::string& mobileNo);
    // The demo account of the settings ("backend.sim.demoUser.mobileNo" and ".password"), when set, a second
    // account ("backend.sim.secondUser.mobileNo" and ".password"), when set, and the payee the demo pays to
    // ("backend.sim.demoPayee.mobileNo" and ".realName"), when set.
    void addDemoUserFromSettings();
    std::optional<SimulatedUser> user(const std::string& mobileNo) const;
    // A new session token for the user.
    std::string openSession(const std::string& mobileNo);
    // The mobile number whose session the token is, or nothing (also for a session that was ended).
    std::optional<std::string> sessionOwner(const std::string& token) const;
    // Ends every session of the user from the back end's side, as a time-out does: each request under one
    // of them is answered kRespSessionEnded from then on, as under any token the back end does not hold. The
    // number of sessions ended.
    size_t endSessions(const std::string& mobileNo);
    // Whether the user's kept money read (kRespMoneyUnreadable otherwise): false while the kept accounts are set
    // aside unread.
    bool moneyReads(const std::string& mobileNo) const;
    // Takes the amount from the user's balance; false (and nothing taken) when the user is unknown, the money
    // does not read or the balance is short.
    bool debit(const std::string& mobileNo, long long fen);
    // Takes points (in hundredths) from the user's points; false (and nothing taken) when the user is unknown,
    // the money does not read or the user has too few.
    bool debitPoints(const std::string& mobileNo, long long hundredths);
    // Stores an order, giving it the next order id when it has none; returns its id, or the empty text (nothing
    // stored) when no order id is left to issue. Stored and replaced orders are written to the order directory,
    // when there is one.
    std::string addOrder(SimulatedOrder order);
    // The next number of the series, as an id no order holds: past every number the simulator issued, here or in a
    // run before on the same order directory (its file of numbers, "order-numbers.json", and the ids the kept orders
    // and the payments taken name, whatever their length). Nothing, with a log line, once the series has come to the
    // largest number the simulator can keep (the largest 64-bit number): it refuses rather than wrap.
    std::optional<std::string> issueNumber(NumberSeries series);
    std::optional<SimulatedOrder> order(const std::string& orderId) const;
    // The paid orders of a merchant, in the order their ids were issued.
    std::vector<SimulatedOrder> paidOrders(const std::string& merchantId) const;
    // Replaces a stored order; false when there is none with its id.
    bool updateOrder(const SimulatedOrder& order);
    // The Alipay order of the number, and every Alipay order in the order they were first made; a stored one is
    // replaced (and kept in the order directory, when there is one).
    std::optional<SimulatedAlipayOrder> alipayOrder(const std::string& outTradeNo) const;
    std::vector<SimulatedAlipayOrder> alipayOrders() const;
    void putAlipayOrder(SimulatedAlipayOrder order);
    // The paid order of the merchant that carries the description: a business's own order (a train or plane
    // ticket, whose number the payment order carries as its description) was paid through it.
    std::optional<SimulatedOrder> paidOrderFor(const std::string& merchantId, const std::string& orderDesc) const;

    // Records a payment taken outside a charge's reply (a way of kTradeWays its reply does not settle) once the
    // order is paid: the whole order, approved, for the order's user.
    void recordPaidOrder(const std::string& requestName, const SimulatedOrder& order);
    // The payments taken so far, oldest first (kept in the order directory, when there is one).
    std::vector<SimulatedTrade> trades() const;

    // The PIN of the test card last put to a simulated reader, a card known by its PIN alone (the cards
    // presented before it are forgotten). A card payment whose PIN was typed on the phone is declined with
    // kRespWrongCardPin unless it carries this PIN; with none set no PIN is checked.
    void setPresentedCardPin(std::optional<std::string> pin);
    bool isPresentedCardPin(const std::string& pin) const;
    // A test card put to a simulated reader, its number with its PIN. Every card presented is kept: a card
    // request is judged against the one whose number its card data holds (the latest such), or the last card
    // presented when it holds none's (a reader that sends the number encrypted). The number reads the PIN blocks
    // of readers with their own PIN pad and is printed masked on the receipts.
    void setPresentedCard(std::string cardNumber, std::string pin);
    std::optional<std::string> presentedCardNumber() const;
    // The number of the presented card the card request carries, as above; nothing when no card was presented.
    std::optional<std::string> cardNumberOf(const BackendRequest& request) const;
    // The PIN key (two-key triple DES) of a reader type ("posType") whose readers take the PIN on their pad.
    void setReaderPinKey(std::string posType, fnd::Bytes key);
    // Whether a card request's PIN is that of the presented card it carries: typed on the phone (card data
    // marked "FF" or "FC"), its "cardPassword"; typed on a reader's pad, the PIN block inside its "cardInfo", read
    // with the reader type's key (a type without a key is not checked). True while no card was presented.
    bool cardPinAccepted(const BackendRequest& request) const;
    // The card request's PIN checked and counted against the presented card it carries: a right PIN clears the
    // card's wrong tries, a wrong one adds one; the try that reaches kPinTriesAllowed, and every try of the card
    // after it, is Blocked. The card is the presented test card's number (the card with only a PIN presented is
    // one card of its own); nothing is counted while no card was presented.
    enum class CardPinVerdict { Accepted, Wrong, Blocked };
    CardPinVerdict checkCardPin(const BackendRequest& request);
    // Clears the wrong tries (and the block) of the card with the number, or of every card; the number of cards
    // that had any.
    size_t resetPinTries(const std::optional<std::string>& cardNumber = std::nullopt);

    // The card-not-present partner's page at the URL ("backend.sim.noCardPayUrl" with "?id=" and the id
    // "NoCardPay" gave) took the payment of its order and told the back end: the order is paid. False when
    // the URL is not such a page, names no stored order or one paid already.
    bool noCardPagePaid(const std::string& pageUrl);
    // Held by whatever pays an order (the handling of a charge, kChargeRequests; the wallet's payment of a QR; the
    // partner's page) from its check that the order is unpaid to its marking it paid, so that payments of one
    // order arriving at once on the servers' threads pay it once. A paying path may take it again.
    std::unique_lock<std::recursive_mutex> payingLock();
    // The buyer's wallet read the QR picture of a pre-created Alipay order (its text, "SIMQR" and the order's
    // id) and paid it: the order is paid. Refused when the text names no pre-created order or when the order is
    // paid already by any way (a QR shown earlier pays no order that was paid since); Expired when the QR's
    // validity (qrValidity(), by the simulator's clock) has passed.
    WalletPayment walletPays(const std::string& qrText);

    // A text-message code is good for one request: "GetMobileMac" went to the number since its code was
    // last used, and the code is the one the simulator sends (the setting "backend.sim.mobileMac", else
    // "246810").
    bool mobileMacValid(const std::string& mobileNo, const std::string& code) const;
    // The request the code allowed was done: the codes sent to the number so far are used up.
    void useMobileMac(const std::string& mobileNo);

    // The business switches, by key (setting a key again replaces its switch).
    void setTradeSwitch(SimulatedSwitch entry);
    void removeTradeSwitch(const std::string& key);
    std::vector<SimulatedSwitch> tradeSwitches() const;
    // The help texts, by code (setting a code again replaces its text and version).
    void setHelpText(SimulatedHelpText text);
    // Drops every help text, the service areas' fixtures included.
    void clearHelpTexts();
    std::vector<SimulatedHelpText> helpTexts() const;

    const BackendConfig& config() const;

    // The handling of one API post body, without the network (the servers and the fuzz target use it).
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "text/xml; charset=utf-8";
        bool drop = false;
        // An answer held back (at most 30 s) on a fault: a scripted hang or Hang, a lost charge's before its drop
        // (Lose), a held charge's (Hold); until the fault's first release after `epoch`, its count of releases
        // when the request was recorded.
        std::optional<ChargeFault> waitsOn;
        uint64_t epoch = 0;
    };
    Answer handleApiPost(std::string_view formBody, const std::string& peer = {});
    Answer handleNewsGet(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query,
                         const std::string& remoteAddress, const std::string& peer = {});
    // The answer of a news path (its part after "/newsManagePlatform/", or "PicService/ebpic.do" for the
    // goods pictures); a name ending in "/" answers every path under it. Scripts still come first.
    using NewsHandler = std::function<Answer(const BackendRequest&, BackendSimulator&)>;
    void setNewsHandler(std::string name, NewsHandler handler);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The ports an embedded simulator on the directory last listened on ("ports.json": "apiPort" and "newsPort"),
// each as written, from 1 to 65535; nothing when the file is missing, does not read, or names a port out of range.
std::optional<std::pair<int, int>> keptPorts(const std::string& directory);

// The handler table: every request name the simulator answers.
void installBackendHandlers(BackendSimulator& simulator);

}  // namespace sim

namespace sim {

// What "ClientUpdate2" answers: the newest version text, "must" ("y" makes the update compulsory), the
// download address and the release notes, one line each. The default offers nothing (no version).
struct SimulatedUpdate {
    std::string version;
    std::string must = "n";
    std::string updateUrl;
    std::vector<std::string> notes;
};

// The "ClientUpdate2" handler for that update; the table installs it with the default.
BackendSimulator::Handler clientUpdate2Handler(SimulatedUpdate update);

// One notice ("type" other than "2") or personal message ("type" "2") waiting for a user.
struct SimulatedNotice {
    std::string mobileNo;
    std::string type = "1";
    std::string noticeCode;  // eight digits
    std::string noticeTitle;
    std::string noticeContent;
    std::string effectTime;  // yyyyMMddHHmmss
};

// The "GetPublicNotice" handler for those rows: the session user's rows of the asked kind ("content_type"
// "2" messages, else notices) with a code above "noticeCode", the highest first.
BackendSimulator::Handler publicNoticeHandler(std::vector<SimulatedNotice> notices);

}  // namespace sim
