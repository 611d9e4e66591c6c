#pragma once
// The EMV transaction tags that the EMV transaction command carries: date, time, transaction type and
// currency as tag-length-value data written in hexadecimal text.
#include <string>
#include <string_view>

namespace corva {

class Transactioninfo {
public:
    // Fills the defaults from the current date and time in the device zone.
    Transactioninfo();
    void inits();

    const std::string& date() const { return date_; }
    const std::string& time() const { return time_; }
    const std::string& type() const { return type_; }
    const std::string& currencyCode() const { return currencyCode_; }
    const std::string& transactionNum() const { return transactionNum_; }

    void setDate(std::string_view yymmdd);
    void setTime(std::string_view hhmmss);
    void setType(std::string_view type);
    void setCurrencyCode(std::string_view code);
    void setTransactionNum(std::string_view number);

    // The byte count of date, time, type and currency as two hex digits, then those four texts.
    std::string getString() const;

private:
    std::string date_;
    std::string time_;
    std::string type_;
    std::string currencyCode_;
    std::string transactionNum_;
};

}  // namespace corva
