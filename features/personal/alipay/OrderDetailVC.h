#pragma once
// One Alipay order in the order panel, as the list's row showed it (titled "订单列表" like the list). It sends
// nothing; without a record the values stay empty.
#include "app/VarnelViewController.h"

class OrderDetailVC : public VarnelViewController {
public:
    const char* className() const override { return "OrderDetailVC"; }
    static void registerClass();

    void viewDidLoad() override;

    // The records of the detail reply; the first is shown. Set by the opener.
    fnd::Array reponseData;
};
