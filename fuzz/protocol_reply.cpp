// Server replies of any shape through the reply parser: XML with attributes and children, JSON or XML
// payloads in "data", broken documents, entities.
#include <cstddef>
#include <cstdint>

#include "protocol/PyConn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = PyConn::parseReply(200, fnd::ByteView(data, size));
    if (reply) {
        (void)reply->size();
    }
    return 0;
}
