#pragma once
// "银行卡认证": a credit card submitted for express payment: its number (typed or read from a card on the
// reader), the holder's name, ID number and the phone number reserved at the bank, a photo of the card and
// one of the holder with the card, sent together in "SavePayCreditCard".
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/ZkImagePicker.h"
#include "payment/CardRead.h"
#include "platform/foundation/Bytes.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class CreditCardAuthViewController : public VarnelViewController, public ZkImagePickerDelegate {
public:
    static constexpr int kCardPhotoTag = 500;
    static constexpr int kHandPhotoTag = 501;

    CreditCardAuthViewController() : VarnelViewController("CreditCardAuthViewController") {}
    const char* className() const override { return "CreditCardAuthViewController"; }

    static void registerClass();

    // What the form holds when it is submitted; the placeholders are the messages of the empty fields.
    struct Form {
        std::string cardNo, cardNoPlaceholder;
        std::string name, namePlaceholder;
        std::string idCard, idCardPlaceholder;
        std::string phoneNo, phoneNoPlaceholder;
        bool cardPhoto = false;
        bool handPhoto = false;
    };
    // The first failed check in the form's order, nothing when every check passes.
    static std::optional<std::string> formProblem(const Form& form);

    void viewDidLoad() override;
    void viewDidUnload() override;
    void takePhote(const std::shared_ptr<fnd::Object>& sender);
    void zKImagePicker(ZkImagePicker& picker, const ui::ImagePickerInfo& didSelectImageInfo) override;
    void swipGetCardNo();
    void nextStep() override;

    std::shared_ptr<ui::TextField> cardNo;
    std::shared_ptr<ui::Button> swipeCardBtn;
    std::shared_ptr<ui::TextField> name;
    std::shared_ptr<ui::TextField> IDCard;
    std::shared_ptr<ui::TextField> phoneNo;
    std::shared_ptr<ui::Button> photoCardBtn;
    std::shared_ptr<ui::Button> photoCardHangBtn;
    std::shared_ptr<ui::Button> nextStepBtn;
    std::optional<fnd::Bytes> photoCardData;
    std::optional<fnd::Bytes> photoCardHangData;
    int btnTag = 0;

private:
    CardRead cardRead_;  // the card-number read of the form
};
