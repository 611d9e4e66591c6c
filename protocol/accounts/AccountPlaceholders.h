#pragma once
// Stand-ins, registered by class and layout name, for the account screens that the login and password
// recovery open but that are built elsewhere: registration, the second step of password recovery, and the
// unread-messages sheet. Each keeps the interface its opener uses.
#include <functional>
#include <string>

#include "app/VarnelViewController.h"

class RegisterViewController : public VarnelViewController {
public:
    RegisterViewController() : VarnelViewController("RegisterViewController") {}
    const char* className() const override { return "RegisterViewController"; }
    static void registerClass();
    void viewDidLoad() override;
    // Shows the bar that the login panel hides.
    void viewWillAppear(bool animated) override;
};

class ResetPasswordViewController : public VarnelViewController {
public:
    ResetPasswordViewController() : VarnelViewController("ResetPasswordViewController") {}
    const char* className() const override { return "ResetPasswordViewController"; }
    static void registerClass();
    void viewDidLoad() override;

    // Handed over by the first step.
    std::string phoneNo;
    std::string cardNo;
    std::string macTxt;
    std::string nameTxt;
};

class NewMessageViewController : public VarnelViewController {
public:
    NewMessageViewController() : VarnelViewController("NewMessageViewController") {}
    const char* className() const override { return "NewMessageViewController"; }
    static void registerClass();
    void viewDidLoad() override;

    // Run by the close action; the creator then removes the view.
    void setRemoveBlock(std::function<void()> block) { removeBlock_ = std::move(block); }
    void close();

private:
    std::function<void()> removeBlock_;
};
