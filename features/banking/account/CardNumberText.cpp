/*
 * Converts card numbers between plain digits and the spaced form the fields show, and fills a
 * form's two number fields from a card read.
 */
#include "features/banking/account/CardNumberText.h"


namespace banking {

std::string groupedCardNumber(const std::string& number) {
    std::string out = number;
    const size_t groups = number.size() / 4;
    // Each space already inserted shifts the rest by one, hence 5 * i + 4: eight digits get spaces
    // at 4 and 9.
    for (size_t i = 0; i < groups; ++i) out.insert(5 * i + 4, 1, ' ');
    return out;
}

std::string withoutSpaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

std::string readNumberGrouped(const std::string& number) {
    std::string out;
    for (size_t i = 0; i < number.size(); i += 4) {
        if (!out.empty()) out += ' ';
        out += number.substr(i, 4);
    }
    return out;
}

void readCardNumberInto(CardRead& read, const std::shared_ptr<ui::ViewController>& screen,
                        const std::shared_ptr<ui::TextField>& number, const std::shared_ptr<ui::TextField>& confirm) {
    // Held weakly, so that a pending read does not keep the fields alive.
    std::weak_ptr<ui::TextField> weakNumber = number, weakConfirm = confirm;
    read.readCardNumber(screen, [weakNumber, weakConfirm](const std::string& cardNumber) {
        const std::string grouped = readNumberGrouped(cardNumber);
        if (auto field = weakNumber.lock()) field->setText(grouped);
        if (auto field = weakConfirm.lock()) field->setText(grouped);
    });
}

}  // namespace banking
