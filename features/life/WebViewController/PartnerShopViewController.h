#pragma once
// A partner's web shop on the bridge screen: the page asks for the user and hands its orders over
// (makeOrder:), the order is paid through the payment screen, and the outcome goes back to the page
// ("makeOrderBack"). The shops differ in their start page, merchant and amount unit (Shop).
#include <string>

#include "app/web/QmBaseWebViewController.h"
#include "features/life/WebViewController/PageOrder.h"

class PartnerShopViewController : public QmBaseWebViewController {
public:
    static constexpr const char* kAnswerUser = "getUserInfoBack('%@')";
    static constexpr const char* kAnswerOrder = "makeOrderBack('%@');";

    // The page's order: paid when it may start a payment, else answered at once with status "-1".
    void makeOrder(const fnd::Value& order) override;
    void orderPaySucceed(bool success) override;

protected:
    virtual const pageorder::Shop& shop() const = 0;
    // The start page's setting key ("web.<shop>.startUrl").
    virtual const char* startUrlSetting() const = 0;
    // Sets the shop's start page over any address given before the view loads.
    void useStartPage();
    // The user answer through getUserInfoBack.
    void answerUser();

private:
    std::string orderId_;
};
