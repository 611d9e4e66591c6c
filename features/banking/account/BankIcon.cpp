/*
 * Finds bank pictures in the bundle, trying the bank's own file before the default, and shortens
 * card numbers for display.
 */
#include "features/banking/account/BankIcon.h"

#include <cctype>

#include "platform/foundation/Bundle.h"

namespace banking {

namespace {

std::shared_ptr<ui::Image> jpeg(const std::string& name) {
    const auto path = fnd::Bundle::pathForResource(name, "jpg");
    if (!path) return nullptr;
    auto image = ui::Image::withContentsOfFile(*path);
    if (!image || !image->bitmap()) return nullptr;
    // Rebuilding the image from its bitmap is what gives it the file name.
    return ui::Image::withBitmap(*image->bitmap(), name + ".jpg");
}

bool plainCode(const std::string& code) {
    if (code.empty()) return false;
    for (char c : code) {
        // The cast matters: isalnum is undefined for negative values, which bytes of multi-byte
        // text can be.
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<ui::Image> bankIcon(const std::string& bankId) {
    if (plainCode(bankId)) {
        if (auto icon = jpeg("bank_" + bankId)) return icon;
    }
    return jpeg("bank_default");
}

std::string maskedCardNumber(const std::string& number) {
    if (number.size() <= 8) return number;
    // "123456789" becomes "1234****6789", hiding just the 5.
    return number.substr(0, 4) + "****" + number.substr(number.size() - 4);
}

}  // namespace banking
