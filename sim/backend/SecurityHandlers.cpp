// The simulator's answers for the security centre and the account cancellation: the password change
// ("UserUpdatePwd") and the closing of an account ("OutAcountInfo"), which both want the password as a
// password block equal to the user's and the code that "GetMobileMac" sent to the user's number, and senior
// certification: the application with a credit card ("VipCertificat") and the query of its state
// ("SeniorRealNameAuth").
#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

// Whether the request carries, in its field, a code sent to the number and not used yet.
bool codeMatches(const BackendRequest& request, BackendSimulator& backend, const std::string& mobileNo,
                 const char* field) {
    return backend.mobileMacValid(mobileNo, request.field(field).value_or(""));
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
    backend.useMobileMac(mobileNo);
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
    backend.useMobileMac(mobileNo);
    return BackendReply::success("OutAcountInfo", "账户注销成功");
}

// "VipCertificat": a real-name user's application with the identity number on record and a card number of
// at least 10 digits is taken for review. The server answers under the name "VipCertificat.Req".
BackendReply vipCertificat(const BackendRequest& request, BackendSimulator& backend) {
    constexpr const char* kReply = "VipCertificat.Req";
    auto user = backend.user(request.field("mobileNo").value_or(""));
    if (!user) return BackendReply::failure(kReply, "0077", "用户名不存在！");
    if (user->authenFlag != "3") return BackendReply::failure(kReply, "0081", "请先完成实名认证");
    if (request.field("certPid").value_or("") != user->certPid) {
        return BackendReply::failure(kReply, "0079", "证件号码不正确");
    }
    const std::string card = request.field("cardIdx").value_or("");
    bool digits = card.size() >= 10;
    for (const char c : card) digits &= c >= '0' && c <= '9';
    if (!digits) return BackendReply::failure(kReply, "0082", "信用卡号有误");
    // Assigned as a string: GCC 12 at -O2 warns falsely (-Wrestrict) on the literal assigned here.
    user->vipCert = std::string("1");
    user->vipCard = card;
    backend.addUser(*user);
    return BackendReply::success(kReply, "提交成功");
}

// "SeniorRealNameAuth": the state of the user's application and the card it names.
BackendReply seniorRealNameAuth(const BackendRequest& request, BackendSimulator& backend) {
    auto user = backend.user(request.field("mobileNo").value_or(""));
    if (!user) return BackendReply::failure("SeniorRealNameAuth", "0077", "用户名不存在！");
    BackendReply reply = BackendReply::success("SeniorRealNameAuth", "查询成功");
    if (user->vipCert == "0") {
        reply.jsonData(fnd::Value{{"message", {{"resultCode", "0083"}, {"message", "您尚未申请高级认证"}}}});
        return reply;
    }
    reply.jsonData(fnd::Value{{"message", {{"resultCode", "0000"}, {"message", "查询成功"}}},
                              {"seniorRealNameAuth", {{"account", user->vipCard}, {"vipCert", user->vipCert}}}});
    return reply;
}

}  // namespace

void installSecurityHandlers(BackendSimulator& simulator) {
    simulator.setHandler("UserUpdatePwd", &userUpdatePwd);
    simulator.setHandler("OutAcountInfo", &outAcountInfo);
    simulator.setHandler("VipCertificat", &vipCertificat);
    simulator.setHandler("SeniorRealNameAuth", &seniorRealNameAuth);
}

}  // namespace sim
