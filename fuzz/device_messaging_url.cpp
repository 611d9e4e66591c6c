// Arbitrary text as a URL the messaging app opens, handed to the sharing service for a registered application:
// whatever it holds, it is either refused or read into one request or response.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/device/MessagingService.h"

namespace {
struct Counter : dev::MessagingServiceDelegate {
    int calls = 0;
    void onReq(const dev::MessagingRequest&) override { ++calls; }
    void onResp(const dev::MessagingResponse&) override { ++calls; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dev::MessagingService::registerApp("wx-fuzz");
    Counter counter;
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const bool handled = dev::MessagingService::handleOpenURL(url, counter);
    if (counter.calls != (handled ? 1 : 0)) __builtin_trap();
    return 0;
}
