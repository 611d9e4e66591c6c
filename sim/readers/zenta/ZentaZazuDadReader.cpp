/*
 * Turns a card or an amount into the text a reader sends or shows, keeping no state; only the
 * online request depends on the model.
 */
#include "sim/readers/zenta/ZentaZazuDadReader.h"

#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace sim::zenta {
namespace {

std::string hex(fnd::ByteView bytes) { return fnd::toHex(bytes, true); }

}  // namespace

std::string ZentaZazuDadReader::encryptedCardData(const Card& card) {
    // Not real encryption: the card's number and expiry date, masked so that they do not travel as they are.
    fnd::Bytes out;
    // XOR is its own inverse: the same 0x5A restores each character, '9' (0x39) travelling as 63.
    for (char c : card.pan + "D" + card.expiry) out.push_back(uint8_t(c ^ 0x5A));
    return hex(out);
}

std::string ZentaZazuDadReader::onlineRequest(const Card& card) const {
    const std::string data = encryptedCardData(card);
    if (!pinOnKeypad()) return hex(tlvItems({{"CB", data}, {"5F2A", "0156"}}));
    const fnd::Bytes inner = tlvItems({{"DF41", data}, {"5F24", "00" + card.expiry}});
    // Values go in as hexadecimal text, so the inner TLV is built first and nested as hex.
    return hex(tlvItems({{"70", hex(inner)}, {"5F2A", "0156"}}));
}

std::string ZentaZazuDadReader::amountText(fnd::ByteView bcd) {
    const std::string digits = hex(bcd);
    if (digits.size() < 3) return {};
    // Keeps at least three digits, so "000000000005" stops at "005" and gives "0.05".
    size_t first = 0;
    while (first + 3 < digits.size() && digits[first] == '0') ++first;
    const std::string whole = digits.substr(first, digits.size() - first - 2);
    return whole + "." + digits.substr(digits.size() - 2);
}

std::string ZentaZazuDadReader::maskedPan(const std::string& pan) {
    // Under ten digits, size() - 10 below would wrap around, so all are starred.
    if (pan.size() < 10) return std::string(pan.size(), '*');
    return pan.substr(0, 6) + std::string(pan.size() - 10, '*') + pan.substr(pan.size() - 4);
}

}  // namespace sim::zenta
