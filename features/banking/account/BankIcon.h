#pragma once
// The pictures and number forms the bank-card rows and pickers share.
#include <memory>
#include <string>

#include "platform/ui/Image.h"

namespace banking {

// The bundle picture "bank_<bankId>.jpg", or "bank_default.jpg" when the bundle has none for that code (or the
// code is not plain letters and digits); nullptr only when the bundle lacks the default too. The image is
// named by its file.
std::shared_ptr<ui::Image> bankIcon(const std::string& bankId);

// A card number longer than 8 characters as its first four, "****" and its last four; shorter ones unchanged.
std::string maskedCardNumber(const std::string& number);

}  // namespace banking
