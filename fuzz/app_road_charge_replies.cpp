// Server replies of any shape read as a charge's own reply (road::verdictOf) and as the answer to "EnquiryOrder"
// (road::orderState): a verdict only from the charge's own reply with the back end's code, a state only from a
// passed answer about the order asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/road/Charge.h"
#include "app/road/ReplyCheck.h"
#include "protocol/PyConn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<fnd::Dictionary> parsed = PyConn::parseReply(200, fnd::ByteView(data, size));
    const std::string name = parsed ? road::textAt(fnd::Value(*parsed), {"application"}) : std::string();
    for (const char* charge : {"DravikCardPay", "DravikAlipay1.Req", "CondominiumAssets"}) {
        const road::ReplyCheck check(charge);
        const road::Reply reply{check.evaluate(parsed), parsed, check};
        const road::Verdict verdict = road::verdictOf(reply);
        // Another request's reply, or none that reads, is never a verdict on the charge.
        if (verdict != road::Verdict::None && (!parsed || name != charge)) std::abort();
        if (verdict == road::Verdict::Paid && !reply.passed()) std::abort();
    }
    const road::ReplyCheck enquiry = road::ReplyCheck::resultCode("EnquiryOrder");
    const road::Reply answer{enquiry.evaluate(parsed), parsed, enquiry};
    const std::string asked = road::textAt(answer.outcome.payload, {"resultBean", "orderId"});
    for (const std::string& orderId : {asked, std::string("202600001250"), std::string()}) {
        const road::OrderState state = road::orderState(answer, orderId);
        const bool settles = state == road::OrderState::Paid || state == road::OrderState::Unpaid;
        // Paid or unpaid only from a passed answer that names the order asked.
        if (settles && (!answer.passed() || asked != orderId)) std::abort();
    }
    return 0;
}
