#pragma once
// "一键开通": the guide through what express payment needs: real-name authentication, a collection card,
// senior certification and express payment itself. The server's five-digit `flag` says which steps are
// open; an open step shows its unlocked picture, and two of the step buttons become tappable.
#include <array>
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

class YiJianQiDongViewController : public VarnelViewController, public ui::AlertViewDelegate {
public:
    static constexpr const char* kSeniorQuestion = "您还未通过实名认证，请先实名认证";

    YiJianQiDongViewController() : VarnelViewController("YiJianQiDongViewController") {}
    const char* className() const override { return "YiJianQiDongViewController"; }

    static void registerClass();

    // The steps a `flag` opens: its five decimal digits from the first (step 1) to the last (step 5), each
    // open when it is 1; step 2 makes `btn2` tappable and step 5 `btn4`. Missing or not a number reads as 0.
    struct Steps {
        std::array<bool, 5> unlocked{};
        bool btn2 = false;
        bool btn4 = false;
        bool operator==(const Steps&) const = default;
    };
    static Steps stepsFor(const fnd::Value& flag);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    void handleGetUserAuthenticateStatus(const fnd::Dictionary& reply);
    void showUsrInfo() { showAuthenRealName(); }
    void showAuthenRealName();
    void gotoWithDrawInfo();
    void shouKuanZhangHu();
    void seniorAuthenRealName();
    void jiSuShouKuan();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    std::array<std::shared_ptr<ui::View>, 5> views;
    std::array<std::shared_ptr<ui::ImageView>, 5> images;  // image0 ... image4
    std::shared_ptr<ui::Button> btn1, btn2, btn3, btn4;

private:
    // Pushes the registered screen, hiding the tab bar, or says it is not available yet.
    void pushScreen(const std::shared_ptr<ui::ViewController>& screen);
};
