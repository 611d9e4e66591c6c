// Express payment and what comes before it, driven as a person would against the back-end simulator: the
// one-key guide and its steps, the identity photos, the collection cards, the express payment by card into
// the default collection card, and the authenticated credit cards with the authentication form.
#include <gtest/gtest.h>

#include "accounts/AccountsClasses.h"
#include "accounts/CheckRealNameController.h"
#include "payment/AddCardAndSetViewController.h"
#include "payment/CreditCardAnthedList.h"
#include "payment/CreditCardAuthViewController.h"
#include "payment/CreditCardAuthedListViewController.h"
#include "payment/JiSuShouKuanMainViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/YiJianQiDongViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Settings.h"
#include "platform/media/Bitmap.h"
#include "platform/ui/ImagePickerController.h"

namespace {

// --- the rules, case by case ---

TEST(CreditCardAnthedList, NumbersAreMaskedByCharacter) {
    // Text of up to 12 characters comes back as it is; longer text keeps its first six and last
    // four characters around exactly six asterisks. The mask therefore does not tell the length:
    // "1234567890123" hides the three digits 789, the 19-digit number hides nine. The Chinese rows
    // pin that characters are counted, not bytes, since 12 of them already take more than 12 bytes
    // and still stay unmasked.
    struct Case {
        const char* in;
        const char* shown;
    } const cases[] = {
        {"4367480012345678", "436748******5678"},     // 16 digits
        {"6222020200112233445", "622202******3445"},  // 19 digits: nine hidden behind six asterisks
        {"436748001234", "436748001234"},             // 12: as it is
        {"4367480", "4367480"},
        {"", ""},
        {"1234567890123", "123456******0123"},
        {"卡号一二三四五六七八九十", "卡号一二三四五六七八九十"},  // 12 characters
        {"卡号一二三四五六七八九十百", "卡号一二三四******八九十百"},
    };
    for (const Case& c : cases) EXPECT_EQ(CreditCardAnthedList::maskedCardNo(c.in), c.shown) << c.in;
}

TEST(CreditCardAnthedList, StatusTextsAndTheLogoAddress) {
    // Codes 0 to 3 have their own texts and any other number, 7 or -1 here, reads as 审核异常. A nil
    // status and one that is no number fall in with 0, and an integer 2 is treated like the text
    // "2".
    struct Case {
        fnd::Value status;
        const char* text;
    } const cases[] = {{"0", "待审核"}, {"1", "审核中"},   {"2", "已认证"},   {"3", "审核驳回"},
                       {"7", "审核异常"}, {"-1", "审核异常"}, {{}, "待审核"}, {"abc", "待审核"},
                       {int64_t(2), "已认证"}};
    for (const Case& c : cases) EXPECT_EQ(CreditCardAnthedList::statusText(c.status), c.text) << c.status.description();
    // The base address already ends in a slash, so the path is joined to it directly.
    EXPECT_EQ(CreditCardAnthedList::logoURL("http://n/newsManagePlatform/", "0105"),
              "http://n/newsManagePlatform/showBankPic?bankid=0105");
    // The bank id is percent-escaped. Unescaped, its "&x=1" would start a second query parameter
    // and its "#" would cut the address off there.
    EXPECT_EQ(CreditCardAnthedList::logoURL("http://n/", "01&x=1 #"), "http://n/showBankPic?bankid=01%26x%3D1%20%23");
}

TEST(YiJianQiDongViewController, TheFiveDigitsOfTheFlag) {
    using Steps = YiJianQiDongViewController::Steps;
    // The first five booleans follow the digits from left to right, and just the digit 1 counts as
    // done: "21111" leaves the first step false. In these rows the sixth boolean equals the second
    // digit and the seventh equals the fifth, so "00101" gives false, true and 11000 gives true,
    // false. A nil flag or one without digits leaves everything false, and an integer is read by
    // its decimal digits.
    struct Case {
        fnd::Value flag;
        Steps steps;
    } const cases[] = {
        {"11111", {{true, true, true, true, true}, true, true}},
        {"10000", {{true, false, false, false, false}, false, false}},
        {"01001", {{false, true, false, false, true}, true, true}},
        {"21111", {{false, true, true, true, true}, true, true}},
        {"00101", {{false, false, true, false, true}, false, true}},
        {{}, {}},
        {"abc", {}},
        {int64_t(11000), {{true, true, false, false, false}, true, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(YiJianQiDongViewController::stepsFor(c.flag), c.steps) << c.flag.description();
}

TEST(JiSuShouKuanMainViewController, AmountsAndTheDefaultCard) {
    // Amounts become whole fen by rounding, not by cutting off: 0.29 times 100 falls just below 29
    // in binary floating point and would be cut to 28, and 12.505 rounds up to 1251. Text that is
    // not one plain number, "1.2.3" included, counts as 0.
    struct Case {
        const char* text;
        int64_t fen;
    } const cases[] = {{"9.99", 999}, {"10", 1000}, {"12.50", 1250}, {"0.29", 29},
                       {"12.505", 1251}, {"abc", 0}, {"", 0}, {"1.2.3", 0}};
    for (const Case& c : cases) EXPECT_EQ(JiSuShouKuanMainViewController::amountFen(c.text), c.fen) << c.text;

    // Builds a card row as the back end sends it, with the flag as text, "1" for default.
    auto card = [](const char* idx, const char* no, const char* flag) {
        return fnd::Value{{"cardIdx", idx}, {"accountNo", no}, {"isDefault", flag}};
    };
    // With no flagged card there is no default; the first card does not step in for it.
    EXPECT_FALSE(JiSuShouKuanMainViewController::defaultCard(fnd::Array{card("1", "6222", "0")}));
    // Two cards carry the flag, and the last one wins: card 3, not card 1. The ordering checked
    // below puts the last flagged card in front too, so both screens agree on which card is the
    // default.
    const auto last = JiSuShouKuanMainViewController::defaultCard(
        fnd::Array{card("1", "6222", "1"), card("2", "6228", "0"), card("3", "6217", "1")});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->cardNo, "6217");
    EXPECT_EQ(last->cardIdx, "3");
    // The order of the collection-card list: every flagged card goes to the front as it comes.
    const auto ordered = AddCardAndSetViewController::orderedCards(
        fnd::Array{card("1", "6222", "0"), card("2", "6228", "1"), card("3", "6217", "1"), fnd::Value("x")});
    // Traced row by row: card 1 gives [1], flagged card 2 goes in front for [2, 1], flagged card 3
    // for [3, 2, 1]. The entry "x" is no card and is dropped, hence three rows from four entries.
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].cardIdx, "3");
    EXPECT_EQ(ordered[1].cardIdx, "2");
    EXPECT_EQ(ordered[2].cardIdx, "1");
}

TEST(CreditCardAuthViewController, TheChecksInTheirOrder) {
    using Form = CreditCardAuthViewController::Form;
    // A form that passes each check. Every text is followed by the message to show when it is
    // empty, and the two booleans at the end say whether the card photo and the hand-held photo
    // are there.
    const Form full{"4367480012345678", "卡号?", "李四", "姓名?", "11010119900101123x", "身份证?",
                    "13900139000", "手机?", true, true};
    // Several rows spoil a later field as well, so the expected message proves the order and not
    // just the check: with card number and name both empty, the card number's message comes. The
    // edges are pinned too: card numbers of 11 and 20 digits are refused while 16 and 19 pass, a
    // name may have 30 characters but not 31, and a single blank counts as a name.
    struct Case {
        const char* what;
        std::function<void(Form&)> change;
        std::optional<std::string> message;
    } const cases[] = {
        {"all good (a lower-case x passes)", [](Form&) {}, std::nullopt},
        {"no card number", [](Form& f) { f.cardNo.clear(); f.name.clear(); }, "卡号?"},
        {"an 11-digit card number", [](Form& f) { f.cardNo = "43674800123"; f.name.clear(); }, "请输入正确的信用卡卡号"},
        {"a 20-digit card number", [](Form& f) { f.cardNo = "43674800123456789012"; }, "请输入正确的信用卡卡号"},
        {"a letter in the card number", [](Form& f) { f.cardNo = "436748001234567x"; }, "请输入正确的信用卡卡号"},
        {"a 19-digit card number", [](Form& f) { f.cardNo = "4367480012345678901"; }, std::nullopt},
        {"no name", [](Form& f) { f.name.clear(); f.idCard.clear(); }, "姓名?"},
        {"no ID", [](Form& f) { f.idCard.clear(); }, "身份证?"},
        {"15-digit ID", [](Form& f) { f.idCard = "110101900101123"; f.phoneNo.clear(); }, "请输入正确的身份证号码"},
        {"no phone", [](Form& f) { f.phoneNo.clear(); f.cardPhoto = false; }, "手机?"},
        {"bad phone", [](Form& f) { f.phoneNo = "12345"; }, "请输入正确的手机号码"},
        {"no photo", [](Form& f) { f.cardPhoto = f.handPhoto = false; }, "请上传交易银行卡照片"},
        {"only the card photo", [](Form& f) { f.handPhoto = false; }, "请上传本人手持银行卡照片"},
        {"blanks are text", [](Form& f) { f.name = " "; }, std::nullopt},
        {"a name of 30 characters", [](Form& f) { f.name = std::string(30, 'a'); }, std::nullopt},
        {"a name of 31 characters", [](Form& f) { f.name = std::string(31, 'a'); f.idCard.clear(); },
         "请输入正确的持卡人姓名"},
        {"a line break in the name", [](Form& f) { f.name = "李\n四"; }, "请输入正确的持卡人姓名"},
        {"a phone number starting 12", [](Form& f) { f.phoneNo = "12900139000"; }, "请输入正确的手机号码"},
    };
    // Each row changes its own copy of the full form, so one row's damage does not reach the next.
    for (const Case& c : cases) {
        Form form = full;
        c.change(form);
        EXPECT_EQ(CreditCardAuthViewController::formProblem(form), c.message) << c.what;
    }
}

// --- on the road ---

class ExpressPayment : public PaymentWorld {
protected:
    // The base set-up comes first because the lines after it use the back end. The order and the
    // user info are shared state: the order is cleared so that nothing left in it counts, and the
    // flag "3" makes the user an authenticated one unless a test overrides it. The customer id is
    // taken from the simulator's own user so that both sides agree, and the news address points to
    // the simulator so that the bank logo requests arrive there as showBankPic.
    void SetUp() override {
        PaymentWorld::SetUp();
        registerAccountsClasses();
        ModelQmOrder::clearOrder();
        ModelUserInfo::setValueOfUserInfo(fnd::Value("3"), "authenFlag");
        ModelUserInfo::setValueOfUserInfo(fnd::Value(backend->user(kMobileNo)->customerIdText()), "customerId");
        fnd::Settings::current().set("protocol.newsServiceUrl", backend->newsUrl());
    }

    // Creates the screen from its registered name, puts it on the stack without animation and
    // waits until the requests it sends on appearing are answered. Callers may therefore look at
    // its data at once.
    template <class Screen>
    std::shared_ptr<Screen> open(const std::string& name) {
        auto screen = std::dynamic_pointer_cast<Screen>(ui::LayoutRegistry::createScreen(name));
        // An EXPECT with an early return, because gtest's ASSERT macros work only in functions
        // that return void. The caller asserts on the null pointer it gets.
        EXPECT_TRUE(screen) << name;
        if (!screen) return nullptr;
        navigation->pushViewController(screen, false);
        settle();
        return screen;
    }
    // The requests answered and the overlays of loading gone.
    void settle() {
        // Waits for the loading overlays alone, known by "请稍候" anywhere in the text or by exactly
        // "提交请求中". Any other short message may stay up, which lets message() read it after
        // settle() has returned.
        EXPECT_TRUE(waitFor([&] {
            for (const auto& text : overlayTexts())
                if (text.find("请稍候") != std::string::npos || text == "提交请求中") return false;
            return true;
        }));
        advance(0.5);
    }
    // The last short message (loading overlays aside), then time for it to go.
    std::string message() {
        // Pending work runs first so that a message just raised is on the screen. An empty result
        // means that no short message was showing.
        fnd::World::current()->runUntilIdle();
        std::string text;
        for (const auto& t : overlayTexts())
            if (t.find("请稍候") == std::string::npos && t != "提交请求中") text = t;
        // The text is already copied when time moves on. Without this wait the next call could
        // pick up the same message and a check could pass on old text.
        advance(2.5);
        return text;
    }
    // The camera's picture has to be set before the button opens the picker. The name "photo"
    // given to the image is also the row that is picked there afterwards.
    void takePhoto(const std::string& button, int width, int height) {
        ui::ImagePickerSimulator::setCameraPicture(ui::Image::withBitmap(media::Bitmap(width, height), "photo"));
        ASSERT_TRUE(driver.tap(button)) << driver.lastError() << driver.screenText();
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(driver.selectRow("photo")) << driver.lastError() << driver.screenText();
        advance(1);
    }
    // The request carried these fields with these values (an empty value: the field is absent).
    static ::testing::AssertionResult expectRequestFields(const sim::BackendRequest& request,
                                                          const std::vector<std::pair<std::string, std::string>>& fields) {
        // Stops at the first field that differs and names the request, the field and what it held.
        // A field sent empty and one not sent look the same here, as both read as "".
        for (const auto& [key, value] : fields) {
            const std::string got = request.field(key).value_or("");
            if (got != value) return ::testing::AssertionFailure() << request.name << " " << key << "=" << got;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ExpressPayment, OneKeyActivationLeadsANewUserThroughTheIdentityPhotos) {
    NEEDS_VIRTUAL_TIME();
    // The user is copied, changed and put back, and the app's own copy of the flag is set to
    // match. Both are needed: the guide asks the back end for the status when it opens, while
    // SetUp left "3" in the app.
    auto user = *backend->user(kMobileNo);
    user.authenFlag = "1";
    backend->addUser(user);
    ModelUserInfo::setValueOfUserInfo(fnd::Value("1"), "authenFlag");
    auto guide = open<YiJianQiDongViewController>("YiJianQiDongViewController");
    ASSERT_TRUE(guide);
    EXPECT_EQ(driver.title(), "一键开通");
    EXPECT_EQ(last("GetUserAuthenticateStatus")->field("mobileNo"), kMobileNo);
    // Not real-name yet: only the third step (a collection card is bound) is open.
    EXPECT_FALSE(guide->btn2->isEnabled());
    EXPECT_FALSE(guide->btn4->isEnabled());
    // The array counts from 0, so images[2] belongs to the third step and images[0] to the first.
    EXPECT_EQ(guide->images[2]->backgroundColor(), ui::Color::rgb(0, 250, 148));
    EXPECT_NE(guide->images[0]->backgroundColor(), ui::Color::rgb(0, 217, 68));

    // The senior step asks for the real name first; "前往认证" goes there.
    ASSERT_TRUE(driver.tap("去高级认证")) << driver.lastError();
    // The part before the slash, where other alerts carry a word such as "提示", is empty for this
    // one.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"/" + std::string(YiJianQiDongViewController::kSeniorQuestion)});
    ASSERT_TRUE(driver.pressAlertButton("前往认证")) << driver.lastError();
    advance(1);
    auto status = std::dynamic_pointer_cast<CheckRealNameController>(navigation->topViewController());
    ASSERT_TRUE(status) << driver.screenText();
    EXPECT_EQ(status->stateLabel->text(), "未认证");
    ASSERT_TRUE(driver.tap("上传证件照片")) << driver.lastError();
    advance(4);
    takePhoto("拍摄头像", 1500, 900);
    takePhoto("拍摄身份证正面", 1500, 900);
    takePhoto("拍摄身份证反面", 1500, 900);
    ASSERT_TRUE(driver.tap("提交")) << driver.lastError();
    // Waits until the upload has reached the back end, since settle() alone could return before
    // any loading overlay is up.
    ASSERT_TRUE(waitFor([&] { return sent("UserIdentityPicUpload") == 1; }));
    settle();
    EXPECT_EQ(last("UserIdentityPicUpload")->problem, "");
    EXPECT_EQ(message(), "上传成功");
    // The flag moves from "1" to "2" in the app's copy and, checked next, in the back end's
    // record. Checking one alone would miss the two drifting apart.
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").stringValue(), "2");
    EXPECT_EQ(backend->user(kMobileNo)->authenFlag, "2");
    EXPECT_EQ(navigation->topViewController(), seller);

    // Not authenticated at all (0) or rejected (4): the real-name form, which is not here yet.
    for (const char* flag : {"0", "4"}) {
        // Just the app's copy changes here; the back end's record still holds the "2" from the
        // upload above.
        ModelUserInfo::setValueOfUserInfo(fnd::Value(flag), "authenFlag");
        guide = open<YiJianQiDongViewController>("YiJianQiDongViewController");
        ASSERT_TRUE(driver.tap("去实名")) << driver.lastError();
        EXPECT_EQ(message(), "即将推出") << flag;
        EXPECT_EQ(navigation->topViewController(), guide);
        // Clears the stack so that the second flag starts from the same place as the first.
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(ExpressPayment, OneKeyActivationOpensTheStepsOfAnAuthenticatedUser) {
    NEEDS_VIRTUAL_TIME();
    auto guide = open<YiJianQiDongViewController>("YiJianQiDongViewController");
    ASSERT_TRUE(guide);
    // With the flag "3" from SetUp both buttons are open from the start, and the senior step no
    // longer asks for the real name first as it does for the user above.
    EXPECT_TRUE(guide->btn2->isEnabled());
    EXPECT_TRUE(guide->btn4->isEnabled());
    ASSERT_TRUE(driver.tap("去高级认证")) << driver.lastError();
    EXPECT_EQ(message(), "即将推出");
    ASSERT_TRUE(driver.tap("去绑定")) << driver.lastError();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<AddCardAndSetViewController>(navigation->topViewController()));
    navigation->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(driver.tap("去收款")) << driver.lastError();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<JiSuShouKuanMainViewController>(navigation->topViewController()));
    // A refused status keeps what was open.
    backend->script("GetUserAuthenticateStatus",
                    sim::ScriptedReply::of(sim::BackendReply::failure("GetUserAuthenticateStatus", "0099", "系统繁忙")));
    // The scripted refusal is in place before the guide comes back. viewWillAppear is called
    // directly to make the guide ask for its status again.
    navigation->popViewControllerAnimated(false);
    guide->viewWillAppear(false);
    settle();
    EXPECT_EQ(message(), "系统繁忙");
    // The refused answer shows its message but does not wipe the steps learned from the earlier
    // good one.
    EXPECT_TRUE(guide->btn4->isEnabled());
}

TEST_F(ExpressPayment, CollectionCardsKeepTheChosenCardAcrossAReloadThatMovesTheRows) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<AddCardAndSetViewController>("AddCardAndSetViewController");
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "绑定收款账户");
    // The empty value means that isAvailable must be absent, so cards still under review are
    // listed too. The payment screen sends "1" in the same request.
    EXPECT_TRUE(expectRequestFields(*last("GetBankCardList2"), {{"bindType", "07"}, {"isAvailable", ""}}));
    ASSERT_EQ(screen->tableData.size(), 2u);
    EXPECT_EQ(screen->tableData[0].cardIdx, "701");  // the default card first

    // Both actions need a chosen row, and each has its own message when there is none.
    ASSERT_TRUE(driver.tap("设置默认卡")) << driver.lastError();
    EXPECT_EQ(message(), "请先选择需要设置的借记卡");
    ASSERT_TRUE(driver.tap("解除绑定")) << driver.lastError();
    EXPECT_EQ(message(), "请先选择需要解绑的借记卡");
    // Two cards are already at the limit, so adding is refused here. At the end of this test, with
    // an empty list, the same button gets past this check.
    ASSERT_TRUE(driver.tap("添加借记卡")) << driver.lastError();
    EXPECT_EQ(message(), "绑定借记卡超限");
    // The card under review cannot become the default.
    ASSERT_TRUE(driver.selectRow("招商银行 尾号3344")) << driver.lastError();
    ASSERT_TRUE(driver.tap("设置默认卡")) << driver.lastError();
    EXPECT_EQ(message(), "该卡暂不可用");
    // The refusal comes from the app itself; no request was sent.
    EXPECT_EQ(sent("SetDefaultBankCard"), 0u);

    // The list comes back in another order: the chosen card is now the first row.
    fnd::Value moved = fnd::Array{fnd::Value{{"cardIdx", "702"}, {"accountNo", "6214830100223344"}, {"bankName", "招商银行"},
                                             {"isDefault", "1"}, {"isUse", "0"}},
                                  fnd::Value{{"cardIdx", "701"}, {"accountNo", "6228480402564890018"},
                                             {"bankName", "中国农业银行"}, {"isDefault", "0"}, {"isUse", "1"}}};
    sim::BackendReply reordered = sim::BackendReply::success("GetBankCardList2");
    reordered.jsonData(fnd::Value{{"numOfCard", "2"}, {"resultBean", moved}});
    backend->script("GetBankCardList2", sim::ScriptedReply::of(reordered));
    screen->requestCardInfo();
    settle();
    // The scripted list is dropped before the unbinding, so the later requests get the simulator's
    // own answers and show what the unbinding really did.
    backend->clearScripts();
    ASSERT_EQ(screen->tableData.size(), 2u);
    EXPECT_EQ(screen->tableData[0].cardIdx, "702");

    ASSERT_TRUE(driver.tap("解除绑定")) << driver.lastError();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"/确认删除绑定借记卡吗？"});
    ASSERT_TRUE(driver.pressAlertButton("确认")) << driver.lastError();
    settle();
    // Card 702 was chosen in row 1 and now sits in row 0. A choice remembered by row would have
    // unbound 701 instead; it has to be remembered by cardIdx.
    EXPECT_EQ(last("BankCardUnBind")->field("cardIdx"), "702");
    ASSERT_EQ(screen->tableData.size(), 1u);
    EXPECT_EQ(screen->tableData[0].cardIdx, "701");
    // The choice goes together with its card, so a further tap cannot act on a row that is gone.
    EXPECT_FALSE(screen->isSelectCell());
    // The server agrees.
    screen->requestCardInfo();
    settle();
    ASSERT_EQ(screen->tableData.size(), 1u);
    EXPECT_EQ(screen->tableData[0].cardIdx, "701");

    // A choice whose card leaves the list names nothing.
    ASSERT_TRUE(driver.selectRow("中国农业银行 尾号0018")) << driver.lastError();
    // The reply is built in a lambda that is called on the spot, because the data are set on it
    // after it is created.
    backend->script("GetBankCardList2", sim::ScriptedReply::of([] {
                        sim::BackendReply none = sim::BackendReply::success("GetBankCardList2");
                        none.jsonData(fnd::Value{{"numOfCard", "0"}, {"resultBean", fnd::Array{}}});
                        return none;
                    }()));
    screen->requestCardInfo();
    settle();
    EXPECT_FALSE(screen->isSelectCell());
    EXPECT_TRUE(screen->tableData.empty());
    // With no card left there is nothing to unbind, so the button is hidden as well.
    EXPECT_FALSE(driver.isVisible("解除绑定"));
    backend->clearScripts();
    ASSERT_TRUE(driver.tap("添加借记卡")) << driver.lastError();
    EXPECT_EQ(message(), "即将推出");
}

TEST_F(ExpressPayment, ANewDefaultCardAndAFailedOne) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<AddCardAndSetViewController>("AddCardAndSetViewController");
    ASSERT_TRUE(screen);
    // The first attempt is refused by the back end, unlike the card under review above, which the
    // app stops before sending.
    backend->script("SetDefaultBankCard",
                    sim::ScriptedReply::of(sim::BackendReply::failure("SetDefaultBankCard", "0024", "该卡暂不可用")));
    ASSERT_TRUE(driver.selectRow("中国农业银行 尾号0018")) << driver.lastError();
    ASSERT_TRUE(driver.tap("设置默认卡")) << driver.lastError();
    settle();
    EXPECT_EQ(message(), "该卡暂不可用");
    // After a failure the choice stays, so the second tap below can try again without choosing the
    // row anew. After the success it is cleared.
    EXPECT_TRUE(screen->isSelectCell());
    backend->clearScripts();
    ASSERT_TRUE(driver.tap("设置默认卡")) << driver.lastError();
    settle();
    // The request carries the whole card number, not the masked one, and the customer id that
    // SetUp stored.
    EXPECT_TRUE(expectRequestFields(*last("SetDefaultBankCard"), {{"cardNo", "6228480402564890018"},
                                                                  {"customerId", "C13800138000"}}));
    EXPECT_EQ(last("SetDefaultBankCard")->problem, "");
    EXPECT_FALSE(screen->isSelectCell());
    EXPECT_EQ(sent("GetBankCardList2"), 2u);  // on appearing, and after the success (not after the failure)
}

TEST_F(ExpressPayment, PaysByCardIntoTheDefaultCollectionCard) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open<JiSuShouKuanMainViewController>("JiSuShouKuanMainViewController");
    ASSERT_TRUE(screen);
    EXPECT_EQ(driver.title(), "极速付款");
    // Unlike the card list, this screen asks for usable cards only, as money is about to go to one
    // of them.
    EXPECT_TRUE(expectRequestFields(*last("GetBankCardList2"), {{"bindType", "07"}, {"isAvailable", "1"}}));
    // This mask is shorter than the credit card list's: the first four and last four digits around
    // four asterisks.
    EXPECT_EQ(screen->cardNo->text(), "6228****0018") << "a stored card is shown masked";
    EXPECT_EQ(screen->cardIdx, "701");

    // "abc" reads as 0 fen, so it fails the minimum like 9.99, which is 999 fen against the 1000
    // of 10元. Just the empty field has a message of its own.
    struct Case {
        const char* amount;
        const char* message;
    } const refusals[] = {{"", "请输入收款金额"}, {"9.99", "金额不能低于10元"}, {"abc", "金额不能低于10元"}};
    for (const Case& c : refusals) {
        screen->money->setText(c.amount);
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        EXPECT_EQ(message(), c.message) << c.amount;
        EXPECT_EQ(sent("RequestOrder"), 0u);
    }
    // Clears the last refused text so that the typed amount stands alone in the field.
    screen->money->setText("");
    ASSERT_TRUE(driver.type("请输入收款金额", "12.50")) << driver.lastError();
    locate();
    // The reader hands over card data without a PIN, which is why the PIN is typed on the phone
    // further down.
    plugReader(kPOSTypeDefault, CardInfo{"FF0011223344556677", std::nullopt});
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    // Waits for all three: the order screen on top, the account enquiry sent, and no overlay left.
    // The enquiry being sent does not yet mean that it was answered.
    ASSERT_TRUE(waitFor([&] {
        return std::dynamic_pointer_cast<RequestOrderViewController>(navigation->topViewController()) &&
               sent("DravikAcctEnquiry") > 0 && driver.overlays().empty();
    })) << driver.screenText();
    // The typed 12.50 travels in fen, as 1250.
    EXPECT_TRUE(expectRequestFields(*last("RequestOrder"), {{"merchantId", "0002000006"}, {"orderAmt", "1250"}}));
    // The number of the card collected into travels encrypted.
    EXPECT_TRUE(last("RequestOrder")->arrivedEncrypted("orderDesc"));
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderDesc, "6228480402564890018") << "the whole number, not the shown one";
    // blesstype holds the cardIdx of the collection card. The card payment sends it on as cardIdx,
    // checked at the end of this test, so the money goes to the card shown on the first screen.
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->blesstype, "701");
    advance(1);
    // The same label as on the amount screen, but this tap is on the order screen and starts the
    // card payment.
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    advance(1);
    typePhonePin("123456");
    sign();
    approvedOnTheReceipt();
    EXPECT_EQ(last("DravikCardPay")->field("cardIdx"), "701");
    EXPECT_EQ(last("DravikCardPay")->field("orderAmt"), "1250");
}

TEST_F(ExpressPayment, ACreditCardIsAuthenticatedWithANumberFromTheReaderAndTwoPhotos) {
    NEEDS_VIRTUAL_TIME();
    auto list = open<CreditCardAuthedListViewController>("CreditCardAuthedListViewController");
    ASSERT_TRUE(list);
    EXPECT_EQ(driver.title(), "极速付款");
    EXPECT_TRUE(driver.isVisible("436748******5678"));
    EXPECT_TRUE(driver.isVisible("已认证"));
    EXPECT_FALSE(driver.isVisible("4367480012345678"));
    // The logo is fetched by a request of its own, which may still be on its way when the list is
    // already up, hence the wait.
    ASSERT_TRUE(waitFor([&] { return sent("showBankPic") > 0; }));
    EXPECT_EQ(last("showBankPic")->field("bankid"), "0105");

    ASSERT_TRUE(driver.tap("+   添加新的交易银行卡")) << driver.lastError();
    settle();
    auto form = std::dynamic_pointer_cast<CreditCardAuthViewController>(navigation->topViewController());
    ASSERT_TRUE(form) << driver.screenText();
    EXPECT_EQ(driver.title(), "银行卡认证");
    plugReader(kPOSTypeDefault, CardInfo{"FF00", std::nullopt});
    // The form takes this card number from the reader, not the card data "FF00" passed to
    // plugReader.
    fake->cardNo = "5187100012349876";
    ASSERT_TRUE(driver.tap("刷卡获取")) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController())) << driver.screenText();
    advance(2);
    // The swipe screen closes by itself once the number is read, and the same form object is back
    // on top with its entries kept.
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == form; }));
    EXPECT_EQ(form->cardNo->text(), "5187100012349876");
    ASSERT_TRUE(driver.type("请输入持卡人姓名", "测试用户")) << driver.lastError();
    ASSERT_TRUE(driver.type("请输入持卡人身份证号码", "11010119900101123x")) << driver.lastError();
    ASSERT_TRUE(driver.type("请输入银行预留手机号码", "13800138000")) << driver.lastError();
    // Submitted before any photo is taken, then again after the first, to show that the card photo
    // is asked for before the hand-held one.
    ASSERT_TRUE(driver.tap("提交认证")) << driver.lastError();
    EXPECT_EQ(message(), "请上传交易银行卡照片");
    takePhoto("拍摄银行卡照片", 640, 480);
    ASSERT_TRUE(driver.tap("提交认证")) << driver.lastError();
    EXPECT_EQ(message(), "请上传本人手持银行卡照片");
    takePhoto("拍摄手持银行卡照片", 3000, 4500);
    EXPECT_TRUE(form->photoCardData);
    ASSERT_TRUE(driver.tap("提交认证")) << driver.lastError();
    settle();
    const auto save = last("SavePayCreditCard");
    // Asserted before use, so that a request that was not sent fails the test here and is not read
    // through an empty result.
    ASSERT_TRUE(save);
    EXPECT_EQ(save->problem, "");
    EXPECT_EQ(save->field("customerId"), "C13800138000");
    EXPECT_EQ(save->field("cardNo"), "5187100012349876");
    advance(1);
    // Back on the list, which reloads and shows the new card under review.
    EXPECT_EQ(navigation->topViewController(), list);
    settle();
    ASSERT_EQ(list->listArray.size(), 2u);
    EXPECT_TRUE(driver.isVisible("518710******9876"));
    EXPECT_TRUE(driver.isVisible("待审核"));

    // "取消" deletes nothing; "确认" removes the card whose number was sent.
    const auto deleteButtons = [&] {
        std::vector<std::shared_ptr<ui::Button>> out;
        for (const auto& cell : driver.findAllOf<CreditCardAnthedList>()) out.push_back(cell->deleteBtn);
        return out;
    };
    // The size is asserted first, since the lines below index the second button. That row is the
    // new card, added after the one already there.
    ASSERT_EQ(deleteButtons().size(), 2u);
    ASSERT_TRUE(driver.tap(deleteButtons()[1])) << driver.lastError();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"/确认删除绑定信用卡吗？"});
    ASSERT_TRUE(driver.pressAlertButton("取消")) << driver.lastError();
    EXPECT_EQ(sent("DeletePayCreditCard"), 0u);
    ASSERT_TRUE(driver.tap(deleteButtons()[1])) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("确认")) << driver.lastError();
    settle();
    // The whole number goes out although the row shows it masked; the mask would not tell cards
    // with the same first six and last four digits apart.
    EXPECT_EQ(last("DeletePayCreditCard")->field("cardNo"), "5187100012349876");
    ASSERT_EQ(list->listArray.size(), 1u);
    EXPECT_EQ(list->listArray[0]["cardNo"].stringValue(), "4367480012345678");
    // A refusal inside the reply keeps the row.
    sim::BackendReply refused = sim::BackendReply::success("DeletePayCreditCard");
    // The reply as a whole is a success; the refusal sits in the result inside its data, with a
    // code and a message. The screen has to read that inner code before it drops the row.
    refused.jsonData(fnd::Value{{"result", {{"resultCode", "0013"}, {"message", "该卡正在审核"}}}});
    backend->script("DeletePayCreditCard", sim::ScriptedReply::of(refused));
    ASSERT_TRUE(driver.tap(deleteButtons()[0])) << driver.lastError();
    ASSERT_TRUE(driver.pressAlertButton("确认")) << driver.lastError();
    settle();
    EXPECT_EQ(message(), "该卡正在审核");
    // The row is still there after the refusal: it is removed on the back end's word, not on the
    // tap on "确认".
    EXPECT_EQ(list->listArray.size(), 1u);
}

}  // namespace
