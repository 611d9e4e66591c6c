#pragma once
// What the banking screens' tests do alike on the launched app: find the screen on top, wait for a reply,
// check the one short message, choose a picker row, read a card's number on the reader into a form, and
// read the masked numbers of a card list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/tests/FeatureWorld.h"
#include "payment/SwipeViewController.h"
#include "platform/ui/Button.h"

class BankingWorld : public FeatureWorld {
protected:
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    // Waits until the request has gone out more than `before` times and its loading overlay is gone, then
    // lets `afterReply` seconds run.
    void answered(const std::string& name, size_t before) {
        ASSERT_TRUE(waitFor([&] { return sent(name) > before && driver.overlays().empty(); })) << driver.screenText();
        advance(afterReply);
    }
    // The one short message on screen, then its time runs out.
    void expectMessage(const std::string& text) {
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{text}) << driver.screenText();
        advance(3);
    }
    // Opens the picker behind the labelled field, waits for the request that fills it (when named) and
    // chooses the row.
    void choose(const char* prompt, const std::string& row, const std::string& request = {}) {
        const size_t before = request.empty() ? 0 : sent(request);
        ASSERT_TRUE(driver.tap(driver.findByLabel(prompt))) << driver.lastError();
        driver.settle();
        if (!request.empty()) answered(request, before);
        ASSERT_TRUE(driver.selectRow(row)) << driver.lastError() << driver.screenText();
        advance(1);
    }
    // A card with the number read on a plugged reader through the swipe button inside `field`: the reader's
    // prompt comes over `form`, and the form is back on top once the read is over.
    void readCardInto(ui::TextField& field, const std::string& number, const std::shared_ptr<ui::ViewController>& form) {
        plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
        fake->cardNo = number;
        auto swipe = std::dynamic_pointer_cast<ui::Button>(field.rightView());
        ASSERT_TRUE(swipe);
        EXPECT_EQ(field.rightViewMode(), ui::ViewMode::Always);
        swipe->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        fnd::World::current()->runUntilIdle();
        EXPECT_TRUE(top<SwipeViewController>()) << driver.screenText();
        advance(2);
        ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == form; }));
    }
    // The masked card numbers ("6222****3445") on the rows of a card list's table, top down.
    template <class List>
    std::vector<std::string> numbers(const std::shared_ptr<List>& list) const {
        std::vector<std::string> out;
        for (const auto& row : driver.rows(list->tblView)) {
            for (const auto& text : row.texts) {
                if (text.find("****") != std::string::npos) out.push_back(text);
            }
        }
        return out;
    }

    double afterReply = 1;  // seconds let run once a reply is in
};
