#pragma once
// The root of the interface: three tabs (the app centre, the personal centre, More), each screen in its own
// navigation controller. Every tab change shows the unread message count on the personal-centre tab.
#include "platform/ui/TabBarController.h"

class Model0TabBarController : public ui::TabBarController, public ui::TabBarControllerDelegate {
public:
    const char* className() const override { return "Model0TabBarController"; }
    void didSelectViewController(ui::TabBarController&, ui::ViewController&) override;

protected:
    void init() override;
};
