#pragma once
// The gift-pack menu: send a pack, the packs the user sent, the packs the user received. Its rows are
// built in code; it sends no request.
#include <memory>

#include "app/VarnelViewController.h"

class GiftSendingVC;
class GiftSearchVC;

class GiftMainVC : public VarnelViewController {
public:
    const char* className() const override { return "GiftMainVC"; }
    static void registerClass();

    void viewDidLoad() override;
    // The row by its tag: 0 the sending screen, 1 the sent history, 2 the received history.
    void gotoNext(int tag);

    std::shared_ptr<GiftSendingVC> giftSendingVC;
    std::shared_ptr<GiftSearchVC> giftSearchVC;
};
