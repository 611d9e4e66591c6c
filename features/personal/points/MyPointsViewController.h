#pragma once
// The points account: the balance (asked for each time the screen comes into view) and the ways on: the
// history, the lecture page and the user's lectures.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class MyPointsViewController : public VarnelViewController {
public:
    static constexpr const char* kEnquiry = "DravikAcctEnquiry";

    const char* className() const override { return "MyPointsViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void showMyPointDetail();
    void lecturesList();
    void showMyLecture();
    void requestAcctEnquiry();
    void handleIAcctBalanceEnquiry(const fnd::Value& reply);
    void initButton(ui::Button& button);

    std::shared_ptr<ui::View> pointsSumView;
    std::shared_ptr<ui::Label> points;
    std::shared_ptr<ui::Button> myPointsButton, lectureListBtn, pointsDetail;
};
