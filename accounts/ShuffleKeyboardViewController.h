#pragma once
// A holder for a keypad drawn in a layout: its references and nothing else. Nothing opens it; the secure
// password field builds its own keypad.
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

class ShuffleKeyboardViewController : public ui::ViewController {
public:
    const char* className() const override { return "ShuffleKeyboardViewController"; }
    static void registerClass();

    std::shared_ptr<ui::View> inputPad;
    std::vector<std::shared_ptr<ui::Button>> numberBtns;
    std::vector<std::shared_ptr<ui::Button>> characterBtns;
    std::vector<std::shared_ptr<ui::Button>> alphaBtns;
};
