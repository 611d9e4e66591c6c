#pragma once
// "无卡支付": the form of the card-not-present way "0000006". The payer types the phone number, name,
// identity number and card number, and for a credit card the verification number and expiry or for a
// debit card the card password; the form checks them in a fixed order, joins them with "|", encrypts the
// text under the pay way's RSA public key (the setting "payment.noCardPublicKey") and hands it, with the
// card number and the password, to the order payment screen, which sends the payment. A text that does not
// encrypt is not handed on: the form says so and stays.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/FieldJoin.h"
#include "payment/CardNotPresent.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

class HXNoCardViewController : public VarnelViewController,
                               public ui::TextFieldDelegate,
                               public HXNoCardPayInfoReceiver {
public:
    static constexpr const char* kPublicKeySetting = "payment.noCardPublicKey";
    static constexpr int kCreditCard = 2;
    static constexpr int kDebitCard = 1;
    // The card number field takes at most 20 digits in groups of four.
    static constexpr size_t kMaxCardNoLength = 24;
    // A card number of fewer than 12 or more than 19 digits.
    static constexpr const char* kBadCardNumber = "请输入正确的银行卡号";

    HXNoCardViewController() : VarnelViewController("HXNoCardViewController") {}
    const char* className() const override { return "HXNoCardViewController"; }

    static void registerClass();

    // The text with one space appended when its length is 4 or 9 modulo 10 (a group of four just ended).
    static std::string perForthAddWhiteSpace(const std::string& text);
    // Whether the text without spaces holds decimal digits only (an empty text passes).
    static bool decimalCheck(const std::string& text);
    // The card-not-present data string before encryption: phone|name|identity|type|card|(cvn2|expiry or
    // password), the card number without spaces; a typed value holding "|" refuses it with its message.
    struct CardData {
        int cardType = kCreditCard;
        std::string teleNo, name, identification, cardNo, cvn2, validity, password;
    };
    static FieldJoin::Joined dataString(const CardData& data);

    void setHxNoCardPayInfo(PayInfo payInfo) override { hxNoCardPayInfo = std::move(payInfo); }

    void viewDidLoad() override;
    void viewDidUnload() override;
    void segmentAction();
    void nextStep() override;
    void foldKeyboard();

    bool textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    PayInfo hxNoCardPayInfo;
    std::shared_ptr<ui::TextField> password, cardNo, teleNo, name, identification, CVN2, validity;
    std::shared_ptr<ui::Label> CVN2Label, money;
    std::shared_ptr<ui::Button> nextBtn;
    std::shared_ptr<ui::SegmentedControl> cardType;
    int cardTypeValue = kCreditCard;
};
