/*
 * Builds tag-length-value hex text: each setter stores its tag, length and value as one finished
 * piece, and getString joins four of them behind their byte count. The lengths of date, time and
 * type are fixed and the values go unchecked, so callers must pass six, six and two digits.
 */
#include "reader/corva/Transactioninfo.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Format.h"

namespace corva {

Transactioninfo::Transactioninfo() { inits(); }

void Transactioninfo::inits() {
    const auto now = fnd::Clock::date();
    setDate(fnd::DateFormatter::posix("yyMMdd").format(now));
    setTime(fnd::DateFormatter::posix("HHmmss").format(now));
    setType("00");
    setCurrencyCode("0156");
}

void Transactioninfo::setDate(std::string_view yymmdd) { date_ = "9A03" + std::string(yymmdd); }

void Transactioninfo::setTime(std::string_view hhmmss) { time_ = "9F2103" + std::string(hhmmss); }

void Transactioninfo::setType(std::string_view type) { type_ = "9C01" + std::string(type); }

void Transactioninfo::setCurrencyCode(std::string_view code) {
    // Two digits make one byte: "0156" gives 5F2A020156.
    currencyCode_ = "5F2A" + fnd::format("%02X", code.size() / 2) + std::string(code);
}

void Transactioninfo::setTransactionNum(std::string_view number) {
    transactionNum_ = number.size() < 2 ? std::string() : "9F41" + fnd::format("%02X", number.size() / 2) + std::string(number);
}

std::string Transactioninfo::getString() const {
    const std::string tags = date_ + time_ + type_ + currencyCode_;
    // With the defaults, 10 + 12 + 6 + 10 = 38 digits are 19 bytes, so the text starts with "13".
    return fnd::format("%02X", tags.size() / 2) + tags;
}

}  // namespace corva
