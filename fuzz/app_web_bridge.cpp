// Arbitrary text as a frame URL a page loads in a bridge screen: decoding, marker removal, JSON, the
// table's dispatch, and the answer escaping of what came in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/web/WebBridge.h"
#include "app/web/WebBridgeMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    static WebBridge bridge = [] {
        WebBridge b("QmBaseWebViewController");
        for (const char* name : {"getUserInfo", "makeOrder:", "openNewPage:", "goHome"}) {
            b.handle(name, [](const fnd::Value& argument) { (void)WebBridgeMessage::JSONString(argument); });
        }
        return b;
    }();
    bridge.dispatch(url);
    if (auto message = WebBridgeMessage::decode(url)) {
        (void)WebBridgeMessage::answerScript("back('%@');", fnd::Value{{"f", message->function}, {"a", message->argument}});
    }
    (void)WebBridgeMessage::escapeForScriptString(url);
    return 0;
}
