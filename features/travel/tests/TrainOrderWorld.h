/*
 * Extends the train fixture with what order tests need: records shaped like the server's, screens
 * built by class name and pushed on the shared navigation, and backend handlers for the passenger
 * book. A test usually installs its handlers before opening a screen, so that requests made while
 * the screen appears meet them. After that it acts through the driver and checks the messages on
 * display.
 */
#pragma once
// The order road's screens in the launched application: the order form pushed with a known train, the
// passenger book and the editor, the order history, and the messages they show.
#include <memory>
#include <string>
#include <vector>

#include "features/travel/tests/TrainWorld.h"
#include "features/travel/train/TrainOrderHistoryViewController.h"
#include "features/travel/train/TrainOrderViewController.h"
#include "features/travel/train/TrainPassengerAddViewController.h"
#include "features/travel/train/TrainPassengerCell.h"
#include "features/travel/train/TrainPassengerViewController.h"
#include "platform/ui/LayoutRegistry.h"

class TrainOrderWorld : public TrainWorld {
protected:
    using Texts = std::vector<std::string>;

    // The parse result is dereferenced unchecked, so the text must be valid JSON.
    static fnd::Value json(const std::string& text) { return *fnd::Json::read(text); }

    // A passenger record as the server sends it.
    static fnd::Value passenger(const std::string& cid, const std::string& name, const std::string& phone = "13911112222",
                                const std::string& sex = "男", const std::string& pid = "110105199003071228") {
        return fnd::Value{{"CID", cid}, {"CNAME", name}, {"SEX", sex}, {"PIDTYPE", "二代身份证"},
                          {"PID", pid}, {"MOBILENO", phone}, {"CTYPE", "成人"}};
    }

    // A train whose first bookable seat is the second of SEAT.
    static fnd::Value trainInfo(const std::string& insureCost = "") {
        // 商务座 comes first but has RESERVE "0", so code that simply takes the first seat picks
        // 553.50 instead of 二等座 at 88.80. The empty RESERVE of 无座 covers a class with no count
        // given.
        fnd::Value info = json(
            R"({"TRAIN_NO":"G101","GO_TIME":"07:00","TO_TIME":"11:48","DEP_STATION":"北京南","ARR_STATION":"上海虹桥",)"
            R"("FULL_TIME":"4小时48分","SEAT":[{"NAME":"商务座","PRICE":"553.50","RESERVE":"0"},)"
            R"({"NAME":"二等座","PRICE":"88.80","RESERVE":"1"},{"NAME":"一等座","PRICE":"143.20","RESERVE":"1"},)"
            R"({"NAME":"无座","PRICE":"50","RESERVE":""}]})");
        // Set after parsing because the date is a value made by at(), not JSON text.
        info.dictionary()->set("outDate", fnd::Value(at("2026-12-15 00:00")));
        info.dictionary()->set("insureCost", fnd::Value(insureCost));
        return info;
    }

    // Returns null, with a test failure recorded, if the class name is unknown or names a screen
    // that isn't a T; callers should check before use.
    template <class T>
    std::shared_ptr<T> push(const char* className, const std::function<void(T&)>& prepare = {}) {
        auto screen = std::dynamic_pointer_cast<T>(ui::LayoutRegistry::createScreen(className));
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        // Runs before the push, so the screen already has its data when it appears.
        if (prepare) prepare(*screen);
        navigation->pushViewController(screen, false);
        driver.settle();
        advance(1);
        return screen;
    }

    std::shared_ptr<TrainOrderViewController> openOrderForm(const fnd::Value& info = trainInfo()) {
        return push<TrainOrderViewController>("TrainOrderViewController",
                                              [&](TrainOrderViewController& form) { form.setTrainInfo(info); });
    }

    // Answers GetHistoryLinkManInfo with the book and DeleteLinkManInfo by taking the passenger out of it.
    void serveBook(std::shared_ptr<fnd::Array> book) {
        // Both handlers hold the same array, and the reply is built per request: after CID 7 is
        // deleted from 7 and 8, the next history answer lists only 8. The caller can also change
        // the book between requests.
        backend->setHandler(train::kHistoryLinkMan, [book](const sim::BackendRequest&, sim::BackendSimulator&) {
            sim::BackendReply reply = sim::BackendReply::success(train::kHistoryLinkMan);
            reply.jsonData(fnd::Value{{"resultBean", fnd::Value(*book)}});
            return reply;
        });
        backend->setHandler(train::kDeleteLinkMan, [book](const sim::BackendRequest& request, sim::BackendSimulator&) {
            const std::string cid = request.field("linkManNum").value_or("");
            // Removes every record with that CID; success is answered even when none matches.
            std::erase_if(*book, [&](const fnd::Value& r) { return r["CID"].stringValue() == cid; });
            return sim::BackendReply::success(train::kDeleteLinkMan, "删除成功");
        });
    }

    ::testing::AssertionResult shows(const std::string& text) {
        // The overlay must hold exactly this one text, so a second message showing beside it also
        // fails.
        if (waitFor([&] { return overlayTexts() == Texts{text}; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no message \"" << text << "\":\n" << driver.screenText();
    }
    // Lets a short message go.
    void quiet() {
        // Alerts stay until pressed, so they are closed one by one; each needs a 确定 button for the
        // loop to end.
        advance(3);
        while (!alertTexts().empty()) (void)driver.pressAlertButton("确定");
    }

    // Keeps the order of the records, so the result can be compared directly with rows on screen.
    static Texts names(const fnd::Array& records) {
        Texts out;
        for (const auto& r : records) out.push_back(r["CNAME"].stringValue());
        return out;
    }
};
