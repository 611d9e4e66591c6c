#pragma once
// The plane screens in the launched application: the train worlds' clock, book and helpers, the plane form
// from its tile, the airport picker, the date sheet, and replies of known flights.
#include <memory>
#include <string>
#include <vector>

#include "features/travel/PlaneViewController/AirListViewController.h"
#include "features/travel/PlaneViewController/AirRouteCells.h"
#include "features/travel/PlaneViewController/AirportViewController.h"
#include "features/travel/PlaneViewController/PlaneDetailViewController.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/OrderListCell.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderDetailViewController.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderListViewController.h"
#include "features/travel/PlaneViewController/PlaneOrderHistory/PlaneOrderViewController.h"
#include "features/travel/PlaneViewController/PlaneRules.h"
#include "features/travel/PlaneViewController/PlaneViewController.h"
#include "features/travel/tests/TrainOrderWorld.h"
#include "platform/ui/DatePicker.h"

class PlaneWorld : public TrainOrderWorld {
protected:
    [[nodiscard]] bool tapField(const std::string& prompt) {
        const auto field = driver.findField(prompt);
        return field && driver.tap(field);
    }

    std::shared_ptr<PlaneViewController> openPlaneForm() {
        EXPECT_TRUE(openTile("PlaneViewController"));
        return top<PlaneViewController>();
    }

    // From the form: the picker of the field, the search text typed (when given), the row chosen.
    void chooseAirport(const std::string& prompt, const std::string& search, const std::string& row) {
        ASSERT_TRUE(tapField(prompt)) << driver.lastError();
        advance(1);
        ASSERT_TRUE(top<AirportViewController>()) << driver.screenText();
        if (!search.empty()) { ASSERT_TRUE(driver.type(AirportViewController::kSearchPlaceholder, search)) << driver.lastError(); }
        ASSERT_TRUE(driver.selectRow(row)) << driver.lastError();
        advance(1);
    }

    // From the form: the date sheet, the day, "完成".
    void chooseDay(const std::string& day) {
        ASSERT_TRUE(tapField(PlaneViewController::kDatePrompt)) << driver.lastError();
        advance(1);
        ASSERT_TRUE(driver.pickDate(driver.findOf<ui::DatePicker>(), at(day + " 00:00"))) << driver.lastError();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
        advance(1);
    }

    // A cabin record; an empty count means plenty of seats.
    static fnd::Value cabin(const std::string& seat, const std::string& stand, const std::string& sale,
                            const std::string& count) {
        return fnd::Value{{"SEAT", seat}, {"PRICE_STAND", stand}, {"PRICE_SALE", sale}, {"PRICE_COST", sale},
                          {"ZK", "75"},   {"COUNT", count}};
    }
    static fnd::Value flight(const std::string& number, const std::string& leaves, const std::string& stop,
                             fnd::Array cabins) {
        return fnd::Value{{"FLIGHT", number}, {"GO_TIME", leaves}, {"TO_TIME", "23:59"}, {"PTYPE", "YX-320"},
                          {"IS_JT", stop}, {"JJ", "50"}, {"RY", "120"}, {"DATA", fnd::Value(std::move(cabins))}};
    }

    // Answers "QmAriFlightQuery" with the flights on every page asked, "PAGE" the page asked less `offset`.
    void serveFlights(fnd::Array flights, int totalPages = 1, int offset = 1) {
        backend->setHandler(plane::kFlightQuery, [flights, totalPages, offset](const sim::BackendRequest& request,
                                                                               sim::BackendSimulator&) {
            const int page = int(fnd::Value(request.field("page").value_or("")).integerValue());
            sim::BackendReply reply = sim::BackendReply::success(plane::kFlightQuery);
            reply.jsonData(fnd::Value{
                {"resultBean",
                 fnd::Value{{"RESULT", "0"}, {"MSG", ""}, {"PAGE", std::to_string(page - offset)},
                            {"TOTALPAGE", std::to_string(totalPages)}, {"DATA", fnd::Value(flights)},
                            {"DATE", "2026-12-20"}, {"DEP", "PLU"}, {"ARR", "LWN"},
                            {"OTHER", fnd::Value{{"INSURE", fnd::Value(fnd::Array{fnd::Value{
                                                     {"TEXT", "航空意外险"}, {"INSURE", "20"}, {"INSURE_COST", "8"}}})}}}}}});
            return reply;
        });
    }

    // The flight list pushed with a search, its first page answered.
    std::shared_ptr<AirListViewController> openFlights() {
        const size_t before = sent(plane::kFlightQuery);
        auto list = push<AirListViewController>("AirListViewController", [](AirListViewController& screen) {
            screen.argDic = fnd::Dictionary{{"startCode", "PLU"}, {"endCode", "LWN"}, {"date", "2026-12-20"},
                                            {"startCity", "佩洛机场"}, {"endCity", "岚湾机场"}};
        });
        answered(plane::kFlightQuery, before);
        return list;
    }

    // The shown cabin rows of each section of the list.
    static std::vector<int> openRows(AirListViewController& list) {
        std::vector<int> rows;
        const auto& table = list.tableView_();
        for (int s = 0; s < table->numberOfSections(); ++s) rows.push_back(table->numberOfRowsInSection(s));
        return rows;
    }
};
