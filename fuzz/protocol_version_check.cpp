// Update-check replies of any shape through the reply parser and the update decision. The input's first
// line is the installed version, the rest the reply body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/PyConn.h"
#include "protocol/ZkVersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string_view installed =
        newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? input : input.substr(newline + 1);
    auto reply = PyConn::parseReply(200, fnd::view(body));
    const ZkVersionCheck::Decision decision = ZkVersionCheck::decide(reply, installed);
    if (decision.prompt) (void)decision.prompt->message.size();
    return 0;
}
