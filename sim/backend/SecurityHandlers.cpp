// The simulator's answers for the security centre and the account cancellation: the password change
// ("UserUpdatePwd") and the closing of an account ("OutAcountInfo"). Both want the password as a password
// block equal to the user's and the code that "GetMobileMac" sent to the user's number.
#include "platform/foundation/Settings.h"
#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

// Whether a code request went to the number earlier and the request carries that code in its field.
bool codeMatches(const BackendRequest& request, BackendSimulator& backend, const std::string& mobileNo,
                 const char* field) {
    bool codeSent = false;
    for (const BackendRequest& earlier : backend.requests()) {
        codeSent |= earlier.name == "GetMobileMac" && earlier.problem.empty() && earlier.field("mobileNo") == mobileNo;
    }
    const std::string code = fnd::Settings::current().text("backend.sim.mobileMac").value_or("246810");
    return codeSent && request.field(field).value_or("") == code;
}

// "UserUpdatePwd": the old password and the code checked, then the new password (a block too) kept.
BackendReply userUpdatePwd(const BackendRequest& request, BackendSimulator& backend) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    auto user = backend.user(mobileNo);
    if (!user) return BackendReply::failure("UserUpdatePwd", "0077", "用户名不存在！");
    if (!request.arrivedEncrypted("password") || request.field("password").value_or("") != user->password) {
        return BackendReply::failure("UserUpdatePwd", "0005", "原密码错误");
    }
    if (!codeMatches(request, backend, mobileNo, "mobileMac")) {
        return BackendReply::failure("UserUpdatePwd", "0012", "验证码错误");
    }
    const std::string next = request.field("newPassword").value_or("");
    if (!request.arrivedEncrypted("newPassword") || next.empty()) {
        return BackendReply::failure("UserUpdatePwd", "9003", "密码格式错误");
    }
    user->password = next;
    backend.addUser(*user);
    return BackendReply::success("UserUpdatePwd", "密码修改成功");
}

// "OutAcountInfo": the account with the right password and code is closed (the user is forgotten).
BackendReply outAcountInfo(const BackendRequest& request, BackendSimulator& backend) {
    const std::string mobileNo = request.field("mobileNo").value_or("");
    auto user = backend.user(mobileNo);
    if (!user) return BackendReply::failure("OutAcountInfo", "0077", "用户名不存在！");
    if (request.field("merchantId").value_or("") != "0014000006") {
        return BackendReply::failure("OutAcountInfo", "0040", "商户号错误");
    }
    if (!request.arrivedEncrypted("password") || request.field("password").value_or("") != user->password) {
        return BackendReply::failure("OutAcountInfo", "0005", "登录密码错误");
    }
    if (!codeMatches(request, backend, mobileNo, "noticeCode")) {
        return BackendReply::failure("OutAcountInfo", "0012", "验证码错误");
    }
    if (request.field("orderDesc").value_or("").empty()) {
        return BackendReply::failure("OutAcountInfo", "0041", "请选择注销原因");
    }
    backend.removeUser(mobileNo);
    return BackendReply::success("OutAcountInfo", "账户注销成功");
}

}  // namespace

void installSecurityHandlers(BackendSimulator& simulator) {
    simulator.setHandler("UserUpdatePwd", &userUpdatePwd);
    simulator.setHandler("OutAcountInfo", &outAcountInfo);
}

}  // namespace sim
