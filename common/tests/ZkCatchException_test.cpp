/*
 * Lets a process die of an uncaught exception and then reads the JSON report it left on disk. In
 * the crash tests a child process first creates the shared catcher and then throws, while the
 * parent waits for its death and examines the report folder. The two find the same folder through
 * an environment variable that the parent sets before the child starts. The common members of a
 * report are checked in one place, so each crash test adds only the exception's name and reason.
 * The other tests run without a crash and cover the folder and the JSON conversion.
 */
#include "common/ZkCatchException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

namespace fs = std::filesystem;

// Whether the text has the shape of the pattern: '9' stands for a digit, every other character for itself.
bool shaped(const std::string& text, std::string_view pattern) {
    // Equal lengths make it valid to index the pattern with the text's position. Only the shape is
    // checked, not the ranges: 2015-99-99 would fit 9999-99-99.
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

// A type of the tests' own in an unnamed namespace, so the report has to carry the full readable
// type name, namespace included.
class OrderStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr const char* kHomeVariable = "POS_CRASH_TEST_HOME";

// A crash runs in a child process that runs the test again from its start, as the application runs: real
// threads on the real clock, no test world. Both processes use the home and bundle named by the parent, so
// the parent finds the child's report.
class CrashCatcher : public ::testing::Test {
protected:
    void SetUp() override {
        // The threadsafe style starts the test program again for the child instead of only
        // forking, so SetUp runs a second time there.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Set only in the child, which inherits the environment. The parent finds nothing, picks
        // the directory and exports it for the child to come.
        if (const char* inherited = std::getenv(kHomeVariable)) {
            root = inherited;
        } else {
            root = fnd::testing::testDirectory() + "/crash";
            ::setenv(kHomeVariable, root.c_str(), 1);
        }
        fnd::Sandbox::setRoot(root + "/home");
        // The short version and the build version differ, so the 45 expected in the report tells
        // which key was read.
        ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/bundle/Info.plist", fnd::view(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>CFBundleDisplayName</key><string>收款宝</string>
<key>CFBundleShortVersionString</key><string>1.2</string>
<key>CFBundleVersion</key><string>45</string>
</dict></plist>)")));
        fnd::Bundle::setRoot(root + "/bundle");
    }
    // If the variable stayed set, the next test in this process would take itself for a child and
    // work in this test's directory, among its old reports.
    void TearDown() override { ::unsetenv(kHomeVariable); }

    std::string folder() const { return root + "/home/Library/appCrash/"; }
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception.
    std::vector<fs::path> reports() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder(), ec)) out.push_back(entry.path());
        return out;
    }
    // The one report of the crash, checked for the members every report has.
    fnd::Value onlyReport() const {
        // The function returns a value, so the fatal ASSERT macros cannot be used here; each
        // condition that later lines depend on is tested again and ends with an empty value.
        const auto files = reports();
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1) return {};
        EXPECT_TRUE(shaped(files[0].filename().string(), "9999-99-99 99:99:99 +0000")) << files[0].filename();
        const auto bytes = fnd::Sandbox::readFile(files[0].string());
        EXPECT_TRUE(bytes);
        auto report = bytes ? fnd::Json::read(*bytes) : std::nullopt;
        EXPECT_TRUE(report);
        if (!report) return {};
        EXPECT_EQ((*report)["APP_NAME"].stringValue(), "收款宝");
        EXPECT_EQ((*report)["APP_VERSION"].stringValue(), "45") << "the build version, not the short one";
        EXPECT_TRUE(shaped((*report)["Exception_DATE"].stringValue(), "9999-99-99 99:99:99"));
        // This is the name of the thread that writes the report, not of the one that threw: it is
        // the same for a crash on the main thread and on a worker.
        EXPECT_EQ((*report)["Exception_Thread"].stringValue(), "appCrash.writer");
        EXPECT_TRUE((*report)["Exception_CallStackSymbols"].isArray());
        EXPECT_GT((*report)["Exception_CallStackSymbols"].count(), 0u);
        return *report;
    }

    std::string root;
};

struct PayScreen : ui::ViewController {
    void viewDidLoad() override {
        auto pay = ui::Button::make(ui::ButtonType::Custom, {20, 100, 280, 44});
        pay->setTitle("支付");
        pay->addTarget(sharedSelf<fnd::Object>(), "pay", ui::ControlEventTouchUpInside);
        // The reason contains a 19-digit card number, which gives the masking in the report
        // something to work on.
        setActionHandler("pay", [](const std::shared_ptr<fnd::Object>&) {
            throw OrderStateError("order for card 6222021234567890123 in a bad state");
        });
        view()->addSubview(pay);
    }
};

TEST_F(CrashCatcher, AnExceptionFromAButtonActionLeavesOneReportAndEndsTheProcess) {
    // The block runs in the child alone. Google Test would catch an exception leaving the
    // statement and count it as no death, so the noexcept lambda turns it into a termination
    // first. The empty pattern accepts any error output.
    EXPECT_DEATH(
        {
            ZkCatchException::sharedZkCatchException();
            auto window = fnd::make<ui::Window>();
            window->setRootViewController(fnd::make<PayScreen>());
            window->makeKeyAndVisible();
            ui::Driver driver;
            // The top of the main thread: nothing above the run loop catches.
            [&]() noexcept { (void)driver.tap("支付"); }();
        },
        "");
    const fnd::Value report = onlyReport();
    EXPECT_EQ(report["Exception_Name"].stringValue(), "(anonymous namespace)::OrderStateError");
    // The first six and last four digits stay and each digit between them becomes a star: 6 + 9 +
    // 4 keeps the length of 19.
    EXPECT_EQ(report["Exception_Reason"].stringValue(), "order for card 622202*********0123 in a bad state")
        << "card numbers never reach a report";
}

TEST_F(CrashCatcher, AnExceptionOnAWorkerThreadIsReportedToo) {
    // The main thread waits on a semaphore that nobody signals, so the child can end only through
    // the worker's exception. If the block returned, the death check would fail.
    EXPECT_DEATH(
        {
            ZkCatchException::sharedZkCatchException();
            fnd::Thread::detach("reader.worker", [] { throw std::out_of_range("reply field 9 beyond 4"); });
            fnd::Semaphore never;
            never.wait();
        },
        "");
    const fnd::Value report = onlyReport();
    EXPECT_EQ(report["Exception_Name"].stringValue(), "std::out_of_range");
    EXPECT_EQ(report["Exception_Reason"].stringValue(), "reply field 9 beyond 4");
}

TEST_F(CrashCatcher, TheFolderIsMadeAtStartAndEarlierReportsStay) {
    // Stands for a report from an earlier run. It is written before the catcher is first asked
    // for, so the count of one afterwards shows that starting up neither removes nor adds reports.
    ASSERT_TRUE(fnd::Sandbox::writeFile(folder() + "2015-07-01 08:30:12 +0000", fnd::view("{}")));
    auto catcher = ZkCatchException::sharedZkCatchException();
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(catcher->folderPath(), folder());

    fs::remove_all(root + "/home/Library");
    catcher->printAllCrashInfo();
    EXPECT_TRUE(fs::is_directory(folder())) << "a start without a crash makes the folder";

    // A file where the Library folder should be: no folder, no report path.
    fs::remove_all(root + "/home/Library");
    ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/home/Library", fnd::view("x")));
    // Both paths come back empty when the folder cannot be made, so a caller has to test them
    // before use.
    EXPECT_FALSE(catcher->folderPath());
    EXPECT_FALSE(catcher->filePath());
}

// Text beyond ASCII is written as it is, not as escapes. A value that is no dictionary gives no
// result instead of a bare JSON text.
TEST(CrashReportJson, OnlyDictionariesAreWritten) {
    EXPECT_EQ(ZkCatchException::dic2Json(fnd::Value{{"APP_NAME", "收款宝"}}), R"({"APP_NAME":"收款宝"})");
    EXPECT_FALSE(ZkCatchException::dic2Json(fnd::Value("text")));
}

}  // namespace
