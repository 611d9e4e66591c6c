// Server replies of any shape through the reply parser and every reply-check family of the request road:
// nested statuses at missing or mistyped places, JSON text in "data" of any shape, foreign names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/road/ReplyCheck.h"
#include "protocol/PyConn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto reply = PyConn::parseReply(200, fnd::ByteView(data, size));
    const std::string name = reply ? road::textAt(fnd::Value(*reply), {"application"}) : std::string();
    using Shape = road::ReplyCheck::DataShape;
    const road::ReplyCheck checks[] = {
        road::ReplyCheck(name),
        road::ReplyCheck("").respCode("00"),
        road::ReplyCheck("Other").ignoreOtherRequests(),
        road::ReplyCheck::resultBean(name),
        road::ReplyCheck::resultBean(name, "0").statusMessage("x"),
        road::ReplyCheck::resultCode(name),
        road::ReplyCheck::mall(name),
        road::ReplyCheck::jsonInData(name, Shape::Object),
        road::ReplyCheck::jsonInData(name, Shape::Array).status({0, "retcode"}, "1", {0, "msg"}),
        road::ReplyCheck::jsonInData(name).statusFailsOn({"balances", 0, "retcode"}, "500", {"balances", 0, "err_msg"}),
    };
    size_t passed = 0;
    for (const auto& check : checks) {
        auto quiet = check;
        quiet.sink(road::silent());
        passed += quiet.check(reply).has_value();
        const auto outcome = check.evaluate(reply);
        passed += outcome.passed() ? road::textAt(outcome.payload, {"resultBean", 0}).size() : 0;
    }
    // A screen's several checks: the reply goes to the one it answers, or to the first.
    const std::vector<road::ReplyCheck> routed{
        road::ReplyCheck("Other").sink(road::silent()),
        road::ReplyCheck(name).sink(road::silent()).sink({road::ReplyCheck::Layer::RespCode}, road::silent())};
    const road::ReplyCheck& chosen = road::checkFor(routed, reply);
    if (chosen.answers(reply) != (reply.has_value() && chosen.application() == name)) __builtin_trap();
    passed += chosen.check(reply).has_value();
    (void)passed;
    return 0;
}
