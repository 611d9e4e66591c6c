// The simulator's handler table: one entry per request name it answers, with replies shaped as the
// client's screens read them.
#include "sim/backend/BackendSimulator.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

// Dotted version texts compared number by number ("1.10" is newer than "1.9"); a missing or non-numeric
// part counts as 0.
bool newerVersion(const std::string& a, const std::string& b) {
    auto parts = [](const std::string& v) {
        std::vector<long long> out;
        size_t start = 0;
        while (start <= v.size()) {
            const size_t end = std::min(v.find('.', start), v.size());
            long long n = 0;
            for (size_t i = start; i < end && i < start + 9 && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + (v[i] - '0');
            out.push_back(n);
            start = end + 1;
        }
        return out;
    };
    auto x = parts(a), y = parts(b);
    x.resize(std::max(x.size(), y.size()));
    y.resize(x.size());
    return x > y;
}

// "GetUserInstruction": the texts newer than the client's "instrVersion", and the newest version.
BackendReply getUserInstruction(const BackendRequest& request, BackendSimulator& backend) {
    const std::string known = request.field("instrVersion").value_or("0.0.0");
    std::string newest = "0.0.0";
    fnd::Array entries;
    for (const SimulatedHelpText& text : backend.helpTexts()) {
        if (newerVersion(text.version, newest)) newest = text.version;
        if (newerVersion(text.version, known)) {
            entries.push_back(fnd::Value{{"instrCode", text.code}, {"instrContent", text.content}});
        }
    }
    BackendReply reply = BackendReply::success("GetUserInstruction");
    reply.jsonData(fnd::Value{{"resultBean", fnd::Value(std::move(entries))}, {"summary", {{"version", newest}}}});
    return reply;
}

// "GetDealControlInfo": every switch, as a member of the data object named by its key.
BackendReply getDealControlInfo(const BackendRequest&, BackendSimulator& backend) {
    fnd::Dictionary switches;
    for (const SimulatedSwitch& entry : backend.tradeSwitches()) {
        switches.set(entry.key, fnd::Value{{"status", entry.status}, {"reason", entry.reason}});
    }
    BackendReply reply = BackendReply::success("GetDealControlInfo");
    reply.jsonData(fnd::Value(std::move(switches)));
    return reply;
}

}  // namespace

BackendSimulator::Handler clientUpdate2Handler(SimulatedUpdate update) {
    return [update = std::move(update)](const BackendRequest&, BackendSimulator&) {
        fnd::Array notes;
        for (const std::string& line : update.notes) notes.push_back(fnd::Value{{"updateContent", line}});
        BackendReply reply = BackendReply::success("ClientUpdate2");
        reply.jsonData(fnd::Value{
            {"summary", {{"version", update.version}, {"must", update.must}, {"updateUrl", update.updateUrl}}},
            {"resultBean", fnd::Value(std::move(notes))}});
        return reply;
    };
}

namespace {

// "CondominiumAssetsApply" issues an assets batch number for an application of a whole, positive number of
// fen; "CondominiumAssets" pays a batch once, for the amount it was issued with.
struct AssetsBatches {
    std::mutex lock;  // the server's threads
    long long next = 1;
    std::map<std::string, std::string> amounts;  // batch number -> fen
};

void installAssetsHandlers(BackendSimulator& simulator) {
    auto batches = std::make_shared<AssetsBatches>();
    simulator.setHandler("CondominiumAssetsApply", [batches](const BackendRequest& request, BackendSimulator&) {
        const std::string amount = request.field("amount").value_or("");
        const bool positive = !amount.empty() && amount.size() <= 12 &&
                              amount.find_first_not_of("0123456789") == std::string::npos &&
                              amount.find_first_not_of('0') != std::string::npos;
        if (!positive) return BackendReply::failure("CondominiumAssetsApply", "0040", "申请金额有误");
        std::lock_guard guard(batches->lock);
        const std::string serial = std::to_string(batches->next++);
        const std::string batch = "ZC" + std::string(serial.size() < 8 ? 8 - serial.size() : 0, '0') + serial;
        batches->amounts[batch] = amount;
        BackendReply reply = BackendReply::success("CondominiumAssetsApply", "申请成功");
        reply.field("assetsbatchno", batch);
        return reply;
    });
    simulator.setHandler("CondominiumAssets", [batches](const BackendRequest& request, BackendSimulator&) {
        std::lock_guard guard(batches->lock);
        auto it = batches->amounts.find(request.field("assetsbatchno").value_or(""));
        if (it == batches->amounts.end() || it->second != request.field("orderAmt").value_or("")) {
            return BackendReply::failure("CondominiumAssets", "0041", "资产批次不存在");
        }
        batches->amounts.erase(it);
        return BackendReply::success("CondominiumAssets", "支付成功");
    });
}

}  // namespace

void installBackendHandlers(BackendSimulator& simulator) {
    simulator.setHandler("UserLogin", &userLogin);
    simulator.setHandler("RequestOrder", &requestOrder);
    simulator.setHandler("GetUserInstruction", &getUserInstruction);
    simulator.setHandler("GetDealControlInfo", &getDealControlInfo);
    simulator.setHandler("ClientUpdate2", clientUpdate2Handler({}));
    installAssetsHandlers(simulator);
}

}  // namespace sim
