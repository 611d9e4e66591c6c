#pragma once
// "手机号付款": pays another user, named by a mobile number, from the own account balance. The same form
// as "当面付款" without purpose and signature: the order "0002000002" offers the account way only.
#include "payment/PhonePayeeViewController.h"

class AccountPaymentViewController : public PhonePayeeViewController {
public:
    // The second number field's tag, as its layout gives it.
    static constexpr int kSecondNumberTag = 1300;

    AccountPaymentViewController() : PhonePayeeViewController("AccountPaymentViewController") {}
    const char* className() const override { return "AccountPaymentViewController"; }

    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;
    void nextBtnClick();
    void fillOrder() override;

protected:
    // Not while the payee lookup is switched off, which then is skipped silently.
    bool payeeLookupAllowed() const override;
};
