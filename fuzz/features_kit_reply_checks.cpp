// Server replies of any shape through the reply parser and every reply-check family of the request road:
// nested statuses at missing or mistyped places, JSON text in "data" of any shape, foreign names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ReplyCheck.h"
#include "protocol/PyConn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reply = PyConn::parseReply(200, fnd::ByteView(data, size));
    const std::string name = reply ? kit::textAt(fnd::Value(*reply), {"application"}) : std::string();
    using Shape = kit::ReplyCheck::DataShape;
    const kit::ReplyCheck checks[] = {
        kit::ReplyCheck(name),
        kit::ReplyCheck("").respCode("00"),
        kit::ReplyCheck("Other").ignoreOtherRequests(),
        kit::ReplyCheck::resultBean(name),
        kit::ReplyCheck::resultBean(name, "0").statusMessage("x"),
        kit::ReplyCheck::resultCode(name),
        kit::ReplyCheck::mall(name),
        kit::ReplyCheck::jsonInData(name, Shape::Object),
        kit::ReplyCheck::jsonInData(name, Shape::Array).status({0, "retcode"}, "1", {0, "msg"}),
        kit::ReplyCheck::jsonInData(name).statusFailsOn({"balances", 0, "retcode"}, "500", {"balances", 0, "err_msg"}),
    };
    size_t passed = 0;
    for (const auto& check : checks) {
        auto quiet = check;
        quiet.sink(kit::silent());
        passed += quiet.check(reply).has_value();
        const auto outcome = check.evaluate(reply);
        passed += outcome.passed() ? kit::textAt(outcome.payload, {"resultBean", 0}).size() : 0;
    }
    // A screen's several checks: the reply goes to the one it answers, or to the first.
    const std::vector<kit::ReplyCheck> routed{
        kit::ReplyCheck("Other").sink(kit::silent()),
        kit::ReplyCheck(name).sink(kit::silent()).sink({kit::ReplyCheck::Layer::RespCode}, kit::silent())};
    const kit::ReplyCheck& chosen = kit::checkFor(routed, reply);
    if (chosen.answers(reply) != (reply.has_value() && chosen.application() == name)) __builtin_trap();
    passed += chosen.check(reply).has_value();
    (void)passed;
    return 0;
}
