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

// "RequestOrder": stores the order and answers its id with the amount to charge, which is the order
// amount; an amount that is not a whole number of fen above zero is refused.
BackendReply requestOrder(const BackendRequest& request, BackendSimulator& backend) {
    const std::string amount = request.field("orderAmt").value_or("");
    const bool digits = !amount.empty() && amount.size() <= 12 &&
                        amount.find_first_not_of("0123456789") == std::string::npos;
    const long long fen = digits ? std::stoll(amount) : 0;
    if (fen <= 0) return BackendReply::failure("RequestOrder", "0040", "订单金额有误");
    SimulatedOrder order;
    order.mobileNo = request.field("mobileNo").value_or("");
    order.merchantId = request.field("merchantId").value_or("");
    order.productId = request.field("productId").value_or("");
    order.orderDesc = request.field("orderDesc").value_or("");
    order.amount = fen;
    const std::string orderId = backend.addOrder(order);
    BackendReply reply = BackendReply::success("RequestOrder");
    reply.field("orderId", orderId).field("orderAmt", std::to_string(fen)).field("realAmt", std::to_string(fen));
    return reply;
}

}  // namespace

void installBackendHandlers(BackendSimulator& simulator) {
    simulator.setHandler("UserLogin", &userLogin);
    simulator.setHandler("RequestOrder", &requestOrder);
}

}  // namespace sim
