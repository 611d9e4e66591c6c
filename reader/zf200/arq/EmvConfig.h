/*
 * Collects the values one by one, starting from defaults, and encodes them on demand; encoding
 * changes nothing, so it can be repeated after further setters. The numeric setters other than the
 * status store what they get without a check, while the text setters refuse an empty text or one
 * too long for its field.
 */
#pragma once
// The terminal configuration loaded into the reader's EMV kernel.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace zf200 {

class EmvConfig {
public:
    // Setters return 0, or -1 for a refused value (the field is then unchanged).
    int setStatus(int status);
    void setEcIndicator(bool on) { ecIndicator_ = on; }
    void setSmIndicator(bool on) { smIndicator_ = on; }
    void setTransRefConv(long conv) { transRefConv_ = conv; }
    void setType(uint8_t type) { type_ = type; }
    void setTransCurrCode(int code) { transCurrCode_ = code; }
    void setTransCurrExp(int exp) { transCurrExp_ = exp; }
    void setTransRefCurrCode(int code) { refCurrCode_ = code; }
    void setTransRefCurrExp(int exp) { refCurrExp_ = exp; }
    void setTermCountryCode(int code) { countryCode_ = code; }
    void setStatusCheck(bool on) { statusCheck_ = on; }
    // Hexadecimal text, two digits a byte, at most 128 bytes.
    int setDefaultDdol(std::string_view hex) { return setDol(ddol_, hex); }
    int setDefaultTdol(std::string_view hex) { return setDol(tdol_, hex); }
    void setAcqId(long id) { acqId_ = id; }
    int setTerminalId(std::string_view text) { return setFixed(terminalId_, text); }
    void setMerCategoryCode(int code) { merCategoryCode_ = code; }
    int setMerchantId(std::string_view text) { return setFixed(merchantId_, text); }
    int setMerchantName(std::string_view text);
    int setIfdSerialNum(std::string_view text) { return setFixed(ifdSerialNum_, text); }
    void setPosEntry(int mode) { posEntry_ = mode; }
    void setFallbackPosentry(int mode) { fallbackPosEntry_ = mode; }

    // The request bytes: 80 + DDOL, TDOL and merchant-name lengths.
    fnd::Bytes outEmvConfig() const;

private:
    // The array's size is the limit: 8 characters for the terminal id and the serial number, 15
    // for the merchant id.
    template <size_t N>
    static int setFixed(std::array<uint8_t, N>& field, std::string_view text) {
        if (text.empty() || text.size() > N) return -1;
        // Cleared first so that a shorter text leaves no tail of the one before: "T1" after
        // "12345678" gives 'T', '1' and six zero bytes.
        field.fill(0);
        std::copy(text.begin(), text.end(), field.begin());
        return 0;
    }
    static int setDol(fnd::Bytes& field, std::string_view hex);

    // A character code, not a number: '0' is 0x30 and passes setStatus, which refuses only the
    // integer 0.
    int status_ = '0';
    bool ecIndicator_ = true;
    bool smIndicator_ = true;
    long transRefConv_ = 0;
    uint8_t type_ = 0x22;
    // Sent as four BCD digits, so 156 goes out as 01 56.
    int transCurrCode_ = 156;
    int transCurrExp_ = 2;
    int refCurrCode_ = 156;
    int refCurrExp_ = 2;
    int countryCode_ = 156;
    bool statusCheck_ = true;
    fnd::Bytes ddol_, tdol_;
    long acqId_ = 0;
    std::array<uint8_t, 8> terminalId_{};
    int merCategoryCode_ = 0;
    std::array<uint8_t, 15> merchantId_{};
    fnd::Bytes merchantName_;
    std::array<uint8_t, 8> ifdSerialNum_{};
    // The four blocks add 7 + 3 + 5 + 4 = 19 bytes to the fixed 80; changing a size would move the
    // last two bytes of the request.
    std::array<uint8_t, 7> block1_{};
    std::array<uint8_t, 3> block2_{};
    std::array<uint8_t, 5> block3_{};
    std::array<uint8_t, 4> block4_{};
    int posEntry_ = 5;
    int fallbackPosEntry_ = 128;
};

}  // namespace zf200
