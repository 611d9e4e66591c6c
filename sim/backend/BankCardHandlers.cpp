// The simulator's bank cards: the cards each user has bound, by bind type ("01" settlement, "02" transfer payee,
// "04" credit card to repay, "07" collection card of express payment), the credit cards submitted for express
// payment with their review status, the identity photos and the express-payment steps open to a user. The
// seed is fixtures/bankcards.json; the state lives with the handler table.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

// The keys of a bound card's list entry, as the bank-card screens read them.
constexpr const char* kCardKeys[] = {"cardIdx",        "name",         "accountNo",  "bankId",
                                     "bankName",       "bankProvinceId", "bankProvince", "bankCityId",
                                     "bankCity",       "branchBankId", "branchBankName", "remark",
                                     "isDefault",      "isUse"};

// One card of a user's list. The bind type sits beside the entry, not in it, because
// getBankCardList2 sends the entry as a list row as it stands and uses the type only to filter.
struct BoundCard {
    std::string bindType;
    fnd::Dictionary entry;  // the kCardKeys, texts
    // A key the entry lacks reads as empty text, so the handlers compare fields without a check of
    // their own.
    std::string text(std::string_view key) const {
        const fnd::Value* value = entry.find(key);
        return value ? value->stringValue() : std::string();
    }
};

// One store is shared by the handlers through a shared_ptr. The lock covers both maps and nextIdx;
// references and iterators into a user's list hold only while it is held, since another request
// may add or erase cards and move the rest.
struct CardStore {
    std::mutex lock;  // the server's threads
    std::map<std::string, std::vector<BoundCard>> bound;         // mobile number -> cards
    std::map<std::string, std::vector<fnd::Dictionary>> credit;  // mobile number -> submitted credit cards
    // Index for the next card added by bankCardBind, counted up under the lock and not given out
    // again after an unbinding. The seed doesn't advance it, so fixture indexes must stay clear of
    // the range from 1000 up.
    long long nextIdx = 1000;
};

// Empty text is refused too, as are signs and spaces. Together with a length limit this is what
// lets getBankCardList2 call std::stoi without an exception.
bool digitsOnly(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The tag the application sends with a withdrawal card: its remark when it has one (or a number too short
// to cut), else the number's last four digits.
std::string withdrawalTag(const BoundCard& card) {
    const std::string remark = card.text("remark");
    const std::string number = card.text("accountNo");
    // A remark wins whatever the number is. Without one, "6222020000001234" gives "1234", while a
    // number of four digits or fewer gives the empty remark itself.
    if (!remark.empty() || number.size() < 5) return remark;
    return number.substr(number.size() - 4);
}

// Only "0" and "2" rule a card out; an empty or absent isUse counts as usable, so a fixture card
// may leave the key out.
bool usable(const BoundCard& card) {
    const std::string isUse = card.text("isUse");
    return isUse != "0" && isUse != "2";
}

// The seed: {"bankcards": {mobileNo: [{"bindType": "07", "cardIdx": ..., ...}]},
//            "payCreditCards": {mobileNo: [{"cardNo": ..., "status": ..., "bankId": ...}]}}.
void seed(CardStore& store, const fnd::Value& fixtures) {
    // Called once for each fixture file, before the handlers are installed, hence without the
    // lock. Cards are appended, so a user named in two files gets the cards of both, in the order
    // the files are read. A section that isn't a dictionary is skipped.
    if (const fnd::Dictionary* users = fixtures["bankcards"].dictionary()) {
        for (const auto& [mobileNo, cards] : *users) {
            for (size_t i = 0; i < cards.count(); ++i) {
                const fnd::Value& c = cards[i];
                if (!c.isDictionary()) continue;
                BoundCard card{c["bindType"].stringValue(), {}};
                // Each key is set even when the fixture lacks it, so seeded rows have the same
                // shape as those bankCardBind makes. Fixture keys outside kCardKeys are dropped.
                for (const char* key : kCardKeys) card.entry.set(key, c[key].stringValue());
                store.bound[mobileNo].push_back(std::move(card));
            }
        }
    }
    if (const fnd::Dictionary* users = fixtures["payCreditCards"].dictionary()) {
        for (const auto& [mobileNo, cards] : *users) {
            for (size_t i = 0; i < cards.count(); ++i) {
                const fnd::Value& c = cards[i];
                if (!c.isDictionary()) continue;
                // The status comes from the fixture, so a seeded card can stand at another review
                // stage than the "0" savePayCreditCard starts with.
                store.credit[mobileNo].push_back(fnd::Dictionary{{"cardNo", c["cardNo"].stringValue()},
                                                                 {"status", c["status"].stringValue()},
                                                                 {"bankId", c["bankId"].stringValue()}});
            }
        }
    }
}

// The user whose session the request carries.
std::optional<SimulatedUser> sessionUser(const BackendRequest& request, const BackendSimulator& backend) {
    // A missing token is looked up as empty text. The result is empty when the session has no
    // owner or the owner is no known user. It is a copy: a handler that changes it must pass it
    // back with addUser, as userIdentityPicUpload does.
    const auto owner = backend.sessionOwner(request.attribute("token").value_or(""));
    return owner ? backend.user(*owner) : std::nullopt;
}

// A photo field: Base64 of a JPEG whose upper-case MD5 is the sign field and whose size passes the check.
bool photoField(const BackendRequest& request, std::string_view field, std::string_view signField,
                const std::function<bool(int, int)>& sizeFits) {
    // The tests run from cheap to costly: Base64, the format's signature, the digest, and the full
    // decoding last. A missing field is treated as empty text and fails on the way.
    const auto bytes = fnd::text::base64Decode(request.field(field).value_or(""));
    if (!bytes || media::sniffFormat(*bytes) != media::ImageFormat::Jpeg) return false;
    // The digest is taken over the decoded bytes, not the Base64 text, and compared exactly, so a
    // lower-case sign fails. A missing sign becomes empty text, which no digest equals.
    if (fnd::crypto::md5Hex(*bytes, true) != request.field(signField).value_or("")) return false;
    // The format test looks at the bytes without decoding them; only decoding shows that there is
    // a whole picture and gives the size for sizeFits.
    const auto picture = media::decodeJpeg(*bytes);
    return picture && !picture->empty() && sizeFits(picture->width(), picture->height());
}

// Identity photos are shrunk until a side is at most 1000 (a pixel of rounding allowed).
bool identitySize(int width, int height) { return width <= 1001 || height <= 1001; }
// Card photos are 1000 pixels wide.
bool cardSize(int width, int) { return width == 1000; }

BackendReply getBankCardList2(CardStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "GetBankCardList2";
    const auto user = sessionUser(request, backend);
    if (!user) return BackendReply::failure(kName, "0066", "会话已失效");
    const std::string bindType = request.field("bindType").value_or("");
    // An unknown type is an error, whereas a known type without cards gives a success with no
    // rows.
    if (bindType != "01" && bindType != "02" && bindType != "04" && bindType != "07") {
        return BackendReply::failure(kName, "0021", "绑定类型有误");
    }
    // A missing field compares unequal to "1", so unusable cards are listed unless the request
    // asks otherwise.
    const bool availableOnly = request.field("isAvailable") == "1";
    const std::string from = request.field("cardIdx").value_or("0");
    const std::string count = request.field("cardNum").value_or("10");
    // Here "cardIdx" is a position in the filtered list, not a card's own index. At most five
    // digits are read, which keeps std::stoi in range: "00012" gives 12, while "100000" or "abc"
    // falls back to 0.
    const size_t first = digitsOnly(from) && from.size() < 6 ? size_t(std::stoi(from)) : 0;
    // Up to 999 rows can be asked for. "1000" falls back to 10, and "0" is taken at its word and
    // gives no rows.
    const size_t most = digitsOnly(count) && count.size() < 4 ? size_t(std::stoi(count)) : 10;
    fnd::Array rows;
    {
        // Held only while the rows are copied; the reply is built from the copies.
        std::lock_guard guard(store.lock);
        size_t index = 0;
        for (const BoundCard& card : store.bound[user->mobileNo]) {
            if (card.bindType != bindType || (availableOnly && !usable(card))) continue;
            // The index counts only cards that passed the filter, so pages don't shift with cards
            // of other types. With first 2, most 2 and five matches, positions 0 and 1 are
            // skipped, 2 and 3 taken, and 4 is passed over because the page is full.
            if (index++ < first || rows.size() >= most) continue;
            rows.push_back(fnd::Value(card.entry));
        }
    }
    BackendReply reply = BackendReply::success(kName);
    // The count is that of this page, not of all matches. It must stay ahead of the rows: the
    // braces are evaluated left to right, and the second entry moves the rows away.
    reply.jsonData(fnd::Value{{"numOfCard", std::to_string(rows.size())}, {"resultBean", fnd::Value(std::move(rows))}});
    return reply;
}

// Makes the user's collection card of that number the default one.
BackendReply setDefaultBankCard(CardStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "SetDefaultBankCard";
    const auto user = sessionUser(request, backend);
    if (!user) return BackendReply::failure(kName, "0066", "会话已失效");
    if (request.field("customerId").value_or("") != user->customerIdText()) {
        return BackendReply::failure(kName, "0022", "客户号有误");
    }
    const std::string cardNo = request.field("cardNo").value_or("");
    // Held to the end, so the card found is still in place when the flags are rewritten.
    std::lock_guard guard(store.lock);
    auto& cards = store.bound[user->mobileNo];
    auto chosen = std::find_if(cards.begin(), cards.end(), [&](const BoundCard& c) {
        // An empty number matches nothing; otherwise a card stored without a number could become
        // the default.
        return c.bindType == "07" && !cardNo.empty() && c.text("accountNo") == cardNo;
    });
    if (chosen == cards.end()) return BackendReply::failure(kName, "0023", "未找到该银行卡");
    // Tested before any flag is touched, so a refused request leaves the earlier default as it
    // was.
    if (!usable(*chosen)) return BackendReply::failure(kName, "0024", "该卡暂不可用");
    for (BoundCard& card : cards) {
        // Compared by address, not by number: if two collection cards share the number, only the
        // first one found gets "1". Cards of the other bind types keep their flag.
        if (card.bindType == "07") card.entry.set("isDefault", &card == &*chosen ? "1" : "0");
    }
    return BackendReply::success(kName, "设置成功");
}

// Removes a card by its index whatever its bind type. If it was the default collection card, no
// other takes its place, and getUserAuthenticateStatus reports step 5 as '0' until
// setDefaultBankCard names a new one.
BackendReply bankCardUnBind(CardStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "BankCardUnBind";
    const auto user = sessionUser(request, backend);
    if (!user) return BackendReply::failure(kName, "0066", "会话已失效");
    const std::string cardIdx = request.field("cardIdx").value_or("");
    std::lock_guard guard(store.lock);
    auto& cards = store.bound[user->mobileNo];
    auto gone = std::find_if(cards.begin(), cards.end(),
                             [&](const BoundCard& c) { return !cardIdx.empty() && c.text("cardIdx") == cardIdx; });
    if (gone == cards.end()) return BackendReply::failure(kName, "0023", "未找到该银行卡");
    cards.erase(gone);
    return BackendReply::success(kName, "解绑成功");
}

// The branches the binding knows (fixtures/banking.json "branches"), by their own code.
const fnd::Value* findBranch(const fnd::Array& branches, const std::string& branchId) {
    // The pointer returned leads into the array passed in, so it is good only while that array
    // lives unchanged. An empty id finds nothing, even if a branch has no code.
    for (const fnd::Value& branch : branches) {
        if (!branchId.empty() && branch["branchBankId"].stringValue() == branchId) return &branch;
    }
    return nullptr;
}

// Binds a card of the bind type: "cardIdx" "00" adds one, another index replaces that card's number and
// branch. The bank code is the branch's own code; the card number is 12 to 19 digits.
BackendReply bankCardBind(CardStore& store, const fnd::Array& branches, const BackendRequest& request,
                          BackendSimulator& backend) {
    constexpr const char* kName = "BankCardBind";
    const auto user = sessionUser(request, backend);
    if (!user) return BackendReply::failure(kName, "0066", "会话已失效");
    const std::string bindType = request.field("bindType").value_or("");
    // "07" is refused although the list accepts it, so collection cards come from the fixtures
    // alone.
    if (bindType != "01" && bindType != "02" && bindType != "04") return BackendReply::failure(kName, "0021", "绑定类型有误");
    const std::string accountNo = request.field("accountNo").value_or("");
    if (!digitsOnly(accountNo) || accountNo.size() < 12 || accountNo.size() > 19) {
        return BackendReply::failure(kName, "0031", "银行卡号有误");
    }
    // The request's "bankId" holds a branch code, because GetBankBranch hands out branchBankId
    // under that name. It differs from the bankId stored in the card below, which is the branch
    // record's own bankId.
    const fnd::Value* branch = findBranch(branches, request.field("bankId").value_or(""));
    if (!branch) return BackendReply::failure(kName, "0032", "开户网点有误");
    const std::string cardIdx = request.field("cardIdx").value_or("");
    // Taken after the checks that need only the request, so a malformed request doesn't wait for
    // the store.
    std::lock_guard guard(store.lock);
    auto& cards = store.bound[user->mobileNo];
    BoundCard* card = nullptr;
    if (cardIdx == "00") {
        cards.push_back(BoundCard{bindType, {}});
        // Taken after push_back, which may move the whole list; nothing is added between here and
        // the last use of the pointer.
        card = &cards.back();
        // Fills in the full set of keys first, as a list row needs them all. The remark stays
        // empty, so withdrawalTag gives a new card the last four digits of its number.
        for (const char* key : kCardKeys) card->entry.set(key, "");
        card->entry.set("cardIdx", std::to_string(store.nextIdx++));
        card->entry.set("isDefault", "0");
        card->entry.set("isUse", "1");
        // The user's own name stands in only when the field is missing; a field sent empty is
        // stored empty.
        const std::string name = request.field("realName").value_or(user->realName);
        card->entry.set("name", name);
    } else {
        // The bind type must match as well, so a replacement can't turn a card of one type into
        // another. An unknown index is an error and adds nothing.
        auto found = std::find_if(cards.begin(), cards.end(), [&](const BoundCard& c) {
            return c.bindType == bindType && c.text("cardIdx") == cardIdx;
        });
        if (found == cards.end()) return BackendReply::failure(kName, "0023", "未找到该银行卡");
        card = &*found;
    }
    // From here on both paths are the same. A replaced card keeps its index, name, remark,
    // isDefault and isUse, as only the number and the bank fields are written.
    card->entry.set("accountNo", accountNo);
    card->entry.set("bankId", (*branch)["bankId"].stringValue());
    card->entry.set("bankName", (*branch)["bankName"].stringValue());
    card->entry.set("bankProvinceId", (*branch)["bankProvinceId"].stringValue());
    card->entry.set("bankProvince", (*branch)["bankProvince"].stringValue());
    card->entry.set("bankCityId", (*branch)["bankCityId"].stringValue());
    card->entry.set("bankCity", (*branch)["bankCity"].stringValue());
    card->entry.set("branchBankId", (*branch)["branchBankId"].stringValue());
    card->entry.set("branchBankName", (*branch)["branchBankName"].stringValue());
    return BackendReply::success(kName, "绑定成功");
}

// The outcome that the credit-card answers carry inside their data, apart from the reply's own
// code.
fnd::Value result(const std::string& code, const std::string& message) {
    return fnd::Value{{"resultCode", code}, {"message", message}};
}

BackendReply getPayCreditCard(CardStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "GetPayCreditCard";
    const auto user = sessionUser(request, backend);
    if (!user) return BackendReply::failure(kName, "0066", "会话已失效");
    fnd::Array rows;
    {
        std::lock_guard guard(store.lock);
        // A user without submitted cards gets an empty list with "0000", not an error.
        for (const fnd::Dictionary& card : store.credit[user->mobileNo]) rows.push_back(fnd::Value(card));
    }
    BackendReply reply = BackendReply::success(kName);
    reply.jsonData(fnd::Value{{"result", result("0000", "")}, {"jsonList", fnd::Value(std::move(rows))}});
    return reply;
}

BackendReply deletePayCreditCard(CardStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "DeletePayCreditCard";
    const auto user = sessionUser(request, backend);
    if (!user) return BackendReply::failure(kName, "0066", "会话已失效");
    const std::string cardNo = request.field("cardNo").value_or("");
    // The reply is a success even when the card isn't found; that outcome is told by "0013" in the
    // inner result. Only a lost session fails the reply itself.
    BackendReply reply = BackendReply::success(kName);
    std::lock_guard guard(store.lock);
    auto& cards = store.credit[user->mobileNo];
    auto gone = std::find_if(cards.begin(), cards.end(), [&](const fnd::Dictionary& c) {
        const fnd::Value* number = c.find("cardNo");
        return number && !cardNo.empty() && number->stringValue() == cardNo;
    });
    if (gone == cards.end()) {
        reply.jsonData(fnd::Value{{"result", result("0013", "未找到该信用卡")}});
        return reply;
    }
    cards.erase(gone);
    reply.jsonData(fnd::Value{{"result", result("0000", "删除成功")}});
    return reply;
}

// A submitted credit card joins the user's list for review (status "0"); its bank is its first six digits.
BackendReply savePayCreditCard(CardStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "SavePayCreditCard";
    const auto user = sessionUser(request, backend);
    if (!user) return BackendReply::failure(kName, "0066", "会话已失效");
    if (request.field("customerId").value_or("") != user->customerIdText()) {
        return BackendReply::failure(kName, "0022", "客户号有误");
    }
    const std::string cardNo = request.field("cardNo").value_or("");
    if (!digitsOnly(cardNo) || cardNo.size() < 12 || cardNo.size() > 19) {
        return BackendReply::failure(kName, "0031", "信用卡号有误");
    }
    // The identity number is checked for its length alone, so one ending in a letter passes; the
    // reserved mobile number must be digits but may have any length.
    if (request.field("cardName").value_or("").empty() || request.field("idNumber").value_or("").size() != 18 ||
        !digitsOnly(request.field("resMobileNo").value_or(""))) {
        return BackendReply::failure(kName, "0032", "持卡人信息有误");
    }
    // Done before the lock is taken, because decoding two pictures is slow and would hold up the
    // other card requests.
    if (!photoField(request, "imgUpload1", "imgUploadSign1", cardSize) ||
        !photoField(request, "imgUpload2", "imgUploadSign2", cardSize)) {
        return BackendReply::failure(kName, "0033", "照片校验失败");
    }
    std::lock_guard guard(store.lock);
    auto& cards = store.credit[user->mobileNo];
    // The search and the push_back below share one lock, so two equal submissions at once can't
    // both join the list. A card counts as submitted whatever its status.
    for (const fnd::Dictionary& card : cards) {
        const fnd::Value* number = card.find("cardNo");
        if (number && number->stringValue() == cardNo) return BackendReply::failure(kName, "0034", "该卡已提交认证");
    }
    // The length check above guarantees at least 12 digits, so the cut is always full:
    // "6222021234567890" gives "622202".
    cards.push_back(fnd::Dictionary{{"cardNo", cardNo}, {"status", "0"}, {"bankId", cardNo.substr(0, 6)}});
    return BackendReply::success(kName, "提交成功");
}

// The three identity photos are checked; the user's real-name state becomes "2" (under review).
BackendReply userIdentityPicUpload(const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "UserIdentityPicUpload";
    auto user = sessionUser(request, backend);
    // A request without "mobileNo" compares unequal too and gets the same answer as a lost
    // session.
    if (!user || request.field("mobileNo") != user->mobileNo) return BackendReply::failure(kName, "0066", "会话已失效");
    if (!digitsOnly(request.field("contacts").value_or(""))) return BackendReply::failure(kName, "0035", "通讯录数据有误");
    // The first photo that fails ends the request, before the user's state is touched.
    for (const auto& [field, sign] : {std::pair{"pic", "picSign"}, {"pidImg", "pidImgSign"}, {"pidAntiImg", "pidAntiImgSign"}}) {
        if (!photoField(request, field, sign, identitySize)) return BackendReply::failure(kName, "0033", "照片校验失败");
    }
    // Assigned as one character: GCC 12's optimiser misreads a literal assigned here as an overlapping copy.
    user->authenFlag.assign(1, '2');
    // The user here is the copy from sessionUser; without this call the new state would show in
    // the reply only.
    backend.addUser(*user);
    BackendReply reply = BackendReply::success(kName, "上传成功");
    reply.field("authenFlag", user->authenFlag);
    return reply;
}

// Five digits, steps 1 to 5: real name passed, a collection account may be bound, a collection card bound,
// senior certification (never here), express payment ready (a usable default collection card).
BackendReply getUserAuthenticateStatus(CardStore& store, const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "GetUserAuthenticateStatus";
    const auto user = sessionUser(request, backend);
    if (!user) return BackendReply::failure(kName, "0066", "会话已失效");
    // An upload sets "2", so it doesn't open steps 1 and 2 by itself; they need "3".
    const bool realName = user->authenFlag == "3";
    bool collection = false, ready = false;
    {
        std::lock_guard guard(store.lock);
        for (const BoundCard& card : store.bound[user->mobileNo]) {
            if (card.bindType != "07") continue;
            collection = true;
            // One card must be both default and usable. Any collection card, even an unusable one,
            // is enough for step 3.
            ready |= card.text("isDefault") == "1" && usable(card);
        }
    }
    std::string flag;
    // With authenFlag "3" and a usable default collection card the flag is "11101"; with "2" and
    // the same card it is "00100", as the last step needs the real name too.
    for (bool step : {realName, realName, collection, false, realName && ready}) flag += step ? '1' : '0';
    BackendReply reply = BackendReply::success(kName);
    reply.field("flag", flag);
    return reply;
}

}  // namespace

void installBankCardHandlers(BackendSimulator& simulator) {
    // Each handler below captures the pointer by value, so the store lives as long as the handlers
    // that use it.
    auto store = std::make_shared<CardStore>();
    if (auto fixtures = fixtureJson(fixtureDirectory() + "/bankcards.json")) seed(*store, *fixtures);
    // The second file has the same layout, and its cards follow those of the first. A file that
    // can't be read adds nothing, and the handlers are installed all the same.
    if (auto payees = fixtureJson(fixtureDirectory() + "/banking-transfer.json")) seed(*store, *payees);
    using Stateful = BackendReply (*)(CardStore&, const BackendRequest&, BackendSimulator&);
    // Handlers that need just the store share one signature and one loop. bankCardBind also needs
    // the branches and is installed apart.
    const std::pair<const char*, Stateful> handlers[] = {
        {"GetBankCardList2", &getBankCardList2},   {"SetDefaultBankCard", &setDefaultBankCard},
        {"BankCardUnBind", &bankCardUnBind},       {"GetPayCreditCard", &getPayCreditCard},
        {"DeletePayCreditCard", &deletePayCreditCard}, {"SavePayCreditCard", &savePayCreditCard},
        {"GetUserAuthenticateStatus", &getUserAuthenticateStatus},
    };
    // Stays empty when the file or its list is missing; each otherwise valid bankCardBind request
    // then ends in "0032".
    auto branches = std::make_shared<fnd::Array>();
    if (auto banking = fixtureJson(fixtureDirectory() + "/banking.json")) {
        if (const fnd::Array* list = (*banking)["branches"].array()) *branches = *list;
    }
    simulator.setHandler("BankCardBind", [store, branches](const BackendRequest& request, BackendSimulator& backend) {
        return bankCardBind(*store, *branches, request, backend);
    });
    for (const auto& entry : handlers) {
        const Stateful handler = entry.second;
        simulator.setHandler(entry.first, [store, handler](const BackendRequest& request, BackendSimulator& backend) {
            return handler(*store, request, backend);
        });
    }
    simulator.setHandler("UserIdentityPicUpload", &userIdentityPicUpload);
    simulator.setHandler("DravikCash", [store](const BackendRequest& request, BackendSimulator& backend) {
        // The callback answers whether the user has such a withdrawal card. It takes the lock
        // itself, so this handler must not hold it when calling answerDravikCash: a std::mutex
        // can't be locked twice by one thread.
        return answerDravikCash(request, backend, [&store](const std::string& mobileNo, const std::string& cardIdx,
                                                          const std::string& cardTag) {
            std::lock_guard guard(store->lock);
            const auto& cards = store->bound[mobileNo];
            return std::any_of(cards.begin(), cards.end(), [&](const BoundCard& card) {
                // Only settlement cards count, and index and tag must both fit: a card without a
                // remark whose number ends in 1234 is matched by its index with the tag "1234".
                return card.bindType == "01" && !cardIdx.empty() && card.text("cardIdx") == cardIdx &&
                       withdrawalTag(card) == cardTag;
            });
        });
    });
}

}  // namespace sim
