#pragma once
// "实名认证": the session user's name, masked ID number and real-name state, and the way on to the identity
// photo upload while the state allows it. The real-name form hands over the name and number it checked.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class CheckRealNameController : public VarnelViewController {
public:
    CheckRealNameController() : VarnelViewController("CheckRealNameController") {}
    const char* className() const override { return "CheckRealNameController"; }

    static void registerClass();

    // What a real-name state shows: the text, whether the next button goes off, whether the frame shows.
    struct CerState {
        std::string text;
        bool disablesNext = false;
        bool showsFrame = false;
    };
    // The state of an `authenFlag` (read as a whole number; missing is 0) with the rejection remark.
    static CerState cerStateFor(const fnd::Value& authenFlag, const fnd::Value& remark);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    // The state text of the session user; applies its side effects (a disabled button stays disabled).
    std::string getCerTypeString();
    void next();

    std::string name;
    std::string cardNO;

    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::Label> carNoLabel;
    std::shared_ptr<ui::Label> userCardTypeLabel;
    std::shared_ptr<ui::Label> stateLabel;
    std::shared_ptr<ui::ImageView> startBgView;
    std::shared_ptr<ui::Button> nextBtn;
    std::shared_ptr<ui::ImageView> nextArrow;
};
