#pragma once
// The train screens in the launched application: the feature world with the clock at a known morning, the
// search form opened from its tile, and small readers of what the train screens show.
#include <memory>
#include <string>
#include <vector>

#include "app/StationHouse.h"
#include "features/tests/FeatureWorld.h"
#include "features/travel/train/TrainChooserViewController.h"
#include "features/travel/train/TrainCityHistoryViewController.h"
#include "features/travel/train/TrainNumberCell.h"
#include "features/travel/train/TrainNumberListViewController.h"
#include "features/travel/train/TrainRules.h"
#include "features/travel/train/TrainStationListViewController.h"
#include "features/travel/train/TrainViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/backend/FeatureHandlers.h"

class TrainWorld : public FeatureWorld {
protected:
    static fnd::Date at(const std::string& text) {
        return *fnd::DateFormatter::posix("yyyy-MM-dd HH:mm", "Asia/Shanghai").parse(text);
    }

    void SetUp() override {
        fnd::testing::world().setDate(at("2026-12-13 09:00"));
        FeatureWorld::SetUp();
    }

    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }

    // Waits until a request of that name beyond `before` was answered and the loading overlay is gone.
    void answered(const std::string& name, size_t before) {
        ASSERT_TRUE(waitFor([&] { return sent(name) > before && driver.overlays().empty(); })) << driver.screenText();
        advance(1);
    }

    std::shared_ptr<TrainFormViewController> openForm(const std::string& className = "TrainViewController") {
        EXPECT_TRUE(openTile(className));
        return top<TrainFormViewController>();
    }

    // The rows of the table on top: their texts, and the ones with a check mark.
    std::vector<std::string> rowTexts() const {
        std::vector<std::string> texts;
        for (const auto& row : driver.rows()) texts.push_back(row.text);
        return texts;
    }
    std::vector<std::string> markedRows() const {
        std::vector<std::string> texts;
        for (const auto& row : driver.rows()) {
            if (row.accessory == "checkmark") texts.push_back(row.text);
        }
        return texts;
    }

    // From the form: the station picker of the row ("出发城市" or "到达城市"), its refresh answered.
    std::shared_ptr<TrainStationListViewController> openPicker(const std::string& row) {
        const size_t before = sent(train::kStationHouseList);
        EXPECT_TRUE(driver.tap(row)) << driver.lastError();
        advance(1);
        answered(train::kStationHouseList, before);
        return top<TrainStationListViewController>();
    }

    // The station names of a picker's section.
    static std::vector<std::string> section(TrainStationListViewController& picker, int index) {
        std::vector<std::string> names;
        for (int r = 0; r < picker.tableView->numberOfRowsInSection(index); ++r) {
            names.push_back(picker.tableView->cellForRow({index, r})->textLabel()->text());
        }
        return names;
    }

    // Stores a station document as the stored table.
    static void storeTable(const std::string& version, const std::string& resultBean) {
        ASSERT_TRUE(stationhouse::load("{\"summary\":{\"version\":\"" + version + "\"},\"resultBean\":" + resultBean + "}"));
    }
};
