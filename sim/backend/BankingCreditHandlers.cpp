// The simulator's answers for credit-card repayment: "QueryCreditInfo" says how a card is repaid. The rule
// is invented and fixed: a card number starting with 6 is repaid in real time (payMode "01"), one starting
// with 5 only later ("02"), and any other card gets no payMode at all.
#include <string>

#include "sim/backend/FeatureHandlers.h"

namespace sim {

namespace {

constexpr const char* kQueryCreditInfo = "QueryCreditInfo";

bool digitsOnly(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

BackendReply queryCreditInfo(const BackendRequest& request, BackendSimulator& backend) {
    if (!backend.sessionOwner(request.attribute("token").value_or(""))) {
        return BackendReply::failure(kQueryCreditInfo, "0066", "会话已失效");
    }
    const std::string accountNo = request.field("accountNo").value_or("");
    if (!digitsOnly(accountNo) || accountNo.size() < 12 || accountNo.size() > 19) {
        return BackendReply::failure(kQueryCreditInfo, "0071", "信用卡卡号有误");
    }
    if (request.field("realName").value_or("").empty()) {
        return BackendReply::failure(kQueryCreditInfo, "0072", "请提供持卡人姓名");
    }
    BackendReply reply = BackendReply::success(kQueryCreditInfo, "查询成功");
    if (accountNo[0] == '6') reply.field("payMode", "01");
    if (accountNo[0] == '5') reply.field("payMode", "02");
    return reply;
}

}  // namespace

void installBankingCreditHandlers(BackendSimulator& simulator) {
    simulator.setHandler(kQueryCreditInfo, &queryCreditInfo);
}

}  // namespace sim
