#pragma once
// The gold-points recharge, first step: the account's user name, looked up on the server ("GoldGO0001");
// an account that exists opens the recharge screen.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class GoldenPointsVC : public VarnelViewController, public ui::TextFieldDelegate {
public:
    GoldenPointsVC() : VarnelViewController("GoldenPointsVC") {}
    const char* className() const override { return "GoldenPointsVC"; }
    static void registerClass();

    void viewDidLoad() override;
    // An 8-point blank left view, always shown.
    void textFeildIndent(ui::TextField& field) override;

    void nextBtnClick();
    void singleTap();

    std::shared_ptr<ui::TextField> txtFeildPoints;
    std::shared_ptr<ui::ScrollView> scrollView;
};

// The 8-point inset of both gold-points screens.
void goldenPointsIndent(ui::TextField& field);
