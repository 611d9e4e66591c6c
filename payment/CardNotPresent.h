#pragma once
// What the order payment screen hands the two card-not-present screens it opens by name: the form that
// returns the encrypted card data, the card number and the password, and the partner's web page that
// returns the outcome.
#include <functional>
#include <string>

class HXNoCardPayInfoReceiver {
public:
    using PayInfo = std::function<void(const std::string& cardInfo, const std::string& cardNo, const std::string& password)>;
    virtual ~HXNoCardPayInfoReceiver() = default;
    virtual void setHxNoCardPayInfo(PayInfo payInfo) = 0;
};

class NoCardPayPage {
public:
    // The outcome, and what to run once the person has read it (what waited for the order's end goes on then).
    using Result = std::function<void(bool success, const std::string& message, std::function<void()> read)>;
    virtual ~NoCardPayPage() = default;
    virtual void setRootUrl(std::string url) = 0;
    virtual void setHideNavBar(bool hide) = 0;
    virtual void setUrlNotEncode(bool notEncode) = 0;
    virtual void setResult(Result result) = 0;
};
