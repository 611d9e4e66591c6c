/*
 * Confirms a withdrawal and sends it. The registered layout builds the views and stores them in
 * the screen's members, callers pass card, kind and amounts through the setters, and viewDidLoad
 * writes those values into the labels, so the setters must run before it. nextBtnClick gathers
 * code and password into the cash-out request; an accepted reply goes to handleDravikCash, which
 * closes the request and schedules goHome. Amounts are held in fen and turned into yuan text only
 * for display.
 */
#include "features/banking/withdraw/WithdrawNextViewController.h"

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "features/banking/account/BoundCards.h"
#include "features/banking/withdraw/WithdrawRows.h"
#include "features/banking/withdraw/WithdrawViewController.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/StringAdditions.h"

namespace {

// Class and layout are registered under this one name.
constexpr const char* kClassName = "WithdrawNextViewController";

}  // namespace

// Registers the setters so that a caller can fill this screen by name without its header.
// "setBankcard:" takes a raw list entry and converts it to the model here; the amounts are
// integers in fen. A call without arguments changes nothing.
void WithdrawNextViewController::registerClass() {
    fnd::Registry::define<WithdrawNextViewController>(kClassName)
        .method("setBankcard:",
                [](WithdrawNextViewController& s, const fnd::Arguments& args) {
                    if (!args.empty()) s.setBankcard(ModelBankCard::cardWithDictionary(args[0]));
                })
        .method("setCashTypeKey:",
                [](WithdrawNextViewController& s, const fnd::Arguments& args) {
                    if (!args.empty()) s.setCashTypeKey(args[0].stringValue());
                })
        .method("setRealReceiveAmt:",
                [](WithdrawNextViewController& s, const fnd::Arguments& args) {
                    if (!args.empty()) s.setRealReceiveAmt(args[0].integerValue());
                })
        .method("setTransFee:",
                [](WithdrawNextViewController& s, const fnd::Arguments& args) {
                    if (!args.empty()) s.setTransFee(args[0].integerValue());
                })
        .method("setTransAmt:",
                [](WithdrawNextViewController& s, const fnd::Arguments& args) {
                    if (!args.empty()) s.setTransAmt(args[0].integerValue());
                })
        .method("goHome", [](WithdrawNextViewController& s, const fnd::Arguments&) { s.goHome(); });
    // The view members are null until this builder has run for the screen, and the other methods
    // test them before use. An owner of another class gets just the empty root view.
    ui::LayoutRegistry::add(kClassName, [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto* s = dynamic_cast<WithdrawNextViewController*>(&owner);
        if (!s) return root;
        const double width = root->bounds().size.width;
        s->scrollV = ui::makeView<ui::ScrollView>(root->bounds());
        root->addSubview(s->scrollV);
        ui::View& content = *s->scrollV;
        s->transName = banking::captionRow(content, 10, "交易类型");
        s->dravikAccount = banking::captionRow(content, 40, "提款账户");
        s->transAmtLabel = banking::captionRow(content, 70, "交易金额");
        // The fee block covers 100 to 170 and the code block starts at 110, so the two overlap as
        // built. That works only because the fee block is hidden until viewDidLoad shows it and
        // moves the code block down.
        s->infoView = ui::makeView<ui::View>(ui::Rect(0, 100, width, 70));
        s->infoView->setHidden(true);
        content.addSubview(s->infoView);
        s->transFeeLabel = banking::captionRow(*s->infoView, 0, "手续费");
        s->realReceiveAmtLabel = banking::captionRow(*s->infoView, 30, "到账金额");
        s->operateView = ui::makeView<ui::View>(ui::Rect(0, 110, width, 200));
        content.addSubview(s->operateView);
        ui::View& operate = *s->operateView;
        // Splits the row into two equal columns with margins of 15 and a gap of 10. At a width of
        // 320 half is 140: the field runs from 15 to 155, the buttons from 165 to 305.
        const double half = (width - 40) / 2;
        s->macText = ui::makeView<ui::TextField>(ui::Rect(15, 0, half, 40));
        s->macText->setPlaceholder(kCodePrompt);
        s->macText->setBorderStyle(ui::BorderStyle::RoundedRect);
        s->macText->setKeyboardType(ui::KeyboardType::NumberPad);
        operate.addSubview(s->macText);
        s->smsButton = ui::makeView<ZkButtonSMS>(ui::Rect(25 + half, 0, half, 40));
        s->smsButton->setTag(0);
        operate.addSubview(s->smsButton);
        s->voiceButton = ui::makeView<ZkButtonSMS>(ui::Rect(25 + half, 45, half, 40));
        s->voiceButton->setTag(SMSButton::kVoiceTag);
        operate.addSubview(s->voiceButton);
        s->passwordText = ui::makeView<SecurityPasswordField>(ui::Rect(15, 90, width - 30, 40));
        s->passwordText->setPlaceholder(kPasswordPrompt);
        s->passwordText->setSecureTextEntry(true);
        s->passwordText->setBorderStyle(ui::BorderStyle::RoundedRect);
        operate.addSubview(s->passwordText);
        s->nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(15, 145, width - 30, 44));
        s->nextBtn->setTitle(std::string(kConfirm));
        s->nextBtn->setTitleColor(ui::Color::white());
        s->nextBtn->addAction([s] { s->nextBtnClick(); });
        operate.addSubview(s->nextBtn);
        return root;
    });
}

// Picks which amount stands in which label. The amount row starts with realReceiveAmt and changes
// to transAmt only for a fast withdrawal with a nonzero transAmt. Given a fast withdrawal with
// transAmt 10200, transFee 200 and realReceiveAmt 10000, the rows show 10200, 200 and 10000 fen as
// yuan, and the request still carries 10000.
void WithdrawNextViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("交易确认");
    initBackTitle("back");
    if (transAmtLabel) transAmtLabel->setText(banking::yuanText(realReceiveAmt));
    if (cashTypeKey == WithdrawViewController::kFastKey) {
        if (infoView) infoView->setHidden(false);
        if (operateView) {
            ui::Rect frame = operateView->frame();
            // The shift of 80 takes the code block from 110 to 190, clear of the fee block's lower
            // edge at 170.
            frame.origin.y += kOperateShift;
            operateView->setFrame(frame);
        }
        if (transAmt != 0 && transAmtLabel) transAmtLabel->setText(banking::yuanText(transAmt));
    }
    if (scrollV) scrollV->setFrame(ui::Rect(0, 0, 320, 440));
    // A zero fee leaves the row's text as the layout made it.
    if (transFee != 0 && transFeeLabel) transFeeLabel->setText(banking::yuanText(transFee));
    if (realReceiveAmtLabel) realReceiveAmtLabel->setText(banking::yuanText(realReceiveAmt));
    if (transName) transName->setText("手机号提款");
    if (dravikAccount) dravikAccount->setText(banking::userMobileNo());
    if (macText) macText->setTextColor(ui::Color::white());
    if (nextBtn) {
        nextBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        nextBtn->layer().cornerRadius = 2;
    }
}

// Pairs the two code buttons crosswise, each with the other's view as its partner. This runs at
// every appearance, and a ZkButtonSMS that has no inner button yet is passed over.
void WithdrawNextViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    if (!smsButton || !voiceButton) return;
    if (auto b = smsButton->button()) setSMSButton(b, voiceButton);
    if (auto b = voiceButton->button()) setSMSButton(b, smsButton);
}

// Both buttons pass the same code type, so text message and voice call ask for a code of the same
// kind.
void WithdrawNextViewController::setSMSButton(const std::shared_ptr<SMSButton>& button,
                                              const std::shared_ptr<ui::View>& other) {
    button->pairWith(kCodeType, other);
}

void WithdrawNextViewController::nextBtnClick() {
    // Reads the entries when it is called, not when it is defined. A failed check yields no fields
    // at all, and the password check is listed before the code check. cashAmt is realReceiveAmt as
    // a plain integer in fen, so 10000 goes out as "10000" and not as yuan text. A card without
    // cardIdx or cardTag sends empty strings for them.
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        const std::string password = passwordText ? passwordText->text() : std::string();
        const std::string code = macText ? macText->text() : std::string();
        if (!road::passChecks({{[&] { return StringAdditions::isEmptyOrWhitespace(password); }, kPasswordPrompt},
                               {[&] { return StringAdditions::isEmptyOrWhitespace(code); }, kCodePrompt}}))
            return std::nullopt;
        // The request client sends the password as a password block; neither it nor the code is logged.
        return fnd::Dictionary{{"mobileNo", banking::userMobileNo()},
                               {"cardIdx", bankcard.cardIdx.value_or("")},
                               {"cardTag", bankcard.cardTag.value_or("")},
                               {"cashAmt", std::to_string(realReceiveAmt)},
                               {"password", password},
                               {"mobileMac", code},
                               {"encodetype", "userpassword"},
                               {"cashType", cashTypeKey},
                               {"obj_loading", "正在处理,请稍等..."}};
    };
    // A refusal leaves both entries for the user to correct.
    road::send(*this, road::Request(kCashOut).fill(fill).switchKey(banking::cashOutSwitchKey(cashTypeKey)),
               [this](const road::Reply& reply) {
                   // Reset for every reply that arrives here, accepted or refused. Only an
                   // accepted one has a payload, so a refusal never reaches handleDravikCash and
                   // the gate stays open for another try.
                   isLoad = false;
                   if (const auto accepted = reply.payload()) handleDravikCash(*accepted);
               });
}

void WithdrawNextViewController::handleDravikCash(const fnd::Value& reply) {
    // Accepted: the cash-out is not sent again from this screen.
    requestGate().close(kCashOut);
    showInfo(reply["respDesc"].stringValue());
    // The delay leaves the server's message on view before the screen goes.
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kHomeDelaySeconds),
                                           [weak = weakSelf<WithdrawNextViewController>()] {
                                               // The timer holds the screen weakly: if it has been
                                               // destroyed within the two seconds, lock gives null
                                               // and no navigation takes place.
                                               if (auto self = weak.lock()) self->goHome();
                                           });
}

// Also registered as "goHome" for calls by name. Without a navigation controller it does nothing.
void WithdrawNextViewController::goHome() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}
