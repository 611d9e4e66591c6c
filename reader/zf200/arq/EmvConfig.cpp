/*
 * Validates the status, the DOL texts and the merchant name, and serialises the whole record into
 * one request. The encoder appends the fields in a fixed order without tags, so the DDOL, TDOL and
 * merchant name each carry a length byte and shift whatever follows. The capacities here keep
 * those lengths within one byte.
 */
#include "reader/zf200/arq/EmvConfig.h"

#include "reader/zf200/arq/ArqConverts.h"

namespace zf200 {

namespace {
constexpr size_t kDolCapacity = 128;
constexpr size_t kNameCapacity = 20;
}  // namespace

int EmvConfig::setStatus(int status) {
    if (status == 0) return -1;
    status_ = status;
    return 0;
}

int EmvConfig::setDol(fnd::Bytes& field, std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > kDolCapacity * 2) return -1;
    // Decoded into a temporary first, so text that is not hexadecimal leaves the field as it was.
    std::optional<fnd::Bytes> bytes = fnd::fromHex(hex);
    if (!bytes) return -1;
    field = std::move(*bytes);
    return 0;
}

int EmvConfig::setMerchantName(std::string_view text) {
    if (text.empty() || text.size() > kNameCapacity) return -1;
    merchantName_ = fnd::bytesOf(text);
    return 0;
}

fnd::Bytes EmvConfig::outEmvConfig() const {
    fnd::Bytes out;
    auto bcd = [&out](long value, int len) { ArqConverts::appendBcd(out, value, len); };
    auto append = [&out](const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    // The status is a character code sent as a single bit: '2' gives 1 << 2 = 0x04, and a code
    // outside '0' to '5' gives 0.
    const uint8_t statusBit = status_ >= '0' && status_ <= '5' ? uint8_t(1 << (status_ - '0')) : 0;
    out.push_back(statusBit);
    out.push_back(ecIndicator_ ? 1 : 0);
    out.push_back(smIndicator_ ? 1 : 0);
    bcd(transRefConv_, 4);
    out.push_back(type_);
    bcd(transCurrCode_, 2);
    bcd(transCurrExp_, 1);
    bcd(refCurrCode_, 2);
    bcd(refCurrExp_, 1);
    bcd(countryCode_, 2);
    out.push_back(statusCheck_ ? 1 : 0);
    out.push_back(uint8_t(ddol_.size()));
    append(ddol_);
    out.push_back(uint8_t(tdol_.size()));
    append(tdol_);
    bcd(acqId_, 6);
    append(terminalId_);
    bcd(merCategoryCode_, 2);
    append(merchantId_);
    out.push_back(uint8_t(merchantName_.size()));
    append(merchantName_);
    append(ifdSerialNum_);
    append(block1_);
    append(block2_);
    append(block3_);
    append(block4_);
    out.push_back(uint8_t(posEntry_));
    out.push_back(uint8_t(fallbackPosEntry_));
    return out;
}

}  // namespace zf200
