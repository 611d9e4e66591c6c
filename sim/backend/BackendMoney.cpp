// The accounts' money (balance and points), kept in "accounts.json", and the payments taken, kept in
// "trades.json" for the payers' trade records. Money that did not read moves no more until it is mended.
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "sim/backend/BackendSimulatorImpl.h"
#include "sim/backend/TradeWays.h"

namespace sim {

using fnd::Log;

namespace {

constexpr std::string_view kTag = "BackendSimulator";

// The fields of a kept payment and of an account's kept money, which is read whole and in range or not at all.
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

}  // namespace

// Reads the accounts' money a simulator before this one kept, and the cards' wrong PIN tries. Money is never
// guessed: while the file does not read, or a copy of it set aside lies in the directory, no account's money
// is known (moneyUnread).
void BackendSimulator::Impl::loadAccounts() {
    const bool read = accountsFile.load([this](const fnd::Value& file) {
        auto money = kept::readList<KeptAccount>(file, "accounts", kAccountFields);
        auto tries = readPinTries(file);
        if (!money || !tries) return false;
        for (KeptAccount& account : *money) accounts[account.mobileNo] = std::move(account);
        wrongPinTries = std::move(*tries);
        Log::info(kTag, "kept accounts read: " + std::to_string(accounts.size()));
        return true;
    });
    // Tries kept by a digest under no key leave the file at once; their cards' tries start again.
    if (read && unkeyedTriesRead) {
        Log::warning(kTag, "the PIN tries in " + accountsFile.path() +
                               " were kept by a digest under no key: dropped, and those cards' tries start again");
        keepAccounts();
    }
    // A simulator refused its folder knows no kept money, and says only why it was refused.
    moneyUnread = !config.orderDirectory.empty() && (!accountsFile.writable() || accountsFile.setAsideLies());
    if (moneyUnread && !refused())
        Log::warning(kTag, "the kept accounts in " + accountsFile.path() +
                               " did not read: no account's money moves until the file set aside is mended");
}

// Reads the payments a simulator before this one took.
void BackendSimulator::Impl::loadTrades() {
    tradesFile.load([this](const fnd::Value& file) {
        auto read = kept::readList<SimulatedTrade>(file, "trades", kTradeFields);
        if (!read) return false;
        trades = std::move(*read);
        Log::info(kTag, "kept trade records read: " + std::to_string(trades.size()));
        return true;
    });
}

// The user's money as the accounts keep it; called with `m` held whenever a user's balance or points may
// have changed. The file is written whole.
void BackendSimulator::Impl::keepAccount(const SimulatedUser& user) {
    accounts[user.mobileNo] = {user.mobileNo, user.balance, user.points};
    keepAccounts();
}

void BackendSimulator::Impl::keepAccounts() const {
    std::vector<KeptAccount> money;
    for (const auto& [mobileNo, account] : accounts) money.push_back(account);
    accountsFile.write(fnd::Value{{"accounts", kept::writeList<KeptAccount>(money, kAccountFields)},
                                  {kKeptPinTriesList, keptPinTries()}});
}

// Every payment taken, written whole; called with `m` held.
void BackendSimulator::Impl::keepTrades() const { tradesFile.write(fnd::Value{{"trades", kept::writeList<SimulatedTrade>(trades, kTradeFields)}}); }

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

// Keeps a settling charge's outcome for the payer's trade records: the payer is the order's (else the request's
// "mobileNo"), the amount the one charged, the time the simulator's own.
void noteTrade(BackendSimulator& backend, BackendSimulator::Impl& d, const BackendRequest& req,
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
        const auto card = backend.cardNumberOf(req);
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

}  // namespace sim
