// The simulator's answers for the withdrawal: the user's legal identity ("QueryUserCash" reads it,
// "UserUpdateInfo" records it once), the fee of a fast withdrawal ("GetWithdrawalsFee") and the cash-out
// to one of the user's bound withdrawal cards ("DravikCash"), which wants the login password as a password
// block and the code that "GetMobileMac" sent to the user's number, and takes the amount from the user's
// balance.
#include <algorithm>
#include <optional>
#include <string>

#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

// The fast withdrawal's fee: 0.5 % of the amount, rounded up to the fen, and never under 2.00 yuan.
constexpr long long kFeeRatePerMille = 5;
constexpr long long kMinimumFee = 200;

std::string field(const BackendRequest& request, std::string_view key) { return request.field(key).value_or(""); }

// The amount in fen of a decimal field, or nothing when it is not a whole number above zero.
std::optional<long long> fenField(const BackendRequest& request, std::string_view key) {
    const std::string amount = field(request, key);
    if (amount.empty() || amount.size() > 12 || amount.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long long fen = std::stoll(amount);
    if (fen <= 0) return std::nullopt;
    return fen;
}

long long fastFee(long long fen) { return std::max(kMinimumFee, (fen * kFeeRatePerMille + 999) / 1000); }

// Whether the request carries a code sent to the number and not used yet.
bool codeMatches(const BackendRequest& request, BackendSimulator& backend, const std::string& mobileNo) {
    return backend.mobileMacValid(mobileNo, field(request, "mobileMac"));
}

// "QueryUserCash": the user's legal name when one is on record, and the real-name state.
BackendReply queryUserCash(const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "QueryUserCash";
    auto user = backend.user(field(request, "mobileNo"));
    if (!user) return BackendReply::failure(kName, "0077", "用户名不存在！");
    BackendReply reply = BackendReply::success(kName, "查询成功");
    if (!user->realName.empty()) reply.field("realName", user->realName);
    reply.field("authenFlag", user->authenFlag);
    return reply;
}

// "UserUpdateInfo": a user without a legal identity (state "0", or "4" after a rejection) records name,
// identity number and e-mail address once; the state becomes "1" (submitted, photos still to come).
BackendReply userUpdateInfo(const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "UserUpdateInfo";
    auto user = backend.user(field(request, "mobileNo"));
    if (!user) return BackendReply::failure(kName, "0077", "用户名不存在！");
    if (user->authenFlag != "0" && user->authenFlag != "4") {
        BackendReply refused = BackendReply::failure(kName, "0082", "实名信息已提交，不可修改");
        refused.field("authenFlag", user->authenFlag);
        return refused;
    }
    const std::string realName = field(request, "realName");
    const std::string certPid = field(request, "certPid");
    const std::string email = field(request, "email");
    if (realName.empty()) return BackendReply::failure(kName, "0083", "姓名不能为空");
    const bool numberReads = certPid.size() == 18 && certPid.find_first_not_of("0123456789") >= 17 &&
                             certPid.find_first_not_of("0123456789Xx") == std::string::npos;
    if (!numberReads) return BackendReply::failure(kName, "0084", "证件号码有误");
    if (email.find('@') == std::string::npos) return BackendReply::failure(kName, "0085", "邮箱格式有误");
    user->realName = realName;
    user->certPid = certPid;
    user->email = email;
    user->certType = request.field("certType").value_or("01");
    // Assigned as a string: GCC 12 at -O2 warns falsely (-Wrestrict) on the literal assigned here.
    user->authenFlag = std::string("1");
    backend.addUser(*user);
    BackendReply reply = BackendReply::success(kName, "用户信息更新成功");
    reply.field("authenFlag", user->authenFlag).field("realName", user->realName);
    return reply;
}

// "GetWithdrawalsFee": the fee of a fast withdrawal of the amount and the total that leaves the account.
BackendReply getWithdrawalsFee(const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kName = "GetWithdrawalsFee";
    if (!backend.user(field(request, "mobileNo"))) return BackendReply::failure(kName, "0077", "用户名不存在！");
    const auto amount = fenField(request, "cashAmt");
    if (!amount) return BackendReply::failure(kName, "0040", "提款金额有误");
    const long long fee = fastFee(*amount);
    BackendReply reply = BackendReply::success(kName, "查询成功");
    reply.field("fee", std::to_string(fee)).field("totalAmt", std::to_string(*amount + fee));
    return reply;
}

}  // namespace

BackendReply answerDravikCash(const BackendRequest& request, BackendSimulator& backend, const BoundCardCheck& ownsCard) {
    constexpr const char* kName = "DravikCash";
    const std::string mobileNo = field(request, "mobileNo");
    auto user = backend.user(mobileNo);
    if (!user) return BackendReply::failure(kName, "0077", "用户名不存在！");
    if (!request.arrivedEncrypted("password") || field(request, "password") != user->password) {
        return BackendReply::failure(kName, "0005", "登录密码错误");
    }
    if (!codeMatches(request, backend, mobileNo)) return BackendReply::failure(kName, "0012", "验证码错误");
    const std::string cashType = field(request, "cashType");
    if (cashType != "0" && cashType != "1") return BackendReply::failure(kName, "0042", "提现方式有误");
    if (field(request, "cardIdx").empty()) return BackendReply::failure(kName, "0060", "请选择提款银行卡");
    if (!ownsCard(mobileNo, field(request, "cardIdx"), field(request, "cardTag"))) {
        return BackendReply::failure(kName, "0023", "未找到该银行卡");
    }
    const auto amount = fenField(request, "cashAmt");
    if (!amount) return BackendReply::failure(kName, "0040", "提款金额有误");
    if (!backend.moneyReads(mobileNo)) return BackendReply::failure(kName, kRespMoneyUnreadable, kDescMoneyUnreadable);
    if (cashType == "1" && *amount > std::min(user->balance, kFastCashDayLimit)) {
        return BackendReply::failure(kName, "0031", "超出当日快速提现额度");
    }
    if (!backend.debit(mobileNo, *amount)) return BackendReply::failure(kName, "0030", "可提现余额不足");
    backend.useMobileMac(mobileNo);
    return BackendReply::success(kName, "提款申请已受理");
}

void installBankingWithdrawHandlers(BackendSimulator& simulator) {
    simulator.setHandler("QueryUserCash", &queryUserCash);
    simulator.setHandler("UserUpdateInfo", &userUpdateInfo);
    simulator.setHandler("GetWithdrawalsFee", &getWithdrawalsFee);
    simulator.setHelpText({"withdrawUserInfo",
                           "提款前请先登记本人的真实姓名、身份证号码和常用邮箱；实名信息提交后不可自行修改。", "1.0.0"});
}

}  // namespace sim
