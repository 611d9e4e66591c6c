#pragma once
// The logged-in user: the user-information dictionary kept in the user defaults ("UserInfoDic"), the login
// gate that makes the user log in before an action continues, status texts and refresh requests.
//
// The session token and the user's identity (ID number "certPid" and real name "realName") are never written
// to the user defaults: they are held in memory beside the dictionary and answered as its entries, so they
// end with the process (every launch starts logged out anyway) and no file holds them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Geometry.h"

class ModelUserInfo : public fnd::Object, public net::HttpRequestDelegate {
public:
    using UserInfoCompletion = std::function<void(const fnd::Dictionary&)>;
    using AccountMoneyCompletion = std::function<void(int64_t total, int64_t available)>;

    static std::shared_ptr<ModelUserInfo> shareModelUserInfo();

    // Store.
    static fnd::Dictionary getUserInfoDic();
    static void setUserInfoDic(const fnd::Dictionary& dictionary);
    static fnd::Value valueOfUserInfoDicForKey(std::string_view key);
    static void setValueOfUserInfo(const fnd::Value& value, const std::string& key);
    static void ClearUserInfoDic();
    // Sets these entries of the user information, the others kept, in one step.
    static void mergeUserInfo(const fnd::Dictionary& entries);
    // A number that changes whenever the session token does (a login, a logout, another login): a reply to
    // a request sent under another number belongs to an earlier session.
    static uint64_t session();
    // Saves the reply's "mobileNo" as the last login account and keeps the nine login keys of the reply.
    static void userDidLogin(const fnd::Dictionary& loginReply);
    // More than 2 entries in the user information.
    static bool userDidLogin();
    static std::string lastLoginAccount();
    static void setLastLoginAccount(const std::string& account);
    static bool userOldin();
    static void setUserOld();
    static int64_t contacts();
    static void setContacts(int32_t count);
    static bool userTerminalReceipted();
    static void setUserTerminalReceipted(bool value);

    // Login gate.
    static void checkLoginStatus(UserInfoCompletion completion);
    void hadLogin();

    // Status texts of the security screen.
    static std::string authText();
    static std::string seniorAuthText();
    // 2 yellow, 3 green, otherwise red.
    static ui::Color authTextColor();
    // 0 red, 1 yellow, 2 green, otherwise red.
    static ui::Color seniorAuthTextColor();

    // Hands a copy of the saved information to the completion when it holds at least 3 entries and a
    // "userIdentify" longer than 8 characters.
    static void oldUserInfo(const UserInfoCompletion& completion);
    // Keeps the completion, hands it the saved information (as oldUserInfo) and sends "UserInfoQuery";
    // the reply refreshes the information and calls the completion again.
    static void newUserInfo(UserInfoCompletion completion);
    // Keeps the completion, calls it with the last known amounts and sends "DravikAcctEnquiry".
    static void newAccountMoney(AccountMoneyCompletion completion);
    // Asks whether the user's terminal has collected a payment ("terminalReceipted").
    static void getTerminalReceipted();

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;

    // The last balance reply's amounts in fen, read exactly; 0 until one came in this session or when it was
    // unreadable.
    int64_t availableAmount() const { return availableAmount_; }
    int64_t totleAmount() const { return totleAmount_; }

private:
    UserInfoCompletion newUserInfo_;
    AccountMoneyCompletion newAccountMoney_;
    UserInfoCompletion userHadLogin_;
    std::atomic<int64_t> availableAmount_{0};
    std::atomic<int64_t> totleAmount_{0};
    fnd::Dictionary memoryOnly_;  // the token and the identity; see the class comment
    std::atomic<uint64_t> session_{0};

    friend struct UserInfoStore;
};
