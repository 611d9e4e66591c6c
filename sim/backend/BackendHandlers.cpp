// The simulator's handler table: one entry per request name it answers, with replies shaped as the
// client's screens read them.
#include "sim/backend/BackendSimulator.h"

namespace sim {

namespace {

// "UserLogin": the password must arrive as a password block and match the user's; the reply carries the
// user record and a fresh session token.
BackendReply userLogin(const BackendRequest& request, BackendSimulator& backend) {
    std::string mobileNo = request.field("mobileNo").value_or("");
    auto user = backend.user(mobileNo);
    if (!user) return BackendReply::failure("UserLogin", "0077", "用户名不存在！");
    if (!request.arrivedEncrypted("password") || request.field("password").value_or("") != user->password) {
        return BackendReply::failure("UserLogin", "0005", "登录密码错误");
    }
    BackendReply reply = BackendReply::success("UserLogin", "登录成功");
    reply.field("authenFlag", user->authenFlag)
        .field("certPid", user->certPid)
        .field("certType", user->certType)
        .field("email", user->email)
        .field("mobileNo", user->mobileNo)
        .field("realName", user->realName)
        .field("userName", user->userName)
        .field("userType", user->userType)
        .field("token", backend.openSession(user->mobileNo));
    return reply;
}

}  // namespace

void installBackendHandlers(BackendSimulator& simulator) { simulator.setHandler("UserLogin", &userLogin); }

}  // namespace sim
