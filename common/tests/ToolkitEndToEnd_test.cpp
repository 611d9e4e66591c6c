// The toolkit as a person meets it: a screen in the application's navigation controller on system 7.1,
// driven through the UI driver, with the back-end simulator serving the advert picture.
#include <gtest/gtest.h>

#include "common/BaseCoverView.h"
#include "common/ImageCategories.h"
#include "common/MoneyTextField.h"
#include "common/MsgHelp.h"
#include "common/OstrelUIViewController.h"
#include "common/tests/TestBundle.h"
#include "common/ZkNavigationController.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/World.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"

namespace {

using namespace std::chrono_literals;

// Stands in for an application screen and records what the toolkit does to it: how often the right
// bar button fired, and one animated flag per disappearance. Because the flags are kept in order,
// comparing the whole vector checks both how often the screen left and how.
class AmountScreen : public ui::ViewController, public OstrelUIViewController {
public:
    int steps = 0;
    std::vector<bool> disappearances;
    std::shared_ptr<MoneyTextField> amount;
    std::shared_ptr<BaseCoverView> cover;
    std::shared_ptr<ui::ImageView> advert;

    // The field and the picture view are made here, so both pointers are null until the screen's
    // view has loaded.
    void viewDidLoad() override {
        setTitle("收款");
        initBackTitle("back");
        initRightBar("下一步");
        amount = ui::makeView<MoneyTextField>(ui::Rect(20, 20, 280, 30));
        amount->setPlaceholder("请输入金额");
        amount->setMaxNumber("50000");
        view()->addSubview(amount);
        advert = ui::makeView<ui::ImageView>(ui::Rect(0, 60, 320, 120));
        view()->addSubview(advert);
    }
    void nextStep() override { ++steps; }
    void viewWillDisappear(bool animated) override { disappearances.push_back(animated); }

    // The sheet starts at the top of the view, and the cover moves it to the bottom edge when it
    // is shown. The cover has to know its content view before showContentView is called.
    void showSheet() {
        cover = fnd::make<BaseCoverView>(view()->bounds());
        view()->addSubview(cover);
        auto sheet = ui::makeView<ui::View>(ui::Rect(0, 0, view()->bounds().size.width, 200));
        cover->setContentView(sheet);
        cover->addSubview(sheet);
        cover->setAnimationType(1);
        cover->showContentView(true);
    }
};

// The home controller is the root under the pushed screen, so going back has somewhere to land.
// The navigation controller stays null until open() builds it, because the system version and the
// bundle have to be in place first.
struct Toolkit : ::testing::Test {
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<ui::ViewController> home = fnd::make<ui::ViewController>();
    std::shared_ptr<ZkNavigationController> navigation;
    std::shared_ptr<AmountScreen> screen = fnd::make<AmountScreen>();
    ui::Driver d;

    // The version is the one thing that differs between the two tests' calls. The push is
    // animated, so the driver settles before a test looks at titles or touches anything.
    void open(const char* version) {
        fnd::DeviceInfo::setSystemVersion(version);
        useToolkitTestBundle();
        navigation = fnd::make<ZkNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        navigation->pushViewController(screen, true);
        d.settle();
    }
    // Adds the deadline latency to the requested time, so that something due exactly after s
    // seconds has also run.
    static void advance(double s) { fnd::World::current()->advance(fnd::fromSeconds(s) + fnd::kDeadlineLatency); }
};

TEST_F(Toolkit, AScreenOnSevenPointOne) {
    sim::BackendSimulator backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), "00112233445566778899aabbccddeeff"));
    ASSERT_TRUE(backend.start());
    // The simulator's news service speaks TLS under its test authority.
    net::HttpClient::shared()->setCaPem(sim::TestPki::shared().caCertPem);
    open("7.1");
    EXPECT_EQ(d.title(), "收款");

    ASSERT_TRUE(d.touchDown("下一步")) << d.lastError();
    EXPECT_EQ(screen->steps, 1);

    // The amount is read after the keyboard is gone: 12.5 is then shown with two decimals, and
    // money() gives it in hundredths, 12.50 * 100 = 1250.
    ASSERT_TRUE(d.type("请输入金额", "12.5")) << d.lastError();
    d.dismissKeyboard();
    EXPECT_EQ(d.fieldText("请输入金额"), "￥12.50");
    EXPECT_EQ(screen->amount->money(), 1250);

    auto help = MsgHelp::defaultMsgHelp();
    help->startHUDmessage();
    ASSERT_EQ(d.overlays().size(), 1u);
    EXPECT_EQ(d.overlays()[0]->labelText, "加载中...");
    // The second message takes the place of the waiting one instead of stacking on it, so the
    // overlay count stays at one.
    help->showHUDmessage("已提交");
    ASSERT_EQ(d.overlays().size(), 1u);
    EXPECT_EQ(d.overlays()[0]->labelText, "已提交");
    advance(1.4);
    EXPECT_TRUE(d.overlays().empty());

    screen->showSheet();
    // No time has passed since the sheet was shown, yet the frame already holds its final place:
    // the 200-point sheet ends at the bottom edge.
    EXPECT_EQ(screen->cover->contentView()->frame().origin.y, screen->view()->bounds().size.height - 200);
    ASSERT_TRUE(d.tap(std::static_pointer_cast<ui::View>(screen->cover))) << d.lastError();
    // The alpha reads 0 at once while the fade is still counted as running; the count returns to 0
    // only after the animation's time has been advanced.
    EXPECT_EQ(screen->cover->alpha(), 0);
    EXPECT_GT(ui::Animation::runningCount(), 0);
    advance(BaseCoverView::kAnimationSeconds);
    EXPECT_EQ(ui::Animation::runningCount(), 0);

    // Puts in a new placeholder for each load and waits until the view holds something else. A
    // missing picture counts as a change too, so true means only that the load finished; the
    // caller must check the image itself. False means nothing changed within 30 seconds.
    auto load = [&](const std::string& url) {
        const auto placeholder = ui::Image::make("placeholder", {1, 1});
        screen->advert->setImage(placeholder);
        setImageWithURLString(screen->advert, url);
        return fnd::World::current()->runUntil([&] { return screen->advert->image() != placeholder; }, 30s);
    };
    ASSERT_TRUE(load(backend.newsUrl() + "showHomePic?id=1"));
    ASSERT_TRUE(screen->advert->image());
    ASSERT_TRUE(screen->advert->image()->bitmap());
    EXPECT_EQ(screen->advert->image()->bitmap()->width(), 320);
    EXPECT_EQ(screen->advert->image()->bitmap()->height(), 120);
    ASSERT_TRUE(load(backend.newsUrl() + "showHomePic?id=9"));
    EXPECT_FALSE(screen->advert->image());  // not found
    const std::string url = backend.newsUrl() + "showHomePic?id=1";
    backend.stop();
    // The same address loaded a picture earlier, so an empty view here also shows that no earlier
    // picture is reused when the server cannot be reached.
    ASSERT_TRUE(load(url));
    EXPECT_FALSE(screen->advert->image());  // unreachable

    ASSERT_TRUE(d.goBack()) << d.lastError();
    EXPECT_EQ(navigation->topViewController(), home);
    // One entry, and not animated: on 7.1 the screen goes away without a transition.
    EXPECT_EQ(screen->disappearances, std::vector<bool>{false});
}

// Same way back as on 7.1, but from 8.0 the single disappearance is reported as animated.
TEST_F(Toolkit, GoingBackIsAnimatedOnEight) {
    open("8.0");
    ASSERT_TRUE(d.goBack()) << d.lastError();
    EXPECT_EQ(navigation->topViewController(), home);
    EXPECT_EQ(screen->disappearances, std::vector<bool>{true});
}

}  // namespace
