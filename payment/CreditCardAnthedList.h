#pragma once
// One credit card submitted for express payment: the bank's logo, the number masked and the review status,
// with a delete button that hands its row to the list screen.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class CreditCardAnthedList : public ui::TableViewCell {
public:
    CreditCardAnthedList();
    const char* className() const override { return "CreditCardAnthedList"; }

    static void registerClass();

    // More than 12 characters: the first six, "******" and the last four; otherwise the text as it is.
    // Characters are counted as Unicode scalars, so none is cut in half.
    static std::string maskedCardNo(const std::string& cardNo);
    // The review status ("status" read as a whole number; missing or not a number reads as 0).
    static std::string statusText(const fnd::Value& status);
    // The logo's address on the news service: the base address, "showBankPic?bankid=" and the id
    // percent-encoded.
    static std::string logoURL(const std::string& newsServiceUrl, const std::string& bankId);

    void setItemValue(const fnd::Value& entry, int tag);
    void deleteCard();

    std::shared_ptr<ui::ImageView> image;
    std::shared_ptr<ui::Label> cardNo;
    std::shared_ptr<ui::Label> state;
    std::shared_ptr<ui::Button> deleteBtn;
    std::shared_ptr<ui::View> backView;
    std::function<void(int)> deleteCreditCard;

protected:
    void init() override;
};
