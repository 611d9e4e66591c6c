// What the zf200 driver reads from reader replies: system-information and version texts (UTF-8 check, the
// version test, the update flag), hexadecimal reply texts, the chip read's tag slicing and plaintext, and
// the stripe read's main-account and track fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "reader/zf200/FlogCardImpl.h"
#include "reader/zf200/MposMain.h"
#include "reader/zf200/Tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        fnd::Log::setSink([](const fnd::LogLine&) {});
        return true;
    }();
    (void)quiet;
    const fnd::ByteView bytes(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    using zf200::FlogCardImpl;

    // Version and system-information texts.
    if (fnd::text::isValidUtf8(text)) {
        zf200::Tool::comPareVersion(text, "1.5.8");
        zf200::MposMain::needUpdateOf(text);
    }
    zf200::Tool::comPareVersion(text, text);

    // Hexadecimal replies (an encryption's ASCII answer) and their way back.
    const fnd::Bytes decoded = zf200::stringToHexData(text);
    const std::string hex = zf200::dataToHexString(decoded);
    if (hex.size() != decoded.size() * 2) __builtin_trap();
    FlogCardImpl::padded(text, '0', 16);

    // Tag slicing of the chip read.
    const std::string pan = FlogCardImpl::panOfTlv(bytes);
    const std::string panSer = FlogCardImpl::valueAfter(bytes, 6);
    const std::string track2 = FlogCardImpl::valueAfter(bytes, 4);
    if (FlogCardImpl::createPanSer(panSer).size() != 3) __builtin_trap();
    if (FlogCardImpl::processExpDate(panSer).size() > 4) __builtin_trap();
    FlogCardImpl::chipPlainText(track2, bytes);
    FlogCardImpl::chipPlainText(text, bytes);

    // Stripe fields: the main account as card number, the length fields of the record.
    if (size >= 10) FlogCardImpl::cardNoOfAccount(fnd::ByteView(data, 10));
    zf200::MposMain::cardDataString(hex, size > 0 ? data[0] % 3 : 1);
    return 0;
}
