#pragma once
// Application-wide helpers: the field encoders for passwords and PIN blocks, the upper-case digest, the
// Documents store "serverDataList.plist", number masking, the amount check, date texts, URL escaping of
// values, the province/city/bank lists, the server's help texts and the XML root name.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class GlobalInfo {
public:
    // Settings holding the back end's two 1024-bit moduli (hexadecimal); both keys use exponent 65537.
    static constexpr std::string_view kCardPasswordModulusKey = "protocol.cardPasswordModulus";
    static constexpr std::string_view kRegistPasswordModulusKey = "protocol.registPasswordModulus";

    // The PIN block encrypted under the card key: 256 lower-case hexadecimal digits, or the empty text
    // when it cannot be encrypted (not ASCII, longer than 117 bytes, no usable key in the settings).
    static std::string EnCodeCardPassword(std::string_view cardPinBlock);
    // The password block encrypted under the password key, likewise.
    static std::string EnCodeRegistPassword(std::string_view passwordBlock);
    // A card's number or card data string (or an identity number sent beside one) under the card key: the
    // text cut into pieces of at most kCardDataPieceBytes bytes, each encrypted as a PIN block is (256
    // lower-case hexadecimal digits), the pieces' texts joined in order. The empty text when the text is
    // empty or cannot be encrypted (not ASCII, no usable key in the settings).
    static constexpr size_t kCardDataPieceBytes = 117;
    static std::string EnCodeCardData(std::string_view text);

    // MD5 of the text's UTF-8 bytes (up to a first zero byte) as 32 upper-case hexadecimal digits.
    static std::string MD5(std::string_view text);

    // The Documents store: loaded on first use (empty when missing or unreadable), rewritten whole on
    // every change. Setting a nil value changes nothing; an existing value is replaced only with `change`.
    static fnd::Value getGFileObjectDictionaryByKey(std::string_view key);
    static void setGFileObjectDictionaryByValue(const fnd::Value& value, const std::string& key, bool change);

    // An identity or card number with the 8 characters that start 10 before the end starred (shorter
    // numbers of 6 to 9 characters keep only their last 2); under 6 characters unchanged.
    static std::string mosaic(std::string_view text);
    // First 6 and last 4 characters around exactly six stars; under 13 characters unchanged.
    static std::string replaceCardNo(std::string_view cardNo);
    static std::string getIPAddress();
    static fnd::Value getGolbalArrayData();

    // A typed amount: optional "¥", at most two decimals, above zero, at most 10 integer digits.
    static bool CheckMonyInput(std::string_view text);
    // The whole text matches the expression.
    static bool Checkformate(std::string_view text, std::string_view regex);

    static fnd::Date theDateRelativeTodayWithInterval(int32_t days);
    // 星期日 ... 星期六 of the date in local time.
    static std::string getWeekdayWithDate(fnd::Date date);
    // "yyyy-MM-dd" (or "MM-dd") with the separator in place of "-"; nothing means "-".
    static std::string getStringWithDate(fnd::Date date, std::optional<std::string> seperator, bool includeYear);
    static std::string getStringWithDate(fnd::Date date, std::optional<std::string> seperator);

    static std::string encodeurl(std::string_view text);

    static fnd::Value getBankList();
    static fnd::Value getProvinceList();
    static fnd::Value getCityList(std::string_view provinceCode);
    static fnd::Value getBankName(std::string_view bankId);
    // The cached help text with its escaped line breaks ("\\r\\n") turned into CR LF; nil when none.
    static fnd::Value getHelpInfo(std::string_view key);

    // A text overlay over a screen's view (or a view) for 2 s; nothing for any other target.
    static void showMessage(const std::shared_ptr<fnd::Object>& target, const std::string& message);
    // A text overlay over the application's window (the second when there are several), touches passing.
    static void showErrorMsg(const std::string& message);
    static void showErrorMsg(const std::string& message, double delaySeconds);

    // The root element of every request and reply.
    static std::string xmlRoot() { return "VoPay"; }
};
