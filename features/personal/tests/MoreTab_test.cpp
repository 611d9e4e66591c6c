// The More tab and its pages in the launched application against the simulator.
#include <gtest/gtest.h>

#include "app/web/VavoDo.h"
#include "common/OEM.h"
#include "common/PlistReader.h"
#include "features/personal/more/MoreRules.h"
#include "features/personal/more/MoreViewController.h"
#include "features/personal/more/WeChatViewController.h"
#include "features/personal/more/WebPages.h"
#include "features/personal/more/WxQrViewController.h"
#include "accounts/AboutViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/device/MessagingService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/media/QrCode.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/ComposeViewControllers.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WebView.h"
#include "protocol/ModelAgent.h"
#include "protocol/ZkVersionCheck.h"
#include "sim/web/SimulatedSites.h"

namespace {

// Installed by SetUp for the tests here. Its addresses and numbers differ from the edition's, so
// an expected value tells which source was used; hotLine and business_hotline differ too, so the
// dialling test also tells which key was read.
const fnd::Dictionary kAgent{{"hotLine", fnd::Value("400-100-2000")},
                             {"dwnAddr", fnd::Value("https://agent.example/dl")},
                             {"webAddr", fnd::Value("https://agent.example")},
                             {"fullName", fnd::Value("某代理有限公司")},
                             {"business_hotline", fnd::Value("400-100-3000")},
                             {"wx_qrUrl", fnd::Value("https://agent.example/wx")}};

// Starts the launched application, reaches the More tab and drives it by tapping rows and buttons.
// What the screen shows depends on two sources that tests change on the way: the agent record held
// by ModelAgent and the edition settings held by OEM. Results are read back from the screen, from
// the platform simulators or from the back end's request count.
class MoreTab : public FeatureWorld {
protected:
    // The base set-up runs first because tabs is read right after it. A fatal failure here makes
    // gtest skip the test body, so the tests may use moreNavigation without checking it.
    void SetUp() override {
        FeatureWorld::SetUp();
        sites = sim::SimulatedSites::install();
        moreNavigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(2));
        ASSERT_TRUE(moreNavigation);
        ModelAgent::setAgentInfo(fnd::Value(kAgent));
    }

    // The tab chosen on the tab bar, as a person does; the More screen on top.
    std::shared_ptr<MoreViewController> openTab() {
        // EXPECT rather than ASSERT, since gtest's fatal checks need a function returning void. A
        // failed tap is recorded, and the caller gets null when another screen is on top.
        EXPECT_TRUE(driver.tap("更多")) << driver.lastError();
        advance(1);
        return std::dynamic_pointer_cast<MoreViewController>(moreNavigation->topViewController());
    }
    // T is the screen class the row should open. Another class on top gives null, so callers
    // assert the pointer before using it.
    template <class T>
    std::shared_ptr<T> openRow(const std::string& row) {
        // Taps the tab unless the More screen is already on top of the selected tab. A test can
        // therefore call openRow first thing, or again after backToMore, without opening the tab
        // itself.
        if (tabs->selectedViewController() != moreNavigation ||
            !std::dynamic_pointer_cast<MoreViewController>(moreNavigation->topViewController())) {
            openTab();
        }
        EXPECT_TRUE(driver.selectRow(row)) << driver.lastError() << driver.screenText();
        advance(1);
        return std::dynamic_pointer_cast<T>(moreNavigation->topViewController());
    }
    void backToMore() {
        // Pops without animation, so the More screen is on top at once; settle then lets the
        // interface catch up before the next row is looked for.
        moreNavigation->popToRootViewControllerAnimated(false);
        driver.settle();
    }
    // The edition settings with one key changed (nothing: removed).
    static void setEdition(const std::string& key, std::optional<std::string> value) {
        // The whole settings value goes back through setData with one key altered, so the other
        // keys stay as shipped. Removing a key and storing an empty text are different inputs, and
        // the share table tries both.
        fnd::Value data = OEM::alldata();
        if (value) {
            data.dictionary()->set(key, fnd::Value(*value));
        } else {
            data.dictionary()->remove(key);
        }
        OEM::shareInstance()->setData(std::move(data));
    }
    // The last sheet in the list, or null when none is shown. Null is itself a result: the share
    // test expects it when no way of sharing exists.
    static std::shared_ptr<ui::ActionSheet> sheet() {
        const auto sheets = ui::Application::shared()->visibleActionSheets();
        return sheets.empty() ? nullptr : sheets.back();
    }
    // Asks the window's root controller, so it finds screens presented over the tabs, such as the
    // composers and the system share sheet, and not pages pushed inside a tab.
    std::shared_ptr<ui::ViewController> presented() const {
        return app->window()->rootViewController()->presentedViewController();
    }
    // Compares the whole text of an overlay, so a message that merely contains the expected words
    // does not count.
    bool showsMessage(const std::string& text) const {
        const auto texts = overlayTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Spelled out here instead of taken from more::shareText, so a change of wording in the
    // product fails the tests. An empty address leaves the sentence ending at its colon.
    static std::string shareText(const std::string& address) {
        return "我正在使用瓦尔支付移动支付，随时随地刷卡缴费还款支付，下载地址：" + address;
    }

    std::shared_ptr<sim::SimulatedSites> sites;
    // The third tab's own stack. Its root is the More screen and its top is the page a row has
    // just opened.
    std::shared_ptr<ui::NavigationController> moreNavigation;
};

// Holds the shipped list and the screen's row methods together in both directions: a row must name
// a method the screen answers to, and a row method must be reached by some row.
TEST_F(MoreTab, TheThirdTabListsTheShippedRowsInOrderEachNamingARowMethod) {
    NEEDS_VIRTUAL_TIME();
    // The list is an array of sections holding rows. This test reads section 0, the one the table
    // is asked about below.
    const fnd::Value menu = PlistReader::getDictionary("MoreItemList", "ItemList");
    ASSERT_TRUE(menu.array());
    auto more = openTab();
    ASSERT_TRUE(more) << driver.screenText();
    EXPECT_EQ(more->navigationItem()->title(), "更多");
    ASSERT_EQ(more->tableViewNumberOfRowsInSection(*more->tableView_, 0), int(menu[0].count()));
    // A set, so two rows naming the same method count once. Its size can match kRowMethods only if
    // there are as many distinct names as row methods.
    std::set<std::string> methods;
    for (size_t r = 0; r < menu[0].count(); ++r) {
        const std::string sel = menu[0][r]["sel"].stringValue();
        // The name comes from a resource file as text, so the compiler cannot catch a misspelling;
        // this look-up does.
        EXPECT_TRUE(fnd::Registry::responds(*more, sel)) << sel;
        methods.insert(sel);
        auto cell = more->tableViewCellForRow(*more->tableView_, ui::IndexPath{0, int(r)});
        EXPECT_EQ(cell->textLabel()->text(), menu[0][r]["title"].stringValue());
        EXPECT_EQ(cell->accessoryType, ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    EXPECT_EQ(methods.size(), std::size(MoreViewController::kRowMethods))
        << "the shipped list reaches every row method";
    // By the time the More screen is open, the messaging service must already have been given the
    // edition's id, since sharing to it relies on that registration.
    EXPECT_EQ(dev::MessagingService::registeredAppId(), OEM::valueFor("sns_wx").stringValue());

    // A row naming a method the screen does not offer as a row does nothing.
    more->listArray = fnd::Array{fnd::Value(fnd::Array{fnd::Value{{"title", "退出"}, {"sel", "viewDidLoad"}}})};
    // The table has already been filled from the old listArray, so it must be reloaded before the
    // replacement row can be selected.
    more->tableView_->reloadData();
    ASSERT_TRUE(driver.selectRow("退出")) << driver.lastError();
    advance(1);
    // viewDidLoad is a real method of a view controller, so its mere existence must not be enough
    // to run it from a row.
    EXPECT_EQ(moreNavigation->topViewController(), more);
}

// The messaging id is judged first and the system sheet only after it. "wx12345" gives the four
// buttons even with the system sheet off, while "wx1234" falls to the system sheet or, without
// one, to a message. The cases put the edge between six and seven characters.
TEST_F(MoreTab, TheShareWayFollowsTheEditionsMessagingIdAndTheSystem) {
    NEEDS_VIRTUAL_TIME();
    enum Way { FourButtons, SystemSheet, Unavailable };
    struct Case {
        std::optional<std::string> snsWx;
        bool systemSheet;
        Way way;
    };
    const Case kCases[] = {
        {"wxdemo0000", true, FourButtons}, {"wx12345", false, FourButtons}, {"wx1234", true, SystemSheet},
        {"", true, SystemSheet},           {std::nullopt, true, SystemSheet}, {"wx1234", false, Unavailable},
        {std::nullopt, false, Unavailable},
    };
    // The screen is opened once and the settings change afterwards, so the loop also shows that
    // the id is looked up at each selection and not remembered from the opening.
    auto more = openTab();
    ASSERT_TRUE(more);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.snsWx.value_or("(none)") + (c.systemSheet ? " with" : " without") + " the system sheet");
        setEdition("sns_wx", c.snsWx);
        ui::ActivitySimulator::setAvailable(c.systemSheet);
        advance(3);  // earlier messages gone
        ASSERT_TRUE(driver.selectRow("分享给好友")) << driver.lastError();
        advance(1);
        switch (c.way) {
            case FourButtons: {
                auto shown = sheet();
                ASSERT_TRUE(shown);
                EXPECT_EQ(shown->title(), "分享");
                EXPECT_EQ(shown->tag(), MoreViewController::kShareSheetTag);
                EXPECT_EQ(shown->buttonTitles(),
                          (std::vector<std::string>{"微信", "微信朋友圈", "邮件", "短信", "取消"}));
                // Cancelling closes the sheet, so the next case starts with nothing on screen and
                // its own outcome cannot be confused with this one.
                ASSERT_TRUE(driver.pressAlertButton("取消"));
                EXPECT_EQ(presented(), nullptr);
                break;
            }
            case SystemSheet: {
                auto share = std::dynamic_pointer_cast<ui::ActivityViewController>(presented());
                ASSERT_TRUE(share) << driver.screenText();
                // The system sheet gets a single text with the address inside the sentence, not
                // the address as a separate item.
                EXPECT_EQ(share->activityItems(), std::vector<std::string>{shareText("https://agent.example/dl")});
                ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
                advance(1);
                break;
            }
            case Unavailable:
                // The message must come alone: a sheet or a presented screen beside it would mean
                // that two branches ran.
                EXPECT_TRUE(showsMessage(MoreViewController::kNoShare)) << driver.screenText();
                EXPECT_EQ(presented(), nullptr);
                EXPECT_EQ(sheet(), nullptr);
                break;
        }
    }
}

TEST_F(MoreTab, TheFourButtonSheetSendsALinkAMailOrATextMessage) {
    NEEDS_VIRTUAL_TIME();
    auto more = openTab();
    ASSERT_TRUE(more);
    // Selects the row anew for each button, so the sheet is built again each time. The ASSERTs
    // return from the lambda only; after a failed step the test body carries on.
    auto share = [&](const std::string& button) {
        ASSERT_TRUE(driver.selectRow("分享给好友")) << driver.lastError();
        advance(1);
        ASSERT_TRUE(driver.pressAlertButton(button)) << driver.lastError();
        advance(1);
    };
    // Read here so the mail's attachment can be compared byte by byte. The resource is called
    // icon@2x, but the attachment must be named icon.png.
    const auto icon = fnd::Bundle::dataForResource("icon@2x", "png");
    ASSERT_TRUE(icon);

    // The messaging service: the edition's name, the share text and the agent's download address, to a chat
    // and to the timeline.
    share("微信");
    share("微信朋友圈");
    const auto links = dev::MessagingServiceSimulator::sentRequests();
    ASSERT_EQ(links.size(), 2u);
    // The loop index is also the expected scene: the first request, from "微信", carries 0 and the
    // second, from "微信朋友圈", carries 1.
    for (int scene = 0; scene < 2; ++scene) {
        const auto& request = links[size_t(scene)];
        EXPECT_EQ(request.scene, scene);
        ASSERT_TRUE(request.message);
        EXPECT_EQ(request.message->title, "瓦尔支付");
        EXPECT_EQ(request.message->description, shareText("https://agent.example/dl"));
        // The link object holds the bare address, while the description above holds the full
        // sentence around it.
        EXPECT_EQ(request.message->mediaObject, dev::MediaObject(dev::WebpageObject{"https://agent.example/dl"}));
        EXPECT_FALSE(request.message->thumbData.empty());
    }

    // Mail: the subject, the icon attached and the plain share text.
    share("邮件");
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::MailComposeViewController>(presented())) << driver.screenText();
    ASSERT_TRUE(driver.tap("发送")) << driver.lastError();
    advance(1);
    EXPECT_EQ(presented(), nullptr);
    // Comparing the whole list also proves that one mail went out, not two.
    EXPECT_EQ(ui::ComposerSimulator::sentMails(),
              (std::vector<ui::SentMail>{{"瓦尔支付分享", {}, shareText("https://agent.example/dl"), false,
                                          {{*icon, "image/png", "icon.png"}}}}));

    // A text message with the share text and no recipients; cancelling closes the composer too.
    share("短信");
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::MessageComposeViewController>(presented())) << driver.screenText();
    ASSERT_TRUE(driver.tap("发送")) << driver.lastError();
    advance(1);
    share("短信");
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    advance(1);
    EXPECT_EQ(presented(), nullptr);
    // Two composers were opened but one message is recorded, so the cancelled one sent nothing.
    EXPECT_EQ(ui::ComposerSimulator::sentMessages(),
              (std::vector<ui::SentTextMessage>{{{}, shareText("https://agent.example/dl")}}));

    // No mail account: the message, no composer; no text messages: nothing at all.
    ui::ComposerSimulator::setCanSendMail(false);
    // This row asks for mail directly, without the four-button sheet, so the missing account has
    // to be noticed here as well.
    ASSERT_TRUE(driver.selectRow("邮件分享")) << driver.lastError();
    advance(0.5);
    EXPECT_TRUE(showsMessage(MoreViewController::kNoMail)) << driver.screenText();
    EXPECT_EQ(presented(), nullptr);
    // Lets the mail message disappear. Otherwise the check for no overlays after the text-message
    // step would find it.
    advance(3);
    ui::ComposerSimulator::setCanSendText(false);
    share("短信");
    EXPECT_EQ(presented(), nullptr);
    EXPECT_TRUE(overlayTexts().empty());

    // A messaging app too old for sharing: its wrapper says so, and nothing is sent.
    dev::MessagingServiceSimulator::setApiSupported(false);
    share("微信");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/您当前的微信版本太低，请升级后重试！"});
    // Still the two requests from the start of the test, so the refused share added none.
    EXPECT_EQ(dev::MessagingServiceSimulator::sentRequests().size(), 2u);
}

// Calls the rules directly, without opening a screen. They differ on an empty agent text: the
// download address keeps it and yields "", while the hotline and the QR text move on to the
// edition's value. Null, missing and non-text values fall back in all three.
TEST_F(MoreTab, TheAgentsValuesWinOverTheEditionsAsEachRuleSays) {
    struct Case {
        const char* name;
        fnd::Dictionary agent;
        std::string download, hotline;
        fnd::Value qrText;
    };
    // Read from the settings, so the fallback rows follow whatever address the edition ships with.
    const std::string edition = OEM::valueFor("download_url").stringValue();
    const Case kCases[] = {
        {"agent values", kAgent, "https://agent.example/dl", "400-100-3000", fnd::Value("https://agent.example/wx")},
        {"empty agent texts", fnd::Dictionary{{"dwnAddr", fnd::Value("")}, {"business_hotline", fnd::Value("")},
                                              {"wx_qrUrl", fnd::Value("")}},
         "", "400-820-0001", fnd::Value("https://www.varnel.example/qr.png")},
        {"no agent information", fnd::Dictionary{}, edition, "400-820-0001",
         fnd::Value("https://www.varnel.example/qr.png")},
        {"nulls from the agent service",
         fnd::Dictionary{{"dwnAddr", fnd::Value::null()}, {"business_hotline", fnd::Value::null()},
                         {"wx_qrUrl", fnd::Value::null()}},
         edition, "400-820-0001", fnd::Value("https://www.varnel.example/qr.png")},
        {"a number for a text", fnd::Dictionary{{"business_hotline", fnd::Value(4008200)}, {"wx_qrUrl", fnd::Value(7)}},
         edition, "400-820-0001", fnd::Value("https://www.varnel.example/qr.png")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(more::downloadAddress(c.agent), c.download);
        // The share text must be built from the same address as the rule above it, including the
        // empty one.
        EXPECT_EQ(more::shareText(c.agent), shareText(c.download));
        EXPECT_EQ(more::businessHotline(c.agent), c.hotline);
        EXPECT_EQ(more::officialAccountQrText(c.agent), c.qrText);
    }
    setEdition("wx_qrUrl", std::nullopt);
    // With neither an agent value nor an edition value the result is nil. WxQrViewController then
    // draws no picture, as the QR page test shows.
    EXPECT_TRUE(more::officialAccountQrText({}).isNil());
}

TEST_F(MoreTab, TheBusinessHotlineIsDialledAfterTheSystemAsks) {
    NEEDS_VIRTUAL_TIME();
    auto more = openTab();
    ASSERT_TRUE(more);
    ASSERT_TRUE(driver.selectRow("招商热线")) << driver.lastError();
    // The number is first opened with telprompt, which makes the system ask; the plain tel address
    // appears only after the person agrees.
    EXPECT_EQ(ui::Application::shared()->openedURLs().back(), "telprompt:400-100-3000");
    // The system's question shows the number; "呼叫" dials it.
    ASSERT_EQ(driver.alerts().size(), 1u);
    EXPECT_EQ(driver.alerts()[0]->title(), "400-100-3000");
    ASSERT_TRUE(driver.pressAlertButton("呼叫")) << driver.lastError();
    EXPECT_EQ(ui::Application::shared()->openedURLs().back(), "tel:400-100-3000");
    // An empty agent hotline counts as none, so the edition's number is used. The record stays in
    // place for the rest of the test.
    ModelAgent::setAgentInfo(fnd::Value(fnd::Dictionary{{"business_hotline", fnd::Value("")}}));
    ASSERT_TRUE(driver.selectRow("招商热线")) << driver.lastError();
    EXPECT_EQ(ui::Application::shared()->openedURLs().back(), "telprompt:400-820-0001");
    ASSERT_TRUE(driver.pressAlertButton("取消")) << driver.lastError();
    // Cancelling opens no further address, so the last one is still the question and not a call.
    EXPECT_EQ(ui::Application::shared()->openedURLs().back(), "telprompt:400-820-0001");
    const size_t opened = ui::Application::shared()->openedURLs().size();
    // The agent's hotline is already empty, so emptying the edition's leaves no number at all.
    setEdition("business_hotline", "");
    ASSERT_TRUE(driver.selectRow("招商热线")) << driver.lastError();
    advance(0.2);
    EXPECT_TRUE(showsMessage(MoreViewController::kNoHotline)) << driver.screenText();
    EXPECT_EQ(ui::Application::shared()->openedURLs().size(), opened);
}

TEST_F(MoreTab, TheContactPageKeepsItsOrderAndLeavesOutEmptyValues) {
    NEEDS_VIRTUAL_TIME();
    const std::string head =
        "<html><head><title>联系我们</title></head> <body> <br><br><br><br><table width=\"100%\"\u3000border=\"0\" "
        "table-layout:fixed>";
    const std::string tail = "</table></body></html>";
    // Builds one expected row. The value is inserted as given, so a case with markup has to pass
    // it already escaped.
    auto row = [](const std::string& label, const std::string& value) {
        return "<tr><td style=\"white-space:nowrap\"  align=\"left\" valign=\"top\">" + label +
               "：</td><td style=\"word-break:break-all\"  align=\"left\" valign=\"top\" width=\"80%\">" + value +
               "</td></tr>";
    };
    struct Case {
        const char* name;
        fnd::Dictionary agent;
        std::string rows;
    };
    const Case kCases[] = {
        // Given in the reverse order of the page's.
        {"every value",
         fnd::Dictionary{{"fullName", fnd::Value("某代理")}, {"webAddr", fnd::Value("https://a.example")},
                         {"dwnAddr", fnd::Value("https://a.example/dl")}, {"hotLine", fnd::Value("400-1")}},
         row("热线电话", "400-1") + row("下载地址", "https://a.example/dl") + row("公司网址", "https://a.example") +
             row("公司名称", "某代理")},
        {"empty, null and missing values left out",
         fnd::Dictionary{{"hotLine", fnd::Value("")},
                         {"dwnAddr", fnd::Value::null()},
                         {"fullName", fnd::Value("某代理")}},
         row("公司名称", "某代理")},
        {"nothing", fnd::Dictionary{}, ""},
        {"markup in a value stays text",
         fnd::Dictionary{{"fullName", fnd::Value("<script>qmpay.goHome()</script>")},
                         {"webAddr", fnd::Value("https://a.example/?a=1&b=\"2\"'")}},
         row("公司网址", "https://a.example/?a=1&amp;b=&quot;2&quot;&#39;") +
             row("公司名称", "&lt;script&gt;qmpay.goHome()&lt;/script&gt;")},
    };
    // Agent texts are placed inside HTML, so they must be escaped or a company name could run
    // script. Traced: ?a=1&b="2"' becomes ?a=1&amp;b=&quot;2&quot;&#39; and <script> becomes
    // &lt;script&gt;.
    for (const Case& c : kCases) {
        EXPECT_EQ(more::contactPage(c.agent), head + c.rows + tail) << c.name;
    }

    // The page on screen takes its title from the page.
    auto contact = openRow<ContactUsViewController>("联系我们");
    ASSERT_TRUE(contact) << driver.screenText();
    EXPECT_TRUE(contact->hidesBottomBarWhenPushed);
    // The title arrives once the page has loaded, which is after the screen was pushed, hence the
    // wait.
    EXPECT_TRUE(waitFor([&] { return contact->navigationItem()->title() == "联系我们"; })) << driver.screenText();
}

TEST_F(MoreTab, TheOtherRowsOpenTheirPages) {
    NEEDS_VIRTUAL_TIME();
    // The simulated news service's port is known only at run time, so the expected addresses are
    // put together here.
    const std::string news = "https://127.0.0.1:" + std::to_string(backend->newsPort());

    auto suggestion = openRow<VavoDo>("投诉建议");
    ASSERT_TRUE(suggestion) << driver.screenText();
    EXPECT_EQ(suggestion->rootUrl, news + "/newsManagePlatform/userAdvise");
    EXPECT_TRUE(suggestion->hidesBottomBarWhenPushed);
    EXPECT_TRUE(waitFor([&] { return suggestion->webViewRoot()->title() == "投诉建议"; }));
    // The page has no bar: the tool bar's "关闭" stays in view above it and leaves.
    EXPECT_TRUE(moreNavigation->isNavigationBarHidden());
    ASSERT_TRUE(driver.tap("关闭")) << driver.lastError() << driver.screenText();
    advance(1);
    EXPECT_NE(moreNavigation->topViewController(), suggestion);
    backToMore();

    auto feedback = openRow<FeedBackViewController>("用户反馈");
    ASSERT_TRUE(feedback) << driver.screenText();
    EXPECT_EQ(feedback->webViewRoot()->currentURL(), news + "/newsManagePlatform/addFeedbackInit");
    EXPECT_TRUE(feedback->isToolBarShow);
    EXPECT_TRUE(feedback->hideOpenToSafri);
    EXPECT_TRUE(feedback->hidesBottomBarWhenPushed);
    backToMore();

    EXPECT_TRUE(openRow<AboutViewController>("关于我们")) << driver.screenText();
    backToMore();

    // The version check says what the back end answered: nothing newer here.
    const size_t checks = sent("ClientUpdate2");
    ASSERT_TRUE(driver.selectRow("检查更新")) << driver.lastError();
    EXPECT_TRUE(waitFor([&] { return sent("ClientUpdate2") == checks + 1; }));
    EXPECT_TRUE(waitFor([&] { return showsMessage(ZkVersionCheck::kUpToDate); })) << driver.screenText();
}

TEST_F(MoreTab, TheOfficialAccountPageCopiesTheIdAndSavesThePicture) {
    NEEDS_VIRTUAL_TIME();
    auto page = openRow<WeChatViewController>("关注微信公众号");
    ASSERT_TRUE(page) << driver.screenText();
    EXPECT_EQ(page->navigationItem()->title(), "关注微信公众号");
    EXPECT_EQ(page->textView->text(), WeChatViewController::kInstructions);
    EXPECT_EQ(page->saveToAlbum->layer().borderWidth, 0.6);
    ASSERT_TRUE(page->imageView->image()) << "the layout's picture";

    ASSERT_TRUE(driver.tap("复制")) << driver.lastError();
    // What is copied is the bare account id, without any of the instruction text around it.
    EXPECT_EQ(ui::Pasteboard::general()->string(), "varnelpay");
    EXPECT_TRUE(showsMessage(WeChatViewController::kCopied));
    advance(3);

    // The album may already hold pictures, so later checks compare with this count instead of
    // expecting a fixed number.
    const size_t before = ui::ImagePickerSimulator::pictures(ui::ImagePickerSourceType::SavedPhotosAlbum).size();
    // Opens the sheet and answers it. Half a second afterwards a resulting message is still on
    // screen to be checked.
    auto save = [&](const std::string& choice) {
        ASSERT_TRUE(driver.tap("保存二维码")) << driver.lastError();
        ASSERT_TRUE(sheet());
        EXPECT_EQ(sheet()->buttonTitles(), (std::vector<std::string>{"保存到相册", "取消"}));
        ASSERT_TRUE(driver.pressAlertButton(choice)) << driver.lastError();
        advance(0.5);
    };
    save("取消");
    EXPECT_TRUE(overlayTexts().empty());
    save("保存到相册");
    EXPECT_TRUE(showsMessage(WeChatViewController::kSaved)) << driver.screenText();
    const auto album = ui::ImagePickerSimulator::pictures(ui::ImagePickerSourceType::SavedPhotosAlbum);
    ASSERT_EQ(album.size(), before + 1);
    // The picture written is the very one on the page, not a screenshot or a new drawing.
    EXPECT_EQ(album.back(), page->imageView->image());
    advance(3);

    ui::ImagePickerSimulator::setAlbumRefusal("用户拒绝访问相册");
    save("保存到相册");
    EXPECT_TRUE(showsMessage(WeChatViewController::kSaveFailed)) << driver.screenText();
    // One more than at the start, from the earlier successful save; the refused one added nothing.
    EXPECT_EQ(ui::ImagePickerSimulator::pictures(ui::ImagePickerSourceType::SavedPhotosAlbum).size(), before + 1);

    // Without a picture nothing is written and nothing shown.
    advance(3);
    ui::ImagePickerSimulator::setAlbumRefusal(std::nullopt);
    page->imageView->setImage(nullptr);
    save("保存到相册");
    EXPECT_TRUE(overlayTexts().empty());
}

TEST_F(MoreTab, TheQrPageDrawsTheAccountsAddressOffTheMainThread) {
    NEEDS_VIRTUAL_TIME();
    // Reads the drawn picture back with a QR decoder, so the tests compare the address and not
    // pixels. The two bracketed texts can never equal an address, and they tell a missing picture
    // from an unreadable one.
    auto decoded = [](const ui::ImagePtr& image) -> std::string {
        if (!image || !image->bitmap()) return "(no picture)";
        const auto symbol = media::decodeQrImage(*image->bitmap());
        return symbol ? symbol->text : "(unreadable)";
    };
    auto qr = openRow<WxQrViewController>("公众号二维码");
    ASSERT_TRUE(qr) << driver.screenText();
    EXPECT_EQ(qr->navigationItem()->title(), "微信公众号");
    EXPECT_EQ(qr->imageV->frame().size, (ui::Size{WxQrViewController::kSide, WxQrViewController::kSide}));
    // The drawing happens away from the main thread, so the page is on screen before its picture
    // exists.
    ASSERT_TRUE(waitFor([&] { return qr->imageV->image() != nullptr; }));
    EXPECT_EQ(decoded(qr->imageV->image()), "https://agent.example/wx");
    backToMore();

    // The edition's address when the agent has none; no address at all leaves the picture empty.
    ModelAgent::setAgentInfo(fnd::Value(fnd::Dictionary{}));
    qr = openRow<WxQrViewController>("公众号二维码");
    ASSERT_TRUE(qr);
    ASSERT_TRUE(waitFor([&] { return qr->imageV->image() != nullptr; }));
    EXPECT_EQ(decoded(qr->imageV->image()), "https://www.varnel.example/qr.png");
    backToMore();

    setEdition("wx_qrUrl", std::nullopt);
    qr = openRow<WxQrViewController>("公众号二维码");
    ASSERT_TRUE(qr);
    // An absence cannot be waited for, so the page gets two seconds, time in which a drawing would
    // have arrived, before the picture is checked.
    advance(2);
    EXPECT_EQ(qr->imageV->image(), nullptr);
}

}  // namespace
