// Feeds arbitrary bytes in arbitrary pieces to the Bluetooth reply reassembler of the format the first byte
// selects; every reply it yields must come from the bytes fed and the buffers stay within their cap.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_BTFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {  // malformed input is expected here: keep its log lines out of the output
        fnd::Log::setMinimumLevel(fnd::LogLevel::Error);
        fnd::Log::setSink([](const fnd::LogLine&) {});
        return true;
    }();
    (void)quiet;
    if (size < 2) return 0;
    const int format = data[0] % 4;
    const int subProtocol = (data[0] >> 2) & 1;
    zenta::GA_BTReplyAssembler a;
    zenta::GA_BTReplyAssembler::Output out;
    size_t fed = 0;
    for (size_t at = 1; at < size;) {
        const size_t n = std::min<size_t>(size - at, 1 + data[at] % 32);
        const fnd::ByteView piece(data + at, n);
        at += n;
        fed += n;
        switch (format) {
            case 0:
                if (a.feedAABB(piece)) a.checkAABB(out);
                break;
            case 1: a.feedC11(piece, out); break;
            case 2: a.feedC08(piece, subProtocol, out); break;
            default: a.feedC10(piece, out); break;
        }
        if (a.buffer().size() > zenta::GA_BTReplyAssembler::kMaxBuffer ||
            a.level2().size() > zenta::GA_BTReplyAssembler::kMaxBuffer)
            std::abort();
    }
    if (format == 0) a.checkAABB(out);
    for (const auto& r : out.replies) {
        if (r.size() > fed) std::abort();
    }
    return 0;
}
