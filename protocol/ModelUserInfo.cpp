/*
 * Keeps the user information in two places, the user defaults and the shared instance's memory,
 * and answers it as one dictionary. Changes of that dictionary run through changeSession, which
 * compares who is logged in before and after and starts a new session when that differs. The same
 * store answers whether someone is logged in, and the login gate uses that answer to run a waiting
 * action now or after the login screen.
 */
#include "protocol/ModelUserInfo.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/AppDelegateServices.h"

namespace {

constexpr const char* kUserInfoDic = "UserInfoDic";
constexpr const char* kAccount = "account__";
constexpr const char* kContacts = "contacts__";
constexpr const char* kTerminalReceipted = "terminalReceipted";
constexpr const char* kToken = "token";

// Recursive because the setters hold it while they call getUserInfoDic or each other, which lock
// it again on the same thread.
fnd::RecursiveMutex& classLock() {
    static fnd::RecursiveMutex m;
    return m;
}

fnd::UserDefaults& defaults() { return fnd::UserDefaults::standard(); }

// The version text is itself the defaults key, so the flag that setUserOld writes belongs to one
// app version and a new version starts without it.
std::string versionKey() { return fnd::Bundle::infoValue("CFBundleShortVersionString").stringValue(); }

// The entries held in memory only: the session token and the user's identity.
constexpr const char* kMemoryOnlyKeys[] = {kToken, "certPid", "realName"};

bool memoryOnly(std::string_view key) {
    for (const char* k : kMemoryOnlyKeys) {
        if (key == k) return true;
    }
    return false;
}

}  // namespace

// Access to the in-memory entries of the shared instance.
struct UserInfoStore {
    static fnd::Dictionary& memory() { return ModelUserInfo::shareModelUserInfo()->memoryOnly_; }
    static void setMemory(const std::string& key, const fnd::Value& value) {
        if (value.isNil()) {
            memory().remove(key);
        } else {
            memory().set(key, value);
        }
    }
    // Who the session is: logged in or not, the number and the token. A change of it starts a new session.
    static std::string identity() {
        const fnd::Dictionary d = ModelUserInfo::getUserInfoDic();
        const fnd::Value* token = d.find(kToken);
        // Joins the login flag, the number and the token: "1", "555" and "ab" give "1555", the
        // separator \x1f, then "ab". A missing token reads as \x1e, so it differs from an empty
        // one.
        return std::string(d.size() > 2 ? "1" : "0") + d["mobileNo"].stringValue() + '\x1f' +
               (token ? token->stringValue() : std::string("\x1e"));
    }
    // Runs a change of the stored information; the session number moves when the session changed.
    template <class Change>
    static void changeSession(Change change) {
        // The caller holds the class lock, so no other setter can slip in between the two readings
        // of the identity.
        const std::string before = identity();
        change();
        // A change that touches neither the login state, the number nor the token, such as a new
        // email, keeps the session number and the amounts.
        if (identity() == before) return;
        const auto self = ModelUserInfo::shareModelUserInfo();
        ++self->session_;
        // The balance read was the ended session's user's: nothing of it is shown or used in the next one.
        self->availableAmount_ = 0;
        self->totleAmount_ = 0;
    }
    // Answers an empty dictionary when nothing was stored or the stored value is no dictionary.
    static fnd::Dictionary saved() {
        const fnd::Value stored = defaults().objectForKey(kUserInfoDic);
        const fnd::Dictionary* d = stored.dictionary();
        return d ? *d : fnd::Dictionary();
    }
    // Writes the dictionary without its memory-only entries, which move to memory.
    static void save(fnd::Dictionary dictionary) {
        for (const char* key : kMemoryOnlyKeys) {
            if (const fnd::Value* value = dictionary.find(key)) {
                // The value is handed to memory before the removal, because the pointer leads into
                // the dictionary that is about to lose the entry.
                setMemory(key, *value);
                dictionary.remove(key);
            }
        }
        defaults().setObject(fnd::Value(std::move(dictionary)), kUserInfoDic);
        defaults().synchronize();
    }
};

std::shared_ptr<ModelUserInfo> ModelUserInfo::shareModelUserInfo() { return fnd::Shared<ModelUserInfo>::instance(); }

fnd::Dictionary ModelUserInfo::getUserInfoDic() {
    std::lock_guard lock(classLock());
    fnd::Dictionary d = UserInfoStore::saved();
    // Set last, so an in-memory entry wins over a stored one of the same name.
    for (const auto& [key, value] : UserInfoStore::memory()) d.set(key, value);
    return d;
}

void ModelUserInfo::setUserInfoDic(const fnd::Dictionary& dictionary) {
    std::lock_guard lock(classLock());
    UserInfoStore::changeSession([&] {
        // Memory is emptied first: save only moves the keys it finds, so an old token would
        // otherwise outlive a dictionary that has none.
        UserInfoStore::memory() = fnd::Dictionary();
        UserInfoStore::save(dictionary);
    });
}

// Reads an atomic and takes no class lock.
uint64_t ModelUserInfo::session() { return shareModelUserInfo()->session_; }

fnd::Value ModelUserInfo::valueOfUserInfoDicForKey(std::string_view key) {
    std::lock_guard lock(classLock());
    return getUserInfoDic()[key];
}

void ModelUserInfo::setValueOfUserInfo(const fnd::Value& value, const std::string& key) {
    std::lock_guard lock(classLock());
    UserInfoStore::changeSession([&] {
        if (memoryOnly(key)) {
            UserInfoStore::setMemory(key, value);
            return;
        }
        // Starts from the stored part alone; the token and identity stay in memory untouched.
        fnd::Dictionary d = UserInfoStore::saved();
        if (value.isNil()) {
            d.remove(key);
        } else {
            d.set(key, value);
        }
        UserInfoStore::save(std::move(d));
    });
}

// Empties the stored and the in-memory part, so userDidLogin turns false and a logged-in user's
// session number moves.
void ModelUserInfo::ClearUserInfoDic() { setUserInfoDic({}); }

void ModelUserInfo::userDidLogin(const fnd::Dictionary& loginReply) {
    std::lock_guard lock(classLock());
    // Kept under a key of its own outside the dictionary, so clearing the user information leaves
    // it in place.
    setLastLoginAccount(loginReply["mobileNo"].stringValue());
    static const char* const kLoginKeys[] = {"authenFlag", "certPid", "certType", "email",    "mobileNo",
                                             "realName",   "userName", "userType", "token"};
    fnd::Dictionary d;
    for (const char* key : kLoginKeys) {
        // A missing key is stored as an empty text, so a complete login always reads as logged in.
        const fnd::Value& v = loginReply[key];
        d.set(key, v.isNilOrNull() ? fnd::Value("") : v);
    }
    // Replaces everything, so entries of an earlier user beyond the nine keys do not survive a
    // login.
    setUserInfoDic(d);
}

// Counts stored and in-memory entries together; the nine that a login writes pass, while two or
// fewer count as logged out.
bool ModelUserInfo::userDidLogin() { return getUserInfoDic().size() > 2; }

std::string ModelUserInfo::lastLoginAccount() { return defaults().stringForKey(kAccount); }

void ModelUserInfo::setLastLoginAccount(const std::string& account) {
    std::lock_guard lock(classLock());
    defaults().setObject(fnd::Value(account), kAccount);
    defaults().synchronize();
}

bool ModelUserInfo::userOldin() { return defaults().boolForKey(versionKey()); }

void ModelUserInfo::setUserOld() {
    std::lock_guard lock(classLock());
    defaults().setBool(true, versionKey());
    defaults().synchronize();
}

int64_t ModelUserInfo::contacts() { return defaults().integerForKey(kContacts); }

void ModelUserInfo::setContacts(int32_t count) {
    std::lock_guard lock(classLock());
    defaults().setInteger(count, kContacts);
    defaults().synchronize();
}

bool ModelUserInfo::userTerminalReceipted() { return defaults().boolForKey(kTerminalReceipted); }

void ModelUserInfo::setUserTerminalReceipted(bool value) {
    std::lock_guard lock(classLock());
    defaults().setBool(value, kTerminalReceipted);
    defaults().synchronize();
}

void ModelUserInfo::checkLoginStatus(UserInfoCompletion completion) {
    auto self = shareModelUserInfo();
    // There is one waiting completion: a second call before the login replaces the first, which is
    // then never run.
    self->userHadLogin_ = std::move(completion);
    if (userDidLogin()) {
        self->hadLogin();
    } else if (auto app = AppDelegateServices::defaultDelegate()) {
        app->openLoginViewController();
    }
}

void ModelUserInfo::hadLogin() {
    if (!userHadLogin_) return;
    // Taken out and cleared before the call, so it runs once, and a completion that calls
    // checkLoginStatus again does not have its new one wiped.
    auto completion = std::move(userHadLogin_);
    userHadLogin_ = nullptr;
    completion(getUserInfoDic());
}

std::string ModelUserInfo::authText() {
    switch (valueOfUserInfoDicForKey("authenFlag").intValue()) {
        case 2: return "待审核";
        case 3: return "已认证";
        // Only this state reads a second entry, the "remark", and appends it to the text.
        case 4: return fnd::format("驳回:%@", valueOfUserInfoDicForKey("remark").stringValue());
        default: return "未认证";
    }
}

std::string ModelUserInfo::seniorAuthText() {
    switch (valueOfUserInfoDicForKey("vipCert").intValue()) {
        case 2: return "已认证";
        case 1: return "认证中";
        default: return "未认证";
    }
}

namespace {
// The platform's plain red, yellow and green.
ui::Color red() { return {1, 0, 0, 1, {}}; }
ui::Color yellow() { return {1, 1, 0, 1, {}}; }
ui::Color green() { return {0, 1, 0, 1, {}}; }
}  // namespace

ui::Color ModelUserInfo::authTextColor() {
    switch (valueOfUserInfoDicForKey("authenFlag").intValue()) {
        case 2: return yellow();
        case 3: return green();
        default: return red();
    }
}

ui::Color ModelUserInfo::seniorAuthTextColor() {
    switch (valueOfUserInfoDicForKey("vipCert").intValue()) {
        case 1: return yellow();
        case 2: return green();
        default: return red();
    }
}

void ModelUserInfo::oldUserInfo(const UserInfoCompletion& completion) {
    const fnd::Dictionary d = getUserInfoDic();
    // Needs nine or more UTF-16 units: an eight-unit "userIdentify" is not handed over. An empty
    // completion is allowed and does nothing.
    if (d.size() >= 3 && fnd::text::utf16Length(d["userIdentify"].stringValue()) > 8 && completion) completion(d);
}

void ModelUserInfo::mergeUserInfo(const fnd::Dictionary& entries) {
    std::lock_guard lock(classLock());
    // Reads the joined dictionary, in-memory entries included, since setUserInfoDic empties memory
    // first and the token would be lost otherwise. The lock spans the reading and the writing, so
    // no change by another setter is overwritten in between.
    fnd::Dictionary info = getUserInfoDic();
    for (const auto& [key, value] : entries) info.set(key, value);
    setUserInfoDic(info);
}
