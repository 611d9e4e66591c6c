// The two card-not-present screens on their own: the form's checks in order, its card-number groups, the
// data string it encrypts for the back end, and the partner page's ways of reporting the outcome.
#include <gtest/gtest.h>

#include <functional>

#include "app/road/OrderGate.h"
#include "app/road/tests/GateProbe.h"
#include "app/web/WebBridgeMessage.h"
#include "payment/HXNoCardViewController.h"
#include "payment/NoCardPayVC.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "sim/backend/FieldBlocks.h"

namespace {

// Fixture for the form screen alone. It shares one form per test and a list, handed, that grows by
// one entry when the form passes its checks and encrypts the card data. A test fills the fields,
// taps "确认支付", then reads either the short message or the new entry. Nothing is sent to the back
// end here; its test key is used just to read what the form encrypted.
class NoCardForm : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        // The amount is in fen and is set before the screen is built, so that the screen finds it
        // on the shared order: 1250 shows as 12.50元.
        ModelQmOrder::shareModelOrder()->orderAmount = 1250;
        // The screen is created by its registered name. If the name gives nothing or another type,
        // the cast is null and the assertion ends SetUp, and gtest then skips the test body
        // instead of running it on a null form.
        form = std::dynamic_pointer_cast<HXNoCardViewController>(ui::LayoutRegistry::createScreen("HXNoCardViewController"));
        ASSERT_TRUE(form);
        form->setHxNoCardPayInfo([this](const std::string& info, const std::string& card, const std::string& pass) {
            handed.push_back({info, card, pass});
        });
        navigation->pushViewController(form, false);
        fnd::World::current()->runUntilIdle();
    }
    // The short message shown now, then let go.
    std::string message() {
        // Pending work runs first so that the message can appear, and the texts are taken before
        // the clock moves on, because the three seconds let the message go. Without that wait the
        // next table row could read this row's message. No overlay gives an empty string, which
        // the table uses for "handed on".
        fnd::World::current()->runUntilIdle();
        const auto texts = overlayTexts();
        advance(3);
        return texts.empty() ? std::string() : texts.back();
    }
    // The arguments come in the same order as the fields of a Case row, so a row can be passed
    // straight through. The card kind is not among them and has to be chosen separately.
    void fill(const std::string& tele, const std::string& name, const std::string& id, const std::string& card,
              const std::string& cvn, const std::string& validity, const std::string& pass) {
        form->teleNo->setText(tele);
        form->name->setText(name);
        form->identification->setText(id);
        form->cardNo->setText(card);
        form->CVN2->setText(cvn);
        form->validity->setText(validity);
        form->password->setText(pass);
    }
    // The data string the back end reads out of what the form handed on.
    static std::string decrypted(const std::string& cardInfo) {
        // What the form hands on is base64 text over the cipher bytes, and the decryption takes
        // hex, hence the two conversions. A failure comes back as a marker such as "<no>", which
        // holds no "|" and splits into a single field, so the comparison fails with a readable
        // value.
        const auto cipher = fnd::text::base64Decode(cardInfo);
        if (!cipher) return "<not base64>";
        return sim::decryptFieldBlock(sim::TestPki::shared().noCardKeyPem, fnd::toHex(*cipher, true)).value_or("<no>");
    }
    // One call of the form's callback: the encrypted data string in base64, the card number
    // without its spaces, and the password as typed.
    struct Handed {
        std::string cardInfo, cardNo, password;
    };
    std::shared_ptr<HXNoCardViewController> form;
    std::vector<Handed> handed;
};

TEST_F(NoCardForm, ChecksTheFieldsInOrderAndHandsOnNothingUntilTheyPass) {
    struct Case {
        const char* name;
        bool debit;
        const char *tele, *person, *id, *card, *cvn, *validity, *pass;
        std::string message;  // empty: handed on
    };
    // The passwords and credit fields are chosen to show what each card kind ignores: a credit row
    // with "pw" typed still asks for its expiry, and a debit row passes without CVN2 or expiry.
    // "6222 02AB" is both too short and not numeric, and its message shows that the digit check
    // comes before the length check. Lengths count digits without spaces: "6222 0200 000" is 11,
    // one of the refused lengths, while the 16-digit number passes.
    const std::vector<Case> cases = {
        {"no phone", false, "", "王芳", "11010119900307001X", "6222020000000001", "123", "0928", "", "请输入银行预留手机号"},
        {"blank name", false, "13800138000", "  ", "11010119900307001X", "6222020000000001", "123", "0928", "", "请输入持卡人姓名"},
        {"no identity", false, "13800138000", "王芳", "", "6222020000000001", "123", "0928", "", "请输入持卡人身份证号"},
        {"no card", false, "13800138000", "王芳", "11010119900307001X", "", "123", "0928", "", "请输入银行卡号"},
        {"credit without CVN2", false, "13800138000", "王芳", "11010119900307001X", "6222020000000001", "", "0928", "pw",
         "请输入卡背面末三位数字"},
        {"credit without expiry, a password typed", false, "13800138000", "王芳", "11010119900307001X", "6222020000000001",
         "123", "", "pw", "请输入卡片有效期(月年)"},
        {"debit without password", true, "13800138000", "王芳", "11010119900307001X", "6222020000000001", "", "", "",
         "请输入银行卡密码"},
        {"a short phone", false, "1380013800", "王芳", "11010119900307001X", "6222020000000001", "123", "0928", "",
         "请输入正确的手机号"},
        {"fifteen-digit identity", false, "13800138000", "王芳", "110101900307001", "6222020000000001", "123", "0928", "",
         "请输入正确的身份证号码"},
        {"letters in the card", false, "13800138000", "王芳", "11010119900307001X", "6222 02AB", "123", "0928", "",
         "卡号只能为数字"},
        {"an 11-digit card", false, "13800138000", "王芳", "11010119900307001X", "6222 0200 000", "123", "0928", "",
         "请输入正确的银行卡号"},
        {"a 20-digit card", false, "13800138000", "王芳", "11010119900307001X", "6222 0200 0000 0000 0001", "123", "0928",
         "", "请输入正确的银行卡号"},
        // Typed values hold no "|", which joins the data string.
        {"a bar in the name", false, "13800138000", "王|芳", "11010119900307001X", "6222020000000001", "123", "0928", "",
         "持卡人姓名不能含有“|”"},
        {"a bar in the expiry", false, "13800138000", "王芳", "11010119900307001X", "6222020000000001", "123", "09|28", "",
         "卡片有效期不能含有“|”"},
        {"a bar in the password", true, "13800138000", "王芳", "11010119900307001X", "6222020000000001", "", "", "14|258",
         "银行卡密码不能含有“|”"},
        {"identity ending in a lower-case x", false, "13800138000", "王芳", "11010119900307001x", "6222020000000001", "123",
         "0928", "", ""},
        {"debit ignores CVN2 and expiry", true, "13800138000", "王芳", "11010119900307001X", "6222 0200 0000 0001", "", "",
         "147258", ""},
    };
    for (const Case& c : cases) {
        handed.clear();
        // Segment 0 is credit and 1 is debit. The index is set by code, so the handler that a tap
        // would reach is called by hand. It runs for each row because the form is reused and the
        // row before may have left the other kind selected.
        form->cardType->setSelectedSegmentIndex(c.debit ? 1 : 0);
        form->segmentAction();
        fill(c.tele, c.person, c.id, c.card, c.cvn, c.validity, c.pass);
        ASSERT_TRUE(driver.tap("确认支付")) << c.name << driver.lastError();
        // message() also runs the pending work, so it has to come before the count. The two checks
        // belong together: a row either shows a message and hands on nothing, or shows none and
        // hands on exactly one entry.
        EXPECT_EQ(message(), c.message) << c.name;
        EXPECT_EQ(handed.size(), c.message.empty() ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(navigation->topViewController(), form) << "the form stays";
}

TEST_F(NoCardForm, EncryptsSevenFieldsForACreditCardAndSixForADebitCard) {
    EXPECT_EQ(driver.screenText().find("12.50元") != std::string::npos, true) << "the fen are kept: " << driver.screenText();
    fill("13800138000", "王芳", "11010119900307001X", "6222 0200 0000 0001", "123", "0928", "");
    ASSERT_TRUE(driver.tap("确认支付"));
    // Changing the card kind keeps the phone, name, identity and card number typed for the credit
    // card, so just the password is added for the second payment. CVN2 and expiry were filled too,
    // but they are hidden now and must not turn up in the debit string.
    ASSERT_TRUE(driver.tap("储蓄卡"));
    EXPECT_TRUE(form->password->isHidden() == false && form->CVN2->isHidden() && form->validity->isHidden());
    form->password->setText("147258");
    ASSERT_TRUE(driver.tap("确认支付"));
    // Checked with an assertion before the entries are indexed: entry 0 is the credit payment and
    // entry 1 the debit one.
    ASSERT_EQ(handed.size(), 2u);
    const auto credit = fnd::text::split(decrypted(handed[0].cardInfo), "|");
    // The order of the fields is the contract with the back end: phone, name, identity, card kind,
    // card number, then the fields of that kind. The kind is "2" for credit and "1" for debit,
    // which is not the segment index. Comparing the whole list also catches an extra or swapped
    // field.
    EXPECT_EQ(credit, (std::vector<std::string>{"13800138000", "王芳", "11010119900307001X", "2", "6222020000000001", "123",
                                                "0928"}));
    EXPECT_EQ(handed[0].cardNo, "6222020000000001");
    const auto debit = fnd::text::split(decrypted(handed[1].cardInfo), "|");
    EXPECT_EQ(debit, (std::vector<std::string>{"13800138000", "王芳", "11010119900307001X", "1", "6222020000000001",
                                               "147258"}));
    EXPECT_EQ(handed[1].password, "147258");
}

TEST_F(NoCardForm, AKeyThatDoesNotEncryptHandsOnNothing) {
    // The setting is changed after SetUp has built and shown the form, so this passes only if the
    // key is read when the payment is confirmed. A form that kept the key from its creation would
    // still encrypt here.
    fnd::Settings::current().set(HXNoCardViewController::kPublicKeySetting, "");
    fill("13800138000", "王芳", "11010119900307001X", "6222020000000001", "123", "0928", "");
    ASSERT_TRUE(driver.tap("确认支付"));
    EXPECT_EQ(message(), "卡信息加密失败，请稍后重试");
    EXPECT_TRUE(handed.empty());
}

TEST_F(NoCardForm, TheCardNumberShowsInGroupsOfFourUpToTwentyDigits) {
    // The number is typed through the driver, not set, because the grouping under test belongs to
    // typing. Sixteen digits end without a trailing space, and the space before the fifth group
    // shows up once more digits follow.
    ASSERT_TRUE(driver.type(form->cardNo, "6222020000000001"));
    EXPECT_EQ(form->cardNo->text(), "6222 0200 0000 0001");
    ASSERT_TRUE(driver.type(form->cardNo, "2345"));
    EXPECT_EQ(form->cardNo->text(), "6222 0200 0000 0001 2345");
    // The limit counts digits, not characters: the full field holds 20 digits and 4 spaces, 24
    // characters in all. This is the limit for typing; confirming is stricter and refuses a
    // 20-digit number.
    EXPECT_FALSE(form->cardNo->insertText("6")) << "a 21st digit";
    EXPECT_EQ(fnd::text::replaceAll(form->cardNo->text(), " ", ""), "62220200000000012345");
    // A full field refuses additions but has to accept a deletion, or a wrong digit could not be
    // corrected.
    EXPECT_TRUE(form->cardNo->deleteBackward()) << "deleting always goes";
    // Other fields take what is typed as it stands.
    ASSERT_TRUE(driver.type(form->name, "王 芳 王 芳"));
    EXPECT_EQ(form->name->text(), "王 芳 王 芳");
    struct Case {
        const char* text;
        const char* grouped;
    };
    // The helper adds a space after a last group that is full and leaves a shorter one alone:
    // "1234" becomes "1234 ", "123" stays. Spaces already in the text are kept and not doubled.
    for (const Case& c : {Case{"1234", "1234 "}, Case{"1234 5678", "1234 5678 "}, Case{"123", "123"},
                          Case{"1234 5678 9012 3456 7890", "1234 5678 9012 3456 7890 "}}) {
        EXPECT_EQ(HXNoCardViewController::perForthAddWhiteSpace(c.text), c.grouped) << c.text;
    }
    // An empty text passes the digit check, so an empty card number has to be caught by a check of
    // its own, as the table's "no card" row shows. Grouping spaces are accepted, other separators
    // are not.
    EXPECT_TRUE(HXNoCardViewController::decimalCheck(""));
    EXPECT_TRUE(HXNoCardViewController::decimalCheck("6222 0200"));
    EXPECT_FALSE(HXNoCardViewController::decimalCheck("6222-0200"));
}

// The partner page in a web view of its own, from a page source of the test.
struct PartnerSite : ui::WebPageSource {
    // The text the page returns when asked getPayResult(). It is put into the page when the page
    // is served, so a test sets it before opening the page; an empty one gives the page no answer
    // to that call at all.
    std::string answer;
    std::optional<ui::WebPage> page(const std::string& url, const std::string&) override {
        // The scheme plays no part here, so plain http gets the same page as https. Whether a page
        // counts as the partner's is left to the screen under test.
        if (ui::WebView::hostOf(url) != "nocard.test" && ui::WebView::hostOf(url) != "other.test") return std::nullopt;
        ui::WebPage page;
        page.title = "无卡支付";
        if (!answer.empty()) page.scriptAnswers["getPayResult()"] = answer;
        return page;
    }
};

// Fixture for the partner's page. Three things decide an outcome and are set separately: what the
// page claims, by the bridge or by getPayResult(), the state in which the back end holds the
// order, and the address shown. The screen reports through its result callback into outcomes,
// which the tests compare as a whole list.
class NoCardPage : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        site = std::make_shared<PartnerSite>();
        ui::WebView::setPageSource(site);
        // The order the page pays, as the back end holds it: paid unless a test says otherwise.
        sim::SimulatedOrder order;
        order.mobileNo = kMobileNo;
        order.amount = 1234;
        order.status = "paid";
        orderId = backend->addOrder(order);
        // The shared order carries the id the back end gave, so the screen's enquiry finds the
        // order prepared above.
        ModelQmOrder::shareModelOrder()->setOrderId(orderId);
    }
    void holdUnpaid() { holdAs(false); }
    // Moves the back end's order between "paid" and "created". It has to be called before the page
    // makes its claim, since the claim sets off the enquiry.
    void holdAs(bool paid) {
        auto order = backend->order(orderId);
        order->status = paid ? "paid" : "created";
        backend->updateOrder(*order);
    }
    // The outcomes once the back end has answered any question.
    const std::vector<std::pair<bool, std::string>>& settled() {
        // Waiting for the first outcome is not enough: settling afterwards gives a second,
        // unwanted one the time to arrive, and the comparison of the whole list then fails. EXPECT
        // is used because gtest's fatal assertions need a function that returns void.
        EXPECT_TRUE(waitFor([&] { return !outcomes.empty(); }));
        driver.settle();
        return outcomes;
    }
    std::shared_ptr<NoCardPayVC> open(const std::string& url) {
        auto page = std::dynamic_pointer_cast<NoCardPayVC>(ui::LayoutRegistry::createScreen("NoCardPayVC"));
        page->setRootUrl(url);
        page->setUrlNotEncode(true);
        page->setHideNavBar(false);
        page->setResult([this](bool success, const std::string& message, std::function<void()> read) {
            outcomes.push_back({success, message});
            reads.push_back(std::move(read));
        });
        navigation->pushViewController(page, false);
        // A web view that has not begun is not loading either, so the address is checked as well;
        // otherwise the wait could end before the load starts.
        EXPECT_TRUE(waitFor([&] { return !page->webViewRoot()->isLoading() && !page->webViewRoot()->currentURL().empty(); }));
        return page;
    }
    // Calls the injected function as the page's own script would. True means that the call could
    // be made, not that the screen accepted it: on another host it returns true and no outcome
    // follows.
    static bool pageReports(NoCardPayVC& page, const std::string& argument) {
        return QmPayScript::pageCalls(*page.webViewRoot(), NoCardPayVC::kScriptFunctions, "noCardPayResult", argument);
    }
    std::shared_ptr<PartnerSite> site;
    std::vector<std::pair<bool, std::string>> outcomes;
    std::vector<std::function<void()>> reads;  // what each outcome's reader runs once it is read
    std::string orderId;
};

TEST_F(NoCardPage, ThePageReportsItsOutcomeOnceThroughTheBridge) {
    struct Case {
        const char* argument;
        bool paid;  // as the back end holds the order
        std::pair<bool, std::string> outcome;
    };
    // Success needs the exact text "0000". In the last row RESULT is the number 0 and counts as a
    // failure, while the numeric MSG 12 is still shown as the text "12". A failure on an unpaid
    // order keeps the page's own message.
    const Case cases[] = {
        {R"({"RESULT":"0000","MSG":"支付成功"})", true, {true, "支付成功"}},
        {R"({"RESULT":"0001","MSG":"余额不足"})", false, {false, "余额不足"}},
        {R"({"RESULT":0,"MSG":12})", false, {false, "12"}},
    };
    for (const Case& c : cases) {
        outcomes.clear();
        holdAs(c.paid);
        auto page = open("https://nocard.test/pay?id=1");
        const auto& scripts = page->webViewRoot()->evaluatedScripts();
        // Counted before the page reports, because that call names the same function.
        EXPECT_GE(std::count_if(scripts.begin(), scripts.end(),
                                [](const std::string& s) { return s.find("noCardPayResult") != std::string::npos; }),
                  2) << "injected at the start and at the end of the load";
        ASSERT_TRUE(pageReports(*page, c.argument)) << c.argument;
        // The same report a second time. The call goes through again, yet settled() must still
        // hold a single outcome.
        ASSERT_TRUE(pageReports(*page, c.argument));
        EXPECT_EQ(settled(), (std::vector<std::pair<bool, std::string>>{c.outcome})) << c.argument;
        EXPECT_EQ(navigation->topViewController(), page) << "the page does not close itself";
        navigation->popViewControllerAnimated(false);
    }
}

// The partner's page takes the payment: while the gate refuses the order's charge (another charge of it is out),
// the page is not loaded, and the person reads why.
TEST_F(NoCardPage, ThePageIsNotLoadedWhileTheGateRefusesItsCharge) {
    // The probe holds the gate as another card charge of the order would, until notSent() ends it
    // on the last line.
    auto other = road::GateProbe::take(road::OrderGate::Way::Card);
    ASSERT_TRUE(other);
    // The screen is built by hand because open() waits for a loaded page, and here no load may
    // start.
    auto page = std::dynamic_pointer_cast<NoCardPayVC>(ui::LayoutRegistry::createScreen("NoCardPayVC"));
    page->setRootUrl("https://nocard.test/pay?id=1");
    page->setUrlNotEncode(true);
    page->setHideNavBar(false);
    navigation->pushViewController(page, false);
    advance(1);
    EXPECT_TRUE(page->webViewRoot()->currentURL().empty()) << page->webViewRoot()->currentURL();
    EXPECT_FALSE(page->webViewRoot()->isLoading());
    // alertTexts() gives title and message joined by a slash, here the title "提示".
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/当前有订单正在支付"});
    // Nothing can be paid on the empty page: the back arrow leaves it.
    fnd::Registry::call(*page, "backAction");
    advance(1);
    // Unlike a loaded page, which stays and asks for the order's state, the empty page closes on
    // the back arrow.
    EXPECT_NE(navigation->topViewController(), page);
    EXPECT_TRUE(outcomes.empty());
    other->notSent();
}

TEST_F(NoCardPage, BackAsksThePageForItsResult) {
    struct Case {
        const char* answer;
        bool paid;  // as the back end holds the order
        std::pair<bool, std::string> outcome;
    };
    // An answer that is absent, not JSON, or JSON but not an object gives no message to show, so
    // the outcome falls back to "支付取消". Readable answers keep the page's own text.
    const Case cases[] = {
        {R"({"RESULT":"0000","MSG":"支付成功"})", true, {true, "支付成功"}},
        {R"({"RESULT":"0002","MSG":"用户取消"})", false, {false, "用户取消"}},
        {"", false, {false, "支付取消"}},
        {"not json", false, {false, "支付取消"}},
        {"[1,2]", false, {false, "支付取消"}},
    };
    for (const Case& c : cases) {
        outcomes.clear();
        holdAs(c.paid);
        site->answer = c.answer;
        auto page = open("https://nocard.test/pay");
        fnd::Registry::call(*page, "backAction");
        EXPECT_EQ(settled(), (std::vector<std::pair<bool, std::string>>{c.outcome})) << c.answer;
        EXPECT_EQ(navigation->topViewController(), page);
        navigation->popViewControllerAnimated(false);
    }
}

// A page's "0000" is a claim: the order's state is asked of the back end, and only an order it holds paid
// ends as paid, whichever way the page reports.
TEST_F(NoCardPage, APageSaysPaidButOnlyTheBackEndMarksTheOrderPaid) {
    site->answer = R"({"RESULT":"0000","MSG":"支付成功"})";
    struct Case {
        const char* what;
        bool paid;
        bool backArrow;
        std::pair<bool, std::string> outcome;
    };
    const Case cases[] = {
        {"paid, by the bridge", true, false, {true, "支付成功"}},
        {"unpaid, by the bridge", false, false, {false, NoCardPayVC::kNotPaid}},
        {"unpaid, by the back arrow", false, true, {false, NoCardPayVC::kNotPaid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.clear();
        // The order starts as paid and this can only turn it unpaid, so the paid row has to stay
        // first; a paid row placed after an unpaid one would need holdAs(true).
        if (!c.paid) holdUnpaid();
        // The count runs on through the whole test, so each case compares with its own starting
        // value: one claim leads to exactly one enquiry.
        const size_t asked = sent("EnquiryOrder");
        auto page = open("https://nocard.test/pay");
        if (c.backArrow) {
            fnd::Registry::call(*page, "backAction");
        } else {
            ASSERT_TRUE(pageReports(*page, R"({"RESULT":"0000","MSG":"支付成功"})"));
        }
        EXPECT_EQ(settled(), (std::vector<std::pair<bool, std::string>>{c.outcome}));
        EXPECT_EQ(sent("EnquiryOrder"), asked + 1);
        EXPECT_EQ(last("EnquiryOrder")->field("orderId"), orderId);
        navigation->popViewControllerAnimated(false);
    }
    // Without a usable answer from the back end nothing is shown, paid or unpaid: the outcome stays unknown,
    // the page stays, and the back arrow asks again.
    outcomes.clear();
    holdAs(true);
    auto page = open("https://nocard.test/pay");
    // Four ways to get no usable answer: an HTTP error, a dropped connection, a broken body under
    // status 200, and a well-formed reply in which the enquiry itself failed. The last one must
    // not be read as "unpaid", since it says nothing about the order.
    for (const sim::ScriptedReply& lost : {sim::ScriptedReply::raw(500, "oops"), sim::ScriptedReply::drop(),
                                           sim::ScriptedReply::raw(200, "<lost"),
                                           sim::ScriptedReply::of(sim::BackendReply::failure("EnquiryOrder", "0096", "系统繁忙"))}) {
        const size_t asked = sent("EnquiryOrder");
        backend->script("EnquiryOrder", lost);
        fnd::Registry::call(*page, "backAction");
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); })) << driver.screenText();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string("提示/") + NoCardPayVC::kUnconfirmed});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        EXPECT_EQ(sent("EnquiryOrder"), asked + 1);
        EXPECT_TRUE(outcomes.empty());
        EXPECT_EQ(navigation->topViewController(), page);
        backend->clearScripts();
    }
    // The scripts are cleared, so the back end now answers for itself. The same page that failed
    // to confirm four times can still end as paid.
    fnd::Registry::call(*page, "backAction");
    EXPECT_EQ(settled(), (std::vector<std::pair<bool, std::string>>{{true, "支付成功"}}));
}

// A page's failure, and the back arrow on a page that is not the partner's, are claims too: an order the back
// end holds paid ends as paid, and only one it holds unpaid as not paid.
TEST_F(NoCardPage, APageSaysFailedButTheBackEndHoldsTheOrderPaid) {
    site->answer = R"({"RESULT":"0002","MSG":"用户取消"})";
    struct Case {
        const char* what;
        std::function<void(NoCardPayVC&)> claim;
    };
    const Case cases[] = {
        {"a failure by the bridge", [](NoCardPayVC& page) { ASSERT_TRUE(pageReports(page, R"({"RESULT":"0001","MSG":"余额不足"})")); }},
        {"a failure by the back arrow", [](NoCardPayVC& page) { fnd::Registry::call(page, "backAction"); }},
        {"the back arrow on another host's page",
         [this](NoCardPayVC& page) {
             // The partner's page is opened first and then left within the same web view, as when
             // a person follows a link to another site.
             page.webViewRoot()->loadRequest("https://other.test/pay");
             ASSERT_TRUE(waitFor([&] { return !page.webViewRoot()->isLoading(); }));
             fnd::Registry::call(page, "backAction");
         }},
    };
    holdAs(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outcomes.clear();
        const size_t asked = sent("EnquiryOrder");
        auto page = open("https://nocard.test/pay");
        c.claim(*page);
        // The message is the screen's own here. The page spoke of a failure, and its text, such as
        // "余额不足", would contradict a paid outcome.
        EXPECT_EQ(settled(), (std::vector<std::pair<bool, std::string>>{{true, NoCardPayVC::kPaid}}));
        EXPECT_EQ(sent("EnquiryOrder"), asked + 1);
        EXPECT_EQ(last("EnquiryOrder")->field("orderId"), orderId);
        navigation->popViewControllerAnimated(false);
    }
}

// The back arrow asks only the partner's own page: a page of another host, or of its host over plain http,
// gets no question; the back end tells the order's state, here unpaid.
TEST_F(NoCardPage, BackOnAnotherPageAsksThePageNothing) {
    site->answer = R"({"RESULT":"0000","MSG":"支付成功"})";
    holdUnpaid();
    // Each address differs from the partner's page in one part: host, scheme or port. The page
    // would claim success if asked, so a wrong match would show in the outcome's message as well
    // as in the script count.
    for (const char* shown : {"https://other.test/pay", "http://nocard.test/pay", "https://nocard.test:8443/pay"}) {
        SCOPED_TRACE(shown);
        outcomes.clear();
        auto page = open("https://nocard.test/pay");
        auto web = page->webViewRoot();
        web->loadRequest(shown);
        // The wait applies to addresses whose host the page source serves.
        if (ui::WebView::hostOf(shown) == "nocard.test" || ui::WebView::hostOf(shown) == "other.test") {
            ASSERT_TRUE(waitFor([&] { return !web->isLoading(); }));
        }
        const size_t asked = sent("EnquiryOrder");
        fnd::Registry::call(*page, "backAction");
        EXPECT_EQ(settled(), (std::vector<std::pair<bool, std::string>>{{false, NoCardPayVC::kForeignPage}}));
        const auto& scripts = web->pageScripts();
        EXPECT_EQ(std::count(scripts.begin(), scripts.end(), std::string("getPayResult()")), 0);
        EXPECT_EQ(sent("EnquiryOrder"), asked + 1);
        navigation->popViewControllerAnimated(false);
    }
}

TEST_F(NoCardPage, OtherMessagesAndOtherHostsAreIgnoredAndOtherSchemesLoad) {
    auto page = open("https://nocard.test/pay");
    auto web = page->webViewRoot();
    // A message naming another function, and a page on another host.
    const std::string other = std::string(WebBridgeMessage::kMarker) + R"({"function":"goHome","argument":null})";
    // False means that the navigation is not carried out: a bridge address is consumed as a
    // message even when the function it names is not one the screen knows.
    EXPECT_FALSE(page->webViewShouldStartLoadWithRequest(*web, other, ui::WebViewNavigationType::Other));
    web->loadRequest("https://other.test/pay");
    // The address is part of the condition, so that the partner page still shown is not taken for
    // the new one.
    ASSERT_TRUE(waitFor([&] { return !web->isLoading() && web->currentURL() == "https://other.test/pay"; }));
    EXPECT_TRUE(pageReports(*page, R"({"RESULT":"0000","MSG":"支付成功"})")) << "the script is there, but the host is not";
    EXPECT_TRUE(outcomes.empty());
    // Ordinary links are let through whatever their host, over http as well as https. The host
    // matters for believing a page's result, not for browsing.
    EXPECT_TRUE(page->webViewShouldStartLoadWithRequest(*web, "http://other.test/x", ui::WebViewNavigationType::LinkClicked));
    EXPECT_TRUE(page->webViewShouldStartLoadWithRequest(*web, "https://nocard.test/y", ui::WebViewNavigationType::LinkClicked));
}

}  // namespace
