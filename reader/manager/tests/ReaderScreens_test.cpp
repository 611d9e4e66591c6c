// The device-type chooser and the Bluetooth scan screen, driven as a user would through the facade, the
// fake Bluetooth adapters and the simulated radio.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/ZkActivityView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "reader/manager/BTScanViewController.h"
#include "reader/manager/SelectPOSViewController.h"
#include "reader/manager/tests/BTWorld.h"

namespace {

// Rows are picked by their visible text, so these must match the names in the reader list exactly.
constexpr const char* kM360Row = "ZENTA M360 蓝牙刷卡器";
constexpr const char* kType6Row = "ZENTA EMV 音频刷卡器";

// Adds the steps the tests share: open the chooser through a real command, find the scan screen,
// and read titles and checkmarks as a user would see them.
class ReaderScreens : public BTWorld {
protected:
    // Asks for the reader number with no reader detected, which presents the chooser.
    std::shared_ptr<SelectPOSViewController> openChooser() {
        // Any reader-number command would do to open the chooser. The counter shows whether the
        // command is answered later, after a reader has been chosen.
        facade()->getPsamNumber([this](const std::string&, bool) { ++psamAnswers; });
        settle();
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented());
        if (!navigation) return nullptr;
        return std::dynamic_pointer_cast<SelectPOSViewController>(navigation->topViewController());
    }
    // The scan screen isn't presented on the root screen but is the top of the key window's
    // navigation controller. The main window's root is a plain view controller, so the result is
    // null while that window is key.
    std::shared_ptr<BTScanViewController> scanScreen() const {
        auto key = ui::Application::shared()->keyWindow();
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(key ? key->rootViewController() : nullptr);
        return std::dynamic_pointer_cast<BTScanViewController>(navigation ? navigation->topViewController() : nullptr);
    }
    // The title is a custom view with a label, so it is read from there; an empty string means
    // that no such view is set.
    static std::string scanTitle(BTScanViewController& scan) {
        auto title = std::dynamic_pointer_cast<ZkActivityView>(scan.navigationItem()->titleView());
        return title ? title->textLabel()->text() : std::string();
    }
    static std::vector<std::string> checkmarks(const std::vector<ui::Driver::Row>& rows) {
        std::vector<std::string> marked;
        for (const auto& row : rows)
            if (row.accessory == "checkmark") marked.push_back(row.text);
        return marked;
    }
    ui::Driver d;
    int psamAnswers = 0;
};

TEST_F(ReaderScreens, TheChooserListsBluetoothThenAudioModelsWithoutACheckmark) {
    // A stored type isn't a detected one: the row for 21 gets its checkmark only after a detection
    // succeeds.
    QmPOSManager::setUserPOSType(21);
    auto chooser = openChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(d.title(), "请选择设备类型");
    auto& table = *chooser->tableView;
    ASSERT_EQ(chooser->numberOfSectionsInTableView(table), 2);
    EXPECT_EQ(chooser->tableViewTitleForHeaderInSection(table, 0), "蓝牙设备");
    EXPECT_EQ(chooser->tableViewTitleForHeaderInSection(table, 1), "音频设备");
    EXPECT_EQ(chooser->tableViewNumberOfRowsInSection(table, 0), 6);
    auto rows = d.rows(chooser->tableView);
    // The driver counts the rows of both sections together: six Bluetooth models and six audio
    // ones.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.front().text, kM360Row);
    EXPECT_TRUE(checkmarks(rows).empty()) << "no checkmark although type 21 is stored";
}

TEST_F(ReaderScreens, ScanRowImagesFollowTheModel) {
    struct Case {
        POSType type;
        std::optional<std::string> image;
    };
    // 21 and 26 share one picture. Type 6 is an audio reader and 0 is no reader, so both have no
    // image at all, which differs from an empty name.
    const Case kCases[] = {{21, "POS_M360"}, {22, "POS_M188"}, {23, "POS_ZI200Z"}, {24, "pos_DFB"},
                           {25, "POS_V50"},  {26, "POS_M360"}, {6, std::nullopt},    {0, std::nullopt}};
    for (const auto& c : kCases) EXPECT_EQ(BTScanViewController::imageNameFor(c.type), c.image) << c.type;
}

TEST_F(ReaderScreens, ChoosingABluetoothReaderScansConnectsAndDetectsIt) {
    // A second reader in range makes the scan list offer a real choice, so the connection made
    // later proves that the tapped row was used and not just the first reader found.
    auto second = sim::SimPeripheral::create("reader-21b", "M360-02");
    second->setAdvertisement(dev::BleAdvertisement{"M360-02", {}, {}, true});
    radio->add(second);
    QmPOSManager::setUserPOSType(21);
    // The main window is kept for comparison, because the scan screen takes over as key window and
    // has to give that back.
    auto mainWindow = delegate->window_;
    auto chooser = openChooser();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(checkmarks(d.rows(chooser->tableView)).empty());

    ASSERT_TRUE(d.selectRow(kM360Row)) << d.lastError();
    // Section 0, row 0 is the row just tapped. Its accessory is a spinner while the detection runs
    // and a checkmark once it has succeeded.
    auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(chooser->tableView->cellForRow({0, 0})->accessoryView());
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating());

    // Not connected: the scan screen comes up in a key window of its own.
    auto scan = scanScreen();
    ASSERT_TRUE(scan);
    EXPECT_NE(ui::Application::shared()->keyWindow(), mainWindow);
    EXPECT_EQ(scan->posType, 21);
    EXPECT_EQ(scanTitle(*scan), "搜索中...");

    // The radio runs on simulated time, so advertisements arrive only when the clock is advanced.
    d.advance(0.5);
    std::vector<std::string> names;
    for (const auto& row : d.rows(scan->tableView_)) names.push_back(row.text);
    // Sorting keeps the check free of the order in which the radio reports the readers.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"M360-01", "M360-02"})) << "a reader reported again is listed once";
    EXPECT_EQ(scanTitle(*scan), "请选择");

    ASSERT_TRUE(d.selectRow("M360-01")) << d.lastError();
    // Half a second is enough to connect but has to stay below kKsnDelaySeconds, or the reader
    // number would arrive before the waiting state below is checked.
    d.advance(0.5);
    EXPECT_EQ(ui::Application::shared()->keyWindow(), mainWindow) << "the scan window closed";
    EXPECT_FALSE(fakes[21]->connectedPeripheral() == nullptr);
    EXPECT_EQ(fakes[21]->connectedPeripheral()->name(), "M360-01");
    EXPECT_TRUE(chooser->presentingViewController()) << "the chooser waits for the reader number";

    // Connecting isn't yet a detection. Only when this delay has passed and the reader number has
    // come are the type, the checkmark and the store set and the chooser closed.
    d.advance(BTBaseManager::kKsnDelaySeconds);
    EXPECT_EQ(chooser->devieType, 21);
    EXPECT_EQ(checkmarks(d.rows(chooser->tableView)), std::vector<std::string>{kM360Row});
    EXPECT_FALSE(presented()) << "the chooser closed";
    EXPECT_EQ(storedType(), 21);
    EXPECT_EQ(psamAnswers, 0) << "the command that opened the chooser did nothing more";

    // A connected Bluetooth reader makes the facade ignore the headset jack.
    plug();
    EXPECT_TRUE(fake->calls().empty());
    EXPECT_EQ(facade()->currentPOSType(), 21);
}

TEST_F(ReaderScreens, AFailedDetectionShowsTheAlertAndKeepsTheChooserOpen) {
    // The number is removed before the plug goes in, so the plug-in can't detect the reader either
    // and the command still opens the chooser.
    fake->ksn = std::nullopt;
    plug();
    auto chooser = openChooser();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(d.selectRow(kType6Row)) << d.lastError();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"设备连接失败，请选择您所使用的设备类型后重试"});
    // The presented controller is the navigation controller around the chooser, so the chooser is
    // looked for as its first child.
    EXPECT_EQ(presented()->childViewControllers().front(), chooser);
    EXPECT_TRUE(checkmarks(d.rows(chooser->tableView)).empty());
    EXPECT_FALSE(chooser->tableView->cellForRow({1, 0})->accessoryView()) << "the spinner goes";
}

TEST_F(ReaderScreens, CancelOnTheScanScreenClosesItsWindowWithoutADetection) {
    QmPOSManager::setUserPOSType(21);
    auto mainWindow = delegate->window_;
    auto chooser = openChooser();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(d.selectRow(kM360Row)) << d.lastError();
    ASSERT_TRUE(scanScreen());
    ASSERT_TRUE(d.goBack()) << d.lastError();
    EXPECT_EQ(ui::Application::shared()->keyWindow(), mainWindow);
    EXPECT_FALSE(scanScreen());
    // Five seconds go by so that a connection or detection still pending after the cancel would
    // have time to show in the checks below.
    d.advance(5);
    EXPECT_EQ(chooser->devieType, kPOSTypeNone);
    EXPECT_TRUE(presented()) << "the chooser stays for another choice";
    EXPECT_FALSE(fakes[21]->isConnected());
}

}  // namespace
