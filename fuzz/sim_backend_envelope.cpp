// Arbitrary form bodies through the back-end simulator's request handling: form decoding, the envelope
// parser, the frame and signature checks, the block decryption and layouts, and the handlers. The first
// byte picks whether the bytes go in as a whole form body or as the requestXml text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Text.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/FieldBlocks.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static sim::BackendSimulator* backend = [] {
        auto* b = new sim::BackendSimulator(
            sim::BackendConfig::fromPki(sim::TestPki::shared(), "00112233445566778899aabbccddeeff"));
        sim::SimulatedUser user;
        user.mobileNo = "13800138000";
        user.password = "123456";
        b->addUser(user);
        return b;
    }();
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string body = (data[0] & 1)
                           ? "requestXml=" + fnd::text::percentEncode(input, fnd::text::kUnreservedCharacters)
                           : std::string(input);
    (void)backend->handleApiPost(body);
    backend->clearRequests();
    if (auto env = sim::RequestEnvelope::parse(input)) (void)env->requestName();
    (void)sim::readPasswordBlock(input, "20261212", "183005", "13800138000");
    (void)sim::readCardPinBlock(input, "0000622202020011", "20261212", "183005");
    return 0;
}
