#include "platform/ui/Shell.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/World.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Button.h"
#include "platform/ui/DrawingView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/LineEditor.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshTableView.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/TerminalScreen.h"

namespace ui {
namespace {

// A form: a name field and a button that greets in an alert.
struct FormScreen : ViewController {
    std::shared_ptr<TextField> name;
    std::string greeted;
    void viewDidLoad() override {
        setTitle("填写");
        name = makeView<TextField>(Rect(20, 20, 280, 30));
        name->setPlaceholder("姓名");
        view()->addSubview(name);
        auto submit = Button::make(ButtonType::Custom, Rect(20, 70, 280, 44));
        submit->setTitle("提交");
        submit->addTarget(nullptr, "submit", ControlEventTouchUpInside);
        view()->addSubview(submit);
        setActionHandler("submit", [this](auto&) {
            fnd::make<AlertView>("提示", "你好，" + name->text(), std::weak_ptr<AlertViewDelegate>(), "知道了")->show();
        });
    }
};

struct HomeScreen : ViewController {
    void viewDidLoad() override {
        setTitle("首页");
        auto next = Button::make(ButtonType::Custom, Rect(20, 20, 280, 44));
        next->setTitle("下一步");
        next->addTarget(nullptr, "next", ControlEventTouchUpInside);
        view()->addSubview(next);
        setActionHandler("next", [this](auto&) { navigationController()->pushViewController(fnd::make<FormScreen>(), true); });
    }
};

TEST(Shell, ScriptedSessionPushesTypesPressesAndAnswersTheAlert) {
    auto window = fnd::make<Window>();
    auto nav = fnd::make<NavigationController>(fnd::make<HomeScreen>());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();

    std::string path = fnd::testing::testDirectory() + "/session.txt";
    std::ofstream(path) << "# a short session\n"
                           "tap 下一步\n"
                           "type 姓名=小明\n"
                           "tap 提交\n"
                           "tap 提交\n"
                           "alert 知道了\n"
                           "frobnicate\n"
                           "back\n"
                           "quit\n"
                           "tap 下一步\n";
    std::ifstream script(path);
    std::ostringstream out;
    Shell(script, out).run();
    std::string text = out.str();

    auto after = [&](const std::string& marker) {
        auto at = text.find(marker);
        EXPECT_NE(at, std::string::npos) << marker << "\n" << text;
        return at == std::string::npos ? std::string() : text.substr(at);
    };
    EXPECT_NE(after("> tap 下一步").find("=== 填写 ==="), std::string::npos);
    EXPECT_NE(after("> type 姓名=小明").find("TextField \"小明\" editing"), std::string::npos);
    EXPECT_NE(after("> tap 提交").find("AlertView \"提示\" \"你好，小明\" \"知道了\""), std::string::npos);
    // With the alert up the screen below does not take taps.
    EXPECT_NE(after("> tap 提交\n!").find("! an alert covers the screen: 提示"), std::string::npos);
    std::string afterAlert = after("> alert 知道了");
    EXPECT_EQ(afterAlert.substr(0, afterAlert.find("> frobnicate")).find("AlertView"), std::string::npos);
    EXPECT_NE(after("> frobnicate").find("! unknown command: frobnicate"), std::string::npos);
    EXPECT_NE(after("> back").find("=== 首页 ==="), std::string::npos);
    EXPECT_EQ(text.rfind("> "), text.find("> quit")) << "nothing runs after quit";
}

// Without screens the script does the same and says the same of its steps; only `show` prints the screen.
TEST(Shell, AScriptWithoutScreensActsAlikeAndShowsTheScreenWhenAsked) {
    auto window = fnd::make<Window>();
    auto nav = fnd::make<NavigationController>(fnd::make<HomeScreen>());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();

    std::istringstream script("tap 下一步\ntype 姓名=小明\ntap 提交\ntap 提交\nshow\nalert 知道了\n");
    std::ostringstream out;
    Shell shell(script, out);
    shell.setShowsScreens(false);
    shell.run();
    const std::string text = out.str();
    EXPECT_NE(text.find("! an alert covers the screen: 提示"), std::string::npos) << text;
    EXPECT_EQ(text.find("=== 首页 ==="), std::string::npos) << text;
    const auto shown = text.find("> show");
    ASSERT_NE(shown, std::string::npos) << text;
    EXPECT_NE(text.find("AlertView \"提示\" \"你好，小明\" \"知道了\"", shown), std::string::npos) << text;
    EXPECT_EQ(text.find("=== 填写 ==="), text.find("=== 填写 ===", shown)) << "the screen printed once, when asked";
    EXPECT_TRUE(Driver().alerts().empty()) << "the alert answered";
}

// A button whose action is the screen's own code, tapped by the shell as any other.
TEST(Shell, TapRunsATypedAction) {
    struct TypedScreen : ViewController {
        void viewDidLoad() override {
            setTitle("首页");
            auto next = Button::make(ButtonType::Custom, Rect(20, 20, 280, 44));
            next->setTitle("下一步");
            next->addAction([this] { navigationController()->pushViewController(fnd::make<FormScreen>(), true); });
            view()->addSubview(next);
        }
    };
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(fnd::make<TypedScreen>()));
    window->makeKeyAndVisible();
    std::istringstream script("tap 下一步\n");
    std::ostringstream out;
    Shell shell(script, out);
    shell.run();
    EXPECT_FALSE(shell.failure()) << out.str();
    EXPECT_NE(out.str().find("> tap 下一步\n=== 填写 ==="), std::string::npos) << out.str();
}

// Commands the program adds: run with the rest of the line, listed by help; the built-in swipe keeps its
// directions and hands any other argument to an added swipe.
TEST(Shell, AddedCommandsRunListAndShareSwipe) {
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(fnd::make<HomeScreen>()));
    window->makeKeyAndVisible();

    std::istringstream script("help\nplug  corva1 \nswipe debit\nswipe left\nfrobnicate\n");
    std::ostringstream out;
    std::vector<std::string> calls;
    Shell shell(script, out);
    for (const char* name : {"plug", "swipe"})
        shell.addCommand(name, std::string(name) + " <thing>   does " + name, [&calls, name](const std::string& arg, std::ostream& o) {
            calls.push_back(std::string(name) + ":" + arg);
            o << name << " done\n";
        });
    shell.run();
    const std::string text = out.str();

    EXPECT_EQ(calls, (std::vector<std::string>{"plug:corva1", "swipe:debit"}));
    EXPECT_NE(text.find("  plug <thing>   does plug\n  swipe <thing>   does swipe\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> swipe debit\nswipe done\n=== 首页 ==="), std::string::npos) << text;
    EXPECT_NE(text.find("> swipe left\n! nothing to swipe"), std::string::npos) << text;
    // An unknown command is answered with one line that names help, not with the whole help again.
    EXPECT_NE(text.find("> frobnicate\n! unknown command: frobnicate (help lists the commands)\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.find("> frobnicate")).find("does swipe"), std::string::npos) << text;
}

// An added command may end the run after itself, as quit does; the lines a program read before the run count
// in the line numbers, so that a run that goes on with a script names its lines as the script does.
TEST(Shell, AnAddedCommandEndsTheRunAndLinesCountOnFromWhereItStarted) {
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(fnd::make<HomeScreen>()));
    window->makeKeyAndVisible();

    std::istringstream script("stay\nleave\nstay\n");
    std::ostringstream out;
    Shell shell(script, out);
    int stays = 0, leftAt = 0;
    shell.addCommand("stay", "stay   stays", [&](const std::string&, std::ostream&) { ++stays; });
    shell.addCommand("leave", "leave   ends the run", [&](const std::string&, std::ostream&) {
        leftAt = shell.lineNumber();
        shell.stop();
    });
    shell.skipLines(10);
    shell.run();
    EXPECT_EQ(stays, 1);
    EXPECT_EQ(leftAt, 12);
    EXPECT_EQ(out.str().rfind("> "), out.str().find("> leave")) << "nothing runs after it";
}

// The steps that fail, each the first failure of its own script, named by its line: a script stops there
// and runs nothing after it; typed by a person, the shell goes on. A script whose every step succeeds has
// no failure. The first screen tells how to list the commands.
TEST(Shell, AFailedStepIsNamedAndEndsAScript) {
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(fnd::make<HomeScreen>()));
    window->makeKeyAndVisible();

    struct Case {
        const char* failing;  // the step after a good first step; empty: none fails
        const char* reason;
    };
    const Case kCases[] = {
        {"frobnicate", "unknown command: frobnicate"},
        {"tap 没有这个", "没有这个"},
        {"type 姓名", "usage: type <field>=<text>"},
        {"swipe sideways", "usage: swipe <left|right|up|down> [text]"},
        {"swipe left", "nothing to swipe"},
        {"wait soon", "usage: wait <seconds>"},
        {"double click 提交", "usage: double tap <text>"},
        {"double tap 下一步", "nothing reacts to a double tap"},
        {"plug nothing", "no such reader"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        for (bool stop : {true, false}) {
            SCOPED_TRACE(std::string(c.failing) + (stop ? " (script)" : " (typed)"));
            window->setRootViewController(fnd::make<NavigationController>(fnd::make<HomeScreen>()));
            std::istringstream script("# a comment\nplug good\n" + std::string(c.failing) + "\nplug after\n");
            std::ostringstream out;
            std::vector<std::string> plugged;
            Shell shell(script, out);
            shell.setStopAtFailure(stop);
            shell.addCommand("plug", "plug <thing>   plugs", [&plugged](const std::string& arg, std::ostream& o) {
                plugged.push_back(arg);
                if (arg == "nothing") {
                    o << "looking\n! no such reader\n";
                } else {
                    o << "plugged " << arg << "\n";
                }
            });
            shell.run();
            const std::string text = out.str();
            const size_t hint = text.find("Type help for the commands.\n");
            EXPECT_LT(text.find("=== 首页 ==="), hint) << text;
            EXPECT_LT(hint, text.find("> plug good")) << text;
            if (!*c.failing) {
                EXPECT_FALSE(shell.failure()) << text;
                EXPECT_EQ(plugged, (std::vector<std::string>{"good", "after"}));
                continue;
            }
            ASSERT_TRUE(shell.failure()) << text;
            EXPECT_EQ(shell.failure()->line, 3);
            EXPECT_EQ(shell.failure()->step, c.failing);
            EXPECT_NE(shell.failure()->reason.find(c.reason), std::string::npos) << shell.failure()->reason;
            EXPECT_NE(text.find("! " + shell.failure()->reason), std::string::npos) << text;
            EXPECT_EQ(plugged.back() == "after", !stop) << text;
        }
    }
}

// A screen that loads: a busy overlay at once, two seconds later the answer in its place, and a second later
// an alert.
struct LoadingScreen : ViewController {
    std::shared_ptr<Label> answer;
    void viewDidLoad() override {
        setTitle("查询");
        answer = makeView<Label>(Rect(20, 20, 280, 30));
        answer->setHidden(true);
        view()->addSubview(answer);
        auto hud = ProgressHUD::showHUDAddedTo(view(), false);
        hud->labelText = "查询中";
        std::weak_ptr<LoadingScreen> self = sharedSelf<LoadingScreen>();
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(2), [self, hud] {
            auto screen = self.lock();
            if (!screen) return;
            hud->hide(false);
            screen->answer->setText("余额 100.00");
            screen->answer->setHidden(false);
        });
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(3), [self] {
            if (self.lock()) fnd::make<AlertView>("提示", "已更新", std::weak_ptr<AlertViewDelegate>(), "知道了")->show();
        });
    }
};

// A fresh key window over `root` in a navigation controller, any alert an earlier test left up dismissed first.
auto shellTestWindow(std::shared_ptr<ViewController> root) {
    for (const auto& alert : Driver().alerts()) alert->dismissWithClickedButtonIndex(0, false);
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(std::move(root)));
    window->makeKeyAndVisible();
    return window;
}

// What a waiting step reads from the shell: the virtual seconds it took, its failure and the output.
struct ShellWaitRun {
    double seconds = 0;
    std::optional<Shell::Failure> failure;
    std::string out;
};

ShellWaitRun shellWaitRun(const std::string& script, const std::function<void(Shell&)>& setUp = nullptr) {
    auto window = shellTestWindow(fnd::make<LoadingScreen>());
    std::istringstream in(script);
    std::ostringstream out;
    Shell shell(in, out);
    shell.setStopAtFailure(true);
    if (setUp) setUp(shell);
    auto& world = *fnd::World::current();
    const auto start = world.elapsed();
    shell.run();
    return {fnd::toSeconds(world.elapsed() - start), shell.failure(), out.str()};
}

// A waiting step returns as soon as what it waits for holds, however long its bound: a text shown, a text
// gone, a state the program added.
TEST(Shell, AWaitReturnsAsSoonAsItsConditionHolds) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* step;
        double seconds;  // the virtual time the script took
    };
    const Case kCases[] = {
        {"wait for 余额 100.00", 2},
        {"wait for 余额 100.00 within 60", 2},
        {"wait while 查询中", 2},
        {"wait for 已更新", 3},  // an alert's message
        {"wait for 查询", 0},       // the title, shown at once
        {"wait while 没有这个", 0},  // never shown
        {"wait 5", 5},              // the time passing is the point
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.step);
        const auto run = shellWaitRun(std::string(c.step) + "\nshow\n");
        EXPECT_FALSE(run.failure) << run.out;
        EXPECT_NEAR(run.seconds, c.seconds, 0.001) << run.out;
        const std::string after = run.out.substr(run.out.find("> " + std::string(c.step)));
        EXPECT_EQ(after.find("ProgressHUD") == std::string::npos, c.seconds >= 2) << after;
    }

    // A state of the program's own, read between loop turns: here the screen's answer seen through its label.
    std::vector<std::string> asked;
    const auto run = shellWaitRun("wait for answer 余额 100.00\n", [&asked](Shell& shell) {
        shell.addState("answer", "wait for answer <text>   until the answer is the text",
                       [&asked](const std::string& arg, std::ostream& state) {
                           if (asked.empty() || asked.back() != arg) asked.push_back(arg);
                           Driver driver;
                           state << (driver.find(arg) ? "answered" : "no answer yet") << "\n";
                           return driver.find(arg) != nullptr;
                       });
    });
    EXPECT_FALSE(run.failure) << run.out;
    EXPECT_NEAR(run.seconds, 2, 0.001);
    EXPECT_EQ(asked, (std::vector<std::string>{"余额 100.00"}));
}

// A wait whose condition does not come fails at its bound (30 s unless the line says otherwise), naming the
// step, with the screen as it stood; the script stops there. A wait that cannot be read fails at once.
TEST(Shell, AWaitThatDoesNotComeFailsAtItsBound) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* step;
        double seconds;
        const char* reason;
    };
    const Case kCases[] = {
        {"wait for 交易成功 within 5", 5, "\"交易成功\" not shown within 5 s"},
        {"wait for 交易成功", 30, "\"交易成功\" not shown within 30 s"},
        {"wait while 查询 within 2.5", 2.5, "\"查询\" still shown after 2.5 s"},
        {"wait for state never within 4", 4, "state never: not within 4 s (still waiting)"},
        {"wait for state wrong", 0, "state wrong is not a state"},
        {"wait for", 0, "usage: wait <seconds> | wait for <text> | wait while <text> [within <seconds>]"},
        {"wait while 查询 within soon", 0, "usage: wait <seconds>"},
        {"wait for  within 3", 0, "usage: wait <seconds>"},
        {"wait -1", 0, "usage: wait <seconds>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.step);
        const auto run = shellWaitRun(std::string("# waits\n") + c.step + "\ntap 余额 100.00\n", [](Shell& shell) {
            shell.addState("state", "wait for state never   never", [](const std::string& arg, std::ostream& state) {
                state << (arg == "never" ? "still waiting" : "! state " + arg + " is not a state") << "\n";
                return false;
            });
        });
        ASSERT_TRUE(run.failure) << run.out;
        EXPECT_EQ(run.failure->line, 2);
        EXPECT_EQ(run.failure->step, c.step);
        EXPECT_NE(run.failure->reason.find(c.reason), std::string::npos) << run.failure->reason;
        EXPECT_NEAR(run.seconds, c.seconds, 0.001) << run.out;
        EXPECT_EQ(run.failure->screen.rfind("=== 查询 ===\n", 0), 0u) << run.failure->screen;
        EXPECT_EQ(run.out.find("> tap"), std::string::npos) << "nothing runs after the failed wait";
    }
}

// Lines from a descriptor (a terminal, a pipe) run as they come: while none has come the application runs on,
// and what comes on screen is shown once it has held still; a line that comes in parts runs once it is whole.
TEST(Shell, WhileNoLineHasComeTheApplicationRunsAndWhatComesIsShown) {
    NEEDS_VIRTUAL_TIME();
    auto screen = fnd::make<LoadingScreen>();
    auto window = shellTestWindow(screen);
    int typed[2];
    ASSERT_EQ(pipe(typed), 0);
    auto& loop = fnd::RunLoop::main();
    const auto typeAt = [&](double seconds, std::string text, bool last = false) {
        loop.performAfterDelay(fnd::fromSeconds(seconds), [fd = typed[1], text, last] {
            ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
            if (last) close(fd);
        });
    };
    // (The screen: its overlay "查询中" at once; at 2 s the overlay goes and the answer shows; at 3 s an alert.)
    typeAt(1, "sh");
    typeAt(1.5, "ow\n");
    // An overlay up for less than a moment, at 5 s.
    loop.performAfterDelay(fnd::fromSeconds(5), [screen] {
        auto flash = ProgressHUD::showHUDAddedTo(screen->view(), false);
        flash->labelText = "一闪";
        flash->hide(false, 0.1);
    });
    typeAt(10, "show\nquit", true);
    std::ostringstream out;
    Shell shell(typed[0], out);
    auto& world = *fnd::World::current();
    const auto start = world.elapsed();
    shell.run();
    close(typed[0]);
    const std::string text = out.str();

    EXPECT_NEAR(fnd::toSeconds(world.elapsed() - start), 10, 0.1) << text;
    // The screens in the order they were shown: the first, "show" at 1.5 s, the answer and the alert as
    // they came, and "show" at 10 s; the overlay of a moment is never shown.
    std::vector<std::string> shown;
    for (size_t at = text.find("=== 查询 ==="); at != std::string::npos; at = text.find("=== 查询 ===", at + 1))
        shown.push_back(text.substr(at, text.find("=== 查询 ===", at + 1) - at));
    ASSERT_EQ(shown.size(), 5u) << text;
    EXPECT_NE(shown[0].find("ProgressHUD \"查询中\""), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("ProgressHUD \"查询中\""), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("(0,0,"), std::string::npos) << "shown with frames: " << shown[1];
    EXPECT_EQ(shown[2].find("ProgressHUD"), std::string::npos) << shown[2];
    EXPECT_NE(shown[2].find("余额 100.00"), std::string::npos) << shown[2];
    EXPECT_EQ(shown[2].find("AlertView"), std::string::npos) << shown[2];
    EXPECT_NE(shown[3].find("AlertView \"提示\" \"已更新\""), std::string::npos) << shown[3];
    EXPECT_NE(shown[4].find("AlertView \"提示\" \"已更新\""), std::string::npos) << shown[4];
    EXPECT_EQ(text.find("一闪"), std::string::npos) << text;
    EXPECT_LT(text.find("> show"), text.find(shown[1])) << text;
    EXPECT_LT(text.rfind("> show"), text.rfind(shown[4])) << text;
    EXPECT_NE(text.find("> quit"), std::string::npos) << "the last line, without its end, runs too: " << text;
    EXPECT_FALSE(shell.failure()) << text;
}

// Lines that have all come when the shell reads them run one after another as a script's do: the same steps,
// the same screens and the same failure, from a pipe as from a file.
TEST(Shell, LinesThatHaveComeRunAsAScriptsDo) {
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stops at the first failure" : "goes on");
        const std::string script = "tap 下一步\ntype 姓名=小明\ntap 提交\ntap 提交\nalert 知道了\nback\n";
        std::string outputs[2];
        std::optional<Shell::Failure> failures[2];
        for (int piped : {0, 1}) {
            auto window = shellTestWindow(fnd::make<HomeScreen>());
            std::ostringstream out;
            if (piped) {
                int lines[2];
                ASSERT_EQ(pipe(lines), 0);
                ASSERT_EQ(write(lines[1], script.data(), script.size()), ssize_t(script.size()));
                close(lines[1]);
                Shell shell(lines[0], out);
                shell.setStopAtFailure(stop);
                shell.run();
                close(lines[0]);
                failures[piped] = shell.failure();
            } else {
                std::istringstream in(script);
                Shell shell(in, out);
                shell.setStopAtFailure(stop);
                shell.run();
                failures[piped] = shell.failure();
            }
            outputs[piped] = out.str();
        }
        EXPECT_EQ(outputs[1], outputs[0]);
        ASSERT_TRUE(failures[0] && failures[1]);
        EXPECT_EQ(failures[1]->line, 4);
        EXPECT_EQ(failures[1]->reason, failures[0]->reason);
        EXPECT_EQ(outputs[1].find("> back") == std::string::npos, stop) << outputs[1];
    }
}

namespace {

// The terminal side a test types at, the descriptor put in its place when the shell at it is hung up on, and
// whether it was (see Terminal): set and read by the signal handler.
volatile sig_atomic_t shellTestTerminalMaster = -1;
volatile sig_atomic_t shellTestTerminalNothing = -1;
volatile sig_atomic_t shellTestTerminalHungUp = 0;

void shellTestHangUpTerminal(int) {
    const int master = shellTestTerminalMaster;
    if (master < 0 || shellTestTerminalNothing < 0) return;
    if (shellTestTerminalHungUp) {
        // Hung up on a while ago and still running: a shell that no longer looks at its terminal at all.
        static const char kStuck[] = "\nthe shell at the test terminal did not end within its bound in real time, "
                                     "nor once its terminal was hung up on: the test program stops here\n";
        [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, kStuck, sizeof kStuck - 1);
        std::abort();
    }
    // Nothing put in the place of the terminal's side: its last descriptor goes, which hangs the shell's side up,
    // and what the test still reads or types there goes nowhere.
    dup2(shellTestTerminalNothing, master);
    shellTestTerminalHungUp = 1;
}

}  // namespace

// A pseudo-terminal for the shell to read, typed to in virtual time as a person types; what the terminal shows
// (the prompt and the line being edited) is kept, and, when given one, fed to a model of the screen.
// The shell at it has a bound in real time: when it has not ended by then (it stopped answering: looping at one
// instant, blocked on a terminal nobody reads; or grew slow: a paste taken a letter at a time), the terminal is
// hung up on, as when a person closes it, so that the shell's input ends, it ends, and the test fails saying so
// instead of running into the test program's own time-out.
struct Terminal {
    // The bound: many times what a session takes on a busy machine.
    static constexpr int kRealSeconds = 10;
    int master = -1;
    int slave = -1;
    std::string shown;
    TerminalScreen* screen = nullptr;
    explicit Terminal(unsigned short columns = 160, unsigned short rows = 50, int realSeconds = kRealSeconds)
        : realSeconds_(realSeconds) {
        setenv("TERM", "xterm", 1);
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        nothing_ = open("/dev/null", O_RDWR | O_CLOEXEC);
        EXPECT_GE(nothing_, 0);
        shellTestTerminalHungUp = 0;
        shellTestTerminalNothing = nothing_;
        shellTestTerminalMaster = master;
        struct sigaction hangUp {};
        hangUp.sa_handler = shellTestHangUpTerminal;
        sigemptyset(&hangUp.sa_mask);
        hangUp.sa_flags = SA_RESTART;
        EXPECT_EQ(sigaction(SIGALRM, &hangUp, &before_), 0);
        // At the bound the terminal is hung up on; a shell still running a while later is stopped, test program
        // and all.
        itimerval bound{};
        bound.it_value.tv_sec = realSeconds_;
        bound.it_interval.tv_sec = kRealSeconds;
        EXPECT_EQ(setitimer(ITIMER_REAL, &bound, nullptr), 0);
    }
    ~Terminal() {
        shellTestTerminalMaster = -1;
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &before_, nullptr);
        shellTestTerminalNothing = -1;
        tellHangUp();
        close(nothing_);
        close(slave);
        close(master);
    }
    // Once the shell has been hung up on, says so, once, as the test's failure.
    void tellHangUp() {
        if (!shellTestTerminalHungUp || told_) return;
        told_ = true;
        const size_t from = shown.size() > 300 ? shown.size() - 300 : 0;
        ADD_FAILURE() << "the shell at the terminal had not ended " << realSeconds_
                      << " s (real time) after the terminal was opened: it stopped answering or grew slow, and the "
                         "terminal was hung up on; it had shown last: "
                      << shown.substr(from);
    }
    void read() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
            shown.append(buffer, size_t(n));
            if (screen) screen->feed(std::string_view(buffer, size_t(n)));
        }
        tellHangUp();
    }
    void typeAt(double seconds, std::string keys) {
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(seconds), [this, keys] {
            // Keys typed while a paste comes follow it.
            if (pasting_) {
                typeAt(0.01, keys);
                return;
            }
            read();
            ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
        });
    }
    // Keys more than the terminal takes at once, as a paste comes: a read's worth, and the next once the shell has
    // taken and drawn the one before, so that what it draws never fills the terminal while the test, which reads
    // it only between the shell's turns, cannot.
    void typeLongAt(double seconds, std::string keys) {
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(seconds), [this, alive = std::weak_ptr<int>(alive_),
                                                                              keys] {
            if (alive.expired()) return;
            pasting_ = true;
            read();
            pasteOn(keys, shown.size());
        });
    }
    // The terminal made `columns` wide (the program told through `resize`), what it showed until then read first.
    void resizeAt(double seconds, unsigned short columns, int resize) {
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(seconds), [this, columns, resize] {
            read();
            if (screen) screen->resize(columns);
            winsize size{};
            size.ws_row = 50;
            size.ws_col = columns;
            ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
            ASSERT_EQ(::write(resize, "w", 1), 1);
        });
    }

private:
    // How long (real time) the test waits for what the shell has drawn to come through the terminal.
    static constexpr int kArrivalMilliseconds = 10000;

    // The rest of a paste, once what the shell has drawn has come to `drawn` bytes: a character at least for each
    // printable one typed before.
    void pasteOn(std::string rest, size_t drawn) {
        for (int waited = 0; shown.size() < drawn;) {
            if (shellTestTerminalHungUp) {
                pasting_ = false;
                return;
            }
            // What the shell drew is on its way to this side, or the keys before are on theirs to the shell, which
            // takes them at its next turn.
            pollfd ready[2] = {{master, POLLIN, 0}, {slave, POLLIN, 0}};
            const int polled = poll(ready, 2, 100);
            if (polled > 0 && (ready[1].revents & POLLIN)) {
                pasteLater(std::move(rest), drawn);
                return;
            }
            read();
            if (polled == 0 && (waited += 100) >= kArrivalMilliseconds) {
                pasting_ = false;
                ADD_FAILURE() << "the shell drew " << shown.size() << " bytes of the " << drawn
                              << " expected by now, and no more came within " << kArrivalMilliseconds << " ms";
                return;
            }
        }
        const ssize_t n = ::write(master, rest.data(), std::min<size_t>(rest.size(), LineEditor::kReadBytes));
        EXPECT_TRUE(n > 0 || errno == EAGAIN) << errno;
        const size_t taken = size_t(std::max<ssize_t>(n, 0));
        // A character the piece cuts is drawn once its rest has come, with the next piece.
        size_t whole = taken;
        for (size_t back = 1; back <= 3 && back <= taken; ++back) {
            const auto c = static_cast<unsigned char>(rest[taken - back]);
            if ((c & 0xC0) == 0x80) continue;
            const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back) whole = taken - back;
            break;
        }
        const auto printable = std::count_if(rest.begin(), rest.begin() + ptrdiff_t(whole), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
        });
        drawn = shown.size() + size_t(printable) + cutBefore_;
        cutBefore_ = taken - whole;
        rest.erase(0, taken);
        pasting_ = !rest.empty();
        if (pasting_) pasteLater(std::move(rest), drawn);
    }
    void pasteLater(std::string rest, size_t drawn) {
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(0.01), [this, alive = std::weak_ptr<int>(alive_),
                                                                          rest = std::move(rest), drawn] {
            if (!alive.expired()) pasteOn(rest, drawn);
        });
    }

    std::shared_ptr<int> alive_ = std::make_shared<int>();  // for the calls still to come when it goes
    bool pasting_ = false;
    size_t cutBefore_ = 0;  // the bytes of a character the piece before cut, drawn with this one
    int realSeconds_;
    int nothing_ = -1;
    struct sigaction before_ {};
    bool told_ = false;
};

// The command the terminal tests type: "say <text>" answers "said: <text>".
void addShellSay(Shell& shell) {
    shell.addCommand("say", "say <text>   says it", [](const std::string& arg, std::ostream& o) { o << "said: " << arg << "\n"; });
}

// An alert that comes on screen by itself at `seconds`, over whatever is being typed then.
void alertShownAt(double seconds, const char* message) {
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(seconds), [message] {
        fnd::make<AlertView>("提示", message, std::weak_ptr<AlertViewDelegate>(), "知道了")->show();
    });
}

// At a terminal the line is edited as it is typed: the cursor keys move in it, Ctrl-H deletes behind the
// cursor, the up arrow brings back the session's earlier lines, a line may be of any length, and a mistyped
// command is answered with one line. A screen shown meanwhile leaves the half-typed line below itself.
TEST(Shell, AtATerminalTheLineIsEditedAsItIsTyped) {
    NEEDS_VIRTUAL_TIME();
    auto screen = fnd::make<HomeScreen>();
    auto window = shellTestWindow(screen);
    Terminal terminal;
    const std::string longText(4200, 'x');  // beyond the 4,095 bytes of a terminal's own line
    terminal.typeAt(1, "say 1\n");
    terminal.typeAt(2, "sa 3\x1b[D\x1b[Dy\n");           // two to the left, and the missing letter
    terminal.typeAt(3, "say 4x\x08\n");                   // Ctrl-H
    terminal.typeAt(4, "\x1b[A\x1b[A\n");                 // the line before the last
    terminal.typeAt(5, "say " + longText + "\n");
    terminal.typeAt(6, "sya\n");
    terminal.typeAt(7, "say 5");
    alertShownAt(8, "来了");
    terminal.typeAt(10, "\n");
    terminal.typeAt(11, "quit\n");
    std::ostringstream out;
    Shell shell(terminal.slave, out);
    addShellSay(shell);
    shell.run();
    terminal.read();
    const std::string text = out.str();

    std::vector<std::string> said;
    for (size_t at = text.find("said: "); at != std::string::npos; at = text.find("said: ", at + 1))
        said.push_back(text.substr(at + 6, text.find('\n', at) - at - 6));
    EXPECT_EQ(said, (std::vector<std::string>{"1", "3", "4", "3", longText, "5"})) << text;
    EXPECT_NE(text.find("> sya\n! unknown command: sya (help lists the commands)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("commands:"), std::string::npos) << "no whole help: " << text;
    // The half line "say 5": drawn as typed, taken off the terminal before the alert's screen and drawn again
    // below it.
    const size_t typed = terminal.shown.find("say 5", terminal.shown.find("pos$ "));
    ASSERT_NE(typed, std::string::npos) << terminal.shown;
    const size_t cleared = terminal.shown.find("\r\x1b[J", typed);
    ASSERT_NE(cleared, std::string::npos) << terminal.shown;
    EXPECT_NE(terminal.shown.find("pos$ say 5", cleared), std::string::npos) << terminal.shown;
    EXPECT_NE(text.find("AlertView \"提示\" \"来了\""), std::string::npos) << text;
    EXPECT_FALSE(shell.failure() && shell.failure()->step != "sya") << text;
}

// Ctrl-C (the interrupt descriptor) ends a wait under way at once, whatever its bound, and the shell reads the
// next line; at the prompt it drops the half-typed line, or with nothing typed says how to leave. Nothing of
// the application ends.
TEST(Shell, AtATerminalCtrlCStopsTheStepUnderWayAndTheShellGoesOn) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    Terminal terminal;
    int interrupt[2];
    ASSERT_EQ(pipe(interrupt), 0);
    const auto ctrlCAt = [&](double seconds) {
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(seconds), [fd = interrupt[1]] {
            ASSERT_EQ(write(fd, "c", 1), 1);
        });
    };
    terminal.typeAt(1, "wait for 永不 within 60\n");
    ctrlCAt(3);
    terminal.typeAt(4, "wait 20\n");
    ctrlCAt(6);
    ctrlCAt(7);  // at the prompt, nothing typed
    terminal.typeAt(8, "say 9");
    ctrlCAt(9);  // the half line dropped
    terminal.typeAt(10, "say 8\n");
    terminal.typeAt(11, "tap 下一步\n");
    terminal.typeAt(12, "quit\n");
    std::ostringstream out;
    Shell shell(terminal.slave, out);
    shell.setInterrupt(interrupt[0]);
    addShellSay(shell);
    auto& world = *fnd::World::current();
    const auto start = world.elapsed();
    shell.run();
    close(interrupt[0]);
    close(interrupt[1]);
    terminal.read();
    const std::string text = out.str();

    EXPECT_NEAR(fnd::toSeconds(world.elapsed() - start), 12, 0.2) << text;
    EXPECT_NE(text.find("> wait for 永不 within 60\nstopped (Ctrl-C)\n=== 首页 ==="), std::string::npos) << text;
    EXPECT_NE(text.find("> wait 20\nstopped (Ctrl-C)\n=== 首页 ==="), std::string::npos) << text;
    EXPECT_NE(text.find("Ctrl-C stops a step under way; to leave, type quit or press Ctrl-D\n"), std::string::npos) << text;
    EXPECT_NE(terminal.shown.find("pos$ say 9^C"), std::string::npos) << terminal.shown;
    EXPECT_NE(text.find("> say 8\nsaid: 8\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("said: 9"), std::string::npos) << text;
    EXPECT_NE(text.find("> tap 下一步\n=== 填写 ==="), std::string::npos) << "the application goes on: " << text;
    EXPECT_FALSE(shell.failure()) << text;
}

// A screen printed by itself over a long half-typed line, pasted in pieces: the half line is taken off the
// terminal as the editor holds it then, and drawn again below the screen; the line, ended later, is whole.
TEST(Shell, AtATerminalALongHalfLineOutlivesAScreenShownByItself) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    Terminal terminal;
    const std::string pasted(4000, 'p');
    terminal.typeAt(1, "say 1\n");  // a short line first, as a session has
    terminal.typeAt(2, "say ");
    for (size_t piece = 0; piece < pasted.size() / 1000; ++piece)
        terminal.typeAt(3 + 0.1 * double(piece), pasted.substr(piece * 1000, 1000));
    alertShownAt(5, "超时，请重试");
    terminal.typeAt(7, "\n");
    terminal.typeAt(8, "quit\n");
    std::ostringstream out;
    Shell shell(terminal.slave, out);
    addShellSay(shell);
    shell.run();
    terminal.read();
    const std::string text = out.str();

    EXPECT_NE(text.find("AlertView \"提示\" \"超时，请重试\""), std::string::npos) << text;
    EXPECT_NE(text.find("said: " + pasted + "\n"), std::string::npos) << text.substr(0, 2000);
    // Taken off from the cursor 25 rows down (4,009 columns at 160), and drawn again whole.
    const size_t cleared = terminal.shown.find("\r\x1b[25A\x1b[J");
    ASSERT_NE(cleared, std::string::npos) << terminal.shown.substr(terminal.shown.size() - 2000);
    EXPECT_NE(terminal.shown.find("pos$ say pppp", cleared), std::string::npos);
}

// Tab completes the name of a command, the shell's or one the program added, and nothing else: no file name.
TEST(Shell, AtATerminalTabCompletesACommandsNameOnly) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    Terminal terminal;
    terminal.typeAt(1, "sa\t1\n");                    // the added "say"
    terminal.typeAt(2, "sh\t\n");                     // the shell's "show"
    terminal.typeAt(3, "s\tay 2\n");                  // several begin so: nothing
    terminal.typeAt(4, "tap /proc/self/statu\t\n");   // a file's name is not completed
    terminal.typeAt(5, "say /proc/self/statu\t\n");
    terminal.typeAt(6, "quit\n");
    std::ostringstream out;
    Shell shell(terminal.slave, out);
    addShellSay(shell);
    shell.run();
    const std::string text = out.str();

    EXPECT_NE(text.find("> say 1\nsaid: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> show\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> say 2\nsaid: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("> tap /proc/self/statu\n"), std::string::npos) << text;
    EXPECT_NE(text.find("said: /proc/self/statu\n"), std::string::npos) << text;
}

// A resize while a line is half typed, at a terminal that re-flows its lines as most do: the line (re-flowed by
// the terminal, the cursor with it) is taken off from where the cursor now stands and drawn again at the new
// width, leaving no row of it behind, narrower and wider again; a screen printed by itself afterwards takes it off
// at that width, and the line, ended later, is whole.
TEST(Shell, AtATerminalAResizeDrawsTheHalfLineAgainAtTheNewWidth) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    Terminal terminal(100);
    TerminalScreen screen(100);
    terminal.screen = &screen;
    int resize[2];
    ASSERT_EQ(pipe(resize), 0);
    const std::string half = "say " + std::string(150, 'z') + "12345";
    terminal.typeAt(1, half + "\x1b[D\x1b[D");  // the cursor before "45": 162 columns in
    std::string narrow, wide;
    terminal.resizeAt(2, 40, resize[1]);
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(2.5), [&] {
        terminal.read();
        narrow = screen.text();
    });
    terminal.resizeAt(3, 100, resize[1]);
    size_t alertAt = 0;
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(4), [&] {
        terminal.read();
        wide = screen.text();
        alertAt = terminal.shown.size();
        fnd::make<AlertView>("提示", "来了", std::weak_ptr<AlertViewDelegate>(), "知道了")->show();
    });
    terminal.typeAt(5, "X\n");
    terminal.typeAt(6, "quit\n");
    std::ostringstream out;
    Shell shell(terminal.slave, out);
    shell.setResize(resize[0]);
    addShellSay(shell);
    shell.run();
    close(resize[0]);
    close(resize[1]);
    terminal.read();
    const std::string text = out.str();

    EXPECT_NE(text.find("said: " + std::string(150, 'z') + "123X45\n"), std::string::npos) << text;
    // At 40 columns and at 100 again the terminal shows the line once, from the prompt on, and nothing else.
    const auto rowsOf = [](const std::string& line, size_t width) {
        std::string rows;
        for (size_t at = 0; at < line.size(); at += width) rows += line.substr(at, width) + "\n";
        return rows;
    };
    EXPECT_EQ(narrow, rowsOf("pos$ " + half, 40));
    EXPECT_EQ(wide, rowsOf("pos$ " + half, 100));
    // The screen printed by itself then: taken off from the cursor one row down at 100 columns.
    EXPECT_EQ(terminal.shown.find("\r\x1b[1A\x1b[J", alertAt), alertAt) << terminal.shown.substr(alertAt);
    const std::string shownNow = screen.text();
    EXPECT_EQ(std::count(shownNow.begin(), shownNow.end(), 'z'), 150) << shownNow;
}

// The lines typed at a terminal are kept in the sandbox, the latest few hundred: the next shell (a restart, the
// next run) brings them back with the up arrow.
TEST(Shell, AtATerminalTheHistoryIsKeptInTheSandbox) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    const auto session = [](const std::vector<std::string>& typed) {
        Terminal terminal(160, 50, 6 * Terminal::kRealSeconds);  // hundreds of lines run: a longer bound
        double at = 1;
        for (const auto& keys : typed) terminal.typeAt(at++, keys);
        std::ostringstream out;
        Shell shell(terminal.slave, out);
        addShellSay(shell);
        shell.run();
        return out.str();
    };
    // More lines than are kept, in writes a terminal takes at once.
    std::vector<std::string> many;
    for (int line = 1; line <= Shell::kHistoryLines + 20;) {
        std::string keys;
        for (int n = 0; n < 100 && line <= Shell::kHistoryLines + 20; ++n) keys += "say " + std::to_string(line++) + "\n";
        many.push_back(keys);
    }
    many.push_back("say last\n");
    many.push_back("quit\n");
    session(many);
    const std::string file = fnd::Sandbox::library() + "/" + Shell::kHistoryFile;
    std::ifstream kept(file);
    ASSERT_TRUE(kept) << file;
    std::vector<std::string> lines;
    for (std::string line; std::getline(kept, line);) lines.push_back(line);
    EXPECT_LE(lines.size(), size_t(Shell::kHistoryLines) + 1) << "bounded, with the file's first line";
    EXPECT_GE(lines.size(), size_t(Shell::kHistoryLines) - 1);

    // The line before "quit"; then Ctrl-D on the empty line ends the run.
    const std::string text = session({"\x1b[A\x1b[A\n", "\x04"});
    EXPECT_NE(text.find("> say last\nsaid: last\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("> quit"), std::string::npos) << text;
}

// At a terminal `wait for <text>` also finds a text the person saw on a screen printed since the line before was
// typed (an overlay up for two seconds and gone); a script's wait, and a wait a line later, look at the screen
// only.
TEST(Shell, AtATerminalAWaitForATextFindsItShownSinceTheLineBefore) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        bool terminal;
        const char* steps;
        bool found;
    };
    const Case kCases[] = {
        {true, "wait for 支付成功 within 5\n", true},
        {true, "show\nwait for 支付成功 within 5\n", false},  // seen before the line before
        {false, "wait for 支付成功 within 5\n", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.terminal ? "terminal: " : "pipe: ") + c.steps);
        auto screen = fnd::make<HomeScreen>();
        auto window = shellTestWindow(screen);
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(1), [screen] {
            auto passing = ProgressHUD::showHUDAddedTo(screen->view(), false);
            passing->labelText = "支付成功";
            passing->hide(false, 2);
        });
        Terminal terminal;
        int piped[2];
        ASSERT_EQ(pipe(piped), 0);
        const int typedTo = c.terminal ? terminal.master : piped[1];
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(4), [typedTo, steps = std::string(c.steps)] {
            const std::string lines = steps + "quit\n";
            ASSERT_EQ(write(typedTo, lines.data(), lines.size()), ssize_t(lines.size()));
        });
        std::ostringstream out;
        Shell shell(c.terminal ? terminal.slave : piped[0], out);
        auto& world = *fnd::World::current();
        const auto start = world.elapsed();
        shell.run();
        close(piped[0]);
        close(piped[1]);
        const std::string text = out.str();
        EXPECT_NE(text.find("ProgressHUD \"支付成功\""), std::string::npos) << "shown by itself: " << text;
        EXPECT_EQ(!shell.failure(), c.found) << text;
        EXPECT_NEAR(fnd::toSeconds(world.elapsed() - start), c.found ? 4 : 9, 0.2) << text;
        if (c.found) {
            EXPECT_NE(text.find("\"支付成功\" was shown since the line before"), std::string::npos) << text;
        }
    }
}

// What a person at a terminal did and saw: the shell's output and what the terminal showed.
struct TerminalSessionRun {
    std::string out;
    std::string shown;
};

// A shell at a terminal of `columns` (a fresh one) with "say" added, typed to a step a second: a step is keys
// typed at once, or with `long` keys more than a terminal takes at once.
TerminalSessionRun terminalSession(const std::vector<std::string>& typed, const std::function<void(Shell&)>& setUp = {},
                                   unsigned short columns = 160, unsigned short rows = 50) {
    Terminal terminal(columns, rows);
    double at = 1;
    for (const auto& keys : typed) {
        if (keys.size() > 1000) {
            terminal.typeLongAt(at, keys);
        } else {
            terminal.typeAt(at, keys);
        }
        at += 1;
    }
    // What the shell draws is read as it comes, so that it never waits on a terminal nobody reads.
    auto reading = std::make_shared<bool>(true);
    std::function<void()> drain = [&terminal, reading, &drain] {
        if (!*reading) return;
        terminal.read();
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(0.05), [reading, &drain] {
            if (*reading) drain();
        });
    };
    drain();
    std::ostringstream out;
    Shell shell(terminal.slave, out);
    addShellSay(shell);
    if (setUp) setUp(shell);
    shell.run();
    *reading = false;
    terminal.read();
    return {out.str(), terminal.shown};
}

std::string historyPath() { return fnd::Sandbox::library() + "/" + Shell::kHistoryFile; }

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The keys a terminal sends as a person types: Backspace is DEL (not Ctrl-H), Tab completes as far as the names
// that begin so agree, and a paste goes into the line as it comes, drawn once a read with only what is new.
TEST(Shell, AtATerminalBackspaceTabAndAPasteAreTheTerminalsOwn) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    const std::string pasted(40000, 'q');
    const auto run = terminalSession(
        {"say 4x\x7f\n",              // Backspace at the end
         "say 1x2\x1b[D\x7f\n",        // ... and within the line
         "sh\tut\t5\n",                // "sh": show and shout begin "sho"; "shou": shout alone
         "say ", pasted, "\n", "quit\n"},
        [](Shell& shell) {
            shell.addCommand("shout", "shout <text>   shouts it",
                             [](const std::string& arg, std::ostream& o) { o << "shouted: " << arg << "\n"; });
        });
    EXPECT_NE(run.out.find("> say 4\nsaid: 4\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> say 12\nsaid: 12\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("> shout 5\nshouted: 5\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("said: " + pasted + "\n"), std::string::npos) << run.out.substr(0, 2000);
    // The paste drawn as it came: each letter once, and the line not drawn again for each piece.
    const size_t from = run.shown.find("pos$ say q");
    const size_t to = run.shown.find('\n', from);
    ASSERT_NE(to, std::string::npos);
    EXPECT_LT(to - from, pasted.size() + 1000) << "bytes drawn for the paste";
}

// A paste of two-byte characters that a read of the terminal cuts (its 4,096th byte the first of "é") comes into
// the line whole: each character cut by a read's end is joined to its rest.
TEST(Shell, AtATerminalACharacterCutByAReadsEndIsJoinedToItsRest) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    std::string accents;
    for (int n = 0; n < 3000; ++n) accents += "é";
    const auto run = terminalSession({"say x" + accents + "\n", "quit\n"});
    EXPECT_NE(run.out.find("said: x" + accents + "\n"), std::string::npos) << run.out.substr(0, 300);
    EXPECT_EQ(run.shown.find("\xc3\xc3"), std::string::npos);
}

// A terminal that reports 65,535 columns and rows is taken as a few hundred columns: the line is laid out at
// that width (a screen printed by itself takes a 624-column half line off from one row down).
TEST(Shell, AtATerminalAHugeTerminalIsTakenAsAFewHundredColumns) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    alertShownAt(3, "来了");
    const std::string half = "say " + std::string(615, 'w');
    const auto run = terminalSession({"say 1\n", half, "", "\n", "quit\n"}, {}, 65535, 65535);
    EXPECT_NE(run.out.find("said: 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("said: " + std::string(615, 'w') + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.shown.find("\r\x1b[1A\x1b[J"), std::string::npos) << "taken off at 500 columns";
}

// Lines of every length around the sizes a reader's buffer might have are kept and come back with the up arrow
// after a restart and in a second run; one longer than an entry may be is not kept, and nothing else is lost.
TEST(Shell, AtATerminalLongLinesComeBackAfterARestartAndASecondRun) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    const auto lineOf = [](size_t bytes, char letter) { return "say " + std::string(bytes - 4, letter); };
    const std::vector<size_t> kSizes = {1023, 1024, 1025, 2048, 100000};
    std::vector<std::string> typed;
    char letter = 'a';
    for (const size_t size : kSizes) typed.push_back(lineOf(size, letter++) + "\n");
    typed.push_back("quit\n");
    terminalSession(typed);
    // The restart: the newest kept line first, then the ones before it.
    // (Each session's "quit" is kept too.)
    const auto restart = terminalSession({"\x1b[A\x1b[A\n", "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A\n", "quit\n"});
    EXPECT_EQ(restart.out.find("! "), std::string::npos) << restart.out.substr(0, 1000);
    EXPECT_NE(restart.out.find("> " + lineOf(2048, 'd') + "\n"), std::string::npos) << "the 100,000 bytes not kept";
    EXPECT_NE(restart.out.find("> " + lineOf(1024, 'b') + "\n"), std::string::npos);
    // The second run: the file as the restart left it.
    std::string nineUp;
    for (int n = 0; n < 9; ++n) nineUp += "\x1b[A";
    const auto second = terminalSession({"\x1b[A\x1b[A\x1b[A\n", nineUp + "\n", "quit\n"});
    EXPECT_NE(second.out.find("> " + lineOf(2048, 'd') + "\n"), std::string::npos) << second.out.substr(0, 1000);
    EXPECT_NE(second.out.find("> " + lineOf(1023, 'a') + "\n"), std::string::npos);
    EXPECT_EQ(fileText(historyPath()).find(std::string(10000, 'e')), std::string::npos);
}

// A history file that does not read (another format, bytes that are no text, a line of any length) may hold secrets
// the shell cannot tell: it is removed with one line saying so, as is a copy an earlier shell set aside whole; the
// shell starts and keeps its lines anew.
TEST(Shell, AtATerminalAHistoryFileThatDoesNotReadIsRemovedWithAWord) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* what;
        std::string content;
    };
    const std::string header = "pos-shell-history 1\n";
    const Case kCases[] = {
        {"another format", "_HiStOrY_V2_\nsay\\0401\n"},
        {"binary", header + std::string("say 1\n\0\x01\xff\xfe", 10)},
        {"a line of 1,024 bytes in another format", "_HiStOrY_V2_\n" + std::string(1024, 'x') + "\n"},
        {"a line of 100,000 bytes", header + std::string(100000, 'x') + "\n"},
        {"a line of 2 MB without its end", header + std::string(2 << 20, 'x')},
        {"a bad escape", header + "say \\q\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto window = shellTestWindow(fnd::make<HomeScreen>());
        std::filesystem::remove_all(fnd::Sandbox::library());
        std::ofstream(historyPath(), std::ios::binary) << c.content;
        std::ofstream(historyPath() + ".unreadable", std::ios::binary) << "_HiStOrY_V2_\nlogin\04013800138000\040135790\n";
        const auto run = terminalSession({"say 1\n", "quit\n"});
        EXPECT_NE(run.out.find("said: 1\n"), std::string::npos) << run.out.substr(0, 1000);
        EXPECT_NE(run.out.find("the shell's history " + historyPath() + " did not read: removed, as it may hold secrets; "
                               "the history starts empty\n"),
                  std::string::npos)
            << run.out.substr(0, 1000);
        EXPECT_NE(run.out.find("the shell's history set aside as " + historyPath() +
                               ".unreadable is removed: it may hold secrets\n"),
                  std::string::npos)
            << run.out.substr(0, 1000);
        EXPECT_FALSE(std::filesystem::exists(historyPath() + ".unreadable"));
        EXPECT_EQ(fileText(historyPath()), header + "say 1\nquit\n");
    }
}

// Something other than a plain file where the history is kept (a link, a pipe, a directory) is left as it is,
// never written through, with a word; the shell starts at once and goes on without keeping its lines.
TEST(Shell, AtATerminalAHistoryPathThatIsNoPlainFileIsLeftAlone) {
    NEEDS_VIRTUAL_TIME();
    const std::string target = fnd::testing::testDirectory() + "/elsewhere";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<bool()> unchanged;
        const char* word;
    };
    const Case kCases[] = {
        {"a link",
         [&] {
             std::ofstream(target) << "not the history\n";
             chmod(target.c_str(), 0644);
             ASSERT_EQ(symlink(target.c_str(), historyPath().c_str()), 0);
         },
         [&] {
             struct stat info {};
             return fileText(target) == "not the history\n" && stat(target.c_str(), &info) == 0 &&
                    (info.st_mode & 0777) == 0644 && lstat(historyPath().c_str(), &info) == 0 && S_ISLNK(info.st_mode);
         },
         " is a symbolic link, not a plain file: left as it is; this session's lines are not kept\n"},
        {"a pipe", [] { ASSERT_EQ(mkfifo(historyPath().c_str(), 0600), 0); },
         [] {
             struct stat info {};
             return lstat(historyPath().c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
         },
         " is a pipe, not a plain file: left as it is; this session's lines are not kept\n"},
        {"a directory", [] { std::filesystem::create_directory(historyPath()); },
         [] { return std::filesystem::is_directory(historyPath()) && std::filesystem::is_empty(historyPath()); },
         " is a directory, not a plain file: left as it is; this session's lines are not kept\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto window = shellTestWindow(fnd::make<HomeScreen>());
        std::filesystem::remove_all(fnd::Sandbox::library());
        std::filesystem::remove(target);
        fnd::Sandbox::library();
        c.make();
        auto& world = *fnd::World::current();
        const auto start = world.elapsed();
        const auto run = terminalSession({"say 1\n", "\x1b[A\n", "quit\n"});
        EXPECT_NEAR(fnd::toSeconds(world.elapsed() - start), 3, 0.2) << "started at once: " << run.out.substr(0, 1000);
        // The up arrow brings the line back within the session.
        EXPECT_NE(run.out.find("said: 1\n", run.out.find("said: 1\n") + 1), std::string::npos) << run.out.substr(0, 2000);
        EXPECT_NE(run.out.find("the shell's history " + historyPath() + c.word), std::string::npos) << run.out.substr(0, 1000);
        EXPECT_TRUE(c.unchanged());
        std::filesystem::remove(historyPath());
    }
}

// No secret reaches the history: the text typed into a password field is kept masked (the field's name kept), as
// are the argument of a command that says it is a secret and a URL's token; other lines are kept as typed.
TEST(Shell, AtATerminalNoSecretReachesTheHistory) {
    NEEDS_VIRTUAL_TIME();
    struct LoginScreen : ViewController {
        void viewDidLoad() override {
            setTitle("登录");
            auto name = makeView<TextField>(Rect(20, 20, 280, 30));
            name->setPlaceholder("手机号");
            view()->addSubview(name);
            auto password = makeView<TextField>(Rect(20, 60, 280, 30));
            password->setPlaceholder("登录密码");
            password->setSecureTextEntry(true);
            view()->addSubview(password);
        }
    };
    auto window = shellTestWindow(fnd::make<LoginScreen>());
    std::filesystem::remove(historyPath());
    std::vector<std::string> pins;
    const auto run = terminalSession(
        {"type 手机号=13800138000\n", "type 登录密码=Secr3t!pw\n", "pin 246810\n",
         "say varnelpay://shop/pay/?merchantId=1&token=T0KEN42&orderAmt=100\n", "say url?sessionToken=ABCDEF\n",
         "\x1b[A\x1b[A\x1b[A\n", "quit\n"},
        [&pins](Shell& shell) {
            shell.addCommand("pin", "pin <digits>   the PIN on a pad",
                             [&pins](const std::string& arg, std::ostream&) { pins.push_back(arg); },
                             Shell::kSecretArgument);
        });
    EXPECT_EQ(pins, (std::vector<std::string>{"246810", "***"})) << "the masked line, brought back, is what runs";
    const std::string kept = fileText(historyPath());
    for (const char* secret : {"Secr3t", "246810", "T0KEN42", "ABCDEF"}) EXPECT_EQ(kept.find(secret), std::string::npos) << kept;
    EXPECT_EQ(kept, "pos-shell-history 1\n"
                    "type 手机号=13800138000\n"
                    "type 登录密码=***\n"
                    "pin ***\n"
                    "say varnelpay://shop/pay/?merchantId=1&token=***&orderAmt=100\n"
                    "say url?sessionToken=***\n"
                    "pin ***\n"
                    "quit\n");
    EXPECT_NE(run.out.find("> type 登录密码=Secr3t!pw\n"), std::string::npos) << "typed as it was: " << run.out;
}

// A secret is known by its meaning, not by what is on screen when it is typed: a password or a PIN typed where its
// field is not (before its screen is up, right after the step that brings it) is kept masked; a field found nowhere
// (its name misspelt) is not kept at all; a URL's token is masked in any line.
TEST(Shell, AtATerminalASecretIsKnownByItsMeaningWhateverIsOnScreen) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<FormScreen>());
    std::filesystem::remove(historyPath());
    const auto run = terminalSession({"type 登录密码=Secr3t!pw\n", "type 请输入6位银行卡密码=123456\n",
                                      "type 交易PIN=8642\n", "type 密吗=135790\n", "type 姓名=小明\n",
                                      "say https://pay.example/?token=T0KEN42\n", "quit\n"});
    const std::string kept = fileText(historyPath());
    for (const char* secret : {"Secr3t", "123456", "8642", "135790", "T0KEN42"})
        EXPECT_EQ(kept.find(secret), std::string::npos) << kept;
    EXPECT_EQ(kept, "pos-shell-history 1\n"
                    "type 登录密码=***\n"
                    "type 请输入6位银行卡密码=***\n"
                    "type 交易PIN=***\n"
                    "type 姓名=小明\n"
                    "say https://pay.example/?token=***\n"
                    "quit\n");
    EXPECT_TRUE(Shell::namesASecret("PIN码"));
    EXPECT_FALSE(Shell::namesASecret("shopping"));
}

// A history file written by hand (or by a shell that knew less) keeps no secret line past its load: the lines
// holding one are dropped from the file at once, with a word; the masked ones and the others stay.
TEST(Shell, AtATerminalAHandEditedHistorysSecretLinesAreDroppedAtItsLoad) {
    NEEDS_VIRTUAL_TIME();
    auto window = shellTestWindow(fnd::make<HomeScreen>());
    std::filesystem::create_directories(fnd::Sandbox::library());
    std::ofstream(historyPath(), std::ios::binary) << "pos-shell-history 1\n"
                                                      "type 登录密码=Secr3t\n"
                                                      "say 1\n"
                                                      "pin 2468\n"
                                                      "say url?sessionToken=ABCDEF\n"
                                                      "type 登录密码=***\n"
                                                      "pin ***\n";
    const auto run = terminalSession({"quit\n"}, [](Shell& shell) {
        shell.addCommand("pin", "pin <digits>   the PIN on a pad", [](const std::string&, std::ostream&) {},
                         Shell::kSecretArgument);
    });
    EXPECT_NE(run.out.find("the shell's history " + historyPath() + " held 3 line(s) with a secret: dropped\n"),
              std::string::npos)
        << run.out.substr(0, 1000);
    EXPECT_EQ(fileText(historyPath()), "pos-shell-history 1\n"
                                       "say 1\n"
                                       "type 登录密码=***\n"
                                       "pin ***\n"
                                       "quit\n");
}

// A paged list and a date picker, as the record screens have them.
struct RecordsScreen : ViewController, RefreshTableViewDelegate {
    std::shared_ptr<RefreshTableView> table;
    std::shared_ptr<DatePicker> picker;
    std::vector<std::string> pulls;
    void viewDidLoad() override {
        setTitle("记录");
        table = makeView<RefreshTableView>(Rect(0, 0, 320, 200));
        view()->addSubview(table);
        picker = makeView<DatePicker>(Rect(0, 220, 320, 216));
        picker->setMode(DatePickerMode::Date);
        view()->addSubview(picker);
    }
    void refreshTableViewDidTriggerRefresh(RefreshTableView& t) override {
        pulls.push_back("down");
        t.endRefreshing();
    }
    void refreshTableViewDidTriggerLoadMore(RefreshTableView& t) override {
        pulls.push_back("up");
        t.endLoadingMore();
    }
};

TEST(Shell, PullAndDateReachThePagedListAndTheDatePicker) {
    fnd::DeviceLocale::resetForTest();
    auto screen = fnd::make<RecordsScreen>();
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(screen));
    window->makeKeyAndVisible();
    screen->table->setPullDelegate(std::weak_ptr<RefreshTableViewDelegate>(screen));

    std::istringstream script("pull down\npull up\npull sideways\ndate 2015-07-01\ndate 2015-02-30\ndate\n");
    std::ostringstream out;
    Shell(script, out).run();
    const std::string text = out.str();
    EXPECT_EQ(screen->pulls, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(screen->picker->displayText(), "2015-07-01");
    EXPECT_EQ(fnd::DateFormatter("yyyy-MM-dd HH:mm").format(screen->picker->date()), "2015-07-01 00:00");
    EXPECT_NE(text.find("> pull sideways\n! usage: pull <down|up>"), std::string::npos) << text;
    EXPECT_NE(text.find("> date 2015-02-30\n! usage: date <yyyy-MM-dd>"), std::string::npos) << text;
    EXPECT_NE(text.find("> date\n! usage: date <yyyy-MM-dd>"), std::string::npos) << text;

    // Without a list or a picker on screen the commands say so.
    window->setRootViewController(fnd::make<NavigationController>(fnd::make<HomeScreen>()));
    std::istringstream again("pull up\ndate 2015-07-01\n");
    std::ostringstream out2;
    Shell(again, out2).run();
    EXPECT_NE(out2.str().find("> pull up\n! no visible table"), std::string::npos) << out2.str();
    EXPECT_NE(out2.str().find("> date 2015-07-01\n! no visible date picker"), std::string::npos) << out2.str();
}

// A paged list whose pages come a second after they are asked for.
struct SlowListScreen : ViewController, RefreshTableViewDelegate {
    std::shared_ptr<RefreshTableView> table;
    void viewDidLoad() override {
        setTitle("明细");
        table = makeView<RefreshTableView>(Rect(0, 0, 320, 200));
        view()->addSubview(table);
    }
    void later(const std::function<void(RefreshTableView&)>& end) {
        std::weak_ptr<RefreshTableView> list = table;
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(1), [list, end] {
            if (auto t = list.lock()) end(*t);
        });
    }
    void refreshTableViewDidTriggerRefresh(RefreshTableView&) override {
        later([](RefreshTableView& t) { t.endRefreshing(); });
    }
    void refreshTableViewDidTriggerLoadMore(RefreshTableView&) override {
        later([](RefreshTableView& t) { t.endLoadingMore(); });
    }
};

// "wait for list loaded" returns when the list's page has come, whether it was pulled down or up; with no
// list loading it returns at once.
TEST(Shell, AWaitForTheListReturnsWhenItsPageHasCome) {
    NEEDS_VIRTUAL_TIME();
    auto screen = fnd::make<SlowListScreen>();
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(screen));
    window->makeKeyAndVisible();
    screen->table->setPullDelegate(std::weak_ptr<RefreshTableViewDelegate>(screen));
    auto& world = *fnd::World::current();
    const auto start = world.elapsed();
    std::istringstream script("wait for list loaded\npull down\nwait for list loaded\npull up\nwait for list loaded\n"
                              "wait for list full\n");
    std::ostringstream out;
    Shell shell(script, out);
    shell.setStopAtFailure(true);
    shell.run();
    EXPECT_NEAR(fnd::toSeconds(world.elapsed() - start), 2, 0.001) << out.str();
    EXPECT_FALSE(screen->table->isRefreshing() || screen->table->isLoadingMore());
    ASSERT_TRUE(shell.failure()) << out.str();
    EXPECT_EQ(shell.failure()->reason, "usage: wait for list loaded");
}

// A list whose rows can be deleted by a swipe, except the locked one.
struct DeletableScreen : ViewController, TableViewDataSource, TableViewDelegate {
    std::vector<std::string> names{"甲", "乙", "锁定"};
    std::shared_ptr<TableView> table;
    void viewDidLoad() override {
        setTitle("名单");
        table = makeView<TableView>(Rect(0, 0, 320, 300), TableViewStyle::Plain);
        table->setDataSource(std::weak_ptr<TableViewDataSource>(sharedSelf<DeletableScreen>()));
        table->setDelegate(std::weak_ptr<TableViewDelegate>(sharedSelf<DeletableScreen>()));
        view()->addSubview(table);
        table->reloadData();
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return int(names.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRow(TableView&, IndexPath path) override {
        auto cell = fnd::make<TableViewCell>(TableViewCellStyle::Default, std::string());
        cell->textLabel()->setText(names.at(size_t(path.row)));
        return cell;
    }
    bool tableViewCanEditRow(TableView&, IndexPath path) override { return names.at(size_t(path.row)) != "锁定"; }
    void tableViewCommitEditingStyle(TableView& t, TableViewCellEditingStyle, IndexPath path) override {
        names.erase(names.begin() + path.row);
        t.deleteRows({path}, TableViewRowAnimation::Fade);
    }
};

TEST(Shell, DeleteSwipesTheRowShowingTheText) {
    auto screen = fnd::make<DeletableScreen>();
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(screen));
    window->makeKeyAndVisible();
    std::istringstream script("delete 乙\ndelete 丙\ndelete 锁定\ndelete\n");
    std::ostringstream out;
    Shell shell(script, out);
    shell.setStopAtFailure(false);
    shell.run();
    const std::string text = out.str();
    EXPECT_EQ(screen->names, (std::vector<std::string>{"甲", "锁定"}));
    EXPECT_NE(text.find("> delete 丙\n! no visible row shows \"丙\""), std::string::npos) << text;
    EXPECT_NE(text.find("> delete 锁定\n! the row cannot be deleted"), std::string::npos) << text;
    EXPECT_NE(text.find("> delete\n! usage: delete <row text>"), std::string::npos) << text;
}

TEST(Shell, SwipeLeftOnARowDeletesItAsDeleteDoes) {
    auto screen = fnd::make<DeletableScreen>();
    auto window = fnd::make<Window>();
    window->setRootViewController(fnd::make<NavigationController>(screen));
    window->makeKeyAndVisible();
    std::istringstream script("swipe left 乙\nswipe left 锁定\nswipe right 甲\n");
    std::ostringstream out;
    Shell shell(script, out);
    shell.setStopAtFailure(false);
    shell.run();
    const std::string text = out.str();
    // Only a swipe to the left deletes; the other ways look for a swipe recogniser as before.
    EXPECT_EQ(screen->names, (std::vector<std::string>{"甲", "锁定"}));
    EXPECT_NE(text.find("> swipe left 锁定\n! the row cannot be deleted"), std::string::npos) << text;
    EXPECT_EQ(text.find("> swipe left 乙\n!"), std::string::npos) << text;
}

// Two forms as the service screens make them: one ends the editing when a finger touches its empty space,
// the other when the finger swipes down anywhere on it.
struct TouchEndsEditingScreen : FormScreen {
    void touchesBegan() override { view()->endEditing(true); }
};
struct SwipeEndsEditingScreen : FormScreen {
    void viewDidLoad() override {
        FormScreen::viewDidLoad();
        view()->addGestureRecognizer(GestureRecognizer::swipe(sharedSelf(), "hideKeyboard", SwipeDown));
        setActionHandler("hideKeyboard", [this](auto&) { view()->endEditing(true); });
    }
};

TEST(Shell, ATapOnEmptySpaceOrASwipeDownEndsTheEditingWhereTheFormSaysSo) {
    struct Case {
        std::shared_ptr<ViewController> screen;
        const char* gesture;
        bool ends;
    };
    const Case kCases[] = {{fnd::make<TouchEndsEditingScreen>(), "tap", true},
                           {fnd::make<SwipeEndsEditingScreen>(), "swipe down", true},
                           {fnd::make<FormScreen>(), "tap", false},
                           {fnd::make<TouchEndsEditingScreen>(), "swipe down", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.gesture);
        auto window = fnd::make<Window>();
        window->setRootViewController(fnd::make<NavigationController>(c.screen));
        window->makeKeyAndVisible();
        std::istringstream script(std::string("type 姓名=小明\n") + c.gesture + "\n");
        std::ostringstream out;
        Shell shell(script, out);
        shell.setStopAtFailure(false);
        shell.run();
        auto form = std::dynamic_pointer_cast<FormScreen>(c.screen);
        EXPECT_EQ(form->name->isFirstResponder(), !c.ends) << out.str();
        EXPECT_EQ(form->name->text(), "小明");
    }
}

// A screen with a drawing canvas, as the signature screen has.
struct CanvasScreen : ViewController {
    std::shared_ptr<DrawingView> canvas;
    void viewDidLoad() override {
        setTitle("签名");
        canvas = makeView<DrawingView>(Rect(10, 10, 300, 200));
        view()->addSubview(canvas);
    }
};

TEST(Shell, DrawStrokesAcrossTheCanvasOnScreen) {
    auto window = fnd::make<Window>();
    auto screen = fnd::make<CanvasScreen>();
    window->setRootViewController(fnd::make<NavigationController>(screen));
    window->makeKeyAndVisible();
    std::istringstream script("draw\ndraw\n");
    std::ostringstream out;
    Shell shell(script, out);
    shell.setStopAtFailure(true);
    shell.run();
    EXPECT_FALSE(shell.failure()) << out.str();
    ASSERT_EQ(screen->canvas->strokes().size(), 2u);
    const auto& points = screen->canvas->strokes()[0].points;
    ASSERT_GE(points.size(), 2u);
    for (const Point& p : points) {
        EXPECT_TRUE(p.x > 0 && p.x < 300 && p.y > 0 && p.y < 200) << p.x << "," << p.y;
    }

    // Without a canvas the step fails and ends the script.
    window->setRootViewController(fnd::make<NavigationController>(fnd::make<HomeScreen>()));
    std::istringstream again("draw\ntap 下一步\n");
    std::ostringstream out2;
    Shell second(again, out2);
    second.setStopAtFailure(true);
    second.run();
    ASSERT_TRUE(second.failure()) << out2.str();
    EXPECT_EQ(second.failure()->reason, "no drawing canvas on screen");
    EXPECT_EQ(out2.str().find("> tap 下一步"), std::string::npos);
}

// Two rows, each a name and a stepper, as a cart shows them.
struct StepperScreen : ViewController {
    std::shared_ptr<Stepper> apples, pears;
    int changes = 0;
    void viewDidLoad() override {
        setTitle("数量");
        int y = 10;
        for (auto* stepper : {&apples, &pears}) {
            auto row = makeView<View>(Rect(0, y, 320, 44));
            auto label = makeView<Label>(Rect(10, 7, 100, 30));
            label->setText(stepper == &apples ? "苹果" : "梨");
            *stepper = makeView<Stepper>(Rect(200, 7, 94, 29));
            (*stepper)->setValue(1);
            (*stepper)->setMaximumValue(2);
            (*stepper)->addTarget(nullptr, "changed", ControlEventValueChanged);
            row->addSubview(label);
            row->addSubview(*stepper);
            view()->addSubview(row);
            y += 50;
        }
        setActionHandler("changed", [this](auto&) { ++changes; });
    }
};

TEST(Shell, StepMovesTheStepperBesideTheText) {
    auto window = fnd::make<Window>();
    auto screen = fnd::make<StepperScreen>();
    window->setRootViewController(fnd::make<NavigationController>(screen));
    window->makeKeyAndVisible();
    std::istringstream script("step + 梨\nstep - 苹果\nstep +\nstep + 梨\ntap 数量\n");
    std::ostringstream out;
    Shell shell(script, out);
    shell.setStopAtFailure(true);
    shell.run();
    EXPECT_EQ(screen->pears->value(), 2);
    EXPECT_EQ(screen->apples->value(), 1);  // down to 0, then up again as the first stepper on screen
    EXPECT_EQ(screen->changes, 3);
    // At its maximum the step fails (nothing sent) and ends the script.
    ASSERT_TRUE(shell.failure()) << out.str();
    EXPECT_EQ(shell.failure()->step, "step + 梨");
    EXPECT_EQ(out.str().find("> tap 数量"), std::string::npos);

    // "#n" picks among views showing the same text.
    std::istringstream missing("tap 苹果 #3\n");
    std::ostringstream out4;
    Shell fourth(missing, out4);
    fourth.setStopAtFailure(true);
    fourth.run();
    ASSERT_TRUE(fourth.failure());
    EXPECT_EQ(fourth.failure()->reason, "no view #3 shows \"苹果\"");

    std::istringstream bad("step up\n");
    std::ostringstream out2;
    Shell second(bad, out2);
    second.setStopAtFailure(true);
    second.run();
    ASSERT_TRUE(second.failure());
    EXPECT_EQ(second.failure()->reason, "usage: step <+|-> [text]");
}

TEST(Stepper, StepsWithinItsLimits) {
    auto stepper = makeView<Stepper>(Rect(0, 0, 94, 29));
    int changes = 0;
    auto target = fnd::make<ViewController>();
    target->setActionHandler("changed", [&](auto&) { ++changes; });
    stepper->addTarget(target, "changed", ControlEventValueChanged);
    stepper->setValue(-5);
    EXPECT_EQ(stepper->value(), 0);  // clamped to the minimum, sending nothing
    EXPECT_FALSE(stepper->tapStep(false));
    stepper->setStepValue(0);
    EXPECT_EQ(stepper->stepValue(), 1);
    stepper->setStepValue(2.5);
    EXPECT_TRUE(stepper->tapStep(true));
    EXPECT_EQ(stepper->value(), 2.5);
    stepper->setMaximumValue(3);
    EXPECT_TRUE(stepper->tapStep(true));
    EXPECT_EQ(stepper->value(), 3);  // the last step stops at the maximum
    EXPECT_FALSE(stepper->tapStep(true));
    stepper->setMaximumValue(1);
    EXPECT_EQ(stepper->value(), 1);
    stepper->setEnabled(false);
    EXPECT_FALSE(stepper->tapStep(false));
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace ui
