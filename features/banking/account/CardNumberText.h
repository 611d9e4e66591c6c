#pragma once
// Card numbers shown and typed in groups of four.
#include <memory>
#include <string>

#include "payment/CardRead.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace banking {

// A space at positions 4, 9, 14, … as many times as the number's length divided by four: 19 digits show as
// four groups of four and one of three, 16 digits as four groups and a trailing space.
std::string groupedCardNumber(const std::string& number);
// The text without its spaces, as numbers are sent.
std::string withoutSpaces(const std::string& text);
// Whether a character typed at the position (in characters) starts a new group.
inline bool startsGroup(size_t position) { return (position + 1) % 5 == 0; }
// A read card number in groups of four from the left, single spaces between, no trailing space.
std::string readNumberGrouped(const std::string& number);
// Reads a card through the form's card read for the form on `screen` and shows its number, grouped, in both
// the number field and its confirmation; nothing once the screen is gone.
void readCardNumberInto(CardRead& read, const std::shared_ptr<ui::ViewController>& screen,
                        const std::shared_ptr<ui::TextField>& number, const std::shared_ptr<ui::TextField>& confirm);

}  // namespace banking
