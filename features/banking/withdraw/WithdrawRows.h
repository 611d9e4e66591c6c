#pragma once
// What the withdrawal amount screen and its confirmation share: the caption rows, the yuan texts and the
// cash-out switch.
#include <memory>
#include <string>

#include "common/Money.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace banking {

// A caption at the left of the parent at height y and an empty value label beside it, returned.
std::shared_ptr<ui::Label> captionRow(ui::View& parent, double y, const std::string& caption);
// The fen amount as the screens show yuan.
std::string yuanText(Money::Fen fen);
// The cash-out switch of the kind ("1" fast, anything else normal): the kind's product identifier first,
// then the withdrawal merchant.
std::string cashOutSwitchKey(const std::string& cashTypeKey);

}  // namespace banking
