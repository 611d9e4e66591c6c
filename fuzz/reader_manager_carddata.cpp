// Reader data of any shape into the card data string builders: TLV of an online request (as hexadecimal
// text of the bytes and as raw text), card dictionaries, and the pieces that are counted and re-encoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/reader_manager_fuzz_support.h"
#include "platform/foundation/Bytes.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/POSTypes.h"

namespace {

using reader_manager_fuzz::check;

void checkChip(POSType type, const std::string& tlv) {
    auto info = CardInfoString::zentaChip(type, tlv);
    if (info) check(info->cardInfo.rfind(*CardInfoString::marker(type, true), 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader_manager_fuzz::quietLog();
    const fnd::ByteView bytes(data, size);
    const std::string hex = fnd::toHex(bytes);
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (POSType type : {4, 6, 21, 22, 26, 0}) {
        checkChip(type, hex);
        checkChip(type, text);
        fnd::Dictionary card;
        card.set("finalMessage", text);
        if (auto info = CardInfoString::zentaStripe(type, card)) check(info->cardInfo.size() >= text.size());
    }
    // A card dictionary whose entries are not texts gives no card data rather than a guess.
    fnd::Dictionary odd;
    odd.set("finalMessage", int64_t(size));
    check(!CardInfoString::zentaStripe(6, odd));
    check(CardInfoString::byteCount(hex, 4, true).size() >= 4);
    check(CardInfoString::byteCount(text, 2, false).size() >= 2);
    check(CardInfoString::hexOfCharacters(text).size() % 2 == 0);
    check(CardInfoString::v50(size % 2 == 0, text).cardInfo.size() == text.size() + 4);
    CardInfoString::poseeyStripe(text);
    ReaderOrderID(text);
    return 0;
}
