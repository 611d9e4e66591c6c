// The simulator's prepaid cards: the cards each user has bound ("GetUserCardList" as one "cardList" text),
// their balances ("UserCardBalanceEnquiry"), merging a card into the account ("UserCardMerger", the card's
// password as a password block; the card's balance moves to the account), unbinding ("UserCardUnBind") and
// binding a card from the cards on sale ("UserCardBind", the password as a PIN block of the card). Every user starts with the
// same four invented cards, the merged account ("06") last; the state lives with the handler table.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

struct PrepaidCard {
    std::string idx, type, alias, tag, number, password;
    long long balance = 0;  // fen
};

// Every card here is invented.
const std::vector<PrepaidCard>& startingCards() {
    static const std::vector<PrepaidCard> cards = {
        {"5001", "01", "乐享积分卡", "尾号3321", "8860000100003321", "246135", 12880},
        {"5002", "05", "话费储值卡", "尾号7710", "8860000200007710", "246135", 5000},
        {"5003", "99", "园区餐卡", "尾号0456", "8860000300000456", "246135", 2350},
        {"5004", "06", "合并账户", "账户余额", "", "", 0},
    };
    return cards;
}

// The cards on sale that "UserCardBind" accepts, by number.
const std::vector<PrepaidCard>& cardsOnSale() {
    static const std::vector<PrepaidCard> cards = {
        {"", "01", "乐享礼品卡", "尾号9012", "8860000400009012", "135790", 20000},
        {"", "05", "话费充值卡", "尾号4455", "8860000500004455", "135790", 3000},
    };
    return cards;
}

struct PrepaidStore {
    std::mutex lock;  // the server's threads
    std::map<std::string, std::vector<PrepaidCard>> cards;  // mobile number -> bound cards
    long long nextIdx = 6000;

    std::vector<PrepaidCard>& of(const std::string& mobileNo) {
        auto it = cards.find(mobileNo);
        if (it == cards.end()) it = cards.emplace(mobileNo, startingCards()).first;
        return it->second;
    }
};

std::string field(const BackendRequest& request, std::string_view key) { return request.field(key).value_or(""); }

std::optional<SimulatedUser> sessionUser(const BackendRequest& request, const BackendSimulator& backend) {
    const auto owner = backend.sessionOwner(request.attribute("token").value_or(""));
    return owner ? backend.user(*owner) : std::nullopt;
}

// The bound card the request names by its "cardIdx" and "cardTag"; end() when none.
std::vector<PrepaidCard>::iterator namedCard(std::vector<PrepaidCard>& cards, const BackendRequest& request) {
    const std::string idx = field(request, "cardIdx"), tag = field(request, "cardTag");
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        if (it->idx == idx && it->tag == tag) return it;
    }
    return cards.end();
}

BackendReply noUser(const char* name) { return BackendReply::failure(name, "0077", "用户名不存在！"); }
BackendReply noCard(const char* name) { return BackendReply::failure(name, "0060", "预付卡不存在"); }

// The answer for the user's card the request names, worked out under the store's lock; "预付卡不存在" when
// the user has no such card.
template <class Answer>
BackendReply onNamedCard(PrepaidStore& store, const std::string& mobileNo, const BackendRequest& request,
                         const char* name, Answer answer) {
    std::lock_guard guard(store.lock);
    auto& cards = store.of(mobileNo);
    const auto card = namedCard(cards, request);
    if (card == cards.end()) return noCard(name);
    return answer(cards, card);
}

BackendReply cardList(PrepaidStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "GetUserCardList";
    const auto user = sessionUser(request, backend);
    if (!user) return noUser(kName);
    std::lock_guard guard(store.lock);
    std::string list;
    for (const PrepaidCard& card : store.of(user->mobileNo)) {
        if (!list.empty()) list += '|';
        list += card.idx + "," + card.type + "," + card.alias + "," + card.tag;
    }
    BackendReply reply = BackendReply::success(kName, "查询成功");
    reply.field("cardList", list);
    return reply;
}

BackendReply balanceEnquiry(PrepaidStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "UserCardBalanceEnquiry";
    const auto user = sessionUser(request, backend);
    if (!user) return noUser(kName);
    return onNamedCard(store, user->mobileNo, request, kName, [&](auto&, auto card) {
        BackendReply reply = BackendReply::success(kName, "查询成功");
        reply.field("cardIdx", card->idx).field("cardNo", card->number).field("cardAlias", card->alias);
        reply.field("balance", std::to_string(card->balance));
        return reply;
    });
}

// The card's balance moves to the account; its password must have arrived as a password block.
BackendReply merge(PrepaidStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "UserCardMerger";
    auto user = sessionUser(request, backend);
    if (!user) return noUser(kName);
    if (!request.arrivedEncrypted("password")) return BackendReply::failure(kName, "9003", "密码格式错误");
    if (!backend.moneyReads(user->mobileNo)) return BackendReply::failure(kName, kRespMoneyUnreadable, kDescMoneyUnreadable);
    long long moved = 0;
    bool merged = false;
    BackendReply reply = onNamedCard(store, user->mobileNo, request, kName, [&](auto& cards, auto card) {
        if (card->type == "99" || card->type == "06") return BackendReply::failure(kName, "0064", "该卡不支持合并");
        if (field(request, "password") != card->password) return BackendReply::failure(kName, "0062", "预付卡密码错误");
        moved = card->balance;
        cards.erase(card);
        merged = true;
        return BackendReply::success(kName, "合并成功");
    });
    if (!merged) return reply;
    user->balance += moved;
    backend.addUser(*user);
    return reply;
}

BackendReply unbind(PrepaidStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "UserCardUnBind";
    const auto user = sessionUser(request, backend);
    if (!user) return noUser(kName);
    return onNamedCard(store, user->mobileNo, request, kName, [&](auto& cards, auto card) {
        cards.erase(card);
        return BackendReply::success(kName, "解绑成功");
    });
}

// A card on sale with its password, which arrives as a PIN block led by the card number, bound once.
BackendReply bind(PrepaidStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "UserCardBind";
    const auto user = sessionUser(request, backend);
    if (!user) return noUser(kName);
    const std::string number = field(request, "cardNo");
    const PrepaidCard* onSale = nullptr;
    for (const PrepaidCard& card : cardsOnSale()) {
        if (card.number == number) onSale = &card;
    }
    if (!onSale) return BackendReply::failure(kName, "0061", "预付卡卡号不存在");
    if (!request.arrivedEncrypted("cardPassword") || field(request, "cardPassword") != onSale->password) {
        return BackendReply::failure(kName, "0062", "预付卡密码错误");
    }
    std::lock_guard guard(store.lock);
    auto& cards = store.of(user->mobileNo);
    for (const PrepaidCard& card : cards) {
        if (card.number == number) return BackendReply::failure(kName, "0063", "该预付卡已绑定");
    }
    PrepaidCard card = *onSale;
    card.idx = std::to_string(store.nextIdx++);
    // New cards go before the merged account, which stays last.
    auto at = cards.end();
    if (!cards.empty() && cards.back().type == "06") at = cards.end() - 1;
    cards.insert(at, std::move(card));
    return BackendReply::success(kName, "添加成功");
}

}  // namespace

void installBankingPrepaidHandlers(BackendSimulator& simulator) {
    auto store = std::make_shared<PrepaidStore>();
    using Answer = BackendReply (*)(PrepaidStore&, const BackendRequest&, BackendSimulator&);
    const std::pair<const char*, Answer> handlers[] = {
        {"GetUserCardList", &cardList}, {"UserCardBalanceEnquiry", &balanceEnquiry}, {"UserCardMerger", &merge},
        {"UserCardUnBind", &unbind},    {"UserCardBind", &bind},
    };
    for (const auto& entry : handlers) {
        const Answer answer = entry.second;
        simulator.setHandler(entry.first, [store, answer](const BackendRequest& request, BackendSimulator& backend) {
            return answer(*store, request, backend);
        });
    }
}

}  // namespace sim
